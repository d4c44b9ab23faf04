/*
 * Lists articles whose expiry date falls within a warning period, and keeps the settings that
 * decide whether the daily alert appears. The listing runs in two steps: SQL narrows and sorts by
 * the stored text, then each row is parsed as a real date and given its days left and state. The
 * alert reads its settings through leer_config, compares the last acknowledged date with today,
 * and writes back through guardar_config inside a transaction opened by the caller.
 */
#include "core/reportes/vencimientos.h"

#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/base/formato.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace pos::vencimientos {

namespace {

QString texto_iso(const QDate& fecha) { return fecha.toString(QStringLiteral("yyyy-MM-dd")); }

QDate hoy_o(std::optional<QDate> hoy) { return hoy.value_or(QDate::currentDate()); }

// The placeholders bind in textual order, so the supplier fallback in the select list comes first
// and the limit date second. %1 is not a bound value: it is replaced by the stock condition, or by
// nothing, before the query is prepared.
const char* const SQL_VENCIMIENTOS = R"(
SELECT COALESCE(a.codigo, ''), COALESCE(a.descripcion, ''), COALESCE(a.stock, 0.0),
       a.fecha_vencimiento, COALESCE(p.nombre, ?)
FROM articulos a LEFT JOIN proveedores p ON p.id = a.proveedor_id
WHERE a.fecha_vencimiento IS NOT NULL AND a.fecha_vencimiento <> '' AND a.fecha_vencimiento <= ?
  %1
ORDER BY a.fecha_vencimiento, a.descripcion)";

}  // namespace

std::optional<QDate> parsear_fecha(const QString& texto) {
    // The fixed digit counts demand zero padding, so "2026-3-1" is refused. "2026-02-31" passes
    // here and is stopped by isValid below.
    static const QRegularExpression forma(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto m = forma.match(texto.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate fecha(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!fecha.isValid()) return std::nullopt;
    return fecha;
}

std::vector<FilaVencimiento> consultar_vencimientos(Db& db, int dias_aviso, bool solo_con_stock,
                                                    std::optional<QDate> hoy) {
    const QDate dia = hoy_o(hoy);
    // With today at 2026-03-01 and a period of 30, the limit is 2026-03-31, itself included.
    const QDate limite = dia.addDays(std::clamp(dias_aviso, 0, DIAS_AVISO_MAXIMO));
    const QString sql =
        QString::fromUtf8(SQL_VENCIMIENTOS).arg(solo_con_stock ? QStringLiteral("AND a.stock > 0") : QString());
    std::vector<FilaVencimiento> filas;
    for (const Fila& f : db.query(sql, {QStringLiteral("Sin proveedor"), texto_iso(limite)})) {
        const auto fecha = parsear_fecha(f[3].toString());
        // A text that is not a real date is left out; so is one that only
        // sorted under the limit because of stray blanks.
        if (!fecha || *fecha > limite) continue;
        FilaVencimiento fila;
        fila.codigo = f[0].toString();
        fila.descripcion = f[1].toString();
        fila.stock = f[2].toDouble();
        fila.fecha = *fecha;
        // Counted from today to the expiry date: on 2026-03-04 an article dated 2026-03-01 gets -3
        // and is expired. One that expires today gets 0 and still counts as about to expire.
        fila.dias = static_cast<int>(dia.daysTo(*fecha));
        fila.estado = QLatin1String(fila.dias < 0 ? ESTADO_VENCIDO : ESTADO_POR_VENCER);
        fila.proveedor = f[4].toString();
        filas.push_back(std::move(fila));
    }
    return filas;
}

ResumenVencimientos resumen(const std::vector<FilaVencimiento>& filas) {
    ResumenVencimientos r;
    for (const auto& f : filas) (f.vencido() ? r.vencidos : r.por_vencer)++;
    return r;
}

ConfigVencimientos leer_config(Db& db) {
    ConfigVencimientos cfg;
    std::optional<QString> activa, dias;
    try {
        for (const Fila& f : db.query(QStringLiteral("SELECT clave, valor FROM configuracion WHERE clave IN (?, ?, ?)"),
                                      {QLatin1String(CLAVE_ALERTA_ACTIVA), QLatin1String(CLAVE_DIAS_AVISO),
                                       QLatin1String(CLAVE_ULTIMO_AVISO)})) {
            const QString clave = f[0].toString();
            const QString valor = f[1].toString();
            if (clave == QLatin1String(CLAVE_ALERTA_ACTIVA)) activa = valor;
            else if (clave == QLatin1String(CLAVE_DIAS_AVISO)) dias = valor;
            else cfg.ultimo_aviso = valor;
        }
    } catch (const std::exception&) {
        // A fresh object is returned because cfg may already hold ultimo_aviso if the failure came
        // after some rows had been read.
        return ConfigVencimientos{};
    }
    // A missing key leaves the alert on, whereas a stored blank or "0" turns it off. Other text
    // counts as on.
    if (activa) {
        const QString t = activa->trimmed();
        cfg.activa = !(t.isEmpty() || t == QLatin1String("0"));
    }
    if (dias) {
        const auto n = parse_entero(*dias);
        // Unreadable or negative text keeps the default of 30; 50000 is lowered to 36500.
        if (n && *n >= 0) cfg.dias = static_cast<int>(std::min<long long>(*n, DIAS_AVISO_MAXIMO));
    }
    return cfg;
}

void guardar_config(Db& db, std::optional<bool> activa, std::optional<int> dias, std::optional<QString> ultimo_aviso) {
    ParesConfig pares;
    if (activa)
        pares.emplace_back(QLatin1String(CLAVE_ALERTA_ACTIVA), *activa ? QStringLiteral("1") : QStringLiteral("0"));
    if (dias) pares.emplace_back(QLatin1String(CLAVE_DIAS_AVISO), QString::number(*dias));
    if (ultimo_aviso) pares.emplace_back(QLatin1String(CLAVE_ULTIMO_AVISO), *ultimo_aviso);
    // Nothing is written when no setting was given. The pos:: prefix names the outer function,
    // which takes the key and value pairs.
    if (!pares.empty()) pos::guardar_config(db, pares);
}

bool debe_avisar_hoy(Db& db, std::optional<QDate> hoy) {
    const ConfigVencimientos cfg = leer_config(db);
    if (!cfg.activa) return false;
    // Both sides are texts in the same format. An alert never acknowledged has an empty text,
    // which differs from today's date and so lets it show.
    return cfg.ultimo_aviso != texto_iso(hoy_o(hoy));
}

void marcar_avisado_hoy(Db& db, std::optional<QDate> hoy, bool no_volver_a_mostrar) {
    Transaccion tx(db);
    // Passing nullopt rather than true leaves the stored switch untouched, so acknowledging the
    // alert never turns it back on.
    guardar_config(db, no_volver_a_mostrar ? std::optional<bool>(false) : std::nullopt, std::nullopt,
                   texto_iso(hoy_o(hoy)));
    tx.commit();
}

void guardar_dias_aviso(Db& db, int dias) {
    // Refused before the transaction opens. There is no upper bound here, since leer_config caps
    // the value when it reads it.
    if (dias < 0) throw std::invalid_argument("el plazo de aviso no puede ser negativo");
    Transaccion tx(db);
    guardar_config(db, std::nullopt, dias);
    tx.commit();
}

std::optional<int> parse_dias_aviso(const QString& texto) {
    static const QRegularExpression digitos(QStringLiteral("^\\d+$"));
    const QString t = texto.trimmed();
    // Digits only, so "-3", "+5", "2.5" and an empty text give nothing. A number above the maximum
    // is refused below, not lowered as leer_config does.
    if (!digitos.match(t).hasMatch()) return std::nullopt;
    const auto n = parse_entero(t);
    if (!n || *n > DIAS_AVISO_MAXIMO) return std::nullopt;
    return static_cast<int>(*n);
}

QString texto_dias(int dias) {
    if (dias == 0) return QStringLiteral("Vence hoy");
    // The wording carries the sign, so only the magnitude is printed: -3 becomes 3 after "Vencido
    // hace".
    const int n = dias < 0 ? -dias : dias;
    const QString plural = n == 1 ? QString() : QStringLiteral("s");
    if (dias < 0) return QStringLiteral("Vencido hace %1 día%2").arg(n).arg(plural);
    return QStringLiteral("Vence en %1 día%2").arg(n).arg(plural);
}

}  // namespace pos::vencimientos
