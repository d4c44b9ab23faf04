/*
 * Keeps the shop's payment methods in the database and works out what is charged with them.
 * Methods are checked and written together with their instalment plans, and opciones_de_pago turns
 * them into single ways to pay. calcular_cobro splits a sale's total over the ways asked for,
 * leaves the rest to cash and adds each way's surcharge, in whole cents. The payment lines it
 * returns are what the naming, summing and inserting functions take, and pagos_de_venta and
 * pagos_de_notas read stored lines back in the same shape for returns.
 */
#include "core/ventas/medios_pago.h"

#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/formato.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Medios de pago");

// Used both as the limit in validar and as the figure in its message, so the two change together.
constexpr int CUOTAS_MAXIMAS = 72;

struct Tipo {
    TipoMedioPago tipo;
    // Stored in the `tipo` column and matched exactly: with a key changed here, rows already saved
    // under the old one would read back as `otro`.
    const char* clave;
    const char* nombre;
};

// Searched in both directions, by type and by key. The keys of debit and credit are also written
// out in the SQL of opcion_para_tarjeta and must match the ones here.
const Tipo TIPOS[] = {
    {TipoMedioPago::efectivo, "efectivo", "Efectivo"},
    {TipoMedioPago::cuenta_corriente, "cuenta_corriente", "Cuenta corriente"},
    {TipoMedioPago::debito, "debito", "Débito"},
    {TipoMedioPago::credito, "credito", "Crédito"},
    {TipoMedioPago::transferencia, "transferencia", "Transferencia"},
    {TipoMedioPago::qr, "qr", "QR / billetera"},
    {TipoMedioPago::otro, "otro", "Otro"},
};

// The one of each a shop always has.
bool es_fijo(TipoMedioPago t) { return t == TipoMedioPago::efectivo || t == TipoMedioPago::cuenta_corriente; }

// Takes a row of SQL_MEDIOS. A type key not in TIPOS becomes `otro` instead of failing, and the
// plans stay empty until leer_planes fills them.
MedioPago medio_de(const Registro& f) {
    MedioPago m;
    m.id = f.entero32("id");
    m.nombre = f.texto("nombre");
    m.tipo = tipo_de_clave(f.texto("tipo")).value_or(TipoMedioPago::otro);
    m.activo = f.entero("activo") != 0;
    m.recargo = f.real("recargo");
    m.pide_referencia = f.entero("pide_referencia") != 0;
    m.abre_cajon = f.entero("abre_cajon") != 0;
    m.usado = f.entero("usado") != 0;
    return m;
}

// Ends without a space, so whatever is appended has to begin with one. `usado` is worked out on
// each read: one payment row is enough, and a credit note's rows count too.
const char* const SQL_MEDIOS =
    "SELECT m.id, m.nombre, m.tipo, m.activo, m.recargo, m.pide_referencia, m.abre_cajon, "
    "CASE WHEN EXISTS (SELECT 1 FROM pagos_venta p WHERE p.medio_id = m.id) THEN 1 ELSE 0 END AS usado "
    "FROM medios_pago m";

// Appends to `planes`, so it expects them empty, as medio_de leaves them.
void leer_planes(Db& db, MedioPago& m) {
    for (const Registro& p : db.registros(
             QStringLiteral("SELECT cuotas, recargo FROM planes_cuotas WHERE medio_id = ? ORDER BY cuotas"), {m.id}))
        m.planes.push_back({p.entero32("cuotas"), p.real("recargo")});
}

// Always throws, so in validar whatever follows a failed check never runs and the first problem
// found is the one reported.
void rechazar(const QString& texto, const char* campo) { throw DatoRechazado(TITULO, texto, QLatin1String(campo)); }

// Must run inside the caller's transaction: its uniqueness checks read the table, and another till
// could otherwise write between the check and the save. A new method comes with id 0.
void validar(Db& db, const MedioPago& m) {
    const QString nombre = m.nombre.trimmed();
    if (nombre.isEmpty()) rechazar(QStringLiteral("Escribí el nombre del medio de pago."), "nombre");
    const QVariant otro_con_nombre =
        db.scalar(QStringLiteral("SELECT id FROM medios_pago WHERE %1 AND id <> ?")
                      .arg(db.dialecto().igual_sin_mayusculas(QStringLiteral("nombre"), QStringLiteral("?"))),
                  {nombre, m.id});
    // The search ignores letter case and leaves out the method's own row, so saving it again under
    // the same name passes.
    if (!otro_con_nombre.isNull())
        rechazar(QStringLiteral("Ya hay un medio de pago llamado «%1».").arg(nombre), "nombre");
    // NaN compares false against both bounds, so it needs the isfinite test. The lower bound is
    // open: −99.99 passes, while −100 would make the part free.
    if (!std::isfinite(m.recargo) || m.recargo <= -100 || m.recargo > 100)
        rechazar(QStringLiteral("El recargo va de −99,99 % (un descuento) a 100 %."), "recargo");
    if (es_fijo(m.tipo)) {
        const QVariant ya = db.scalar(QStringLiteral("SELECT id FROM medios_pago WHERE tipo = ? AND id <> ?"),
                                      {clave_tipo(m.tipo), m.id});
        if (!ya.isNull())
            rechazar(QStringLiteral("El comercio ya tiene su medio «%1».").arg(nombre_tipo(m.tipo)), "tipo");
        if (!m.activo)
            rechazar(QStringLiteral("«%1» siempre está disponible: no se puede desactivar.").arg(nombre), "activo");
    }
    if (m.tipo == TipoMedioPago::credito && m.planes.empty())
        rechazar(QStringLiteral("Una tarjeta de crédito necesita al menos un plan (por ejemplo, 1 cuota sin recargo)."),
                 "planes");
    // A way of payment is told apart by method id and number of instalments (saldos_de_pago
    // matches on those two), so two plans with the same number under one method could not be kept
    // separate.
    std::set<int> cuotas;
    for (const PlanCuotas& p : m.planes) {
        if (p.cuotas < 1 || p.cuotas > CUOTAS_MAXIMAS)
            rechazar(QStringLiteral("Las cuotas de un plan van de 1 a %1.").arg(CUOTAS_MAXIMAS), "planes");
        if (!cuotas.insert(p.cuotas).second)
            rechazar(QStringLiteral("Hay dos planes de %1 cuotas.").arg(p.cuotas), "planes");
        if (!std::isfinite(p.recargo) || p.recargo <= -100 || p.recargo > 100)
            rechazar(QStringLiteral("El recargo del plan de %1 cuotas va de −99,99 % a 100 %.").arg(p.cuotas),
                     "planes");
    }
}

QString planes_texto(const std::vector<PlanCuotas>& planes) {
    QStringList r;
    for (const PlanCuotas& p : planes) r << QStringLiteral("%1 cuotas %2 %").arg(p.cuotas).arg(fmt_cantidad(p.recargo));
    return r.join(QStringLiteral(", "));
}

// The audit entry's text for a method. guardar_medio_pago writes it for the state before and
// after, which is why the plans must be in the same order in both.
QString resumen(const MedioPago& m) {
    QString s =
        QStringLiteral("%1 (%2), recargo %3 %").arg(m.nombre.trimmed(), nombre_tipo(m.tipo), fmt_cantidad(m.recargo));
    if (!m.planes.empty()) s += QStringLiteral(", planes: ") + planes_texto(m.planes);
    if (!m.activo) s += QStringLiteral(", inactivo");
    return s;
}

}  // namespace

QString clave_tipo(TipoMedioPago tipo) {
    for (const Tipo& t : TIPOS)
        if (t.tipo == tipo) return QLatin1String(t.clave);
    return QStringLiteral("otro");
}

// The match is exact, letter case included. An unknown key gives nothing, and the row readers here
// then choose `otro`.
std::optional<TipoMedioPago> tipo_de_clave(const QString& clave) {
    for (const Tipo& t : TIPOS)
        if (clave == QLatin1String(t.clave)) return t.tipo;
    return std::nullopt;
}

QString nombre_tipo(TipoMedioPago tipo) {
    for (const Tipo& t : TIPOS)
        if (t.tipo == tipo) return QString::fromUtf8(t.nombre);
    return QStringLiteral("Otro");
}

// Leaves out cash and the customer account, the two types es_fijo names, because validar refuses a
// second method of either.
const std::vector<TipoMedioPago>& tipos_agregables() {
    static const std::vector<TipoMedioPago> tipos = {TipoMedioPago::debito, TipoMedioPago::credito,
                                                     TipoMedioPago::transferencia, TipoMedioPago::qr,
                                                     TipoMedioPago::otro};
    return tipos;
}

// Not the same question as columna_de: there transfers, QR and `otro` also count in the card
// column.
bool es_tarjeta(TipoMedioPago tipo) { return tipo_es_tarjeta(clave_tipo(tipo)); }

// Binding 0 makes the WHERE true for every row, so one statement serves both the full list and the
// active one.
std::vector<MedioPago> listar_medios_pago(Db& db, bool solo_activos) {
    std::vector<MedioPago> r;
    for (const Registro& f : db.registros(
             QLatin1String(SQL_MEDIOS) + QStringLiteral(" WHERE (? = 0 OR m.activo = 1) ORDER BY m.orden, m.id"),
             {solo_activos ? 1 : 0}))
        r.push_back(medio_de(f));
    for (MedioPago& m : r) leer_planes(db, m);
    return r;
}

std::optional<MedioPago> medio_pago(Db& db, int id) {
    const auto f = db.registro(QLatin1String(SQL_MEDIOS) + QStringLiteral(" WHERE m.id = ?"), {id});
    if (!f) return std::nullopt;
    MedioPago m = medio_de(*f);
    leer_planes(db, m);
    return m;
}

// Id 0 inserts and any other id updates; the id of the saved row is returned. Checks, write, plans
// and audit entry share one transaction, and the commit comes last.
int guardar_medio_pago(Db& db, const MedioPago& medio) {
    MedioPago m = medio;
    // The same order leer_planes reads them in, so the audit texts before and after differ only
    // where the plans do.
    std::sort(m.planes.begin(), m.planes.end(), [](const auto& a, const auto& b) { return a.cuotas < b.cuotas; });
    Transaccion tx(db, Transaccion::Modo::inmediata);
    validar(db, m);
    // Stays empty for a new method; further down that is what tells an addition from a change in
    // the audit entry.
    std::optional<MedioPago> antes;
    if (m.id != 0) {
        antes = medio_pago(db, m.id);
        if (!antes) throw Rechazo(TITULO, QStringLiteral("El medio de pago ya no existe."));
        // Stored payments take their type from the method's current row. Turning a used debit
        // method into cash would move its past card payments to the cash column when a return
        // reads them.
        if (antes->tipo != m.tipo && antes->usado)
            rechazar(QStringLiteral("«%1» ya se usó en ventas: su tipo no puede cambiar.").arg(antes->nombre), "tipo");
    }
    // In the order of the first six placeholders of both statements below; the update adds the id
    // as the seventh.
    const QVariantList valores = {m.nombre.trimmed(), clave_tipo(m.tipo),        m.activo ? 1 : 0,
                                  m.recargo,          m.pide_referencia ? 1 : 0, m.abre_cajon ? 1 : 0};
    int id = m.id;
    if (id == 0) {
        // The new method goes last in the list: one past the highest `orden`, or 1 when the table
        // is empty.
        id = static_cast<int>(db.insertar(
            QStringLiteral(
                "INSERT INTO medios_pago (nombre, tipo, activo, recargo, pide_referencia, abre_cajon, orden) "
                "VALUES (?, ?, ?, ?, ?, ?, (SELECT COALESCE(max(orden), 0) + 1 FROM medios_pago))"),
            valores));
    } else {
        db.exec(
            QStringLiteral("UPDATE medios_pago SET nombre = ?, tipo = ?, activo = ?, recargo = ?, pide_referencia = "
                           "?, abre_cajon = ? WHERE id = ?"),
            valores + QVariantList{id});
        // Plans are replaced as a whole rather than compared. Payments already recorded keep their
        // own instalments and percentage, so reading them does not depend on these rows.
        db.exec(QStringLiteral("DELETE FROM planes_cuotas WHERE medio_id = ?"), {id});
    }
    for (const PlanCuotas& p : m.planes)
        db.exec(QStringLiteral("INSERT INTO planes_cuotas (medio_id, cuotas, recargo) VALUES (?, ?, ?)"),
                {id, p.cuotas, p.recargo});
    m.id = id;
    auditar(db, {antes ? QStringLiteral("medio_pago_cambio") : QStringLiteral("medio_pago_alta"),
                 QStringLiteral("medio_pago"), id, m.nombre.trimmed(),
                 antes ? std::optional<QString>(resumen(*antes)) : std::nullopt, resumen(m)});
    tx.commit();
    return id;
}

// The method is read inside the immediate transaction, so a sale at another till cannot start
// using it between the check and the delete.
void eliminar_medio_pago(Db& db, int id) {
    Transaccion tx(db, Transaccion::Modo::inmediata);
    const auto m = medio_pago(db, id);
    if (!m) throw Rechazo(TITULO, QStringLiteral("El medio de pago ya no existe."));
    if (const auto motivo = motivo_para_no_eliminar(*m)) throw Rechazo(TITULO, *motivo);
    if (db.query_one(QStringLiteral("SELECT 1 FROM promociones WHERE medio_id = ? LIMIT 1"), {id}))
        throw Rechazo(
            TITULO,
            QStringLiteral("Hay promociones que piden pagar con «%1»: cambialas o eliminalas antes.").arg(m->nombre));
    db.exec(QStringLiteral("DELETE FROM planes_cuotas WHERE medio_id = ?"), {id});
    db.exec(QStringLiteral("DELETE FROM medios_pago WHERE id = ?"), {id});
    auditar(db, {QStringLiteral("medio_pago_baja"), QStringLiteral("medio_pago"), id, m->nombre, resumen(*m),
                 std::nullopt});
    tx.commit();
}

// No value means this check does not object. It relies on `usado` as read from the database, and
// it does not look at promotions, which eliminar_medio_pago checks separately.
std::optional<QString> motivo_para_no_eliminar(const MedioPago& m) {
    if (es_fijo(m.tipo)) return QStringLiteral("«%1» siempre está disponible: no se puede eliminar.").arg(m.nombre);
    if (m.usado)
        return QStringLiteral(
                   "«%1» ya se usó en ventas y queda en su historia: desactivalo para que no se ofrezca "
                   "más.")
            .arg(m.nombre);
    return std::nullopt;
}

// A negative percentage gives a negative surcharge, that is a discount: 200 at −5 % gives −10.
double recargo_de_parte(const PartePago& parte) { return redondear2(parte.base * parte.recargo_pct / 100.0); }

// Each surcharge is rounded on its own, as on the payment lines. Two parts of 10.04 at 10 % give
// 1.00 each and a total of 22.08; 10 % of their sum would give 22.09.
double total_con_recargos(const std::vector<PartePago>& partes) {
    double total = 0;
    for (const PartePago& p : partes) total += redondear2(p.base) + recargo_de_parte(p);
    return redondear2(total);
}

// ---------------------------------------------------------------- ways to pay

QString OpcionPago::nombre() const { return nombre_medio_pago(medio, cuotas); }

namespace {
// The sign is written apart from the absolute value. Zero would get the minus, so
// nombre_con_recargo leaves out an own surcharge of zero.
QString con_signo(double pct) {
    return QStringLiteral("%1%2 %").arg(pct > 0 ? QStringLiteral("+") : QStringLiteral("−"),
                                        fmt_cantidad(std::abs(pct)));
}
}  // namespace

QString OpcionPago::nombre_con_recargo() const {
    // `recargo_pct` is already net of the promotion, so adding the promotion back gives the way's
    // own surcharge: −5 with a promotion of 15 shows as +10 % and a promotion of −15 %.
    const double propio = redondear2(recargo_pct + promocion_pct);
    QStringList partes;
    if (propio != 0) partes << con_signo(propio);
    if (promocion_id) partes << QStringLiteral("promoción ") + con_signo(-promocion_pct);
    if (partes.isEmpty()) return nombre();
    return QStringLiteral("%1 (%2)").arg(nombre(), partes.join(QStringLiteral(", ")));
}

// A credit method yields one way per plan, with the plan's surcharge in place of the method's, so
// plans of 1, 3 and 6 instalments give three ways. Plans on any other type are ignored. Nothing is
// filtered by `activo`: the caller passes the methods it wants offered.
std::vector<OpcionPago> opciones_de_pago(const std::vector<MedioPago>& medios) {
    std::vector<OpcionPago> r;
    for (const MedioPago& m : medios) {
        OpcionPago o{m.id, m.nombre, m.tipo, std::nullopt, m.recargo, m.pide_referencia, m.abre_cajon};
        if (m.tipo != TipoMedioPago::credito || m.planes.empty()) {
            r.push_back(o);
            continue;
        }
        for (const PlanCuotas& p : m.planes) {
            o.cuotas = p.cuotas;
            o.recargo_pct = p.recargo;
            r.push_back(o);
        }
    }
    return r;
}

// The card column is the default: debit, credit, transfer, QR and `otro` all land there, as would
// a type added later.
ColumnaPago columna_de(TipoMedioPago tipo) {
    if (tipo == TipoMedioPago::efectivo) return ColumnaPago::efectivo;
    if (tipo == TipoMedioPago::cuenta_corriente) return ColumnaPago::cta_cte;
    return ColumnaPago::tarjeta;
}

double LineaPago::cobrado() const { return redondear2(importe + recargo); }

// Adding the saving back gives the way's own surcharge without its promotion, and its sign picks
// the word. When that money rounds to zero, the percentage decides instead.
QString texto_recargo(const LineaPago& l) {
    const double pct = redondear2(l.opcion.recargo_pct + l.opcion.promocion_pct);
    const double propio = l.recargo + l.ahorro;
    const bool descuento = propio < 0 || (en_centavos(propio) == 0 && pct < 0);
    return QStringLiteral("%1 %2 %3 %")
        .arg(descuento ? QStringLiteral("Descuento") : QStringLiteral("Recargo"), l.opcion.nombre(),
             fmt_cantidad(std::abs(pct)));
}

// The rows add up to the line's surcharge. With a surcharge of −5 and a saving of 15 they are +10
// for the way and −15 for the promotion. Rows of zero are left out, so the result may be empty.
std::vector<FilaRecargo> filas_de_recargo(const LineaPago& l) {
    std::vector<FilaRecargo> r;
    const long long ahorro = l.opcion.promocion_id ? en_centavos(l.ahorro) : 0;
    const long long propio = en_centavos(l.recargo) + ahorro;
    if (propio != 0) r.push_back({texto_recargo(l), de_centavos(propio)});
    if (ahorro != 0) r.push_back({l.opcion.promocion, -de_centavos(ahorro)});
    return r;
}

// A name is listed once however many lines carry it, and the last is joined with " y ". With no
// lines, as for a sale of zero, the answer is "Efectivo".
QString forma_de_pago(const std::vector<LineaPago>& lineas) {
    QStringList partes;
    for (const LineaPago& l : lineas) {
        const QString nombre = l.opcion.tipo == TipoMedioPago::efectivo           ? QStringLiteral("Efectivo")
                               : l.opcion.tipo == TipoMedioPago::cuenta_corriente ? QStringLiteral("Cta. Cte.")
                                                                                  : l.opcion.nombre();
        if (!partes.contains(nombre)) partes << nombre;
    }
    if (partes.isEmpty()) return QStringLiteral("Efectivo");
    const QString ultima = partes.takeLast();
    return partes.isEmpty() ? ultima : partes.join(QStringLiteral(", ")) + QStringLiteral(" y ") + ultima;
}

// Adds what each line charged, surcharge included, so the three sums together match the total of
// calcular_cobro.
SumasPorColumna sumar_por_columna(const std::vector<LineaPago>& lineas) {
    long long efectivo = 0, tarjeta = 0, cta_cte = 0;
    for (const LineaPago& l : lineas) {
        const long long c = en_centavos(l.cobrado());
        switch (columna_de(l.opcion.tipo)) {
        case ColumnaPago::efectivo:
            efectivo += c;
            break;
        case ColumnaPago::tarjeta:
            tarjeta += c;
            break;
        case ColumnaPago::cta_cte:
            cta_cte += c;
            break;
        }
    }
    // Filled by position: cash, card, account. RepartoPago in devoluciones.cpp starts with the
    // account instead.
    return {de_centavos(efectivo), de_centavos(tarjeta), de_centavos(cta_cte)};
}

// Discounts subtract. calcular_devolucion takes this sum out of a note's adjustment to leave the
// sale's own discount or surcharge.
double suma_recargos(const std::vector<LineaPago>& lineas) {
    long long c = 0;
    for (const LineaPago& l : lineas) c += en_centavos(l.recargo);
    return de_centavos(c);
}

bool abre_el_cajon(const std::vector<LineaPago>& lineas) {
    return std::any_of(lineas.begin(), lineas.end(),
                       [](const LineaPago& l) { return l.opcion.abre_cajon && en_centavos(l.cobrado()) != 0; });
}

namespace {
// What the way's promotion took off the part: its own surcharge without the promotion less the
// one it has, each rounded once as every surcharge is (so the rows on the ticket add up).
// The surcharge of part `l` and, for a promoted way, what its promotion takes off: the way's own
// surcharge on the part, less the promotion's percentage of the part (of what is left of the
// promotion's cap, when it does not combine), each rounded once.
struct TopesDePromocion {
    std::vector<std::pair<int, long long>> quedan;  // promotion id, cents it may still take off
    // Returns how much of `base` the promotion applies to and uses up that much of its cap. With a
    // cap of 1000, parts of 700 and 500 get 700 and 300, and later ones nothing. The cap is taken
    // from the first way seen with that promotion and counts the amount paid, not the saving. A
    // way with a cap must have a promotion id.
    long long tomar(const OpcionPago& o, long long base) {
        if (!o.tope_promocion) return base;
        auto it = std::find_if(quedan.begin(), quedan.end(), [&](const auto& q) { return q.first == *o.promocion_id; });
        if (it == quedan.end()) it = quedan.insert(quedan.end(), {*o.promocion_id, en_centavos(*o.tope_promocion)});
        // std::clamp needs its lower bound not above the upper one, so `base` must not be
        // negative; calcular_cobro only builds parts of zero or more.
        const long long tomado = std::clamp(it->second, 0LL, base);
        it->second -= tomado;
        return tomado;
    }
};
// For a promoted way, the way's own surcharge covers the whole part and the promotion only what
// tomar allows. A part of 1000 with a net −5 %, a promotion of 15 % and a cap of 600 has an own
// surcharge of 100, a saving of 90 and a final surcharge of 10. Each call spends the cap, so it
// must run once per part.
void fijar_recargo(LineaPago& l, TopesDePromocion& topes) {
    if (!l.opcion.promocion_id || l.opcion.promocion_pct <= 0) {
        l.recargo = recargo_de_parte({l.importe, l.opcion.recargo_pct});
        return;
    }
    const double propio = recargo_de_parte({l.importe, l.opcion.recargo_pct + l.opcion.promocion_pct});
    const long long base = topes.tomar(l.opcion, en_centavos(l.importe));
    l.ahorro = recargo_de_parte({de_centavos(base), l.opcion.promocion_pct});
    l.recargo = redondear2(propio - l.ahorro);
}
}  // namespace

// Requests take their part before surcharges and cash covers what is left. For a total of 100 with
// 30 on account and 50 on a card at +10 %, cash without a surcharge takes 20 and the total is 20 +
// 55 + 30 = 105; 50 handed over gives 30 in change.
CobroCalculado calcular_cobro(double total_venta, const std::vector<PedidoPago>& otros, const OpcionPago& efectivo,
                              double efectivo_entregado) {
    // In whole cents: the parts always add up to the sale's total.
    CobroCalculado r;
    // Keeps the same indexes as `otros`, with requests that got nothing left in at zero;
    // falta_referencia pairs the two lists by position.
    r.por_pedido.resize(otros.size());
    long long resto = std::max(0LL, en_centavos(total_venta));
    TopesDePromocion topes;
    // A request larger than what is left is cut to it, and a negative one counts as zero. The
    // order of the calls therefore decides which request is cut short and which one uses a shared
    // promotion cap first.
    auto tomar = [&](size_t i) {
        const PedidoPago& p = otros[i];
        const long long parte = std::min(resto, std::max(0LL, en_centavos(p.importe)));
        resto -= parte;
        LineaPago& l = r.por_pedido[i];
        l = {p.opcion, de_centavos(parte), 0, p.referencia.trimmed()};
        fijar_recargo(l, topes);
    };
    // The account's parts first, then the others in the order they were asked.
    for (size_t i = 0; i < otros.size(); ++i)
        if (otros[i].opcion.tipo == TipoMedioPago::cuenta_corriente) tomar(i);
    for (size_t i = 0; i < otros.size(); ++i)
        if (otros[i].opcion.tipo != TipoMedioPago::cuenta_corriente) tomar(i);

    long long a_cobrar_efectivo = 0;
    // Cash comes last, so it gets only what the other ways left of a promotion's cap. What is
    // collected can differ from `resto`: 20 with a 10 % cash discount is 18.
    if (resto > 0) {
        LineaPago l{efectivo, de_centavos(resto), 0, {}};
        fijar_recargo(l, topes);
        a_cobrar_efectivo = en_centavos(l.cobrado());
        r.lineas.push_back(l);
    }
    // The lines end up as cash, then the other ways, then the account, without the parts of zero.
    // insertar_pagos_venta and forma_de_pago keep the order they are given.
    for (const bool cuenta : {false, true})
        for (const LineaPago& l : r.por_pedido)
            if (en_centavos(l.importe) > 0 && (l.opcion.tipo == TipoMedioPago::cuenta_corriente) == cuenta)
                r.lineas.push_back(l);
    long long total = 0;
    for (const LineaPago& l : r.lineas) total += en_centavos(l.cobrado());
    r.total = de_centavos(total);
    r.efectivo_a_cobrar = de_centavos(a_cobrar_efectivo);
    const long long entregado = en_centavos(efectivo_entregado);
    r.alcanza = std::isfinite(efectivo_entregado) && entregado >= a_cobrar_efectivo;
    // Too little cash shows as no change rather than a negative amount. With no cash part nothing
    // is due, so whatever is handed over comes back in full.
    r.vuelto = r.alcanza ? de_centavos(entregado - a_cobrar_efectivo) : 0.0;
    return r;
}

// Gives the position of the first request that still lacks its reference. One that got no money,
// because others covered the total, needs none.
std::optional<size_t> falta_referencia(const std::vector<PedidoPago>& otros, const CobroCalculado& cobro) {
    for (size_t i = 0; i < otros.size() && i < cobro.por_pedido.size(); ++i)
        if (otros[i].opcion.pide_referencia && en_centavos(cobro.por_pedido[i].importe) > 0 &&
            otros[i].referencia.trimmed().isEmpty())
            return i;
    return std::nullopt;
}

// Counts parts before surcharges, since it compares them with the sale's total. Of 100, a card
// part of 50 charged at 55 covers 50; with 20 typed as cash, 30 is left for another way.
double resto_para_otro_medio(double total_venta, const CobroCalculado& cobro, std::optional<double> efectivo_tipeado) {
    long long cubierto = 0;
    for (const LineaPago& l : cobro.lineas)
        if (l.opcion.tipo != TipoMedioPago::efectivo) cubierto += en_centavos(l.importe);
    long long resto = std::max(0LL, en_centavos(total_venta) - cubierto);
    if (efectivo_tipeado) resto = std::max(0LL, resto - en_centavos(*efectivo_tipeado));
    return de_centavos(resto);
}

// ---------------------------------------------------------------- a sale's payment lines

namespace {

// The left join gives one row per plan, and a single row with null instalments for a method
// without plans. The plan's surcharge is renamed because both tables call theirs `recargo`. It
// ends in a space, so the WHERE can follow directly.
const char* const SQL_OPCIONES =
    "SELECT m.id, m.nombre, m.tipo, m.recargo, m.pide_referencia, m.abre_cajon, p.cuotas, p.recargo AS recargo_plan "
    "FROM medios_pago m LEFT JOIN planes_cuotas p ON p.medio_id = m.id ";

OpcionPago opcion_de(const Registro& f) {
    OpcionPago o;
    o.medio_id = f.entero32("id");
    o.medio = f.texto("nombre");
    o.tipo = tipo_de_clave(f.texto("tipo")).value_or(TipoMedioPago::otro);
    o.recargo_pct = f.real("recargo");
    o.pide_referencia = f.entero("pide_referencia") != 0;
    o.abre_cajon = f.entero("abre_cajon") != 0;
    if (const auto cuotas = f.entero_o_nulo("cuotas")) {
        o.cuotas = static_cast<int>(*cuotas);
        o.recargo_pct = f.real("recargo_plan");
    }
    return o;
}

}  // namespace

// Active methods come first, but an inactive one is still found when there is no other.
// venta_devolvible uses this to know where money goes back when the sale did not take it that way.
std::optional<OpcionPago> opcion_de_tipo(Db& db, TipoMedioPago tipo) {
    const auto f = db.registro(
        QLatin1String(SQL_OPCIONES) + QStringLiteral("WHERE m.tipo = ? ORDER BY m.activo DESC, m.orden, m.id LIMIT 1"),
        {clave_tipo(tipo)});
    if (!f) return std::nullopt;
    return opcion_de(*f);
}

// Only active debit and credit methods qualify, and the shop's order decides between them. The
// plan order matters only within the method chosen: 1 instalment, otherwise the fewest.
std::optional<OpcionPago> opcion_para_tarjeta(Db& db) {
    // A card's 1-instalment plan first (its surcharge is not applied: the amount is final).
    const auto f = db.registro(
        QLatin1String(SQL_OPCIONES) +
        QStringLiteral("WHERE m.activo = 1 AND m.tipo IN ('debito', 'credito') "
                       "ORDER BY m.orden, m.id, CASE WHEN p.cuotas = 1 THEN 0 ELSE 1 END, p.cuotas LIMIT 1"));
    if (!f) return std::nullopt;
    OpcionPago o = opcion_de(*f);
    o.recargo_pct = 0;
    return o;
}

// `signo` is −1 for a credit note and turns the amount and the surcharge, while the percentage is
// stored as it is. The ids come back in the order of `lineas`, so they can be matched by position.
// The promotion's saving is not written here, and there is no transaction of its own:
// registrar_devolucion calls it inside the one it opened.
std::vector<int> insertar_pagos_venta(Db& db, int venta_id, const std::vector<LineaPago>& lineas, double signo) {
    std::vector<int> ids;
    for (const LineaPago& l : lineas) {
        // A reference left empty after this is stored as null.
        const QString referencia = sin_controles(l.referencia.trimmed());
        ids.push_back(static_cast<int>(db.insertar(
            QStringLiteral("INSERT INTO pagos_venta (venta_id, medio_id, cuotas, importe, recargo, recargo_pct, "
                           "referencia) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {venta_id, l.opcion.medio_id, l.opcion.cuotas ? QVariant(*l.opcion.cuotas) : QVariant(),
             redondear2(signo * l.importe), redondear2(signo * l.recargo), l.opcion.recargo_pct,
             referencia.isEmpty() ? QVariant() : QVariant(referencia)})));
    }
    return ids;
}

namespace {

// `donde` becomes part of the SQL text, so it must be a fixed condition with exactly one
// placeholder, which `venta_id` fills. Rows come in the order they were inserted.
std::vector<LineaPago> lineas_leidas(Db& db, const QString& donde, int venta_id) {
    std::vector<LineaPago> r;
    for (const Registro& f : db.registros(
             QStringLiteral("SELECT m.id, m.nombre, m.tipo, m.pide_referencia, m.abre_cajon, p.cuotas, p.importe, "
                            "p.recargo, p.recargo_pct, p.referencia, a.promocion_id, a.nombre AS promocion, "
                            "a.ahorro AS ahorro, a.porcentaje AS promocion_pct "
                            "FROM pagos_venta p JOIN medios_pago m ON m.id = p.medio_id "
                            "LEFT JOIN ahorros_venta a ON a.pago_id = p.id WHERE ") +
                 donde + QStringLiteral(" ORDER BY p.id"),
             {venta_id})) {
        LineaPago l;
        l.opcion.medio_id = f.entero32("id");
        l.opcion.medio = f.texto("nombre");
        l.opcion.tipo = tipo_de_clave(f.texto("tipo")).value_or(TipoMedioPago::otro);
        l.opcion.pide_referencia = f.entero("pide_referencia") != 0;
        l.opcion.abre_cajon = f.entero("abre_cajon") != 0;
        if (const auto cuotas = f.entero_o_nulo("cuotas")) l.opcion.cuotas = static_cast<int>(*cuotas);
        // The percentage and the instalments come from the payment itself, so later changes to the
        // method's surcharge or plans do not alter past sales; its name and type are the current
        // ones.
        l.opcion.recargo_pct = f.real("recargo_pct");
        l.importe = f.real("importe");
        l.recargo = f.real("recargo");
        l.referencia = f.texto("referencia");
        // A sale's line paid with a promoted way (its one saving row); a note's lines have none.
        l.opcion.promocion_id = f.entero_o_nulo("promocion_id");
        if (l.opcion.promocion_id) {
            l.opcion.promocion = f.texto("promocion");
            l.opcion.promocion_pct = f.real("promocion_pct");
            l.ahorro = f.real("ahorro");
        }
        r.push_back(l);
    }
    return r;
}

}  // namespace

std::vector<LineaPago> pagos_de_venta(Db& db, int venta_id) {
    return lineas_leidas(db, QStringLiteral("p.venta_id = ?"), venta_id);
}

// Gathers the lines of all the sale's credit notes into one list, with negative amounts as
// registrar_devolucion stored them. saldos_de_pago adds them to the sale's own lines to get what
// each way still holds. A sale without notes gives an empty list.
std::vector<LineaPago> pagos_de_notas(Db& db, int venta_id) {
    return lineas_leidas(db, QStringLiteral("p.venta_id IN (SELECT id FROM ventas WHERE venta_origen_id = ?)"),
                         venta_id);
}

}  // namespace pos
