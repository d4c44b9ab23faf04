/*
 * Reads, checks and writes the promotions, and keeps the savings recorded for each sale. Reads
 * build a promotion from its row by column name, then attach its articles from a second table.
 * Storing goes the other way: the data is cleaned and checked before the transaction opens, then
 * the rows, the change mark and the audit entry are written as one unit of work. Deleting follows
 * the same pattern and first looks in the recorded savings, which is why the two sets of tables
 * are handled together. The text keys of kinds and scopes live in two small lists that serve both
 * directions.
 */
#include "core/ventas/promociones_datos.h"

#include "core/base/auditoria.h"
#include "core/base/claves.h"
#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/formato.h"

#include <QStringList>

#include <algorithm>

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Promociones");
// Year first with fixed widths, so comparing two stored dates as text gives their calendar order.
// promociones_vigentes_desde relies on this when it compares `hasta` in SQL.
const QString FORMATO_FECHA = QStringLiteral("yyyy-MM-dd");

struct Clave {
    TipoPromocion tipo;
    const char* clave;
};
// The keys are what the rows hold. If one is changed here, rows already stored with the old key
// are no longer recognised, and promocion_de reads them as a plain percentage.
const Clave TIPOS[] = {
    {TipoPromocion::lleva_paga, "lleva_paga"},
    {TipoPromocion::unidad_con_descuento, "unidad_con_descuento"},
    {TipoPromocion::precio_por_cantidad, "precio_por_cantidad"},
    {TipoPromocion::porcentaje, "porcentaje"},
};
struct ClaveAlcance {
    AlcancePromocion alcance;
    const char* clave;
};
// Stored keys too: a row whose scope is not in this list is read as one over chosen articles.
const ClaveAlcance ALCANCES[] = {
    {AlcancePromocion::articulos, "articulos"},
    {AlcancePromocion::departamento, "departamento"},
    {AlcancePromocion::proveedor, "proveedor"},
    {AlcancePromocion::todos, "todos"},
};

// No date is stored as NULL, meaning that side of the period is open.
QVariant fecha_o_nulo(const std::optional<QDate>& d) { return d ? QVariant(d->toString(FORMATO_FECHA)) : QVariant(); }
// Keeps the first ten characters, so "2025-03-01 00:00:00" reads as 1 March 2025. NULL and text
// that is not a date both come back as no limit on that side.
std::optional<QDate> fecha_de(const std::optional<QString>& texto) {
    if (!texto) return std::nullopt;
    const QDate d = QDate::fromString(texto->left(10), FORMATO_FECHA);
    return d.isValid() ? std::optional(d) : std::nullopt;
}

// Has no WHERE or ORDER BY: each reader appends its own, beginning with a space. A column added
// here must also be read in promocion_de.
const char* const SQL_PROMOCIONES =
    "SELECT id, nombre, tipo, alcance, departamento_id, proveedor_id, medio_id, cantidad, paga, porcentaje, precio, "
    "dias, desde, hasta, combinable, activa FROM promociones";

Promocion promocion_de(const Registro& f) {
    Promocion p;
    p.id = f.entero32("id");
    p.nombre = f.texto("nombre");
    p.tipo = tipo_promocion_de_clave(f.texto("tipo")).value_or(TipoPromocion::porcentaje);
    p.alcance = alcance_de_clave(f.texto("alcance")).value_or(AlcancePromocion::articulos);
    p.departamento_id = f.entero_o_nulo("departamento_id");
    p.proveedor_id = f.entero_o_nulo("proveedor_id");
    p.medio_id = f.entero_o_nulo("medio_id");
    p.cantidad = f.entero32("cantidad");
    p.paga = f.entero32("paga");
    p.porcentaje = f.real("porcentaje");
    p.precio = f.real("precio");
    // Keeps the seven weekday bits and drops whatever else the stored number carries.
    p.dias = static_cast<unsigned>(f.entero("dias")) & 0x7F;
    p.desde = fecha_de(f.texto_o_nulo("desde"));
    p.hasta = fecha_de(f.texto_o_nulo("hasta"));
    p.combinable = f.entero("combinable") != 0;
    p.activa = f.entero("activa") != 0;
    return p;
}

// The promotions the rows name, each with its articles (one statement for all of them).
std::vector<Promocion> con_articulos(Db& db, const std::vector<Registro>& filas) {
    std::vector<Promocion> r;
    r.reserve(filas.size());
    for (const Registro& f : filas) r.push_back(promocion_de(f));
    // The articles matter just to this scope, so a list without such a promotion skips the second
    // query.
    const bool alguna =
        std::any_of(r.begin(), r.end(), [](const Promocion& p) { return p.alcance == AlcancePromocion::articulos; });
    if (!alguna) return r;
    // Reads the whole article table, even when a single promotion was asked for; rows of
    // promotions that are not in `r` find no match and are passed over. The ordering leaves each
    // promotion's articles in ascending id.
    for (const Fila& f : db.query(QStringLiteral("SELECT promocion_id, articulo_id FROM promocion_articulos "
                                                 "ORDER BY promocion_id, articulo_id"))) {
        const int id = f[0].toInt();
        const auto p = std::find_if(r.begin(), r.end(), [id](const Promocion& x) { return x.id == id; });
        if (p != r.end()) p->articulos.push_back(f[1].toInt());
    }
    return r;
}

// Always throws, so validar stops at the first figure that fails and the user hears of one field
// at a time.
void rechazar(const QString& texto, const char* campo) { throw DatoRechazado(TITULO, texto, QLatin1String(campo)); }

// Expects the promotion as guardar_promocion has cleaned it: figures the kind does not use are not
// looked at, and neither is data of a scope other than the chosen one.
void validar(const Promocion& p) {
    if (p.nombre.trimmed().isEmpty()) rechazar(QStringLiteral("Escribí el nombre de la promoción."), "nombre");
    if (p.nombre.trimmed().size() > 60) rechazar(QStringLiteral("El nombre va hasta 60 letras."), "nombre");
    switch (p.tipo) {
    case TipoPromocion::lleva_paga:
        // 3x2 passes (N = 3, M = 2). 2x2 does not, since M must stay below N for some unit to go
        // free.
        if (p.cantidad < 2 || p.cantidad > 99 || p.paga < 1 || p.paga >= p.cantidad)
            rechazar(QStringLiteral("En «lleva N, paga M», N va de 2 a 99 y M de 1 a N − 1 (2x1, 3x2)."), "cantidad");
        break;
    case TipoPromocion::unidad_con_descuento:
        if (p.cantidad < 2 || p.cantidad > 99)
            rechazar(QStringLiteral("La unidad con descuento va de la 2.ª a la 99.ª."), "cantidad");
        if (p.porcentaje <= 0 || p.porcentaje > 100)
            rechazar(QStringLiteral("El descuento va de 0,01 % a 100 %."), "porcentaje");
        break;
    case TipoPromocion::precio_por_cantidad:
        if (p.cantidad < 2 || p.cantidad > 999)
            rechazar(QStringLiteral("La cantidad desde la que rige el precio va de 2 a 999."), "cantidad");
        if (p.precio <= 0 || p.precio > 1e9) rechazar(QStringLiteral("Escribí el precio por unidad."), "precio");
        break;
    case TipoPromocion::porcentaje:
        if (p.porcentaje <= 0 || p.porcentaje > 100)
            rechazar(QStringLiteral("El descuento va de 0,01 % a 100 %."), "porcentaje");
        break;
    }
    // A method's promotion is taken as a percentage off the part paid that way, so the unit kinds
    // and the price by quantity have no meaning with it.
    if (p.medio_id && p.tipo != TipoPromocion::porcentaje)
        rechazar(QStringLiteral("Pagando con un medio, la promoción es un porcentaje de descuento."), "tipo");
    if (p.alcance == AlcancePromocion::articulos && p.articulos.empty())
        rechazar(QStringLiteral("Elegí los artículos de la promoción."), "articulos");
    if (p.alcance == AlcancePromocion::departamento && !p.departamento_id)
        rechazar(QStringLiteral("Elegí el departamento de la promoción."), "departamento");
    if (p.alcance == AlcancePromocion::proveedor && !p.proveedor_id)
        rechazar(QStringLiteral("Elegí el proveedor de la promoción."), "proveedor");
    if ((p.dias & 0x7F) == 0) rechazar(QStringLiteral("Marcá al menos un día de la semana."), "dias");
    // Both days are included, so the same date on both sides is valid and runs for one day.
    if (p.desde && p.hasta && *p.hasta < *p.desde)
        rechazar(QStringLiteral("La fecha «hasta» es anterior a «desde»."), "hasta");
}

// The audit trail's summary of a promotion.
QString resumen(const Promocion& p) {
    QStringList partes{p.nombre.trimmed(), que_da(p), texto_dias(p.dias)};
    if (p.desde) partes << QStringLiteral("desde ") + p.desde->toString(QStringLiteral("dd/MM/yyyy"));
    if (p.hasta) partes << QStringLiteral("hasta ") + p.hasta->toString(QStringLiteral("dd/MM/yyyy"));
    if (p.combinable) partes << QStringLiteral("combinable");
    partes << (p.activa ? QStringLiteral("activa") : QStringLiteral("inactiva"));
    return partes.join(QStringLiteral(" · "));
}

QString pct(double x) { return fmt_cantidad(x) + QStringLiteral(" %"); }

// Inside the unit of work that changed a promotion, under its write lock.
void marcar_cambio(Db& db) {
    // Adds one to the stored mark. Before the first change the mark is empty text, which converts
    // to 0, so the first value written is 1. The write lock matters because this reads and then
    // writes: two tills reading 7 together would both store 8, and one change would go unnoticed.
    guardar_config(db, {{QString(clave::PROMOCIONES_CAMBIO), QString::number(marca_promociones(db).toLongLong() + 1)}});
}

}  // namespace

QString clave_tipo_promocion(TipoPromocion tipo) {
    for (const Clave& c : TIPOS)
        if (c.tipo == tipo) return QLatin1String(c.clave);
    return {};
}

// The match is exact, capitals included. An unknown key gives nothing, and the caller chooses what
// to do with it.
std::optional<TipoPromocion> tipo_promocion_de_clave(const QString& clave) {
    for (const Clave& c : TIPOS)
        if (clave == QLatin1String(c.clave)) return c.tipo;
    return std::nullopt;
}

QString clave_alcance(AlcancePromocion alcance) {
    for (const ClaveAlcance& c : ALCANCES)
        if (c.alcance == alcance) return QLatin1String(c.clave);
    return {};
}

std::optional<AlcancePromocion> alcance_de_clave(const QString& clave) {
    for (const ClaveAlcance& c : ALCANCES)
        if (clave == QLatin1String(c.clave)) return c.alcance;
    return std::nullopt;
}

QString que_da(const Promocion& p, const QString& medio) {
    switch (p.tipo) {
    case TipoPromocion::lleva_paga:
        return QStringLiteral("Lleva %1, paga %2").arg(p.cantidad).arg(p.paga);
    case TipoPromocion::unidad_con_descuento:
        return QStringLiteral("%1.ª unidad con %2 de descuento").arg(p.cantidad).arg(pct(p.porcentaje));
    case TipoPromocion::precio_por_cantidad:
        return QStringLiteral("Desde %1 u., %2 c/u").arg(p.cantidad).arg(fmt_moneda(p.precio));
    case TipoPromocion::porcentaje:
        // Both texts go into one arg call, which fills the two places in a single pass, so a
        // method's name containing "%1" is left as it is. Without a name, a generic wording takes
        // its place.
        if (p.medio_id)
            return QStringLiteral("%1 de descuento pagando con %2")
                .arg(pct(p.porcentaje), medio.isEmpty() ? QStringLiteral("el medio elegido") : medio);
        return pct(p.porcentaje) + QStringLiteral(" de descuento");
    }
    return {};
}

QString texto_dias(unsigned dias) {
    static const char* const NOMBRES[] = {"Lun", "Mar", "Mié", "Jue", "Vie", "Sáb", "Dom"};
    // The full week has its own wording; the bits above the seventh are ignored in this test.
    if ((dias & 0x7F) == 0x7F) return QStringLiteral("Todos los días");
    QStringList r;
    // Bit 0 is Monday: 0x15 has bits 0, 2 and 4 set and gives "Lun, Mié, Vie". With no day set the
    // result is empty.
    for (int i = 0; i < 7; ++i)
        if (dias & (1u << i)) r << QString::fromUtf8(NOMBRES[i]);
    return r.join(QStringLiteral(", "));
}

EstadoPromocion estado_promocion(const Promocion& p, const QDate& hoy) {
    // The order of the tests decides the state. Being switched off wins over the dates, so an
    // inactive promotion past its last day shows as inactive. What is left at the end is switched
    // on and not past its last day, such as a Mondays promotion seen on a Tuesday.
    if (!p.activa) return EstadoPromocion::inactiva;
    if (p.vigente(hoy)) return EstadoPromocion::activa;
    if (p.hasta && hoy > *p.hasta) return EstadoPromocion::vencida;
    return EstadoPromocion::programada;
}

QString nombre_estado(EstadoPromocion estado) {
    switch (estado) {
    case EstadoPromocion::activa:
        return QStringLiteral("Activa");
    case EstadoPromocion::programada:
        return QStringLiteral("Programada");
    case EstadoPromocion::vencida:
        return QStringLiteral("Vencida");
    case EstadoPromocion::inactiva:
        return QStringLiteral("Inactiva");
    }
    return {};
}

QString marca_promociones(Db& db) {
    // Asks the table at each call instead of taking a loaded configuration, so that a change
    // stored at another till is seen.
    const auto fila = db.query_one(QStringLiteral("SELECT valor FROM configuracion WHERE clave = ?"),
                                   {QString(clave::PROMOCIONES_CAMBIO)});
    return fila ? fila->value(0).toString() : QString();
}

std::vector<Promocion> listar_promociones(Db& db) {
    return con_articulos(db, db.registros(QLatin1String(SQL_PROMOCIONES) + QStringLiteral(" ORDER BY id DESC")));
}

std::optional<Promocion> promocion(Db& db, int id) {
    auto r = con_articulos(db, db.registros(QLatin1String(SQL_PROMOCIONES) + QStringLiteral(" WHERE id = ?"), {id}));
    if (r.empty()) return std::nullopt;
    return std::move(r.front());
}

std::vector<Promocion> promociones_vigentes_desde(Db& db, const QDate& dia) {
    // Leaves out the start date and the weekdays on purpose of the query: the list also holds
    // promotions that begin later, and whoever uses it must still test each with `vigente` for the
    // day. Those tied to a way of payment are included. Ids ascend, so the oldest comes first.
    return con_articulos(db, db.registros(QLatin1String(SQL_PROMOCIONES) +
                                              QStringLiteral(" WHERE activa = 1 AND (hasta IS NULL OR hasta >= ?) "
                                                             "ORDER BY id"),
                                          {dia.toString(FORMATO_FECHA)}));
}

int guardar_promocion(Db& db, const Promocion& promo) {
    Promocion p = promo;
    p.nombre = p.nombre.trimmed();
    // `unique` drops just neighbouring repeats, so the sort has to come first: {7, 3, 7} becomes
    // {3, 7, 7} and then {3, 7}. Without this a repeated article would be inserted twice.
    std::sort(p.articulos.begin(), p.articulos.end());
    p.articulos.erase(std::unique(p.articulos.begin(), p.articulos.end()), p.articulos.end());
    // Only what the scope uses is kept.
    if (p.alcance != AlcancePromocion::articulos) p.articulos.clear();
    if (p.alcance != AlcancePromocion::departamento) p.departamento_id.reset();
    if (p.alcance != AlcancePromocion::proveedor) p.proveedor_id.reset();
    // Runs after the cleaning, so it judges exactly what will be stored, and before the
    // transaction, so a refused promotion never opens one.
    validar(p);

    Transaccion tx(db, Transaccion::Modo::inmediata);
    std::optional<Promocion> antes;
    // Id 0 means a new promotion. Otherwise the stored one is read inside the transaction, both to
    // refuse one deleted meanwhile at another till and to give the audit entry its "before".
    if (p.id != 0) {
        antes = promocion(db, p.id);
        if (!antes) throw Rechazo(TITULO, QStringLiteral("La promoción ya no existe."));
    }
    const auto o_nulo = [](const std::optional<int>& v) { return v ? QVariant(*v) : QVariant(); };
    // These fifteen values are bound by position. Their order must match the column list of the
    // INSERT and the SET list of the UPDATE below, so a new column has to be added at the same
    // place in all three.
    const QVariantList valores = {p.nombre,
                                  clave_tipo_promocion(p.tipo),
                                  clave_alcance(p.alcance),
                                  o_nulo(p.departamento_id),
                                  o_nulo(p.proveedor_id),
                                  o_nulo(p.medio_id),
                                  p.cantidad,
                                  p.paga,
                                  p.porcentaje,
                                  p.precio,
                                  static_cast<int>(p.dias & 0x7F),
                                  fecha_o_nulo(p.desde),
                                  fecha_o_nulo(p.hasta),
                                  p.combinable ? 1 : 0,
                                  p.activa ? 1 : 0};
    int id = p.id;
    if (id == 0) {
        id = static_cast<int>(db.insertar(
            QStringLiteral("INSERT INTO promociones (nombre, tipo, alcance, departamento_id, proveedor_id, medio_id, "
                           "cantidad, paga, porcentaje, precio, dias, desde, hasta, combinable, activa) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            valores));
    } else {
        // The id goes last, for the WHERE.
        db.exec(QStringLiteral("UPDATE promociones SET nombre = ?, tipo = ?, alcance = ?, departamento_id = ?, "
                               "proveedor_id = ?, medio_id = ?, cantidad = ?, paga = ?, porcentaje = ?, precio = ?, "
                               "dias = ?, desde = ?, hasta = ?, combinable = ?, activa = ? WHERE id = ?"),
                valores + QVariantList{id});
        // The article list is replaced whole: the old rows go here and the loop below writes the
        // current ones. For a promotion that moved to another scope the list is already empty, so
        // none remain.
        db.exec(QStringLiteral("DELETE FROM promocion_articulos WHERE promocion_id = ?"), {id});
    }
    for (int articulo : p.articulos)
        db.exec(QStringLiteral("INSERT INTO promocion_articulos (promocion_id, articulo_id) VALUES (?, ?)"),
                {id, articulo});
    p.id = id;
    // Part of the same unit of work as the rows, so the mark and the change it announces reach the
    // other tills together.
    marcar_cambio(db);
    auditar(db,
            {antes ? QStringLiteral("promocion_cambio") : QStringLiteral("promocion_alta"), QStringLiteral("promocion"),
             id, p.nombre, antes ? std::optional<QString>(resumen(*antes)) : std::nullopt, resumen(p)});
    tx.commit();
    return id;
}

bool promocion_usada(Db& db, int id) {
    return db.query_one(QStringLiteral("SELECT 1 FROM ahorros_venta WHERE promocion_id = ? LIMIT 1"), {id}).has_value();
}

void eliminar_promocion(Db& db, int id) {
    // Opened before the checks, so that the promotion found and the answer about its use still
    // hold when the rows are deleted.
    Transaccion tx(db, Transaccion::Modo::inmediata);
    const auto p = promocion(db, id);
    if (!p) throw Rechazo(TITULO, QStringLiteral("La promoción ya no existe."));
    if (promocion_usada(db, id))
        throw Rechazo(TITULO, QStringLiteral("«%1» ya se aplicó en ventas y queda en su historia: desactivala para "
                                             "que no se aplique más.")
                                  .arg(p->nombre));
    // The article rows go before the promotion they refer to, so none is left pointing at a
    // missing one.
    db.exec(QStringLiteral("DELETE FROM promocion_articulos WHERE promocion_id = ?"), {id});
    db.exec(QStringLiteral("DELETE FROM promociones WHERE id = ?"), {id});
    marcar_cambio(db);
    auditar(db,
            {QStringLiteral("promocion_baja"), QStringLiteral("promocion"), id, p->nombre, resumen(*p), std::nullopt});
    tx.commit();
}

// The saving is rounded to cents as it is stored, and absent ids become NULL. The name is copied
// into the row, so the sale still shows the one it was sold under if the promotion is renamed
// later.
void insertar_ahorro_venta(Db& db, int venta_id, const AhorroGuardado& a) {
    const auto o_nulo = [](const std::optional<int>& v) { return v ? QVariant(*v) : QVariant(); };
    db.exec(QStringLiteral("INSERT INTO ahorros_venta (venta_id, detalle_id, pago_id, promocion_id, nombre, ahorro, "
                           "porcentaje) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {venta_id, o_nulo(a.linea_id), o_nulo(a.pago_id), o_nulo(a.promocion_id), a.nombre, redondear2(a.ahorro),
             a.porcentaje ? QVariant(*a.porcentaje) : QVariant()});
}

std::vector<AhorroGuardado> ahorros_de_venta(Db& db, int venta_id) {
    std::vector<AhorroGuardado> r;
    for (const Registro& f :
         db.registros(QStringLiteral("SELECT detalle_id, pago_id, promocion_id, nombre, ahorro FROM ahorros_venta "
                                     "WHERE venta_id = ? ORDER BY id"),
                      {venta_id}))
        r.push_back({f.entero_o_nulo("detalle_id"), f.entero_o_nulo("pago_id"), f.entero_o_nulo("promocion_id"),
                     f.texto("nombre"), f.real("ahorro")});
    return r;
}

}  // namespace pos
