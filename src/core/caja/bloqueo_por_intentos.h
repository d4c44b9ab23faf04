#pragma once
// Three wrong PINs in a row lock a PIN box for 30 seconds: guessing a 4-digit PIN at the
// till then takes days. Each box keeps its own count; a right PIN clears it.

#include <QtGlobal>

#include <functional>

namespace pos {

class BloqueoPorIntentos {
public:
    static constexpr int INTENTOS = 3;
    static constexpr int SEGUNDOS = 30;

    // `reloj_ms`: a monotonic clock in milliseconds (the system's by default; tests give their own).
    explicit BloqueoPorIntentos(std::function<qint64()> reloj_ms = {});

    bool bloqueado() const { return segundos_restantes() > 0; }
    // Whole seconds left, rounded up (0 when open).
    int segundos_restantes() const;
    // A wrong PIN; true when it is the one that locks the box.
    bool fallo();
    void acierto() { fallos_ = 0; }

private:
    std::function<qint64()> reloj_ms_;
    int fallos_ = 0;
    qint64 hasta_ms_ = 0;
};

}  // namespace pos
