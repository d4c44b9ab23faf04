/*
 * Keeps an inventory count in the database from its opening until it is applied or discarded, and
 * lays it out as text. Scans and corrections share one path, anotar, which keeps one line per
 * article with what was counted and what was expected. Applying turns the differences of those
 * lines into stock changes; discarding closes the count and leaves the stock alone. Each write
 * runs in its own Transaccion, and every write after the opening starts with tomar_abierto, which
 * refuses a closed count and makes writers of the same count take turns. Nothing is held in memory
 * between calls.
 */
#include "core/catalogo/recuentos.h"

#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/formato.h"
#include "core/base/texto_fijo.h"
#include "core/catalogo/movimientos_stock.h"

#include <cmath>

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Recuento de inventario");

// Three decimals are what the program keeps of a quantity (grams of a weighed article).
constexpr double MEDIA_MILESIMA = 0.0005;

// The words stored in recuentos.alcance. EN_ALCANCE compares against the same literals, so a word
// changed here has to change there and in alcance_de too.
const char* clave_alcance(AlcanceRecuento a) {
    switch (a) {
    case AlcanceRecuento::departamento:
        return "departamento";
    case AlcanceRecuento::proveedor:
        return "proveedor";
    case AlcanceRecuento::todos:
        break;
    }
    return "todos";
}

AlcanceRecuento alcance_de(const QString& clave) {
    if (clave == QLatin1String("departamento")) return AlcanceRecuento::departamento;
    if (clave == QLatin1String("proveedor")) return AlcanceRecuento::proveedor;
    return AlcanceRecuento::todos;
}

// Reads the words that the SQL of abrir_recuento, aplicar_recuento and descartar_recuento writes
// as literals; any other text reads as abierto.
EstadoRecuento estado_de(const QString& clave) {
    if (clave == QLatin1String("aplicado")) return EstadoRecuento::aplicado;
    if (clave == QLatin1String("descartado")) return EstadoRecuento::descartado;
    return EstadoRecuento::abierto;
}

// The articles a count covers, as a condition on `articulos a` with the count's row `r`.
const char* const EN_ALCANCE =
    "a.stock IS NOT NULL AND (r.alcance = 'todos' "
    "OR (r.alcance = 'departamento' AND a.departamento_id = r.departamento_id) "
    "OR (r.alcance = 'proveedor' AND a.proveedor_id = r.proveedor_id))";

// Shared start of the queries for one count and for the list; each caller appends its own WHERE.
// recuento_de reads the columns by name, so a column dropped or renamed here breaks it.
const char* const SQL_RECUENTO =
    "SELECT id, alcance, departamento_id, proveedor_id, descripcion, estado, abierto_en, "
    "abierto_por, cerrado_en, cerrado_por, escaneos FROM recuentos";

Recuento recuento_de(const Registro& f) {
    Recuento r;
    r.id = f.entero32("id");
    r.alcance = alcance_de(f.texto("alcance"));
    // A count of everything also takes the second branch: abrir_recuento stores both ids as NULL
    // for it, so filtro_id ends up empty.
    r.filtro_id = r.alcance == AlcanceRecuento::departamento ? f.entero_o_nulo("departamento_id")
                                                             : f.entero_o_nulo("proveedor_id");
    r.descripcion = f.texto("descripcion");
    r.estado = estado_de(f.texto("estado"));
    r.abierto_en = f.texto("abierto_en");
    r.abierto_por = f.texto("abierto_por");
    r.cerrado_en = f.texto("cerrado_en");
    r.cerrado_por = f.texto("cerrado_por");
    r.escaneos = f.entero("escaneos");
    return r;
}

// Before applying, a line is valued at the article's cost now; after, at the cost it was
// applied at.
const char* const SQL_LINEAS =
    "SELECT l.articulo_id, a.codigo, a.descripcion, l.contado, l.esperado, "
    "COALESCE(l.costo, a.precio_costo, 0) AS costo, l.contado_en, l.orden "
    "FROM recuento_lineas l JOIN articulos a ON a.id = l.articulo_id "
    "WHERE l.recuento_id = ?";

LineaRecuento linea_de(const Registro& f) {
    LineaRecuento l;
    l.articulo_id = f.entero32("articulo_id");
    l.codigo = f.texto("codigo");
    l.descripcion = f.texto("descripcion");
    l.contado = f.real("contado");
    l.esperado = f.real("esperado");
    l.costo = f.real("costo");
    // The mark is the missing time of the first count: anotar always writes contado_en, while the
    // lines aplicar_recuento adds for uncounted articles leave it NULL.
    l.sin_contar = f.es_nulo("contado_en");
    l.orden = f.entero("orden");
    return l;
}

// The name kept with the opening and the closing of a count: the cashier, or the terminal when the
// actor has no cashier.
QString quien(Db& db) {
    const Actor& a = db.actor();
    return a.cajero.isEmpty() ? a.terminal : a.cajero;
}

// Takes the count for this unit of work and returns its number of writes so far (the order of
// its lines): on the server the row stays locked until the unit ends, so a count being applied
// waits for the scan being written and the other way round (a scan is a few milliseconds); on
// the file the unit's write lock already does it.
long long tomar_abierto(Db& db, int recuento_id) {
    // Checking the state and taking the number are one statement, so no other till can close the
    // count between the two. The caller must already be inside its Transaccion, because the claim
    // has to last until the rest of its writes are done.
    const auto tomado = db.registro(QStringLiteral("UPDATE recuentos SET escaneos = escaneos + 1 WHERE id = ? AND "
                                                   "estado = 'abierto' RETURNING escaneos"),
                                    {recuento_id});
    if (tomado) return tomado->entero("escaneos");
    // Reached only when no row was updated; the count is read again just to tell one that doesn't
    // exist from one already closed.
    const auto r = recuento(db, recuento_id);
    if (!r) throw Rechazo(TITULO, QStringLiteral("El recuento ya no existe."));
    throw Rechazo(TITULO, QStringLiteral("El recuento %1 ya está %2 (en esta u otra caja).")
                              .arg(r->id)
                              .arg(nombre_estado(r->estado).toLower()));
}

// Refuses an article this count may not touch. One row answers everything: the article's stock,
// whether the scope covers it, and the lowest numbered other open count that already has a line
// for it. Scopes can overlap (everything and one department, say), and without that last check two
// counts could each apply a difference to the same article. It runs after tomar_abierto, which has
// already proved that the count exists, so an empty result means the article is gone.
void comprobar_articulo(Db& db, int recuento_id, int articulo_id) {
    const auto a = db.registro(
        QStringLiteral("SELECT a.descripcion, a.stock, CASE WHEN %1 THEN 1 ELSE 0 END AS en_alcance, "
                       "(SELECT min(l.recuento_id) FROM recuento_lineas l JOIN recuentos o ON o.id = l.recuento_id "
                       "WHERE l.articulo_id = a.id AND o.estado = 'abierto' AND o.id <> r.id) AS en_otro "
                       "FROM articulos a JOIN recuentos r ON r.id = ? WHERE a.id = ?")
            .arg(QLatin1String(EN_ALCANCE)),
        {recuento_id, articulo_id});
    if (!a) throw Rechazo(TITULO, QStringLiteral("El artículo ya no existe."));
    const QString nombre = a->texto("descripcion");
    // Tested before the scope because EN_ALCANCE also demands a stock; the other way round, an
    // article without stock would be reported as outside the count.
    if (a->es_nulo("stock")) throw Rechazo(TITULO, QStringLiteral("«%1» no lleva stock.").arg(nombre));
    if (!a->entero("en_alcance")) throw Rechazo(TITULO, QStringLiteral("«%1» no es de este recuento.").arg(nombre));
    if (!a->es_nulo("en_otro"))
        throw Rechazo(TITULO, QStringLiteral("«%1» se está contando en el recuento %2: seguí contándolo ahí.")
                                  .arg(nombre)
                                  .arg(a->entero("en_otro")));
}

// Reads one line through SQL_LINEAS, so what a scan returns has the same columns and cost rule as
// the full list.
LineaRecuento linea(Db& db, int recuento_id, int articulo_id) {
    const auto f =
        db.registro(QLatin1String(SQL_LINEAS) + QStringLiteral(" AND l.articulo_id = ?"), {recuento_id, articulo_id});
    if (!f) throw Rechazo(TITULO, QStringLiteral("El artículo ya no existe."));
    return linea_de(*f);
}

// One scan or correction: `sumar` adds `cantidad` to the count, otherwise it becomes the count.
LineaRecuento anotar(Db& db, int recuento_id, int articulo_id, double cantidad, bool sumar) {
    // A NaN would get past the check for a negative count further down, since every ordered
    // comparison with NaN is false.
    if (!std::isfinite(cantidad)) throw Rechazo(TITULO, QStringLiteral("La cantidad no es un número."));
    // The whole scan is one unit: the number taken, the line created and the new count are
    // committed together, and a refusal on the way leaves before the commit.
    Transaccion tx(db, Transaccion::Modo::inmediata);
    const long long orden = tomar_abierto(db, recuento_id);
    comprobar_articulo(db, recuento_id, articulo_id);
    const QString ahora = marca_de_tiempo_ahora();
    // The first count of an article keeps the stock it had at that moment.
    const QString entero = db.dialecto().entero();
    // The line starts at 0 and takes the article's current stock as esperado. On later scans the
    // conflict clause leaves the line untouched, so esperado stays fixed: with 10 in stock at the
    // first scan and 2 sold before the second, it is still 10. The two numbers are cast because a
    // parameter in a select list has no column beside it to give it a type.
    db.exec(QStringLiteral("INSERT INTO recuento_lineas (recuento_id, articulo_id, contado, esperado, contado_en, "
                           "ultimo_en, orden) SELECT CAST(? AS %1), id, 0, stock, ?, ?, CAST(? AS %1) FROM articulos "
                           "WHERE id = ? ON CONFLICT (recuento_id, articulo_id) DO NOTHING")
                .arg(entero),
            {recuento_id, ahora, ahora, orden, articulo_id});
    // The insert above guarantees that the line exists, so a first scan reads 0 here.
    const double antes =
        db.scalar(QStringLiteral("SELECT contado FROM recuento_lineas WHERE recuento_id = ? AND articulo_id = ?"),
                  {recuento_id, articulo_id})
            .toDouble();
    // Rounding to thousandths at each step keeps binary fractions from piling up over many scans:
    // 0.1 + 0.2 gives 0.30000000000000004 and is stored as 0.3.
    const double nuevo = std::round((sumar ? antes + cantidad : cantidad) * 1000.0) / 1000.0;
    // A negative quantity is allowed as long as the result isn't: with 3 counted, -1 leaves 2,
    // while -4 is refused and the line keeps its 3.
    if (nuevo < 0)
        throw Rechazo(TITULO,
                      QStringLiteral("El conteo no puede quedar en menos de 0 (lleva %1).").arg(fmt_cantidad(antes)));
    // orden takes this scan's number, which moves the article to the top of lineas_recuento;
    // contado_en is left alone because it belongs to the first count.
    db.exec(QStringLiteral("UPDATE recuento_lineas SET contado = ?, ultimo_en = ?, orden = ? WHERE recuento_id = ? "
                           "AND articulo_id = ?"),
            {nuevo, ahora, orden, recuento_id, articulo_id});
    // Read before the commit, while the count is still held, so the returned line shows this scan
    // and not a later one from another till.
    LineaRecuento l = linea(db, recuento_id, articulo_id);
    tx.commit();
    return l;
}

}  // namespace

// Rounded to thousandths because subtracting doubles leaves residue: 0.3 - 0.1 gives
// 0.19999999999999998, which becomes 0.2. valor() multiplies this rounded figure by the cost.
double LineaRecuento::diferencia() const { return std::round((contado - esperado) * 1000.0) / 1000.0; }

// Also used in lower case inside the refusal of tomar_abierto.
QString nombre_estado(EstadoRecuento estado) {
    switch (estado) {
    case EstadoRecuento::aplicado:
        return QStringLiteral("Aplicado");
    case EstadoRecuento::descartado:
        return QStringLiteral("Descartado");
    case EstadoRecuento::abierto:
        break;
    }
    return QStringLiteral("Abierto");
}

// Checks the scope, looks for an open count with the same one and inserts the new count in a
// single unit, so two tills opening the same scope at once can't both pass the check.
int abrir_recuento(Db& db, AlcanceRecuento alcance, std::optional<int> filtro_id) {
    Transaccion tx(db, Transaccion::Modo::inmediata);
    QString descripcion = QStringLiteral("Todos los artículos");
    // Both start null and at most one is filled, so the column the scope doesn't use is stored as
    // NULL. The search for an open count relies on that when it takes the first id that isn't
    // null.
    QVariant departamento_id, proveedor_id;
    if (alcance != AlcanceRecuento::todos) {
        const bool depto = alcance == AlcanceRecuento::departamento;
        // The name is read to prove that the filter exists and to build the description, which is
        // stored with the count and so keeps the name it had at the opening. A missing filtro_id
        // is looked up as 0.
        const QVariant nombre = db.scalar(depto ? QStringLiteral("SELECT nombre FROM departamentos WHERE id = ?")
                                                : QStringLiteral("SELECT nombre FROM proveedores WHERE id = ?"),
                                          {filtro_id.value_or(0)});
        if (nombre.isNull())
            throw Rechazo(TITULO, depto ? QStringLiteral("Elegí un departamento que exista.")
                                        : QStringLiteral("Elegí un proveedor que exista."));
        descripcion =
            (depto ? QStringLiteral("Departamento %1") : QStringLiteral("Proveedor %1")).arg(nombre.toString());
        (depto ? departamento_id : proveedor_id) = filtro_id.value_or(0);
    }
    // COALESCE reduces the row to its one filter id, 0 for everything. The scope is compared as
    // well, since department 3 and supplier 3 share the number. Only an identical scope is refused
    // here; overlapping ones may be open together, and comprobar_articulo keeps them apart article
    // by article.
    const QVariant abierto = db.scalar(
        QStringLiteral("SELECT id FROM recuentos WHERE estado = 'abierto' AND alcance = ? AND "
                       "COALESCE(departamento_id, proveedor_id, 0) = ?"),
        {QLatin1String(clave_alcance(alcance)), alcance == AlcanceRecuento::todos ? 0 : filtro_id.value_or(0)});
    if (!abierto.isNull())
        throw Rechazo(TITULO, QStringLiteral("Ya hay un recuento abierto (N° %1, %2): seguí contando en ese.")
                                  .arg(abierto.toString(), descripcion));
    const int id = static_cast<int>(db.insertar(
        QStringLiteral("INSERT INTO recuentos (alcance, departamento_id, proveedor_id, descripcion, estado, "
                       "abierto_en, abierto_por) VALUES (?, ?, ?, ?, 'abierto', ?, ?)"),
        {QLatin1String(clave_alcance(alcance)), departamento_id, proveedor_id, descripcion, marca_de_tiempo_ahora(),
         quien(db)}));
    // Written before the commit, so the count and its audit line are kept together.
    auditar(db, {QStringLiteral("recuento_abierto"), QStringLiteral("recuento"), id,
                 QStringLiteral("Recuento %1: %2").arg(id).arg(descripcion), std::nullopt, std::nullopt});
    tx.commit();
    return id;
}

// Returns empty for an id that doesn't exist; it does not look at the state, so closed counts are
// found too.
std::optional<Recuento> recuento(Db& db, int id) {
    const auto f = db.registro(QLatin1String(SQL_RECUENTO) + QStringLiteral(" WHERE id = ?"), {id});
    if (!f) return std::nullopt;
    return recuento_de(*f);
}

std::vector<Recuento> recuentos(Db& db, bool solo_abiertos) {
    std::vector<Recuento> r;
    // One statement serves both lists: a 0 makes the condition true for every row, a 1 leaves only
    // the open counts.
    for (const Registro& f : db.registros(
             QLatin1String(SQL_RECUENTO) + QStringLiteral(" WHERE (? = 0 OR estado = 'abierto') ORDER BY id DESC"),
             {solo_abiertos ? 1 : 0}))
        r.push_back(recuento_de(f));
    return r;
}

// With 5 already counted, a cantidad of 2 makes 7 here, and 2 in fijar_conteo.
LineaRecuento contar(Db& db, int recuento_id, int articulo_id, double cantidad) {
    return anotar(db, recuento_id, articulo_id, cantidad, true);
}

LineaRecuento fijar_conteo(Db& db, int recuento_id, int articulo_id, double cantidad) {
    return anotar(db, recuento_id, articulo_id, cantidad, false);
}

// The lines added for uncounted articles all have orden 0, so among themselves they are sorted by
// description.
std::vector<LineaRecuento> lineas_recuento(Db& db, int recuento_id) {
    std::vector<LineaRecuento> r;
    for (const Registro& f : db.registros(
             QLatin1String(SQL_LINEAS) + QStringLiteral(" ORDER BY l.orden DESC, a.descripcion"), {recuento_id}))
        r.push_back(linea_de(f));
    return r;
}

// Adds up the lines first, then looks for articles in scope that have none. Differences under
// MEDIA_MILESIMA count as equal. With 10 expected, 8 counted and a cost of 150, faltante grows by
// 300; with 5 expected, 6 counted and a cost of 100, sobrante grows by 100. The two are kept apart
// and never offset each other.
ResumenRecuento resumen_recuento(Db& db, int recuento_id) {
    ResumenRecuento r;
    // Summed by the database: a count of the whole catalogue is a hundred thousand lines.
    const auto lineas = db.registro(
        QStringLiteral("SELECT COALESCE(sum(CASE WHEN l.contado_en IS NOT NULL THEN 1 ELSE 0 END), 0) AS contados, "
                       "COALESCE(sum(CASE WHEN abs(l.contado - l.esperado) >= ?2 THEN 1 ELSE 0 END), 0) AS con_dif, "
                       "COALESCE(sum(CASE WHEN l.contado - l.esperado <= -?2 THEN (l.esperado - l.contado) * "
                       "COALESCE(l.costo, a.precio_costo, 0) ELSE 0 END), 0) AS faltante, "
                       "COALESCE(sum(CASE WHEN l.contado - l.esperado >= ?2 THEN (l.contado - l.esperado) * "
                       "COALESCE(l.costo, a.precio_costo, 0) ELSE 0 END), 0) AS sobrante "
                       "FROM recuento_lineas l JOIN articulos a ON a.id = l.articulo_id WHERE l.recuento_id = ?1"),
        {recuento_id, MEDIA_MILESIMA});
    // Aggregates without GROUP BY return a row even for a count with no lines, so the result is
    // used without a test; the COALESCE around each sum turns the NULL of that case into 0.
    r.contados = lineas->entero32("contados");
    r.con_diferencia = lineas->entero32("con_dif");
    r.valor_faltante = lineas->real("faltante");
    r.valor_sobrante = lineas->real("sobrante");
    // Finds something only while the count is open. Articles at stock 0 are skipped, since leaving
    // them or setting them to 0 is the same, and so are those with a line in another open count.
    // An article with negative stock is included in the number but adds nothing to the value.
    const auto sin = db.registro(
        QStringLiteral("SELECT count(*) AS cuantos, COALESCE(sum(CASE WHEN a.stock > 0 THEN a.stock * "
                       "COALESCE(a.precio_costo, 0) ELSE 0 END), 0) AS valor FROM articulos a JOIN recuentos r ON "
                       "r.id = ?1 WHERE r.estado = 'abierto' AND %1 AND a.stock <> 0 AND NOT EXISTS (SELECT 1 FROM "
                       "recuento_lineas l JOIN recuentos o ON o.id = l.recuento_id WHERE l.articulo_id = a.id AND "
                       "(o.id = r.id OR o.estado = 'abierto'))")
            .arg(QLatin1String(EN_ALCANCE)),
        {recuento_id});
    r.sin_contar = sin->entero32("cuantos");
    r.valor_sin_contar = sin->real("valor");
    return r;
}

// Works in a fixed order: hold the count, note what is uncounted, add the lines of 0 if asked,
// total, fix the costs, move the stock, and only then close. The totals need the count still open
// and the stock not yet changed. Being one unit, a failure at any step leaves before the commit.
ResumenRecuento aplicar_recuento(Db& db, int recuento_id, SinContar sin_contar) {
    Transaccion tx(db, Transaccion::Modo::inmediata);
    // Called for the refusal and the hold on the row; the number it returns isn't needed here.
    tomar_abierto(db, recuento_id);
    const QString ahora = marca_de_tiempo_ahora();
    // Taken before the lines of 0 are inserted: once they have a line, those articles no longer
    // qualify as uncounted and their number and value would read as 0.
    const ResumenRecuento al_cerrar = resumen_recuento(db, recuento_id);
    // With contado 0 and esperado equal to the stock, the difference is the whole stock: 7 gives
    // -7, and a stock of -3 gives +3, which counts as a surplus. contado_en is left out on purpose
    // of the columns, which is what marks these lines as uncounted and keeps them out of contados.
    if (sin_contar == SinContar::a_cero) {
        // Nobody counted them: they are lines of 0 (an article another open count is counting
        // is that count's).
        db.exec(QStringLiteral("INSERT INTO recuento_lineas (recuento_id, articulo_id, contado, esperado, ultimo_en, "
                               "orden) SELECT r.id, a.id, 0, a.stock, ?2, 0 FROM articulos a JOIN recuentos r ON "
                               "r.id = ?1 "
                               "WHERE %1 AND a.stock <> 0 AND NOT EXISTS (SELECT 1 FROM recuento_lineas l "
                               "JOIN recuentos o ON o.id = l.recuento_id WHERE l.articulo_id = a.id AND "
                               "(o.id = r.id OR o.estado = 'abierto'))")
                    .arg(QLatin1String(EN_ALCANCE)),
                {recuento_id, ahora});
    }
    // The differences now include the articles set to 0; what was left uncounted is said apart.
    ResumenRecuento resumen = resumen_recuento(db, recuento_id);
    // If 40 articles were uncounted and set to 0, the second summary finds none left; the figures
    // from before the insert put the 40 back for the caller and the audit line.
    resumen.sin_contar = al_cerrar.sin_contar;
    resumen.valor_sin_contar = al_cerrar.valor_sin_contar;
    // The costs the differences were valued at stay with the count, for its report.
    db.exec(QStringLiteral("UPDATE recuento_lineas SET costo = COALESCE(a.precio_costo, 0) FROM articulos a "
                           "WHERE a.id = recuento_lineas.articulo_id AND recuento_lineas.recuento_id = ?"),
            {recuento_id});
    {
        // The block ends causa before the commit, as CausaDeStock requires, and the stock update
        // has to stay inside it or its movements would be recorded without a cause. Example: 10
        // expected, 8 counted and 2 sold meanwhile leave a stock of 8, so the result is 8 + 8 - 10
        // = 6. Had the stock fallen to 1, the sum would be -1 and 0 is stored.
        const CausaDeStock causa(
            db, {causa_stock::RECUENTO, std::nullopt, std::nullopt, QStringLiteral("Recuento %1").arg(recuento_id)});
        // What was counted differs from what there was when it was counted: that difference,
        // on top of what the stock did since (the sales made while counting). Never below 0.
        db.exec(
            QStringLiteral("UPDATE articulos SET stock = CASE WHEN articulos.stock + l.contado - l.esperado < 0 "
                           "THEN 0 ELSE articulos.stock + l.contado - l.esperado END FROM recuento_lineas l "
                           "WHERE l.recuento_id = ?1 AND l.articulo_id = articulos.id AND articulos.stock IS NOT NULL "
                           "AND abs(l.contado - l.esperado) >= ?2"),
            {recuento_id, MEDIA_MILESIMA});
    }
    // From here on tomar_abierto refuses the count, and its articles are free for other counts,
    // because the checks look only at open ones. The choice made for uncounted articles is stored
    // with it.
    db.exec(QStringLiteral("UPDATE recuentos SET estado = 'aplicado', cerrado_en = ?, cerrado_por = ?, sin_contar = ? "
                           "WHERE id = ?"),
            {ahora, quien(db), sin_contar == SinContar::a_cero ? QStringLiteral("cero") : QStringLiteral("dejar"),
             recuento_id});
    auditar(db, {QStringLiteral("recuento_aplicado"), QStringLiteral("recuento"), recuento_id,
                 QStringLiteral("Recuento %1: %2 artículos contados, %3 con diferencia; faltante %4, sobrante %5; "
                                "%6 sin contar, %7")
                     .arg(recuento_id)
                     .arg(resumen.contados)
                     .arg(resumen.con_diferencia)
                     .arg(fmt_moneda(resumen.valor_faltante), fmt_moneda(resumen.valor_sobrante))
                     .arg(resumen.sin_contar)
                     .arg(sin_contar == SinContar::a_cero ? QStringLiteral("puestos en 0")
                                                          : QStringLiteral("dejados como estaban")),
                 std::nullopt, std::nullopt});
    tx.commit();
    return resumen;
}

// Only the count's row changes. Its lines stay and can still be listed, but they no longer keep
// other counts from taking those articles.
void descartar_recuento(Db& db, int recuento_id) {
    Transaccion tx(db, Transaccion::Modo::inmediata);
    tomar_abierto(db, recuento_id);
    db.exec(QStringLiteral("UPDATE recuentos SET estado = 'descartado', cerrado_en = ?, cerrado_por = ? WHERE id = ?"),
            {marca_de_tiempo_ahora(), quien(db), recuento_id});
    auditar(db,
            {QStringLiteral("recuento_descartado"), QStringLiteral("recuento"), recuento_id,
             QStringLiteral("Recuento %1 descartado sin tocar el stock").arg(recuento_id), std::nullopt, std::nullopt});
    tx.commit();
}

// Builds the page from its arguments alone, without reading the database, so the caller must pass
// lines and totals of the same count.
QString texto_recuento(const Recuento& recuento, const std::vector<LineaRecuento>& lineas,
                       const ResumenRecuento& resumen) {
    Renglones r(80);
    r.linea(QStringLiteral("RECUENTO DE INVENTARIO N° %1").arg(recuento.id));
    r.linea(QStringLiteral("%1 — %2, abierto el %3 por %4")
                .arg(recuento.descripcion, nombre_estado(recuento.estado), recuento.abierto_en, recuento.abierto_por));
    r.doble();
    // The widths fill the page exactly: 10 + 1 + 25 + 9 + 10 + 10 + 15 = 80. The rows below repeat
    // them, so a width changed in one place has to change in the other.
    r.linea(izq(QStringLiteral("Código"), 10) + QLatin1Char(' ') + izq(QStringLiteral("Descripción"), 25) +
            der(QStringLiteral("Contado"), 9) + der(QStringLiteral("Esperado"), 10) + der(QStringLiteral("Dif."), 10) +
            der(QStringLiteral("Dif. $"), 15));
    r.simple();
    for (const LineaRecuento& l : lineas) {
        // Codes and descriptions are cut to their column before padding, so that a long one
        // doesn't push the figures out of line.
        r.linea(
            izq(cortar(l.codigo, 10), 10) + QLatin1Char(' ') +
            izq(cortar(l.sin_contar ? QStringLiteral("%1 (sin contar)").arg(l.descripcion) : l.descripcion, 25), 25) +
            der(fmt_cantidad(l.contado), 9) + der(fmt_cantidad(l.esperado), 10) +
            der(fmt_cantidad(l.diferencia()), 10) + der(fmt_moneda(l.valor()), 15));
    }
    r.simple();
    r.fila_monto(QStringLiteral("Artículos contados"), QString::number(resumen.contados));
    r.fila_monto(QStringLiteral("Con diferencia"), QString::number(resumen.con_diferencia));
    r.fila_monto(QStringLiteral("Faltante al costo"), fmt_moneda(resumen.valor_faltante));
    r.fila_monto(QStringLiteral("Sobrante al costo"), fmt_moneda(resumen.valor_sobrante));
    // Left out for a closed count, for which resumen_recuento no longer finds uncounted articles.
    if (recuento.estado == EstadoRecuento::abierto)
        r.fila_monto(QStringLiteral("Sin contar (%1), su stock al costo").arg(resumen.sin_contar),
                     fmt_moneda(resumen.valor_sin_contar));
    return r.texto();
}

}  // namespace pos
