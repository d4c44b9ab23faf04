/*
 * Shows the lines of an applied stock count whose counted quantity differs from the expected one.
 * The constructor fills a combo with the applied counts, each carrying its id as item data, and
 * picking one runs cargar(). That reads the lines, drops the matching ones, sorts by value, totals
 * shortage and surplus for the footer and hands the rows to the table model. The export writes the
 * model's rows and takes the count's id from the combo.
 */
#include "ui/reportes/diferencias_inventario_window.h"

#include "core/base/formato.h"
#include "core/reportes/reportes.h"
#include "ui/comun/acciones.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"
#include "ui/comun/vista_tabla.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Diferencias de inventario");

// Adds a plus to gains, so 3 becomes "+3"; zero and negative numbers are left as fmt_cantidad
// writes them.
QString con_signo(double x) { return x > 0 ? QStringLiteral("+") + fmt_cantidad(x) : fmt_cantidad(x); }

}  // namespace

DiferenciasInventarioWindow::DiferenciasInventarioWindow(QWidget* parent, const Contexto& ctx) : ctx_(ctx) {
    preparar_ventana_hija(this, parent, TITULO, 960, 560);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("DIFERENCIAS DE INVENTARIO"), fuente(12, true), ctx_.color("primary").name()));
    recuento_ = new QComboBox;
    recuento_->setObjectName(QStringLiteral("recuento"));
    try {
        for (const Recuento& r : recuentos(ctx_.db, false)) {
            // Counts in another state are skipped, so the choice is limited to those already
            // applied.
            if (r.estado != EstadoRecuento::aplicado) continue;
            // The first arg() fills the number, and the three-text one fills the rest in a single
            // pass, so a "%3" typed in a description is not replaced. The id goes along as item
            // data for cargar() and exportar().
            recuento_->addItem(QStringLiteral("N° %1 · %2 · aplicado el %3 por %4")
                                   .arg(r.id)
                                   .arg(r.descripcion, r.cerrado_en, r.cerrado_por),
                               r.id);
        }
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudieron leer los recuentos"), e);
    }
    // This entry has no item data; cargar() then shows an empty list and exportar() declines. It
    // also appears when the read above failed before adding a count.
    if (recuento_->count() == 0) recuento_->addItem(QStringLiteral("Todavía no se aplicó ningún recuento"));
    auto* fila = new QHBoxLayout;
    fila->addWidget(rotulo_de(QStringLiteral("&Recuento:"), recuento_));
    fila->addWidget(recuento_, 1);
    v->addLayout(fila);

    using L = LineaRecuento;
    // Captured by value in the column functions, which run when the table is painted, long after
    // this local is gone.
    const QString simbolo = ctx_.simbolo();
    modelo_ = new TablaModelo<L>(
        {
            {QStringLiteral("Código"), [](const L& l) { return l.codigo; }, Qt::AlignLeft, 110},
            {QStringLiteral("Descripción"),
             [](const L& l) {
                 return l.sin_contar ? QStringLiteral("%1 (sin contar, puesto en 0)").arg(l.descripcion)
                                     : l.descripcion;
             },
             Qt::AlignLeft, 280, true},
            {QStringLiteral("Esperado"), [](const L& l) { return fmt_cantidad(l.esperado); }, Qt::AlignRight, 80},
            {QStringLiteral("Contado"), [](const L& l) { return fmt_cantidad(l.contado); }, Qt::AlignRight, 80},
            {QStringLiteral("Diferencia"), [](const L& l) { return con_signo(l.diferencia()); }, Qt::AlignRight, 80},
            {QStringLiteral("Costo"), [simbolo](const L& l) { return fmt_moneda(l.costo, simbolo); }, Qt::AlignRight,
             100},
            {QStringLiteral("Valor"), [simbolo](const L& l) { return fmt_moneda(l.valor(), simbolo); }, Qt::AlignRight,
             110},
        },
        this);
    lista_ = nueva_vista_tabla();
    lista_->setObjectName(QStringLiteral("diferencias"));
    mostrar_modelo(lista_, modelo_);
    v->addWidget(lista_, 1);

    auto* pie = new QHBoxLayout;
    pie_ = etiqueta({}, fuente(10, true));
    pie_->setObjectName(QStringLiteral("pie"));
    auto* cerrar = boton(QStringLiteral("Cerrar [Esc]"), QStringLiteral("danger"));
    auto* exportar_csv = boton(QStringLiteral("E&xportar CSV"), QStringLiteral("control"));
    // Lets Enter press the button when it has the focus; outside a QDialog a push button does not
    // do so by default.
    exportar_csv->setAutoDefault(true);
    pie->addWidget(cerrar);
    pie->addWidget(pie_, 1);
    pie->addWidget(exportar_csv);
    v->addLayout(pie);

    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(exportar_csv, &QPushButton::clicked, this, [this] { exportar(); });
    // Connected after the combo is filled, because adding the first item changes the current index
    // and would run cargar() before the model and footer exist. The first load is therefore called
    // by hand below.
    connect(recuento_, &QComboBox::currentIndexChanged, this, [this] { cargar(); });
    cargar();
    recuento_->setFocus();
}

bool DiferenciasInventarioWindow::cargar() {
    const QVariant id = recuento_->currentData();
    std::vector<LineaRecuento> diferencias;
    try {
        // Without a valid id nothing is read and the totals come out as zero. The 0.0005 threshold
        // drops what subtracting doubles can leave behind: a difference of 0.0001 is ignored, one
        // of 0.001 is kept.
        if (id.isValid())
            for (LineaRecuento& l : lineas_recuento(ctx_.db, id.toInt()))
                if (std::fabs(l.diferencia()) >= 0.0005) diferencias.push_back(std::move(l));
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudieron leer las diferencias"), e);
        return false;
    }
    // Ascending by value puts the costliest shortages first and the largest surpluses last: -500,
    // -20, 300. Lines of equal value come in no guaranteed order.
    std::sort(diferencias.begin(), diferencias.end(),
              [](const LineaRecuento& a, const LineaRecuento& b) { return a.valor() < b.valor(); });
    double faltante = 0, sobrante = 0;
    // The conditional picks which total to add to, and fabs keeps both positive. Values of -500,
    // -20 and 300 give a shortage of 520, a surplus of 300 and a net of -220. A line worth zero
    // lands in the surplus and changes nothing.
    for (const LineaRecuento& l : diferencias) (l.valor() < 0 ? faltante : sobrante) += std::fabs(l.valor());
    const QString simbolo = ctx_.simbolo();
    pie_->setText(QStringLiteral("%1 artículo(s) con diferencia · Faltante: %2 · Sobrante: %3 · Neto: %4")
                      .arg(diferencias.size())
                      .arg(fmt_moneda(faltante, simbolo), fmt_moneda(sobrante, simbolo),
                           fmt_moneda(sobrante - faltante, simbolo)));
    // Moved last, because the count and the totals above still read the vector.
    modelo_->set_filas(std::move(diferencias));
    return true;
}

void DiferenciasInventarioWindow::exportar() {
    const QVariant id = recuento_->currentData();
    // The id is needed as well as the rows, since the file name carries it.
    if (!id.isValid() || modelo_->filas().empty()) {
        ctx_.prompts.info(this, TITULO, QStringLiteral("No hay diferencias para exportar."));
        return;
    }
    exportar_a_csv(
        ctx_.prompts, this, QStringLiteral("diferencias_recuento_%1.csv").arg(id.toInt()),
        [this] {
            // Amounts go out through fmt_2dec instead of fmt_moneda, which takes the currency
            // symbol, and differences without the added plus. Uncounted lines get a column of
            // their own, so the description stays unaltered.
            std::vector<QStringList> filas;
            for (const LineaRecuento& l : modelo_->filas())
                filas.push_back({l.codigo, l.descripcion, fmt_cantidad(l.esperado), fmt_cantidad(l.contado),
                                 fmt_cantidad(l.diferencia()), fmt_2dec(l.costo), fmt_2dec(l.valor()),
                                 l.sin_contar ? QStringLiteral("sí") : QStringLiteral("no")});
            // The eight headings follow the order of the values pushed above; change both
            // together.
            return texto_csv({QStringLiteral("codigo"), QStringLiteral("descripcion"), QStringLiteral("esperado"),
                              QStringLiteral("contado"), QStringLiteral("diferencia"), QStringLiteral("costo"),
                              QStringLiteral("valor"), QStringLiteral("sin_contar")},
                             filas);
        },
        QStringLiteral("Diferencias exportadas a"));
}

}  // namespace pos
