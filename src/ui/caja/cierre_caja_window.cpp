/*
 * Shows the Z summary of one register, takes the counted cash and closes the register. The
 * constructor reads the summary into resumen and lays out its figures; each edit of the declared
 * amount then runs actualizar_diferencia(), which compares it with the expected cash in resumen.
 * cerrar() rereads the summary through refrescar_resumen(), asks for confirmation, closes the
 * register, exports the text file and finally calls on_closed_. The other methods dereference
 * resumen or declarado_entry, so they need a summary that loaded.
 */
#include "ui/caja/cierre_caja_window.h"

#include "core/base/formato.h"
#include "core/base/log.h"
#include "ui/caja/conteo_efectivo_window.h"
#include "ui/caja/estilo_caja.h"
#include "ui/comun/acciones.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pos {

CierreCajaWindow::CierreCajaWindow(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts,
                                   const ConfigMap& config, int caja_id, const QString& base_dir, OnClosed on_closed)
    : db_(db),
      colors_(colors),
      prompts_(prompts),
      config_(config),
      caja_id_(caja_id),
      base_dir_(base_dir),
      on_closed_(std::move(on_closed)) {
    preparar_ventana_hija(this, parent, QStringLiteral("Cierre de Caja - Resumen Z"), 520, 640, false);
    auto* v = new QVBoxLayout(this);
    // A read error and a register without a summary end the same way: resumen is empty and the
    // window shows only a message.
    try {
        resumen = calcular_resumen_z(db, caja_id);
    } catch (const std::exception&) {
        resumen.reset();
    }
    // Returning here leaves declarado_entry and diferencia_label null and creates no buttons, so
    // nothing in the window can start a closing.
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
    // Adds a titled box to the body and returns its grid. The stretch on column 0 gives spare
    // width to the captions and keeps the figures at the right edge.
    auto grupo = [&](const QString& titulo) {
        auto* g = new QGroupBox(titulo);
        auto* grid = new QGridLayout(g);
        grid->setColumnStretch(0, 1);
        cuerpo->addWidget(g);
        return grid;
    };
    // `clave` names the figure's label (valor_<clave>) for the refresh; the caption by default.
    auto fila = [](QGridLayout* g, const QString& rotulo, const QString& valor, bool negrita,
                   const QString& clave = {}) {
        // An empty QGridLayout already reports one row, so the first figure goes into row 1 and
        // row 0 stays unused.
        const int r = g->rowCount();
        g->addWidget(etiqueta(rotulo, fuente(10, negrita)), r, 0);
        auto* l = etiqueta(valor, fuente(11, negrita, true));
        // refrescar_resumen() finds the label by this object name, so changing a caption or key
        // here means changing its table too.
        l->setObjectName(QStringLiteral("valor_") + (clave.isEmpty() ? rotulo : clave));
        g->addWidget(l, r, 1, Qt::AlignRight);
    };
    QGridLayout* pagos = grupo(QStringLiteral(" Ventas por forma de pago "));
    fila(pagos, QStringLiteral("Efectivo"), dinero(resumen->ventas_efectivo), false);
    // The visible caption comes from the summary, so the label gets the fixed key "Tarjeta" for
    // the refresh to find.
    fila(pagos, resumen->rotulo_tarjeta(), dinero(resumen->ventas_tarjeta), false, QStringLiteral("Tarjeta"));
    fila(pagos, QStringLiteral("TOTAL VENTAS"), dinero(resumen->total_ventas), true);
    fila(pagos, QStringLiteral("Cantidad de tickets"), QString::number(resumen->cant_tickets), true);
    if (resumen->con_otros_medios()) {
        QGridLayout* medios = grupo(QStringLiteral(" Por medio de pago "));
        for (const VentasMedio& m : resumen->por_medio)
            fila(medios, QStringLiteral("%1 (%2)").arg(m.nombre).arg(m.cantidad), dinero(m.total), false);
        fila(medios, QStringLiteral("Total tarjetas"), dinero(resumen->total_tarjetas()), true);
    }
    QGridLayout* comprobantes = grupo(QStringLiteral(" Ventas por comprobante "));
    if (resumen->por_comprobante.empty()) {
        comprobantes->addWidget(etiqueta(QStringLiteral("Sin ventas en esta caja."), fuente(10)), 0, 0);
    }
    for (const VentasComprobante& c : resumen->por_comprobante) {
        fila(comprobantes, QStringLiteral("%1 (%2)").arg(c.tipo).arg(c.cantidad), dinero(c.total), false);
    }
    if (resumen->cant_notas_credito > 0) {
        QGridLayout* notas =
            grupo(QStringLiteral(" Notas de crédito (%1), ya descontadas ").arg(resumen->cant_notas_credito));
        fila(notas, QStringLiteral("Efectivo devuelto"), dinero(resumen->devuelto_efectivo), false);
        fila(notas, QStringLiteral("Tarjeta anulada"), dinero(resumen->devuelto_tarjeta), false);
        fila(notas, QStringLiteral("Cta. Cte. acreditada"), dinero(resumen->devuelto_cta_cte), false);
    }
    QGridLayout* arqueo = grupo(QStringLiteral(" Arqueo de efectivo "));
    fila(arqueo, QStringLiteral("Monto de apertura"), dinero(resumen->monto_apertura), false);
    fila(arqueo, QStringLiteral("+ Ventas en efectivo"), dinero(resumen->ventas_efectivo), false);
    const TotalesMovimientos& m = resumen->movimientos;
    // The sign is part of the caption and the amount is printed as it comes. Movements of exactly
    // zero get no row, which keeps the box short on a quiet day.
    const std::pair<const char*, double> movimientos[] = {
        {"+ Ingresos", m.ingresos},
        {"+ Cobros de cuenta corriente", m.cobros_cuenta_efectivo},
        {"- Retiros", m.retiros},
        {"- Gastos", m.gastos},
        {"- Pagos a proveedores", m.pagos_proveedor_efectivo},
    };
    for (const auto& [rotulo, importe] : movimientos)
        if (importe != 0.0) fila(arqueo, QString::fromUtf8(rotulo), dinero(importe), false);
    fila(arqueo, QStringLiteral("= Efectivo esperado"), dinero(resumen->efectivo_esperado), true);
    // The row is fixed once, before the widgets are added: the entry goes in r, the difference in
    // r + 1 and the count button in r + 2, whatever the order of the calls below. Asking
    // rowCount() again for each would shift them.
    const int r = arqueo->rowCount();
    arqueo->addWidget(etiqueta(QStringLiteral("Efectivo declarado:"), fuente(11, true)), r, 0);
    declarado_entry = new QLineEdit;
    declarado_entry->setFont(fuente(13, true, true));
    declarado_entry->setAlignment(Qt::AlignRight);
    filtrar_decimal(declarado_entry);
    declarado_entry->setFixedWidth(ancho_caracteres(declarado_entry, 12));
    arqueo->addWidget(declarado_entry, r, 1, Qt::AlignRight);
    auto* contar = boton(QStringLiteral("Contar &billetes… (F3)"));
    contar->setObjectName(QStringLiteral("contar_billetes_button"));
    arqueo->addWidget(contar, r + 2, 0, 1, 2, Qt::AlignRight);
    connect(contar, &QPushButton::clicked, this, [this] { contar_billetes(); });
    al_presionar_tecla(declarado_entry, Qt::Key_F3, [this] { contar_billetes(); });
    diferencia_label = etiqueta(QStringLiteral("Diferencia: —"), fuente(10, true), QStringLiteral("#718096"));
    arqueo->addWidget(diferencia_label, r + 1, 0, 1, 2, Qt::AlignRight);
    cuerpo->addStretch();
    // As tall as what it shows, up to what the screen leaves for it: a register with many ways
    // of payment and notes scrolls here instead of pushing the buttons off the screen.
    auto* contenido = new QWidget;
    contenido->setLayout(cuerpo);
    auto* desplazable = new QScrollArea;
    desplazable->setWidget(contenido);
    // The content follows the width of the viewport. This matters because the horizontal scroll
    // bar is turned off below.
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazable->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The 260 pixels are held back from the screen height for what lies outside the scroll area.
    // With 1040 available, libre is 780: content 700 high gets a minimum of 700, and content 900
    // high gets 780 and scrolls. On a screen with 500 available, libre is 240 and the floor of 320
    // applies. Without a parent to give a screen, 560 is used.
    const int libre = parent && parent->screen() ? parent->screen()->availableGeometry().height() - 260 : 560;
    desplazable->setMinimumHeight(std::min(contenido->sizeHint().height(), std::max(320, libre)));
    v->addWidget(desplazable, 1);

    auto* botones = new QHBoxLayout;
    botones->setContentsMargins(15, 0, 15, 0);
    botones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setFont(fuente(11));
    // The focused style takes from the padding what its border adds, 8 to 6 and 14 to 12 for a 2px
    // border, so the button does not change size when it gains focus.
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
    // textChanged also fires for setText(), so a total coming from the banknote count updates the
    // difference as typing does.
    connect(declarado_entry, &QLineEdit::textChanged, this, &CierreCajaWindow::actualizar_diferencia);
    // The counted cash typed, Enter goes on to the closing (which still asks first).
    al_presionar_enter(declarado_entry, [this] { cerrar(); });
    declarado_entry->setFocus();
}

// Opens the banknote count and returns at once; the total arrives later through the callback. It
// replaces whatever was typed and is left selected, so typing again overwrites it.
QWidget* CierreCajaWindow::contar_billetes() {
    auto* conteo =
        new ConteoEfectivoWindow(this, denominaciones(config_), simbolo_moneda(config_), [this](double total) {
            declarado_entry->setText(fmt_2dec(total));
            declarado_entry->setFocus();
            declarado_entry->selectAll();
        });
    conteo->show();
    return conteo;
}

// Returns true only if the figures changed and were replaced. False covers an unchanged summary,
// one that is no longer available and a failed read; in those cases resumen keeps its old value.
bool CierreCajaWindow::refrescar_resumen() {
    std::optional<ResumenZ> actual;
    try {
        actual = calcular_resumen_z(db_, caja_id_);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo releer el resumen Z: %1").arg(QString::fromUtf8(e.what())));
        return false;  // the closing recomputes it under the lock anyway
    }
    // Amounts are compared in cents because equal sums of doubles can differ in their last bits,
    // as 0.1 + 0.2 and 0.3 do. A raw comparison could report a change that nobody made.
    if (!actual || (actual->cant_tickets == resumen->cant_tickets &&
                    en_centavos(actual->total_ventas) == en_centavos(resumen->total_ventas) &&
                    en_centavos(actual->efectivo_esperado) == en_centavos(resumen->efectivo_esperado))) {
        return false;
    }
    resumen = actual;
    const QString simbolo = simbolo_moneda(config_);
    auto dinero = [&](double x) { return simbolo + ' ' + fmt_2dec(x); };
    // The keys must match the object names set by fila() in the constructor. Cash sales appear
    // twice, under payments and in the cash count, so they have two entries.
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
    // The expected cash may have moved while the typed amount did not, so textChanged will not
    // fire and the difference has to be redone by hand.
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
    // Declared minus expected, so a negative result means cash is missing. With 1500.00 expected
    // and 1480.50 declared, d is -19.50.
    const double d = redondear2(*declarado - resumen->efectivo_esperado);
    switch (arqueo(d)) {
    case Arqueo::ok:
        pintar(QStringLiteral("Diferencia: %1 0.00  (OK)").arg(simbolo), QStringLiteral("#38A169"));
        break;
    case Arqueo::sobrante:
        pintar(QStringLiteral("Diferencia: +%1 %2  (Sobrante)").arg(simbolo, fmt_2dec(d)), QStringLiteral("#D69E2E"));
        break;
    case Arqueo::faltante:
        // The minus sign is written before the currency symbol, so d is negated to avoid a second
        // one: -19.50 is shown as a minus, the symbol and 19.50.
        pintar(QStringLiteral("Diferencia: -%1 %2  (Faltante)").arg(simbolo, fmt_2dec(-d)), color(colors_, "danger"));
        break;
    }
}

// Returns true only once the register is closed. Every false return comes before that point or
// from a failed closing, and leaves the window open for another try.
bool CierreCajaWindow::cerrar() {
    const auto declarado = parse_decimal_o_cero(declarado_entry->text());
    if (!declarado || *declarado < 0) {
        prompts_.error(this, QStringLiteral("Error"), QStringLiteral("Ingrese el efectivo declarado."));
        return false;
    }
    // A changed summary stops this attempt, because the cash was declared against the old figures.
    // The new ones are now in resumen, so the next attempt goes through if nothing else has
    // changed.
    if (refrescar_resumen()) {
        prompts_.warning(this, QStringLiteral("Resumen actualizado"),
                         QStringLiteral("Se registraron ventas o movimientos de caja mientras esta ventana estaba "
                                        "abierta. El resumen se actualizó: revisá el efectivo declarado antes de "
                                        "cerrar."));
        return false;
    }
    QString pregunta = QStringLiteral(
        "Se cerrará la caja actual y no podrá registrar más ventas hasta abrir "
        "una nueva. ¿Continuar?");
    // A parked sale was not sold: the customer may still come back for it.
    if (resumen->ventas_en_espera > 0) {
        // The arg() call belongs to the plural text alone; the singular one has no placeholder to
        // fill.
        pregunta.prepend((resumen->ventas_en_espera == 1
                              ? QStringLiteral("Hay 1 venta en espera sin terminar (no cuenta en este "
                                               "cierre).\n\n")
                              : QStringLiteral("Hay %1 ventas en espera sin terminar (no cuentan en "
                                               "este cierre).\n\n")
                                    .arg(resumen->ventas_en_espera)));
    }
    // No is the default because Enter in the amount field leads here, and a second Enter by reflex
    // must not close the register.
    if (!prompts_.ask_yes_no(this, QStringLiteral("Confirmar cierre"), pregunta, Prompts::Defecto::no)) {
        return false;
    }
    CierreCaja cierre;
    try {
        // From here on the code uses the closing returned by this call and not resumen, so the
        // exported file and the callback work from the same data.
        cierre = cerrar_caja(db_, caja_id_, *declarado);
    } catch (const std::exception& e) {
        informar_error(prompts_, this, QStringLiteral("Error al cerrar caja"),
                       QStringLiteral("No se pudo cerrar la caja"), e);
        return false;
    }
    // Stays empty if the export throws. The register is already closed by then, so a failed export
    // only gives a warning: the final message leaves out the path and the callback receives no
    // file.
    std::optional<QString> ruta;
    try {
        ruta = exportar_resumen_z_txt(cierre, config_, base_dir_);
    } catch (const std::exception& e) {
        prompts_.warning(
            this, QStringLiteral("Aviso"),
            QStringLiteral("La caja se cerró pero falló la exportación del Z: %1").arg(QString::fromUtf8(e.what())));
    }
    QString mensaje = QStringLiteral("Caja cerrada correctamente.");
    if (ruta) mensaje += QStringLiteral("\n\nResumen Z guardado en:\n") + *ruta;
    prompts_.info(this, QStringLiteral("Cierre realizado"), mensaje);
    // The callback is copied to a local first, so that calling it after close() does not depend on
    // a member of a window that is going away. It runs last, when the closing is complete and this
    // window has been told to close.
    auto on_closed = on_closed_;
    close();
    if (on_closed) on_closed(cierre, ruta);
    return true;
}

}  // namespace pos
