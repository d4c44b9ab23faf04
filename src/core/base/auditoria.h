#pragma once
// The audit trail: who did what, at which till, with whose approval. Each event is written in
// the same unit of work as the change it tells, so a change and its event stand or fall
// together; the database itself refuses to change or delete an event afterwards.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pos {

class Db;

// Who acts on a connection: the till, the cashier logged in and, for one action at a time,
// the supervisor who approved it on the spot.
struct Actor {
    QString terminal;
    std::optional<int> cajero_id;
    QString cajero;
    std::optional<int> aprobo_id;
    QString aprobo;
};

struct Evento {
    QString accion;  // "login", "pin_fallido", "precio", "nota_credito", …
    QString objeto;  // what it touched: "articulo", "venta", "cliente", "configuracion", "caja", …
    std::optional<long long> objeto_id;
    QString detalle;  // a line a person reads
    std::optional<QString> antes;
    std::optional<QString> despues;
};

// Writes the event as done by the connection's actor (Db::actor). Inside the caller's unit of
// work, like every write.
void auditar(Db& db, const Evento& evento);
// The same, as one unit of work of its own: for what changes nothing else (a login, a wrong
// PIN, the drawer opened).
void auditar_solo(Db& db, const Evento& evento);

// While it lives, the connection's events carry `aprobo` as the approver.
class ConAprobacion {
public:
    ConAprobacion(Db& db, const std::optional<int>& aprobo_id, const QString& aprobo);
    ~ConAprobacion();
    ConAprobacion(const ConAprobacion&) = delete;
    ConAprobacion& operator=(const ConAprobacion&) = delete;

private:
    Db& db_;
    std::optional<int> previo_id_;
    QString previo_;
};

// ---- reading the trail (Reportes → Auditoría)

struct FiltroAuditoria {
    QDate desde;
    QDate hasta;
    std::optional<int> cajero_id;  // as cashier or as approver
    QString accion;                // empty: every action
    QString texto;                 // in the detail, the values or the names; empty: any
    int limite = 10000;
};

struct EventoAuditado {
    long long id = 0;
    QString fecha;
    QString terminal;
    QString cajero;
    QString aprobo;
    QString accion;
    QString objeto;
    std::optional<long long> objeto_id;
    QString detalle;
    QString antes;
    QString despues;
};

// Newest first.
std::vector<EventoAuditado> eventos_auditados(Db& db, const FiltroAuditoria& filtro);
// The actions the trail holds, for the filter's list.
QStringList acciones_auditadas(Db& db);

}  // namespace pos
