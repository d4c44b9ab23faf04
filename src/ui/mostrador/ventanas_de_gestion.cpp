/*
 * Opens the management windows over the counter. Apart from open_vencimientos, which goes through
 * open_reportes, each opener gives abrir_ventana the prompts, a parent, an error title and a
 * lambda that builds the window, so construction happens inside that call and not before it.
 * Changes travel back through the al_cambiar_ callbacks, handed to the import and settings
 * windows. verificar_vencimientos stands apart: it opens nothing itself but queues a check that
 * may lead to the expiry tab of the reports.
 */
#include "ui/mostrador/ventanas_de_gestion.h"

#include "core/caja/sesion_caja.h"
#include "ui/caja/cajeros_manager_window.h"
#include "ui/caja/dialogo_caja.h"
#include "ui/catalogo/ajuste_stock_window.h"
#include "ui/catalogo/articulos_view.h"
#include "ui/catalogo/etiquetas_view.h"
#include "ui/catalogo/importar_csv_view.h"
#include "ui/catalogo/promociones_window.h"
#include "ui/catalogo/recuento_window.h"
#include "ui/compras/compras_view.h"
#include "ui/compras/proveedores_view.h"
#include "ui/comun/acciones.h"
#include "ui/comun/autorizacion.h"
#include "ui/comun/contexto.h"
#include "ui/configuracion/medios_pago_window.h"
#include "ui/personas/clientes_view.h"
#include "ui/reportes/auditoria_window.h"
#include "ui/reportes/diferencias_inventario_window.h"
#include "ui/reportes/movimientos_stock_window.h"
#include "ui/reportes/reportes_view.h"
#include "ui/reportes/vencimientos_view.h"
#include "ui/reportes/ventas_por_medio_window.h"
#include "ui/reportes/ventas_por_promocion_window.h"
#include "ui/ventas/comprobantes_pendientes_window.h"

#include <QTimer>

namespace pos {

// Only references to the counter and the context are kept, so both must outlive this object; the
// callbacks are moved in and owned here.
VentanasDeGestion::VentanasDeGestion(QWidget& mostrador, const Contexto& ctx, AlCambiar al_cambiar)
    : mostrador_(mostrador), ctx_(ctx), al_cambiar_(std::move(al_cambiar)) {}

QWidget* VentanasDeGestion::open_articulos_manager() {
    return abrir_ventana(
        ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir gestión de artículos"), [this]() -> QWidget* {
            // The article window asks for labels through this callback and passes the widget they
            // should open over, so the label window is parented to the list instead of the
            // counter. The lambda holds `this`, so this object must still exist whenever the
            // article window calls it.
            return new ArticulosManagerWindow(&mostrador_, ctx_, [this](QWidget* w) { return open_etiquetas(w); });
        });
}

QWidget* VentanasDeGestion::open_importar_csv() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir importación CSV"),
                         [this]() -> QWidget* {
                             // Departments created by the file show on the counter at once.
                             return new ImportarCSVWindow(&mostrador_, ctx_, al_cambiar_.departamentos);
                         });
}

// The explicit return type turns the concrete window pointer into a QWidget*, giving the builders
// in this file one common signature.
QWidget* VentanasDeGestion::open_ajuste_stock() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir el ajuste de stock"),
                         [this]() -> QWidget* { return new AjusteStockWindow(&mostrador_, ctx_); });
}

QWidget* VentanasDeGestion::open_recuento() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir el recuento de inventario"),
                         [this]() -> QWidget* { return new RecuentoWindow(&mostrador_, ctx_); });
}

QWidget* VentanasDeGestion::open_etiquetas(QWidget* sobre) {
    // Resolved once, outside the lambda, so that the error box and the new window share the same
    // parent. A null `sobre` gives the counter.
    QWidget* padre = sobre ? sobre : &mostrador_;
    return abrir_ventana(ctx_.prompts, padre, QStringLiteral("Error al abrir etiquetas"),
                         [this, padre]() -> QWidget* { return new EtiquetasWindow(padre, ctx_); });
}

QWidget* VentanasDeGestion::open_clientes_manager() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir gestión de clientes"),
                         [this]() -> QWidget* { return new ClientesManagerWindow(&mostrador_, ctx_); });
}

QWidget* VentanasDeGestion::open_proveedores_manager() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir gestión de proveedores"),
                         [this]() -> QWidget* { return new ProveedoresManagerWindow(&mostrador_, ctx_); });
}

QWidget* VentanasDeGestion::open_nueva_compra() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir nueva compra"),
                         [this]() -> QWidget* { return new NuevaCompraWindow(&mostrador_, ctx_); });
}

QWidget* VentanasDeGestion::open_compras_historial() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir historial de compras"),
                         [this]() -> QWidget* { return new ComprasHistorialWindow(&mostrador_, ctx_); });
}

// An empty `tab` is passed on as it is, leaving the starting tab to ReportesWindow.
QWidget* VentanasDeGestion::open_reportes(std::optional<int> tab) {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir reportes"),
                         [this, tab]() -> QWidget* { return new ReportesWindow(&mostrador_, ctx_, tab); });
}

// Being the reports window on a given tab, it also reports a failure to open under the reports
// title.
QWidget* VentanasDeGestion::open_vencimientos() { return open_reportes(TAB_VENCIMIENTOS); }

QWidget* VentanasDeGestion::open_auditoria() {
    // Asked before abrir_ventana, so a refusal builds no window and shows no opening error. The
    // caller gets nullptr and should not take it as a sign that construction failed.
    if (!autorizar(ctx_, &mostrador_, Accion::administrar)) return nullptr;
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir la auditoría"),
                         [this]() -> QWidget* { return new AuditoriaWindow(&mostrador_, ctx_); });
}

QWidget* VentanasDeGestion::open_movimientos_stock() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir los movimientos de stock"),
                         [this]() -> QWidget* { return new MovimientosStockWindow(&mostrador_, ctx_); });
}

QWidget* VentanasDeGestion::open_promociones() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir las promociones"),
                         [this]() -> QWidget* { return new PromocionesWindow(&mostrador_, ctx_); });
}

QWidget* VentanasDeGestion::open_ventas_por_promocion() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir las ventas por promoción"),
                         [this]() -> QWidget* { return new VentasPorPromocionWindow(&mostrador_, ctx_); });
}

QWidget* VentanasDeGestion::open_ventas_por_medio() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir las ventas por medio de pago"),
                         [this]() -> QWidget* { return new VentasPorMedioWindow(&mostrador_, ctx_); });
}

QWidget* VentanasDeGestion::open_diferencias_inventario() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir las diferencias de inventario"),
                         [this]() -> QWidget* { return new DiferenciasInventarioWindow(&mostrador_, ctx_); });
}

QWidget* VentanasDeGestion::open_comprobantes_pendientes() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir los comprobantes pendientes"),
                         [this]() -> QWidget* { return new ComprobantesPendientesWindow(&mostrador_, ctx_); });
}

QWidget* VentanasDeGestion::open_cajeros_manager() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir gestión de cajeros"),
                         [this]() -> QWidget* {
                             // The pointer is copied so that the callback depends on the session
                             // and not on this object. It must stay valid for as long as the
                             // window may call back.
                             const SesionCaja* sesion = ctx_.sesion;
                             // The id is looked up at each call, so a change of cashier while the
                             // window is open is seen. With no session the answer is nullopt, the
                             // same as nobody logged in.
                             return new CajerosManagerWindow(
                                 &mostrador_, ctx_, [sesion] { return sesion ? sesion->cajero_id() : std::nullopt; });
                         });
}

QWidget* VentanasDeGestion::open_configuracion(int tab) {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir Configuración"),
                         [this, tab]() -> QWidget* {
                             // Each saved tab refreshes the cached settings; closing also rebuilds the counter.
                             return new ConfiguracionWindow(&mostrador_, ctx_, tab, al_cambiar_.config_guardada,
                                                            al_cambiar_.config_cerrada);
                         });
}

QWidget* VentanasDeGestion::open_medios_pago() {
    return abrir_ventana(ctx_.prompts, &mostrador_, QStringLiteral("Error al abrir los medios de pago"),
                         [this]() -> QWidget* { return new MediosPagoWindow(&mostrador_, ctx_); });
}

// Returns at once; the check runs when control is back in the event loop. The counter is the
// timer's context object, so if it is destroyed first the lambda never runs. The conditions are
// tested inside the lambda because the session and the dialogs may change between the call and
// that moment.
void VentanasDeGestion::verificar_vencimientos() {
    // Called from the end of the login paths, sometimes while the opening dialog
    // is still closing: the alert waits until that dialog is gone.
    QTimer::singleShot(0, &mostrador_, [this] {
        if (!ctx_.sesion || !ctx_.sesion->cajero()) return;  // never before a cashier has logged in
        // The search goes through all descendants of the counter, and a closed dialog may still be
        // among them, so visibility is what counts. Finding a visible one ends this check without
        // queuing another; a later call has to start it again.
        for (const DialogoCaja* d : mostrador_.findChildren<DialogoCaja*>())
            if (d->isVisible()) return;
        // Passed as a callback, so the reports window is built only if the alert asks for it.
        mostrar_alerta_si_corresponde(&mostrador_, ctx_, [this] { open_vencimientos(); });
    });
}

}  // namespace pos
