#include "core/personas/proveedores.h"

#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/personas/clientes.h"
#include "core/personas/cuentacorriente.h"

namespace pos {

namespace {

const QString SQL_PROVEEDOR =
    QStringLiteral("SELECT id, nombre, cuit, telefono, domicilio, email, condicion_iva FROM proveedores");

Proveedor proveedor_desde_fila(const Fila& f) {
    Proveedor p;
    p.id = f.value(0).toInt();
    p.nombre = f.value(1).toString();
    p.cuit = f.value(2).toString();
    p.telefono = f.value(3).toString();
    p.domicilio = f.value(4).toString();
    p.email = f.value(5).toString();
    p.condicion_iva = f.value(6).toString();
    return p;
}

QVariant o_nulo(const QString& texto) {
    const QString t = texto.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

}  // namespace

std::vector<Proveedor> listar_proveedores(Db& db, const QString& filtro) {
    const QString patron = texto_de_busqueda(filtro);
    std::vector<Fila> filas;
    if (patron.isEmpty()) {
        filas = db.query(SQL_PROVEEDOR + QStringLiteral(" ORDER BY nombre"));
    } else {
        const QString p = '%' + patron + '%';
        const QString donde = db.dialecto().parecido_en(
            {QStringLiteral("nombre"), QStringLiteral("cuit"), QStringLiteral("domicilio")}, QStringLiteral("?1"));
        filas = db.query(SQL_PROVEEDOR + QStringLiteral(" WHERE %1 ORDER BY nombre").arg(donde), {p});
    }
    std::vector<Proveedor> proveedores;
    proveedores.reserve(filas.size());
    for (const Fila& f : filas) proveedores.push_back(proveedor_desde_fila(f));
    return proveedores;
}

std::optional<Proveedor> obtener_proveedor(Db& db, int id) {
    const auto f = db.query_one(SQL_PROVEEDOR + QStringLiteral(" WHERE id = ?"), {id});
    if (!f) return std::nullopt;
    return proveedor_desde_fila(*f);
}

int guardar_proveedor(Db& db, std::optional<int> id, const Proveedor& p) {
    const QString nombre = p.nombre.trimmed();
    if (nombre.isEmpty())
        throw Rechazo(QStringLiteral("Validación"), QStringLiteral("El nombre del proveedor es obligatorio."));
    const QString condicion =
        p.condicion_iva.trimmed().isEmpty() ? QStringLiteral("Responsable Inscripto") : p.condicion_iva.trimmed();
    const QVariantList valores = {nombre,          o_nulo(p.cuit), o_nulo(p.telefono), o_nulo(p.domicilio),
                                  o_nulo(p.email), condicion};
    try {
        Transaccion tx(db);
        int nuevo_id = 0;
        if (id) {
            db.exec(QStringLiteral("UPDATE proveedores SET nombre = ?, cuit = ?, telefono = ?, domicilio = ?, "
                                   "email = ?, condicion_iva = ? WHERE id = ?"),
                    valores + QVariantList{*id});
            nuevo_id = *id;
        } else {
            nuevo_id = static_cast<int>(db.insertar(
                QStringLiteral("INSERT INTO proveedores (nombre, cuit, telefono, domicilio, email, condicion_iva) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                valores));
            auditar(db, {QStringLiteral("proveedor_alta"), QStringLiteral("proveedor"), nuevo_id,
                         QStringLiteral("Alta del proveedor %1").arg(nombre), std::nullopt, std::nullopt});
        }
        tx.commit();
        return nuevo_id;
    } catch (const DatoDuplicado&) {
        // The CUIT is the suppliers' only unique column besides the id.
        throw CuitDuplicado(QStringLiteral("CUIT duplicado"),
                            QStringLiteral("El CUIT ya está registrado por otro proveedor."));
    }
}

void eliminar_proveedor(Db& db, int id) {
    Transaccion tx(db, Transaccion::Modo::inmediata);
    const QString nombre = db.scalar(QStringLiteral("SELECT nombre FROM proveedores WHERE id = ?"), {id}).toString();
    exigir_saldo_cero(db, QLatin1String(TIPO_PROVEEDOR), id, nombre);
    db.exec(QStringLiteral("UPDATE compras SET proveedor_id = NULL WHERE proveedor_id = ?"), {id});
    if (db.exec(QStringLiteral("DELETE FROM proveedores WHERE id = ?"), {id}) > 0) {
        auditar(db, {QStringLiteral("proveedor_baja"), QStringLiteral("proveedor"), id,
                     QStringLiteral("Baja del proveedor %1").arg(nombre), std::nullopt, std::nullopt});
    }
    tx.commit();
}

}  // namespace pos
