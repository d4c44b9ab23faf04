// The ways a shop is paid: what a new shop starts with, what the shop may change, what it may
// not, and the surcharge of a part of a payment to the cent.
#include "core/ventas/medios_pago.h"
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/formato.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

const MedioPago* por_nombre(const std::vector<MedioPago>& medios, const char* nombre) {
    for (const MedioPago& m : medios)
        if (m.nombre == QString::fromUtf8(nombre)) return &m;
    return nullptr;
}

}  // namespace

TEST(MediosPago, ANewShopStartsWithTheUsualOnes) {
    TiendaTemporal t;
    QStringList nombres;
    const auto medios = listar_medios_pago(t.db());
    for (const MedioPago& m : medios) nombres << QStringLiteral("%1 (%2)").arg(m.nombre, clave_tipo(m.tipo));
    EXPECT_EQ(nombres,
              QStringList({"Efectivo (efectivo)", "Débito (debito)", "Crédito (credito)",
                           "Transferencia (transferencia)", "QR (qr)", "Cuenta corriente (cuenta_corriente)"}));
    const MedioPago* credito = por_nombre(medios, "Crédito");
    ASSERT_NE(credito, nullptr);
    ASSERT_EQ(credito->planes.size(), 3u);
    EXPECT_EQ(credito->planes[1].cuotas, 3);
    EXPECT_DOUBLE_EQ(credito->planes[1].recargo, 10);
    EXPECT_DOUBLE_EQ(credito->planes[2].recargo, 18);
    EXPECT_TRUE(por_nombre(medios, "Efectivo")->abre_cajon);
    EXPECT_TRUE(por_nombre(medios, "Débito")->pide_referencia);
}

// A method the shop adds, changes and deactivates; every change leaves its line in the trail.
TEST(MediosPago, TheShopAddsChangesAndDeactivates) {
    TiendaTemporal t;
    MedioPago naranja;
    naranja.nombre = "  Naranja  ";
    naranja.tipo = TipoMedioPago::credito;
    naranja.recargo = 0;
    naranja.pide_referencia = true;
    naranja.planes = {{6, 20}, {1, 0}, {12, 35.5}};
    const int id = guardar_medio_pago(t.db(), naranja);
    auto leido = medio_pago(t.db(), id);
    ASSERT_TRUE(leido);
    EXPECT_EQ(leido->nombre, "Naranja");
    ASSERT_EQ(leido->planes.size(), 3u);
    EXPECT_EQ(leido->planes.front().cuotas, 1) << "plans in order of instalments";
    EXPECT_DOUBLE_EQ(leido->planes.back().recargo, 35.5);

    leido->activo = false;
    leido->planes = {{1, 0}};
    leido->recargo = -5;
    EXPECT_EQ(guardar_medio_pago(t.db(), *leido), id);
    EXPECT_EQ(medio_pago(t.db(), id)->planes.size(), 1u);
    EXPECT_FALSE(por_nombre(listar_medios_pago(t.db(), true), "Naranja")) << "not offered once inactive";
    EXPECT_EQ(
        t.db().scalar("SELECT COUNT(*) FROM auditoria WHERE objeto = 'medio_pago' AND objeto_id = ?", {id}).toInt(), 2);
    EXPECT_TRUE(t.db()
                    .scalar("SELECT despues FROM auditoria WHERE accion = 'medio_pago_cambio'")
                    .toString()
                    .contains("recargo -5 %"));
}

// What the shop may not do, each refused with its reason and the field to go back to, and
// nothing written.
TEST(MediosPago, WhatIsRefused) {
    TiendaTemporal t;
    const auto medios = listar_medios_pago(t.db());
    const MedioPago efectivo = *por_nombre(medios, "Efectivo");
    const MedioPago debito = *por_nombre(medios, "Débito");
    const auto con = [](MedioPago m, const std::function<void(MedioPago&)>& cambio) {
        cambio(m);
        return m;
    };
    struct Caso {
        const char* que;
        MedioPago medio;
        const char* campo;
    };
    const Caso casos[] = {
        {"blank name", con(debito, [](MedioPago& m) { m.nombre = "  "; }), "nombre"},
        {"a name taken, whatever its case", con(debito, [](MedioPago& m) { m.nombre = "EFECTIVO"; }), "nombre"},
        {"a discount of 100 %", con(debito, [](MedioPago& m) { m.recargo = -100; }), "recargo"},
        {"a surcharge over 100 %", con(debito, [](MedioPago& m) { m.recargo = 100.5; }), "recargo"},
        {"a second cash", con(debito, [](MedioPago& m) { m.tipo = TipoMedioPago::efectivo; }), "tipo"},
        {"cash made inactive", con(efectivo, [](MedioPago& m) { m.activo = false; }), "activo"},
        {"a credit card without plans", con(debito, [](MedioPago& m) { m.tipo = TipoMedioPago::credito; }), "planes"},
        {"a plan of 0 instalments",
         con(debito,
             [](MedioPago& m) {
                 m.planes = {{0, 0}};
             }),
         "planes"},
        {"two plans of 3",
         con(debito,
             [](MedioPago& m) {
                 m.planes = {{3, 10}, {3, 12}};
             }),
         "planes"},
    };
    const auto como_estan = [&t] {
        QStringList r;
        for (const MedioPago& m : listar_medios_pago(t.db()))
            r << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(m.nombre, clave_tipo(m.tipo))
                     .arg(m.activo)
                     .arg(m.recargo)
                     .arg(m.planes.size());
        return r;
    };
    const QStringList antes = como_estan();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        try {
            guardar_medio_pago(t.db(), c.medio);
            ADD_FAILURE() << "not refused";
        } catch (const DatoRechazado& e) {
            EXPECT_EQ(e.clave(), QString::fromUtf8(c.campo)) << e.what();
        }
        EXPECT_FALSE(t.db().en_transaccion());
    }
    EXPECT_EQ(como_estan(), antes);
}

// A method nobody paid with goes; one a sale used, and cash or the account, stay.
TEST(MediosPago, OnlyAnUnusedMethodIsDeleted) {
    TiendaTemporal t;
    const auto medios = listar_medios_pago(t.db());
    eliminar_medio_pago(t.db(), por_nombre(medios, "QR")->id);
    EXPECT_FALSE(medio_pago(t.db(), por_nombre(medios, "QR")->id));

    const int debito = por_nombre(medios, "Débito")->id;
    escribir_sql(t.db(), "INSERT INTO ventas (tipo_comprobante, total) VALUES ('TICKET', 100)");
    escribir_sql(t.db(),
                 "INSERT INTO pagos_venta (venta_id, medio_id, importe) VALUES ((SELECT max(id) FROM ventas), "
                 "?, 100)",
                 {debito});
    EXPECT_TRUE(medio_pago(t.db(), debito)->usado);
    for (const int id : {debito, por_nombre(medios, "Efectivo")->id, por_nombre(medios, "Cuenta corriente")->id}) {
        EXPECT_THROW(eliminar_medio_pago(t.db(), id), Rechazo);
        EXPECT_TRUE(medio_pago(t.db(), id));
    }
    // A used method keeps its kind, since its sales were counted by it.
    MedioPago cambiado = *medio_pago(t.db(), debito);
    cambiado.tipo = TipoMedioPago::transferencia;
    EXPECT_THROW(guardar_medio_pago(t.db(), cambiado), DatoRechazado);
}

// The surcharge of each part is worked out once, on that part, to the cent; the parts and their
// surcharges are what the customer pays.
TEST(MediosPago, TheSurchargeOfEachPartToTheCent) {
    struct Caso {
        std::vector<PartePago> partes;
        std::vector<double> recargos;
        double total;
    };
    const Caso casos[] = {
        {{{1000, 10}}, {100}, 1100},
        {{{600, 0}, {400, 10}}, {0, 40}, 1040},                 // cash and 3 instalments
        {{{333.33, 10}, {666.67, 18}}, {33.33, 120}, 1153.33},  // 33.333 and 120.0006 each round once
        {{{1000.5, 10}}, {100.05}, 1100.55},
        {{{999.99, -5}}, {-50}, 949.99},  // a discount for paying that way
        {{{0.05, 10}}, {0.01}, 0.06},
        {{}, {}, 0},
    };
    for (const Caso& c : casos) {
        for (size_t i = 0; i < c.partes.size(); ++i)
            EXPECT_DOUBLE_EQ(recargo_de_parte(c.partes[i]), c.recargos[i]) << c.partes[i].base;
        EXPECT_EQ(en_centavos(total_con_recargos(c.partes)), en_centavos(c.total));
    }
}
