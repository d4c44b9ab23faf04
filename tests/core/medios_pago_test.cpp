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

// The pointer returned points into the vector passed in, so it is good only while that vector
// lives. It is null when no name matches exactly, case and accents included.
const MedioPago* por_nombre(const std::vector<MedioPago>& medios, const char* nombre) {
    for (const MedioPago& m : medios)
        if (m.nombre == QString::fromUtf8(nombre)) return &m;
    return nullptr;
}

}  // namespace

// The names and kinds are compared as one list, so a missing, extra or reordered method fails the
// test just as a renamed one does.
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
    // Fatal on purpose: the lines below index plans 1 and 2, which must exist before they are
    // read.
    ASSERT_EQ(credito->planes.size(), 3u);
    EXPECT_EQ(credito->planes[1].cuotas, 3);
    EXPECT_DOUBLE_EQ(credito->planes[1].recargo, 10);
    EXPECT_DOUBLE_EQ(credito->planes[2].recargo, 18);
    EXPECT_TRUE(por_nombre(medios, "Efectivo")->abre_cajon);
    EXPECT_TRUE(por_nombre(medios, "Débito")->pide_referencia);
}

// A method the shop adds, changes and deactivates; every change leaves its line in the trail.
TEST(MediosPago, TheShopAddsChangesAndDeactivates) {
    // The same method is saved twice. The first save, with no id set by the test, creates it and
    // returns the id; the second carries the id read back, so it must change that row and return
    // the same id.
    TiendaTemporal t;
    MedioPago naranja;
    naranja.nombre = "  Naranja  ";
    naranja.tipo = TipoMedioPago::credito;
    naranja.recargo = 0;
    naranja.pide_referencia = true;
    // Given out of order (6, 1, 12) so that reading them back proves the sorting: the first must
    // be the single instalment and the last the 12 at 35.5 %.
    naranja.planes = {{6, 20}, {1, 0}, {12, 35.5}};
    const int id = guardar_medio_pago(t.db(), naranja);
    auto leido = medio_pago(t.db(), id);
    ASSERT_TRUE(leido);
    EXPECT_EQ(leido->nombre, "Naranja");
    ASSERT_EQ(leido->planes.size(), 3u);
    EXPECT_EQ(leido->planes.front().cuotas, 1) << "plans in order of instalments";
    EXPECT_DOUBLE_EQ(leido->planes.back().recargo, 35.5);

    // One save changes the state, the plans and the surcharge together. The three plans must be
    // replaced by the one given, not added to, and a negative surcharge is accepted as a discount.
    leido->activo = false;
    leido->planes = {{1, 0}};
    leido->recargo = -5;
    EXPECT_EQ(guardar_medio_pago(t.db(), *leido), id);
    EXPECT_EQ(medio_pago(t.db(), id)->planes.size(), 1u);
    // Passing true leaves inactive methods out of the list. The list is a temporary, so the
    // pointer into it may only be tested for null here, not kept.
    EXPECT_FALSE(por_nombre(listar_medios_pago(t.db(), true), "Naranja")) << "not offered once inactive";
    // Two lines are expected: one for the creation and one for the single save that changed three
    // fields.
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
    // Takes the method by value, so the stored original stays as read and each case differs from
    // it in one field. The id is kept too, which makes every case an edit of an existing method.
    const auto con = [](MedioPago m, const std::function<void(MedioPago&)>& cambio) {
        cambio(m);
        return m;
    };
    struct Caso {
        const char* que;
        MedioPago medio;
        const char* campo;
    };
    // The limits lie close to accepted values: -100 is refused as a surcharge while the test above
    // saves -5, and 100.5 is refused for passing 100.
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
                 // Two plans with the same number of instalments but different surcharges would
                 // leave no single answer to what 3 instalments cost.
                 m.planes = {{3, 10}, {3, 12}};
             }),
         "planes"},
    };
    // Reads the methods again on each call and flattens them to text, so the state before and
    // after the refusals can be compared in one go. Plans count here by their number.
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
            // A normal return falls through to the failure below. An exception that is not a
            // DatoRechazado is not caught here and ends the test as failed.
            guardar_medio_pago(t.db(), c.medio);
            ADD_FAILURE() << "not refused";
        } catch (const DatoRechazado& e) {
            EXPECT_EQ(e.clave(), QString::fromUtf8(c.campo)) << e.what();
        }
        // A refusal must also close whatever transaction the save opened, or the next case would
        // start inside it.
        EXPECT_FALSE(t.db().en_transaccion());
    }
    EXPECT_EQ(como_estan(), antes);
}

// A method nobody paid with goes; one a sale used, and cash or the account, stay.
TEST(MediosPago, OnlyAnUnusedMethodIsDeleted) {
    TiendaTemporal t;
    // A copy taken before anything is deleted, which is why the id of QR can still be looked up in
    // it after its row is gone.
    const auto medios = listar_medios_pago(t.db());
    eliminar_medio_pago(t.db(), por_nombre(medios, "QR")->id);
    EXPECT_FALSE(medio_pago(t.db(), por_nombre(medios, "QR")->id));

    const int debito = por_nombre(medios, "Débito")->id;
    // The sale and its payment are written straight to the tables, since a payment row naming the
    // method is what makes it used; max(id) picks the sale just inserted.
    escribir_sql(t.db(), "INSERT INTO ventas (tipo_comprobante, total) VALUES ('TICKET', 100)");
    escribir_sql(t.db(),
                 "INSERT INTO pagos_venta (venta_id, medio_id, importe) VALUES ((SELECT max(id) FROM ventas), "
                 "?, 100)",
                 {debito});
    // Read again from the database, because the copy in the list dates from before the payment.
    EXPECT_TRUE(medio_pago(t.db(), debito)->usado);
    // Only the debit method has a payment here. Cash and the account are refused without one, so
    // their refusal does not depend on use.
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
    // Each part is a base and its percentage; the expected surcharges match the parts by index,
    // and the total is the bases plus those rounded surcharges.
    struct Caso {
        std::vector<PartePago> partes;
        std::vector<double> recargos;
        double total;
    };
    // Half a cent rounds away from zero: 10 % of 0.05 is 0.005 and becomes 0.01, giving 0.06. A
    // discount rounds the same way: -5 % of 999.99 is -49.9995 and becomes -50, leaving 949.99.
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
        // Totals are compared in whole cents, since a sum of doubles may differ in its last bits
        // from the literal expected. With no parts the loop above does nothing and the total must
        // be 0.
        EXPECT_EQ(en_centavos(total_con_recargos(c.partes)), en_centavos(c.total));
    }
}

// ---------------------------------------------------------------- a payment split across ways

namespace {

// Builds a way to pay without a database. The static counter gives each one its own id, even when
// two share a name, as the two cash options below do.
OpcionPago via(TipoMedioPago tipo, const char* medio, double pct, std::optional<int> cuotas = std::nullopt) {
    static int id = 0;
    return OpcionPago{++id, QString::fromUtf8(medio), tipo, cuotas, pct, false, tipo == TipoMedioPago::efectivo};
}

// One line of text for each part: name, amount and, only when it is not zero, the surcharge, as in
// "Crédito 3 cuotas 180.00 18.00" against "Débito 222.22".
QStringList como_texto(const std::vector<LineaPago>& lineas) {
    QStringList r;
    for (const LineaPago& l : lineas)
        r << QStringLiteral("%1 %2%3").arg(l.opcion.nombre(), fmt_2dec(l.importe),
                                           l.recargo != 0 ? QStringLiteral(" %1").arg(fmt_2dec(l.recargo)) : QString());
    return r;
}

}  // namespace

// The account takes the sale first, then the other ways in the order asked, each up to what is
// left; cash covers the rest with its own surcharge or discount, and only cash gives change.
// Whatever the case, the parts add up to the sale's total and the surcharges to the difference.
TEST(MediosPago, APaymentSplitAcrossWaysToTheCent) {
    const OpcionPago efectivo = via(TipoMedioPago::efectivo, "Efectivo", 0);
    const OpcionPago efectivo_menos_10 = via(TipoMedioPago::efectivo, "Efectivo", -10);
    const OpcionPago debito = via(TipoMedioPago::debito, "Débito", 0);
    const OpcionPago credito_3 = via(TipoMedioPago::credito, "Crédito", 10, 3);
    const OpcionPago credito_6 = via(TipoMedioPago::credito, "Crédito", 18, 6);
    const OpcionPago cuenta = via(TipoMedioPago::cuenta_corriente, "Cuenta corriente", 0);
    // The requests hold the amounts asked for, the lines what each way really took. The amount to
    // pay and the cash to collect include surcharges, so 1000 in cash at -10 % is 900 for both.
    struct Caso {
        const char* que;
        double total;
        std::vector<PedidoPago> otros;
        OpcionPago en_efectivo;
        double entregado;
        QStringList lineas;
        double a_pagar, a_cobrar_efectivo, vuelto;
        bool alcanza;
    };
    // With 100 to pay, 80 asked on debit and 50 on account, the account takes 50 and debit only
    // the 50 left, yet the lines keep the order asked. A cash part is listed first. When debit
    // asks 150 of 100, no cash is due and the 100 handed over all comes back. When 70 is due and
    // 50 is handed, the change is 0, not negative, and the payment falls short.
    const Caso casos[] = {
        {"cash with change", 100, {}, efectivo, 150, {"Efectivo 100.00"}, 100, 100, 50, true},
        {"cash and 3 instalments",
         300,
         {{credito_3, 180, "0042"}},
         efectivo,
         120,
         {"Efectivo 120.00", "Crédito 3 cuotas 180.00 18.00"},
         318,
         120,
         0,
         true},
        {"a discount for cash", 1000, {}, efectivo_menos_10, 900, {"Efectivo 1000.00 -100.00"}, 900, 900, 0, true},
        {"each surcharge rounds once, on its part",
         333.33,
         {{credito_6, 111.11, {}}, {debito, 222.22, {}}},
         efectivo,
         0,
         {"Crédito 6 cuotas 111.11 20.00", "Débito 222.22"},
         353.33,
         0,
         0,
         true},
        {"the account first, whatever the order asked",
         100,
         {{debito, 80, {}}, {cuenta, 50, {}}},
         efectivo,
         0,
         {"Débito 50.00", "Cuenta corriente 50.00"},
         100,
         0,
         0,
         true},
        {"a card beyond the total takes only what is left",
         100,
         {{debito, 150, {}}},
         efectivo,
         100,
         {"Débito 100.00"},
         100,
         0,
         100,
         true},
        {"not enough cash",
         100,
         {{debito, 30, {}}},
         efectivo,
         50,
         {"Efectivo 70.00", "Débito 30.00"},
         100,
         70,
         0,
         false},
        {"0.29 and 0.71 exactly",
         1,
         {{debito, 0.71, {}}},
         efectivo,
         0.29,
         {"Efectivo 0.29", "Débito 0.71"},
         1,
         0.29,
         0,
         true},
        {"a negative amount is no part",
         100,
         {{debito, -20, {}}},
         efectivo,
         100,
         {"Efectivo 100.00"},
         100,
         100,
         0,
         true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        const CobroCalculado r = calcular_cobro(c.total, c.otros, c.en_efectivo, c.entregado);
        EXPECT_EQ(como_texto(r.lineas), c.lineas);
        EXPECT_EQ(en_centavos(r.total), en_centavos(c.a_pagar));
        EXPECT_EQ(en_centavos(r.efectivo_a_cobrar), en_centavos(c.a_cobrar_efectivo));
        EXPECT_EQ(en_centavos(r.vuelto), en_centavos(c.vuelto));
        EXPECT_EQ(r.alcanza, c.alcanza);
        // Summed as whole cents so no error builds up. For the 300 sale the parts give 12000 +
        // 18000 = 30000 and the charges 12000 + 19800 = 31800.
        long long partes = 0, cobrado = 0;
        for (const LineaPago& l : r.lineas) {
            partes += en_centavos(l.importe);
            cobrado += en_centavos(l.cobrado());
        }
        // Holds even when the cash is short, because the cash line carries what is due (70) and
        // not what was handed (50).
        EXPECT_EQ(partes, en_centavos(c.total)) << "the parts cover the sale";
        EXPECT_EQ(cobrado, en_centavos(r.total)) << "what each way charges adds up to the total to pay";
        // One entry for each request, including one that yields no line, such as the negative
        // amount.
        EXPECT_EQ(r.por_pedido.size(), c.otros.size());
    }
}

// The texts the tickets and the counter show of a way and its surcharge.
TEST(MediosPago, NamesOfWaysAndSurcharges) {
    const OpcionPago credito_1 = via(TipoMedioPago::credito, "Crédito", 0, 1);
    const OpcionPago credito_3 = via(TipoMedioPago::credito, "Crédito", 10, 3);
    const OpcionPago efectivo = via(TipoMedioPago::efectivo, "Efectivo", -10);
    EXPECT_EQ(credito_1.nombre(), "Crédito 1 cuota");
    EXPECT_EQ(credito_3.nombre_con_recargo(), "Crédito 3 cuotas (+10 %)");
    // The sign expected is the typographic minus, not the ASCII hyphen; a hyphen typed here would
    // not match.
    EXPECT_EQ(efectivo.nombre_con_recargo(), "Efectivo (−10 %)");
    // The sign picks the word, "Recargo" or "Descuento", and the percentage is then shown without
    // it.
    EXPECT_EQ(texto_recargo({credito_3, 180, 18, {}}), "Recargo Crédito 3 cuotas 10 %");
    EXPECT_EQ(texto_recargo({efectivo, 1000, -100, {}}), "Descuento Efectivo 10 %");
    const OpcionPago cuenta = via(TipoMedioPago::cuenta_corriente, "Cuenta corriente", 0);
    // Commas separate the ways and "y" precedes the last. The account appears as "Cta. Cte."
    // instead of its own name, and percentages are left out.
    EXPECT_EQ(forma_de_pago({{efectivo, 1, 0, {}}, {credito_3, 1, 0, {}}, {cuenta, 1, 0, {}}}),
              "Efectivo, Crédito 3 cuotas y Cta. Cte.");
}
