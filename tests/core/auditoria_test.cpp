// The audit trail: each action writes its event in its own unit of work, naming the cashier
// and the approver; the database refuses to change or delete an event; the report's filters.
// Roles and the PIN box's lockout are here too: what decides who may do what.
#include "core/base/auditoria.h"
#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/permisos.h"
#include "core/base/respaldo.h"
#include "core/caja/bloqueo_por_intentos.h"
#include "core/caja/caja.h"
#include "core/caja/movimientos_caja.h"
#include "core/catalogo/articulos.h"
#include "core/catalogo/csv_import.h"
#include "core/personas/clientes.h"
#include "core/personas/cuentacorriente.h"
#include "core/personas/proveedores.h"
#include "core/ventas/devoluciones.h"
#include "core/ventas/ventas.h"
#include "fixtures.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace pos;
using pos::test::en_una_unidad;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

// A shop ready for work: a cashier, a supervisor, one article and an open register, with Ana at
// the till. Tests take the last event id, act, and then look only at the events written after it,
// so those from the preparation do not get in the way.
struct Auditada : ::testing::Test {
    TiendaTemporal t;
    Db& db() { return t.db(); }
    int ana = 0, beto = 0, arroz = 0, caja = 0;

    // The order matters: the actor needs Ana's id, so she is created first, and the register is
    // opened once the actor is set.
    void SetUp() override {
        ana = t.agregar_cajero("Ana", "1111", ROL_CAJERO);
        beto = t.agregar_cajero("Beto", "2222", ROL_SUPERVISOR);
        arroz = t.agregar_articulo("779", "ARR", "Arroz", 100.0, 10.0, 0, 0, 50.0);
        // The actor belongs to the connection, and from there the events take the till and the
        // cashier. The last two members stay empty: nobody has approved anything yet.
        db().actor() = Actor{"caja-1", ana, "Ana", std::nullopt, {}};
        caja = abrir_caja(db(), ana, 0.0);
    }
    // With no events yet, MAX gives null and this turns it into 0, which makes desde() return all
    // of them.
    long long ultimo() { return db().scalar("SELECT COALESCE(MAX(id), 0) FROM auditoria").toLongLong(); }
    // Strictly after the given id and oldest first, so eventos[0] is the first thing that happened
    // since ultimo() was read.
    std::vector<Registro> desde(long long id) {
        return db().registros(
            "SELECT accion, detalle, antes, despues, cajero, aprobo, terminal FROM auditoria "
            "WHERE id > ? ORDER BY id",
            {id});
    }
    // Sells one unit at 100.00 on the fixture's register. It looks the article up by its internal
    // code and dereferences the result, so "ARR" has to exist.
    int vender() {
        VentaEnCurso v;
        v.carrito.agregar(*buscar_articulo_por_codigo(db(), "ARR"), 1, 100.0);
        return registrar_venta(db(), {}, v, caja, Pago{0.0, 0.0, 0.0, 0.0, {}}).venta_id;
    }
    // Leaves a debt of 80.00, more than the 50.00 collected later. The account movement is written
    // inside a unit of work opened here, while guardar_cliente is called without one.
    int cliente_con_deuda() {
        Cliente c;
        c.nombre = "Vecino";
        const int id = guardar_cliente(db(), std::nullopt, c);
        en_una_unidad(db(), [&] { registrar_movimiento(db(), TIPO_CLIENTE, id, "fiado", 80.0); });
        return id;
    }
};

}  // namespace

// Every action the trail keeps, each with the event it writes.
TEST_F(Auditada, EachActionWritesItsEventNamingTheTillAndTheCashier) {
    // The cases share one shop and run in this order, each on what the earlier ones left. The text
    // looked for is a fragment chosen to show that the event speaks of this very change, such as
    // the new price or the name of who was added.
    const struct {
        const char* que;
        const char* accion;
        const char* dice;  // in the detail or the values
        std::function<void(Auditada&)> hacer;
    } casos[] = {
        {"alta de artículo", "articulo_alta", "Fideos",
         [](Auditada& a) {
             Articulo n;
             n.codigo_barras = "7791";
             n.codigo = "FID";
             n.descripcion = "Fideos";
             n.precio_unitario = 30;
             guardar_articulo(a.db(), n);
         }},
        {"precio cambiado", "precio", "120.00",
         [](Auditada& a) {
             // Reads the stored article and changes only its price, so the price is the one
             // difference for the trail to tell.
             Articulo x = *obtener_articulo(a.db(), a.arroz);
             x.precio_unitario = 120;
             guardar_articulo(a.db(), x);
         }},
        {"baja de artículo", "articulo_baja", "Borrable",
         [](Auditada& a) {
             Articulo n;
             n.codigo_barras = "7792";
             n.codigo = "BOR";
             n.descripcion = "Borrable";
             // The article is saved and deleted in one go, so an "articulo_alta" event comes
             // before the one sought. The customer, supplier and cashier deletions do the same.
             eliminar_articulo(a.db(), guardar_articulo(a.db(), n));
         }},
        {"precios masivos", "precios_masivos", "10.00", [](Auditada& a) { actualizar_precios_masivo(a.db(), 1.10); }},
        {"importación", "importacion_csv", "1 nuevos",
         [](Auditada& a) {
             // A heading and a single row with a code not yet in the shop, hence "1 nuevos".
             importar_csv_utf8(a.db(), "codigo_barras;codigo;descripcion;precio_unitario\n123;N1;Nuevo;10\n");
         }},
        {"alta de cliente", "cliente_alta", "Vecina",
         [](Auditada& a) {
             Cliente c;
             c.nombre = "Vecina";
             guardar_cliente(a.db(), std::nullopt, c);
         }},
        {"baja de cliente", "cliente_baja", "Ido",
         [](Auditada& a) {
             Cliente c;
             c.nombre = "Ido";
             eliminar_cliente(a.db(), guardar_cliente(a.db(), std::nullopt, c));
         }},
        {"alta de proveedor", "proveedor_alta", "Molino",
         [](Auditada& a) {
             Proveedor p;
             p.nombre = "Molino";
             guardar_proveedor(a.db(), std::nullopt, p);
         }},
        {"baja de proveedor", "proveedor_baja", "Viejo",
         [](Auditada& a) {
             Proveedor p;
             p.nombre = "Viejo";
             eliminar_proveedor(a.db(), guardar_proveedor(a.db(), std::nullopt, p));
         }},
        {"ajuste", "configuracion", "Almacén Nuevo",
         [](Auditada& a) {
             en_una_unidad(a.db(), [&] { guardar_config(a.db(), {{"nombre_negocio", "Almacén Nuevo"}}); });
         }},
        {"facturación", "facturacion", "activada",
         [](Auditada& a) { en_una_unidad(a.db(), [&] {
                               // Written through the same function as any other setting, but this
                               // key must be told as "facturacion" instead of "configuracion".
                               guardar_config(a.db(), {{"fiscal_activo", "1"}});
                           }); }},
        {"alta de cajero", "cajero_alta", "Caro",
         [](Auditada& a) { crear_cajero(a.db(), "Caro", "3333", ROL_CAJERO); }},
        {"rol de cajero", "cajero_rol", "supervisor",
         [](Auditada& a) { actualizar_cajero(a.db(), a.ana, "Ana", ROL_SUPERVISOR, {}); }},
        {"PIN de cajero", "cajero_pin", "Ana",
         [](Auditada& a) { actualizar_cajero(a.db(), a.ana, "Ana", ROL_CAJERO, "9999"); }},
        {"baja de cajero", "cajero_baja", "Dani",
         [](Auditada& a) { eliminar_cajero(a.db(), crear_cajero(a.db(), "Dani", "4444", ROL_CAJERO), std::nullopt); }},
        {"ingreso", "login", "Ana",
         [](Auditada& a) {
             // Nobody enters a PIN here; the call only writes down that Ana came in.
             anotar_ingreso(a.db(), Cajero{a.ana, "Ana", ROL_CAJERO});
         }},
        {"PIN incorrecto", "pin_fallido", "Beto", [](Auditada& a) { verificar_cajero(a.db(), a.beto, "0000"); }},
        {"apertura", "caja_apertura", "25.00", [](Auditada& a) { abrir_caja(a.db(), a.ana, 25.0); }},
        {"informe X", "informe_x", "Informe X", [](Auditada& a) { anotar_informe_x(a.db(), a.caja); }},
        {"ingreso de efectivo", "movimiento_caja", "cambio",
         [](Auditada& a) {
             // Money going in is accepted without an approver, unlike the withdrawal tested
             // further down.
             registrar_movimiento_caja(a.db(), a.caja, TipoMovimientoCaja::ingreso, 100.0, "cambio", a.ana,
                                       std::nullopt);
         }},
        {"cobro de cuenta", "pago_cta_cte", "50.00",
         [](Auditada& a) {
             // Pays part of the debt, 50.00 of 80.00, and the event must carry the amount paid.
             registrar_pago_cuenta_en_caja(a.db(), TIPO_CLIENTE, a.cliente_con_deuda(), 50.0, MedioCobro::efectivo,
                                           a.caja, a.ana);
         }},
        {"nota de crédito", "nota_credito", "100.00",
         [](Auditada& a) {
             const int venta = a.vender();
             PedidoDevolucion p;
             p.venta_id = venta;
             p.caja_id = a.caja;
             const VentaDevolvible devolvible = *venta_devolvible(a.db(), venta);
             // Quantities are keyed by the line of the sale, not by the article. The sale has one
             // line of one unit, so returning 1 of each line gives back the whole 100.00.
             for (const LineaDevolvible& l : devolvible.lineas) p.cantidades[l.linea_id] = 1;
             registrar_devolucion(a.db(), {}, p);
         }},
        {"copia de seguridad", "respaldo", "Copia de seguridad",
         [](Auditada& a) {
             // The copy goes to a folder under the shop's own directory, created first so that it
             // is there to receive it.
             const QString carpeta = QDir(a.t.dir()).filePath("copias");
             QDir().mkpath(carpeta);
             hacer_respaldo(a.db(), carpeta);
         }},
        // Last: the register the cases above use is closed here.
        {"cierre Z", "caja_cierre_z", "Cierre Z", [](Auditada& a) { cerrar_caja(a.db(), a.caja, 0.0); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        // Read again for each case, so an event of the same kind from an earlier one cannot be
        // taken for this one's.
        const long long antes = ultimo();
        c.hacer(*this);
        EXPECT_FALSE(db().en_transaccion());
        bool hallado = false;
        for (const Registro& e : desde(antes)) {
            // An action may write other events on its way, such as the customer created before a
            // payment. Those are passed over, and hallado makes sure the expected one did appear.
            if (e.texto("accion") != QLatin1String(c.accion)) continue;
            hallado = true;
            // The three texts are joined because the place varies: a new price is a value after
            // the change, a name may be in the detail.
            const QString todo = e.texto("detalle") + " " + e.texto("antes") + " " + e.texto("despues");
            EXPECT_TRUE(todo.contains(QString::fromUtf8(c.dice))) << todo.toStdString();
            // The event names who is at the till, not whom it is about: Beto's wrong PIN is still
            // recorded under Ana.
            EXPECT_EQ(e.texto("cajero"), "Ana");
            EXPECT_EQ(e.texto("terminal"), "caja-1");
        }
        EXPECT_TRUE(hallado) << "sin evento " << c.accion;
    }
}

// The event and its change stand or fall together; a change that writes nothing writes none.
TEST_F(Auditada, AnEventGoesWithItsChangeAndNamesTheApprover) {
    const long long antes = ultimo();
    // Makes inserts into the trail fail with an error from the database, under a name that is used
    // below to undo it.
    pos::test::hacer_fallar(db(), "sin_lugar", "auditoria", "INSERT", "disco lleno");
    Articulo x = *obtener_articulo(db(), arroz);
    x.precio_unitario = 150;
    EXPECT_THROW(guardar_articulo(db(), x), DbError);
    pos::test::quitar_falla(db(), "sin_lugar");
    // The price had been 150 in the struct but is still 100 in the table: the failed event took
    // the change back with it.
    EXPECT_DOUBLE_EQ(obtener_articulo(db(), arroz)->precio_unitario, 100.0);
    EXPECT_TRUE(desde(antes).empty());

    guardar_articulo(db(), *obtener_articulo(db(), arroz));  // nothing changed
    EXPECT_TRUE(desde(antes).empty());

    {
        // The approval lasts as long as this object, so the block around it decides which changes
        // carry Beto's name.
        const ConAprobacion aprobacion(db(), beto, "Beto");
        guardar_articulo(db(), x);
    }
    // The article is saved as it stands, now without approval, and must add nothing: the count of
    // two below depends on it.
    guardar_articulo(db(), *obtener_articulo(db(), arroz));
    x.precio_unitario = 160;
    guardar_articulo(db(), x);
    const auto eventos = desde(antes);
    // Five saves since antes, but only two events: the failed one left none, and neither did the
    // two that changed nothing.
    ASSERT_EQ(eventos.size(), 2u);
    EXPECT_EQ(eventos[0].texto("aprobo"), "Beto");
    EXPECT_EQ(eventos[0].texto("antes"), "100.00");
    EXPECT_EQ(eventos[0].texto("despues"), "150.00");
    // After the block the approver is null again, so one approval does not spill over to the next
    // change.
    EXPECT_TRUE(eventos[1].es_nulo("aprobo"));
}

// A cash withdrawal needs a supervisor now, not only when the window listed them.
TEST_F(Auditada, AWithdrawalApprovedByACashierIsRefused) {
    // SetUp opened the register with 0.0; this puts money in it for the withdrawals below.
    escribir_sql(db(), "UPDATE cajas SET monto_apertura = 500 WHERE id = ?", {caja});
    // Ana stands here as her own approver. The role is looked at when the movement is registered,
    // so a cashier's id in that place is refused.
    EXPECT_THROW(registrar_movimiento_caja(db(), caja, TipoMovimientoCaja::retiro, 10.0, "x", ana, ana), Rechazo);
    const long long antes = ultimo();
    // The approver comes as an argument and not through ConAprobacion, and the event must name him
    // all the same.
    registrar_movimiento_caja(db(), caja, TipoMovimientoCaja::retiro, 10.0, "banco", ana, beto);
    const auto eventos = desde(antes);
    ASSERT_EQ(eventos.size(), 1u);
    EXPECT_EQ(eventos[0].texto("aprobo"), "Beto");
    EXPECT_EQ(eventos[0].texto("cajero"), "Ana");
}

// No one edits the trail: the database refuses it on either engine.
TEST_F(Auditada, TheDatabaseRefusesToChangeOrDeleteAnEvent) {
    // Writes an event for the statements below to aim at; ultimo() then gives its id.
    anotar_ingreso(db(), Cajero{ana, "Ana", ROL_CAJERO});
    const long long id = ultimo();
    const QString antes = db().scalar("SELECT detalle FROM auditoria WHERE id = ?", {id}).toString();
    // A change, a deletion by exact id and a deletion by range. The refusal has to come from the
    // database, since these go straight to it as SQL.
    for (const char* sql : {"UPDATE auditoria SET detalle = 'nada' WHERE id = ?", "DELETE FROM auditoria WHERE id = ?",
                            "DELETE FROM auditoria WHERE id >= ?"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(escribir_sql(db(), sql, {id}), DbError);
        EXPECT_FALSE(db().en_transaccion());
    }
    // TRUNCATE empties a table without running the triggers that act on each deleted row, so
    // refusing DELETE would not be enough and it is tried apart, where the engine is a server.
    if (db().en_servidor()) {
        EXPECT_THROW(escribir_sql(db(), "TRUNCATE auditoria"), DbError);
    }
    EXPECT_EQ(db().scalar("SELECT detalle FROM auditoria WHERE id = ?", {id}).toString(), antes);
}

// The report reads newest first; the cashier filter finds them as cashier or as approver.
TEST_F(Auditada, TheReportFiltersByDatesCashierActionAndText) {
    // Writes the rows by hand because the filters need fixed dates. Without an approver both his
    // id and his name are null.
    const auto evento = [&](const char* fecha, const char* accion, const char* detalle, int cajero, const char* nombre,
                            std::optional<int> aprobo) {
        escribir_sql(db(),
                     "INSERT INTO auditoria (fecha, terminal, cajero_id, cajero, aprobo_id, aprobo, accion, detalle) "
                     "VALUES (?, 'c1', ?, ?, ?, ?, ?, ?)",
                     {fecha, cajero, nombre, aprobo ? QVariant(*aprobo) : QVariant(),
                      aprobo ? QVariant("Beto") : QVariant(), accion, detalle});
    };
    evento("2026-03-01 09:00:00", "precio", "Precio de Yerba", ana, "Ana", std::nullopt);
    evento("2026-03-02 10:00:00", "nota_credito", "Nota de crédito NC-1", ana, "Ana", beto);
    evento("2026-03-02 23:59:59", "login", "Ingreso de Beto", beto, "Beto", std::nullopt);
    evento("2026-03-03 00:00:00", "login", "Ingreso de Ana", ana, "Ana", std::nullopt);
    // Takes the filter by value, so a query cannot alter the f that the checks below go on
    // adjusting.
    const auto detalles = [&](FiltroAuditoria f) {
        QStringList r;
        for (const EventoAuditado& e : eventos_auditados(db(), f)) r << e.detalle;
        return r;
    };
    FiltroAuditoria f;
    f.desde = QDate(2026, 3, 1);
    // The last day counts whole: 23:59:59 on the 2nd is in, midnight of the 3rd is out.
    f.hasta = QDate(2026, 3, 2);
    EXPECT_EQ(detalles(f), QStringList({"Ingreso de Beto", "Nota de crédito NC-1", "Precio de Yerba"}));
    // Beto is the cashier of his own login and only the approver of the credit note, and both must
    // come up.
    f.cajero_id = beto;
    EXPECT_EQ(detalles(f), QStringList({"Ingreso de Beto", "Nota de crédito NC-1"}));
    f.cajero_id.reset();
    // The filters add up: Ana's login has this action too, but the dates, still set, leave it out.
    f.accion = "login";
    EXPECT_EQ(detalles(f), QStringList({"Ingreso de Beto"}));
    f.accion.clear();
    f.texto = "yerba";
    EXPECT_EQ(detalles(f), QStringList({"Precio de Yerba"}));
    f.texto = "beto";  // the approver's name counts as text too
    EXPECT_EQ(detalles(f), QStringList({"Ingreso de Beto", "Nota de crédito NC-1"}));
    EXPECT_TRUE(acciones_auditadas(db()).contains("nota_credito"));
}

// Who may do what, by role.
TEST(Permisos, EachRoleAndAction) {
    // Only the cashier's permission varies and needs a column. The other two roles get one answer
    // for all these actions: the supervisor may do them, the unknown role may not.
    const struct {
        Accion accion;
        Permiso cajero;
    } casos[] = {
        {Accion::vender, Permiso::permitido},
        {Accion::editar_articulos, Permiso::pide_aprobacion},
        {Accion::nota_de_credito, Permiso::pide_aprobacion},
        {Accion::descuento_mayor, Permiso::pide_aprobacion},
        {Accion::vender_bajo_costo, Permiso::pide_aprobacion},
        {Accion::abrir_cajon, Permiso::pide_aprobacion},
        {Accion::retiro_o_gasto, Permiso::pide_aprobacion},
        {Accion::reimprimir_anterior, Permiso::pide_aprobacion},
        {Accion::borrar_linea_tras_cobro, Permiso::pide_aprobacion},
        {Accion::ajustar_stock, Permiso::pide_aprobacion},
        {Accion::administrar, Permiso::rechazado},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(clave_de_auditoria(c.accion).toStdString());
        EXPECT_EQ(permiso(ROL_CAJERO, c.accion), c.cajero);
        EXPECT_EQ(permiso(ROL_SUPERVISOR, c.accion), Permiso::permitido);
        EXPECT_EQ(permiso("repositor", c.accion), Permiso::rechazado);  // a role this version does not know
        EXPECT_FALSE(descripcion(c.accion).isEmpty());
    }
    EXPECT_DOUBLE_EQ(ajuste_maximo_sin_aprobacion({}), 10.0);
    // A number within range is taken as it is. Text that is not a number and 150, which is out of
    // range, both fall back to the 10 that applies when nothing is set.
    EXPECT_DOUBLE_EQ(ajuste_maximo_sin_aprobacion({{"descuento_maximo_cajero", "15"}}), 15.0);
    EXPECT_DOUBLE_EQ(ajuste_maximo_sin_aprobacion({{"descuento_maximo_cajero", "abc"}}), 10.0);
    EXPECT_DOUBLE_EQ(ajuste_maximo_sin_aprobacion({{"descuento_maximo_cajero", "150"}}), 10.0);
}

// Three wrong PINs in a row lock the box for 30 seconds; a right one clears the count.
TEST(BloqueoDePin, ThreeWrongInARowLockForThirtySeconds) {
    // A clock in milliseconds moved by hand. The lambda holds it by reference, so adding to it
    // makes time pass for the box without waiting.
    qint64 ahora = 1000;
    BloqueoPorIntentos b([&] { return ahora; });
    EXPECT_FALSE(b.fallo());
    EXPECT_FALSE(b.fallo());
    // Two failures, a right PIN and two more make four wrong ones, but not three in a row, so the
    // box must still be open.
    b.acierto();
    EXPECT_FALSE(b.fallo());
    EXPECT_FALSE(b.fallo());
    EXPECT_FALSE(b.bloqueado());
    // The call that completes the three returns true, so the caller learns of the lock at that
    // moment.
    EXPECT_TRUE(b.fallo());
    EXPECT_TRUE(b.bloqueado());
    EXPECT_EQ(b.segundos_restantes(), 30);
    // The clock goes from 1000 to 30001 and the lock ends at 31000. The 999 ms left are rounded up
    // to 1 second, so the box does not show 0 while still locked.
    ahora += 29001;
    EXPECT_EQ(b.segundos_restantes(), 1);
    // Now exactly 31000, that is, 30 seconds after the lock, and the box is open at that very
    // instant.
    ahora += 999;
    EXPECT_FALSE(b.bloqueado());
    EXPECT_FALSE(b.fallo());  // a fresh count after the lock
}
