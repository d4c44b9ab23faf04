/*
 * Handles the cashiers and the cash registers of a shop: it checks PINs, opens a register, adds up
 * its sales, closes it against the counted cash and prints the result as text. Registers move from
 * open to closed through abrir_caja and cerrar_caja, and the database is the only state the
 * functions share. calcular_resumen_z is the centre: the closing stores its figures,
 * cierre_guardado rebuilds a past closing on top of it, and the X and Z texts print what it
 * returned. Writers put a change and its audit entry in one transaction, so neither is kept
 * without the other.
 */
#include "core/caja/caja.h"

#include "core/base/claves.h"
#include "core/fiscal/facturacion.h"

#include "core/base/archivos.h"
#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/base/log.h"
#include "core/base/texto_fijo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace pos {

// The half-cent band absorbs the noise of binary doubles: a difference of -0.004 is ok, 0.01 is
// sobrante and -0.01 is faltante.
Arqueo arqueo(double diferencia) {
    if (std::fabs(diferencia) < 0.005) return Arqueo::ok;
    return diferencia > 0 ? Arqueo::sobrante : Arqueo::faltante;
}

namespace {

// A PIN still kept as the old plain digest is stored again in the salted form once its owner
// typed it right. Only if nobody changed it meanwhile; a failure leaves the old form, which
// still works, for the next login.
void guardar_en_forma_nueva(Db& db, int cajero_id, const QString& antiguo, const QString& pin) {
    // With a unit of work already open the upgrade is put off; the old form stays stored, so a
    // later right PIN gets here again.
    if (db.unidades_abiertas() > 0) return;  // never inside another unit of work
    try {
        Transaccion tx(db);
        // Matching the old digest as well as the id makes this a compare-and-swap: if another till
        // changed the PIN after it was read, no row matches and the new PIN is not overwritten.
        db.exec(QStringLiteral("UPDATE cajeros SET pin = ? WHERE id = ? AND pin = ?"),
                {guardar_pin(pin), cajero_id, antiguo});
        tx.commit();
    } catch (const std::exception& e) {
        // The error ends here, in the log, because verificar_cajero has already accepted the PIN
        // and must still return the cashier.
        log_line(QStringLiteral("No se pudo guardar el PIN de %1 en la forma nueva: %2")
                     .arg(cajero_id)
                     .arg(QString::fromUtf8(e.what())));
    }
}

// A wrong PIN is kept in the trail (who tried whose PIN, at which till). Outside any other
// unit of work, so a refused approval inside one still leaves its trace; a failure to write
// it never turns the refusal into something else.
void anotar_pin_fallido(Db& db, int cajero_id, const QString& nombre) {
    if (db.unidades_abiertas() > 0) return;
    try {
        auditar_solo(db, {QStringLiteral("pin_fallido"), QStringLiteral("cajero"), cajero_id,
                          QStringLiteral("PIN incorrecto de %1").arg(nombre), std::nullopt, std::nullopt});
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo anotar el PIN incorrecto: %1").arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace

// Reads the row once and works from that copy: the stored PIN decides the match, and the same text
// is later handed to guardar_en_forma_nueva as the value expected to be still there. An unknown id
// leaves no audit entry, while a wrong PIN for a known cashier goes to anotar_pin_fallido; the
// caller gets nullopt for both.
std::optional<Cajero> verificar_cajero(Db& db, int cajero_id, const QString& pin) {
    const auto f = db.registro(QStringLiteral("SELECT id, nombre, rol, pin FROM cajeros WHERE id = ?"), {cajero_id});
    if (!f) return std::nullopt;
    if (!pin_coincide(f->texto("pin"), pin)) {
        anotar_pin_fallido(db, cajero_id, f->texto("nombre"));
        return std::nullopt;
    }
    // Reached only after a match, which is the one moment the typed PIN is known to be right and
    // can be digested again.
    if (pin_en_forma_antigua(f->texto("pin"))) guardar_en_forma_nueva(db, cajero_id, f->texto("pin"), pin);
    return Cajero{f->entero32("id"), f->texto("nombre"), f->texto("rol")};
}

std::vector<Cajero> listar_cajeros(Db& db) {
    std::vector<Cajero> cajeros;
    for (const Registro& f : db.registros(QStringLiteral("SELECT id, nombre, rol FROM cajeros ORDER BY nombre")))
        cajeros.push_back({f.entero32("id"), f.texto("nombre"), f.texto("rol")});
    return cajeros;
}

int contar_supervisores(Db& db) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM cajeros WHERE rol = ?"), {QLatin1String(ROL_SUPERVISOR)})
        .toInt();
}

// Leaves the pin column out of the query, so the digest does not travel with the Cajero. nullopt
// means that no row has this id.
std::optional<Cajero> obtener_cajero(Db& db, int cajero_id) {
    const auto f = db.registro(QStringLiteral("SELECT id, nombre, rol FROM cajeros WHERE id = ?"), {cajero_id});
    if (!f) return std::nullopt;
    return Cajero{f->entero32("id"), f->texto("nombre"), f->texto("rol")};
}

namespace {

// Title shared by the refusals of actualizar_cajero and eliminar_cajero; the second text of each
// Rechazo gives the reason.
const QString NO_PERMITIDA = QStringLiteral("Operación no permitida");

// True only when this cashier exists, is a supervisor and no other one is left. An unknown id
// gives false, so callers do not refuse on its account. The answer holds only as long as nobody
// else can write, which is why the functions that change cashiers call it inside an immediate
// transaction.
bool es_unico_supervisor(Db& db, int cajero_id) {
    const auto cajero = obtener_cajero(db, cajero_id);
    return cajero && cajero->es_supervisor() && contar_supervisores(db) <= 1;
}

}  // namespace

// Inserts the row and its audit entry without committing, so the caller must hold the transaction;
// crear_cajero is the version that opens and commits its own. The id produced by the insert is
// needed for the audit entry, hence the order.
int insertar_cajero(Db& db, const QString& nombre, const QString& pin, const QString& rol) {
    const int id = static_cast<int>(db.insertar(
        QStringLiteral("INSERT INTO cajeros (nombre, pin, rol) VALUES (?, ?, ?)"), {nombre, guardar_pin(pin), rol}));
    // The last two values of an audit entry are the state before and after: a new cashier has no
    // earlier role, so only the second is filled. eliminar_cajero does the reverse.
    auditar(db, {QStringLiteral("cajero_alta"), QStringLiteral("cajero"), id,
                 QStringLiteral("Alta de %1 (%2)").arg(nombre, rol), std::nullopt, rol});
    return id;
}

int contar_cajeros(Db& db) { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM cajeros")).toInt(); }

int crear_cajero(Db& db, const QString& nombre, const QString& pin, const QString& rol) {
    Transaccion tx(db);
    const int id = insertar_cajero(db, nombre, pin, rol);
    tx.commit();
    return id;
}

// Checks the rule, writes the audit entries, then updates the row, all in one transaction. A
// refusal throws before anything is written.
void actualizar_cajero(Db& db, int cajero_id, const QString& nombre, const QString& rol, const QString& pin) {
    // Immediate mode takes the write lock before the supervisors are counted. With two supervisors
    // and two tills demoting one each, the second waits, then counts 1 and is refused; without the
    // lock both could count 2 and go ahead.
    Transaccion tx(db, Transaccion::Modo::inmediata);
    if (rol != QLatin1String(ROL_SUPERVISOR) && es_unico_supervisor(db, cajero_id)) {
        throw Rechazo(NO_PERMITIDA,
                      QStringLiteral("No puede quitar el rol supervisor al único supervisor del sistema."));
    }
    // Has to be read before the UPDATE, since afterwards the old role is gone and the audit entry
    // could not show the change.
    const auto previo = obtener_cajero(db, cajero_id);
    if (previo && previo->rol != rol) {
        auditar(db, {QStringLiteral("cajero_rol"), QStringLiteral("cajero"), cajero_id,
                     QStringLiteral("Rol de %1").arg(nombre), previo->rol, rol});
    }
    // The entry says that the PIN changed but carries no value before or after, so neither PIN nor
    // digest reaches the trail.
    if (!pin.isEmpty()) {
        auditar(db, {QStringLiteral("cajero_pin"), QStringLiteral("cajero"), cajero_id,
                     QStringLiteral("PIN de %1 cambiado").arg(nombre), std::nullopt, std::nullopt});
    }
    // Two statements, because an empty PIN means keep the stored one: the pin column must then
    // stay out of the UPDATE, or the digest of an empty text would replace it.
    if (pin.isEmpty()) {
        db.exec(QStringLiteral("UPDATE cajeros SET nombre = ?, rol = ? WHERE id = ?"), {nombre, rol, cajero_id});
    } else {
        db.exec(QStringLiteral("UPDATE cajeros SET nombre = ?, rol = ?, pin = ? WHERE id = ?"),
                {nombre, rol, guardar_pin(pin), cajero_id});
    }
    tx.commit();
}

std::optional<QString> motivo_no_eliminar_cajero(Db& db, int cajero_id, std::optional<int> cajero_en_sesion) {
    // An empty optional never equals an int, so without a session this test does not hold and only
    // the supervisor rule applies.
    if (cajero_en_sesion == cajero_id)
        return QStringLiteral("No puede eliminar el cajero que tiene la sesión abierta.");
    if (es_unico_supervisor(db, cajero_id)) return QStringLiteral("No puede eliminar el único supervisor del sistema.");
    return std::nullopt;
}

// Asks motivo_no_eliminar_cajero again under the write lock, as an answer obtained earlier for the
// screen may have gone stale by now.
void eliminar_cajero(Db& db, int cajero_id, std::optional<int> cajero_en_sesion) {
    Transaccion tx(db, Transaccion::Modo::inmediata);
    if (const auto motivo = motivo_no_eliminar_cajero(db, cajero_id, cajero_en_sesion))
        throw Rechazo(NO_PERMITIDA, *motivo);
    // The audit entry takes the name and role from the row, so it must come before the DELETE. For
    // an id that no longer exists there is no entry, the DELETE matches nothing and the call still
    // ends normally.
    if (const auto cajero = obtener_cajero(db, cajero_id)) {
        auditar(db, {QStringLiteral("cajero_baja"), QStringLiteral("cajero"), cajero_id,
                     QStringLiteral("Baja de %1 (%2)").arg(cajero->nombre, cajero->rol), cajero->rol, std::nullopt});
    }
    db.exec(QStringLiteral("DELETE FROM cajeros WHERE id = ?"), {cajero_id});
    tx.commit();
}

std::optional<CajaAbierta> caja_abierta_actual(Db& db) {
    // The LEFT JOIN keeps a register whose cashier was deleted; an inner join would hide it and
    // the till would look closed. If several are open, the highest id wins.
    const auto f = db.registro(
        QStringLiteral("SELECT c.id AS id, c.fecha_apertura AS fecha_apertura, c.cajero_id AS cajero_id, "
                       "c.monto_apertura AS monto_apertura, j.nombre AS cajero_nombre FROM cajas c "
                       "LEFT JOIN cajeros j ON j.id = c.cajero_id WHERE c.estado = ? ORDER BY c.id DESC LIMIT 1"),
        {QLatin1String(CAJA_ABIERTA)});
    if (!f) return std::nullopt;
    CajaAbierta c;
    c.id = f->entero32("id");
    c.fecha_apertura = f->texto("fecha_apertura");
    // The cashier's id and name are read as nullable, so a missing one stays distinct from 0 or an
    // empty text.
    c.cajero_id = f->entero_o_nulo("cajero_id");
    c.monto_apertura = f->real("monto_apertura");
    c.cajero_nombre = f->texto_o_nulo("cajero_nombre");
    return c;
}

// Compares the state stored right now, so another till's closing is noticed. An id without a row
// gives a text other than ABIERTA and therefore false.
bool caja_sigue_abierta(Db& db, int caja_id) {
    return db.scalar(QStringLiteral("SELECT estado FROM cajas WHERE id = ?"), {caja_id}).toString() ==
           QLatin1String(CAJA_ABIERTA);
}

// Stores the register as ABIERTA with the current time, and puts the opening amount in the audit
// entry with two decimals. It does not look for other open registers; caja_abierta_actual picks
// the newest.
int abrir_caja(Db& db, int cajero_id, double monto_apertura) {
    Transaccion tx(db);
    const int id = static_cast<int>(
        db.insertar(QStringLiteral("INSERT INTO cajas (fecha_apertura, cajero_id, monto_apertura, estado) "
                                   "VALUES (?, ?, ?, ?)"),
                    {marca_de_tiempo_ahora(), cajero_id, monto_apertura, QLatin1String(CAJA_ABIERTA)}));
    auditar(db,
            {QStringLiteral("caja_apertura"), QStringLiteral("caja"), id,
             QStringLiteral("Apertura de la caja #%1").arg(id), std::nullopt, QString::number(monto_apertura, 'f', 2)});
    tx.commit();
    return id;
}

bool VentasMedio::es_tarjeta() const { return tipo_es_tarjeta(tipo); }

// False for an empty por_medio, so a file without payment lines gets the plain caption and no
// breakdown by method in the report.
bool ResumenZ::con_otros_medios() const {
    return std::any_of(por_medio.begin(), por_medio.end(),
                       [](const VentasMedio& m) { return tipo_es_otro_medio(m.tipo); });
}

// Adds in whole cents, because doubles drift: 0.10 + 0.20 is not exactly 0.30 as a double, while
// 10 + 20 is exactly 30 cents. recargos_por_medio does the same.
double ResumenZ::total_tarjetas() const {
    long long c = 0;
    for (const VentasMedio& m : por_medio)
        if (m.es_tarjeta()) c += en_centavos(m.total);
    return de_centavos(c);
}

double ResumenZ::recargos_por_medio() const {
    long long c = 0;
    for (const VentasMedio& m : por_medio) c += en_centavos(m.recargo);
    return de_centavos(c);
}

QString ResumenZ::rotulo_tarjeta() const {
    return con_otros_medios() ? QStringLiteral("Tarjetas y otros medios") : QStringLiteral("Tarjeta");
}

namespace {

// Gives one row per method and instalment plan, so the same card in 1 and in 3 instalments comes
// out as two rows. A sale split between two methods counts once in each, so the counts may add up
// to more than the number of tickets.
std::vector<VentasMedio> ventas_por_medio(Db& db, int caja_id) {
    std::vector<VentasMedio> r;
    // The CASE has no ELSE, so a credit note yields NULL and COUNT skips it, while both SUMs still
    // include it. A sale of 1000 with a surcharge of 100 and a note line of -300 give cant 1,
    // total 800 and recargo 100. DISTINCT keeps a sale with two lines of the same method and plan
    // from counting twice.
    for (const Registro& f : db.registros(QStringLiteral(R"(
SELECT m.nombre AS nombre, m.tipo AS tipo, p.cuotas AS cuotas,
       COUNT(DISTINCT CASE WHEN v.venta_origen_id IS NULL THEN v.id END) AS cant,
       COALESCE(SUM(p.importe + p.recargo), 0.0) AS total, COALESCE(SUM(p.recargo), 0.0) AS recargo
FROM pagos_venta p JOIN ventas v ON v.id = p.venta_id JOIN medios_pago m ON m.id = p.medio_id
WHERE v.caja_id = ?
GROUP BY m.id, m.nombre, m.tipo, m.orden, p.cuotas
ORDER BY m.orden, m.id, p.cuotas)"),
                                          {caja_id})) {
        r.push_back({nombre_medio_pago(f.texto("nombre"), f.entero_o_nulo("cuotas")), f.texto("tipo"),
                     f.entero32("cant"), redondear2(f.real("total")), redondear2(f.real("recargo"))});
    }
    return r;
}

}  // namespace

// Only reads, so it serves an open register (the X), the closing and a closed one alike; nullopt
// means the register does not exist. For figures that must agree with a write, call it inside that
// write's transaction, as cerrar_caja does.
std::optional<ResumenZ> calcular_resumen_z(Db& db, int caja_id) {
    const auto caja =
        db.registro(QStringLiteral("SELECT c.fecha_apertura AS fecha_apertura, c.monto_apertura AS monto_apertura, "
                                   "c.cajero_id AS cajero_id, j.nombre AS cajero_nombre FROM cajas c "
                                   "LEFT JOIN cajeros j ON j.id = c.cajero_id WHERE c.id = ?"),
                    {caja_id});
    if (!caja) return std::nullopt;
    // Credit notes are rows of ventas too, so these sums are already net of them and cant includes
    // them until they are subtracted below. An aggregate without GROUP BY returns one row even for
    // a register without sales, with COALESCE turning the NULL sums into 0.
    const auto sumas = db.registro(
        QStringLiteral("SELECT COUNT(*) AS cant, COALESCE(SUM(pago_efectivo), 0.0) AS efectivo, "
                       "COALESCE(SUM(pago_tarjeta), 0.0) AS tarjeta, COALESCE(SUM(pago_cta_cte), 0.0) AS cta_cte, "
                       "COALESCE(SUM(total), 0.0) AS total FROM ventas WHERE caja_id = ?"),
        {caja_id});

    ResumenZ r;
    r.caja_id = caja_id;
    r.fecha_apertura = caja->texto("fecha_apertura");
    const double apertura = caja->real("monto_apertura");
    r.cajero_id = caja->entero_o_nulo("cajero_id");
    const QString nombre = caja->texto("cajero_nombre");
    r.cajero_nombre = nombre.isEmpty() ? QStringLiteral("-") : nombre;
    // Notes are the rows with a venta_origen_id. Their amounts are stored negative, so the minus
    // sign turns them into positive refunds: notes of -200 and -50 in cash give 250.
    const auto notas = db.registro(
        QStringLiteral("SELECT COUNT(*) AS cant, COALESCE(-SUM(pago_efectivo), 0.0) AS efectivo, "
                       "COALESCE(-SUM(pago_tarjeta), 0.0) AS tarjeta, COALESCE(-SUM(pago_cta_cte), 0.0) AS cta_cte "
                       "FROM ventas WHERE caja_id = ? AND venta_origen_id IS NOT NULL"),
        {caja_id});
    r.cant_notas_credito = notas->entero32("cant");
    r.devuelto_efectivo = redondear2(notas->real("efectivo"));
    r.devuelto_tarjeta = redondear2(notas->real("tarjeta"));
    r.devuelto_cta_cte = redondear2(notas->real("cta_cte"));
    // With 12 rows in ventas of which 2 are notes, 10 tickets are reported.
    r.cant_tickets = sumas->entero32("cant") - r.cant_notas_credito;
    const double efectivo = sumas->real("efectivo");
    r.monto_apertura = redondear2(apertura);
    r.ventas_efectivo = redondear2(efectivo);
    r.ventas_tarjeta = redondear2(sumas->real("tarjeta"));
    r.ventas_cta_cte = redondear2(sumas->real("cta_cte"));
    r.total_ventas = redondear2(sumas->real("total"));
    // Optional parts are each read in a step of their own: a DbError is swallowed and the field
    // keeps its default, so the rest of the summary still comes out. Other exceptions go on to the
    // caller.
    try {
        PasoAislado paso(db);
        r.comprobantes_pendientes = fiscal::pendientes_de_caja(db, caja_id);
        paso.commit();
    } catch (const DbError&) {
        // A file whose start-up steps have not made the vouchers' table yet holds none.
    }
    try {
        PasoAislado paso(db);
        // Read before the parked sales on purpose or not, the order matters: if the second query
        // fails, the totals already assigned here stay in the result.
        r.movimientos = totales_movimientos(db, caja_id);
        // Not filtered by register: it counts the sales parked in the whole database at this
        // moment, which is why cierre_guardado resets it.
        r.ventas_en_espera =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM ventas_en_espera WHERE en_espera = 1")).toInt();
        paso.commit();
    } catch (const DbError&) {
        // Likewise for the drawer's movements and the parked sales.
    }
    // Uses the unrounded opening and cash sums and rounds once at the end, so rounding errors do
    // not pile up. It must follow the movements block: opening 1000, cash sales 2500.50 and a net
    // of -300 give 3200.50. Card and account sales stay out, as they put no cash in the drawer.
    r.efectivo_esperado = redondear2(apertura + efectivo + r.movimientos.neto_efectivo());
    try {
        PasoAislado paso(db);
        r.por_medio = ventas_por_medio(db, caja_id);
        paso.commit();
    } catch (const DbError&) {
        // A file whose start-up steps have not kept the payment lines yet.
    }
    // Groups every row of the register, credit notes included, by the voucher type stored with it.
    for (const Registro& f : db.registros(QStringLiteral("SELECT tipo_comprobante, COUNT(*) AS cant, "
                                                         "COALESCE(SUM(total), 0.0) AS total FROM ventas "
                                                         "WHERE caja_id = ? GROUP BY tipo_comprobante "
                                                         "ORDER BY tipo_comprobante"),
                                          {caja_id})) {
        r.por_comprobante.push_back({f.texto("tipo_comprobante"), f.entero32("cant"), f.real("total")});
    }
    return r;
}

// Checks the state, computes the summary, stores it with the declared amount, marks the register
// closed and audits it. The commit comes last, so a failure at any step leaves the register open
// and without a closing.
CierreCaja cerrar_caja(Db& db, int caja_id, double monto_declarado) {
    // Under the write lock: no sale can land between the summary and the closing, and a
    // second till closing the same register finds it closed.
    Transaccion tx(db, Transaccion::Modo::inmediata);
    if (!caja_sigue_abierta(db, caja_id)) {
        throw Rechazo(QStringLiteral("Caja ya cerrada"),
                      QStringLiteral("La caja #%1 ya fue cerrada (quizás desde otra terminal).").arg(caja_id));
    }
    const auto resumen_actual = calcular_resumen_z(db, caja_id);
    if (!resumen_actual)
        throw Rechazo(QStringLiteral("Error"), QStringLiteral("No se encontró la caja #%1.").arg(caja_id));
    const ResumenZ& resumen = *resumen_actual;
    CierreCaja c;
    // Copies the shared figures into the ResumenZ part of the closing; the fields that CierreCaja
    // adds are filled one by one below.
    static_cast<ResumenZ&>(c) = resumen;
    c.monto_declarado = redondear2(monto_declarado);
    // Declared minus expected: 3200 counted against 3200.50 expected gives -0.50, a shortage.
    c.diferencia = redondear2(monto_declarado - resumen.efectivo_esperado);

    c.cierre_id = static_cast<int>(db.insertar(
        QStringLiteral(
            "INSERT INTO cierres_caja (caja_id, fecha_cierre, cajero_id, monto_apertura, ventas_efectivo, "
            "ventas_tarjeta, ventas_cta_cte, total_ventas, cant_tickets, efectivo_esperado, monto_declarado, "
            "diferencia) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {caja_id, marca_de_tiempo_ahora(), resumen.cajero_id ? QVariant(*resumen.cajero_id) : QVariant(),
         resumen.monto_apertura, resumen.ventas_efectivo, resumen.ventas_tarjeta, resumen.ventas_cta_cte,
         resumen.total_ventas, resumen.cant_tickets, resumen.efectivo_esperado, c.monto_declarado, c.diferencia}));
    db.exec(QStringLiteral("UPDATE cajas SET estado = ? WHERE id = ?"), {QLatin1String(CAJA_CERRADA), caja_id});
    // The before and after values of this entry hold the expected and the declared cash, so the
    // trail shows both sides of the difference.
    auditar(db, {QStringLiteral("caja_cierre_z"), QStringLiteral("caja"), caja_id,
                 QStringLiteral("Cierre Z de la caja #%1: diferencia %2")
                     .arg(caja_id)
                     .arg(QString::number(c.diferencia, 'f', 2)),
                 QString::number(resumen.efectivo_esperado, 'f', 2), QString::number(c.monto_declarado, 'f', 2)});
    tx.commit();
    return c;
}

// Combines two sources: the stored row gives the amounts as they were closed, and a fresh summary
// gives what the row lacks, such as the breakdowns by voucher and by method. The base is assigned
// first and the stored figures overwrite it; the other way round they would be lost. With several
// rows for a register the newest is used.
std::optional<CierreGuardado> cierre_guardado(Db& db, int caja_id) {
    const auto fila = db.registro(
        QStringLiteral("SELECT id, fecha_cierre, cajero_id, monto_apertura, ventas_efectivo, ventas_tarjeta, "
                       "ventas_cta_cte, total_ventas, cant_tickets, efectivo_esperado, monto_declarado, diferencia "
                       "FROM cierres_caja WHERE caja_id = ? ORDER BY id DESC LIMIT 1"),
        {caja_id});
    if (!fila) return std::nullopt;
    const auto resumen = calcular_resumen_z(db, caja_id);
    if (!resumen) return std::nullopt;
    const Registro& f = *fila;
    CierreGuardado g;
    CierreCaja& c = g.cierre;
    // Opening time, cashier's name and the vouchers come from the register and its sales,
    // which a closed register no longer changes; the figures are the ones stored.
    static_cast<ResumenZ&>(c) = *resumen;
    c.ventas_en_espera = 0;  // today's count, not the closing's: not kept with it
    c.cierre_id = f.entero32("id");
    g.fecha_cierre = QDateTime::fromString(f.texto("fecha_cierre"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // An unreadable time falls back to now, so the report can still be printed and its file named,
    // though with the present time.
    if (!g.fecha_cierre.isValid()) g.fecha_cierre = QDateTime::currentDateTime();
    c.cajero_id = f.entero_o_nulo("cajero_id");
    c.monto_apertura = f.real("monto_apertura");
    c.ventas_efectivo = f.real("ventas_efectivo");
    c.ventas_tarjeta = f.real("ventas_tarjeta");
    c.ventas_cta_cte = f.real("ventas_cta_cte");
    c.total_ventas = f.real("total_ventas");
    c.cant_tickets = f.entero32("cant_tickets");
    c.efectivo_esperado = f.real("efectivo_esperado");
    c.monto_declarado = f.real("monto_declarado");
    c.diferencia = f.real("diferencia");
    return g;
}

void anotar_ingreso(Db& db, const Cajero& cajero) {
    auditar_solo(db, {QStringLiteral("login"), QStringLiteral("cajero"), cajero.id,
                      QStringLiteral("Ingreso de %1 (%2)").arg(cajero.nombre, cajero.rol), std::nullopt, std::nullopt});
}

void anotar_informe_x(Db& db, int caja_id) {
    auditar_solo(db, {QStringLiteral("informe_x"), QStringLiteral("caja"), caja_id,
                      QStringLiteral("Informe X de la caja #%1").arg(caja_id), std::nullopt, std::nullopt});
}

// Goes by the order of the closings, not of the registers: if register 7 was closed after register
// 8, the answer is 7. A null id means nothing has been closed yet.
std::optional<int> ultima_caja_cerrada(Db& db) {
    const QVariant id = db.scalar(QStringLiteral("SELECT caja_id FROM cierres_caja ORDER BY id DESC LIMIT 1"));
    if (id.isNull()) return std::nullopt;
    return id.toInt();
}

// Works in whole cents so that equal amounts typed differently compare equal: "500 0.05;500.00"
// becomes 50000, 5, 50000, then 50000, 5 after sorting and removing repeats, and returns 500 and
// 0.05. One bad entry rejects the whole list instead of being skipped.
std::optional<std::vector<double>> leer_denominaciones(const QString& texto) {
    // The comma separates entries, so it cannot mark decimals: "0,05" reads as 0 and 05, and the 0
    // makes the list invalid.
    static const QRegularExpression separador(QStringLiteral("[,;\\s]+"));
    std::vector<long long> centavos;
    for (const QString& parte : texto.split(separador, Qt::SkipEmptyParts)) {
        bool ok = false;
        const double valor = parte.toDouble(&ok);  // C locale: the point is the decimal separator
        if (!ok || !std::isfinite(valor) || en_centavos(valor) <= 0 || valor > 1e9) return std::nullopt;
        centavos.push_back(en_centavos(valor));
    }
    if (centavos.empty()) return std::nullopt;
    std::sort(centavos.begin(), centavos.end(), std::greater<>());
    // unique only drops neighbouring repeats, so the sort has to come first.
    centavos.erase(std::unique(centavos.begin(), centavos.end()), centavos.end());
    std::vector<double> valores;
    for (const long long c : centavos) valores.push_back(static_cast<double>(c) / 100.0);
    return valores;
}

// The default list is dereferenced without a check, so DENOMINACIONES_POR_DEFECTO must stay a list
// that leer_denominaciones accepts.
std::vector<double> denominaciones(const ConfigMap& config) {
    if (const auto propias = leer_denominaciones(config_valor(config, clave::DENOMINACIONES))) return *propias;
    return *leer_denominaciones(QString::fromLatin1(DENOMINACIONES_POR_DEFECTO));
}

// ---------------------------------------------------------------- Z text

namespace {

constexpr int ANCHO_Z = 40;

}  // namespace

namespace {

// What the Z and the X share: the register, the sales, the movements and the expected cash.
void cuerpo_del_resumen(Renglones& r, const ResumenZ& c, const QString& simbolo) {
    auto dinero = [&](double x) { return fmt_moneda_pegado(x, simbolo); };
    r.simple();
    r.linea(QStringLiteral("VENTAS POR COMPROBANTE"));
    for (const VentasComprobante& v : c.por_comprobante)
        r.fila_monto_entera(QStringLiteral("  %1 (%2)").arg(v.tipo).arg(v.cantidad), dinero(v.total));
    r.simple();
    r.linea(QStringLiteral("VENTAS POR FORMA DE PAGO"));
    r.fila_monto_entera(QStringLiteral("  Efectivo"), dinero(c.ventas_efectivo));
    r.fila_monto_entera(QStringLiteral("  ") + c.rotulo_tarjeta(), dinero(c.ventas_tarjeta));
    r.fila_monto_entera(QStringLiteral("  Cta. Cte."), dinero(c.ventas_cta_cte));
    // The breakdown appears only when some method is neither cash, card nor account, because then
    // the single card line mixes several of them.
    if (c.con_otros_medios()) {
        r.simple();
        r.linea(QStringLiteral("POR MEDIO DE PAGO"));
        for (const VentasMedio& m : c.por_medio)
            r.fila_monto_entera(QStringLiteral("  %1 (%2)").arg(m.nombre).arg(m.cantidad), dinero(m.total));
        r.fila_monto_entera(QStringLiteral("  Total tarjetas"), dinero(c.total_tarjetas()));
        // Compared in cents, so a residue below a cent prints no row; a negative sum, meaning
        // discounts, still does.
        if (en_centavos(c.recargos_por_medio()) != 0)
            r.fila_monto_entera(QStringLiteral("  Recargos incluidos"), dinero(c.recargos_por_medio()));
    }
    if (c.cant_notas_credito > 0) {
        r.simple();
        r.linea(QStringLiteral("NOTAS DE CREDITO (%1), YA DESCONTADAS").arg(c.cant_notas_credito));
        r.fila_monto_entera(QStringLiteral("  Efectivo devuelto"), dinero(c.devuelto_efectivo));
        r.fila_monto_entera(QStringLiteral("  Tarjeta anulada"), dinero(c.devuelto_tarjeta));
        r.fila_monto_entera(QStringLiteral("  Cta. Cte. acreditada"), dinero(c.devuelto_cta_cte));
    }
    const TotalesMovimientos& m = c.movimientos;
    // Payments received on customer accounts are listed apart from the sales. The cash row is
    // printed even at zero, card and transfer only when they have an amount.
    if (m.cant_cobros_cuenta > 0) {
        r.simple();
        r.linea(QStringLiteral("Cobros de cuenta corriente (%1)").arg(m.cant_cobros_cuenta));
        r.fila_monto_entera(QStringLiteral("  Efectivo"), dinero(m.cobros_cuenta_efectivo));
        if (m.cobros_cuenta_tarjeta != 0.0)
            r.fila_monto_entera(QStringLiteral("  Tarjeta"), dinero(m.cobros_cuenta_tarjeta));
        if (m.cobros_cuenta_transferencia != 0.0)
            r.fila_monto_entera(QStringLiteral("  Transferencia"), dinero(m.cobros_cuenta_transferencia));
    }
    r.simple();
    r.fila_monto_entera(QStringLiteral("TOTAL VENTAS"), dinero(c.total_ventas));
    r.fila_monto_entera(QStringLiteral("Cantidad de tickets:"), QString::number(c.cant_tickets));
    if (c.comprobantes_pendientes > 0)
        r.fila_monto_entera(QStringLiteral("Sin autorizar por ARCA:"), QString::number(c.comprobantes_pendientes));
    if (c.ventas_en_espera > 0)
        r.fila_monto_entera(QStringLiteral("Ventas en espera:"), QString::number(c.ventas_en_espera));
    r.doble();
    r.linea(QStringLiteral("ARQUEO DE EFECTIVO"));
    r.fila_monto_entera(QStringLiteral("  Monto apertura"), dinero(c.monto_apertura));
    // From here on the rows explain the expected cash: opening plus cash sales, then the movements
    // that add or take away. Only the cash part of the account payments appears, since card and
    // transfer never reach the drawer.
    r.fila_monto_entera(QStringLiteral("  + Ventas efectivo"), dinero(c.ventas_efectivo));
    // Only the movements the register had: a shift without them reads as it always did.
    const std::pair<const char*, double> movimientos[] = {
        {"  + Ingresos", m.ingresos},
        {"  + Cobros cta. cte.", m.cobros_cuenta_efectivo},
        {"  - Retiros", m.retiros},
        {"  - Gastos", m.gastos},
        {"  - Pagos a proveedores", m.pagos_proveedor_efectivo},
    };
    // The amounts are printed as they come and the sign is in the caption, so a withdrawal of 300
    // reads as "- Retiros" with 300.
    for (const auto& [rotulo, importe] : movimientos)
        if (importe != 0.0) r.fila_monto_entera(QString::fromUtf8(rotulo), dinero(importe));
    r.fila_monto_entera(QStringLiteral("  = Efectivo esperado"), dinero(c.efectivo_esperado));
}

}  // namespace

// Takes a plain ResumenZ, so there is no declared amount and no difference to print: it stops at
// the expected cash, and the heading says the register is still open.
QString construir_informe_x_txt(const ResumenZ& c, const ConfigMap& config, const QDateTime& ahora) {
    Renglones r(ANCHO_Z);
    r.centrada(config_valor(config, clave::NOMBRE_NEGOCIO, QStringLiteral("Punto de Venta")).toUpper());
    r.centrada(QStringLiteral("INFORME X - LECTURA PARCIAL"));
    r.centrada(QStringLiteral("(la caja sigue abierta)"));
    r.doble();
    r.linea(QStringLiteral("Caja Nro:   %1").arg(c.caja_id));
    r.linea(QStringLiteral("Cajero:     %1").arg(c.cajero_nombre));
    r.linea(QStringLiteral("Apertura:   %1").arg(c.fecha_apertura));
    r.linea(QStringLiteral("Lectura:    %1").arg(ahora.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    cuerpo_del_resumen(r, c, simbolo_moneda(config));
    r.doble();
    return r.texto();
}

// Prints the same body as the X and adds the declared cash, the difference and the verdict of
// arqueo. The declared row goes directly after the expected one that ends the shared body, so a
// row added at the end of that body would come between them.
QString construir_resumen_z_txt(const CierreCaja& c, const ConfigMap& config, const QDateTime& ahora) {
    const QString simbolo = simbolo_moneda(config);
    auto dinero = [&](double x) { return fmt_moneda_pegado(x, simbolo); };
    // The amount rows of the Z are never cut: a long figure pushes past the width.
    Renglones r(ANCHO_Z);
    r.centrada(config_valor(config, clave::NOMBRE_NEGOCIO, QStringLiteral("Punto de Venta")).toUpper());
    r.centrada(QStringLiteral("RESUMEN Z - CIERRE DE CAJA"));
    r.doble();
    r.linea(QStringLiteral("Caja Nro:   %1").arg(c.caja_id));
    r.linea(QStringLiteral("Cajero:     %1").arg(c.cajero_nombre));
    r.linea(QStringLiteral("Apertura:   %1").arg(c.fecha_apertura));
    r.linea(QStringLiteral("Cierre:     %1").arg(ahora.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    cuerpo_del_resumen(r, c, simbolo);
    r.fila_monto_entera(QStringLiteral("  Efectivo declarado"), dinero(c.monto_declarado));
    r.simple();
    r.fila_monto_entera(QStringLiteral("DIFERENCIA"), dinero(c.diferencia));
    switch (arqueo(c.diferencia)) {
    case Arqueo::ok:
        r.centrada(QStringLiteral("  CAJA OK (sin diferencia)"));
        break;
    case Arqueo::sobrante:
        r.centrada(QStringLiteral("  SOBRANTE"));
        break;
    case Arqueo::faltante:
        r.centrada(QStringLiteral("  FALTANTE"));
        break;
    }
    r.doble();
    return r.texto();
}

// Uses one time for both the printed closing and the file name, so the two agree. The name joins
// the register and the time to the second, which keeps different registers apart. Returns the path
// only after the write; a failure leaves by exception.
QString exportar_resumen_z_txt(const CierreCaja& cierre, const ConfigMap& config, const QString& base_dir,
                               const QDateTime& ahora) {
    const QString carpeta = QDir(base_dir).filePath(QStringLiteral("cierres"));
    // mkpath also succeeds when the folder already exists, so only a real failure to create it
    // throws.
    if (!QDir().mkpath(carpeta)) {
        throw std::runtime_error(QStringLiteral("No se pudo crear la carpeta %1").arg(carpeta).toStdString());
    }
    const QString ruta = QDir(carpeta).filePath(QStringLiteral("ResumenZ_Caja%1_%2.txt")
                                                    .arg(cierre.caja_id)
                                                    .arg(ahora.toString(QStringLiteral("yyyyMMdd_HHmmss"))));
    escribir_archivo_entero(ruta, construir_resumen_z_txt(cierre, config, ahora).toUtf8());
    return ruta;
}

// Passes the stored closing time instead of the present one, so repeating the call gives the same
// file name and the same printed time while that stored time can be read. The database is only
// read; the register and its closing stay as they are.
QString reescribir_resumen_z(Db& db, int caja_id, const ConfigMap& config, const QString& base_dir) {
    const auto guardado = cierre_guardado(db, caja_id);
    if (!guardado) {
        throw Rechazo(QStringLiteral("Caja sin cierre"),
                      QStringLiteral("La caja #%1 no tiene un cierre guardado.").arg(caja_id));
    }
    return exportar_resumen_z_txt(guardado->cierre, config, base_dir, guardado->fecha_cierre);
}

}  // namespace pos
