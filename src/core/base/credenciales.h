#pragma once
// Cashiers' roles and how a PIN is kept: what the start-up steps, the wizard
// and the register all agree on.

#include <QString>

namespace pos {

inline constexpr const char* ROL_CAJERO = "cajero";
inline constexpr const char* ROL_SUPERVISOR = "supervisor";

// How a PIN is stored: "pbkdf2-sha256$<rounds>$<salt>$<key>" (salt and key in base64), a
// salt of its own per PIN and PBKDF2-HMAC-SHA256 slow enough (about 50 ms here) that trying
// every 4–6 digit PIN against a copied file takes hours, not seconds.
QString guardar_pin(const QString& pin);
// Whether `pin` is the one `guardado` keeps, in either form (the current one, or the old
// plain digest of hash_pin). Compared in constant time.
bool pin_coincide(const QString& guardado, const QString& pin);
// True for a PIN kept in the old form, rewritten at the cashier's next correct login.
bool pin_en_forma_antigua(const QString& guardado);

// The old form: SHA-256 of the PIN's UTF-8 text, 64 lower-case hex characters, no salt.
// Still read; never written for a new or changed PIN.
QString hash_pin(const QString& pin);

}  // namespace pos
