#pragma once
// Expiry control: which articles are expired or about to expire, the three
// settings of the daily alert, and the wording of the time left.
//
// Expiry dates are stored as "YYYY-MM-DD" (null or empty: the article does not
// expire); such texts sort like the dates they name, so the query compares
// them as text. Everything that depends on today takes an optional date.

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace pos {

class Db;

namespace vencimientos {

inline constexpr const char* ESTADO_VENCIDO = "VENCIDO";
inline constexpr const char* ESTADO_POR_VENCER = "POR_VENCER";
inline constexpr int DIAS_AVISO_DEFAULT = 30;
inline constexpr int MAX_FILAS_VISIBLES = 12;
// Longest warning period taken into account (about a hundred years); beyond it
// the limit date would no longer be a four-digit year and would sort wrongly.
inline constexpr int DIAS_AVISO_MAXIMO = 36500;

inline constexpr const char* CLAVE_ALERTA_ACTIVA = "venc_alerta_activa";
inline constexpr const char* CLAVE_DIAS_AVISO = "venc_dias_aviso";
inline constexpr const char* CLAVE_ULTIMO_AVISO = "venc_ultimo_aviso";

// Row colours of the alert and of the reports' expiry tab.
inline constexpr const char* COLOR_VENCIDO = "#b00020";
inline constexpr const char* COLOR_POR_VENCER = "#a06000";

struct FilaVencimiento {
    QString codigo;       // empty when null
    QString descripcion;  // empty when null
    double stock = 0.0;   // 0 when null
    QDate fecha;          // the expiry date
    int dias = 0;         // whole days from today; negative when already past
    QString estado;       // ESTADO_VENCIDO or ESTADO_POR_VENCER
    QString proveedor;    // supplier's name, or "Sin proveedor"
    bool vencido() const { return estado == QLatin1String(ESTADO_VENCIDO); }
};

struct ResumenVencimientos {
    int vencidos = 0;
    int por_vencer = 0;
};

struct ConfigVencimientos {
    bool activa = true;
    int dias = DIAS_AVISO_DEFAULT;
    QString ultimo_aviso;  // "YYYY-MM-DD" or empty
};

// The date named by a "YYYY-MM-DD" text (blanks around it ignored); nothing for
// empty or impossible dates such as 2026-02-31.
std::optional<QDate> parsear_fecha(const QString& texto);

// Articles whose expiry date is today + `dias_aviso` or earlier, most urgent
// first, then by description in plain byte order. A negative period counts as 0.
// With `solo_con_stock`, only articles with stock above 0.
std::vector<FilaVencimiento> consultar_vencimientos(Db& db, int dias_aviso = DIAS_AVISO_DEFAULT,
                                                    bool solo_con_stock = true,
                                                    std::optional<QDate> hoy = std::nullopt);

ResumenVencimientos resumen(const std::vector<FilaVencimiento>& filas);

// The three settings; a failed read gives the defaults (alert on, 30 days, never shown).
ConfigVencimientos leer_config(Db& db);
// Stores those of the three that are given. Part of the caller's unit of work:
// the caller holds a Transaccion and commits.
void guardar_config(Db& db, std::optional<bool> activa, std::optional<int> dias = std::nullopt,
                    std::optional<QString> ultimo_aviso = std::nullopt);

// Whether the daily alert may be shown today: it is on and was not acknowledged today.
bool debe_avisar_hoy(Db& db, std::optional<QDate> hoy = std::nullopt);
// The alert was closed with one of its buttons: records today as acknowledged
// and, when asked, switches the alert off for good. One unit of work, committed.
void marcar_avisado_hoy(Db& db, std::optional<QDate> hoy = std::nullopt, bool no_volver_a_mostrar = false);
// The reports' expiry tab stores the period it was run with. One unit of work,
// committed. A negative period is refused with std::invalid_argument.
void guardar_dias_aviso(Db& db, int dias);

// The period typed in the reports' expiry tab: a whole number of 0 or more.
std::optional<int> parse_dias_aviso(const QString& texto);

// "Vence hoy", "Vence en 1 día", "Vence en 5 días", "Vencido hace 1 día", "Vencido hace 3 días".
QString texto_dias(int dias);

}  // namespace vencimientos
}  // namespace pos
