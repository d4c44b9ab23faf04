#pragma once
// The copy of the sale being typed, kept in the shop's database so that no stop (a signal,
// a power cut, "Salir") loses it. Nothing is written before activar() (the offer after the
// login): until then the last run's copy is not overwritten. A change is written a moment
// after it, so a burst of scans is one write; a stop of the program writes what is pending.

#include <QObject>
#include <QString>

#include <functional>

class QTimer;

namespace pos {

class Db;
class VentaEnCurso;

class CopiaDelCarrito : public QObject {
public:
    // A change is written this long after it.
    static constexpr int ESPERA_MS = 300;

    // `venta` is the counter's sale, read when the copy is written; `lista` its price list.
    CopiaDelCarrito(Db& db, QString terminal, const VentaEnCurso& venta, std::function<QString()> lista,
                    QObject* padre);

    void activar() { activa_ = true; }
    bool activa() const { return activa_; }
    // The cart changed: written ESPERA_MS later (a later change moves the write on).
    void programar();
    // Written now (a failure is logged: the sale on screen is whole, only its copy is behind).
    void guardar_ahora();
    // The sale was recorded: nothing pending is written back, and the copy goes inside the
    // caller's unit of work (the sale's), so a stop right after never offers a sold cart.
    void descartar_en_la_unidad();
    bool pendiente() const;

private:
    Db& db_;
    QString terminal_;
    const VentaEnCurso& venta_;
    std::function<QString()> lista_;
    QTimer* reloj_;
    bool activa_ = false;
};

}  // namespace pos
