#pragma once
// The program's database connection, its statements and its units of work.
//
// Every write happens inside a Transaccion: a data-changing statement with no
// unit of work open is refused (UsoIndebido), so a forgotten commit can never
// hold the write lock and stop the other tills. Reads outside a unit of work
// see the committed data at once.
//
// Statements run through exec/query are prepared once per connection and kept;
// Sentencia is the explicit form for a loop (an import's insert), and recorrer
// streams a large result to a callback without building every row.

#include "core/base/dialecto.h"
#include "core/base/errores.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_result;

namespace pos {
class ConexionServidor;
struct Actor;
}  // namespace pos

namespace pos {

using Fila = QVariantList;

// True for a database server's address (postgresql://… or postgres://…) rather than a file.
bool es_url_servidor(const QString& destino);
// The address as it may be shown or logged: the password, if any, left out.
QString url_sin_clave(const QString& url);

// The current row of a statement being read. Valid only inside the step that produced it.
class FilaLeida {
public:
    int columnas() const;
    bool es_nulo(int i) const;
    long long entero(int i) const;
    double real(int i) const;
    QString texto(int i) const;
    // The text's UTF-8 bytes as the engine holds them, valid until the next step; empty for null.
    std::string_view utf8(int i) const;
    QVariant valor(int i) const;
    // The name of column `i` as the statement gives it (its alias when it has one).
    QByteArray nombre(int i) const;

private:
    friend class Sentencia;
    friend class Db;
    friend class ConexionServidor;
    explicit FilaLeida(sqlite3_stmt* st) : st_(st) {}
    FilaLeida(const pg_result* res, int fila) : res_(res), fila_(fila) {}
    // One of the two: a file's statement, or a row of a server's result.
    sqlite3_stmt* st_ = nullptr;
    const pg_result* res_ = nullptr;
    int fila_ = 0;
};

// A row kept with its columns' names and read by name: r.real("total"), not f[4].toDouble().
// Asking for a column the statement does not give is the program's own mistake and throws
// std::logic_error naming it.
class Registro {
public:
    Registro(std::shared_ptr<const QList<QByteArray>> nombres, Fila valores)
        : nombres_(std::move(nombres)), valores_(std::move(valores)) {}
    const QVariant& operator[](const char* columna) const;
    bool es_nulo(const char* columna) const { return (*this)[columna].isNull(); }
    long long entero(const char* columna) const { return (*this)[columna].toLongLong(); }
    int entero32(const char* columna) const { return (*this)[columna].toInt(); }
    double real(const char* columna) const { return (*this)[columna].toDouble(); }
    QString texto(const char* columna) const { return (*this)[columna].toString(); }
    // Null stays empty: an optional reference (a register's opener, a sale's customer).
    std::optional<int> entero_o_nulo(const char* columna) const;
    std::optional<QString> texto_o_nulo(const char* columna) const;

private:
    std::shared_ptr<const QList<QByteArray>> nombres_;
    Fila valores_;
};

class Db;

// A statement prepared once and run many times: bind, step, read, reiniciar.
class Sentencia {
public:
    Sentencia(Sentencia&& otra) noexcept;
    Sentencia& operator=(Sentencia&&) = delete;
    Sentencia(const Sentencia&) = delete;
    Sentencia& operator=(const Sentencia&) = delete;
    ~Sentencia();

    // Parameters are numbered from 1, as in the SQL text (?1, ?2, …).
    void texto(int i, std::string_view utf8);
    void texto(int i, const QString& valor);
    void real(int i, double valor);
    void entero(int i, long long valor);
    void nulo(int i);
    void valor(int i, const QVariant& valor);
    template <typename T>
    void texto_o_nulo(int i, const std::optional<T>& v) {
        if (v) texto(i, *v);
        else nulo(i);
    }
    void entero_o_nulo(int i, const std::optional<long long>& v) {
        if (v) entero(i, *v);
        else nulo(i);
    }

    // One step: true with a row to read (fila()), false when done. Throws DbError.
    bool paso();
    const FilaLeida& fila() const { return fila_; }
    // Runs to the end; returns the number of rows changed.
    int ejecutar();
    // Runs an INSERT to the end and returns the new row's id.
    long long insertar();
    // Ready to run again with new parameters (the old ones are cleared).
    void reiniciar();

private:
    friend class Db;
    Sentencia(Db& db, sqlite3_stmt* st) : db_(&db), st_(st), fila_(st) {}
    Sentencia(Db& db, const QString& sql);
    // On a server the statement is its text and the values given so far; a run sends both.
    void enviar(bool con_id);
    Db* db_;
    sqlite3_stmt* st_ = nullptr;
    FilaLeida fila_;
    QString sql_;
    QVariantList params_;
    std::shared_ptr<pg_result> res_;
    int filas_ = 0;
};

class Db {
public:
    // Opens (and creates) the file. With `pragmas`, turns foreign keys on and
    // waits up to ESPERA_BLOQUEO_MS for another till's lock (logging a wait of more
    // than a second), as the program's own connection does; the short-lived
    // start-up connections open without them.
    // A server's address (es_url_servidor) connects to the server instead; a server that
    // cannot be reached throws DbError (causa sin_conexion) naming it.
    explicit Db(const QString& ruta, bool pragmas = true);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs one statement with its parameters; returns the number of changed rows.
    int exec(const QString& sql, const QVariantList& params = {});
    std::vector<Fila> query(const QString& sql, const QVariantList& params = {});
    std::optional<Fila> query_one(const QString& sql, const QVariantList& params = {});
    // The same rows, each read by its columns' names (see Registro).
    std::vector<Registro> registros(const QString& sql, const QVariantList& params = {});
    std::optional<Registro> registro(const QString& sql, const QVariantList& params = {});
    // First column of the first row; a null QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Every row of the result, one at a time, without keeping them.
    void recorrer(const QString& sql, const QVariantList& params,
                  const std::function<void(const FilaLeida&)>& por_fila);
    // A statement of one's own for a loop; it must not outlive the connection.
    Sentencia preparar(const QString& sql);
    // Runs a multi-statement script as it stands (the base schema, the start-up
    // steps); writes in it need a unit of work like any other.
    void exec_script(const QString& sql);

    // Runs one INSERT and returns the new row's id: the one place that knows how the
    // engine hands it back.
    long long insertar(const QString& sql, const QVariantList& params = {});
    long long last_insert_id() const;
    // After rows were stored with their ids given (a seed, a moved shop): the server's id
    // counters are set past the highest id of each table. Nothing to do on a file.
    void ajustar_contadores();
    // Rows changed by every statement since the connection opened.
    long long cambios_totales() const;
    // Moves whenever any connection (this one or another till's) has changed the data:
    // a list kept in memory is read again when its mark differs.
    std::pair<long long, long long> marca_de_cambios();
    // A larger page cache while a bulk job (an import) runs; the previous size comes back
    // when it ends.
    class CacheAmpliada {
    public:
        explicit CacheAmpliada(Db& db);
        ~CacheAmpliada();
        CacheAmpliada(const CacheAmpliada&) = delete;
        CacheAmpliada& operator=(const CacheAmpliada&) = delete;

    private:
        Db& db_;
        long long previa_ = 0;
    };
    // True while the engine holds a transaction open on this connection.
    bool en_transaccion() const;
    // Depth of the units of work open (0: none; 2: one inside another).
    int unidades_abiertas() const { return profundidad_; }

    // The file, or the server's address without its password.
    QString ruta() const { return ruta_; }
    // The engine's handle, for the backup and the file checks of src/core/base only
    // (null on a server).
    sqlite3* handle() const { return h_; }
    // The shop lives on a database server rather than in a file.
    bool en_servidor() const { return pg_ != nullptr; }
    // Who acts on this connection, for the audit trail (see auditoria.h): set at login.
    Actor& actor() { return *actor_; }
    // The words of this engine where the two differ.
    const Dialecto& dialecto() const { return Dialecto::de(pg_ ? Motor::servidor : Motor::archivo); }
    // The server's connection was found lost and is not made again yet (the next action
    // does it). Never on a file.
    bool conexion_perdida() const;
    // On a server: how long one statement may go unanswered before it fails as "sin
    // conexión" (10 s unless a tool with long statements asks for more). Nothing on a file.
    void fijar_espera_del_servidor(int ms);
    // The server's address as the connection was given it (password included), for the
    // backup's pg_dump of src/core/base only.
    const QString& direccion_servidor() const { return direccion_; }

    // How long a statement waits for another till's lock before it fails as busy.
    static constexpr int ESPERA_BLOQUEO_MS = 15000;

private:
    friend class Transaccion;
    friend class Sentencia;
    friend class ConexionServidor;
    struct EsperaBloqueo;
    struct Cache;
    class Prestada;

    int abrir_unidad(bool inmediata);
    void confirmar_unidad(int nivel);
    void deshacer_unidad(int nivel) noexcept;
    void ejecutar_control(const char* sql);
    [[noreturn]] void fallar(int rc) const;
    void exigir_unidad_para(sqlite3_stmt* st) const;
    sqlite3_stmt* compilar(const QString& sql);

    QString ruta_;
    QString direccion_;
    sqlite3* h_ = nullptr;
    std::unique_ptr<ConexionServidor> pg_;
    long long ultimo_id_ = 0;
    int profundidad_ = 0;
    std::unique_ptr<EsperaBloqueo> espera_;
    std::unique_ptr<Cache> cache_;
    std::unique_ptr<Actor> actor_;
};

// RAII guard for one unit of work: rolls back unless committed, so a failed unit
// never leaves the connection inside a transaction. The immediate form takes the
// write lock first, for a rule that reads what it will then write.
//
// Units nest: a guard opened inside another is a savepoint. Its commit keeps its
// work inside the outer unit (which still decides), its rollback undoes only its
// own work. The outermost guard's mode holds for the whole.
class Transaccion {
public:
    enum class Modo { diferida, inmediata };
    explicit Transaccion(Db& db, Modo modo = Modo::diferida)
        : db_(db), nivel_(db.abrir_unidad(modo == Modo::inmediata)) {}
    ~Transaccion() {
        if (!terminada_) db_.deshacer_unidad(nivel_);
    }
    Transaccion(const Transaccion&) = delete;
    Transaccion& operator=(const Transaccion&) = delete;
    void commit() {
        db_.confirmar_unidad(nivel_);
        terminada_ = true;
    }
    void rollback() noexcept {
        if (terminada_) return;
        terminada_ = true;
        db_.deshacer_unidad(nivel_);
    }

private:
    Db& db_;
    int nivel_;
    bool terminada_ = false;
};

// A step of a unit of work that may fail on its own while the unit goes on (a row an
// import refuses): on a file a failed statement undoes only itself; on a server it would
// spoil the whole unit, so there the step runs inside a savepoint of its own.
class PasoAislado {
public:
    explicit PasoAislado(Db& db) {
        if (db.en_servidor()) tx_.emplace(db);
    }
    void commit() {
        if (tx_) tx_->commit();
    }

private:
    std::optional<Transaccion> tx_;
};

}  // namespace pos
