#include "ui/configuracion/configuracion_view.h"

#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/base/log.h"
#include "core/base/respaldo.h"

#include "core/configuracion/ajustes.h"
#include "core/ventas/balanza.h"
#include "core/ventas/comprobantes.h"
#include "ui/comun/acciones.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace pos {

namespace {

const QString GRIS_NOTA = QStringLiteral("#718096");

QLabel* nota(const QString& texto) { return etiqueta(texto, fuente(9), GRIS_NOTA); }

// A button that Return also presses while it has the keyboard.
QPushButton* boton_accion(const QString& texto, const QString& estilo = {}) {
    auto* b = boton(texto, estilo);
    b->setAutoDefault(true);
    return b;
}

QLineEdit* entrada(const QString& valor, int caracteres) {
    auto* e = new QLineEdit(valor);
    e->setFixedWidth(ancho_caracteres(e, caracteres));
    return e;
}

// A tab page with a margin, its widgets stacked from the top.
QVBoxLayout* pagina(QWidget* w) {
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(20, 15, 20, 15);
    v->setSpacing(8);
    return v;
}

// Keys that run an action while a widget has the keyboard, before the widget sees them.
class TeclasDeLista : public QObject {
public:
    using Acciones = std::vector<std::pair<QKeyCombination, std::function<void()>>>;
    TeclasDeLista(QObject* padre, Acciones acciones) : QObject(padre), acciones_(std::move(acciones)) {}
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::KeyPress) {
            const auto* tecla = static_cast<QKeyEvent*>(evento);
            const Qt::KeyboardModifiers mods = tecla->modifiers() & ~Qt::KeypadModifier;
            for (const auto& [combinacion, accion] : acciones_) {
                if (combinacion.key() == tecla->key() && combinacion.keyboardModifiers() == mods) {
                    accion();
                    return true;
                }
            }
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    Acciones acciones_;
};

// Busy cursor for the length of a copy or a query.
struct CursorOcupado {
    CursorOcupado() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorOcupado() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

ConfiguracionWindow::ConfiguracionWindow(QWidget* parent, const Contexto& ctx, int tab_inicial,
                                         std::function<void()> al_guardar, std::function<void()> al_cerrar)
    : ctx_(ctx), al_guardar_(std::move(al_guardar)), al_cerrar_(std::move(al_cerrar)) {
    // The window starts from what is stored now, not from the counter's cached copy.
    const ConfigMap config = cargar_config(ctx_.db);

    preparar_ventana_hija(this, parent, QStringLiteral("Configuración del Sistema"), 720, 560);
    setMinimumSize(680, 520);
    setStyleSheet(QStringLiteral("QWidget#fondo { background: %1; }").arg(ctx_.color("bg").name()));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(banda_titulo(QStringLiteral("C O N F I G U R A C I Ó N"), 50, 14, ctx_.colors, Qt::AlignLeft));

    notebook = new QTabWidget;
    notebook->setObjectName(QStringLiteral("notebook"));
    notebook->setDocumentMode(false);
    notebook->addTab(crear_tab_negocio(config), QStringLiteral("  Negocio  "));
    notebook->addTab(crear_tab_impresora(config), QStringLiteral("  Impresora  "));
    notebook->addTab(crear_tab_numeracion(config), QStringLiteral("  Numeración  "));
    notebook->addTab(crear_tab_departamentos(), QStringLiteral("  Departamentos  "));
    notebook->addTab(crear_tab_teclas(), QStringLiteral("  Teclas  "));
    notebook->addTab(crear_tab_backup(), QStringLiteral("  Backup  "));
    notebook->addTab(crear_tab_balanza(config), QStringLiteral("  Balanza  "));
    auto* marco = new QVBoxLayout;
    marco->setContentsMargins(10, 10, 10, 10);
    marco->addWidget(notebook);
    v->addLayout(marco, 1);

    connect(notebook, &QTabWidget::currentChanged, this, &ConfiguracionWindow::enfocar_tab);
    if (tab_inicial >= 0 && tab_inicial < notebook->count()) notebook->setCurrentIndex(tab_inicial);
    enfocar_tab(notebook->currentIndex());
}

void ConfiguracionWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (auto avisar = std::exchange(al_cerrar_, {})) avisar();
}

void ConfiguracionWindow::enfocar_tab(int indice) {
    QWidget* primero = nullptr;
    switch (indice) {
    case TAB_NEGOCIO: primero = nombre_entry; break;
    case TAB_IMPRESORA: primero = impresora_combo; break;
    case TAB_NUMERACION: primero = prefijo_entries.empty() ? nullptr : prefijo_entries.front(); break;
    case TAB_DEPARTAMENTOS: primero = departamentos_list; break;
    case TAB_BACKUP: primero = backup_button; break;
    case TAB_BALANZA: primero = balanza_activa_check; break;
    default: primero = notebook->tabBar(); break;
    }
    if (primero) primero->setFocus();
}

void ConfiguracionWindow::guardado() {
    if (al_guardar_) al_guardar_();
}

void ConfiguracionWindow::rechazar(const DatoRechazado& r) {
    ctx_.prompts.warning(this, r.titulo(), QString::fromUtf8(r.what()));
    if (QWidget* campo = campos_.value(r.clave())) {
        campo->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(campo)) e->selectAll();
    }
}

// ---------------------------------------------------------------- business

QWidget* ConfiguracionWindow::crear_tab_negocio(const ConfigMap& config) {
    auto* w = new QWidget;
    auto* v = pagina(w);
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(10);
    const DatosNegocio d = datos_negocio(config);
    const struct {
        const char* rotulo;
        QString clave;
        QString valor;
        QLineEdit** campo;
    } filas[] = {
        {"Nombre del comercio:", QStringLiteral("nombre_negocio"), d.nombre_negocio, &nombre_entry},
        {"CUIT:", QStringLiteral("cuit_negocio"), d.cuit_negocio, &cuit_entry},
        {"Domicilio:", QStringLiteral("direccion_negocio"), d.direccion_negocio, &direccion_entry},
        {"Teléfono:", QStringLiteral("telefono_negocio"), d.telefono_negocio, &telefono_entry},
        {"Símbolo de moneda:", QStringLiteral("moneda"), d.moneda, &moneda_entry},
    };
    for (const auto& f : filas) {
        const int r = g->rowCount();
        auto* rotulo = etiqueta(QString::fromUtf8(f.rotulo), fuente(10));
        *f.campo = entrada(f.valor, 48);
        rotulo->setBuddy(*f.campo);
        g->addWidget(rotulo, r, 0);
        g->addWidget(*f.campo, r, 1, Qt::AlignLeft);
        campos_.insert(f.clave, *f.campo);
        al_presionar_enter(*f.campo, [this] { _guardar_negocio(); });
    }
    const int r = g->rowCount();
    g->addWidget(etiqueta(QStringLiteral("Texto pie de ticket:"), fuente(10)), r, 0, Qt::AlignTop);
    pie_text = new QPlainTextEdit(d.ticket_pie_pagina);
    pie_text->setWordWrapMode(QTextOption::WordWrap);
    pie_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    pie_text->setTabChangesFocus(true);
    pie_text->setFixedWidth(ancho_caracteres(pie_text, 48));
    pie_text->setFixedHeight(QFontMetrics(pie_text->font()).lineSpacing() * 4 + 12);
    g->addWidget(pie_text, r, 1, Qt::AlignLeft);
    g->setColumnStretch(2, 1);
    v->addLayout(g);

    guardar_negocio_button = boton_accion(QStringLiteral("Guardar datos del negocio"));
    connect(guardar_negocio_button, &QPushButton::clicked, this, [this] { _guardar_negocio(); });
    v->addWidget(guardar_negocio_button, 0, Qt::AlignRight);
    v->addStretch();
    return w;
}

bool ConfiguracionWindow::_guardar_negocio() {
    const DatosNegocio d{nombre_entry->text(),  cuit_entry->text(),  direccion_entry->text(),
                         telefono_entry->text(), moneda_entry->text(), pie_text->toPlainText()};
    try {
        guardar_datos_negocio(ctx_.db, d);
    } catch (const DatoRechazado& r) {
        rechazar(r);
        return false;
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo guardar"), e);
        return false;
    }
    // The field shows the symbol as stored: an empty one is kept as "$".
    try {
        moneda_entry->setText(simbolo_moneda(cargar_config(ctx_.db)));
    } catch (const std::exception& e) {
        log_line(QStringLiteral("[configuracion] releer la moneda: %1").arg(QString::fromUtf8(e.what())));
    }
    guardado();
    ctx_.prompts.info(this, QStringLiteral("Guardado"), QStringLiteral("Datos del negocio actualizados."));
    return true;
}

// ---------------------------------------------------------------- printer

QWidget* ConfiguracionWindow::crear_tab_impresora(const ConfigMap& config) {
    auto* w = new QWidget;
    auto* v = pagina(w);
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(10);

    auto* rotulo_impresora = etiqueta(QStringLiteral("Impresora térmica:"), fuente(10));
    impresora_combo = new QComboBox;
    impresora_combo->setEditable(true);
    impresora_combo->setInsertPolicy(QComboBox::NoInsert);
    impresora_combo->setFixedWidth(ancho_caracteres(impresora_combo, 42));
    impresora_combo->addItems(listar_impresoras_sistema(ctx_.os));
    impresora_combo->setCurrentText(config_valor(config, QStringLiteral("impresora_nombre")));
    rotulo_impresora->setBuddy(impresora_combo);
    actualizar_impresoras_button = boton_accion(QStringLiteral("Actualizar lista"));
    connect(actualizar_impresoras_button, &QPushButton::clicked, this, &ConfiguracionWindow::_actualizar_impresoras);
    g->addWidget(rotulo_impresora, 0, 0);
    g->addWidget(impresora_combo, 0, 1);
    g->addWidget(actualizar_impresoras_button, 0, 2);

    auto* rotulo_ancho = etiqueta(QStringLiteral("Ancho del ticket:"), fuente(10));
    ancho_combo = new QComboBox;
    ancho_combo->addItem(QStringLiteral("80mm (%1 caracteres)").arg(ANCHO_80MM), ANCHO_80MM);
    ancho_combo->addItem(QStringLiteral("58mm (%1 caracteres)").arg(ANCHO_58MM), ANCHO_58MM);
    ancho_combo->setCurrentIndex(ancho_ticket_elegido(config) == ANCHO_58MM ? 1 : 0);
    rotulo_ancho->setBuddy(ancho_combo);
    g->addWidget(rotulo_ancho, 1, 0);
    g->addWidget(ancho_combo, 1, 1, Qt::AlignLeft);

    auto* rotulo_modo = etiqueta(QStringLiteral("Cómo sale el ticket:"), fuente(10));
    modo_ticket_combo = new QComboBox;
    modo_ticket_combo->addItem(QStringLiteral("PDF en pantalla"), QStringLiteral("pdf"));
    modo_ticket_combo->addItem(QStringLiteral("Impresora de tickets (ESC/POS)"), QStringLiteral("escpos"));
    modo_ticket_combo->addItem(QStringLiteral("Texto por la impresora del sistema"), QStringLiteral("texto"));
    const int modo = modo_ticket_combo->findData(config_valor(config, QStringLiteral("ticket_modo"), QStringLiteral("pdf")));
    modo_ticket_combo->setCurrentIndex(modo >= 0 ? modo : 0);
    rotulo_modo->setBuddy(modo_ticket_combo);
    g->addWidget(rotulo_modo, 2, 0);
    g->addWidget(modo_ticket_combo, 2, 1, Qt::AlignLeft);

    auto* rotulo_pagina = etiqueta(QStringLiteral("Juego de caracteres:"), fuente(10));
    pagina_codigos_combo = new QComboBox;
    for (const char* p : {"PC858", "PC850", "WPC1252"}) pagina_codigos_combo->addItem(QLatin1String(p), QLatin1String(p));
    const int pagina = pagina_codigos_combo->findData(
        config_valor(config, QStringLiteral("ticket_pagina_codigos"), QStringLiteral("PC858")));
    pagina_codigos_combo->setCurrentIndex(pagina >= 0 ? pagina : 0);
    rotulo_pagina->setBuddy(pagina_codigos_combo);
    g->addWidget(rotulo_pagina, 3, 0);
    g->addWidget(pagina_codigos_combo, 3, 1, Qt::AlignLeft);

    abrir_cajon_check = new QCheckBox(QStringLiteral("Abrir cajón en ventas en efectivo"));
    abrir_cajon_check->setChecked(config_valor(config, QStringLiteral("ticket_abrir_cajon"), QStringLiteral("1")) !=
                                  QLatin1String("0"));
    g->addWidget(abrir_cajon_check, 4, 1, 1, 2);
    g->setColumnStretch(3, 1);
    v->addLayout(g);

    v->addWidget(nota(QStringLiteral(
        "PDF en pantalla: el ticket se abre en el visor de PDF para imprimirlo desde ahí.\n"
        "Impresora de tickets: se envía a la impresora térmica elegida arriba, una cola de\n"
        "CUPS o «host:puerto» (por ejemplo 192.168.0.50:9100), con corte de papel y cajón.\n"
        "Texto: el ticket de texto va a la impresora predeterminada del sistema (lpr).\n"
        "El ancho ajusta el formato del comprobante impreso.")));
    guardar_impresora_button = boton_accion(QStringLiteral("Guardar configuración de impresora"));
    connect(guardar_impresora_button, &QPushButton::clicked, this, [this] { _guardar_impresora(); });
    v->addWidget(guardar_impresora_button, 0, Qt::AlignRight);
    v->addStretch();
    al_presionar_enter(impresora_combo->lineEdit(), [this] { _guardar_impresora(); });
    return w;
}

void ConfiguracionWindow::_actualizar_impresoras() {
    const QString escrita = impresora_combo->currentText();
    QStringList nombres;
    {
        CursorOcupado ocupado;
        nombres = listar_impresoras_sistema(ctx_.os);
    }
    impresora_combo->clear();
    impresora_combo->addItems(nombres);
    impresora_combo->setCurrentText(escrita);
}

bool ConfiguracionWindow::_guardar_impresora() {
    try {
        guardar_impresora(ctx_.db, impresora_combo->currentText(), ancho_combo->currentData().toInt(),
                          SalidaTicket{modo_ticket_combo->currentData().toString(),
                                       pagina_codigos_combo->currentData().toString(), abrir_cajon_check->isChecked()});
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo guardar"), e);
        return false;
    }
    guardado();
    ctx_.prompts.info(this, QStringLiteral("Guardado"), QStringLiteral("Configuración de impresora actualizada."));
    return true;
}

// ---------------------------------------------------------------- numbering

QWidget* ConfiguracionWindow::crear_tab_numeracion(const ConfigMap& config) {
    auto* w = new QWidget;
    auto* v = pagina(w);
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(15);
    const QStringList titulos = {QStringLiteral("Tipo"), QStringLiteral("Prefijo"), QStringLiteral("Próximo número")};
    for (int c = 0; c < titulos.size(); ++c) g->addWidget(etiqueta(titulos[c], fuente(10, true)), 0, c);
    const std::vector<NumeracionIngresada> guardada = numeracion_guardada(config);
    for (size_t i = 0; i < TIPOS_CON_NUMERACION.size(); ++i) {
        const NumeracionComprobante& n = TIPOS_CON_NUMERACION[i];
        const int r = static_cast<int>(i) + 1;
        auto* prefijo = entrada(guardada[i].prefijo, 8);
        auto* proximo = entrada(guardada[i].proximo, 12);
        for (QLineEdit* e : {prefijo, proximo}) {
            e->setAlignment(Qt::AlignCenter);
            al_presionar_enter(e, [this] { _guardar_numeracion(); });
        }
        g->addWidget(etiqueta(n.tipo, fuente(10)), r, 0);
        g->addWidget(prefijo, r, 1);
        g->addWidget(proximo, r, 2);
        prefijo_entries.push_back(prefijo);
        proximo_entries.push_back(proximo);
        campos_.insert(n.clave_prefijo, prefijo);
        campos_.insert(n.clave_proximo, proximo);
    }
    g->setColumnStretch(3, 1);
    v->addLayout(g);
    v->addWidget(nota(QStringLiteral("El «próximo número» es el punto de partida. El sistema nunca\n"
                                     "reutiliza un número: si ya existen comprobantes de ese tipo,\n"
                                     "continúa desde el último emitido.")));
    guardar_numeracion_button = boton_accion(QStringLiteral("Guardar numeración"));
    connect(guardar_numeracion_button, &QPushButton::clicked, this, [this] { _guardar_numeracion(); });
    v->addWidget(guardar_numeracion_button, 0, Qt::AlignRight);
    v->addStretch();
    return w;
}

bool ConfiguracionWindow::_guardar_numeracion() {
    std::vector<NumeracionIngresada> filas;
    for (size_t i = 0; i < prefijo_entries.size(); ++i) {
        filas.push_back({prefijo_entries[i]->text(), proximo_entries[i]->text()});
    }
    try {
        guardar_numeracion(ctx_.db, filas);
    } catch (const DatoRechazado& r) {
        rechazar(r);
        return false;
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo guardar"), e);
        return false;
    }
    // The fields show what was stored.
    for (size_t i = 0; i < prefijo_entries.size(); ++i) {
        prefijo_entries[i]->setText(prefijo_entries[i]->text().trimmed().toUpper());
        proximo_entries[i]->setText(QString::number(proximo_entries[i]->text().trimmed().toLongLong()));
    }
    guardado();
    ctx_.prompts.info(this, QStringLiteral("Guardado"), QStringLiteral("Numeración de comprobantes actualizada."));
    return true;
}

// ---------------------------------------------------------------- departments

QWidget* ConfiguracionWindow::crear_tab_departamentos() {
    auto* w = new QWidget;
    auto* v = pagina(w);
    v->addWidget(nota(QStringLiteral("Los primeros 8 departamentos (en este orden) se muestran en el\n"
                                     "panel derecho del POS.")));
    auto* h = new QHBoxLayout;
    departamentos_modelo = new TablaModelo<FilaDepartamento>(
        {{QStringLiteral("Departamento"), [](const FilaDepartamento& f) {
              return (f.en_mostrador ? QStringLiteral("  ●  ") : QStringLiteral("     ")) + f.departamento.nombre;
          }}},
        this);
    departamentos_list = new QListView;
    departamentos_list->setObjectName(QStringLiteral("departamentos_list"));
    departamentos_list->setModel(departamentos_modelo);
    departamentos_list->setSelectionMode(QAbstractItemView::SingleSelection);
    departamentos_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    departamentos_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    departamentos_list->setFont(fuente(11));
    departamentos_list->setUniformItemSizes(true);
    departamentos_list->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    departamentos_list->setMinimumHeight(QFontMetrics(departamentos_list->font()).lineSpacing() * 12 + 8);
    h->addWidget(departamentos_list, 1);

    auto* botones = new QVBoxLayout;
    const struct {
        const char* texto;
        QPushButton** b;
        std::function<void()> accion;
    } acciones[] = {
        {"Agregar", &agregar_button, [this] { _agregar_departamento(); }},
        {"Renombrar", &renombrar_button, [this] { _renombrar_departamento(); }},
        {"Eliminar", &eliminar_button, [this] { _eliminar_departamento(); }},
        {"Subir", &subir_button, [this] { _mover_departamento(-1); }},
        {"Bajar", &bajar_button, [this] { _mover_departamento(+1); }},
    };
    for (const auto& a : acciones) {
        *a.b = boton_accion(QString::fromUtf8(a.texto));
        (*a.b)->setFixedWidth(ancho_caracteres(*a.b, 12));
        connect(*a.b, &QPushButton::clicked, this, a.accion);
        botones->addWidget(*a.b);
    }
    botones->addStretch();
    h->addLayout(botones);
    v->addLayout(h, 1);

    // Keys on the list for a keyboard user: Insert adds, F2 or Return renames,
    // Delete deletes, Ctrl+Up and Ctrl+Down move.
    departamentos_list->installEventFilter(new TeclasDeLista(
        departamentos_list, {{QKeyCombination(Qt::Key_Insert), [this] { _agregar_departamento(); }},
                             {QKeyCombination(Qt::Key_F2), [this] { _renombrar_departamento(); }},
                             {QKeyCombination(Qt::Key_Return), [this] { _renombrar_departamento(); }},
                             {QKeyCombination(Qt::Key_Enter), [this] { _renombrar_departamento(); }},
                             {QKeyCombination(Qt::Key_Delete), [this] { _eliminar_departamento(); }},
                             {QKeyCombination(Qt::ControlModifier, Qt::Key_Up), [this] { _mover_departamento(-1); }},
                             {QKeyCombination(Qt::ControlModifier, Qt::Key_Down), [this] { _mover_departamento(+1); }}}));
    refresh_departamentos();
    return w;
}

void ConfiguracionWindow::refresh_departamentos(std::optional<int> seleccionar) {
    std::vector<FilaDepartamento> filas;
    const std::vector<Departamento> deps = listar_departamentos(ctx_.db);
    for (size_t i = 0; i < deps.size(); ++i) {
        filas.push_back({deps[i], static_cast<int>(i) < DEPARTAMENTOS_EN_MOSTRADOR});
    }
    departamentos_modelo->set_filas(std::move(filas));
    if (!seleccionar) return;
    const auto& f = departamentos_modelo->filas();
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i].departamento.id == *seleccionar) {
            const QModelIndex idx = departamentos_modelo->index(static_cast<int>(i), 0);
            departamentos_list->setCurrentIndex(idx);
            departamentos_list->selectionModel()->select(idx, QItemSelectionModel::ClearAndSelect);
            departamentos_list->scrollTo(idx);
            break;
        }
    }
}

const Departamento* ConfiguracionWindow::seleccionado() {
    const QModelIndexList sel = departamentos_list->selectionModel()->selectedIndexes();
    const FilaDepartamento* f = sel.isEmpty() ? nullptr : departamentos_modelo->fila(sel.front().row());
    if (!f) {
        ctx_.prompts.warning(this, QStringLiteral("Atención"), QStringLiteral("Seleccione un departamento de la lista."));
        return nullptr;
    }
    return &f->departamento;
}

std::optional<QString> ConfiguracionWindow::_pedir_texto(const QString& titulo, const QString& etiqueta,
                                                         const QString& valor_inicial) {
    const auto texto = ctx_.prompts.ask_text(this, titulo, etiqueta, valor_inicial);
    if (!texto || texto->trimmed().isEmpty()) return std::nullopt;
    return texto->trimmed();
}

bool ConfiguracionWindow::_agregar_departamento() {
    const auto nombre = _pedir_texto(QStringLiteral("Nuevo departamento"), QStringLiteral("Nombre del departamento:"), {});
    if (!nombre) return false;
    int id = 0;
    try {
        id = agregar_departamento(ctx_.db, *nombre);
    } catch (const std::exception& e) {
        ctx_.prompts.error(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo agregar. ¿Nombre duplicado?\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    refresh_departamentos(id);
    return true;
}

bool ConfiguracionWindow::_renombrar_departamento() {
    const Departamento* d = seleccionado();
    if (!d) return false;
    const Departamento dep = *d;
    const auto nombre = _pedir_texto(QStringLiteral("Renombrar departamento"), QStringLiteral("Nuevo nombre:"), dep.nombre);
    if (!nombre || *nombre == dep.nombre) return false;
    try {
        renombrar_departamento(ctx_.db, dep.id, *nombre);
    } catch (const std::exception& e) {
        ctx_.prompts.error(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo renombrar. ¿Nombre duplicado?\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    refresh_departamentos(dep.id);
    return true;
}

bool ConfiguracionWindow::_eliminar_departamento() {
    const Departamento* d = seleccionado();
    if (!d) return false;
    const Departamento dep = *d;
    if (!ctx_.prompts.ask_yes_no(this, QStringLiteral("Confirmar"),
                                 QStringLiteral("¿Eliminar el departamento «%1»?\n\nLos artículos asociados quedarán "
                                                "sin departamento (no se borran).")
                                     .arg(dep.nombre), Prompts::Defecto::no)) {
        return false;
    }
    try {
        eliminar_departamento(ctx_.db, dep.id);
    } catch (const std::exception& e) {
        ctx_.prompts.error(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo eliminar: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    refresh_departamentos();
    return true;
}

bool ConfiguracionWindow::_mover_departamento(int paso) {
    const Departamento* d = seleccionado();
    if (!d) return false;
    const int id = d->id;
    try {
        if (!mover_departamento(ctx_.db, id, paso)) return false;
    } catch (const std::exception& e) {
        ctx_.prompts.error(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo reordenar: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    refresh_departamentos(id);
    return true;
}

// ---------------------------------------------------------------- keys

QWidget* ConfiguracionWindow::crear_tab_teclas() {
    auto* w = new QWidget;
    auto* v = pagina(w);
    v->addWidget(etiqueta(QStringLiteral("Referencia de teclas rápidas del POS"), fuente(11, true)));
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(12);
    g->setVerticalSpacing(5);
    const char* const filas[][2] = {
        {"F2", "Cobrar"},        {"F3", "Buscar artículo"}, {"F4", "Nueva venta"},
        {"F5", "Ver precio"},    {"F6", "Gestión de artículos"}, {"F7", "Descuento"},
        {"F8", "Recargo"},       {"F9", "Quitar ítem"},     {"Esc", "Volver al código de barras"},
    };
    int r = 0;
    for (const auto& f : filas) {
        auto* tecla = etiqueta(QString::fromUtf8(f[0]), fuente(11, true, true));
        tecla->setAlignment(Qt::AlignCenter);
        tecla->setStyleSheet(QStringLiteral("color: white; background: %1; padding: 2px;").arg(ctx_.color("primary").name()));
        tecla->setFixedWidth(QFontMetrics(tecla->font()).horizontalAdvance(QLatin1Char('0')) * 6 + 8);
        g->addWidget(tecla, r, 0);
        g->addWidget(etiqueta(QString::fromUtf8(f[1]), fuente(11)), r, 1);
        ++r;
    }
    g->setColumnStretch(2, 1);
    v->addLayout(g);
    v->addStretch();
    return w;
}

// ---------------------------------------------------------------- backup

QWidget* ConfiguracionWindow::crear_tab_backup() {
    auto* w = new QWidget;
    auto* v = pagina(w);
    v->addWidget(etiqueta(QStringLiteral("Base de datos actual:"), fuente(10, true)));
    const QString ruta = ctx_.db.ruta();
    db_path_label = etiqueta(ruta.isEmpty() ? QStringLiteral("—") : ruta, fuente(9, false, true), QStringLiteral("#4A5568"));
    db_path_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    db_path_label->setWordWrap(true);
    v->addWidget(db_path_label);
    v->addSpacing(6);
    v->addWidget(etiqueta(QStringLiteral("Carpeta de la tienda (tickets, cierres, etiquetas, registro):"), fuente(10, true)));
    carpeta_tienda_label = etiqueta(QDir::toNativeSeparators(ctx_.paths.app_dir), fuente(9, false, true), QStringLiteral("#4A5568"));
    carpeta_tienda_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    carpeta_tienda_label->setWordWrap(true);
    v->addWidget(carpeta_tienda_label);
    v->addSpacing(10);
    v->addWidget(etiqueta(QStringLiteral("Genera una copia de la base de datos en la carpeta que elijas.\n"
                                         "El archivo se nombra pos_backup_AAAAMMDD.db."),
                          fuente(10)));
    v->addSpacing(10);
    backup_button = boton_accion(QStringLiteral("Hacer backup…"), QStringLiteral("accent"));
    connect(backup_button, &QPushButton::clicked, this, [this] { _hacer_backup(); });
    v->addWidget(backup_button, 0, Qt::AlignLeft);
    v->addStretch();
    return w;
}

std::optional<QString> ConfiguracionWindow::_hacer_backup() {
    if (!hay_base_para_respaldar(ctx_.db)) {
        ctx_.prompts.error(this, QStringLiteral("Error"), QStringLiteral("No se encontró el archivo de base de datos."));
        return std::nullopt;
    }
    const QString carpeta = ctx_.prompts.choose_folder(this, QStringLiteral("Elegir carpeta para el backup"));
    if (carpeta.isEmpty()) return std::nullopt;
    QString destino;
    try {
        CursorOcupado ocupado;
        destino = hacer_respaldo(ctx_.db, carpeta);
    } catch (const std::exception& e) {
        ctx_.prompts.error(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo crear el backup:\n%1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    ctx_.prompts.info(this, QStringLiteral("Backup realizado"), QStringLiteral("Copia guardada en:\n%1").arg(destino));
    return destino;
}

}  // namespace pos

namespace pos {

// ---------------------------------------------------------------- scale barcodes

QWidget* ConfiguracionWindow::crear_tab_balanza(const ConfigMap& config) {
    auto* w = new QWidget;
    auto* v = pagina(w);
    const TextosBalanza t = textos_config_balanza(config_balanza(config));

    balanza_activa_check = new QCheckBox(QStringLiteral("Leer las etiquetas de la balanza en el mostrador"));
    balanza_activa_check->setChecked(t.activa);
    v->addWidget(balanza_activa_check);

    auto* g = new QGridLayout;
    g->setHorizontalSpacing(10);
    auto fila = [&](const QString& rotulo, QWidget* campo, const char* clave, const QString& ayuda = {}) {
        const int r = g->rowCount();
        auto* l = etiqueta(rotulo, fuente(10));
        l->setBuddy(campo);
        g->addWidget(l, r, 0);
        g->addWidget(campo, r, 1, Qt::AlignLeft);
        if (!ayuda.isEmpty()) g->addWidget(nota(ayuda), r, 2);
        campos_.insert(QString::fromLatin1(clave), campo);
    };
    balanza_prefijos_entry = entrada(t.prefijos, 24);
    fila(QStringLiteral("Prefijos:"), balanza_prefijos_entry, CLAVE_BALANZA_PREFIJOS,
         QStringLiteral("separados por comas; rangos como 20-29"));
    balanza_largo_plu_entry = entrada(t.largo_plu, 4);
    fila(QStringLiteral("Dígitos del PLU:"), balanza_largo_plu_entry, CLAVE_BALANZA_LARGO_PLU,
         QStringLiteral("van justo después del prefijo"));
    balanza_modo_combo = new QComboBox;
    balanza_modo_combo->addItem(QStringLiteral("Peso en gramos"), QStringLiteral("peso"));
    balanza_modo_combo->addItem(QStringLiteral("Precio"), QStringLiteral("precio"));
    balanza_modo_combo->setCurrentIndex(t.modo == QLatin1String("precio") ? 1 : 0);
    fila(QStringLiteral("La etiqueta indica:"), balanza_modo_combo, CLAVE_BALANZA_MODO);
    balanza_digitos_valor_entry = entrada(t.digitos_valor, 4);
    fila(QStringLiteral("Dígitos del valor:"), balanza_digitos_valor_entry, CLAVE_BALANZA_DIGITOS_VALOR,
         QStringLiteral("terminan antes del dígito verificador"));
    balanza_decimales_entry = entrada(t.decimales_precio, 4);
    fila(QStringLiteral("Decimales del precio:"), balanza_decimales_entry, CLAVE_BALANZA_DECIMALES_PRECIO,
         QStringLiteral("solo si la etiqueta indica el precio"));
    g->setColumnStretch(3, 1);
    v->addLayout(g);

    balanza_verificar_check = new QCheckBox(QStringLiteral("Verificar el dígito verificador"));
    balanza_verificar_check->setChecked(t.verificar_digito);
    campos_.insert(QString::fromLatin1(CLAVE_BALANZA_VERIFICAR_DIGITO), balanza_verificar_check);
    v->addWidget(balanza_verificar_check);

    v->addSpacing(6);
    auto* prueba = new QHBoxLayout;
    auto* rotulo_prueba = etiqueta(QStringLiteral("Probar una etiqueta:"), fuente(10, true));
    balanza_prueba_entry = entrada({}, 26);
    balanza_prueba_entry->setPlaceholderText(QStringLiteral("escaneá o tipeá el código"));
    rotulo_prueba->setBuddy(balanza_prueba_entry);
    prueba->addWidget(rotulo_prueba);
    prueba->addWidget(balanza_prueba_entry);
    prueba->addStretch();
    v->addLayout(prueba);
    balanza_prueba_label = etiqueta({}, fuente(10), QStringLiteral("#2D3748"));
    balanza_prueba_label->setObjectName(QStringLiteral("balanza_prueba_label"));
    v->addWidget(balanza_prueba_label);
    v->addWidget(nota(QStringLiteral("El PLU es el código interno del artículo (con o sin ceros a la izquierda).\n"
                                     "Un código de barras cargado en un artículo siempre tiene prioridad.")));

    for (QLineEdit* e : {balanza_prefijos_entry, balanza_largo_plu_entry, balanza_digitos_valor_entry,
                         balanza_decimales_entry, balanza_prueba_entry}) {
        connect(e, &QLineEdit::textChanged, this, &ConfiguracionWindow::_probar_codigo_balanza);
    }
    for (QLineEdit* e : {balanza_prefijos_entry, balanza_largo_plu_entry, balanza_digitos_valor_entry,
                         balanza_decimales_entry}) {
        al_presionar_enter(e, [this] { _guardar_balanza(); });
    }
    connect(balanza_modo_combo, &QComboBox::currentIndexChanged, this, &ConfiguracionWindow::_probar_codigo_balanza);
    connect(balanza_activa_check, &QCheckBox::toggled, this, &ConfiguracionWindow::_probar_codigo_balanza);
    connect(balanza_verificar_check, &QCheckBox::toggled, this, &ConfiguracionWindow::_probar_codigo_balanza);

    guardar_balanza_button = boton_accion(QStringLiteral("Guardar configuración de balanza"));
    connect(guardar_balanza_button, &QPushButton::clicked, this, [this] { _guardar_balanza(); });
    v->addWidget(guardar_balanza_button, 0, Qt::AlignRight);
    v->addStretch();
    return w;
}

namespace {
TextosBalanza textos_balanza(const ConfiguracionWindow& w) {
    return {w.balanza_activa_check->isChecked(),  w.balanza_prefijos_entry->text(),
            w.balanza_largo_plu_entry->text(),    w.balanza_modo_combo->currentData().toString(),
            w.balanza_digitos_valor_entry->text(), w.balanza_decimales_entry->text(),
            w.balanza_verificar_check->isChecked()};
}
}  // namespace

void ConfiguracionWindow::_probar_codigo_balanza() {
    if (balanza_prueba_entry->text().trimmed().isEmpty()) {
        balanza_prueba_label->clear();
        return;
    }
    try {
        const ConfigBalanza c = leer_config_balanza(textos_balanza(*this));
        balanza_prueba_label->setText(describir_codigo_balanza(balanza_prueba_entry->text(), c));
    } catch (const DatoRechazado& r) {
        balanza_prueba_label->setText(QString::fromUtf8(r.what()));
    }
}

bool ConfiguracionWindow::_guardar_balanza() {
    try {
        guardar_config_balanza(ctx_.db, textos_balanza(*this));
    } catch (const DatoRechazado& r) {
        rechazar(r);
        return false;
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo guardar"), e);
        return false;
    }
    guardado();
    ctx_.prompts.info(this, QStringLiteral("Guardado"), QStringLiteral("Configuración de balanza actualizada."));
    return true;
}

}  // namespace pos
