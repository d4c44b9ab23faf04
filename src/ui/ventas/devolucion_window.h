#pragma once
// A return at the counter: find the sale by its voucher number (or open it from the last
// sale), choose the lines and quantities to give back, see the amount and how it goes
// back, confirm. The credit note is recorded whole or not at all.

#include "core/ventas/devoluciones.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace pos {

struct FilaDevolucion {
    LineaDevolvible linea;
    double a_devolver = 0.0;
};

class DevolucionWindow : public QWidget {
    Q_OBJECT
public:
    using AlRegistrar = std::function<void(const NotaCreditoRegistrada&)>;
    // `caja_id`: the register open at this till, where cash goes out. `supervisor`: may
    // choose to give an account sale back in cash.
    DevolucionWindow(QWidget* parent, const Contexto& ctx, std::optional<int> caja_id, bool supervisor,
                     AlRegistrar al_registrar);

    // Loads the sale; false (with a box) when there is none or it cannot be given back.
    bool cargar_venta(int venta_id);
    bool buscar();         // the sale with the number typed
    void devolver_todo();  // every line whole
    // On the selected line; false when it cannot be given back, said in a box (or, without
    // `con_aviso`, under the total while the quantity is being typed).
    bool fijar_cantidad(double q, bool con_aviso = true);
    std::optional<NotaCreditoRegistrada> confirmar();

    QLineEdit* numero_entry = nullptr;
    QLabel* venta_label = nullptr;
    QTreeView* lista = nullptr;
    TablaModelo<FilaDevolucion>* modelo = nullptr;
    QLineEdit* cantidad_entry = nullptr;
    QLabel* total_label = nullptr;
    QLabel* reintegro_label = nullptr;
    QCheckBox* cuenta_en_efectivo_check = nullptr;
    QPushButton* confirmar_button = nullptr;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    PedidoDevolucion pedido() const;
    void mostrar_importes();
    void mostrar_cantidad_de_la_fila();

    Contexto ctx_;
    std::optional<int> caja_id_;
    AlRegistrar al_registrar_;
    std::optional<VentaDevolvible> venta_;
};

}  // namespace pos
