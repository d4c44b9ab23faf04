#pragma once
// The vouchers left pending are asked for again in the background, every few minutes, on a
// connection of their own: the counter never waits for ARCA beyond the sale's own attempt.

#include <QString>
#include <QTimer>

#include <atomic>
#include <thread>

namespace pos::fiscal {

class ReintentosFiscales {
public:
    // `ruta_db`: the shop's database (a file or a server's address), opened by each pass.
    explicit ReintentosFiscales(QString ruta_db, int cada_ms = 120000);
    // Waits for a pass under way (at most the wait of one call to ARCA).
    ~ReintentosFiscales();
    ReintentosFiscales(const ReintentosFiscales&) = delete;
    ReintentosFiscales& operator=(const ReintentosFiscales&) = delete;

    // One pass now, unless one is running.
    void ahora();

private:
    QString ruta_db_;
    QTimer reloj_;
    std::thread pasada_;
    std::atomic<bool> en_curso_{false};
};

}  // namespace pos::fiscal
