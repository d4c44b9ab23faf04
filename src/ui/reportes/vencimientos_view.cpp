/*
 * Decides whether the expiry alert is due and shows it as an application-modal window with the
 * articles expired or about to expire. mostrar_alerta_si_corresponde reads the settings and the
 * rows and creates the dialog only when there is something to list. Both buttons go through
 * registrar, which notes the alert as given for the day, and the dialog closes only if that was
 * saved. It frees itself on closing, so nothing may use it after that.
 */
#include "ui/reportes/vencimientos_view.h"

#include "core/base/formato.h"
#include "core/base/log.h"
#include "core/reportes/reportes.h"
#include "ui/comun/estilos.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace pos {

namespace {

using vencimientos::FilaVencimiento;

// Headings stay left-aligned over the right-aligned stock.
class ModeloAlerta : public TablaModelo<FilaVencimiento> {
public:
    using TablaModelo<FilaVencimiento>::TablaModelo;
    // Only the alignment of the column headings is decided here; their texts and the other roles
    // come from the base model.
    QVariant headerData(int seccion, Qt::Orientation o, int rol) const override {
        if (o == Qt::Horizontal && rol == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return TablaModelo<FilaVencimiento>::headerData(seccion, o, rol);
    }
};

// Builds the line above the list and leaves out a count that is zero. Three expired and two near
// give "3 artículos VENCIDOS  |  2 por vencer"; one expired alone gives "1 artículo VENCIDO"; with
// both at zero the text is empty.
QString texto_resumen(const vencimientos::ResumenVencimientos& r) {
    QStringList partes;
    if (r.vencidos > 0) {
        const bool uno = r.vencidos == 1;
        partes << QStringLiteral("%1 artículo%2 VENCIDO%3")
                      .arg(r.vencidos)
                      .arg(uno ? QString() : QStringLiteral("s"), uno ? QString() : QStringLiteral("S"));
    }
    if (r.por_vencer > 0) partes << QStringLiteral("%1 por vencer").arg(r.por_vencer);
    return partes.join(QStringLiteral("  |  "));
}

}  // namespace

AlertaVencimientosDialog::AlertaVencimientosDialog(QWidget* parent, const Contexto& ctx,
                                                   std::vector<FilaVencimiento> filas,
                                                   std::function<void()> on_ver_detalle, std::optional<QDate> hoy)
    : ctx_(ctx), on_ver_detalle_(std::move(on_ver_detalle)), hoy_(hoy.value_or(QDate::currentDate())) {
    // Parent and flags are set together because setParent replaces the window flags; without
    // Qt::Window the alert would be embedded in its parent instead of being a window.
    setParent(parent, Qt::Window | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    // Qt deletes the dialog when it closes, so it has to be created with new and not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Control de vencimientos"));
    setObjectName(QStringLiteral("alerta_vencimientos"));
    // The rule names this widget by its object name, so the background does not spread to the
    // children; the name must match the one set above.
    setStyleSheet(QStringLiteral("QWidget#alerta_vencimientos { background: %1; }")
                      .arg(ctx.colors.value(QStringLiteral("bg")).name()));

    // The summary and the count are taken now because filas is moved into the model further down
    // and is not to be read after that.
    const auto res = vencimientos::resumen(filas);
    const int n = static_cast<int>(filas.size());

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 12);
    v->setSpacing(10);

    encabezado = etiqueta(QStringLiteral("CONTROL DE VENCIMIENTOS"), fuente(13, true));
    encabezado->setFixedHeight(54);
    encabezado->setAlignment(Qt::AlignCenter);
    // A single expired article is enough to give the heading the expired colour.
    encabezado->setStyleSheet(
        QStringLiteral("background: %1; color: #ffffff;")
            .arg(res.vencidos > 0 ? QLatin1String(vencimientos::COLOR_VENCIDO) : QLatin1String("#a06000")));
    v->addWidget(encabezado);

    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(15, 0, 15, 0);
    cuerpo->setSpacing(10);
    resumen_label = etiqueta(texto_resumen(res), fuente(11, true));
    cuerpo->addWidget(resumen_label);

    // Decided row by row, so expired and soon-to-expire articles can be told apart in the same
    // list.
    auto color = [](const FilaVencimiento& f) {
        return QColor(QLatin1String(f.vencido() ? vencimientos::COLOR_VENCIDO : vencimientos::COLOR_POR_VENCER));
    };
    modelo = new ModeloAlerta(
        std::vector<ColumnaTabla<FilaVencimiento>>{
            {QStringLiteral("Artículo"), [](const FilaVencimiento& f) { return f.descripcion; }, Qt::AlignLeft, 280},
            {QStringLiteral("Stock"), [](const FilaVencimiento& f) { return fmt_2dec(f.stock); }, Qt::AlignRight, 70},
            {QStringLiteral("Vence"), [](const FilaVencimiento& f) { return fmt_fecha(f.fecha); }, Qt::AlignLeft, 95},
            {QStringLiteral("Estado"), [](const FilaVencimiento& f) { return vencimientos::texto_dias(f.dias); },
             Qt::AlignLeft, 150},
        },
        this);
    modelo->color_texto = color;
    modelo->set_filas(std::move(filas));

    lista = new QTreeView(this);
    lista->setModel(modelo);
    lista->setRootIsDecorated(false);
    lista->setItemsExpandable(false);
    lista->setUniformRowHeights(true);
    lista->setSelectionMode(QAbstractItemView::SingleSelection);
    lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lista->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QHeaderView* enc = lista->header();
    enc->setStretchLastSection(false);
    enc->setSectionsMovable(false);
    int ancho = 0;
    for (int i = 0; i < modelo->columnCount(); ++i) {
        // Fixed columns keep the sum of widths exact: 280 + 70 + 95 + 150 = 595. The list is sized
        // from it below, which is why it can do without a horizontal scroll bar.
        enc->setSectionResizeMode(i, QHeaderView::Fixed);
        enc->resizeSection(i, modelo->columnas()[i].ancho);
        ancho += modelo->columnas()[i].ancho;
    }
    cuerpo->addWidget(lista);

    no_volver_a_mostrar = new QCheckBox(QStringLiteral("No volver a mostrar esta alerta al abrir el sistema"));
    cuerpo->addWidget(no_volver_a_mostrar);

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    ver_reporte_button = boton(QStringLiteral("Ver reporte completo"));
    cerrar_button = boton(QStringLiteral("Cerrar"));
    for (QPushButton* b : {ver_reporte_button, cerrar_button}) {
        b->setAutoDefault(true);  // Enter presses the button that has the focus
        botones->addWidget(b);
    }
    cuerpo->addLayout(botones);
    v->addLayout(cuerpo);

    connect(cerrar_button, &QPushButton::clicked, this, &AlertaVencimientosDialog::cerrar);
    connect(ver_reporte_button, &QPushButton::clicked, this, &AlertaVencimientosDialog::ver_reporte_completo);
    // As many rows as there are, at most MAX_FILAS_VISIBLES; the scroll bar
    // shows the rest. Measured once the list wears the program's style.
    lista->ensurePolished();
    const int visibles = std::min(n, vencimientos::MAX_FILAS_VISIBLES);
    // The row height comes from the first row, so the model must be filled by now; with no rows,
    // 25 stands in.
    const int alto_fila = n > 0 ? lista->sizeHintForRow(0) : 25;
    const int marco = 2 * lista->frameWidth();
    // Heading, visible rows and both frame edges. With a heading of 24, three rows of 20 and a
    // frame of 1, that is 24 + 60 + 2 = 86.
    lista->setFixedHeight(enc->sizeHint().height() + visibles * alto_fila + marco);
    // Room for the vertical scroll bar is added only when some rows do not fit; otherwise it would
    // cover part of the last column.
    const int barra = n > vencimientos::MAX_FILAS_VISIBLES ? lista->verticalScrollBar()->sizeHint().width() : 0;
    lista->setFixedWidth(ancho + marco + barra);

    adjustSize();
    // Fixed only after the list has its final size, since the hint is worked out from the
    // children. Centring comes next because it needs that size.
    setFixedSize(sizeHint());
    centrar_sobre(this, parent);
    // With the focus here, Enter alone acknowledges the alert.
    cerrar_button->setFocus();
}

// Saves that the alert was given on hoy_, together with the state of the check box. A failure is
// logged and returned as false, never thrown, so the button handlers can simply stay open.
bool AlertaVencimientosDialog::registrar() {
    try {
        vencimientos::marcar_avisado_hoy(ctx_.db, hoy_, no_volver_a_mostrar->isChecked());
        return true;
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo registrar la alerta de vencimientos: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

void AlertaVencimientosDialog::keyPressEvent(QKeyEvent* event) {
    // Escape leaves nothing recorded, like the close box: the alert is due again.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// If the record cannot be saved the dialog stays, and Escape or the close box still gets the user
// out.
void AlertaVencimientosDialog::cerrar() {
    if (registrar()) close();
}

void AlertaVencimientosDialog::ver_reporte_completo() {
    if (!registrar()) return;
    auto detalle = on_ver_detalle_;  // the dialog is gone once closed
    // Closed before the detail opens, because an application-modal window still on screen would
    // block input to the other windows.
    close();
    if (detalle) detalle();
}

// True means the dialog was put on screen, not that the user has answered it: show returns at
// once. Any failure is logged and gives false, so a problem with the alert does not stop the
// caller.
bool mostrar_alerta_si_corresponde(QWidget* parent, const Contexto& ctx, std::function<void()> on_ver_detalle,
                                   std::optional<QDate> hoy) {
    try {
        // Asked first, so that on a day with no alert due neither the settings nor the articles
        // are read here.
        if (!vencimientos::debe_avisar_hoy(ctx.db, hoy)) return false;
        const auto cfg = vencimientos::leer_config(ctx.db);
        auto filas = vencimientos::consultar_vencimientos(ctx.db, cfg.dias, true, hoy);
        if (filas.empty()) return false;  // nothing recorded: asked again at the next login
        // No one deletes this pointer: the dialog does so itself on closing.
        auto* dialogo = new AlertaVencimientosDialog(parent, ctx, std::move(filas), std::move(on_ver_detalle), hoy);
        dialogo->show();
        return true;
    } catch (const std::exception& e) {
        log_line(QStringLiteral("Alerta de vencimientos omitida: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

}  // namespace pos
