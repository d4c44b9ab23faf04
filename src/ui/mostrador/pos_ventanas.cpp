// The lookup and customer windows the counter opens.
#include "ui/comun/autorizacion.h"
#include "ui/comun/prompts.h"
#include "ui/mostrador/articulos_busqueda.h"
#include "ui/mostrador/pos_application.h"
#include "ui/mostrador/tickets_mostrador.h"
#include "ui/personas/clientes_view.h"
#include "ui/ventas/devolucion_window.h"

namespace pos {

namespace {
// Returns as soon as the window is on screen, since show() does not wait for it to close; what the
// cashier does there comes back later through the callbacks passed to it. A throwing constructor
// leaves nothing behind and the exception reaches the caller.
template <typename Ventana, typename... Args>
QWidget* mostrar(Args&&... args) {
    auto* w = new Ventana(std::forward<Args>(args)...);
    w->show();
    return w;
}

// Runs `construir` before returning, so the lambda may capture the caller's arguments by
// reference. The catch covers building and showing the window only; an exception from a later
// callback does not pass through here.
template <typename F>
QWidget* abrir_o_avisar(POSApplication* app, F&& construir) {
    try {
        return construir();
    } catch (const std::exception& e) {
        app->prompts().error(
            app, QStringLiteral("Error de Base de Datos"),
            QStringLiteral("Ocurrió un error al buscar el artículo: %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}
}  // namespace

QWidget* POSApplication::open_search_item_window() {
    return abrir_o_avisar(this, [this] {
        // The quantity is read when an article is picked, not when the window opens, so a change
        // made at the counter meanwhile counts.
        return mostrar<BuscarArticuloWindow>(
            this, *ctx_, [this](const ArticuloVenta& a) { add_item_to_cart(a, cantidad_ingresada()); });
    });
}

QWidget* POSApplication::quick_price_check() { return mostrar<ConsultaPreciosWindow>(this, *ctx_); }

QWidget* POSApplication::open_department_articles(int dept_id, const QString& dept_name) {
    return abrir_o_avisar(this, [&] {
        return mostrar<DepartamentoArticulosWindow>(
            this, *ctx_, [this](const ArticuloVenta& a) { add_item_to_cart(a, cantidad_ingresada()); }, dept_id,
            dept_name);
    });
}

QWidget* POSApplication::open_buscar_cliente() {
    return mostrar<BuscarClienteDialog>(this, conn(), colors_, prompts(),
                                        [this](const Cliente& c) { set_selected_client(c); });
}

QWidget* POSApplication::open_historial_cliente() {
    QWidget* w =
        mostrar<HistorialComprasWindow>(this, conn(), colors_, prompts(), venta_.cliente().id, venta_.cliente().nombre);
    // mostrar returns a plain QWidget*, so the cast recovers the type that takes the two
    // callbacks.
    if (auto* h = qobject_cast<HistorialComprasWindow*>(w)) {
        h->permitir_devolver([this, h](int venta_id) {
            h->close();
            open_devolucion(venta_id);
        });
        h->permitir_reimprimir([this, h](int venta_id) { reimprimir_de_historial(h, venta_id); });
    }
    return w;
}

// With 41 as the last voucher, asking for 41 prints directly and asking for 40 needs
// authorisation. While no voucher is remembered, the empty optional differs from any id, so
// authorisation is asked too.
void POSApplication::reimprimir_de_historial(QWidget* historial, int venta_id) {
    // The last voucher is Ctrl+R's, free to any cashier; an older one needs a supervisor.
    if (tickets_->ultimo() != venta_id) {
        const auto autorizacion = autorizar(*ctx_, historial, Accion::reimprimir_anterior);
        if (!autorizacion) return;
        // Noted before printing, so the record does not depend on the printer.
        anotar_autorizado(*autorizacion, QStringLiteral("reimpresion"),
                          QStringLiteral("Reimpresión del ticket de la venta %1").arg(venta_id));
    }
    tickets_->reimprimir(venta_id);
}

QWidget* POSApplication::open_devolucion(std::optional<int> venta_id) {
    const QString cajero = sesion_.cajero() ? sesion_.cajero()->nombre : QString();
    auto* w = new DevolucionWindow(
        this, *ctx_, current_caja_id(), sesion_.es_supervisor(), [this, cajero](const NotaCreditoRegistrada& nota) {
            // "Reimprimir" and Ctrl+R then give the note's ticket.
            autorizar_comprobante(nota.id);
            tickets_->emitir(comprobante_de_nota(nota), cajero, QStringLiteral("La nota de crédito"));
        });
    w->show();
    // Without an id the window stays open with no sale loaded. When loading fails it is closed and
    // the caller gets nullptr, as if it had never opened.
    if (venta_id && !w->cargar_venta(*venta_id)) {
        w->close();
        return nullptr;
    }
    return w;
}

QWidget* POSApplication::anular_ultima_venta() {
    // The query below is limited to this register session, so without one there is nothing to look
    // up.
    if (!current_caja_id()) {
        prompts_.info(this, QStringLiteral("Anular última venta"),
                      QStringLiteral("No hay una caja abierta en esta terminal: no hay venta para anular."));
        return nullptr;
    }
    std::optional<int> ultima;
    try {
        ultima = ultima_venta_para_anular(*conn_, current_caja_id());
    } catch (const std::exception& e) {
        prompts_.error(this, QStringLiteral("Anular última venta"),
                       QStringLiteral("No se pudo leer la última venta: %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
    if (!ultima) {
        prompts_.info(this, QStringLiteral("Anular última venta"), QStringLiteral("No hay ventas en esta caja."));
        return nullptr;
    }
    // A sale that failed to load gives nullptr, which the cast passes through, so devolver_todo
    // runs only on a loaded sale.
    auto* w = qobject_cast<DevolucionWindow*>(open_devolucion(ultima));
    if (w) w->devolver_todo();
    return w;
}

}  // namespace pos
