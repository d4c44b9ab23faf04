#pragma once
// "Cobrar Venta": the cash received, the other ways the customer pays (a card and its plan,
// a transfer, a QR wallet, each with its amount and reference), the account, the change, and
// the confirmation. The total to pay grows by each way's surcharge on the part paid that way.

#include "core/ventas/medios_pago.h"
#include "core/ventas/promociones.h"
#include "core/ventas/venta_en_curso.h"
#include "ui/comun/contexto.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pos {

// The ways the dialog offers: cash and the account apart, the rest in the chooser of each line.
struct OpcionesDeCobro {
    OpcionPago efectivo;
    std::optional<OpcionPago> cuenta;
    std::vector<OpcionPago> otras;  // cards with each plan, transfers, QR wallets, …
};
// The shop's active methods as the dialog offers them; nullopt when it has no cash method.
std::optional<OpcionesDeCobro> opciones_de_cobro(const std::vector<MedioPago>& medios);
// Each way whose method has a promotion running on `dia` gets it (see promociones.h).
void aplicar_promociones_de_medio(OpcionesDeCobro& opciones, const std::vector<Promocion>& promociones,
                                  const QDate& dia, const TopeDeMedio& tope);

class CobrarVentaDialog : public QWidget {
    Q_OBJECT
public:
    // Records the sale paid with `pago` and produces its ticket; false when nothing was recorded.
    using Registrar = std::function<bool(const Pago& pago)>;
    // `con_cuenta`: the sale has a named customer, so part may go on the account.
    // `al_terminar` runs once the dialog has closed after a recorded sale.
    CobrarVentaDialog(QWidget* padre, const Contexto& ctx, double total, bool con_cuenta, OpcionesDeCobro opciones,
                      Registrar registrar, std::function<void()> al_terminar);

    // One way other than cash: its chooser, the part of the sale it covers, its reference,
    // what it charges, and the button that takes it away.
    struct LineaMedio {
        QWidget* fila = nullptr;
        QComboBox* medio = nullptr;
        QLineEdit* importe = nullptr;
        QLineEdit* referencia = nullptr;
        QLabel* detalle = nullptr;
        QPushButton* quitar = nullptr;
    };

    // Recomputes and shows the change; nullopt when the amounts do not cover the total.
    std::optional<Pago> calculate_change();
    // Records the sale, produces its ticket and starts a new sale. False when nothing was recorded.
    bool run_confirm();
    // F3: a new line whose amount is what is left to pay, its chooser taking the keyboard.
    LineaMedio& agregar_medio();
    // Ctrl+Supr or its button: the line goes, what it covered goes back to cash.
    void quitar_medio(int indice);
    const std::vector<std::unique_ptr<LineaMedio>>& lineas() const { return lineas_; }

    QLabel* total_label = nullptr;  // the total to pay, surcharges included
    QLineEdit* efectivo_entry = nullptr;
    QLabel* efectivo_detalle = nullptr;  // the cash part, when other ways pay the rest
    QLineEdit* cta_cte_entry = nullptr;  // only for a named customer
    QLabel* recargos_label = nullptr;    // one line per surcharge
    QLabel* vuelto_label = nullptr;
    QPushButton* agregar_button = nullptr;
    QPushButton* confirmar_button = nullptr;

private:
    CobroCalculado calcular() const;
    std::vector<PedidoPago> pedidos() const;
    const OpcionPago& opcion_de(const LineaMedio& l) const;
    void mostrar(const CobroCalculado& c);
    void al_cambiar_medio(LineaMedio& l);
    // While the cashier has not typed the cash received, it follows the cash part.
    void seguir_efectivo(const CobroCalculado& c);
    // Up and Down: the same field of the row above or below (cash, account, each line).
    void mover_entre_lineas(QLineEdit* desde, int paso);
    void enfocar(QLineEdit* campo);
    int indice_con_foco() const;

    Contexto ctx_;
    double total_;
    OpcionesDeCobro opciones_;
    Registrar registrar_;
    std::function<void()> al_terminar_;
    std::vector<std::unique_ptr<LineaMedio>> lineas_;
    QVBoxLayout* lineas_layout_ = nullptr;
    bool efectivo_tocado_ = false;
    bool recalculando_ = false;
};

}  // namespace pos
