#pragma once
// Voucher types and their per-type sequential numbers.

#include "core/base/configuracion.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace pos {

class Db;

inline const QStringList TIPOS_COMPROBANTE = {QStringLiteral("TICKET FISCAL"), QStringLiteral("FACTURA A"),
                                              QStringLiteral("FACTURA B"), QStringLiteral("PRESUPUESTO")};

// The largest sequence number a voucher may carry: twelve digits, far beyond any shop's
// lifetime and far below where a 64-bit number would wrap and repeat.
inline constexpr long long NUMERO_COMPROBANTE_MAXIMO = 999'999'999'999LL;

// A voucher type whose prefix and starting point are settings.
struct NumeracionComprobante {
    QString tipo;
    QString prefijo_defecto;
    QString clave_prefijo;
    QString clave_proximo;
};
// The numbered types, in the order the settings window lists them ("PRESUPUESTO" has no settings).
inline const std::vector<NumeracionComprobante> TIPOS_CON_NUMERACION = {
    {QStringLiteral("TICKET FISCAL"), QStringLiteral("TF"), QStringLiteral("num_prefijo_ticket"),
     QStringLiteral("num_proximo_ticket")},
    {QStringLiteral("FACTURA A"), QStringLiteral("FA"), QStringLiteral("num_prefijo_factura_a"),
     QStringLiteral("num_proximo_factura_a")},
    {QStringLiteral("FACTURA B"), QStringLiteral("FB"), QStringLiteral("num_prefijo_factura_b"),
     QStringLiteral("num_proximo_factura_b")},
    {QStringLiteral("NOTA DE CREDITO"), QStringLiteral("NC"), QStringLiteral("num_prefijo_nota_credito"),
     QStringLiteral("num_proximo_nota_credito")},
};

// A credit note: the voucher that gives back all or part of a recorded sale. Never chosen
// at the counter; made by a return.
inline const QString TIPO_NOTA_CREDITO = QStringLiteral("NOTA DE CREDITO");

// Prefix of a type: its setting when present, else the type's default.
QString prefijo_comprobante(const ConfigMap& config, const QString& tipo);

// "TF-00000042": prefix, hyphen, at least 8 zero-padded digits.
QString formatear_comprobante(const QString& prefijo, long long numero);

// Next number of a type: one more than the last recorded sale of that type,
// never below the configured starting point (ignored when out of range). Throws on a
// failed query or an unreadable last number; Rechazo when the numbering is exhausted.
QString siguiente_numero_comprobante(Db& db, const ConfigMap& config, const QString& tipo);

}  // namespace pos
