#pragma once
// Archivo → "Movimiento de caja": change brought in, cash taken to the safe, an expense paid
// from the drawer. A retiro or a gasto takes a supervisor's name and PIN typed on the spot.

#include "core/caja/bloqueo_por_intentos.h"
#include "core/caja/caja.h"
#include "core/caja/movimientos_caja.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace pos {

class Db;
class Prompts;

class MovimientoCajaWindow : public QWidget {
    Q_OBJECT
public:
    // `on_registrado`: the movement as stored, with the supervisor who approved it (if any).
    using OnRegistrado = std::function<void(const MovimientoCaja&, const std::optional<Cajero>& autorizo)>;
    // `bloqueo`: the till's count of wrong supervisor PINs, shared with its other approval
    // boxes (the window keeps one of its own without it).
    MovimientoCajaWindow(QWidget* parent, Db& db, Prompts& prompts, int caja_id, const Cajero& cajero,
                         const QString& simbolo, OnRegistrado on_registrado, BloqueoPorIntentos* bloqueo = nullptr);
    // Records what the fields say; false (and the window stays open) when refused.
    bool confirmar();

    QComboBox* tipo_combo = nullptr;
    QLineEdit* importe_entry = nullptr;
    QLineEdit* motivo_entry = nullptr;
    QComboBox* supervisor_combo = nullptr;
    QLineEdit* pin_entry = nullptr;

private:
    TipoMovimientoCaja tipo() const;
    void al_cambiar_tipo();

    Db& db_;
    Prompts& prompts_;
    int caja_id_;
    Cajero cajero_;
    OnRegistrado on_registrado_;
    QLabel* autoriza_label_ = nullptr;
    QLabel* pin_label_ = nullptr;
    BloqueoPorIntentos bloqueo_propio_;
    BloqueoPorIntentos* bloqueo_;
};

}  // namespace pos
