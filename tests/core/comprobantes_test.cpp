#include "core/ventas/comprobantes.h"
#include "core/base/db.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {
void venta(Db& db, const QString& tipo, const QString& nro) {
    escribir_sql(
        db,
        "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, subtotal, total) VALUES (?, ?, 1, 0, 0)",
        {tipo, nro});
}
}  // namespace

TEST(NumeroDeComprobante, SequencePerTypeWithStartingPointsAndPrefixes) {
    struct Caso {
        const char* nombre;
        std::vector<std::pair<QString, QString>> ventas;
        ConfigMap config;
        QString tipo;
        QString esperado;
    };
    const Caso casos[] = {
        {"base vacía, ticket", {}, {}, "TICKET FISCAL", "TF-00000001"},
        {"base vacía, factura A", {}, {}, "FACTURA A", "FA-00000001"},
        {"presupuesto sin ajustes", {{"PRESUPUESTO", "PR-00000004"}}, {}, "PRESUPUESTO", "PR-00000005"},
        {"inicio por encima",
         {{"TICKET FISCAL", "TF-00000042"}},
         {{"num_proximo_ticket", "500"}},
         "TICKET FISCAL",
         "TF-00000500"},
        {"inicio por debajo",
         {{"TICKET FISCAL", "TF-00000042"}},
         {{"num_proximo_ticket", "10"}},
         "TICKET FISCAL",
         "TF-00000043"},
        {"inicio con blancos", {}, {{"num_proximo_factura_b", " 7 "}}, "FACTURA B", "FB-00000007"},
        {"prefijo cambiado",
         {{"TICKET FISCAL", "TF-00000042"}},
         {{"num_prefijo_ticket", "TK"}},
         "TICKET FISCAL",
         "TK-00000043"},
        {"inicio ilegible", {}, {{"num_proximo_factura_a", "abc"}}, "FACTURA A", "FA-00000001"},
        {"cada tipo su secuencia",
         {{"TICKET FISCAL", "TF-00000042"}, {"FACTURA B", "FB-00000003"}},
         {},
         "FACTURA B",
         "FB-00000004"},
        {"más de 8 dígitos", {{"TICKET FISCAL", "TF-123456789"}}, {}, "TICKET FISCAL", "TF-123456790"},
        {"prefijo con guion", {{"FACTURA A", "A-0001-00000009"}}, {}, "FACTURA A", "FA-00000010"},
        {"tipo desconocido", {}, {{"num_proximo_ticket", "99"}}, "OTRO", "TF-00000001"},
    };
    for (const auto& c : casos) {
        TiendaTemporal tienda;
        for (const auto& [tipo, nro] : c.ventas) venta(tienda.db(), tipo, nro);
        EXPECT_EQ(siguiente_numero_comprobante(tienda.db(), c.config, c.tipo), c.esperado) << c.nombre;
    }
}

TEST(NumeroDeComprobante, NewestSaleOfTheTypeDecidesAndABadTailFails) {
    TiendaTemporal tienda;
    venta(tienda.db(), "TICKET FISCAL", "TF-00000050");
    venta(tienda.db(), "TICKET FISCAL", "TF-00000010");  // higher id wins, not higher number
    EXPECT_EQ(siguiente_numero_comprobante(tienda.db(), {}, "TICKET FISCAL"), "TF-00000011");
    venta(tienda.db(), "TICKET FISCAL", "TF-ERROR");
    EXPECT_THROW(siguiente_numero_comprobante(tienda.db(), {}, "TICKET FISCAL"), std::exception);
}
