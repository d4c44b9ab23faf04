#pragma once
// The failures the core reports, in one place. Windows catch them by type:
// a Rechazo is shown as it is (nothing was written), a DatoDuplicado puts the
// focus back on the field it names, anything else is a fault to report.

#include <QString>

#include <stdexcept>

namespace pos {

// A failure reported by the database. what() is the engine's own message.
class DbError : public std::runtime_error {
public:
    enum class Tipo { otro, duplicado, referenciado, restriccion };
    // What the storage layer could tell of an operational failure, whatever the engine.
    enum class Causa { otra, ya_existe, falta_tabla, ocupada, sin_conexion };
    DbError(const std::string& mensaje, int codigo, Tipo tipo = Tipo::otro, Causa causa = Causa::otra)
        : std::runtime_error(mensaje), codigo_(codigo), tipo_(tipo), causa_(causa) {}
    DbError(const std::string& mensaje, int codigo, Causa causa)
        : std::runtime_error(mensaje), codigo_(codigo), tipo_(Tipo::otro), causa_(causa) {}
    int codigo() const { return codigo_; }
    Causa causa() const { return causa_; }
    // Constraint violations (UNIQUE, NOT NULL, CHECK, FOREIGN KEY).
    bool es_integridad() const { return tipo_ != Tipo::otro; }
    // Everything else: missing column, locked database, I/O, syntax.
    bool es_operacional() const { return !es_integridad(); }

private:
    int codigo_;
    Tipo tipo_;
    Causa causa_;
};

// A unique value is already taken: `tabla()` and `campo()` name the column
// ("articulos", "codigo_barras").
class DatoDuplicado : public DbError {
public:
    DatoDuplicado(const std::string& mensaje, int codigo, const QString& tabla, const QString& campo)
        : DbError(mensaje, codigo, Tipo::duplicado), tabla_(tabla), campo_(campo) {}
    const QString& tabla() const { return tabla_; }
    const QString& campo() const { return campo_; }

private:
    QString tabla_;
    QString campo_;
};

// The connection was lost while the server was confirming a unit: it may have been stored
// or not. The counter says so and asks to check the last sale before charging it again.
class ResultadoIncierto : public DbError {
public:
    ResultadoIncierto(const std::string& mensaje, int codigo) : DbError(mensaje, codigo, Causa::sin_conexion) {}
};

// A row is still referenced by another (a sale line holds the article), or a
// reference points at nothing.
class DatoReferenciado : public DbError {
public:
    DatoReferenciado(const std::string& mensaje, int codigo) : DbError(mensaje, codigo, Tipo::referenciado) {}
};

// A business rule said no: what() is the Spanish text for the user, titulo() the box's title.
// Nothing was written.
class Rechazo : public std::runtime_error {
public:
    Rechazo(const QString& titulo, const QString& texto) : std::runtime_error(texto.toStdString()), titulo_(titulo) {}
    const QString& titulo() const { return titulo_; }

private:
    QString titulo_;
};

// A value the user typed was refused; `clave()` is the setting or field it was
// meant for, so the window can put the focus back on it. Nothing was stored.
class DatoRechazado : public Rechazo {
public:
    DatoRechazado(const QString& titulo, const QString& texto, const QString& clave)
        : Rechazo(titulo, texto), clave_(clave) {}
    const QString& clave() const { return clave_; }

private:
    QString clave_;
};

// A unique CUIT was taken by another record: the form puts the focus back on the CUIT.
class CuitDuplicado : public Rechazo {
public:
    using Rechazo::Rechazo;
};

// The code broke one of the storage layer's rules (a write outside a unit of
// work, say). Never shown as a business message: the tests are meant to catch it.
class UsoIndebido : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// What a cashier is told of a failure: a Rechazo as it is; a database's failure in Spanish
// with what to do (the busy database, the lost connection, anything else), never the
// engine's own words, which go to the log; any other failure's text (the program's own).
QString texto_para_la_caja(const std::exception& e);

}  // namespace pos
