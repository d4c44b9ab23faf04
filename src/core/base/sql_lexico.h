#pragma once
// The pieces of an SQL text as both engines read it: words, quoted texts and names, $tag$
// bodies, comments, placeholders. Everything that looks into the program's SQL (splitting a
// script, numbering placeholders, "does this change rows", the server's layout) works on
// these pieces, so a word inside a quote or a comment is never taken for SQL.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace pos::sql {

struct Pieza {
    enum class Tipo {
        espacio,
        comentario,  // -- to the end of the line, or /* … */ (nested ones inside)
        palabra,     // a keyword or a bare name
        numero,
        texto,      // '…' ('' inside is one quote), or E'…' (a backslash escapes)
        nombre,     // "…"
        cuerpo,     // $$…$$ or $tag$…$tag$
        parametro,  // ?, ?N or $N
        signo,      // one character of punctuation or an operator
    };
    Tipo tipo;
    qsizetype inicio;
    qsizetype largo;

    qsizetype fin() const { return inicio + largo; }
    // Spaces and comments: what lies between two pieces of SQL.
    bool es_relleno() const { return tipo == Tipo::espacio || tipo == Tipo::comentario; }
};

// The pieces of `sql`, in order, covering every character. A quote or comment left open
// runs to the end of the text.
std::vector<Pieza> piezas(QStringView sql);

// True when `p` is the word `palabra` (ASCII, any case).
bool es_palabra(QStringView sql, const Pieza& p, QLatin1StringView palabra);
// True when `p` is the one character `c`.
bool es_signo(QStringView sql, const Pieza& p, char c);

// The first word of the statement, in capitals (comments and spaces before it skipped).
QByteArray primera_palabra(QStringView sql);

// A script split at its semicolons, each statement trimmed, comments left out.
QStringList sentencias(QStringView script);

// Placeholders of the file engine (?, ?N) as the server's ($N), and how many there are.
struct Numerada {
    QString texto;
    int parametros = 0;
};
Numerada con_parametros_numerados(QStringView sql);

// True when the statement changes rows: INSERT, UPDATE, DELETE or REPLACE, alone, after a WITH,
// or inside a WITH's parentheses. The layout (CREATE, ALTER, DROP), settings of the connection
// and transaction control are not rows. The same answer on both engines.
bool cambia_filas(QStringView sql);

}  // namespace pos::sql
