#pragma once
// The program's database connection and its transaction rule.
//
// A transaction begins implicitly at the first data-changing statement
// (INSERT, UPDATE, DELETE, REPLACE) when none is open, and lasts until
// commit() or rollback(). Reads and schema statements outside a transaction
// take effect at once. Every unit of work uses a Transaccion guard, which
// rolls back unless it was committed.

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace SQLite {
class Database;
}
struct sqlite3;

namespace pos {

using Fila = QVariantList;

// A failure reported by SQLite. what() is SQLite's own message.
class DbError : public std::runtime_error {
public:
    DbError(const std::string& mensaje, int codigo) : std::runtime_error(mensaje), codigo_(codigo) {}
    int codigo() const { return codigo_; }
    // Constraint violations (UNIQUE, NOT NULL, CHECK, FOREIGN KEY).
    bool es_integridad() const;
    // Everything else: missing column, locked database, I/O, syntax.
    bool es_operacional() const { return !es_integridad(); }

private:
    int codigo_;
};

class Db {
public:
    // Opens (and creates) the file. With `pragmas`, turns foreign keys on and
    // waits up to ESPERA_BLOQUEO_MS for another till's lock (logging a wait of more
    // than a second), as the program's own connection does; the short-lived
    // start-up connections open without them.
    explicit Db(const QString& ruta, bool pragmas = true);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs one statement with its parameters; returns the number of changed rows.
    int exec(const QString& sql, const QVariantList& params = {});
    std::vector<Fila> query(const QString& sql, const QVariantList& params = {});
    std::optional<Fila> query_one(const QString& sql, const QVariantList& params = {});
    // First column of the first row; a null QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Runs a multi-statement script as it stands (used for the base schema).
    void exec_script(const QString& sql);

    long long last_insert_id() const;
    bool en_transaccion() const;
    // Starts a write transaction at once, taking the write lock before any read,
    // so that what is read inside it cannot be changed by another till meanwhile.
    void begin_immediate();
    void commit();
    void rollback() noexcept;

    QString ruta() const { return ruta_; }
    sqlite3* handle() const;

    // How long a statement waits for another till's lock before it fails as busy.
    static constexpr int ESPERA_BLOQUEO_MS = 15000;

private:
    struct EsperaBloqueo;
    QString ruta_;
    std::unique_ptr<SQLite::Database> db_;
    std::unique_ptr<EsperaBloqueo> espera_;
};

// A business rule said no: what() is the Spanish text for the user, titulo() the box's title.
// Nothing was written.
class Rechazo : public std::runtime_error {
public:
    Rechazo(const QString& titulo, const QString& texto)
        : std::runtime_error(texto.toStdString()), titulo_(titulo) {}
    const QString& titulo() const { return titulo_; }

private:
    QString titulo_;
};

// RAII guard for one unit of work: rolls back unless committed, so a failed unit
// never leaves the connection inside a transaction. The immediate form takes the
// write lock first, for a rule that reads what it will then write.
class Transaccion {
public:
    enum class Modo { diferida, inmediata };
    explicit Transaccion(Db& db, Modo modo = Modo::diferida) : db_(db) {
        if (modo == Modo::inmediata) db_.begin_immediate();
    }
    ~Transaccion() {
        if (!terminada_) db_.rollback();
    }
    Transaccion(const Transaccion&) = delete;
    Transaccion& operator=(const Transaccion&) = delete;
    void commit() {
        db_.commit();
        terminada_ = true;
    }

private:
    Db& db_;
    bool terminada_ = false;
};

}  // namespace pos
