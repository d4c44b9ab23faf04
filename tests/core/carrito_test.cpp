#include "core/ventas/carrito.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace pos;

namespace {
ArticuloVenta articulo(int id, double precio, double l2 = 0, double l3 = 0) {
    ArticuloVenta a;
    a.id = id;
    a.codigo = QStringLiteral("C%1").arg(id);
    a.descripcion = QStringLiteral("Artículo %1").arg(id);
    a.precio_unitario = precio;
    a.precio_lista2 = l2;
    a.precio_lista3 = l3;
    a.stock = 10;
    return a;
}
}  // namespace

TEST(Carrito, PriceListFallsBackToListOneWhenTheListHasNoPrice) {
    struct Caso {
        const char* lista;
        double l2, l3, esperado;
    };
    const Caso casos[] = {{"Lista 1", 150, 200, 100}, {"Lista 2", 150, 200, 150}, {"Lista 2", 0, 200, 100},
                          {"Lista 3", 150, 200, 200}, {"Lista 3", 150, 0, 100},   {"Lista 2", -5, 0, 100}};
    for (const auto& c : casos)
        EXPECT_DOUBLE_EQ(_precio_por_lista(c.lista, 100, c.l2, c.l3), c.esperado) << c.lista << " " << c.l2;
}

TEST(Carrito, LinesMergeKeepTheirPlaceAndTheirPrice) {
    Carrito c;
    c.agregar(articulo(7, 10.0), 1, 10.0);
    c.agregar(articulo(3, 2.5), 2, 2.5);
    c.agregar(articulo(7, 10.0), 1.5, 99.0);  // more units at the line's own price
    ASSERT_EQ(c.lineas().size(), 2u);
    EXPECT_EQ(c.lineas()[0].id, 7);
    EXPECT_DOUBLE_EQ(c.lineas()[0].cantidad, 2.5);
    EXPECT_DOUBLE_EQ(c.lineas()[0].precio_unitario, 10.0);
    EXPECT_DOUBLE_EQ(c.lineas()[0].importe, 25.0);
    c.cambiar_precio(3, 1.115);
    EXPECT_DOUBLE_EQ(c.linea(3)->importe, 2.23);
    c.quitar(7);
    EXPECT_EQ(c.lineas().size(), 1u);
}

TEST(Carrito, TotalsWithDiscountOrSurcharge) {
    Carrito c;
    c.agregar(articulo(1, 99.99), 1, 99.99);
    struct Caso {
        double descuento, recargo, ajuste, total;
    };
    const Caso casos[] = {{0, 0, 0, 99.99}, {10, 0, -10.0, 89.99}, {0, 10, 10.0, 109.99}, {100, 0, -99.99, 0.0}};
    for (const auto& k : casos) {
        const TotalesVenta t = calcular_totales(c, k.descuento, k.recargo);
        EXPECT_DOUBLE_EQ(t.subtotal, 99.99);
        EXPECT_DOUBLE_EQ(t.ajuste, k.ajuste) << k.descuento << "/" << k.recargo;
        EXPECT_DOUBLE_EQ(t.total, k.total);
    }
    EXPECT_DOUBLE_EQ(calcular_totales(Carrito{}, 10, 0).total, 0.0);
}

TEST(Carrito, InMemoryFilterIgnoresCaseButNotAccents) {
    std::vector<ArticuloVenta> arts(3);
    arts[0].codigo = "ABC1";
    arts[0].descripcion = "Café molido";
    arts[1].codigo = "X2";
    arts[1].descripcion = "cafe instantaneo";
    arts[2].codigo = "";
    arts[2].descripcion = "";
    auto ids = [&](const QString& f) {
        QStringList r;
        for (auto* a : filtrar_articulos(arts, f)) r << a->codigo;
        return r;
    };
    EXPECT_EQ(ids("CAFÉ"), QStringList({"ABC1"}));
    EXPECT_EQ(ids("cafe"), QStringList({"X2"}));
    EXPECT_EQ(ids("abc"), QStringList({"ABC1"}));
    EXPECT_EQ(ids(" molido"), QStringList({"ABC1"}));
    EXPECT_EQ(ids(" cafe"), QStringList());  // a leading blank is part of the text
    EXPECT_EQ(ids("").size(), 3);
}

// The keystroke filter narrows its previous matches while the text grows; whatever the
// order of the texts, it gives what the plain filter gives.
TEST(Carrito, TheKeystrokeFilterAgreesWithThePlainOneWhileTheTextGrowsAndShrinks) {
    std::vector<ArticuloVenta> arts;
    for (const char* d : {"Café molido", "cafe instantaneo", "CAFETERA", "Straße ß", "İstanbul çay", "Yerba 1kg",
                          "yerba mate", "", "Ñoquis", "ñandú"}) {
        ArticuloVenta a;
        a.codigo = QStringLiteral("C%1").arg(arts.size());
        a.descripcion = QString::fromUtf8(d);
        arts.push_back(a);
    }
    auto codigos = [](const std::vector<const ArticuloVenta*>& filas) {
        QStringList r;
        for (auto* a : filas) r << a->codigo;
        return r;
    };
    FiltroArticulos filtro(arts);
    // Typing, erasing, typing something else, pasting, clearing.
    for (const char* texto :
         {"c",   "ca", "caf", "cafe", "café", "caf", "",   "y",  "ye", "yer", "yerba m", "yerba", "ñ",  "Ñ",
          "ñan", "ß",  "SS",  "str",  "i̇",    "ç",   "c1", "C1", "x",  "xy",  "",        "e",     "e ", " e"}) {
        const QString t = QString::fromUtf8(texto);
        EXPECT_EQ(codigos(filtro.filtrar(t)), codigos(filtrar_articulos(arts, t))) << texto;
    }
}

TEST(Carrito, LookupByBarcodeOrInternalCode) {
    pos::test::TiendaTemporal tienda;
    const int id = tienda.agregar_articulo("7790001", "ARR1", "Arroz", 1200, 5, 1100, 0, 800);
    for (const char* codigo : {"7790001", "ARR1"}) {
        const auto a = buscar_articulo_por_codigo(tienda.db(), codigo);
        ASSERT_TRUE(a) << codigo;
        EXPECT_EQ(a->id, id);
        EXPECT_DOUBLE_EQ(a->precio_costo, 800);
        EXPECT_DOUBLE_EQ(a->precio_lista2, 1100);
    }
    EXPECT_FALSE(buscar_articulo_por_codigo(tienda.db(), "arr1"));
    EXPECT_FALSE(buscar_articulo_por_codigo(tienda.db(), "779000"));
}
