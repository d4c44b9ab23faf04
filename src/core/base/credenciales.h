#pragma once
// Cashiers' roles and how a PIN is kept: what the start-up steps, the wizard
// and the register all agree on.

#include <QString>

namespace pos {

inline constexpr const char* ROL_CAJERO = "cajero";
inline constexpr const char* ROL_SUPERVISOR = "supervisor";

// SHA-256 of the PIN's UTF-8 text, 64 lower-case hex characters. Only digests are stored.
QString hash_pin(const QString& pin);

}  // namespace pos
