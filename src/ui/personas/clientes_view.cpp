#include "ui/personas/clientes_view.h"

#include "core/base/db.h"
#include "core/base/formato.h"
#include "ui/comun/prompts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pos {

namespace {

}  // namespace

// ---------------------------------------------------------------- picker

BuscarClienteDialog::BuscarClienteDialog(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts,
                                         Callback callback)
    : db_(db), prompts_(prompts), callback_(std::move(callback)) {
    preparar_ventana_hija(this, parent, QStringLiteral("Seleccionar Cliente"), 650, 450);
    setMinimumSize(550, 350);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("BUSCAR CLIENTE"), fuente(12, true), colors.value(QStringLiteral("primary")).name()));
    auto* fila = new QHBoxLayout;
    fila->addWidget(etiqueta(QStringLiteral("Buscar por Nombre o CUIT:"), fuente(10, true)));
    buscar_entry = new QLineEdit;
    fila->addWidget(buscar_entry, 1);
    v->addLayout(fila);

    lista = new QTreeWidget;
    lista->setRootIsDecorated(false);
    lista->setHeaderLabels({QStringLiteral("Nombre"), QStringLiteral("CUIT"), QStringLiteral("Domicilio"),
                            QStringLiteral("Localidad"), QStringLiteral("Teléfono"), QStringLiteral("Cond. IVA")});
    lista->header()->setMinimumSectionSize(0);
    const int anchos[] = {180, 110, 0, 100, 0, 110};
    for (int i = 0; i < 6; ++i) lista->setColumnWidth(i, anchos[i]);
    lista->setColumnHidden(2, true);
    lista->setColumnHidden(4, true);
    lista->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    v->addWidget(lista, 1);

    auto* botones = new QHBoxLayout;
    auto* cancelar = boton(QStringLiteral("Cancelar [Esc]"), QStringLiteral("danger"));
    auto* ocasional = boton(QStringLiteral("Cliente Ocasional"), QStringLiteral("control"));
    auto* seleccionar_b = boton(QStringLiteral("Seleccionar [Enter]"));
    botones->addWidget(cancelar);
    botones->addSpacing(10);
    botones->addWidget(ocasional);
    botones->addStretch();
    botones->addWidget(seleccionar_b);
    v->addLayout(botones);

    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(ocasional, &QPushButton::clicked, this, &BuscarClienteDialog::cliente_ocasional);
    connect(seleccionar_b, &QPushButton::clicked, this, &BuscarClienteDialog::seleccionar);
    connect(lista, &QTreeWidget::itemDoubleClicked, this, &BuscarClienteDialog::seleccionar);
    al_presionar_enter(lista, [this] { seleccionar(); });
    connect(buscar_entry, &QLineEdit::textChanged, this, &BuscarClienteDialog::load_data);
    load_data();
    buscar_entry->setFocus();
}

void BuscarClienteDialog::load_data() {
    lista->clear();
    try {
        clientes_ = buscar_clientes(db_, buscar_entry->text());
    } catch (const std::exception& e) {
        clientes_.clear();
        prompts_.error(this, QStringLiteral("Error"),
                       QStringLiteral("No se pudieron cargar los clientes: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    for (size_t i = 0; i < clientes_.size(); ++i) {
        const Cliente& c = clientes_[i];
        auto* item = new QTreeWidgetItem({c.nombre, o_guion(c.cuit), o_guion(c.domicilio), o_guion(c.localidad),
                                          o_guion(c.telefono), c.condicion_iva});
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        lista->addTopLevelItem(item);
    }
}

void BuscarClienteDialog::seleccionar() {
    const auto sel = lista->selectedItems();
    if (sel.isEmpty()) {
        prompts_.warning(this, QStringLiteral("Selección"), QStringLiteral("Seleccione un cliente de la lista."));
        return;
    }
    elegir(clientes_.at(static_cast<size_t>(sel.first()->data(0, Qt::UserRole).toInt())));
}

void BuscarClienteDialog::cliente_ocasional() { elegir(Cliente::consumidor_final()); }

void BuscarClienteDialog::elegir(const Cliente& c) {
    Callback cb = callback_;
    close();
    if (cb) cb(c);
}

// ---------------------------------------------------------------- purchase history

HistorialComprasWindow::HistorialComprasWindow(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts,
                                               int cliente_id, const QString& nombre)
    : db_(db), colors_(colors), prompts_(prompts), cliente_id_(cliente_id) {
    preparar_ventana_hija(this, parent, QStringLiteral("Historial de Compras - ") + nombre, 700, 500);
    setMinimumSize(600, 400);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(banda_titulo(QStringLiteral("HISTORIAL: ") + nombre.toUpper(), 45, 12, colors));

    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(10, 10, 10, 10);
    auto* resumen = new QGroupBox(QStringLiteral(" Resumen "));
    auto* r = new QHBoxLayout(resumen);
    total_compras_label = new QLabel(QStringLiteral("Total compras: 0"));
    monto_label = new QLabel(QStringLiteral("Monto acumulado: $ 0.00"));
    ultima_label = new QLabel(QStringLiteral("Última compra: -"));
    r->addWidget(total_compras_label);
    r->addSpacing(20);
    r->addWidget(monto_label);
    r->addStretch();
    r->addWidget(ultima_label);
    cuerpo->addWidget(resumen);

    lista = new QTreeWidget;
    lista->setRootIsDecorated(false);
    lista->setHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Tipo"), QStringLiteral("Número"),
                            QStringLiteral("Total")});
    lista->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    const int anchos[] = {160, 130, 130, 120};
    for (int i = 0; i < 4; ++i) lista->setColumnWidth(i, anchos[i]);
    lista->header()->setMinimumSectionSize(120);
    lista->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lista->header()->setStretchLastSection(false);
    cuerpo->addWidget(lista, 1);
    auto* cerrar = boton(QStringLiteral("Cerrar [Esc]"));
    cuerpo->addWidget(cerrar, 0, Qt::AlignRight);
    v->addLayout(cuerpo, 1);

    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(lista, &QTreeWidget::itemDoubleClicked, this, [this] { abrir_detalle(); });
    load_data();
}

void HistorialComprasWindow::load_data() {
    lista->clear();
    try {
        ventas_ = historial_cliente(db_, cliente_id_);
    } catch (const std::exception& e) {
        prompts_.error(this, QStringLiteral("Error"),
                       QStringLiteral("No se pudo cargar el historial: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    double acumulado = 0.0;
    for (size_t i = 0; i < ventas_.size(); ++i) {
        const VentaResumen& vta = ventas_[i];
        acumulado += vta.total;
        auto* item = new QTreeWidgetItem({vta.fecha, vta.tipo_comprobante, vta.nro_comprobante, fmt_moneda(vta.total)});
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        lista->addTopLevelItem(item);
    }
    total_compras_label->setText(QStringLiteral("Total compras: %1").arg(ventas_.size()));
    monto_label->setText(QStringLiteral("Monto acumulado: $ ") + fmt_2dec(acumulado));
    ultima_label->setText(QStringLiteral("Última compra: ") +
                          (ventas_.empty() ? QStringLiteral("Sin compras") : ventas_.front().fecha));
}

QWidget* HistorialComprasWindow::abrir_detalle() {
    const auto sel = lista->selectedItems();
    if (sel.isEmpty()) return nullptr;
    const VentaResumen& vta = ventas_.at(static_cast<size_t>(sel.first()->data(0, Qt::UserRole).toInt()));
    std::vector<LineaDetalle> lineas;
    try {
        lineas = detalle_venta(db_, vta.id);
    } catch (const std::exception& e) {
        prompts_.error(this, QStringLiteral("Error"),
                       QStringLiteral("No se pudieron cargar los detalles: %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
    auto* detalle = new QWidget;
    const QString comprobante = vta.tipo_comprobante + ' ' + vta.nro_comprobante;
    preparar_ventana_hija(detalle, this, QStringLiteral("Detalle - ") + comprobante, 500, 350);
    auto* v = new QVBoxLayout(detalle);
    v->addWidget(etiqueta(QStringLiteral("Detalle de ") + comprobante + QStringLiteral(" - ") + vta.fecha,
                          fuente(11, true), colors_.value(QStringLiteral("primary")).name()));
    auto* texto = new QPlainTextEdit(texto_detalle_venta(lineas, vta.total));
    texto->setObjectName(QStringLiteral("detalle_texto"));
    texto->setReadOnly(true);
    texto->setLineWrapMode(QPlainTextEdit::NoWrap);
    texto->setFont(fuente(10, false, true));
    texto->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(texto, 1);
    auto* cerrar = boton(QStringLiteral("Cerrar"));
    v->addWidget(cerrar, 0, Qt::AlignRight);
    connect(cerrar, &QPushButton::clicked, detalle, &QWidget::close);
    detalle->show();
    return detalle;
}

}  // namespace pos
