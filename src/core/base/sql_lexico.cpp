#include "core/base/sql_lexico.h"

#include <algorithm>

namespace pos::sql {

namespace {

using Tipo = Pieza::Tipo;

bool letra(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool de_palabra(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Where a quote opened at `i` with `comilla` ends: past the closing one, a doubled one being
// part of the text; the end of the text when it never closes. With `escapes` (the server's
// E'…'), a backslash takes the next character with it, so E'it\'s' is one text.
qsizetype fin_de_comillas(QStringView s, qsizetype i, QChar comilla, bool escapes = false) {
    const qsizetype n = s.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (escapes && s[j] == QLatin1Char('\\')) {
            ++j;
            continue;
        }
        if (s[j] != comilla) continue;
        if (j + 1 < n && s[j + 1] == comilla) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return n;
}

// Where a /* comment opened at `i` ends. Comments nest, as the server reads them, so a
// commented-out block that holds a comment of its own is one comment.
qsizetype fin_de_comentario(QStringView s, qsizetype i) {
    const qsizetype n = s.size();
    int abiertos = 0;
    for (qsizetype j = i; j + 1 < n; ++j) {
        if (s[j] == QLatin1Char('/') && s[j + 1] == QLatin1Char('*')) {
            ++abiertos;
            ++j;
        } else if (s[j] == QLatin1Char('*') && s[j + 1] == QLatin1Char('/')) {
            ++j;
            if (--abiertos == 0) return j + 1;
        }
    }
    return n;
}

// The tag of a dollar quote opening at `i` ("$$" or "$tag$"), or an empty view when `i`
// opens none ("$1" is a placeholder).
QStringView etiqueta_de_dolar(QStringView s, qsizetype i) {
    qsizetype j = i + 1;
    if (j < s.size() && s[j] == QLatin1Char('$')) return s.mid(i, 2);
    if (j >= s.size() || !letra(s[j])) return {};
    while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_'))) ++j;
    if (j < s.size() && s[j] == QLatin1Char('$')) return s.mid(i, j - i + 1);
    return {};
}

Pieza siguiente(QStringView s, qsizetype i) {
    const qsizetype n = s.size();
    const QChar c = s[i];
    const QChar despues = i + 1 < n ? s[i + 1] : QChar();
    const auto hasta = [i](Tipo t, qsizetype fin) { return Pieza{t, i, fin - i}; };
    if (c.isSpace()) {
        qsizetype j = i + 1;
        while (j < n && s[j].isSpace()) ++j;
        return hasta(Tipo::espacio, j);
    }
    if (c == QLatin1Char('-') && despues == QLatin1Char('-')) {
        const qsizetype fin = s.indexOf(QLatin1Char('\n'), i);
        return hasta(Tipo::comentario, fin < 0 ? n : fin);
    }
    if (c == QLatin1Char('/') && despues == QLatin1Char('*')) {
        return hasta(Tipo::comentario, fin_de_comentario(s, i));
    }
    if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && despues == QLatin1Char('\''))
        return hasta(Tipo::texto, fin_de_comillas(s, i + 1, despues, true));
    if (c == QLatin1Char('\'')) return hasta(Tipo::texto, fin_de_comillas(s, i, c));
    if (c == QLatin1Char('"')) return hasta(Tipo::nombre, fin_de_comillas(s, i, c));
    if (c == QLatin1Char('$')) {
        if (const QStringView etiqueta = etiqueta_de_dolar(s, i); !etiqueta.isEmpty()) {
            const qsizetype cierre = s.indexOf(etiqueta, i + etiqueta.size());
            return hasta(Tipo::cuerpo, cierre < 0 ? n : cierre + etiqueta.size());
        }
        if (despues.isDigit()) {
            qsizetype j = i + 1;
            while (j < n && s[j].isDigit()) ++j;
            return hasta(Tipo::parametro, j);
        }
    }
    if (c == QLatin1Char('?')) {
        qsizetype j = i + 1;
        while (j < n && s[j].isDigit()) ++j;
        return hasta(Tipo::parametro, j);
    }
    if (letra(c)) {
        qsizetype j = i + 1;
        while (j < n && de_palabra(s[j])) ++j;
        return hasta(Tipo::palabra, j);
    }
    if (c.isDigit() || (c == QLatin1Char('.') && despues.isDigit())) {
        qsizetype j = i + 1;
        while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('.'))) ++j;
        return hasta(Tipo::numero, j);
    }
    return hasta(Tipo::signo, i + 1);
}

}  // namespace

std::vector<Pieza> piezas(QStringView sql) {
    std::vector<Pieza> r;
    r.reserve(static_cast<size_t>(sql.size() / 3 + 1));
    for (qsizetype i = 0; i < sql.size();) {
        r.push_back(siguiente(sql, i));
        i = r.back().fin();
    }
    return r;
}

bool es_palabra(QStringView sql, const Pieza& p, QLatin1StringView palabra) {
    return p.tipo == Tipo::palabra && sql.mid(p.inicio, p.largo).compare(palabra, Qt::CaseInsensitive) == 0;
}

bool es_signo(QStringView sql, const Pieza& p, char c) {
    return p.tipo == Tipo::signo && sql[p.inicio] == QLatin1Char(c);
}

QByteArray primera_palabra(QStringView sql) {
    for (qsizetype i = 0; i < sql.size();) {
        const Pieza p = siguiente(sql, i);
        if (p.tipo == Tipo::palabra) return sql.mid(p.inicio, p.largo).toLatin1().toUpper();
        if (!p.es_relleno()) return {};
        i = p.fin();
    }
    return {};
}

QStringList sentencias(QStringView script) {
    QStringList partes;
    QString actual;
    const auto cerrar = [&] {
        const QString limpia = actual.trimmed();
        if (!limpia.isEmpty()) partes << limpia;
        actual.clear();
    };
    for (const Pieza& p : piezas(script)) {
        if (p.tipo == Tipo::comentario) {
            actual += QLatin1Char(' ');  // a statement of nothing but a comment is no statement
            continue;
        }
        if (es_signo(script, p, ';')) cerrar();
        else actual += script.mid(p.inicio, p.largo);
    }
    cerrar();
    return partes;
}

Numerada con_parametros_numerados(QStringView sql) {
    Numerada r;
    r.texto.reserve(sql.size() + 16);
    for (const Pieza& p : piezas(sql)) {
        const QStringView trozo = sql.mid(p.inicio, p.largo);
        if (p.tipo != Tipo::parametro) {
            r.texto += trozo;
            continue;
        }
        const int numero = trozo.size() > 1 ? trozo.mid(1).toInt() : r.parametros + 1;
        r.parametros = std::max(r.parametros, numero);
        r.texto += QLatin1Char('$') + QString::number(numero);
    }
    return r;
}

bool cambia_filas(QStringView sql) {
    const QByteArray primera = primera_palabra(sql);
    if (primera == "INSERT" || primera == "UPDATE" || primera == "DELETE" || primera == "REPLACE" ||
        primera == "TRUNCATE" || primera == "MERGE")
        return true;
    if (primera != "WITH") return false;
    // After WITH: the statement the names serve, or one inside a name's parentheses.
    const std::vector<Pieza> todas = piezas(sql);
    const Pieza* anterior = nullptr;
    int nivel = 0;
    for (const Pieza& p : todas) {
        if (p.es_relleno()) continue;
        if (es_signo(sql, p, '(')) ++nivel;
        else if (es_signo(sql, p, ')')) --nivel;
        const bool al_empezar =
            nivel == 0 ? anterior && es_signo(sql, *anterior, ')') : anterior && es_signo(sql, *anterior, '(');
        if (al_empezar &&
            (es_palabra(sql, p, QLatin1StringView("INSERT")) || es_palabra(sql, p, QLatin1StringView("UPDATE")) ||
             es_palabra(sql, p, QLatin1StringView("DELETE"))))
            return true;
        anterior = &p;
    }
    return false;
}

}  // namespace pos::sql
