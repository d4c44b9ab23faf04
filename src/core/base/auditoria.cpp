#include "core/base/auditoria.h"

#include "core/base/db.h"
#include "core/base/formato.h"

namespace pos {

namespace {

QVariant o_nulo(const std::optional<int>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant o_nulo(const std::optional<long long>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant o_nulo(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant o_nulo(const QString& v) { return v.isEmpty() ? QVariant() : QVariant(v); }

}  // namespace

void auditar(Db& db, const Evento& evento) {
    const Actor& a = db.actor();
    db.exec(QStringLiteral("INSERT INTO auditoria (fecha, terminal, cajero_id, cajero, aprobo_id, aprobo, accion, "
                           "objeto, objeto_id, detalle, antes, despues) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {marca_de_tiempo_ahora(), o_nulo(a.terminal), o_nulo(a.cajero_id), o_nulo(a.cajero), o_nulo(a.aprobo_id),
             o_nulo(a.aprobo), evento.accion, o_nulo(evento.objeto), o_nulo(evento.objeto_id), evento.detalle,
             o_nulo(evento.antes), o_nulo(evento.despues)});
}

void auditar_solo(Db& db, const Evento& evento) {
    Transaccion tx(db);
    auditar(db, evento);
    tx.commit();
}

ConAprobacion::ConAprobacion(Db& db, const std::optional<int>& aprobo_id, const QString& aprobo)
    : db_(db), previo_id_(db.actor().aprobo_id), previo_(db.actor().aprobo) {
    db.actor().aprobo_id = aprobo_id;
    db.actor().aprobo = aprobo;
}

ConAprobacion::~ConAprobacion() {
    db_.actor().aprobo_id = previo_id_;
    db_.actor().aprobo = previo_;
}

std::vector<EventoAuditado> eventos_auditados(Db& db, const FiltroAuditoria& f) {
    // Numbered parameters: the text's pattern is bound once and read by several columns.
    QVariantList params = {f.desde.toString(Qt::ISODate), f.hasta.addDays(1).toString(Qt::ISODate)};
    QString sql = QStringLiteral(
        "SELECT id, fecha, terminal, cajero, aprobo, accion, objeto, objeto_id, detalle, antes, despues "
        "FROM auditoria WHERE fecha >= ?1 AND fecha < ?2");
    const auto siguiente = [&](const QVariant& v) {
        params << v;
        return QStringLiteral("?%1").arg(params.size());
    };
    if (f.cajero_id) {
        const QString p = siguiente(*f.cajero_id);
        sql += QStringLiteral(" AND (cajero_id = %1 OR aprobo_id = %1)").arg(p);
    }
    if (!f.accion.isEmpty()) sql += QStringLiteral(" AND accion = ") + siguiente(f.accion);
    if (!f.texto.trimmed().isEmpty()) {
        const QString p = siguiente(QStringLiteral("%%1%").arg(f.texto.trimmed()));
        sql += QStringLiteral(" AND (%1)")
                   .arg(db.dialecto().parecido_en(
                       {QStringLiteral("detalle"), QStringLiteral("antes"), QStringLiteral("despues"),
                        QStringLiteral("cajero"), QStringLiteral("aprobo"), QStringLiteral("terminal")},
                       p));
    }
    sql += QStringLiteral(" ORDER BY fecha DESC, id DESC LIMIT ") + siguiente(f.limite);
    std::vector<EventoAuditado> eventos;
    db.recorrer(sql, params, [&](const FilaLeida& r) {
        EventoAuditado e;
        e.id = r.entero(0);
        e.fecha = r.texto(1);
        e.terminal = r.texto(2);
        e.cajero = r.texto(3);
        e.aprobo = r.texto(4);
        e.accion = r.texto(5);
        e.objeto = r.texto(6);
        if (!r.es_nulo(7)) e.objeto_id = r.entero(7);
        e.detalle = r.texto(8);
        e.antes = r.texto(9);
        e.despues = r.texto(10);
        eventos.push_back(std::move(e));
    });
    return eventos;
}

QStringList acciones_auditadas(Db& db) {
    QStringList acciones;
    for (const Registro& r : db.registros(QStringLiteral("SELECT DISTINCT accion FROM auditoria ORDER BY accion")))
        acciones << r.texto("accion");
    return acciones;
}

}  // namespace pos
