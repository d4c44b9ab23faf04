/*
 * Reads, searches, checks and writes the articles for the sales counter, the back-office catalogue
 * and the purchases. Rows are read by column position, so each query is tied to the function or
 * enum that lists its columns. The counter filters articles already in memory, while the manager's
 * list is searched either in SQL or over a copy that is reloaded when the database reports
 * changes. The texts of the form go through leer_articulo, which yields an article or the first
 * problem, and guardar_articulo stores the article together with its audit entries. The purchase
 * functions near the end run single statements with no transaction of their own.
 */
#include "core/catalogo/articulos.h"
#include "core/catalogo/movimientos_stock.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include "core/fiscal/comprobante_fiscal.h"

#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/catalogo/etiquetas.h"

#include <QStringList>

#include <cmath>
#include <random>
#include <tuple>
#include <unordered_map>

namespace pos {

namespace {
// Columns of an article as the counter sells it, in the order articulo_desde_fila reads them.
const QString SQL_ARTICULO_VENTA = QStringLiteral(
    "SELECT id, codigo, descripcion, precio_unitario, stock, precio_costo, precio_lista2, precio_lista3, "
    "departamento_id, proveedor_id FROM articulos");
}  // namespace

// A column added in the middle of SQL_ARTICULO_VENTA would shift every field after it.
// QVariantList::value gives an empty QVariant past the end, so a row with fewer columns yields
// zeros and empty texts instead of failing.
ArticuloVenta articulo_desde_fila(const QVariantList& f) {
    ArticuloVenta a;
    a.id = f.value(0).toInt();
    a.codigo = f.value(1).toString();
    a.descripcion = f.value(2).toString();
    a.precio_unitario = f.value(3).toDouble();
    // NULL leaves the field untouched. Converting it would give 0, which reads as "none left"
    // instead of "not known"; the two ids below follow the same rule.
    if (!f.value(4).isNull()) a.stock = f.value(4).toDouble();
    a.precio_costo = f.value(5).toDouble();
    a.precio_lista2 = f.value(6).toDouble();
    a.precio_lista3 = f.value(7).toDouble();
    if (!f.value(8).isNull()) a.departamento_id = f.value(8).toInt();
    if (!f.value(9).isNull()) a.proveedor_id = f.value(9).toInt();
    return a;
}

std::optional<ArticuloVenta> buscar_articulo_por_codigo(Db& db, const QString& codigo) {
    const auto fila =
        db.query_one(SQL_ARTICULO_VENTA + QStringLiteral(" WHERE codigo_barras = ? OR codigo = ?"), {codigo, codigo});
    if (!fila) return std::nullopt;
    return articulo_desde_fila(*fila);
}

std::optional<ArticuloVenta> buscar_articulo_por_plu(Db& db, const QString& plu) {
    // One digit is always kept, so "000" becomes "0". For "00042" an article whose code is "00042"
    // is taken if there is one; otherwise COALESCE falls back to "42".
    QString sin_ceros = plu;
    while (sin_ceros.size() > 1 && sin_ceros.startsWith('0')) sin_ceros.remove(0, 1);
    // The code as printed wins. Two probes of the unique index on codigo and no
    // sorting: an ORDER BY here made a sticker cost five ordinary scans.
    const auto fila =
        db.query_one(SQL_ARTICULO_VENTA +
                         QStringLiteral(" WHERE codigo = COALESCE((SELECT codigo FROM articulos WHERE codigo = ?), ?)"),
                     {plu, sin_ceros});
    if (!fila) return std::nullopt;
    return articulo_desde_fila(*fila);
}

std::vector<ArticuloVenta> cargar_articulos(Db& db) {
    std::vector<ArticuloVenta> articulos;
    for (const Fila& f : db.query(SQL_ARTICULO_VENTA)) articulos.push_back(articulo_desde_fila(f));
    return articulos;
}

std::vector<ArticuloVenta> cargar_articulos_departamento(Db& db, int departamento_id) {
    std::vector<ArticuloVenta> articulos;
    for (const Fila& f :
         db.query(SQL_ARTICULO_VENTA + QStringLiteral(" WHERE departamento_id = ? ORDER BY descripcion"),
                  {departamento_id})) {
        articulos.push_back(articulo_desde_fila(f));
    }
    return articulos;
}

// Joins the case-folded code and description of all rows into one UTF-8 buffer, with inicios_
// holding the byte where each row begins. "A1"/"Pan" and "B2"/"Té" become "a1\npan\n" and
// "b2\nté\n", 7 bytes each because é takes two, so inicios_ ends as 0, 7, 14. Rows are known by
// their position in articulos_, so that order must not change afterwards.
FiltroArticulos::FiltroArticulos(const std::vector<ArticuloVenta>& articulos) : articulos_(articulos) {
    inicios_.reserve(articulos.size() + 1);
    coinciden_.reserve(articulos.size());
    for (int i = 0; i < static_cast<int>(articulos.size()); ++i) {
        const ArticuloVenta& a = articulos[static_cast<size_t>(i)];
        inicios_.push_back(claves_.size());
        // A line break never occurs in a one-line filter, so no match spans both fields.
        claves_ += (a.codigo.toCaseFolded() + QLatin1Char('\n') + a.descripcion.toCaseFolded() + QLatin1Char('\n'))
                       .toStdString();
        // At the start every row matches, which agrees with ultimo_ still being empty.
        coinciden_.push_back(i);
    }
    // The closing entry gives the last row an end, so row i always spans inicios_[i] to inicios_[i
    // + 1] without a special case.
    inicios_.push_back(claves_.size());
}

// Keeps the rows found and the text searched from one call to the next. If "ca" left rows 2, 5 and
// 9, then "caf" tests only those three, while going back to "c" or changing to "cb" searches
// everything again. Because of that memory, one object must not be used from two threads at once.
std::vector<const ArticuloVenta*> FiltroArticulos::filtrar(const QString& filtro) {
    const std::string buscado = filtro.toCaseFolded().toStdString();
    auto clave = [&](int i) {
        const size_t desde = inicios_[static_cast<size_t>(i)];
        return std::string_view(claves_).substr(desde, inicios_[static_cast<size_t>(i) + 1] - desde);
    };
    // Every row matches an empty filter. ultimo_ becomes empty as well, which sends the next text
    // to the search of the whole buffer: with all rows as candidates there is nothing to narrow
    // down.
    if (buscado.empty()) {
        coinciden_.resize(articulos_.size());
        for (int i = 0; i < static_cast<int>(coinciden_.size()); ++i) coinciden_[static_cast<size_t>(i)] = i;
    } else if (!ultimo_.empty() && buscado.starts_with(ultimo_)) {
        // Text that grows can only match fewer rows, and only among those that matched.
        std::erase_if(coinciden_, [&](int i) { return clave(i).find(buscado) == std::string_view::npos; });
    } else {
        // Through the whole buffer: each match names its row, and the search goes on from the next row.
        coinciden_.clear();
        const char* base = claves_.data();
        size_t desde = 0;
        while (desde < claves_.size()) {
            // Looks for the text in all remaining rows with one call, so rows without a match cost
            // no call of their own.
            const void* hallado = ::memmem(base + desde, claves_.size() - desde, buscado.data(), buscado.size());
            if (!hallado) break;
            const size_t donde = static_cast<size_t>(static_cast<const char*>(hallado) - base);
            // upper_bound finds the first row that begins after the match, and the row before it
            // holds the match. With inicios_ 0, 7, 14 and a match at byte 9 it stops at index 2,
            // so the row is 1.
            const auto fila = std::upper_bound(inicios_.begin(), inicios_.end(), donde) - inicios_.begin() - 1;
            coinciden_.push_back(static_cast<int>(fila));
            // Jumping to the next row lists a row once even if the text occurs in both its code
            // and its description. It also keeps coinciden_ in ascending order and makes sure the
            // loop advances.
            desde = inicios_[static_cast<size_t>(fila) + 1];
        }
    }
    // Must always change together with coinciden_: narrowing is only right while those are exactly
    // the rows that match ultimo_.
    ultimo_ = buscado;
    std::vector<const ArticuloVenta*> visibles;
    visibles.reserve(coinciden_.size());
    for (int i : coinciden_) visibles.push_back(&articulos_[static_cast<size_t>(i)]);
    return visibles;
}

// Does the search without any state, comparing both fields of every article on each call. The
// result points into articulos, which must outlive it and not be resized meanwhile.
std::vector<const ArticuloVenta*> filtrar_articulos(const std::vector<ArticuloVenta>& articulos,
                                                    const QString& filtro) {
    std::vector<const ArticuloVenta*> visibles;
    visibles.reserve(articulos.size());
    const QString buscado = filtro.toLower();
    for (const ArticuloVenta& a : articulos) {
        if (buscado.isEmpty() || a.codigo.contains(buscado, Qt::CaseInsensitive) ||
            a.descripcion.contains(buscado, Qt::CaseInsensitive)) {
            visibles.push_back(&a);
        }
    }
    return visibles;
}

// Empty both for an article that does not exist and for one whose stock is NULL; the caller cannot
// tell them apart.
std::optional<double> stock_articulo(Db& db, int articulo_id) {
    const auto fila = db.query_one(QStringLiteral("SELECT stock FROM articulos WHERE id = ?"), {articulo_id});
    if (!fila || fila->value(0).isNull()) return std::nullopt;
    return fila->value(0).toDouble();
}

// ---------------------------------------------------------------- the catalogue (back office)

namespace {

// The manager's list: columns in the order fila_lista reads them.
const QString SQL_LISTA = QStringLiteral(
    "SELECT a.id, a.codigo_barras, a.codigo, a.descripcion, d.nombre, a.precio_unitario, a.stock, a.stock_minimo, "
    "a.departamento_id FROM articulos a LEFT JOIN departamentos d ON d.id = a.departamento_id");
// The enumerators count from 0 in the order of the SELECT above, so a column added to the query
// needs its enumerator in the same place.
enum ColLista {
    L_ID,
    L_BARRAS,
    L_CODIGO,
    L_DESCRIPCION,
    L_DEPARTAMENTO,
    L_PRECIO,
    L_STOCK,
    L_STOCK_MINIMO,
    L_DEPARTAMENTO_ID
};

// One article for the form: columns in the order fila_articulo reads them.
const QString SQL_ARTICULO = QStringLiteral(
    "SELECT a.id, a.codigo_barras, a.codigo, a.descripcion, a.precio_costo, a.precio_unitario, a.precio_lista2, "
    "a.precio_lista3, a.stock, a.stock_minimo, a.departamento_id, a.proveedor_id, a.fecha_vencimiento, "
    "d.nombre, p.nombre, a.iva "
    "FROM articulos a LEFT JOIN departamentos d ON d.id = a.departamento_id "
    "LEFT JOIN proveedores p ON p.id = a.proveedor_id WHERE a.id = ?");
// Follows the SELECT of SQL_ARTICULO. Two of its columns are called nombre, one of the department
// and one of the supplier, so only the position tells them apart.
enum ColArticulo {
    A_ID,
    A_BARRAS,
    A_CODIGO,
    A_DESCRIPCION,
    A_COSTO,
    A_PRECIO,
    A_LISTA2,
    A_LISTA3,
    A_STOCK,
    A_STOCK_MINIMO,
    A_DEPARTAMENTO_ID,
    A_PROVEEDOR_ID,
    A_VENCIMIENTO,
    A_DEPARTAMENTO,
    A_PROVEEDOR,
    A_IVA
};

// toInt turns NULL into 0, which would then pass for an id; o_nulo does the opposite conversion
// when writing.
std::optional<int> id_opcional(const QVariant& v) {
    if (v.isNull()) return std::nullopt;
    return v.toInt();
}

// Here a NULL stock becomes 0, unlike in articulo_desde_fila. A NULL expiry date becomes an empty
// text, which guardar_articulo turns back into NULL.
Articulo fila_articulo(const Fila& f) {
    Articulo a;
    a.id = f.value(A_ID).toInt();
    a.codigo_barras = f.value(A_BARRAS).toString();
    a.codigo = f.value(A_CODIGO).toString();
    a.descripcion = f.value(A_DESCRIPCION).toString();
    a.precio_costo = f.value(A_COSTO).toDouble();
    a.precio_unitario = f.value(A_PRECIO).toDouble();
    a.precio_lista2 = f.value(A_LISTA2).toDouble();
    a.precio_lista3 = f.value(A_LISTA3).toDouble();
    a.stock = f.value(A_STOCK).toDouble();
    a.stock_minimo = f.value(A_STOCK_MINIMO).toDouble();
    a.departamento_id = id_opcional(f.value(A_DEPARTAMENTO_ID));
    a.proveedor_id = id_opcional(f.value(A_PROVEEDOR_ID));
    a.fecha_vencimiento = f.value(A_VENCIMIENTO).toString();
    a.departamento = f.value(A_DEPARTAMENTO).toString();
    a.proveedor = f.value(A_PROVEEDOR).toString();
    a.iva = f.value(A_IVA).toDouble();
    return a;
}

QVariant o_nulo(const std::optional<int>& v) { return v ? QVariant(*v) : QVariant(); }

// A price as the audit trail keeps it: two decimals and a point, whatever the locale.
QString importe_auditado(double v) { return QString::number(v, 'f', 2); }

}  // namespace

std::vector<ArticuloLista> listar_articulos(Db& db, const QString& texto) {
    const QString busqueda = texto_de_busqueda(texto);
    QString sql = SQL_LISTA;
    if (!busqueda.isEmpty())
        sql += QStringLiteral(" WHERE ") +
               db.dialecto().parecido_en(
                   {QStringLiteral("a.codigo_barras"), QStringLiteral("a.codigo"), QStringLiteral("a.descripcion")},
                   QStringLiteral("?1"));
    // The id settles the order of articles with equal descriptions, so the list does not shuffle
    // between one reading and the next.
    sql += QStringLiteral(" ORDER BY a.descripcion, a.id");

    // Read straight from the statement: at every keystroke of the manager's search this
    // may be the whole catalogue, and a QVariant per cell would double the time.
    QVariantList params;
    // Bound under the same condition that adds the WHERE, since ?1 only exists in the statement
    // then.
    if (!busqueda.isEmpty()) params << QStringLiteral("%") + busqueda + QStringLiteral("%");
    std::vector<ArticuloLista> filas;
    // The whole catalogue is read in one go: counted first, the rows are built in place
    // instead of moved each time the list outgrows its room.
    if (busqueda.isEmpty()) {
        // The count only sizes the memory. If the number of articles changes before the reading,
        // the list still grows as needed.
        if (const auto n = db.query_one(QStringLiteral("SELECT count(*) FROM articulos")))
            filas.reserve(static_cast<size_t>(n->value(0).toLongLong()));
    }
    // A few dozen departments name a hundred thousand articles: each name is read once
    // and shared by its rows.
    std::unordered_map<int, QString> departamentos;
    db.recorrer(sql, params, [&](const FilaLeida& r) {
        ArticuloLista a;
        a.id = static_cast<int>(r.entero(L_ID));
        a.codigo_barras = r.texto(L_BARRAS);
        a.codigo = r.texto(L_CODIGO);
        a.descripcion = r.texto(L_DESCRIPCION);
        a.precio_unitario = r.real(L_PRECIO);
        a.stock = r.real(L_STOCK);
        a.stock_minimo = r.real(L_STOCK_MINIMO);
        // The LEFT JOIN keeps articles without a department; they come with NULL here and their
        // department name stays empty.
        if (!r.es_nulo(L_DEPARTAMENTO_ID)) {
            a.departamento_id = static_cast<int>(r.entero(L_DEPARTAMENTO_ID));
            auto it = departamentos.find(*a.departamento_id);
            if (it == departamentos.end())
                it = departamentos.emplace(*a.departamento_id, r.texto(L_DEPARTAMENTO)).first;
            // Copying a QString shares its text by reference count, so the characters are not
            // duplicated for each row.
            a.departamento = it->second;
        }
        filas.push_back(std::move(a));
    });
    return filas;
}

namespace {

// Folds ASCII letters only: 'A' is 65 and becomes 97, 'a', while 'Ñ' stays as it is and does not
// match 'ñ'.
char16_t plegar(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// "%texto%" without wildcards inside: a plain search with ASCII case folding.
bool contiene_plegado(const QString& texto, const QString& buscado) {
    // Only texto is folded in the loop, so buscado must arrive folded already; an upper-case
    // letter in it would never match. A search longer than the text fails the first i + m <= n and
    // gives false without reading anything.
    const qsizetype n = texto.size(), m = buscado.size();
    const char16_t* t = reinterpret_cast<const char16_t*>(texto.utf16());
    const char16_t* b = reinterpret_cast<const char16_t*>(buscado.utf16());
    for (qsizetype i = 0; i + m <= n; ++i) {
        qsizetype k = 0;
        while (k < m && plegar(t[i + k]) == b[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

}  // namespace

// Matches LIKE's wildcards, "%" for any run of characters and "_" for exactly one, without
// recursion. On a mismatch it goes back to the last "%" and lets it take one character more.
bool coincide_like(const QString& texto, const QString& patron) {
    // A null text matches nothing, as NULL does under LIKE. An empty text that is not null goes on
    // and can match "%".
    if (texto.isNull()) return false;
    // Code points, so that "_" takes a character outside the BMP as one.
    const QList<uint> t = texto.toUcs4();
    const QList<uint> p = patron.toUcs4();
    // Both values must be below 128 before they are narrowed to 16 bits; a larger code point could
    // otherwise be cut down to some ASCII letter.
    auto igual = [](uint a, uint b) {
        return a == b || (a < 128 && b < 128 && plegar(char16_t(a)) == plegar(char16_t(b)));
    };
    // estrella is the place of the last "%" in the pattern and marca the place in the text where
    // its run ends. For "abc" against "%c", the "%" sets estrella 0 and marca 0; 'a' and 'b'
    // differ from 'c' and move marca to 1 and then 2; 'c' matches, both ends are reached and the
    // result is true.
    qsizetype i = 0, j = 0, estrella = -1, marca = 0;
    while (i < t.size()) {
        if (j < p.size() && p[j] == '%') {
            estrella = j++;
            marca = i;
        } else if (j < p.size() && (p[j] == '_' || igual(p[j], t[i]))) {
            ++i;
            ++j;
        } else if (estrella >= 0) {
            // Only the last "%" needs widening: whatever an earlier one could take in addition,
            // the last one can take as well.
            j = estrella + 1;
            i = ++marca;
        } else {
            return false;
        }
    }
    while (j < p.size() && p[j] == '%') ++j;
    // Any "%" left over has been skipped, since it also matches nothing. Anything else remaining
    // in the pattern still wanted a character, so there is no match.
    return j == p.size();
}

// Searches the copy in todas_, which is loaded again only when the change mark differs. The
// results keep the order of listar_articulos because the copy is walked from front to back.
std::vector<ArticuloLista> ListaArticulos::buscar(Db& db, const QString& texto) {
    const QString busqueda = texto_de_busqueda(texto);
    // The mark is taken before the list is read. A change that lands in between leaves the older
    // mark stored, so the next search loads again; taken afterwards, the mark would hide that
    // change.
    const std::pair<long long, long long> ahora = db.marca_de_cambios();
    if (version_ != ahora) {
        todas_ = listar_articulos(db);
        version_ = ahora;
    }
    if (busqueda.isEmpty()) return todas_;
    std::vector<ArticuloLista> filas;
    // A "%" or "_" in the search acts as a wildcard and needs coincide_like. Without them a plain
    // substring search finds the same rows and skips the conversion to code points.
    const bool comodines = busqueda.contains(QLatin1Char('%')) || busqueda.contains(QLatin1Char('_'));
    if (comodines) {
        const QString patron = QStringLiteral("%") + busqueda + QStringLiteral("%");
        for (const ArticuloLista& a : todas_)
            if (coincide_like(a.codigo_barras, patron) || coincide_like(a.codigo, patron) ||
                coincide_like(a.descripcion, patron))
                filas.push_back(a);
        return filas;
    }
    // Folded once for the whole search, as contiene_plegado requires.
    QString buscado = busqueda;
    for (QChar& c : buscado) c = QChar(plegar(c.unicode()));
    for (const ArticuloLista& a : todas_)
        if (contiene_plegado(a.codigo_barras, buscado) || contiene_plegado(a.codigo, buscado) ||
            contiene_plegado(a.descripcion, buscado))
            filas.push_back(a);
    return filas;
}

std::optional<Articulo> obtener_articulo(Db& db, int id) {
    const auto f = db.query_one(SQL_ARTICULO, {id});
    if (!f) return std::nullopt;
    return fila_articulo(*f);
}

// With an id the article is updated, without one it is inserted; either way the id is returned.
int guardar_articulo(Db& db, const Articulo& a) {
    // Refused before the transaction opens, so no write is attempted with a rate that has no id in
    // fiscal::id_alicuota.
    if (!fiscal::id_alicuota(a.iva))
        throw Rechazo(QStringLiteral("IVA inválido"),
                      QStringLiteral("La alícuota de IVA debe ser 0, 2,5, 5, 10,5, 21 o 27 %."));
    // The department is checked by the statement itself: one deleted since the form
    // read it leaves the article without department instead of failing the save.
    const QVariantList valores = {a.codigo_barras,
                                  a.codigo,
                                  a.descripcion,
                                  a.precio_costo,
                                  a.precio_unitario,
                                  a.precio_lista2,
                                  a.precio_lista3,
                                  a.stock,
                                  a.stock_minimo,
                                  o_nulo(a.departamento_id),
                                  o_nulo(a.proveedor_id),
                                  a.fecha_vencimiento.isEmpty() ? QVariant() : QVariant(a.fecha_vencimiento),
                                  a.iva};
    Transaccion tx(db);
    std::optional<CausaDeStock> causa;  // ended before the commit: it belongs to this unit only
    // Set before the UPDATE or INSERT, so either one runs with an edit as the cause of any stock
    // change. The optional allows ending it by hand ahead of the commit, and an exception still
    // ends it.
    causa.emplace(db, OrigenStock{causa_stock::EDICION, std::nullopt, std::nullopt, {}});
    int id = 0;
    if (a.id) {
        // The old prices have to be read before the UPDATE overwrites them, because the audit
        // entries show both values.
        const auto antes =
            db.registro(QStringLiteral("SELECT precio_unitario, precio_costo FROM articulos WHERE id = ?"), {*a.id});
        // Both statements take the thirteen values in the same order; the UPDATE needs the id
        // after them for its WHERE.
        QVariantList p = valores;
        p << *a.id;
        const int cambiadas = db.exec(
            QStringLiteral("UPDATE articulos SET codigo_barras = ?, codigo = ?, descripcion = ?, precio_costo = ?, "
                           "precio_unitario = ?, precio_lista2 = ?, precio_lista3 = ?, stock = ?, stock_minimo = ?, "
                           "departamento_id = (SELECT id FROM departamentos WHERE id = ?), proveedor_id = ?, "
                           "fecha_vencimiento = ?, iva = ? WHERE id = ?"),
            p);
        // No row changed means the article is gone, and then antes is empty too. This throw must
        // stay ahead of the loop that dereferences it.
        if (cambiadas == 0)
            throw Rechazo(QStringLiteral("Artículo inexistente"),
                          QStringLiteral("El artículo ya no existe: fue eliminado desde otra caja."));
        id = *a.id;
        for (const auto& [columna, nuevo, que] : {std::tuple{"precio_unitario", a.precio_unitario, "Precio de venta"},
                                                  std::tuple{"precio_costo", a.precio_costo, "Costo"}}) {
            const double previo = antes->real(columna);
            // A difference below half a cent counts as no change, so the noise of floating point
            // leaves no audit entry. Going from 10.00 to 10.01 is recorded.
            if (std::fabs(previo - nuevo) < 0.005) continue;
            auditar(db, {QStringLiteral("precio"), QStringLiteral("articulo"), id,
                         QStringLiteral("%1 de %2 (%3)").arg(QLatin1String(que), a.descripcion, a.codigo),
                         importe_auditado(previo), importe_auditado(nuevo)});
        }
    } else {
        id = static_cast<int>(db.insertar(
            QStringLiteral("INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_costo, "
                           "precio_unitario, precio_lista2, precio_lista3, stock, stock_minimo, departamento_id, "
                           "proveedor_id, fecha_vencimiento, iva) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "(SELECT id FROM departamentos WHERE id = ?), ?, ?, ?)"),
            valores));
        auditar(db, {QStringLiteral("articulo_alta"), QStringLiteral("articulo"), id,
                     QStringLiteral("Alta de %1 (%2)").arg(a.descripcion, a.codigo), std::nullopt,
                     importe_auditado(a.precio_unitario)});
    }
    causa.reset();
    tx.commit();
    return id;
}

void eliminar_articulo(Db& db, int id) {
    Transaccion tx(db);
    // Read before the DELETE, since afterwards nothing is left to describe in the audit entry.
    const auto previo =
        db.registro(QStringLiteral("SELECT codigo, descripcion, precio_unitario FROM articulos WHERE id = ?"), {id});
    try {
        // An article already deleted elsewhere gives 0 rows: no error and no audit entry.
        if (db.exec(QStringLiteral("DELETE FROM articulos WHERE id = ?"), {id}) > 0 && previo) {
            auditar(db, {QStringLiteral("articulo_baja"), QStringLiteral("articulo"), id,
                         QStringLiteral("Baja de %1 (%2)").arg(previo->texto("descripcion"), previo->texto("codigo")),
                         importe_auditado(previo->real("precio_unitario")), std::nullopt});
        }
    } catch (const DatoReferenciado&) {
        // Sale and purchase lines hold the article by a restricting reference.
        throw Rechazo(QStringLiteral("No se puede eliminar"),
                      QStringLiteral("Este artículo no se puede eliminar porque está registrado en ventas o "
                                     "compras históricas."));
    }
    tx.commit();
}

// excepto is the article being edited, which may keep its own code; without it any article with
// the code counts. The CAST gives the parameter a type, since a bare comparison with NULL tells
// the database none.
bool codigo_barras_en_uso(Db& db, const QString& codigo_barras, std::optional<int> excepto) {
    return db
        .query_one(
            QStringLiteral("SELECT 1 FROM articulos WHERE codigo_barras = ?1 AND (CAST(?2 AS %1) IS NULL OR id <> ?2)")
                .arg(db.dialecto().entero()),
            {codigo_barras, o_nulo(excepto)})
        .has_value();
}

// digito replaces the random source when the caller passes one. Each call must give a number from
// 0 to 9, because the result is added to the character '0'.
QString generar_ean13(Db& db, std::optional<int> excepto, const std::function<int()>& digito) {
    std::function<int()> sortear = digito;
    if (!sortear) {
        // One generator per thread, seeded on first use, so threads drawing at the same time share
        // no state.
        static thread_local std::mt19937 rng{std::random_device{}()};
        sortear = [] { return std::uniform_int_distribution<int>(0, 9)(rng); };
    }
    // A billion codes exist; with a catalogue of any real size almost every draw is free.
    constexpr int INTENTOS = 10000;
    // The limit turns a source that keeps giving codes already in use into an error instead of an
    // endless loop.
    for (int i = 0; i < INTENTOS; ++i) {
        // Three fixed digits and nine drawn ones make twelve, and the check digit completes the
        // thirteen of an EAN-13.
        QString doce = QStringLiteral("779");
        for (int k = 0; k < 9; ++k) doce += QChar(u'0' + sortear());
        const QString codigo = doce + calcular_digito_ean13(doce);
        // The code is looked up, not reserved; it is only taken once an article is saved with it.
        if (!codigo_barras_en_uso(db, codigo, excepto)) return codigo;
    }
    throw Rechazo(QStringLiteral("Error de base de datos"), QStringLiteral("No se pudo generar el código de barras."));
}

// The factor multiplies the sale price, so 1.10 raises it by 10 %, and no department means the
// whole catalogue. One article pushed out of range refuses the change for all of them.
int actualizar_precios_masivo(Db& db, double factor, std::optional<int> departamento_id) {
    // The write lock is held from the count to the UPDATE, so the prices that were checked are the
    // ones that change.
    Transaccion tx(db, Transaccion::Modo::inmediata);
    // Only prices the change itself would push out count (an old row already at 0 does not block it).
    const QString sale_de_rango = QStringLiteral(
        "((ROUND(precio_unitario, 2) >= 0.01 AND ROUND(precio_unitario * ?1, 2) < 0.01) OR "
        "(precio_unitario <= ?2 AND ROUND(precio_unitario * ?1, 2) > ?2))");
    // With a factor of 0.1, a price of 0.04 would round to 0.00 and is counted. An article already
    // at 0.00 fails the first half of the condition and is not.
    const QVariant fuera =
        departamento_id ? db.scalar(QStringLiteral("SELECT COUNT(*) FROM articulos WHERE departamento_id = ?3 AND ") +
                                        sale_de_rango,
                                    {factor, PRECIO_MAXIMO, *departamento_id})
                        : db.scalar(QStringLiteral("SELECT COUNT(*) FROM articulos WHERE ") + sale_de_rango,
                                    {factor, PRECIO_MAXIMO});
    if (fuera.toLongLong() > 0) {
        throw Rechazo(QStringLiteral("Precios fuera de rango"),
                      QStringLiteral("Con ese porcentaje %1 artículo(s) quedarían con un precio de venta de $ 0.00 "
                                     "o mayor a $ 1000000000. No se modificó ningún precio.")
                          .arg(fuera.toLongLong()));
    }
    // Multiplies and rounds exactly as the check did, so the stored price is the one that was
    // found to be in range.
    const int cambiadas =
        departamento_id
            ? db.exec(QStringLiteral("UPDATE articulos SET precio_unitario = ROUND(precio_unitario * ?, 2) "
                                     "WHERE departamento_id = ?"),
                      {factor, *departamento_id})
            : db.exec(QStringLiteral("UPDATE articulos SET precio_unitario = ROUND(precio_unitario * ?, 2)"), {factor});
    const QString alcance =
        departamento_id
            ? QStringLiteral("departamento %1")
                  .arg(db.scalar(QStringLiteral("SELECT nombre FROM departamentos WHERE id = ?"), {*departamento_id})
                           .toString())
            : QStringLiteral("todos los artículos");
    // Worked back from the factor: 1.15 gives "15.00" and 0.90 gives "-10.00".
    const QString porcentaje = QString::number((factor - 1.0) * 100.0, 'f', 2);
    // The whole change leaves a single audit entry without an article id; its text carries the
    // percentage, the scope and the number of articles.
    auditar(db, {QStringLiteral("precios_masivos"), QStringLiteral("articulo"), std::nullopt,
                 QStringLiteral("Precios masivos %1 %: %2, %3 artículo(s)").arg(porcentaje, alcance).arg(cambiadas),
                 std::nullopt, porcentaje});
    tx.commit();
    return cambiadas;
}

// ---------------------------------------------------------------- the form's rules

bool numero_articulo_en_rango(NumeroArticulo numero, double x) {
    // Negative, infinite and NaN values fail for every field, so the cases below deal only with
    // finite numbers from 0 up.
    if (!std::isfinite(x) || x < 0) return false;
    // At least a cent once rounded; rounding is needed (and paid for) only below a cent.
    const bool precio_cobrable = x <= PRECIO_MAXIMO && (x >= 0.01 || en_centavos(x) >= 1);
    switch (numero) {
    // The sale price has to be worth a cent: 0.006 rounds to one and passes, 0.004 rounds to none
    // and is refused.
    case NumeroArticulo::precio_unitario:
        return precio_cobrable;
    case NumeroArticulo::precio_lista2:
    case NumeroArticulo::precio_lista3:
        // A list price of 0 means that the sale price applies, so it is accepted besides the
        // chargeable range.
        return x == 0 || precio_cobrable;
    case NumeroArticulo::precio_costo:
        return x <= PRECIO_MAXIMO;
    case NumeroArticulo::stock:
    case NumeroArticulo::stock_minimo:
        // Quantities go down to thousandths: 0.25 passes, while 0.0005 is neither 0 nor at least
        // 0.001 and is refused.
        return x == 0 || (x >= 0.001 && x <= NUMERO_MAXIMO);
    }
    return false;
}

// Puts the limits of numero_articulo_en_rango into words. The figures are written out here, so a
// change to a limit there needs the same change in these texts.
QString rango_numero_articulo(NumeroArticulo numero) {
    const QString maximo_precio = QStringLiteral("1000000000");
    switch (numero) {
    case NumeroArticulo::precio_unitario:
        return QStringLiteral("entre 0.01 y ") + maximo_precio;
    case NumeroArticulo::precio_lista2:
    case NumeroArticulo::precio_lista3:
        return QStringLiteral("0 o entre 0.01 y ") + maximo_precio;
    case NumeroArticulo::precio_costo:
        return QStringLiteral("entre 0 y ") + maximo_precio;
    case NumeroArticulo::stock:
    case NumeroArticulo::stock_minimo:
        return QStringLiteral("0 o entre 0.001 y 1000000000000");
    }
    return {};
}

bool es_fecha_vencimiento_valida(const QString& texto) {
    // The expiry date is optional, so an empty text is valid.
    if (texto.isEmpty()) return true;
    const QStringList partes = texto.split(QLatin1Char('-'));
    if (partes.size() != 3) return false;
    const int largos[] = {4, 2, 2};
    // Lengths are exact, so "2026-1-5" is refused. Each character is tested as well, because toInt
    // would accept a sign and "+1" has the right length for a month.
    for (int i = 0; i < 3; ++i) {
        if (partes[i].size() != largos[i]) return false;
        for (QChar c : partes[i])
            if (c < u'0' || c > u'9') return false;
    }
    const int mes = partes[1].toInt();
    const int dia = partes[2].toInt();
    // The day is held to 1 to 31 whatever the month.
    return mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31;
}

// Stops at the first problem, in the order of required texts, numbers, ranges and date. When falta
// is set the article is incomplete, since its numbers are copied only at the very end. The id,
// department, supplier and IVA rate are not filled in here.
LecturaArticulo leer_articulo(const TextosArticulo& t) {
    LecturaArticulo r;
    Articulo& a = r.articulo;
    // Writes into r and returns a copy of it, so each failed check can leave the function with a
    // single return.
    auto falta = [&r](CampoArticulo campo, const char* texto) {
        r.falta = FaltaArticulo{campo, QString::fromUtf8(texto)};
        return r;
    };
    // A number of 0 or more (above 0 with `positivo`); empty counts as 0 when `vacio_es_cero`.
    auto leer_numero = [](const QString& texto, bool vacio_es_cero, bool positivo) -> std::optional<double> {
        const QString s = texto.trimmed();
        if (s.isEmpty()) return vacio_es_cero ? std::optional<double>(0.0) : std::nullopt;
        const auto x = parse_decimal(s);
        // The comparisons are negated on purpose of NaN, for which both are false: written this
        // way it is refused like a negative number.
        if (!x || (positivo ? !(*x > 0) : !(*x >= 0))) return std::nullopt;
        return *x;
    };

    a.codigo_barras = t.codigo_barras.trimmed();
    a.codigo = t.codigo.trimmed();
    a.descripcion = t.descripcion.trimmed();
    if (a.codigo_barras.isEmpty()) return falta(CampoArticulo::codigo_barras, "El código de barras es obligatorio.");
    if (a.codigo.isEmpty()) return falta(CampoArticulo::codigo, "El código interno es obligatorio.");
    if (a.descripcion.isEmpty()) return falta(CampoArticulo::descripcion, "La descripción es obligatoria.");

    // Cost and list prices may be left blank and count as 0, while the sale price and both stock
    // figures have to be typed.
    const auto costo = leer_numero(t.precio_costo, true, false);
    if (!costo) return falta(CampoArticulo::precio_costo, "El precio de costo debe ser un número igual o mayor a 0.");
    const auto venta = leer_numero(t.precio_unitario, false, true);
    if (!venta) return falta(CampoArticulo::precio_unitario, "El precio de venta debe ser un número mayor a 0.");
    const auto lista2 = leer_numero(t.precio_lista2, true, false);
    if (!lista2)
        return falta(CampoArticulo::precio_lista2,
                     "El precio de lista 2 debe ser un número igual o mayor a 0 (0 = usa precio de venta).");
    const auto lista3 = leer_numero(t.precio_lista3, true, false);
    if (!lista3)
        return falta(CampoArticulo::precio_lista3,
                     "El precio de lista 3 debe ser un número igual o mayor a 0 (0 = usa precio de venta).");
    const auto stock = leer_numero(t.stock, false, false);
    if (!stock) return falta(CampoArticulo::stock, "El stock debe ser un número igual o mayor a 0.");
    const auto minimo = leer_numero(t.stock_minimo, false, false);
    if (!minimo) return falta(CampoArticulo::stock_minimo, "El stock mínimo debe ser un número igual o mayor a 0.");

    // Ranges are checked after all six texts have been read, so a text that is not a number is
    // reported ahead of any range. A sale price of 0.001 is above 0 and gets past leer_numero, but
    // it is worth no cent and is refused here with the allowed range in the message.
    const std::tuple<CampoArticulo, NumeroArticulo, double, const char*> rangos[] = {
        {CampoArticulo::precio_costo, NumeroArticulo::precio_costo, *costo, "El precio de costo"},
        {CampoArticulo::precio_unitario, NumeroArticulo::precio_unitario, *venta, "El precio de venta"},
        {CampoArticulo::precio_lista2, NumeroArticulo::precio_lista2, *lista2, "El precio de lista 2"},
        {CampoArticulo::precio_lista3, NumeroArticulo::precio_lista3, *lista3, "El precio de lista 3"},
        {CampoArticulo::stock, NumeroArticulo::stock, *stock, "El stock"},
        {CampoArticulo::stock_minimo, NumeroArticulo::stock_minimo, *minimo, "El stock mínimo"},
    };
    for (const auto& [campo, numero, valor, nombre] : rangos) {
        if (!numero_articulo_en_rango(numero, valor)) {
            r.falta = FaltaArticulo{
                campo,
                QStringLiteral("%1 debe estar %2.").arg(QString::fromUtf8(nombre), rango_numero_articulo(numero))};
            return r;
        }
    }

    a.fecha_vencimiento = t.fecha_vencimiento.trimmed();
    if (!es_fecha_vencimiento_valida(a.fecha_vencimiento))
        return falta(CampoArticulo::fecha_vencimiento,
                     "La fecha de vencimiento debe tener el formato AAAA-MM-DD (ej: 2026-12-31).");

    a.precio_costo = *costo;
    a.precio_unitario = *venta;
    a.precio_lista2 = *lista2;
    a.precio_lista3 = *lista3;
    a.stock = *stock;
    a.stock_minimo = *minimo;
    return r;
}

}  // namespace pos

// ---- buying

namespace pos {

namespace {
// COALESCE gives a NULL cost or price as 0.0, so purchases work with plain numbers.
const QString SQL_ARTICULO_COMPRA = QStringLiteral(
    "SELECT id, codigo, descripcion, COALESCE(precio_costo, 0.0), COALESCE(precio_unitario, 0.0) FROM articulos");

// Filled by position twice over: the columns follow the SELECT above and the values follow the
// field order of ArticuloCompra.
ArticuloCompra articulo_compra_desde_fila(const Fila& f) {
    return {f.value(0).toInt(), f.value(1).toString(), f.value(2).toString(), f.value(3).toDouble(),
            f.value(4).toDouble()};
}
}  // namespace

std::vector<ArticuloCompra> buscar_articulos_compra(Db& db, const QString& texto, int limite) {
    const QString t = texto_de_busqueda(texto);
    std::vector<ArticuloCompra> articulos;
    // A blank search finds nothing instead of offering the whole catalogue.
    if (t.isEmpty()) return articulos;
    const QString p = '%' + t + '%';
    // arg() inserts only the condition built from fixed column names; the searched text itself
    // travels as parameter ?1 and the limit as ?2.
    const QString donde = QStringLiteral(" WHERE %1 ORDER BY descripcion LIMIT ?2")
                              .arg(db.dialecto().parecido_en({QStringLiteral("codigo"), QStringLiteral("descripcion"),
                                                              QStringLiteral("codigo_barras")},
                                                             QStringLiteral("?1")));
    for (const Fila& f : db.query(SQL_ARTICULO_COMPRA + donde, {p, limite})) {
        articulos.push_back(articulo_compra_desde_fila(f));
    }
    return articulos;
}

std::optional<ArticuloCompra> articulo_por_descripcion_o_codigo(Db& db, const QString& texto) {
    // The barcode is tried alone first, so a text that is one article's barcode and another's
    // internal code gives the owner of the barcode. The texts must be equal here, with no partial
    // matches.
    auto f = db.query_one(SQL_ARTICULO_COMPRA + QStringLiteral(" WHERE codigo_barras = ?"), {texto});
    if (!f)
        f = db.query_one(SQL_ARTICULO_COMPRA + QStringLiteral(" WHERE descripcion = ? OR codigo = ?"), {texto, texto});
    if (!f) return std::nullopt;
    return articulo_compra_desde_fila(*f);
}

std::optional<ArticuloCompra> articulo_compra(Db& db, int articulo_id) {
    const auto f = db.query_one(SQL_ARTICULO_COMPRA + QStringLiteral(" WHERE id = ?"), {articulo_id});
    if (!f) return std::nullopt;
    return articulo_compra_desde_fila(*f);
}

// The sum is done inside the statement, so goods received at two tills at once both count. A stock
// of 5 plus 3 becomes 8, and NULL counts as 0. The cost is replaced by the new one, not averaged.
void ingresar_mercaderia(Db& db, int articulo_id, double cantidad, double precio_costo) {
    db.exec(QStringLiteral("UPDATE articulos SET stock = COALESCE(stock, 0.0) + ?, precio_costo = ? WHERE id = ?"),
            {cantidad, precio_costo, articulo_id});
}

// Stores the price as given; rounding and the range check are up to the caller.
void fijar_precio_venta(Db& db, int articulo_id, double precio) {
    db.exec(QStringLiteral("UPDATE articulos SET precio_unitario = ? WHERE id = ?"), {precio, articulo_id});
}

}  // namespace pos

namespace pos {
// The articles stay and are left without a department, so none refers to this one any more.
void quitar_departamento_de_articulos(Db& db, int departamento_id) {
    db.exec(QStringLiteral("UPDATE articulos SET departamento_id = NULL WHERE departamento_id = ?"), {departamento_id});
}
}  // namespace pos
