#pragma once
// The back office as the counter opens it: the catalogue, customers, suppliers, purchases,
// reports, cashiers and settings windows, each over the counter, each failure to open told
// in a box. What the counter must redo when one of them changes something is given as
// callbacks, so this object knows nothing of the counter's panels.

#include "ui/configuracion/configuracion_view.h"

#include <functional>
#include <optional>

class QWidget;

namespace pos {

struct Contexto;

class VentanasDeGestion {
public:
    struct AlCambiar {
        std::function<void()> departamentos;    // an import created departments
        std::function<void()> config_guardada;  // a settings tab was saved
        std::function<void()> config_cerrada;   // the settings window closed
    };

    // `mostrador` is the parent of every window and must outlive this object.
    VentanasDeGestion(QWidget& mostrador, const Contexto& ctx, AlCambiar al_cambiar);

    QWidget* open_articulos_manager();
    QWidget* open_importar_csv();
    // Stock added or removed by hand, with its reason.
    QWidget* open_ajuste_stock();
    // Stock-taking with the scanner, from one or several tills.
    QWidget* open_recuento();
    // The shop's promotions (2x1, second unit, price by quantity, by day, by way of payment).
    QWidget* open_promociones();
    // Over `sobre` when given (the article list), else over the counter.
    QWidget* open_etiquetas(QWidget* sobre = nullptr);
    QWidget* open_clientes_manager();
    QWidget* open_proveedores_manager();
    QWidget* open_nueva_compra();
    QWidget* open_compras_historial();
    QWidget* open_reportes(std::optional<int> tab = std::nullopt);
    QWidget* open_vencimientos();
    // Who did what (a supervisor's: a cashier is refused).
    QWidget* open_auditoria();
    // An article's stock history, and an applied count's differences at cost.
    QWidget* open_movimientos_stock();
    QWidget* open_ventas_por_medio();
    QWidget* open_ventas_por_promocion();
    QWidget* open_diferencias_inventario();
    // The electronic invoices ARCA has not authorised yet, to see why and try again.
    QWidget* open_comprobantes_pendientes();
    QWidget* open_cajeros_manager();
    QWidget* open_configuracion(int tab = TAB_NEGOCIO);
    // The ways the shop is paid (cards and their instalments, transfers, QR).
    QWidget* open_medios_pago();
    // The expiry alert, once a cashier is in and no register dialog is still on screen.
    void verificar_vencimientos();

private:
    QWidget& mostrador_;
    const Contexto& ctx_;
    AlCambiar al_cambiar_;
};

}  // namespace pos
