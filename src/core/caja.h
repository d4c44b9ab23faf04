#pragma once
// Cashiers, PINs and registers.

#include <QString>

#include <optional>

namespace pos {

inline constexpr const char* ROL_CAJERO = "cajero";
inline constexpr const char* ROL_SUPERVISOR = "supervisor";
inline constexpr const char* CAJA_ABIERTA = "ABIERTA";
inline constexpr const char* CAJA_CERRADA = "CERRADA";

struct Cajero {
    int id = 0;
    QString nombre;
    QString rol;
    bool es_supervisor() const { return rol == QLatin1String(ROL_SUPERVISOR); }
};

// SHA-256 of the PIN's UTF-8 text, 64 lower-case hex characters. Only digests are stored.
QString hash_pin(const QString& pin);

}  // namespace pos
