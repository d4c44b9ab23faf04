/*
 * Corrects the stock of one article at a time and records the reason. buscar turns the typed code
 * into articulo_, which registrar acts on; registrar checks the fields, asks autorizar for
 * approval and only then calls ajustar_stock. Enter moves from the code to the quantity and on to
 * the reason, while F10, the button and Enter in the detail lead to registrar. A refusal keeps
 * what was typed, and a success empties the code, quantity and detail.
 */
#include "ui/catalogo/ajuste_stock_window.h"

#include "core/base/auditoria.h"
#include "core/base/formato.h"
#include "core/catalogo/movimientos_stock.h"
#include "ui/comun/acciones.h"
#include "ui/comun/autorizacion.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Ajuste de stock");

}  // namespace

AjusteStockWindow::AjusteStockWindow(QWidget* parent, const Contexto& ctx) : ctx_(ctx) {
    preparar_ventana_hija(this, parent, TITULO, 520, 300);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("AJUSTE DE STOCK"), fuente(12, true), ctx_.color("primary").name()));
    auto* forma = new QFormLayout;
    codigo_ = new QLineEdit;
    codigo_->setObjectName(QStringLiteral("codigo"));
    codigo_->setPlaceholderText(QStringLiteral("escaneá o escribí el código y Enter"));
    articulo_label_ = new QLabel(QStringLiteral("—"));
    articulo_label_->setObjectName(QStringLiteral("articulo"));
    articulo_label_->setWordWrap(true);
    sentido_ = new QComboBox;
    sentido_->setObjectName(QStringLiteral("sentido"));
    // The item data carries the sign that registrar multiplies by: 3 with "Quitar" gives 3 * -1 =
    // -3. Being first, removal is what a new window starts with.
    sentido_->addItem(QStringLiteral("Quitar"), -1);
    sentido_->addItem(QStringLiteral("Agregar"), 1);
    cantidad_ = new QLineEdit;
    cantidad_->setObjectName(QStringLiteral("cantidad"));
    filtrar_decimal(cantidad_);
    motivo_ = new QComboBox;
    motivo_->setObjectName(QStringLiteral("motivo"));
    motivo_->addItems(motivos_de_ajuste());
    detalle_ = new QLineEdit;
    detalle_->setObjectName(QStringLiteral("detalle"));
    detalle_->setMaxLength(120);
    forma->addRow(rotulo_de(QStringLiteral("&Código:"), codigo_), codigo_);
    forma->addRow(QStringLiteral("Artículo:"), articulo_label_);
    forma->addRow(rotulo_de(QStringLiteral("&Movimiento:"), sentido_), sentido_);
    forma->addRow(rotulo_de(QStringLiteral("Ca&ntidad:"), cantidad_), cantidad_);
    forma->addRow(rotulo_de(QStringLiteral("M&otivo:"), motivo_), motivo_);
    forma->addRow(rotulo_de(QStringLiteral("&Detalle:"), detalle_), detalle_);
    v->addLayout(forma);
    v->addStretch();
    auto* botones = new QHBoxLayout;
    auto* cerrar = boton(QStringLiteral("Cerrar [Esc]"), QStringLiteral("danger"));
    registrar_button_ = boton(QStringLiteral("Registrar ajuste [F10]"));
    botones->addWidget(cerrar);
    botones->addStretch();
    botones->addWidget(registrar_button_);
    v->addLayout(botones);

    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(registrar_button_, &QPushButton::clicked, this, [this] { registrar(); });
    connect(motivo_, &QComboBox::currentIndexChanged, this, [this] { al_cambiar_motivo(); });
    al_presionar_enter(codigo_, [this] {
        if (buscar()) cantidad_->setFocus();
    });
    al_presionar_enter(cantidad_, [this] { motivo_->setFocus(); });
    al_presionar_enter(detalle_, [this] { registrar(); });
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] { registrar(); });
    // Called by hand because addItems selected the first reason before the signal was connected,
    // so nothing else would set the first hint.
    al_cambiar_motivo();
    codigo_->setFocus();
}

void AjusteStockWindow::al_cambiar_motivo() {
    const bool otro = motivo_->currentText() == QLatin1String("Otro");
    detalle_->setPlaceholderText(otro ? QStringLiteral("obligatorio: qué pasó") : QStringLiteral("opcional"));
}

bool AjusteStockWindow::buscar() {
    // Dropped before the lookup, so a search that fails or finds nothing cannot leave the previous
    // article in place for registrar.
    articulo_.reset();
    try {
        articulo_ = buscar_articulo_por_codigo(ctx_.db, codigo_->text().trimmed());
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo buscar el artículo"), e);
        return false;
    }
    if (!articulo_) {
        articulo_label_->setText(QStringLiteral("No hay un artículo con ese código."));
        return false;
    }
    articulo_label_->setText(QStringLiteral("%1 — stock: %2")
                                 .arg(articulo_->descripcion,
                                      articulo_->stock ? fmt_cantidad(*articulo_->stock) : QStringLiteral("no lleva")));
    return true;
}

bool AjusteStockWindow::registrar() {
    // Typing a code and pressing F10 without Enter also works, since the lookup then happens here.
    if (!articulo_ && !buscar()) {
        ctx_.prompts.warning(this, TITULO, QStringLiteral("Elegí el artículo por su código."));
        codigo_->setFocus();
        return false;
    }
    const auto cantidad = parse_decimal(cantidad_->text());
    // The direction comes from the combo alone. A negative quantity would reverse it, as -2 * -1 =
    // 2 would add stock under "Quitar".
    if (!cantidad || *cantidad <= 0) {
        ctx_.prompts.warning(this, TITULO, QStringLiteral("Indicá una cantidad mayor a cero."));
        cantidad_->setFocus();
        return false;
    }
    const bool otro = motivo_->currentText() == QLatin1String("Otro");
    if (otro && detalle_->text().trimmed().isEmpty()) {
        ctx_.prompts.warning(this, TITULO, QStringLiteral("Contá qué pasó en el detalle."));
        detalle_->setFocus();
        return false;
    }
    // "Otro" with the detail "caja mojada" is stored as "Otro: caja mojada". Both values go
    // through one arg call, so a "%1" typed in the detail stays as text.
    const QString motivo = detalle_->text().trimmed().isEmpty()
                               ? motivo_->currentText()
                               : QStringLiteral("%1: %2").arg(motivo_->currentText(), detalle_->text().trimmed());
    // Asked after the field checks, so nobody has to approve an adjustment that would be refused
    // anyway.
    const auto autorizacion = autorizar(ctx_, this, Accion::ajustar_stock);
    if (!autorizacion) return false;
    const double cambio = *cantidad * sentido_->currentData().toInt();
    double queda = 0;
    try {
        // This needs a name: an unnamed temporary would be destroyed before ajustar_stock runs on
        // the next line.
        const ConAprobacion aprobacion(ctx_.db, autorizacion->aprobo_id, autorizacion->aprobo);
        queda = ajustar_stock(ctx_.db, articulo_->id, cambio, motivo);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo registrar el ajuste"), e);
        return false;
    }
    // The figure is what ajustar_stock returned, not a sum over the stock read by buscar, which
    // may have changed since.
    ctx_.prompts.info(this, TITULO,
                      QStringLiteral("Stock de %1: queda %2.").arg(articulo_->descripcion, fmt_cantidad(queda)));
    // Ready for the next article.
    articulo_.reset();
    codigo_->clear();
    cantidad_->clear();
    detalle_->clear();
    articulo_label_->setText(QStringLiteral("—"));
    codigo_->setFocus();
    return true;
}

}  // namespace pos
