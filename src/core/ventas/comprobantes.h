#pragma once
// Voucher types and their per-type sequential numbers.

#include "core/base/configuracion.h"

#include <QString>
#include <QStringList>

namespace pos {

class Db;

inline const QStringList TIPOS_COMPROBANTE = {QStringLiteral("TICKET FISCAL"), QStringLiteral("FACTURA A"),
                                              QStringLiteral("FACTURA B"), QStringLiteral("PRESUPUESTO")};

// Prefix of a type: its setting when present, else the type's default.
QString prefijo_comprobante(const ConfigMap& config, const QString& tipo);

// "TF-00000042": prefix, hyphen, at least 8 zero-padded digits.
QString formatear_comprobante(const QString& prefijo, long long numero);

// Next number of a type: one more than the last recorded sale of that type,
// never below the configured starting point. Throws on a failed query or an
// unreadable last number.
QString siguiente_numero_comprobante(Db& db, const ConfigMap& config, const QString& tipo);

}  // namespace pos
