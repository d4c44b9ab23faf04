#include "core/base/dialecto.h"

#include "core/base/sql_lexico.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pos {

namespace {

using sql::Pieza;
using Tipo = Pieza::Tipo;

// The pieces of a statement with the positions of the ones that are SQL (not spaces or
// comments), for looking ahead and back.
struct Lectura {
    QStringView texto;
    std::vector<Pieza> piezas;
    std::vector<size_t> codigo;  // indexes into `piezas`

    explicit Lectura(QStringView t) : texto(t), piezas(sql::piezas(t)) {
        for (size_t i = 0; i < piezas.size(); ++i)
            if (!piezas[i].es_relleno()) codigo.push_back(i);
    }
    size_t cuantas() const { return codigo.size(); }
    const Pieza& en(size_t k) const { return piezas[codigo[k]]; }
    bool palabra(size_t k, const char* p) const {
        return k < cuantas() && sql::es_palabra(texto, en(k), QLatin1StringView(p));
    }
    bool signo(size_t k, char c) const { return k < cuantas() && sql::es_signo(texto, en(k), c); }
};

// Text put in at positions of the original (after the piece that ends there).
using Agregados = std::vector<std::pair<qsizetype, QString>>;

QString con_agregados(QStringView texto, Agregados agregados) {
    std::sort(agregados.begin(), agregados.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString r;
    r.reserve(texto.size() + static_cast<qsizetype>(agregados.size()) * 12);
    qsizetype desde = 0;
    for (const auto& [donde, que] : agregados) {
        r += texto.mid(desde, donde - desde);
        r += que;
        desde = donde;
    }
    r += texto.mid(desde);
    return r;
}

// The terms of a list that starts at code piece `desde` (after ORDER BY, or after an index's
// opening parenthesis), as ranges of code pieces [primera, ultima]. The list ends at a
// parenthesis that closes an outer level, a semicolon, the words that end an ORDER BY, or
// the end of the text.
std::vector<std::pair<size_t, size_t>> terminos_de_lista(const Lectura& l, size_t desde) {
    static const char* const cortes[] = {"LIMIT", "OFFSET", "FOR",    "UNION", "EXCEPT", "INTERSECT", "WINDOW",
                                         "ROWS",  "RANGE",  "GROUPS", "FETCH", "ON",     "RETURNING"};
    std::vector<std::pair<size_t, size_t>> terminos;
    constexpr size_t NINGUNA = static_cast<size_t>(-1);
    size_t primera = NINGUNA;  // the term's first code piece
    int nivel = 0;
    const auto cerrar = [&](size_t k) {
        if (primera != NINGUNA && k > primera) terminos.emplace_back(primera, k - 1);
        primera = NINGUNA;
    };
    size_t k = desde;
    for (; k < l.cuantas(); ++k) {
        if (nivel == 0) {
            if (l.signo(k, ')') || l.signo(k, ';')) break;
            if (std::any_of(std::begin(cortes), std::end(cortes), [&](const char* c) { return l.palabra(k, c); }))
                break;
            if (l.signo(k, ',')) {
                cerrar(k);
                continue;
            }
        }
        if (l.signo(k, '(')) ++nivel;
        else if (l.signo(k, ')')) --nivel;
        if (primera == NINGUNA) primera = k;
    }
    cerrar(k);
    return terminos;
}

// A term that is a table's id (`id`, `v.id`, with or without ASC / DESC): never null.
bool es_id(const Lectura& l, size_t primera, size_t ultima) {
    const bool con_sentido = (l.palabra(ultima, "DESC") || l.palabra(ultima, "ASC")) && ultima > primera;
    const size_t sin_sentido = con_sentido ? ultima - 1 : ultima;
    return l.palabra(sin_sentido, "id") &&
           (sin_sentido == primera || (sin_sentido == primera + 2 && l.signo(primera + 1, '.')));
}

// Nulls come first in an ascending order on the file and last on the server: every term of
// an ORDER BY says where they go. An id is never null and keeps the primary key's order.
void nulos_de_orden(const Lectura& l, Agregados& agregados) {
    for (size_t k = 0; k + 1 < l.cuantas(); ++k) {
        if (!l.palabra(k, "ORDER") || !l.palabra(k + 1, "BY")) continue;
        for (const auto& [primera, ultima] : terminos_de_lista(l, k + 2)) {
            if (ultima > primera && l.palabra(ultima - 1, "NULLS")) continue;
            const bool desc = l.palabra(ultima, "DESC");
            if (es_id(l, primera, ultima)) continue;
            agregados.emplace_back(l.en(ultima).fin(),
                                   desc ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"));
        }
    }
}

// An index's columns in the order the ORDER BYs above ask for (nulls first).
void nulos_de_indice(const Lectura& l, Agregados& agregados) {
    size_t k = 1;
    if (l.palabra(k, "UNIQUE")) ++k;
    if (!l.palabra(k, "INDEX")) return;
    while (k < l.cuantas() && !l.signo(k, '(')) ++k;
    // An id column is left as it is, so an index ending in id serves an ORDER BY … id.
    for (const auto& [primera, ultima] : terminos_de_lista(l, k + 1))
        if (!es_id(l, primera, ultima)) agregados.emplace_back(l.en(ultima).fin(), QStringLiteral(" NULLS FIRST"));
}

// The file's column types, id column, clock and WITHOUT ROWID, as the server says them.
// A function's text arguments and result take no collation (only columns do).
QString tipos_del_servidor(const Lectura& l) {
    const bool funcion = l.palabra(1, "FUNCTION") || (l.palabra(1, "OR") && l.palabra(3, "FUNCTION"));
    QString r;
    r.reserve(l.texto.size() + 64);
    size_t k = 0;  // the next code piece
    for (size_t i = 0; i < l.piezas.size(); ++i) {
        const Pieza& p = l.piezas[i];
        const QStringView trozo = l.texto.mid(p.inicio, p.largo);
        if (p.es_relleno()) {
            r += trozo;
            continue;
        }
        const size_t aqui = k++;
        // Skips to past code piece `ultima`, keeping nothing of what lies between.
        const auto saltar_hasta = [&](size_t ultima) {
            i = l.codigo[ultima];
            k = ultima + 1;
        };
        if (l.palabra(aqui, "INTEGER") && l.palabra(aqui + 1, "PRIMARY") && l.palabra(aqui + 2, "KEY") &&
            l.palabra(aqui + 3, "AUTOINCREMENT")) {
            r += QLatin1String("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
            saltar_hasta(aqui + 3);
        } else if (l.palabra(aqui, "INTEGER")) {
            r += QLatin1String("BIGINT");
        } else if (l.palabra(aqui, "REAL")) {
            r += QLatin1String("DOUBLE PRECISION");
        } else if (l.palabra(aqui, "TEXT") && !funcion && !l.palabra(aqui - 1, "AS") && !l.signo(aqui - 1, ':')) {
            r += trozo;
            r += QLatin1String(" COLLATE \"C\"");
        } else if (l.palabra(aqui, "WITHOUT") && l.palabra(aqui + 1, "ROWID")) {
            while (!r.isEmpty() && r.back().isSpace()) r.chop(1);
            saltar_hasta(aqui + 1);
        } else if (l.palabra(aqui, "datetime") && l.signo(aqui + 1, '(') && aqui + 5 < l.cuantas() &&
                   l.texto.mid(l.en(aqui + 2).inicio, l.en(aqui + 2).largo) == QLatin1String("'now'") &&
                   l.signo(aqui + 3, ',') &&
                   l.texto.mid(l.en(aqui + 4).inicio, l.en(aqui + 4).largo) == QLatin1String("'localtime'") &&
                   l.signo(aqui + 5, ')')) {
            r += QLatin1String("to_char(localtimestamp(0), 'YYYY-MM-DD HH24:MI:SS')");
            saltar_hasta(aqui + 5);
        } else {
            r += trozo;
        }
    }
    return r;
}

}  // namespace

const Dialecto& Dialecto::de(Motor motor) {
    static const Dialecto archivo(Motor::archivo);
    static const Dialecto servidor(Motor::servidor);
    return motor == Motor::servidor ? servidor : archivo;
}

QString Dialecto::entero() const {
    return motor_ == Motor::servidor ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
}

QString Dialecto::real() const {
    return motor_ == Motor::servidor ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
}

QString Dialecto::parecido(const QString& expresion, const QString& patron) const {
    // The server's text columns compare byte by byte ("C"), so ILIKE folds ASCII letters only.
    if (motor_ == Motor::servidor) return QStringLiteral("%1 ILIKE %2 ESCAPE ''").arg(expresion, patron);
    return QStringLiteral("%1 LIKE %2").arg(expresion, patron);
}

QString Dialecto::parecido_en(const QStringList& columnas, const QString& patron) const {
    QStringList partes;
    for (const QString& c : columnas) partes << parecido(c, patron);
    return partes.join(QLatin1String(" OR "));
}

QString Dialecto::igual_sin_mayusculas(const QString& a, const QString& b) const {
    if (motor_ == Motor::servidor) return QStringLiteral("upper(%1) = upper(%2 COLLATE \"C\")").arg(a, b);
    return QStringLiteral("%1 = %2 COLLATE NOCASE").arg(a, b);
}

QString Dialecto::distinto(const QString& a, const QString& b) const {
    if (motor_ == Motor::servidor) return QStringLiteral("%1 IS DISTINCT FROM %2").arg(a, b);
    return QStringLiteral("%1 IS NOT %2").arg(a, b);
}

QString Dialecto::esquema(const QString& sql) const {
    if (motor_ == Motor::archivo) return sql;
    const QByteArray primera = sql::primera_palabra(sql);
    if (primera != "CREATE" && primera != "ALTER") return sql;
    const QString tipos = tipos_del_servidor(Lectura(sql));
    const Lectura l(tipos);
    Agregados agregados;
    nulos_de_indice(l, agregados);
    return con_agregados(tipos, std::move(agregados));
}

QString Dialecto::sentencia(const QString& sql) const {
    if (motor_ == Motor::archivo) return sql;
    const QString numerada = sql::con_parametros_numerados(sql).texto;
    const Lectura l(numerada);
    Agregados agregados;
    nulos_de_orden(l, agregados);
    return con_agregados(numerada, std::move(agregados));
}

}  // namespace pos
