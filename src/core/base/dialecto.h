#pragma once
// What the two engines say differently, asked by the code that needs it.
//
// The program's SQL is written in the words both engines share (an upsert or "insert or
// ignore" is INSERT … ON CONFLICT, a null is replaced with COALESCE). The few statements that
// differ (a LIKE that ignores ASCII case, a comparison without case, a null-safe "is not",
// a cast to a 64-bit integer) ask the connection's dialect for their words. The layout is written once for the file;
// the server takes it through `esquema`, which swaps the column types, the id column, the clock and the index order
// piece by piece (quotes, comments and $$ bodies untouched). What is sent to the server is otherwise the program's
// text, with its placeholders numbered and every ORDER BY saying where nulls go (first when ascending, as the file
// sorts them).

#include <QString>
#include <QStringList>

namespace pos {

enum class Motor { archivo, servidor };

class Dialecto {
public:
    static const Dialecto& de(Motor motor);

    Motor motor() const { return motor_; }

    // A 64-bit integer and a real, for casts.
    QString entero() const;
    QString real() const;
    // `expresion LIKE patron`: ASCII letters without case, no escape character, on both.
    QString parecido(const QString& expresion, const QString& patron) const;
    // Any of `columnas` LIKE `patron` (a search over several columns with one pattern).
    QString parecido_en(const QStringList& columnas, const QString& patron) const;
    // `a = b` without the case of ASCII letters (the file's NOCASE).
    QString igual_sin_mayusculas(const QString& a, const QString& b) const;
    // `a IS NOT b`, true when one is null and the other not.
    QString distinto(const QString& a, const QString& b) const;

    // A layout statement (CREATE, ALTER) written for the file, as this engine takes it.
    QString esquema(const QString& sql) const;
    // A statement as it is sent: placeholders numbered and nulls ordered on the server.
    QString sentencia(const QString& sql) const;

private:
    explicit Dialecto(Motor motor) : motor_(motor) {}
    Motor motor_;
};

}  // namespace pos
