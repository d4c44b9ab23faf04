#include "core/personas/clientes.h"

#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/personas/cuentacorriente.h"

namespace pos {

namespace {

Cliente cliente_desde_fila(const Fila& f) {
    Cliente c;
    c.id = f.value(0).toInt();
    c.nombre = f.value(1).toString();
    c.cuit = f.value(2).toString();
    c.domicilio = f.value(3).toString();
    c.localidad = f.value(4).toString();
    c.telefono = f.value(5).toString();
    c.condicion_iva = f.value(6).isNull() ? QStringLiteral("Consumidor Final") : f.value(6).toString();
    return c;
}

}  // namespace

std::vector<Cliente> buscar_clientes(Db& db, const QString& texto) {
    const QString base =
        QStringLiteral("SELECT id, nombre, cuit, domicilio, localidad, telefono, condicion_iva FROM clientes");
    const QString patron = texto_de_busqueda(texto);
    const QString donde =
        db.dialecto().parecido_en({QStringLiteral("nombre"), QStringLiteral("cuit")}, QStringLiteral("?1"));
    std::vector<Fila> filas = patron.isEmpty() ? db.query(base + QStringLiteral(" ORDER BY nombre"))
                                               : db.query(base + QStringLiteral(" WHERE %1 ORDER BY nombre").arg(donde),
                                                          {'%' + patron + '%'});
    std::vector<Cliente> clientes;
    for (const Fila& f : filas) clientes.push_back(cliente_desde_fila(f));
    return clientes;
}

}  // namespace pos

namespace pos {

namespace {

const QString SQL_CLIENTE =
    QStringLiteral("SELECT id, nombre, cuit, domicilio, localidad, telefono, condicion_iva FROM clientes");

QVariant o_nulo(const QString& texto) {
    const QString t = texto.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

}  // namespace

std::vector<Cliente> listar_clientes(Db& db, const QString& filtro) {
    const QString patron = texto_de_busqueda(filtro);
    std::vector<Fila> filas;
    if (patron.isEmpty()) {
        filas = db.query(SQL_CLIENTE + QStringLiteral(" ORDER BY nombre"));
    } else {
        const QString p = '%' + patron + '%';
        const QString donde = db.dialecto().parecido_en({QStringLiteral("nombre"), QStringLiteral("cuit"),
                                                         QStringLiteral("localidad"), QStringLiteral("domicilio")},
                                                        QStringLiteral("?1"));
        filas = db.query(SQL_CLIENTE + QStringLiteral(" WHERE %1 ORDER BY nombre").arg(donde), {p});
    }
    std::vector<Cliente> clientes;
    clientes.reserve(filas.size());
    for (const Fila& f : filas) clientes.push_back(cliente_desde_fila(f));
    return clientes;
}

std::optional<Cliente> obtener_cliente(Db& db, int id) {
    const auto f = db.query_one(SQL_CLIENTE + QStringLiteral(" WHERE id = ?"), {id});
    if (!f) return std::nullopt;
    return cliente_desde_fila(*f);
}

int guardar_cliente(Db& db, std::optional<int> id, const Cliente& c) {
    const QString nombre = c.nombre.trimmed();
    if (nombre.isEmpty())
        throw Rechazo(QStringLiteral("Validación"), QStringLiteral("El nombre o razón social es obligatorio."));
    const QString condicion =
        c.condicion_iva.trimmed().isEmpty() ? QStringLiteral("Consumidor Final") : c.condicion_iva.trimmed();
    const QVariantList valores = {
        nombre, o_nulo(c.cuit), o_nulo(c.domicilio), o_nulo(c.localidad), o_nulo(c.telefono), condicion};
    try {
        Transaccion tx(db);
        int nuevo_id = 0;
        if (id) {
            db.exec(QStringLiteral("UPDATE clientes SET nombre = ?, cuit = ?, domicilio = ?, localidad = ?, "
                                   "telefono = ?, condicion_iva = ? WHERE id = ?"),
                    valores + QVariantList{*id});
            nuevo_id = *id;
        } else {
            nuevo_id = static_cast<int>(db.insertar(
                QStringLiteral("INSERT INTO clientes (nombre, cuit, domicilio, localidad, telefono, condicion_iva) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                valores));
            auditar(db, {QStringLiteral("cliente_alta"), QStringLiteral("cliente"), nuevo_id,
                         QStringLiteral("Alta del cliente %1").arg(nombre), std::nullopt, std::nullopt});
        }
        tx.commit();
        return nuevo_id;
    } catch (const DatoDuplicado& e) {
        if (e.campo() == QLatin1String("cuit"))
            throw CuitDuplicado(QStringLiteral("CUIT duplicado"),
                                QStringLiteral("El CUIT ingresado ya está registrado por otro cliente."));
        throw Rechazo(QStringLiteral("Error"), QStringLiteral("Violación de unicidad: ") + QString::fromUtf8(e.what()));
    }
}

void eliminar_cliente(Db& db, int id) {
    if (id == ID_CONSUMIDOR_FINAL)
        throw Rechazo(QStringLiteral("Operación no permitida"),
                      QStringLiteral("No se puede eliminar el cliente 'Consumidor Final'."));
    Transaccion tx(db, Transaccion::Modo::inmediata);
    const QString nombre = db.scalar(QStringLiteral("SELECT nombre FROM clientes WHERE id = ?"), {id}).toString();
    exigir_saldo_cero(db, QLatin1String(TIPO_CLIENTE), id, nombre);
    db.exec(QStringLiteral("UPDATE ventas SET cliente_id = ? WHERE cliente_id = ?"), {ID_CONSUMIDOR_FINAL, id});
    if (db.exec(QStringLiteral("DELETE FROM clientes WHERE id = ?"), {id}) > 0) {
        auditar(db, {QStringLiteral("cliente_baja"), QStringLiteral("cliente"), id,
                     QStringLiteral("Baja del cliente %1").arg(nombre), std::nullopt, std::nullopt});
    }
    tx.commit();
}

}  // namespace pos
