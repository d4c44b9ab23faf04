// Every list of the program goes through TablaModelo: Qt's own model checker watches it while
// its rows are replaced, added, changed and redrawn, and fails on any broken promise to a view.
#include "ui/comun/tabla_modelo.h"

#include <QAbstractItemModelTester>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace pos;

namespace {

struct Articulo {
    QString nombre;
    double precio = 0;
};

// The price column leaves out the last two settings, so both the full and the short form of a
// column are used.
std::vector<ColumnaTabla<Articulo>> columnas() {
    return {{"Artículo", [](const Articulo& a) { return a.nombre; }, Qt::AlignLeft, 200, true},
            {"Precio", [](const Articulo& a) { return QString::number(a.precio, 'f', 2); }, Qt::AlignRight}};
}

}  // namespace

TEST(TablaModelo, KeepsEveryPromiseToItsViewsWhileItsRowsChange) {
    TablaModelo<Articulo> modelo(columnas());
    // An invalid QColor means "no colour of its own": the model then returns an empty value for
    // the background and the view keeps its default.
    modelo.color_fondo = [](const Articulo& a) { return a.precio < 0 ? QColor(Qt::red) : QColor(); };
    // Attached before the first row arrives, so it sees each change as it happens; Fatal aborts
    // the run at the first broken rule. The model is declared earlier and so outlives both checker
    // and view.
    QAbstractItemModelTester revisor(&modelo, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView vista;
    vista.setModel(&modelo);

    modelo.set_filas({{"Yerba", 2500}, {"Azúcar", 900.5}});
    modelo.agregar_fila({"Fideos", 1200});
    modelo.cambiar_fila(1, {"Azúcar 1 kg", -1});
    modelo.cambiar_fila(7, {"fuera de la lista", 1});  // ignored
    // Both ends lie outside the three rows (0 to 2), and the checker must see no invalid index
    // come of it.
    modelo.refrescar_filas(-3, 99);
    EXPECT_EQ(modelo.rowCount(), 3);
    EXPECT_EQ(modelo.data(modelo.index(1, 0), Qt::DisplayRole).toString(), "Azúcar 1 kg");
    EXPECT_EQ(modelo.data(modelo.index(1, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(modelo.data(modelo.index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_EQ(modelo.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Precio");
    EXPECT_FALSE(modelo.headerData(-1, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(modelo.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());

    modelo.set_filas({});
    modelo.refrescar_filas(0, 0);  // nothing to redraw
    EXPECT_EQ(modelo.rowCount(), 0);
}

// Rows are added although there is no column to show them in, so index(0, 0) is invalid and data()
// has to answer with an empty value.
TEST(TablaModelo, AModelWithoutColumnsStaysEmptyForItsViews) {
    TablaModelo<Articulo> modelo({});
    QAbstractItemModelTester revisor(&modelo, QAbstractItemModelTester::FailureReportingMode::Fatal);
    modelo.set_filas({{"Yerba", 2500}});
    modelo.agregar_fila({"Fideos", 1200});
    modelo.refrescar_filas(0, 1);
    EXPECT_EQ(modelo.columnCount(), 0);
    EXPECT_FALSE(modelo.data(modelo.index(0, 0), Qt::DisplayRole).isValid());
}
