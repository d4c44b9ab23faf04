// The shift around the sales as seen from the counter: the cart kept in the database and
// offered back after a stop, parked sales, cash movements and the X reading.
#include "ui/mostrador/pos_application.h"

#include "core/base/claves.h"
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/base/log.h"
#include "core/base/os_services.h"
#include "core/caja/movimientos_caja.h"
#include "core/impresion/emision.h"
#include "ui/caja/autorizador_de_caja.h"
#include "ui/caja/informe_x_window.h"
#include "ui/caja/movimiento_caja_window.h"
#include "ui/comun/acciones.h"
#include "ui/comun/prompts.h"
#include "ui/mostrador/copia_del_carrito.h"
#include "ui/mostrador/paneles.h"
#include "ui/ventas/ventas_en_espera_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

namespace pos {

namespace {

// Only exactly 1 takes the singular; 0 reads "0 artículos".
QString articulos(int lineas) {
    return lineas == 1 ? QStringLiteral("1 artículo") : QStringLiteral("%1 artículos").arg(lineas);
}

}  // namespace

// ---------------------------------------------------------------- the cart kept

void POSApplication::programar_guardado_carrito() { copia_carrito_->programar(); }

// Writes without waiting for the scheduled copy. It is for moments when the kept cart must change
// at once, such as a refused recovery.
void POSApplication::guardar_carrito_ahora() { copia_carrito_->guardar_ahora(); }

// Does its work once: the copy being active marks that the offer was already made. Activating
// comes before the read, so a failed read or a refusal still leaves the following sales being
// kept.
void POSApplication::ofrecer_carrito_sin_terminar() {
    if (copia_carrito_->activa()) return;
    copia_carrito_->activar();
    std::optional<CarritoSinTerminar> sin_terminar;
    try {
        sin_terminar = carrito_en_curso(*conn_, terminal_);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo leer la venta sin terminar: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // Nothing was kept, so the cashier is not asked anything.
    if (!sin_terminar) return;
    if (prompts_.ask_yes_no(
            this, QStringLiteral("Venta sin terminar"),
            QStringLiteral("Hay una venta sin terminar de %1 por %2.\n\n¿Recuperarla?")
                .arg(articulos(sin_terminar->cant_lineas), fmt_moneda(sin_terminar->total, simbolo())))) {
        // Loading ends in update_cart_view, which schedules a new copy of the recovered cart.
        cargar_carrito(sin_terminar->carrito);
        log_line(QStringLiteral("Venta sin terminar recuperada (%1)").arg(articulos(sin_terminar->cant_lineas)));
    } else {
        log_line(QStringLiteral("Venta sin terminar descartada (%1)").arg(articulos(sin_terminar->cant_lineas)));
        guardar_carrito_ahora();  // the counter's empty cart replaces it
    }
}

// Replaces the sale on the counter with a kept one, for both the recovery after a stop and a
// parked sale. The database is read first, so the current sale is untouched until the lines to
// load are known.
void POSApplication::cargar_carrito(const CarritoGuardado& guardado) {
    QStringList faltantes;
    std::optional<Cliente> cliente;
    std::vector<LineaCarrito> lineas;
    try {
        lineas = lineas_vigentes(*conn_, guardado.lineas, &faltantes);
        // The final consumer needs no read. A customer that is not found leaves this empty and the
        // sale falls back to the final consumer below.
        if (guardado.cliente_id != ID_CONSUMIDOR_FINAL) cliente = obtener_cliente(*conn_, guardado.cliente_id);
    } catch (const std::exception& e) {
        // The sale is not lost for a read that failed: its lines come back as they were kept
        // (an article deleted meanwhile is refused when the sale is recorded).
        log_line(QStringLiteral("No se pudieron revisar los artículos de la venta recuperada: %1")
                     .arg(QString::fromUtf8(e.what())));
        lineas = guardado.lineas;
    }
    venta_.nueva();
    // The customer goes in before the voucher type because set_selected_client picks a type by
    // itself. A sale kept as TICKET FISCAL for a Responsable Inscripto would otherwise end up as
    // FACTURA A.
    set_selected_client(cliente.value_or(Cliente::consumidor_final()));
    if (!guardado.tipo_comprobante.isEmpty() && voucher_type_combo->findText(guardado.tipo_comprobante) >= 0) {
        voucher_type_combo->setCurrentText(guardado.tipo_comprobante);
        on_voucher_type_change();
    }
    // A price list that is no longer in the combo leaves the current selection as it is.
    if (price_list_combo->findText(guardado.lista) >= 0) price_list_combo->setCurrentText(guardado.lista);
    cargar_promociones();  // the first scan of this sale is behind it
    // From here on the cart has lines, and _agregar_linea reads the promotions only for an empty
    // one, hence the load just before.
    venta_.carrito.reponer(std::move(lineas));
    // Zeros must be skipped: discount and surcharge exclude each other, so with 10 and 0 kept,
    // setting the surcharge to 0 would wipe the discount of 10 just restored.
    if (guardado.descuento_pct > 0) venta_.fijar_descuento(guardado.descuento_pct);
    if (guardado.recargo_pct > 0) venta_.fijar_recargo(guardado.recargo_pct);
    update_cart_view();
    barcode_entry->setFocus();
    if (!faltantes.isEmpty()) {
        prompts_.warning(this, QStringLiteral("Venta recuperada"),
                         QStringLiteral("Estos artículos ya no existen y quedaron afuera de la venta:\n%1")
                             .arg(faltantes.join(QLatin1Char('\n'))));
    }
}

// ---------------------------------------------------------------- parked sales

void POSApplication::poner_en_espera() {
    // With nothing to park, the same action opens the list of parked sales instead.
    if (venta_.carrito.vacio()) {
        open_ventas_en_espera();
        return;
    }
    const auto nombre = prompts_.ask_text(this, QStringLiteral("Poner en espera"),
                                          QStringLiteral("Nombre para reconocer la venta (vacío: la hora):"));
    // No value means the prompt was cancelled and nothing is parked; an empty name is a valid
    // answer and goes on.
    if (!nombre) {
        barcode_entry->setFocus();
        return;
    }
    // The leading :: is needed: inside the class the plain name finds this member and not the free
    // function that stores the sale. Names are cut to 60 characters.
    try {
        ::pos::poner_en_espera(*conn_, terminal_, nombre->left(60), venta_, price_list_combo->currentText());
    } catch (const std::exception& e) {
        informar_error(prompts_, this, QStringLiteral("Poner en espera"),
                       QStringLiteral("No se pudo poner la venta en espera (sigue en pantalla)"), e);
        return;
    }
    // Logged before new_sale, which empties the cart the count is taken from.
    log_line(
        QStringLiteral("Venta puesta en espera (%1)").arg(articulos(static_cast<int>(venta_.carrito.lineas().size()))));
    new_sale();
}

// The window gets a callback and not the cart itself: its bool says whether the chosen sale
// reached the counter.
QWidget* POSApplication::open_ventas_en_espera() {
    auto* w = new VentasEnEsperaWindow(this, *ctx_, terminal_, [this](int id) { return retomar_venta_en_espera(id); });
    w->show();
    return w;
}

// Returns true only once the parked sale is loaded. A failed read and a sale that is no longer
// parked both give false and leave the screen's cart alone.
bool POSApplication::retomar_venta_en_espera(int id) {
    std::optional<CarritoGuardado> carrito;
    try {
        carrito = ::pos::retomar_venta_en_espera(*conn_, terminal_, id, venta_, price_list_combo->currentText());
    } catch (const std::exception& e) {
        informar_error(prompts_, this, QStringLiteral("Ventas en espera"),
                       QStringLiteral("No se pudo retomar la venta"), e);
        return false;
    }
    if (!carrito) {
        prompts_.warning(this, QStringLiteral("Ventas en espera"),
                         QStringLiteral("Esa venta ya no está en espera (se retomó o se descartó)."));
        return false;
    }
    cargar_carrito(*carrito);
    return true;
}

// ---------------------------------------------------------------- cash movements and the X

QWidget* POSApplication::open_movimiento_caja() {
    // Both are required because both are dereferenced to build the window.
    if (!sesion_.caja_id() || !sesion_.cajero()) {
        prompts_.warning(this, QStringLiteral("Caja cerrada"),
                         QStringLiteral("No hay una caja abierta: abrila con Archivo → Abrir caja para registrar "
                                        "movimientos de efectivo."));
        return nullptr;
    }
    auto* w = new MovimientoCajaWindow(
        this, *conn_, prompts_, *sesion_.caja_id(), *sesion_.cajero(), simbolo(),
        [this](const MovimientoCaja& m, const std::optional<Cajero>& autorizo) {
            imprimir_comprobante_movimiento(m, autorizo);
        },
        &autorizador_->bloqueo());
    w->show();
    return w;
}

// Runs for a movement already recorded, so a printing failure is logged and shown but undoes
// nothing. The authorizing name stays empty when nobody had to approve.
void POSApplication::imprimir_comprobante_movimiento(const MovimientoCaja& m, const std::optional<Cajero>& autorizo) {
    const QString texto = comprobante_movimiento_txt(
        m, config_valor(config_, clave::NOMBRE_NEGOCIO, QStringLiteral("Punto de Venta")), simbolo(),
        sesion_.cajero() ? sesion_.cajero()->nombre : QStringLiteral("-"), autorizo ? autorizo->nombre : QString());
    // Register and movement ids make the name: movement 17 of register 4 gives
    // movimiento_caja4_17.
    const QString nombre = QStringLiteral("movimiento_caja%1_%2").arg(m.caja_id).arg(m.id);
    // The drawer opens on the receipt printer: the cash goes in or out now.
    const TicketEmitido r = imprimir_documento(texto, nombre, paths_.tickets_dir, config_, os_, true);
    if (r.impreso) return;
    log_line(QStringLiteral("Comprobante de movimiento no impreso: %1").arg(r.motivo));
    QString aviso =
        QStringLiteral("El movimiento quedó registrado, pero su comprobante no se imprimió:\n%1").arg(r.motivo);
    // The file is mentioned only when there is one; an empty path means there is nothing to point
    // to.
    if (!r.archivo.isEmpty()) aviso += QStringLiteral("\n\nQuedó guardado en:\n%1").arg(r.archivo);
    prompts_.warning(this, QStringLiteral("Comprobante no impreso"), aviso);
}

QWidget* POSApplication::open_informe_x() {
    if (!sesion_.caja_id()) {
        prompts_.warning(this, QStringLiteral("Caja cerrada"),
                         QStringLiteral("No hay una caja abierta: el informe X lee la caja abierta."));
        return nullptr;
    }
    std::optional<ResumenZ> resumen;
    try {
        // The X takes its figures from the same calculation as the Z summary.
        resumen = calcular_resumen_z(*conn_, *sesion_.caja_id());
    } catch (const std::exception& e) {
        informar_error(prompts_, this, QStringLiteral("Informe X"), QStringLiteral("No se pudo leer la caja"), e);
        return nullptr;
    }
    if (!resumen) return nullptr;
    // One reading of the clock serves both the file name and the text, so the two agree.
    const QDateTime ahora = QDateTime::currentDateTime();
    const QString nombre = QStringLiteral("InformeX_Caja%1_%2")
                               .arg(resumen->caja_id)
                               .arg(ahora.toString(QStringLiteral("yyyyMMdd_HHmmss")));
    // The name is captured by value because the callback runs after this method has returned.
    // Printing again from the same window reuses that name, and the reason for a failure goes back
    // to the window.
    auto* w =
        new InformeXWindow(this, construir_informe_x_txt(*resumen, config_, ahora), [this, nombre](const QString& t) {
            const TicketEmitido r =
                imprimir_documento(t, nombre, QDir(paths_.app_dir).filePath(QStringLiteral("cierres")), config_, os_);
            if (!r.impreso) log_line(QStringLiteral("Informe X no impreso: %1").arg(r.motivo));
            return r.motivo;
        });
    w->show();
    log_line(QStringLiteral("Informe X de la caja #%1").arg(resumen->caja_id));
    // The audit note comes after the report is on screen; if it fails, the cashier still has the
    // report and the log tells why.
    try {
        anotar_informe_x(*conn_, resumen->caja_id);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo anotar el informe X en la auditoría: %1").arg(QString::fromUtf8(e.what())));
    }
    return w;
}

}  // namespace pos
