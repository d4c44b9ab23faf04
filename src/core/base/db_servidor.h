#pragma once
// The connection to a PostgreSQL server behind Db: for db.cpp only.
//
// A statement is sent as the server's dialect says (core/base/dialecto.h): placeholders
// numbered, nulls ordered as on the file, the layout in the server's types. Text columns
// compare byte by byte ("C" collation) on both engines, so searches and sorting give the
// same rows in the same order.

#include "core/base/db.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <memory>
#include <unordered_map>

struct pg_conn;

namespace pos {

// A row of a server's result, read as the file engine's rows are.
namespace servidor {
int columnas(const pg_result* r);
// The name of column `i` as the result gives it.
QByteArray nombre_de_columna(const pg_result* r, int i);
int filas(const pg_result* r);
bool es_nulo(const pg_result* r, int fila, int i);
long long entero(const pg_result* r, int fila, int i);
double real(const pg_result* r, int fila, int i);
QString texto(const pg_result* r, int fila, int i);
std::string_view utf8(const pg_result* r, int fila, int i);
QVariant valor(const pg_result* r, int fila, int i);
}  // namespace servidor

class ConexionServidor {
public:
    using Resultado = std::shared_ptr<pg_result>;

    // Connects; throws DbError (causa sin_conexion) naming the server when it cannot.
    ConexionServidor(const QString& url, const QString& para_mostrar);
    ~ConexionServidor();
    ConexionServidor(const ConexionServidor&) = delete;
    ConexionServidor& operator=(const ConexionServidor&) = delete;

    // Runs one statement of the program's SQL with its values. `con_id` asks for the new
    // row's id back (the statement is an INSERT into a table with an id). `profundidad`
    // is the depth of the caller's units of work: a write needs one, and takes the shop's
    // write lock the first time in the outermost unit.
    Resultado ejecutar(const QString& sql, const QVariantList& params, bool con_id, int profundidad);
    // A connection found dropped at a statement outside any unit (a server restarted
    // overnight) is made again and the statement sent once more.
    Resultado ejecutar_una_vez(const QString& sql, const QVariantList& params, bool con_id, int profundidad);
    // Transaction control and layout statements, as they stand.
    Resultado control(const QByteArray& sql);
    // The write lock every till takes before its first write in a unit of work: held
    // until the unit ends, so two tills' units never interleave their writes (a
    // voucher number, a stock, a balance read and written back stay exact). `nivel` is
    // the depth of the unit that takes it: undoing that savepoint lets the lock go too.
    void tomar_bloqueo_escritura(int nivel);
    void unidad_terminada() { nivel_bloqueo_ = 0; }
    void punto_deshecho(int nivel) {
        if (nivel_bloqueo_ >= nivel) nivel_bloqueo_ = 0;
    }

    bool en_transaccion() const;
    bool conectada() const;
    // The server undid the open unit after a failed statement.
    bool unidad_fallida() const;
    // Rows changed by the statements of this connection so far.
    long long cambios_totales() const { return cambios_; }
    // Before a statement with no unit open: a connection lost earlier is made again.
    void reconectar_si_hace_falta();
    const QString& servidor() const { return para_mostrar_; }

    static int filas_cambiadas(const Resultado& r);

private:
    struct Preparada {
        QByteArray nombre;
        int parametros = 0;
        bool escribe = false;
    };
    const Preparada& preparada(const QString& sql, bool con_id);
    [[noreturn]] void fallar(const pg_result* r);
    // The answer to what was just sent (true when it could be sent), waited for at most
    // espera_respuesta_ms_; the last result, or nullptr.
    pg_result* respuesta(bool enviado);

public:
    // How long a statement may go without an answer before the server counts as lost: a till
    // never hangs with a frozen server. A tool whose single statements are long (moving a
    // year-sized shop) waits longer.
    static constexpr int ESPERA_RESPUESTA_MS = 10000;
    void fijar_espera_respuesta(int ms) { espera_respuesta_ms_ = ms; }

private:
    int espera_respuesta_ms_ = ESPERA_RESPUESTA_MS;
    [[noreturn]] void sin_conexion();
    void preparar_sesion();

    pg_conn* c_ = nullptr;
    QString para_mostrar_;
    std::unordered_map<QString, Preparada> preparadas_;
    int siguiente_ = 0;
    long long cambios_ = 0;
    int nivel_bloqueo_ = 0;  // depth of the unit that took the write lock (0: not held)
    // Given up on (a server that did not answer): made again at the next action, even while
    // the client library still counts the connection as open.
    bool perdida_ = false;
    QString clave_;  // the password of the address, kept out of every message
};

}  // namespace pos
