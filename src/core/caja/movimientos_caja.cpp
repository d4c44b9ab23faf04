/*
 * Records money that enters or leaves a register outside of sales, and reads it back as a list, as
 * totals and as a printed voucher. Both registering functions open an immediate transaction, check
 * inside it whatever depends on the register's current state, insert through the same helper,
 * write an audit entry and commit last, so a Rechazo thrown on the way stores nothing. Kind and
 * means of payment are stored as words, and the readers translate them back through the
 * conversions kept here. The kind of a movement, not the sign of its amount, tells which way the
 * money went.
 */
#include "core/caja/movimientos_caja.h"

#include "core/base/auditoria.h"
#include "core/base/credenciales.h"
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/formato.h"
#include "core/base/texto_fijo.h"
#include "core/caja/caja.h"
#include "core/personas/cuentacorriente.h"

namespace pos {

namespace {

// The clave goes into the database and is compared again on reading, so changing one would leave
// rows already stored without a match. The nombre only appears in messages, audit texts and
// vouchers.
struct DatosTipo {
    TipoMovimientoCaja tipo;
    const char* clave;
    const char* nombre;
};
// The conversions in both directions walk this table, so a new enumerator needs its row here.
// Without one, datos() would fall back to the first row and the movement would be stored as
// "ingreso".
constexpr DatosTipo TIPOS[] = {
    {TipoMovimientoCaja::ingreso, "ingreso", "Ingreso"},
    {TipoMovimientoCaja::retiro, "retiro", "Retiro"},
    {TipoMovimientoCaja::gasto, "gasto", "Gasto"},
    {TipoMovimientoCaja::cobro_cuenta, "cobro_cuenta", "Cobro de cuenta corriente"},
    {TipoMovimientoCaja::pago_proveedor, "pago_proveedor", "Pago a proveedor"},
};

const DatosTipo& datos(TipoMovimientoCaja tipo) {
    for (const DatosTipo& d : TIPOS)
        if (d.tipo == tipo) return d;
    return TIPOS[0];
}

// Inverse of clave_medio. Any word other than the two tested, an empty one included, reads as
// cash.
MedioCobro medio_de_clave(const QString& clave) {
    if (clave == QLatin1String("tarjeta")) return MedioCobro::tarjeta;
    if (clave == QLatin1String("transferencia")) return MedioCobro::transferencia;
    return MedioCobro::efectivo;
}

// An empty QVariant stands for NULL, so an absent id stays distinct from an id of 0.
QVariant opcional(std::optional<int> v) { return v ? QVariant(*v) : QVariant(); }

// The cash the drawer should hold now, read inside the caller's unit of work.
double efectivo_en_cajon(Db& db, int caja_id) {
    // When there is no summary the drawer counts as empty, and exigir_efectivo_suficiente then
    // refuses any withdrawal of a cent or more.
    const auto resumen = calcular_resumen_z(db, caja_id);
    return resumen ? resumen->efectivo_esperado : 0.0;
}

// Both callers run this after their transaction has begun. Checked earlier, the register could
// still be closed from another terminal before the row is inserted.
void exigir_caja_abierta(Db& db, int caja_id) {
    if (!caja_sigue_abierta(db, caja_id)) {
        throw Rechazo(QStringLiteral("Caja cerrada"),
                      QStringLiteral("La caja #%1 ya fue cerrada (quizás desde otra terminal). Abrí una caja "
                                     "nueva con Archivo → Abrir caja y volvé a intentarlo.")
                          .arg(caja_id));
    }
}

void exigir_efectivo_suficiente(Db& db, int caja_id, double importe) {
    const double hay = efectivo_en_cajon(db, caja_id);
    // Compared in whole cents, because sums of doubles drift: 0.1 + 0.7 gives 0.7999999999999999,
    // and a plain comparison would refuse to take 0.80 out of it. Equal amounts pass, so the
    // drawer can be emptied completely.
    if (en_centavos(importe) > en_centavos(hay)) {
        throw Rechazo(QStringLiteral("Efectivo insuficiente"),
                      QStringLiteral("El cajón debería tener %1 en efectivo: no se pueden sacar %2.")
                          .arg(fmt_moneda(hay), fmt_moneda(importe)));
    }
}

// Opens no transaction of its own and relies on the caller's. The amount is rounded to cents here
// whichever caller it comes from, and the id of the new row is returned. The cta_cte_id ties the
// row to the account movement it belongs to; a plain cash movement has none.
int insertar(Db& db, int caja_id, TipoMovimientoCaja tipo, MedioCobro medio, double importe, const QString& motivo,
             std::optional<int> cajero_id, std::optional<int> autorizo_id, std::optional<int> cta_cte_id,
             const QString& fecha) {
    return static_cast<int>(
        db.insertar(QStringLiteral("INSERT INTO movimientos_caja (caja_id, fecha, tipo, medio, importe, motivo, "
                                   "cajero_id, autorizo_id, cta_cte_movimiento_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {caja_id, fecha, clave_movimiento(tipo), clave_medio(medio), redondear2(importe), motivo,
                     opcional(cajero_id), opcional(autorizo_id), opcional(cta_cte_id)}));
}

}  // namespace

QString clave_movimiento(TipoMovimientoCaja tipo) { return QString::fromLatin1(datos(tipo).clave); }
QString nombre_movimiento(TipoMovimientoCaja tipo) { return QString::fromUtf8(datos(tipo).nombre); }

// Empty when no row matches, and each reader decides what that means: movimientos_de_caja falls
// back to ingreso, while totales_movimientos leaves the group out.
std::optional<TipoMovimientoCaja> movimiento_de_clave(const QString& clave) {
    for (const DatosTipo& d : TIPOS)
        if (clave == QLatin1String(d.clave)) return d.tipo;
    return std::nullopt;
}

// Looks at the kind alone, not at the means of payment. A supplier paid by transfer also gives
// true, which is why registrar_pago_cuenta_en_caja tests for cash by itself.
bool saca_del_cajon(TipoMovimientoCaja tipo) {
    return tipo == TipoMovimientoCaja::retiro || tipo == TipoMovimientoCaja::gasto ||
           tipo == TipoMovimientoCaja::pago_proveedor;
}

// These words must stay equal to the ones medio_de_clave compares with. There is no default label,
// so a compiler that checks enum switches can point out an enumerator left without a case; such a
// value would come out as cash.
QString clave_medio(MedioCobro medio) {
    switch (medio) {
    case MedioCobro::tarjeta:
        return QStringLiteral("tarjeta");
    case MedioCobro::transferencia:
        return QStringLiteral("transferencia");
    case MedioCobro::efectivo:
        break;
    }
    return QStringLiteral("efectivo");
}

QString nombre_medio(MedioCobro medio) {
    switch (medio) {
    case MedioCobro::tarjeta:
        return QStringLiteral("Tarjeta");
    case MedioCobro::transferencia:
        return QStringLiteral("Transferencia");
    case MedioCobro::efectivo:
        break;
    }
    return QStringLiteral("Efectivo");
}

// The checks that need no database come first. Those that depend on the register, the drawer or
// the supervisor's role wait until the transaction holds the write lock.
MovimientoCaja registrar_movimiento_caja(Db& db, int caja_id, TipoMovimientoCaja tipo, double importe,
                                         const QString& motivo, std::optional<int> cajero_id,
                                         std::optional<int> autorizo_id) {
    // The other two kinds must also move a current account, which only
    // registrar_pago_cuenta_en_caja does. Accepting them here would change the drawer and leave
    // the account as it was.
    if (tipo != TipoMovimientoCaja::ingreso && tipo != TipoMovimientoCaja::retiro &&
        tipo != TipoMovimientoCaja::gasto) {
        throw Rechazo(QStringLiteral("Error"), QStringLiteral("Ese movimiento se registra desde su propia ventana."));
    }
    // Tested in cents: 0.004 is worth none and is refused, 0.01 is worth one and passes.
    if (en_centavos(importe) <= 0)
        throw Rechazo(QStringLiteral("Error"), QStringLiteral("El importe debe ser mayor a cero."));
    // An ingreso may come without an approver, but one that is given is still checked against the
    // database below.
    if (saca_del_cajon(tipo) && !autorizo_id) {
        throw Rechazo(
            QStringLiteral("Autorización requerida"),
            QStringLiteral("Un %1 necesita la autorización de un supervisor.").arg(nombre_movimiento(tipo).toLower()));
    }
    // Immediate mode takes the write lock now and not at the first write, so no other terminal can
    // close the register or take cash between these checks and the insert.
    Transaccion tx(db, Transaccion::Modo::inmediata);
    exigir_caja_abierta(db, caja_id);
    // With 500.00 expected in the drawer, asking for 500.01 compares 50001 with 50000 cents and is
    // refused.
    if (saca_del_cajon(tipo)) exigir_efectivo_suficiente(db, caja_id, importe);
    // The approver must be a supervisor now, not only when the window listed them.
    QString aprobo;
    if (autorizo_id) {
        const auto supervisor =
            db.registro(QStringLiteral("SELECT nombre, rol FROM cajeros WHERE id = ?"), {*autorizo_id});
        // Covers an id that is no longer in the table as well as a cashier who does not hold the
        // supervisor role.
        if (!supervisor || supervisor->texto("rol") != QLatin1String(ROL_SUPERVISOR))
            throw Rechazo(QStringLiteral("Autorización requerida"),
                          QStringLiteral("Quien autoriza el movimiento debe ser un supervisor."));
        aprobo = supervisor->texto("nombre");
    }
    // The medio field keeps its default, cash, which is also what insertar receives below.
    MovimientoCaja m;
    m.caja_id = caja_id;
    // Taken once and passed on to insertar, so the returned movement and the stored row carry the
    // same moment.
    m.fecha = marca_de_tiempo_ahora();
    m.tipo = tipo;
    // Rounded before use, so the row, the audit entry and the returned movement agree to the cent.
    m.importe = redondear2(importe);
    m.motivo = motivo.trimmed();
    m.cajero_id = cajero_id;
    m.autorizo_id = autorizo_id;
    m.id = insertar(db, caja_id, tipo, MedioCobro::efectivo, m.importe, m.motivo, cajero_id, autorizo_id, std::nullopt,
                    m.fecha);
    // The supervisor given to this call wins; without one, the approval the actor already carries
    // is passed on. It has to be a named object: an unnamed temporary would be destroyed before
    // auditar runs.
    const ConAprobacion aprobacion(db, autorizo_id ? autorizo_id : db.actor().aprobo_id,
                                   autorizo_id ? aprobo : db.actor().aprobo);
    auditar(db, {QStringLiteral("movimiento_caja"), QStringLiteral("caja"), caja_id,
                 QStringLiteral("%1 en la caja #%2: %3").arg(nombre_movimiento(tipo)).arg(caja_id).arg(m.motivo),
                 std::nullopt, QString::number(m.importe, 'f', 2)});
    tx.commit();
    return m;
}

void registrar_pago_cuenta_en_caja(Db& db, const QString& entidad_tipo, int entidad_id, double importe,
                                   MedioCobro medio, std::optional<int> caja_id, std::optional<int> cajero_id) {
    // Every other entity type is handled as a customer, in the texts, the kind of movement and the
    // audit entry.
    const bool proveedor = entidad_tipo == QLatin1String(TIPO_PROVEEDOR);
    // The account is written before the drawer is checked. That order depends on everything being
    // one transaction: a Rechazo thrown further down undoes the account movement too.
    Transaccion tx(db, Transaccion::Modo::inmediata);
    // The amount against the balance first: the drawer is the last thing to say no.
    const int cta_cte_id = registrar_pago_cuenta(db, entidad_tipo, entidad_id, importe, nombre_medio(medio));
    if (medio == MedioCobro::efectivo && !caja_id) {
        throw Rechazo(QStringLiteral("Caja cerrada"),
                      proveedor ? QStringLiteral("No hay una caja abierta en esta terminal: un pago en efectivo sale "
                                                 "del cajón y se cuenta en su cierre. Abrí la caja con Archivo → "
                                                 "Abrir caja, o registrá el pago con otro medio.")
                                : QStringLiteral("No hay una caja abierta en esta terminal: un cobro en efectivo entra "
                                                 "en el cajón y se cuenta en su cierre. Abrí la caja con Archivo → "
                                                 "Abrir caja, o registrá el pago con otro medio."));
    }
    // A card or a transfer does not need the drawer: a register closed meanwhile leaves it out.
    const int caja = caja_id.value_or(0);
    // The id is tested first, so the 0 put in place of a missing one is not looked up.
    const bool con_caja = caja_id && caja_sigue_abierta(db, caja);
    // A cash payment reaches this point with an id, but its register may have been closed since.
    // That case throws here, so cash that gets past this block always finds con_caja true.
    if (medio == MedioCobro::efectivo) {
        exigir_caja_abierta(db, caja);
        if (proveedor) exigir_efectivo_suficiente(db, caja, importe);
    }
    // A customer paying 1500 by card with the register open leaves a cobro_cuenta row with medio
    // "tarjeta". With no open register only the account movement and the audit entry are stored.
    if (con_caja) {
        insertar(db, caja, proveedor ? TipoMovimientoCaja::pago_proveedor : TipoMovimientoCaja::cobro_cuenta, medio,
                 importe, {}, cajero_id, std::nullopt, cta_cte_id, marca_de_tiempo_ahora());
    }
    auditar(db, {proveedor ? QStringLiteral("pago_proveedor") : QStringLiteral("pago_cta_cte"),
                 proveedor ? QStringLiteral("proveedor") : QStringLiteral("cliente"), entidad_id,
                 QStringLiteral("%1 de cuenta corriente (%2)")
                     .arg(proveedor ? QStringLiteral("Pago") : QStringLiteral("Cobro"), nombre_medio(medio)),
                 std::nullopt, QString::number(importe, 'f', 2)});
    tx.commit();
}

// Ordered by id, which follows the order of insertion even when several movements share a
// timestamp.
std::vector<MovimientoCaja> movimientos_de_caja(Db& db, int caja_id) {
    std::vector<MovimientoCaja> lista;
    for (const Registro& f :
         db.registros(QStringLiteral("SELECT id, caja_id, fecha, tipo, medio, importe, motivo, cajero_id, "
                                     "autorizo_id FROM movimientos_caja WHERE caja_id = ? ORDER BY id"),
                      {caja_id})) {
        MovimientoCaja m;
        m.id = f.entero32("id");
        m.caja_id = f.entero32("caja_id");
        m.fecha = f.texto("fecha");
        m.tipo = movimiento_de_clave(f.texto("tipo")).value_or(TipoMovimientoCaja::ingreso);
        m.medio = medio_de_clave(f.texto("medio"));
        m.importe = f.real("importe");
        m.motivo = f.texto("motivo");
        m.cajero_id = f.entero_o_nulo("cajero_id");
        m.autorizo_id = f.entero_o_nulo("autorizo_id");
        lista.push_back(m);
    }
    return lista;
}

// The database returns one row per pair of kind and means. Account collections of 100 and 250 in
// cash and 80 by card arrive as (2, 350) and (1, 80), and end as a count of 3, 350 in cash and 80
// by card.
TotalesMovimientos totales_movimientos(Db& db, int caja_id) {
    TotalesMovimientos t;
    for (const Registro& f : db.registros(QStringLiteral("SELECT tipo, medio, COUNT(*) AS cant, "
                                                         "COALESCE(SUM(importe), 0.0) AS suma FROM movimientos_caja "
                                                         "WHERE caja_id = ? GROUP BY tipo, medio"),
                                          {caja_id})) {
        const auto tipo = movimiento_de_clave(f.texto("tipo"));
        const MedioCobro medio = medio_de_clave(f.texto("medio"));
        const int cantidad = f.entero32("cant");
        // A sum of doubles can keep a tiny residue, and hay() compares the totals with exactly
        // 0.0, so each group is rounded before it is added.
        const double suma = redondear2(f.real("suma"));
        if (!tipo) continue;
        switch (*tipo) {
        // The means is not looked at for ingreso, retiro and gasto, because
        // registrar_movimiento_caja stores those three as cash.
        case TipoMovimientoCaja::ingreso:
            t.ingresos += suma;
            break;
        case TipoMovimientoCaja::retiro:
            t.retiros += suma;
            break;
        case TipoMovimientoCaja::gasto:
            t.gastos += suma;
            break;
        case TipoMovimientoCaja::cobro_cuenta:
            t.cant_cobros_cuenta += cantidad;
            if (medio == MedioCobro::efectivo) t.cobros_cuenta_efectivo += suma;
            if (medio == MedioCobro::tarjeta) t.cobros_cuenta_tarjeta += suma;
            if (medio == MedioCobro::transferencia) t.cobros_cuenta_transferencia += suma;
            break;
        case TipoMovimientoCaja::pago_proveedor:
            // Every supplier payment is counted, but only cash ones add to an amount, since only
            // they lower neto_efectivo().
            t.cant_pagos_proveedor += cantidad;
            if (medio == MedioCobro::efectivo) t.pagos_proveedor_efectivo += suma;
            break;
        }
    }
    return t;
}

// Works from its arguments alone, without the database. The names are passed in because the
// movement holds just the ids of the cashier and the approver.
QString comprobante_movimiento_txt(const MovimientoCaja& m, const QString& negocio, const QString& simbolo,
                                   const QString& cajero, const QString& autorizo) {
    Renglones r(40);
    r.centrada(negocio.toUpper());
    r.centrada(QStringLiteral("MOVIMIENTO DE CAJA"));
    r.doble();
    r.linea(QStringLiteral("Tipo:     %1").arg(nombre_movimiento(m.tipo).toUpper()));
    r.linea(QStringLiteral("Caja Nro: %1").arg(m.caja_id));
    r.linea(QStringLiteral("Fecha:    %1").arg(m.fecha));
    r.linea(QStringLiteral("Cajero:   %1").arg(cajero));
    // An empty approver or reason drops its whole line, so the voucher shows no label without a
    // value.
    if (!autorizo.isEmpty()) r.linea(QStringLiteral("Autorizó: %1").arg(autorizo));
    if (!m.motivo.isEmpty()) r.linea(QStringLiteral("Motivo:   %1").arg(m.motivo));
    r.simple();
    r.fila_monto_entera(QStringLiteral("IMPORTE"), fmt_moneda_pegado(m.importe, simbolo));
    r.doble();
    r.linea(QString());
    r.linea(QStringLiteral("Firma: ______________________________"));
    return r.texto();
}

}  // namespace pos
