/*
 * Shows one article's stock movements over a range of dates, with the stock before and after it.
 * The window opens empty: a query needs a code, and starts from the button or from Enter in the
 * code and date lines. cargar() checks the dates, clears the former result, finds the article, and
 * fills the table and footer. It also stores the article's id and code, which the export relies on
 * so that its file is named after the article loaded and not after what is typed since.
 */
#include "ui/reportes/movimientos_stock_window.h"
#include "ui/reportes/campo_fecha.h"

#include "core/base/formato.h"
#include "core/catalogo/articulos.h"
#include "core/reportes/reportes.h"
#include "ui/comun/acciones.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"
#include "ui/comun/vista_tabla.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Movimientos de stock");

// The voucher a movement came from, as a person looks it up.
QString comprobante(const MovimientoStock& m) {
    // The sale is tested first, so it wins if both ids are present; a movement with neither gets
    // an empty cell.
    if (m.venta_id) return QStringLiteral("Venta %1").arg(*m.venta_id);
    if (m.compra_id) return QStringLiteral("Compra %1").arg(*m.compra_id);
    return {};
}

// Marks incoming stock: 5 becomes "+5", while zero and outgoing quantities keep the form
// fmt_cantidad gives them.
QString con_signo(double x) { return x > 0 ? QStringLiteral("+") + fmt_cantidad(x) : fmt_cantidad(x); }

}  // namespace

MovimientosStockWindow::MovimientosStockWindow(QWidget* parent, const Contexto& ctx) : ctx_(ctx) {
    preparar_ventana_hija(this, parent, TITULO, 1000, 560);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("MOVIMIENTOS DE STOCK"), fuente(12, true), ctx_.color("primary").name()));

    codigo_ = new QLineEdit;
    codigo_->setObjectName(QStringLiteral("codigo"));
    codigo_->setPlaceholderText(QStringLiteral("escaneá o escribí el código"));
    articulo_ = etiqueta(QStringLiteral("—"), fuente(10, true));
    articulo_->setObjectName(QStringLiteral("articulo"));
    const QDate hoy = QDate::currentDate();
    // addMonths keeps the day where it can and otherwise falls back to the month's last day: from
    // 31 March it gives the end of February.
    desde_ = campo_fecha(hoy.addMonths(-1), QStringLiteral("desde"));
    hasta_ = campo_fecha(hoy, QStringLiteral("hasta"));
    causa_ = new QComboBox;
    causa_->setObjectName(QStringLiteral("causa"));
    // Each entry shows a readable name and carries the cause's code as data; this one carries an
    // empty string, which cargar() hands to historial_stock as it is.
    causa_->addItem(QStringLiteral("Todas"), QString());
    for (const QString& c : causas_de_stock()) causa_->addItem(nombre_causa_stock(c), c);
    auto* consultar = boton(QStringLiteral("&Consultar"));
    // Enter on the focused button then runs the query, which a push button outside a QDialog does
    // not do by default.
    consultar->setAutoDefault(true);
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(rotulo_de(QStringLiteral("Có&digo:"), codigo_));
    filtros->addWidget(codigo_);
    filtros->addWidget(rotulo_de(QStringLiteral("&Desde:"), desde_));
    filtros->addWidget(desde_);
    filtros->addWidget(rotulo_de(QStringLiteral("&Hasta:"), hasta_));
    filtros->addWidget(hasta_);
    filtros->addWidget(rotulo_de(QStringLiteral("Ca&usa:"), causa_));
    filtros->addWidget(causa_);
    filtros->addWidget(consultar);
    v->addLayout(filtros);
    v->addWidget(articulo_);

    using M = MovimientoStock;
    modelo_ = new TablaModelo<M>(
        {
            {QStringLiteral("Fecha"), [](const M& m) { return m.fecha; }, Qt::AlignLeft, 140},
            {QStringLiteral("Causa"), [](const M& m) { return nombre_causa_stock(m.causa); }, Qt::AlignLeft, 140},
            {QStringLiteral("Cantidad"), [](const M& m) { return con_signo(m.cantidad); }, Qt::AlignRight, 80},
            {QStringLiteral("Stock"), [](const M& m) { return fmt_cantidad(m.stock_resultante); }, Qt::AlignRight, 80},
            {QStringLiteral("Comprobante"), [](const M& m) { return comprobante(m); }, Qt::AlignLeft, 100},
            {QStringLiteral("Cajero"), [](const M& m) { return m.cajero; }, Qt::AlignLeft, 110},
            {QStringLiteral("Terminal"), [](const M& m) { return m.terminal; }, Qt::AlignLeft, 90},
            {QStringLiteral("Motivo"), [](const M& m) { return m.motivo; }, Qt::AlignLeft, 200, true},
        },
        this);
    lista_ = nueva_vista_tabla();
    lista_->setObjectName(QStringLiteral("movimientos"));
    mostrar_modelo(lista_, modelo_);
    v->addWidget(lista_, 1);

    auto* pie = new QHBoxLayout;
    pie_ = etiqueta({}, fuente(10));
    pie_->setObjectName(QStringLiteral("pie"));
    auto* cerrar = boton(QStringLiteral("Cerrar [Esc]"), QStringLiteral("danger"));
    auto* exportar_csv = boton(QStringLiteral("E&xportar CSV"), QStringLiteral("control"));
    exportar_csv->setAutoDefault(true);
    pie->addWidget(cerrar);
    pie->addWidget(pie_, 1);
    pie->addWidget(exportar_csv);
    v->addLayout(pie);

    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(consultar, &QPushButton::clicked, this, [this] { cargar(); });
    connect(exportar_csv, &QPushButton::clicked, this, [this] { exportar(); });
    // A scanner that ends its reading with Enter therefore starts the query by itself.
    for (QLineEdit* campo : {codigo_, desde_, hasta_}) al_presionar_enter(campo, [this] { cargar(); });
    // No first load here, unlike a report that can run on dates alone: there is no article yet, so
    // the cursor waits in the code line.
    codigo_->setFocus();
}

// Returns true only when the article was found and its movements were read; the failures have
// already been told to the user.
bool MovimientosStockWindow::cargar() {
    // The dates are checked before anything is cleared, so a mistyped date leaves the previous
    // result in place.
    const LecturaRango lectura = _leer_rango(desde_->text(), hasta_->text());
    if (!lectura.rango) {
        ctx_.prompts.warning(this, lectura.titulo_error, lectura.texto_error);
        return false;
    }
    // Nothing of the previous article stays on screen (or in the export) if this one fails.
    articulo_id_.reset();
    modelo_->set_filas({});
    articulo_->setText(QStringLiteral("—"));
    pie_->clear();
    double al_terminar = 0;
    try {
        CursorEspera espera;
        // Trimmed so that spaces around a typed or pasted code do not spoil the lookup.
        const auto a = buscar_articulo_por_codigo(ctx_.db, codigo_->text().trimmed());
        if (!a) {
            ctx_.prompts.warning(this, TITULO, QStringLiteral("Escribí o escaneá el código de un artículo."));
            codigo_->setFocus();
            return false;
        }
        // The opening stock is that at the start of the first day. The closing one is asked for
        // the day after the last, so that the last day's movements count: a range ending on 31
        // March reads the stock at the start of 1 April.
        al_comenzar_ = stock_al_comenzar(ctx_.db, a->id, lectura.rango->desde);
        // What every movement of the period left, whichever cause the list shows.
        al_terminar = stock_al_comenzar(ctx_.db, a->id, lectura.rango->hasta.addDays(1));
        // The cause narrows the list but not the two stock figures read above.
        modelo_->set_filas(historial_stock(ctx_.db, a->id, lectura.rango->desde, lectura.rango->hasta,
                                           causa_->currentData().toString()));
        // Set after the history has been read, because exportar() takes a present id to mean that
        // an article is loaded.
        articulo_id_ = a->id;
        articulo_codigo_ = a->codigo;
        // An article without a stock figure shows a dash, which keeps it apart from one whose
        // stock is 0.
        articulo_->setText(
            QStringLiteral("%1 (%2) — stock ahora: %3")
                .arg(a->descripcion, a->codigo, a->stock ? fmt_cantidad(*a->stock) : QStringLiteral("—")));
    } catch (const std::exception& e) {
        // The exception may come after the rows were set; clearing them again keeps the export
        // refused.
        modelo_->set_filas({});
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo leer el historial"), e);
        return false;
    }
    // Sums of the listed rows, with outgoing quantities keeping their minus sign. From a stock of
    // 10, a purchase of 5 and a sale of 3 give +5, -3 and a closing 12. Listing sales alone gives
    // 0 and -3, yet the closing stock still reads 12, so the footer need not add up under a cause
    // filter.
    double entradas = 0, salidas = 0;
    for (const MovimientoStock& m : modelo_->filas()) (m.cantidad > 0 ? entradas : salidas) += m.cantidad;
    const auto& filas = modelo_->filas();
    // The first arg() fills the count; the four-text one then fills the remaining places in order.
    pie_->setText(
        QStringLiteral("%1 movimiento(s) · Stock al comenzar: %2 · Entradas: %3 · Salidas: %4 · Stock al terminar: %5")
            .arg(filas.size())
            .arg(fmt_cantidad(al_comenzar_), con_signo(entradas), fmt_cantidad(salidas), fmt_cantidad(al_terminar)));
    // Makes the last row current. The test matters because an empty list would ask for row -1.
    if (!filas.empty()) lista_->setCurrentIndex(modelo_->index(static_cast<int>(filas.size()) - 1, 0));
    return true;
}

void MovimientosStockWindow::exportar() {
    // Covers the window before its first query, a failed query and a period without movements.
    if (!articulo_id_ || modelo_->filas().empty()) {
        ctx_.prompts.info(this, TITULO,
                          QStringLiteral("No hay movimientos para exportar.\nConsultá primero un artículo."));
        return;
    }
    exportar_a_csv(
        ctx_.prompts, this, QStringLiteral("movimientos_%1.csv").arg(articulo_codigo_),
        [this] {
            std::vector<QStringList> filas;
            // Quantities are written without the plus sign that the table adds, while causes and
            // vouchers read as they do on screen.
            for (const MovimientoStock& m : modelo_->filas())
                filas.push_back({m.fecha, nombre_causa_stock(m.causa), fmt_cantidad(m.cantidad),
                                 fmt_cantidad(m.stock_resultante), comprobante(m), m.cajero, m.terminal, m.motivo});
            // These eight headings are paired by position with the values of each row above, so a
            // new column has to be added in both places.
            return texto_csv({QStringLiteral("fecha"), QStringLiteral("causa"), QStringLiteral("cantidad"),
                              QStringLiteral("stock"), QStringLiteral("comprobante"), QStringLiteral("cajero"),
                              QStringLiteral("terminal"), QStringLiteral("motivo")},
                             filas);
        },
        QStringLiteral("Movimientos exportados a"));
}

}  // namespace pos
