#pragma once
// Cashiers, PINs, registers and the Z closing.

#include "core/base/configuracion.h"
#include "core/base/credenciales.h"
#include "core/caja/movimientos_caja.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace pos {

class Db;

inline constexpr const char* CAJA_ABIERTA = "ABIERTA";
inline constexpr const char* CAJA_CERRADA = "CERRADA";

struct Cajero {
    int id = 0;
    QString nombre;
    QString rol;
    bool es_supervisor() const { return rol == QLatin1String(ROL_SUPERVISOR); }
};

struct CajaAbierta {
    int id = 0;
    QString fecha_apertura;
    std::optional<int> cajero_id;
    double monto_apertura = 0.0;
    std::optional<QString> cajero_nombre;  // absent when the opener no longer exists
};

struct VentasComprobante {
    QString tipo;
    int cantidad = 0;
    double total = 0.0;  // unrounded
};

// What one way of payment (a method, or a credit card's plan) took in a register, net of
// its credit notes.
struct VentasMedio {
    QString nombre;        // "Débito", "Crédito 3 cuotas"
    QString tipo;          // the method's kind as stored: "efectivo", "debito", "credito", …
    int cantidad = 0;      // sales (not notes) paid partly or wholly that way
    double total = 0.0;    // with its surcharges
    double recargo = 0.0;  // the surcharges (negative: discounts)
    bool es_tarjeta() const;
};

// End-of-shift totals of one register.
struct ResumenZ {
    int caja_id = 0;
    QString fecha_apertura;
    std::optional<int> cajero_id;  // who opened it
    QString cajero_nombre;         // "-" when there is none
    double monto_apertura = 0.0;
    double ventas_efectivo = 0.0;
    double ventas_tarjeta = 0.0;
    double ventas_cta_cte = 0.0;
    double total_ventas = 0.0;
    int cant_tickets = 0;
    double efectivo_esperado = 0.0;
    std::vector<VentasComprobante> por_comprobante;  // by voucher type, ascending
    // Credit notes of the register: the sales figures above are already net of them, and
    // these say what went back, each way (positive amounts). Not counted as tickets.
    int cant_notas_credito = 0;
    double devuelto_efectivo = 0.0;
    double devuelto_tarjeta = 0.0;
    double devuelto_cta_cte = 0.0;
    // Electronic invoices of the register's sales that ARCA has not authorised yet.
    int comprobantes_pendientes = 0;
    // Money in and out of the drawer besides the sales; the expected cash counts it.
    TotalesMovimientos movimientos;
    // Sales parked on the tills and not yet brought back (the Z warns of them).
    int ventas_en_espera = 0;
    // Each way of payment, in the shop's order of its methods.
    std::vector<VentasMedio> por_medio;
    // Whether some sale was paid by a way other than cash and the account: the Z then lists
    // each way.
    bool con_otros_medios() const;
    // What the debit and credit cards took (to compare with the terminal's batch), and the
    // surcharges inside the ways' totals.
    double total_tarjetas() const;
    double recargos_por_medio() const;
    // The card column's caption: "Tarjeta", or "Tarjetas y otros medios" when transfers or
    // wallets share it.
    QString rotulo_tarjeta() const;
};

struct CierreCaja : ResumenZ {
    int cierre_id = 0;
    double monto_declarado = 0.0;
    double diferencia = 0.0;  // positive: surplus; negative: shortage
};

// How a cash count came out: a difference under half a cent is no difference.
enum class Arqueo { ok, sobrante, faltante };
Arqueo arqueo(double diferencia);

// The cashier when the PIN is theirs; nothing otherwise (wrong PIN or no such cashier alike).
std::optional<Cajero> verificar_cajero(Db& db, int cajero_id, const QString& pin);
std::vector<Cajero> listar_cajeros(Db& db);
int contar_supervisores(Db& db);
int contar_cajeros(Db& db);
std::optional<Cajero> obtener_cajero(Db& db, int cajero_id);

// Cashier management. Each call is one unit of work with the rule it guards read
// under the write lock, so two tills cannot both remove the last supervisor.
// A rule that says no throws Rechazo; a database failure throws DbError (a name
// already taken is an integrity error).
// Data step: inserts the cashier with the PIN's digest, inside the caller's unit of work.
int insertar_cajero(Db& db, const QString& nombre, const QString& pin, const QString& rol);
int crear_cajero(Db& db, const QString& nombre, const QString& pin, const QString& rol);
// `pin` empty keeps the stored one. Demoting the only supervisor is refused.
void actualizar_cajero(Db& db, int cajero_id, const QString& nombre, const QString& rol, const QString& pin);
// Why the cashier may not be deleted (the one of the session, the only supervisor); nothing
// when it may. A read: eliminar_cajero checks it again under the write lock.
std::optional<QString> motivo_no_eliminar_cajero(Db& db, int cajero_id, std::optional<int> cajero_en_sesion);
// Refuses the cashier of the session and the only supervisor.
void eliminar_cajero(Db& db, int cajero_id, std::optional<int> cajero_en_sesion);

// The newest register still open, whoever opened it and on whichever till.
std::optional<CajaAbierta> caja_abierta_actual(Db& db);
// True while the register is in state ABIERTA.
bool caja_sigue_abierta(Db& db, int caja_id);
// Opens a register and commits; returns its id.
int abrir_caja(Db& db, int cajero_id, double monto_apertura);

std::optional<ResumenZ> calcular_resumen_z(Db& db, int caja_id);
// Records the closing and marks the register closed in one transaction under the write
// lock, with the summary computed inside it (a sale recorded while the closing window was
// open is counted). A register no longer open is refused (Rechazo); on any failure
// nothing of it stays and the failure reaches the caller.
CierreCaja cerrar_caja(Db& db, int caja_id, double monto_declarado);

// A closing as it was stored, with the time it was recorded: the Z file of a closing cut
// off before its file was written (a power cut, a killed program) is written again from it.
struct CierreGuardado {
    CierreCaja cierre;
    QDateTime fecha_cierre;
};
// The stored closing of the register; nullopt when the register was never closed.
std::optional<CierreGuardado> cierre_guardado(Db& db, int caja_id);
// The audit trail's login and X reading, each a unit of work of its own (see auditoria.h).
void anotar_ingreso(Db& db, const Cajero& cajero);
void anotar_informe_x(Db& db, int caja_id);
// The most recently closed register, if any.
std::optional<int> ultima_caja_cerrada(Db& db);

// The bills and coins in use in Argentina, largest first, as the settings store them.
inline constexpr const char* DENOMINACIONES_POR_DEFECTO =
    "20000, 10000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1";
// A list as the owner types it (amounts separated by commas or blanks, a point for cents),
// largest first without repeats; nullopt when an entry is not an amount above zero or the
// list is empty.
std::optional<std::vector<double>> leer_denominaciones(const QString& texto);
// The shop's list, or the one in use when the setting is missing or cannot be read.
std::vector<double> denominaciones(const ConfigMap& config);

// The X report for a 40-column roll: the same figures as the Z for a register still open,
// titled as a partial reading; `ahora` is the time of the reading.
QString construir_informe_x_txt(const ResumenZ& resumen, const ConfigMap& config,
                                const QDateTime& ahora = QDateTime::currentDateTime());
// The Z report for a 40-column roll; `ahora` is the closing time printed.
QString construir_resumen_z_txt(const CierreCaja& cierre, const ConfigMap& config,
                                const QDateTime& ahora = QDateTime::currentDateTime());
// Writes the Z report into `base_dir`/cierres; returns the file's path. Throws on failure.
QString exportar_resumen_z_txt(const CierreCaja& cierre, const ConfigMap& config, const QString& base_dir,
                               const QDateTime& ahora = QDateTime::currentDateTime());

// Writes the Z report of a register closed earlier again, from its stored closing and with
// its stored closing time, into `base_dir`/cierres; returns the file's path. Rechazo when the
// register was never closed; throws on a failure to write.
QString reescribir_resumen_z(Db& db, int caja_id, const ConfigMap& config, const QString& base_dir);

}  // namespace pos
