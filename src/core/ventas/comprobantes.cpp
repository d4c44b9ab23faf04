#include "core/ventas/comprobantes.h"

#include "core/base/db.h"
#include "core/base/formato.h"

#include <algorithm>
#include <stdexcept>

namespace pos {

namespace {

struct Numeracion {
    QString prefijo;
    QString clave_prefijo;  // empty: the type has no settings
    QString clave_proximo;
};

Numeracion numeracion_de(const QString& tipo) {
    for (const NumeracionComprobante& n : TIPOS_CON_NUMERACION) {
        if (n.tipo == tipo) return {n.prefijo_defecto, n.clave_prefijo, n.clave_proximo};
    }
    if (tipo == QLatin1String("PRESUPUESTO")) return {QStringLiteral("PR"), {}, {}};
    return {QStringLiteral("TF"), {}, {}};
}

// Number of a voucher text: the digits after its last hyphen; nothing when unreadable.
std::optional<long long> numero_de(const QString& texto) { return parse_entero(texto.mid(texto.lastIndexOf('-') + 1)); }

// The last voucher of a type cannot be read (a number typed by hand into an old file).
// Guessing the next one could repeat a number already given: the sale is refused until a
// supervisor sets the next number in Configuración past every readable one of the type.
// A type without that setting (quotes) simply continues after the largest readable number.
// Returns the number to continue after.
long long numero_tras_ilegible(Db& db, const QString& tipo, const QString& ilegible, const Numeracion& n,
                               long long inicio) {
    long long mayor = 0;
    for (const Fila& f :
         db.query(QStringLiteral("SELECT nro_comprobante FROM ventas WHERE tipo_comprobante = ?"), {tipo})) {
        if (const auto numero = numero_de(f.value(0).toString()); numero && *numero > mayor) mayor = *numero;
    }
    if (n.clave_proximo.isEmpty() || inicio > mayor) return std::max(mayor, inicio - 1);
    throw Rechazo(QStringLiteral("Numeración dañada"),
                  QStringLiteral("El último comprobante %1 guardado tiene un número ilegible («%2»), así que no se "
                                 "puede saber cuál sigue. La venta no se registró.\n\nUn supervisor puede fijar en "
                                 "Configuración → Numeración el próximo número de %1 en %3 o más; después se vende "
                                 "normalmente.")
                      .arg(tipo, ilegible)
                      .arg(mayor + 1));
}

}  // namespace

QString prefijo_comprobante(const ConfigMap& config, const QString& tipo) {
    const Numeracion n = numeracion_de(tipo);
    if (n.clave_prefijo.isEmpty()) return n.prefijo;
    return config_valor(config, n.clave_prefijo, n.prefijo);
}

QString formatear_comprobante(const QString& prefijo, long long numero) {
    return prefijo + '-' + QStringLiteral("%1").arg(numero, 8, 10, QLatin1Char('0'));
}

QString siguiente_numero_comprobante(Db& db, const ConfigMap& config, const QString& tipo) {
    const Numeracion n = numeracion_de(tipo);
    long long inicio = 1;
    if (!n.clave_proximo.isEmpty()) {
        // A starting point outside the numbering's range is a damaged setting: ignored.
        const auto leido = parse_entero(config_valor(config, n.clave_proximo, QStringLiteral("1")));
        if (leido && *leido >= 1 && *leido <= NUMERO_COMPROBANTE_MAXIMO) inicio = *leido;
    }
    long long candidato = 1;
    const QVariant ultimo = db.scalar(
        QStringLiteral("SELECT nro_comprobante FROM ventas WHERE tipo_comprobante = ? ORDER BY id DESC LIMIT 1"),
        {tipo});
    if (!ultimo.isNull()) {
        const QString texto = ultimo.toString();
        const QString cola = texto.mid(texto.lastIndexOf('-') + 1);
        auto numero = parse_entero(cola);
        if (!numero) numero = numero_tras_ilegible(db, tipo, texto, n, inicio);
        if (*numero >= NUMERO_COMPROBANTE_MAXIMO) {
            throw Rechazo(QStringLiteral("Numeración agotada"),
                          QStringLiteral("La numeración de %1 llegó a su máximo (%2). Revise la numeración en "
                                         "Configuración; la venta no se registró.")
                              .arg(tipo, texto));
        }
        candidato = std::max(1LL, *numero + 1);
    }
    return formatear_comprobante(prefijo_comprobante(config, tipo), std::max(candidato, inicio));
}

}  // namespace pos
