#pragma once
// Whether the shop's database server can be reached, for the till's status bar.
//
// A till that is not working finds out only at its next action that the server went away;
// the cashier should know before the customer is at the counter. Every so often a ping (a
// new connection's start-up answer, on a thread of its own, bounded by a few seconds) asks
// the server; a connection of the till found lost in between counts as out of reach at once
// and asks again. A shop on a file has nothing to watch: it always answers.

#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

class QTimer;

namespace pos {

class Db;

// Whether a server at `direccion` answers a new connection within `segundos` (libpq's ping:
// a frozen server does not). Safe on any thread: uses no connection of the program's.
bool servidor_responde(const QString& direccion, int segundos);

class VigiaServidor : public QObject {
    Q_OBJECT
public:
    static constexpr int CADA_MS = 20000;
    static constexpr int SEGUNDOS_DE_PING = 4;

    VigiaServidor(const Db& db, int cada_ms = CADA_MS, QObject* parent = nullptr);
    // Waits for a ping under way (at most SEGUNDOS_DE_PING).
    ~VigiaServidor() override;

    bool responde() const { return responde_; }
    // Asks the server now (unless a ping is already under way).
    void revisar_ahora();

signals:
    void cambio(bool responde);

private:
    void mirar_conexion();
    void fijar(bool responde);

    const Db& db_;
    const QString direccion_;
    QTimer* ping_ = nullptr;
    QTimer* conexion_ = nullptr;
    bool responde_ = true;
    std::thread hilo_;
    std::atomic<bool> en_curso_{false};
};

}  // namespace pos
