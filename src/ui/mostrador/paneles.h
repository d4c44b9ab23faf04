#pragma once
// The counter's panels: the totals of the sale and the customer's data. Each one lays
// out its own labels and shows what it is given; the counter decides what that is.

#include "core/personas/clientes.h"
#include "core/ventas/venta_en_curso.h"
#include "ui/comun/estilos.h"

#include <QFrame>
#include <QGroupBox>

class QLabel;
class QPushButton;

namespace pos {

// Subtotal, discount or surcharge, and the big total to pay.
class PanelTotales : public QFrame {
public:
    explicit PanelTotales(const Paleta& colores, QWidget* parent = nullptr);
    void mostrar(const TotalesVenta& t, double descuento_pct, double recargo_pct, const QString& simbolo);

    QLabel* subtotal_value = nullptr;
    QLabel* promociones_caption = nullptr;
    QLabel* promociones_value = nullptr;  // what the promotions save
    QLabel* adjust_caption = nullptr;
    QLabel* adjust_value = nullptr;
    MontoGrande* total_value = nullptr;
};

// The sale's customer, with the buttons to change it, go back to an occasional one and
// see the customer's purchases.
class PanelCliente : public QGroupBox {
public:
    explicit PanelCliente(QWidget* parent = nullptr);
    void mostrar(const Cliente& c);

    QLabel* client_name_label = nullptr;
    QLabel* client_cuit_label = nullptr;
    QLabel* client_address_label = nullptr;
    QLabel* client_phone_label = nullptr;
    QLabel* client_town_label = nullptr;
    QLabel* client_iva_label = nullptr;
    QPushButton* cambiar_button = nullptr;
    QPushButton* ocasional_button = nullptr;
    QPushButton* historial_button = nullptr;
};

}  // namespace pos
