#include "core/ventas/ventas_en_espera.h"

#include "core/base/db.h"
#include "core/base/formato.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include <unordered_set>

namespace pos {

namespace {

constexpr int VERSION_CARRITO = 1;

QJsonObject linea_a_json(const LineaCarrito& l) {
    return {{QStringLiteral("articulo_id"), l.id},
            {QStringLiteral("codigo"), l.codigo},
            {QStringLiteral("descripcion"), l.descripcion},
            {QStringLiteral("precio_unitario"), l.precio_unitario},
            {QStringLiteral("precio_costo"), l.precio_costo},
            {QStringLiteral("cantidad"), l.cantidad},
            {QStringLiteral("importe"), l.importe},
            {QStringLiteral("importe_etiqueta"), l.importe_etiqueta},
            {QStringLiteral("departamento_id"), l.departamento_id ? QJsonValue(*l.departamento_id) : QJsonValue()},
            {QStringLiteral("proveedor_id"), l.proveedor_id ? QJsonValue(*l.proveedor_id) : QJsonValue()}};
}

LineaCarrito linea_de_json(const QJsonObject& o) {
    LineaCarrito l;
    l.id = o.value(QStringLiteral("articulo_id")).toInt();
    l.codigo = o.value(QStringLiteral("codigo")).toString();
    l.descripcion = o.value(QStringLiteral("descripcion")).toString();
    l.precio_unitario = o.value(QStringLiteral("precio_unitario")).toDouble();
    l.precio_costo = o.value(QStringLiteral("precio_costo")).toDouble();
    l.cantidad = o.value(QStringLiteral("cantidad")).toDouble();
    l.importe = o.value(QStringLiteral("importe")).toDouble();
    l.importe_etiqueta = o.value(QStringLiteral("importe_etiqueta")).toBool();
    // A cart kept before the promotions has no department or supplier: none.
    if (const QJsonValue d = o.value(QStringLiteral("departamento_id")); d.isDouble()) l.departamento_id = d.toInt();
    if (const QJsonValue p = o.value(QStringLiteral("proveedor_id")); p.isDouble()) l.proveedor_id = p.toInt();
    return l;
}

double total_de(const VentaEnCurso& venta) { return redondear2(venta.totales().total); }

// The till's cart row goes; in the caller's unit of work.
void borrar_en_curso(Db& db, const QString& terminal) {
    db.exec(QStringLiteral("DELETE FROM ventas_en_espera WHERE terminal = ? AND en_espera = 0"), {terminal});
}

int insertar_en_espera(Db& db, const QString& terminal, const QString& nombre, const VentaEnCurso& venta,
                       const QString& lista) {
    const QString ahora = marca_de_tiempo_ahora();
    const QString nombre_final =
        nombre.trimmed().isEmpty() ? QStringLiteral("Venta de las %1").arg(ahora.mid(11, 5)) : nombre.trimmed();
    return static_cast<int>(db.insertar(
        QStringLiteral("INSERT INTO ventas_en_espera (terminal, en_espera, nombre, fecha, cant_lineas, total, "
                       "contenido) VALUES (?, 1, ?, ?, ?, ?, ?)"),
        {terminal, nombre_final, ahora, static_cast<int>(venta.carrito.lineas().size()), total_de(venta),
         QString::fromUtf8(carrito_a_texto(carrito_de(venta, lista)))}));
}

}  // namespace

CarritoGuardado carrito_de(const VentaEnCurso& venta, const QString& lista) {
    CarritoGuardado c;
    c.lineas = venta.carrito.lineas();
    c.cliente_id = venta.cliente().id;
    c.lista = lista;
    c.tipo_comprobante = venta.tipo_comprobante;
    c.descuento_pct = venta.descuento_pct();
    c.recargo_pct = venta.recargo_pct();
    return c;
}

QByteArray carrito_a_texto(const CarritoGuardado& c) {
    QJsonArray lineas;
    for (const LineaCarrito& l : c.lineas) lineas.append(linea_a_json(l));
    const QJsonObject o{{QStringLiteral("version"), VERSION_CARRITO},
                        {QStringLiteral("lineas"), lineas},
                        {QStringLiteral("cliente_id"), c.cliente_id},
                        {QStringLiteral("lista"), c.lista},
                        {QStringLiteral("tipo_comprobante"), c.tipo_comprobante},
                        {QStringLiteral("descuento_pct"), c.descuento_pct},
                        {QStringLiteral("recargo_pct"), c.recargo_pct}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<CarritoGuardado> carrito_de_texto(const QByteArray& texto) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(texto, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("version")).toInt() != VERSION_CARRITO) return std::nullopt;
    CarritoGuardado c;
    for (const QJsonValue& v : o.value(QStringLiteral("lineas")).toArray()) {
        const LineaCarrito l = linea_de_json(v.toObject());
        if (l.id <= 0 || l.cantidad <= 0) return std::nullopt;
        c.lineas.push_back(l);
    }
    c.cliente_id = o.value(QStringLiteral("cliente_id")).toInt(ID_CONSUMIDOR_FINAL);
    c.lista = o.value(QStringLiteral("lista")).toString(QStringLiteral("Lista 1"));
    c.tipo_comprobante = o.value(QStringLiteral("tipo_comprobante")).toString();
    c.descuento_pct = o.value(QStringLiteral("descuento_pct")).toDouble();
    c.recargo_pct = o.value(QStringLiteral("recargo_pct")).toDouble();
    return c;
}

void guardar_carrito_en_curso(Db& db, const QString& terminal, const VentaEnCurso& venta, const QString& lista) {
    Transaccion tx(db);
    borrar_en_curso(db, terminal);
    if (!venta.carrito.vacio()) {
        db.exec(QStringLiteral("INSERT INTO ventas_en_espera (terminal, en_espera, fecha, cant_lineas, total, "
                               "contenido) VALUES (?, 0, ?, ?, ?, ?)"),
                {terminal, marca_de_tiempo_ahora(), static_cast<int>(venta.carrito.lineas().size()), total_de(venta),
                 QString::fromUtf8(carrito_a_texto(carrito_de(venta, lista)))});
    }
    tx.commit();
}

std::optional<CarritoSinTerminar> carrito_en_curso(Db& db, const QString& terminal) {
    const auto f = db.query_one(QStringLiteral("SELECT contenido, cant_lineas, total FROM ventas_en_espera "
                                               "WHERE terminal = ? AND en_espera = 0 ORDER BY id DESC LIMIT 1"),
                                {terminal});
    if (!f) return std::nullopt;
    auto carrito = carrito_de_texto((*f)[0].toString().toUtf8());
    if (!carrito || carrito->lineas.empty()) return std::nullopt;
    return CarritoSinTerminar{std::move(*carrito), (*f)[1].toInt(), (*f)[2].toDouble()};
}

void descartar_carrito_en_curso(Db& db, const QString& terminal) {
    Transaccion tx(db);
    borrar_en_curso(db, terminal);
    tx.commit();
}

int poner_en_espera(Db& db, const QString& terminal, const QString& nombre, const VentaEnCurso& venta,
                    const QString& lista) {
    Transaccion tx(db);
    const int id = insertar_en_espera(db, terminal, nombre, venta, lista);
    borrar_en_curso(db, terminal);
    tx.commit();
    return id;
}

std::vector<VentaEnEspera> ventas_en_espera(Db& db, const QString& terminal) {
    std::vector<VentaEnEspera> lista;
    for (const Fila& f : db.query(QStringLiteral("SELECT id, nombre, fecha, cant_lineas, total FROM ventas_en_espera "
                                                 "WHERE terminal = ? AND en_espera = 1 ORDER BY id"),
                                  {terminal})) {
        lista.push_back({f[0].toInt(), f[1].toString(), f[2].toString(), f[3].toInt(), f[4].toDouble()});
    }
    return lista;
}

std::optional<CarritoGuardado> retomar_venta_en_espera(Db& db, const QString& terminal, int id,
                                                       const VentaEnCurso& actual, const QString& lista) {
    Transaccion tx(db, Transaccion::Modo::inmediata);
    const auto f = db.query_one(
        QStringLiteral("SELECT contenido FROM ventas_en_espera WHERE id = ? AND terminal = ? AND en_espera = 1"),
        {id, terminal});
    if (!f) return std::nullopt;
    auto carrito = carrito_de_texto((*f)[0].toString().toUtf8());
    if (!carrito) return std::nullopt;
    if (!actual.carrito.vacio()) insertar_en_espera(db, terminal, {}, actual, lista);
    // The sale taken back is the till's kept cart from this commit on: nothing of it lives only
    // on screen, whatever happens before the next change is written.
    borrar_en_curso(db, terminal);
    db.exec(QStringLiteral("UPDATE ventas_en_espera SET en_espera = 0, nombre = '' WHERE id = ?"), {id});
    tx.commit();
    return carrito;
}

void descartar_venta_en_espera(Db& db, const QString& terminal, int id) {
    Transaccion tx(db);
    db.exec(QStringLiteral("DELETE FROM ventas_en_espera WHERE id = ? AND terminal = ? AND en_espera = 1"),
            {id, terminal});
    tx.commit();
}

std::vector<LineaCarrito> lineas_vigentes(Db& db, const std::vector<LineaCarrito>& lineas, QStringList* faltantes) {
    std::vector<LineaCarrito> vigentes;
    for (const LineaCarrito& l : lineas) {
        if (const auto a = db.query_one(
                QStringLiteral("SELECT departamento_id, proveedor_id FROM articulos WHERE id = ?"), {l.id})) {
            // Its department and supplier as they are now, for the promotions (a cart kept
            // before they were carried has none).
            LineaCarrito vigente = l;
            vigente.departamento_id = (*a)[0].isNull() ? std::nullopt : std::optional<int>((*a)[0].toInt());
            vigente.proveedor_id = (*a)[1].isNull() ? std::nullopt : std::optional<int>((*a)[1].toInt());
            vigentes.push_back(vigente);
        } else if (faltantes) {
            *faltantes << l.descripcion;
        }
    }
    return vigentes;
}

}  // namespace pos
