#include "ui/caja/caja_view.h"

#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/base/log.h"
#include "ui/comun/acciones.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/prompts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>


namespace pos {

namespace {

QString color(const Paleta& p, const char* clave) { return p.value(QLatin1String(clave)).name(); }

QLabel* display(const QString& texto, double puntos, const Paleta& colors) {
    auto* l = etiqueta(texto, fuente(puntos, true, true));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: %1; background: #0F2042; border: 1px solid #2D3748; padding: 6px;")
                         .arg(color(colors, "total_fg")));
    l->setMinimumWidth(QFontMetrics(l->font()).horizontalAdvance(QLatin1Char('0')) * 14 + 16);
    return l;
}

QPushButton* boton_grande(const QString& texto, double puntos, const Paleta& colors) {
    auto* b = new QPushButton(texto);
    b->setFont(fuente(puntos, true));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; padding: 10px; }"
                                    "QPushButton:hover, QPushButton:pressed { background: #4299E1; }"
                                    "QPushButton:focus { border: 2px solid %2; padding: 8px; }")
                         .arg(color(colors, "accent"), QString::fromLatin1(COLOR_FOCO)));
    b->setAutoDefault(true);
    return b;
}

QString rol_visible(const QString& rol) { return rol.left(1).toUpper() + rol.mid(1).toLower(); }

QLineEdit* campo_pin() {
    auto* e = new QLineEdit;
    ocultar_con_asteriscos(e);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), e));
    return e;
}

}  // namespace

// ---------------------------------------------------------------- keypad

TecladoNumerico::TecladoNumerico(QWidget* parent, TextoObservable* target, const Paleta&, bool solo_enteros)
    : QWidget(parent), target_(target) {
    auto* g = new QGridLayout(this);
    g->setSpacing(3);
    g->setContentsMargins(0, 0, 0, 0);
    const char* const teclas[4][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {"0", ".", "<"}};
    for (int fila = 0; fila < 4; ++fila) {
        for (int col = 0; col < 3; ++col) {
            const QString texto = QString::fromLatin1(teclas[fila][col]);
            if (solo_enteros && texto == QLatin1String(".")) continue;
            auto* b = new QPushButton(texto, this);
            b->setObjectName(QStringLiteral("tecla_") + texto);
            b->setFont(fuente(18, true));
            b->setCursor(Qt::PointingHandCursor);
            b->setFocusPolicy(Qt::NoFocus);
            b->setMinimumHeight(QFontMetrics(b->font()).height() + 8 + 16);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            b->setStyleSheet(QStringLiteral("QPushButton { background: #2D3748; color: white; border: none; }"
                                            "QPushButton:pressed { background: #4A5568; }"));
            connect(b, &QPushButton::clicked, this, [this, texto] { pulsar(texto); });
            g->addWidget(b, fila, col);
        }
    }
    for (int i = 0; i < 3; ++i) g->setColumnStretch(i, 1);
    for (int i = 0; i < 4; ++i) g->setRowStretch(i, 1);
}

QPushButton* TecladoNumerico::tecla(const QString& texto) const {
    return findChild<QPushButton*>(QStringLiteral("tecla_") + texto);
}

void TecladoNumerico::pulsar(const QString& tecla) {
    QString t = target_->texto();
    if (tecla == QLatin1String("<")) {
        t.chop(1);
    } else if (tecla == QLatin1String(".")) {
        if (t.contains('.')) return;
        t = t.isEmpty() ? QStringLiteral("0.") : t + '.';
    } else {
        t += tecla;
    }
    target_->set(t);
}

// ---------------------------------------------------------------- login and opening

DialogoCaja::DialogoCaja(QWidget* parent, const Paleta& colors, Prompts& prompts, std::function<void()> on_cancel)
    : colors_(colors), prompts_(prompts), on_cancel_(std::move(on_cancel)) {
    setParent(parent, Qt::Window | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("dialogo_caja"));
    setStyleSheet(QStringLiteral("QWidget#dialogo_caja { background: %1; }").arg(color(colors, "total_bg")));
}

void DialogoCaja::terminar_armado(QWidget* parent) {
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    adjustSize();
    setFixedSize(sizeHint());
    centrar_sobre(this, parent);
}

bool DialogoCaja::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress) return QWidget::eventFilter(objeto, evento);
    auto* tecla = static_cast<QKeyEvent*>(evento);
    const QString t = tecla->text();
    if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
        confirmar();
        return true;
    }
    if (tecla->key() == Qt::Key_Backspace) {
        QString actual = texto.texto();
        actual.chop(1);
        texto.set(actual);
        return true;
    }
    if (t.size() == 1 && t[0].isDigit()) {
        texto.set(texto.texto() + t);
        return true;
    }
    // A comma is the decimal point, as an Argentine types it; a second one is not added.
    if (acepta_punto_ && t.size() == 1 && (t[0] == '.' || t[0] == ',')) {
        if (!texto.texto().contains('.')) texto.set(texto.texto().isEmpty() ? QStringLiteral("0.") : texto.texto() + '.');
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
}

void DialogoCaja::confirmar() {
    if (!_confirmar()) return;
    // The dialog is gone (grab released) before the counter hears of it.
    terminado_ = true;
    auto al_terminar = std::move(al_terminar_);
    close();
    if (al_terminar) al_terminar();
}

void DialogoCaja::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!terminado_) {
        terminado_ = true;
        // Off the screen (and out of the grab) before the counter reacts: a notice about
        // the cancelled opening must not appear behind a dialog still showing.
        hide();
        if (on_cancel_) on_cancel_();
    }
}

LoginCajeroDialog::LoginCajeroDialog(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts,
                                     std::function<void(const Cajero&)> on_success, std::function<void()> on_cancel)
    : DialogoCaja(parent, colors, prompts, std::move(on_cancel)), db_(db), on_success_(std::move(on_success)) {
    setWindowTitle(QStringLiteral("Ingreso al Sistema"));
    cajeros_ = listar_cajeros(db);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(30, 25, 30, 25);
    v->addWidget(etiqueta(QStringLiteral("INGRESO AL SISTEMA"), fuente(16, true), QStringLiteral("white")), 0,
                 Qt::AlignHCenter);
    v->addWidget(etiqueta(QStringLiteral("Seleccione su usuario e ingrese el PIN"), fuente(9), QStringLiteral("#A0AEC0")),
                 0, Qt::AlignHCenter);
    v->addSpacing(10);
    v->addWidget(etiqueta(QStringLiteral("Cajero:"), fuente(10, true), QStringLiteral("#E2E8F0")), 0, Qt::AlignLeft);
    cajero_combo = new QComboBox;
    cajero_combo->setMinimumWidth(ancho_caracteres(cajero_combo, 26));
    for (const Cajero& c : cajeros_) cajero_combo->addItem(QStringLiteral("%1 (%2)").arg(c.nombre, c.rol), c.id);
    v->addWidget(cajero_combo);
    v->addSpacing(10);
    pin_display = display({}, 24, colors);
    v->addWidget(pin_display);
    teclado = new TecladoNumerico(this, &texto, colors, true);
    v->addWidget(teclado, 1);
    auto* ingresar = boton_grande(QStringLiteral("INGRESAR"), 13, colors);
    v->addWidget(ingresar);
    connect(ingresar, &QPushButton::clicked, this, &DialogoCaja::confirmar);
    connect(&texto, &TextoObservable::cambiado, this,
            [this](const QString& t) { pin_display->setText(QString(t.size(), QChar(0x25CF))); });
    terminar_armado(parent);
    cajero_combo->setFocus();
}

bool LoginCajeroDialog::_confirmar() {
    const QString atencion = QStringLiteral("Atención");
    if (cajero_combo->currentIndex() < 0) {
        prompts_.warning(this, atencion, QStringLiteral("Seleccione un cajero."));
        return false;
    }
    if (texto.texto().isEmpty()) {
        prompts_.warning(this, atencion, QStringLiteral("Ingrese el PIN."));
        return false;
    }
    std::optional<Cajero> cajero;
    try {
        cajero = verificar_cajero(db_, cajero_combo->currentData().toInt(), texto.texto());
    } catch (const std::exception& e) {
        informar_error(prompts_, this, QStringLiteral("Error de Base de Datos"),
                       QStringLiteral("No se pudo verificar el PIN"), e);
        return false;
    }
    if (!cajero) {
        prompts_.error(this, QStringLiteral("Acceso denegado"), QStringLiteral("PIN incorrecto."));
        texto.set({});
        return false;
    }
    al_terminar_ = [on_success = on_success_, c = *cajero] {
        if (on_success) on_success(c);
    };
    return true;
}

AperturaCajaDialog::AperturaCajaDialog(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts,
                                       const Cajero& cajero, std::function<void(int)> on_success,
                                       std::function<void()> on_cancel)
    : DialogoCaja(parent, colors, prompts, std::move(on_cancel)), db_(db), cajero_(cajero),
      on_success_(std::move(on_success)) {
    acepta_punto_ = true;
    setWindowTitle(QStringLiteral("Apertura de Caja"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(30, 25, 30, 25);
    v->addWidget(etiqueta(QStringLiteral("APERTURA DE CAJA"), fuente(16, true), QStringLiteral("white")), 0,
                 Qt::AlignHCenter);
    v->addWidget(etiqueta(QStringLiteral("Cajero: %1").arg(cajero.nombre), fuente(10), QStringLiteral("#A0AEC0")), 0,
                 Qt::AlignHCenter);
    v->addSpacing(10);
    v->addWidget(etiqueta(QStringLiteral("Monto inicial en efectivo:"), fuente(10, true), QStringLiteral("#E2E8F0")), 0,
                 Qt::AlignLeft);
    monto_display = display(QStringLiteral("$ 0.00"), 26, colors);
    v->addWidget(monto_display);
    teclado = new TecladoNumerico(this, &texto, colors, false);
    v->addWidget(teclado, 1);
    auto* abrir = boton_grande(QStringLiteral("ABRIR CAJA"), 13, colors);
    v->addWidget(abrir);
    connect(abrir, &QPushButton::clicked, this, &DialogoCaja::confirmar);
    connect(&texto, &TextoObservable::cambiado, this, [this](const QString& t) {
        const auto monto = parse_decimal_o_cero(t);
        monto_display->setText(QStringLiteral("$ ") + fmt_2dec(monto.value_or(0.0)));
    });
    terminar_armado(parent);
    setFocus();
}

bool AperturaCajaDialog::_confirmar() {
    const auto monto = parse_decimal_o_cero(texto.texto());
    if (!monto || *monto < 0) {
        prompts_.error(this, QStringLiteral("Error"), QStringLiteral("Ingrese un monto válido."));
        return false;
    }
    int caja_id = 0;
    try {
        caja_id = abrir_caja(db_, cajero_.id, *monto);
    } catch (const std::exception& e) {
        prompts_.error(this, QStringLiteral("Error"),
                       QStringLiteral("No se pudo abrir la caja: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    al_terminar_ = [on_success = on_success_, caja_id] {
        if (on_success) on_success(caja_id);
    };
    return true;
}

// ---------------------------------------------------------------- Z closing

CierreCajaWindow::CierreCajaWindow(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts,
                                   const ConfigMap& config, int caja_id, const QString& base_dir, OnClosed on_closed)
    : db_(db), colors_(colors), prompts_(prompts), config_(config), caja_id_(caja_id), base_dir_(base_dir),
      on_closed_(std::move(on_closed)) {
    preparar_ventana_hija(this, parent, QStringLiteral("Cierre de Caja - Resumen Z"), 520, 640, false);
    auto* v = new QVBoxLayout(this);
    try {
        resumen = calcular_resumen_z(db, caja_id);
    } catch (const std::exception&) {
        resumen.reset();
    }
    if (!resumen) {
        v->addWidget(etiqueta(QStringLiteral("No se pudo cargar la caja."), fuente(11, true), color(colors, "danger")),
                     0, Qt::AlignCenter);
        return;
    }
    v->setContentsMargins(0, 0, 0, 10);
    const QString simbolo = simbolo_moneda(config);
    auto dinero = [&](double x) { return simbolo + ' ' + fmt_2dec(x); };

    auto* cabecera = new QWidget;
    cabecera->setStyleSheet(QStringLiteral("background: %1;").arg(color(colors, "total_bg")));
    auto* cv = new QVBoxLayout(cabecera);
    cv->addWidget(etiqueta(QStringLiteral("RESUMEN Z — CIERRE DE CAJA"), fuente(14, true), QStringLiteral("white")));
    cv->addWidget(etiqueta(QStringLiteral("Caja #%1  ·  Cajero: %2").arg(caja_id).arg(resumen->cajero_nombre),
                           fuente(9), QStringLiteral("#A0AEC0")));
    v->addWidget(cabecera);

    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(15, 10, 15, 0);
    auto grupo = [&](const QString& titulo) {
        auto* g = new QGroupBox(titulo);
        auto* grid = new QGridLayout(g);
        grid->setColumnStretch(0, 1);
        cuerpo->addWidget(g);
        return grid;
    };
    auto fila = [](QGridLayout* g, const QString& rotulo, const QString& valor, bool negrita) {
        const int r = g->rowCount();
        g->addWidget(etiqueta(rotulo, fuente(10, negrita)), r, 0);
        auto* l = etiqueta(valor, fuente(11, negrita, true));
        l->setObjectName(QStringLiteral("valor_") + rotulo);
        g->addWidget(l, r, 1, Qt::AlignRight);
    };
    QGridLayout* pagos = grupo(QStringLiteral(" Ventas por forma de pago "));
    fila(pagos, QStringLiteral("Efectivo"), dinero(resumen->ventas_efectivo), false);
    fila(pagos, QStringLiteral("Tarjeta"), dinero(resumen->ventas_tarjeta), false);
    fila(pagos, QStringLiteral("TOTAL VENTAS"), dinero(resumen->total_ventas), true);
    fila(pagos, QStringLiteral("Cantidad de tickets"), QString::number(resumen->cant_tickets), true);
    QGridLayout* comprobantes = grupo(QStringLiteral(" Ventas por comprobante "));
    if (resumen->por_comprobante.empty()) {
        comprobantes->addWidget(etiqueta(QStringLiteral("Sin ventas en esta caja."), fuente(10)), 0, 0);
    }
    for (const VentasComprobante& c : resumen->por_comprobante) {
        fila(comprobantes, QStringLiteral("%1 (%2)").arg(c.tipo).arg(c.cantidad), dinero(c.total), false);
    }
    QGridLayout* arqueo = grupo(QStringLiteral(" Arqueo de efectivo "));
    fila(arqueo, QStringLiteral("Monto de apertura"), dinero(resumen->monto_apertura), false);
    fila(arqueo, QStringLiteral("+ Ventas en efectivo"), dinero(resumen->ventas_efectivo), false);
    fila(arqueo, QStringLiteral("= Efectivo esperado"), dinero(resumen->efectivo_esperado), true);
    const int r = arqueo->rowCount();
    arqueo->addWidget(etiqueta(QStringLiteral("Efectivo declarado:"), fuente(11, true)), r, 0);
    declarado_entry = new QLineEdit;
    declarado_entry->setFont(fuente(13, true, true));
    declarado_entry->setAlignment(Qt::AlignRight);
    filtrar_decimal(declarado_entry);
    declarado_entry->setFixedWidth(ancho_caracteres(declarado_entry, 12));
    arqueo->addWidget(declarado_entry, r, 1, Qt::AlignRight);
    diferencia_label = etiqueta(QStringLiteral("Diferencia: —"), fuente(10, true), QStringLiteral("#718096"));
    arqueo->addWidget(diferencia_label, r + 1, 0, 1, 2, Qt::AlignRight);
    cuerpo->addStretch();
    v->addLayout(cuerpo, 1);

    auto* botones = new QHBoxLayout;
    botones->setContentsMargins(15, 0, 15, 0);
    botones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setFont(fuente(11));
    cancelar->setStyleSheet(QStringLiteral("QPushButton { background: #CBD5E0; color: #1A202C; padding: 8px 14px; }"
                                           "QPushButton:focus { border: 2px solid %1; padding: 6px 12px; }")
                                .arg(QString::fromLatin1(COLOR_FOCO)));
    cancelar->setAutoDefault(true);
    auto* cerrar_b = boton_grande(QStringLiteral("CERRAR CAJA E IMPRIMIR Z"), 12, colors);
    botones->addWidget(cancelar);
    botones->addWidget(cerrar_b);
    v->addLayout(botones);
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(cerrar_b, &QPushButton::clicked, this, [this] { cerrar(); });
    connect(declarado_entry, &QLineEdit::textChanged, this, &CierreCajaWindow::actualizar_diferencia);
    declarado_entry->setFocus();
}

bool CierreCajaWindow::refrescar_resumen() {
    std::optional<ResumenZ> actual;
    try {
        actual = calcular_resumen_z(db_, caja_id_);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo releer el resumen Z: %1").arg(QString::fromUtf8(e.what())));
        return false;  // the closing recomputes it under the lock anyway
    }
    if (!actual || (actual->cant_tickets == resumen->cant_tickets &&
                    en_centavos(actual->total_ventas) == en_centavos(resumen->total_ventas) &&
                    en_centavos(actual->efectivo_esperado) == en_centavos(resumen->efectivo_esperado))) {
        return false;
    }
    resumen = actual;
    const QString simbolo = simbolo_moneda(config_);
    auto dinero = [&](double x) { return simbolo + ' ' + fmt_2dec(x); };
    const std::pair<const char*, QString> valores[] = {
        {"Efectivo", dinero(resumen->ventas_efectivo)},
        {"Tarjeta", dinero(resumen->ventas_tarjeta)},
        {"TOTAL VENTAS", dinero(resumen->total_ventas)},
        {"Cantidad de tickets", QString::number(resumen->cant_tickets)},
        {"Monto de apertura", dinero(resumen->monto_apertura)},
        {"+ Ventas en efectivo", dinero(resumen->ventas_efectivo)},
        {"= Efectivo esperado", dinero(resumen->efectivo_esperado)},
    };
    for (const auto& [rotulo, valor] : valores) {
        if (auto* l = findChild<QLabel*>(QStringLiteral("valor_") + QString::fromUtf8(rotulo))) l->setText(valor);
    }
    actualizar_diferencia();
    return true;
}

void CierreCajaWindow::actualizar_diferencia() {
    const auto declarado = parse_decimal_o_cero(declarado_entry->text());
    const QString simbolo = simbolo_moneda(config_);
    auto pintar = [&](const QString& t, const QString& c) {
        diferencia_label->setText(t);
        diferencia_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c));
    };
    if (!declarado) return pintar(QStringLiteral("Diferencia: monto inválido"), color(colors_, "danger"));
    const double d = redondear2(*declarado - resumen->efectivo_esperado);
    switch (arqueo(d)) {
    case Arqueo::ok:
        pintar(QStringLiteral("Diferencia: %1 0.00  (OK)").arg(simbolo), QStringLiteral("#38A169"));
        break;
    case Arqueo::sobrante:
        pintar(QStringLiteral("Diferencia: +%1 %2  (Sobrante)").arg(simbolo, fmt_2dec(d)), QStringLiteral("#D69E2E"));
        break;
    case Arqueo::faltante:
        pintar(QStringLiteral("Diferencia: -%1 %2  (Faltante)").arg(simbolo, fmt_2dec(-d)), color(colors_, "danger"));
        break;
    }
}

bool CierreCajaWindow::cerrar() {
    const auto declarado = parse_decimal_o_cero(declarado_entry->text());
    if (!declarado || *declarado < 0) {
        prompts_.error(this, QStringLiteral("Error"), QStringLiteral("Ingrese el efectivo declarado."));
        return false;
    }
    if (refrescar_resumen()) {
        prompts_.warning(this, QStringLiteral("Resumen actualizado"),
                         QStringLiteral("Se registraron ventas mientras esta ventana estaba abierta. El resumen se "
                                        "actualizó: revisá el efectivo declarado antes de cerrar."));
        return false;
    }
    if (!prompts_.ask_yes_no(this, QStringLiteral("Confirmar cierre"),
                             QStringLiteral("Se cerrará la caja actual y no podrá registrar más ventas hasta abrir "
                                            "una nueva. ¿Continuar?"), Prompts::Defecto::no)) {
        return false;
    }
    CierreCaja cierre;
    try {
        cierre = cerrar_caja(db_, caja_id_, *declarado);
    } catch (const std::exception& e) {
        informar_error(prompts_, this, QStringLiteral("Error al cerrar caja"), QStringLiteral("No se pudo cerrar la caja"), e);
        return false;
    }
    std::optional<QString> ruta;
    try {
        ruta = exportar_resumen_z_txt(cierre, config_, base_dir_);
    } catch (const std::exception& e) {
        prompts_.warning(this, QStringLiteral("Aviso"),
                         QStringLiteral("La caja se cerró pero falló la exportación del Z: %1").arg(QString::fromUtf8(e.what())));
    }
    QString mensaje = QStringLiteral("Caja cerrada correctamente.");
    if (ruta) mensaje += QStringLiteral("\n\nResumen Z guardado en:\n") + *ruta;
    prompts_.info(this, QStringLiteral("Cierre realizado"), mensaje);
    auto on_closed = on_closed_;
    close();
    if (on_closed) on_closed(cierre, ruta);
    return true;
}

// ---------------------------------------------------------------- cashier management

CajerosManagerWindow::CajerosManagerWindow(QWidget* parent, const Contexto& ctx, CajeroEnSesion cajero_en_sesion)
    : ManagerWindow(parent, ctx,
                    {QStringLiteral("Gestión de Cajeros"), QStringLiteral("G E S T I Ó N   D E   C A J E R O S"),
                     QStringLiteral("Nuevo Cajero"), QStringLiteral("Editar Cajero"), QStringLiteral("Eliminar"), {},
                     720, 480}),
      cajero_en_sesion_(std::move(cajero_en_sesion)) {
    modelo = new TablaModelo<Cajero>(
        {{QStringLiteral("Nombre"), [](const Cajero& c) { return c.nombre; }, Qt::AlignLeft, 320, true},
         {QStringLiteral("Rol"), [](const Cajero& c) { return rol_visible(c.rol); }, Qt::AlignLeft, 140}},
        this);
    set_modelo(modelo);
    load_data();
}

void CajerosManagerWindow::load_data() {
    try {
        modelo->set_filas(listar_cajeros(ctx_.db));
    } catch (const std::exception& e) {
        modelo->set_filas({});
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudieron cargar los cajeros"), e);
    }
}

const Cajero* CajerosManagerWindow::seleccionado(const QString& aviso) {
    const auto fila = fila_actual();
    const Cajero* c = fila ? modelo->fila(*fila) : nullptr;
    if (!c) ctx_.prompts.warning(this, QStringLiteral("Selección requerida"), aviso);
    return c;
}

QWidget* CajerosManagerWindow::open_new_form() {
    auto* f = new CajeroFormWindow(this, ctx_, std::nullopt);
    connect(f, &FormWindow::guardado, this, &CajerosManagerWindow::load_data);
    f->show();
    return f;
}

QWidget* CajerosManagerWindow::open_edit_form() {
    const Cajero* c = seleccionado(QStringLiteral("Seleccione el cajero que desea editar."));
    if (!c) return nullptr;
    auto* f = new CajeroFormWindow(this, ctx_, c->id);
    if (!f->cargado_ok) {
        f->close();
        return nullptr;
    }
    connect(f, &FormWindow::guardado, this, &CajerosManagerWindow::load_data);
    f->show();
    return f;
}

void CajerosManagerWindow::delete_item() {
    const Cajero* c = seleccionado(QStringLiteral("Seleccione el cajero que desea eliminar."));
    if (!c) return;
    const Cajero cajero = *c;
    const std::optional<int> en_sesion = cajero_en_sesion_ ? cajero_en_sesion_() : std::nullopt;
    try {
        // Refused before asking; deleting checks again under the write lock.
        if (const auto motivo = motivo_no_eliminar_cajero(ctx_.db, cajero.id, en_sesion)) {
            ctx_.prompts.error(this, QStringLiteral("Operación no permitida"), *motivo);
            return;
        }
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo verificar el cajero"), e);
        return;
    }
    if (!ctx_.prompts.ask_yes_no(this, QStringLiteral("Confirmar Eliminación"),
                                 QStringLiteral("¿Está seguro de eliminar al cajero '%1'?\n\nSus ventas y cierres quedarán "
                                                "registrados sin cajero asociado.")
                                     .arg(cajero.nombre), Prompts::Defecto::no)) {
        return;
    }
    try {
        eliminar_cajero(ctx_.db, cajero.id, en_sesion);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo eliminar el cajero"), e);
        return;
    }
    ctx_.prompts.info(this, QStringLiteral("Eliminado"), QStringLiteral("Cajero eliminado correctamente."));
    load_data();
}

CajeroFormWindow::CajeroFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id)
    : FormWindow(parent, ctx, item_id ? QStringLiteral("Editar Cajero") : QStringLiteral("Nuevo Cajero"),
                 item_id ? QStringLiteral("EDITAR CAJERO") : QStringLiteral("NUEVO CAJERO"), 420, 330),
      item_id_(item_id) {
    setFixedSize(420, 330);
    nombre_entry = new QLineEdit;
    rol_combo = new QComboBox;
    rol_combo->addItems({QLatin1String(ROL_CAJERO), QLatin1String(ROL_SUPERVISOR)});
    pin_entry = campo_pin();
    pin2_entry = campo_pin();
    agregar_campo(QStringLiteral("Nombre:"), nombre_entry);
    agregar_campo(QStringLiteral("Rol:"), rol_combo);
    agregar_campo(item_id ? QStringLiteral("PIN (nuevo, dejar vacío\npara conservar):") : QStringLiteral("PIN (solo dígitos):"),
                  pin_entry);
    agregar_campo(QStringLiteral("Repetir PIN:"), pin2_entry);

    if (item_id) {
        try {
            if (const auto c = obtener_cajero(ctx.db, *item_id)) {
                nombre_entry->setText(c->nombre);
                rol_combo->setCurrentText(c->es_supervisor() ? QLatin1String(ROL_SUPERVISOR) : QLatin1String(ROL_CAJERO));
            }
        } catch (const std::exception& e) {
            informar_error(ctx.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudieron recuperar los datos"), e);
            cargado_ok = false;
        }
    }
    nombre_entry->setFocus();
}

std::optional<ErrorValidacion> CajeroFormWindow::validar() {
    const QString titulo = QStringLiteral("Error de Validación");
    const QString pin = pin_entry->text().trimmed();
    const QString rol = rol_combo->currentText();
    if (nombre_entry->text().trimmed().isEmpty())
        return ErrorValidacion{titulo, QStringLiteral("El nombre es obligatorio."), nombre_entry};
    if (rol != QLatin1String(ROL_CAJERO) && rol != QLatin1String(ROL_SUPERVISOR))
        return ErrorValidacion{titulo, QStringLiteral("Seleccione un rol válido."), rol_combo};
    if ((!item_id_ || !pin.isEmpty()) && pin.size() < 4)
        return ErrorValidacion{titulo, QStringLiteral("El PIN debe tener al menos 4 dígitos."), pin_entry};
    if (!pin.isEmpty() && pin != pin2_entry->text().trimmed())
        return ErrorValidacion{titulo, QStringLiteral("Los PIN no coinciden."), pin2_entry};
    return std::nullopt;
}

bool CajeroFormWindow::guardar() {
    const QString nombre = nombre_entry->text().trimmed();
    const QString rol = rol_combo->currentText();
    const QString pin = pin_entry->text().trimmed();
    try {
        if (item_id_) {
            actualizar_cajero(ctx_.db, *item_id_, nombre, rol, pin);
        } else {
            crear_cajero(ctx_.db, nombre, pin, rol);
        }
    } catch (const DbError& e) {
        if (e.es_integridad()) {
            ctx_.prompts.error(this, QStringLiteral("Nombre duplicado"), QStringLiteral("Ya existe un cajero con ese nombre."));
            nombre_entry->setFocus();
        } else {
            informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo guardar el cajero"), e);
        }
        return false;
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo guardar el cajero"), e);
        return false;
    }
    return true;
}

QString CajeroFormWindow::mensaje_guardado() const { return QStringLiteral("El cajero se guardó correctamente."); }

}  // namespace pos
