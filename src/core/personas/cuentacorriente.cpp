#include "core/personas/cuentacorriente.h"

#include "core/base/db.h"
#include "core/base/formato.h"

namespace pos {

int registrar_movimiento(Db& db, const QString& entidad_tipo, int entidad_id, const QString& concepto, double debe,
                         double haber, std::optional<int> venta_id, std::optional<int> compra_id) {
    auto opcional = [](std::optional<int> v) { return v ? QVariant(*v) : QVariant(); };
    return static_cast<int>(db.insertar(
        QStringLiteral("INSERT INTO cta_cte_movimientos (entidad_tipo, entidad_id, fecha, concepto, debe, haber, "
                       "venta_id, compra_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {entidad_tipo, entidad_id, marca_de_tiempo_ahora(), concepto, redondear2(debe), redondear2(haber),
         opcional(venta_id), opcional(compra_id)}));
}

double saldo_entidad(Db& db, const QString& entidad_tipo, int entidad_id) {
    return redondear2(db.scalar(QStringLiteral("SELECT COALESCE(SUM(debe), 0.0) - COALESCE(SUM(haber), 0.0) "
                                               "FROM cta_cte_movimientos WHERE entidad_tipo = ? AND entidad_id = ?"),
                                {entidad_tipo, entidad_id})
                          .toDouble());
}

std::vector<MovimientoCtaCte> extracto(Db& db, const QString& entidad_tipo, int entidad_id) {
    std::vector<MovimientoCtaCte> movimientos;
    double saldo = 0.0;
    for (const Fila& f : db.query(QStringLiteral("SELECT id, fecha, concepto, debe, haber FROM cta_cte_movimientos "
                                                 "WHERE entidad_tipo = ? AND entidad_id = ? ORDER BY fecha, id"),
                                  {entidad_tipo, entidad_id})) {
        MovimientoCtaCte m{f[0].toInt(), f[1].toString(), f[2].toString(), f[3].toDouble(), f[4].toDouble(), 0.0};
        saldo = redondear2(saldo + m.debe - m.haber);
        m.saldo = saldo;
        movimientos.push_back(m);
    }
    return movimientos;
}

}  // namespace pos

namespace pos {

void exigir_saldo_cero(Db& db, const QString& entidad_tipo, int entidad_id, const QString& nombre) {
    const double saldo = saldo_entidad(db, entidad_tipo, entidad_id);
    if (en_centavos(saldo) == 0) return;
    const bool cliente = entidad_tipo == QLatin1String(TIPO_CLIENTE);
    const QString estado = saldo > 0 ? QStringLiteral("tiene una deuda de %1").arg(fmt_moneda(saldo))
                                     : QStringLiteral("tiene un saldo a favor de %1").arg(fmt_moneda(-saldo));
    throw Rechazo(QStringLiteral("Saldo pendiente"),
                  QStringLiteral("No se puede eliminar %1 '%2': su cuenta corriente %3.\n\n"
                                 "Registrá los pagos hasta dejar el saldo en cero y después eliminalo.")
                      .arg(cliente ? QStringLiteral("al cliente") : QStringLiteral("al proveedor"), nombre, estado));
}

int registrar_pago_cuenta(Db& db, const QString& entidad_tipo, int entidad_id, double importe, const QString& medio) {
    if (en_centavos(importe) <= 0)
        throw Rechazo(QStringLiteral("Error"), QStringLiteral("El importe debe ser mayor a cero."));
    Transaccion tx(db, Transaccion::Modo::inmediata);
    const double saldo = saldo_entidad(db, entidad_tipo, entidad_id);
    if (en_centavos(importe) > en_centavos(saldo))
        throw Rechazo(QStringLiteral("Error"), QStringLiteral("El importe supera el saldo pendiente."));
    QString concepto = entidad_tipo == QLatin1String(TIPO_CLIENTE) ? QStringLiteral("Pago recibido")
                                                                   : QStringLiteral("Pago a proveedor");
    if (!medio.isEmpty()) concepto += QStringLiteral(" (%1)").arg(medio.toLower());
    const int id = registrar_movimiento(db, entidad_tipo, entidad_id, concepto, 0.0, importe);
    tx.commit();
    return id;
}

}  // namespace pos
