// The sale in progress on the counter: cart, totals, customer, voucher, new sale.
#include "ui/mostrador/pos_application.h"

#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/base/log.h"
#include "core/base/os_services.h"
#include "core/catalogo/articulos.h"
#include "core/impresion/ticket_pdf.h"
#include "core/ventas/balanza.h"
#include "core/ventas/comprobantes.h"
#include "core/ventas/promociones_datos.h"
#include "core/ventas/ventas.h"
#include "core/ventas/ventas_datos.h"
#include "ui/comun/acciones.h"
#include "ui/comun/autorizacion.h"
#include "ui/comun/prompts.h"
#include "ui/comun/vista_tabla.h"
#include "ui/mostrador/articulos_busqueda.h"
#include "ui/mostrador/autorizacion_al_momento.h"
#include "ui/mostrador/cobrar_venta_dialog.h"
#include "ui/mostrador/copia_del_carrito.h"
#include "ui/mostrador/paneles.h"
#include "ui/mostrador/tickets_mostrador.h"

#include <QApplication>

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeView>

namespace pos {

namespace {
const QString ATENCION = QStringLiteral("Atención");
const QString STOCK_INSUFICIENTE = QStringLiteral("Stock Insuficiente");
}  // namespace

// ---------------------------------------------------------------- adding

void POSApplication::search_and_add_item() {
    // An empty code field is ignored without a message, so a stray Enter does nothing.
    const QString codigo = barcode_entry->text().trimmed();
    if (codigo.isEmpty()) return;
    const auto cantidad = parse_decimal_tipeado(qty_entry->text());
    // After a refused quantity the code is cleared and the quantity back to 1, so that the
    // next scan is read whole and not appended to the last one.
    const auto rechazar_cantidad = [this](const QString& texto) {
        prompts_.error(this, QStringLiteral("Error de Cantidad"), texto);
        qty_entry->setText(QStringLiteral("1"));
        barcode_entry->clear();
        barcode_entry->setFocus();
    };
    // Text that is not a number, zero and negatives share one message; the upper limit is checked
    // apart, and a quantity equal to CANTIDAD_MAXIMA is accepted.
    if (!cantidad || *cantidad <= 0)
        return rechazar_cantidad(QStringLiteral("La cantidad debe ser un número mayor a cero."));
    if (*cantidad > CANTIDAD_MAXIMA)
        return rechazar_cantidad(QStringLiteral("La cantidad no puede superar %1.").arg(fmt_cantidad(CANTIDAD_MAXIMA)));
    try {
        const auto articulo = buscar_articulo_por_codigo(*conn_, codigo);
        // A scale sticker is read only when no article carries the code itself.
        if (!articulo && _agregar_codigo_balanza(codigo)) return;
        // Reached only when the code is neither an article's own nor a scale sticker. The field is
        // cleared so that the next scan starts from empty.
        if (!articulo) {
            prompts_.warning(this, QStringLiteral("No Encontrado"),
                             QStringLiteral("No se encontró ningún artículo con el código: '%1'").arg(codigo));
            barcode_entry->clear();
            barcode_entry->setFocus();
            return;
        }
        add_item_to_cart(*articulo, *cantidad);
    } catch (const std::exception& e) {
        // The code field is not cleared here, so after a failed search the cashier can try again
        // without another scan.
        prompts_.error(this, QStringLiteral("Error de Base de Datos"),
                       QStringLiteral("Ocurrió un error al buscar el artículo: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Enter in "Cant.". The guide says: type the quantity, then scan; a cashier who scans without
// going on to the code field puts the scan after the quantity ("3" then "7790001234567" reads
// "37790001234567"). Eight digits or more are no quantity: the longest tail that is an
// article's barcode is the scan, and what comes before it (nothing: 1) the quantity.
void POSApplication::enter_en_cantidad() {
    const QString texto = qty_entry->text().trimmed();
    // The pattern only decides whether the text ends in eight or more digits; its groups are not
    // used, since where the quantity ends depends on which barcodes exist. It is static so that it
    // is built once.
    static const QRegularExpression RAFAGA(QStringLiteral("^([0-9]*[.,]?[0-9]*?)([0-9]{8,})$"));
    const QRegularExpressionMatch m = RAFAGA.match(texto);
    // A plain quantity such as "3" or "2,5" just moves the focus on to the code field.
    if (!m.hasMatch()) {
        barcode_entry->setFocus();
        return;
    }
    QString cantidad = QStringLiteral("1");
    QString codigo = texto;
    try {
        // The cut moves from left to right, so the longest tail is tried first and at least eight
        // characters are left for the code. With "37790001234567" cut 0 looks up all 14 digits; if
        // no article has them, cut 1 leaves "3" and finds "7790001234567". With "2,57790001234567"
        // the match comes at cut 3, with "2,5" before it.
        for (qsizetype corte = 0; corte + 8 <= texto.size(); ++corte) {
            const QString antes = texto.left(corte);
            // What stands before the cut has to read as a number, otherwise the lookup is skipped.
            // An empty start is allowed and means quantity 1.
            if (!antes.isEmpty() && !parse_decimal_tipeado(antes)) continue;
            if (buscar_articulo_por_codigo(*conn_, texto.mid(corte))) {
                cantidad = antes.isEmpty() ? QStringLiteral("1") : antes;
                codigo = texto.mid(corte);
                break;
            }
        }
    } catch (const std::exception& e) {
        log_line(QStringLiteral("[mostrador] lectura en Cant.: %1").arg(QString::fromUtf8(e.what())));
    }
    // When no tail matched, or the read failed, the whole text goes on as the code with quantity
    // 1. search_and_add_item then tries it as a scale sticker or tells the cashier it was not
    // found.
    qty_entry->setText(cantidad);
    barcode_entry->setText(codigo);
    search_and_add_item();
}

// The weighed article a scale sticker names, into the cart. False when the code is
// not a scale code the settings accept, so the caller says "No Encontrado".
bool POSApplication::_agregar_codigo_balanza(const QString& codigo) {
    const CodigoBalanza leido = decodificar_codigo_balanza(codigo, config_balanza(config_));
    // False leaves both the message and the clearing of the field to the caller.
    if (!leido.valido()) return false;
    const auto articulo = buscar_articulo_por_plu(*conn_, leido.plu);
    if (!articulo) {
        // Shows the PLU without its leading zeros: "00123" becomes "123" and the message offers
        // "00123 o 123". For "12345" both forms are equal and only one is shown.
        const QString corto = QString::number(leido.plu.toLongLong());
        const QString codigos = corto == leido.plu ? corto : QStringLiteral("%1 o %2").arg(leido.plu, corto);
        prompts_.warning(this, QStringLiteral("Artículo de Balanza"),
                         QStringLiteral("La etiqueta de balanza es del PLU '%1', pero ningún artículo tiene ese "
                                        "código interno.\nCargalo en Artículos con código %2.")
                             .arg(leido.plu, codigos));
        barcode_entry->clear();
        barcode_entry->setFocus();
        // True although nothing was added: the code was a scale sticker and its message has been
        // shown, so the caller must not add "No Encontrado" to it.
        return true;
    }
    // The sticker carries the quantity: the quantity field does not apply to it.
    const PiezaPesada pieza = pieza_de_balanza(leido, precio_de_lista(*articulo));
    // The amount travels with the line, unlike in add_item_to_cart, which leaves it out.
    _agregar_linea(*articulo, pieza.cantidad, pieza.precio_unitario, pieza.importe);
    return true;
}

// Without a price list combo the price is that of Lista 1. Scans and scale stickers both take
// their price from here, so they follow the same list.
double POSApplication::precio_de_lista(const ArticuloVenta& item) const {
    const QString lista = price_list_combo ? price_list_combo->currentText() : QStringLiteral("Lista 1");
    return _precio_por_lista(lista, item.precio_unitario, item.precio_lista2, item.precio_lista3);
}

void POSApplication::add_item_to_cart(const ArticuloVenta& item, double qty) {
    _agregar_linea(item, qty, precio_de_lista(item), std::nullopt);
}

// The one way into the cart for scans and scale stickers. It warns about stock, makes sure the
// promotions are read, adds the line, gets the fields ready for the next scan and redraws what
// changed, in that order.
void POSApplication::_agregar_linea(const ArticuloVenta& item, double qty, double precio,
                                    std::optional<double> importe) {
    Carrito& cart = venta_.carrito;
    // This points into the cart, so it is used only before the line is added.
    const LineaCarrito* existente = cart.linea(item.id);
    // Stock is compared with the total the line will reach, not just this scan: with 3 in the
    // cart, 3 more and a stock of 5, 6 is over 5 and warns. Reaching exactly 5 does not.
    const double nueva_cantidad = existente ? existente->cantidad + qty : qty;
    // Articles without a stock figure never warn.
    if (item.stock && nueva_cantidad > *item.stock) {
        QString texto = QStringLiteral("Advertencia: El stock disponible para '%1' es de %2 unidades.")
                            .arg(item.descripcion, fmt_real_corto(*item.stock));
        if (existente) texto += QStringLiteral(" Se procederá con el stock límite de seguridad si continúa.");
        // The warning does not stop the sale; the line is added after it is closed.
        prompts_.warning(this, STOCK_INSUFICIENTE, texto);
    }
    // The first scan of a sale reads the promotions, so one set up meanwhile runs from this sale on.
    if (cart.vacio()) cargar_promociones();
    // A given amount is handed to the cart as it is, while other lines are added with just
    // quantity and price.
    if (importe) {
        cart.agregar_con_importe(item, qty, precio, *importe);
    } else {
        cart.agregar(item, qty, precio);
    }
    barcode_entry->clear();
    qty_entry->setText(QStringLiteral("1"));
    barcode_entry->setFocus();
    // Comes last, because it compares the cart as it is now with the rows still on screen.
    mostrar_linea_de(item.id);
}

// ---------------------------------------------------------------- view and totals

void POSApplication::cargar_promociones() {
    const QDate hoy = QDate::currentDate();
    try {
        const QString marca = marca_promociones(*conn_);
        // Nothing is read again while both the mark and the day are the same. The day counts too,
        // because the promotions in force are chosen by date and can change overnight without the
        // mark moving.
        if (marca_promociones_ == marca && venta_.dia_promociones() == hoy) return;
        venta_.fijar_promociones(promociones_vigentes_desde(*conn_, hoy), hoy);
        // Stored only after the promotions were read, so a failed read is tried again next time.
        // As the mark was taken before them, a change made between the two reads is picked up by
        // the next call.
        marca_promociones_ = marca;
    } catch (const std::exception& e) {
        // The sale goes on with the promotions read last time.
        log_line(QStringLiteral("No se pudieron leer las promociones: %1").arg(QString::fromUtf8(e.what())));
    }
}

// One text line per promotion that saves on cart line i. An index beyond the savings list gives an
// empty text, which also stands for a line without promotions.
QString POSApplication::texto_promociones(size_t i) const {
    const AhorrosCarrito& ahorros = venta_.ahorros();
    if (i >= ahorros.por_linea.size() || ahorros.por_linea[i].empty()) return {};
    QStringList textos;
    for (const AhorroPromocion& a : ahorros.por_linea[i])
        textos << QStringLiteral("    %1  − %2").arg(a.nombre, fmt_moneda(a.ahorro, simbolo()));
    return textos.join(QLatin1Char('\n'));
}

// The row number shown starts at 1, while i starts at 0 and has to be below the number of cart
// lines.
FilaCarrito POSApplication::fila_carrito(size_t i) const {
    return {static_cast<int>(i) + 1, venta_.carrito.lineas()[i], simbolo(), texto_promociones(i)};
}

// Rebuilds every row from the cart. Used after removals, changes of quantity or price and
// whole-sale adjustments, where more than one row may differ.
void POSApplication::update_cart_view() {
    std::vector<FilaCarrito> filas;
    for (size_t i = 0; i < venta_.carrito.lineas().size(); ++i) filas.push_back(fila_carrito(i));
    modelo_carrito->set_filas(std::move(filas));
    mostrar_totales();
}

// After a scan only one line changed: a new line at the end, or the article's own line
// with more units. Only that row is drawn again (and a row whose promotions changed with
// it); anything else redraws the list.
void POSApplication::mostrar_linea_de(int articulo_id) {
    const auto& lineas = venta_.carrito.lineas();
    const int filas = modelo_carrito->rowCount();
    const int total = static_cast<int>(lineas.size());
    // With 3 rows drawn and 4 lines in the cart, the last being this article, one row is appended.
    // Equal counts mean the article was already there. Any other difference means the screen and
    // the cart are out of step.
    if (total == filas + 1 && lineas.back().id == articulo_id) {
        modelo_carrito->agregar_fila(fila_carrito(lineas.size() - 1));
    } else if (total != filas) {
        update_cart_view();
        // update_cart_view has already refreshed the totals, so the method ends here.
        return;
    }
    // All rows are visited because a scan can change the promotions of other lines, for example
    // when a promotion covers several articles. Their stored text is compared with the current
    // one, and only rows that differ, plus the scanned article, are replaced.
    for (int i = 0; i < total; ++i) {
        const FilaCarrito* actual = modelo_carrito->fila(i);
        if (lineas[static_cast<size_t>(i)].id == articulo_id ||
            (actual && actual->promociones != texto_promociones(static_cast<size_t>(i))))
            modelo_carrito->cambiar_fila(i, fila_carrito(static_cast<size_t>(i)));
    }
    mostrar_totales();
}

void POSApplication::mostrar_totales() {
    panel_totales->mostrar(venta_.totales(), venta_.descuento_pct(), venta_.recargo_pct(), simbolo());
    programar_guardado_carrito();  // every change of the cart passes here
}

// ---------------------------------------------------------------- line actions

std::optional<int> POSApplication::get_selected_item_id() {
    const FilaCarrito* fila = modelo_carrito->fila(fila_seleccionada(cart_tree));
    if (!fila) {
        prompts_.warning(this, ATENCION, QStringLiteral("Por favor, seleccione un artículo de la lista."));
        return std::nullopt;
    }
    return fila->linea.id;
}

void POSApplication::remove_selected_item() {
    const auto id = get_selected_item_id();
    if (!id) return;
    // Once payment has been opened, taking a line out needs authorization. The flag stays set when
    // the payment window is closed without charging and is cleared by new_sale.
    if (cobro_abierto_) {
        const auto autorizacion = autorizar(*ctx_, this, Accion::borrar_linea_tras_cobro);
        if (!autorizacion) return;
        // The line is looked up after the authorization, while it is still in the cart, because
        // the record needs its description and amount.
        const LineaCarrito* linea = venta_.carrito.linea(*id);
        // An empty approver name means nobody else had to approve, and then no record is written
        // here.
        if (!autorizacion->aprobo.isEmpty() && linea) {
            try {
                // This has to be a named object: it must last until auditar_solo has run, and a
                // temporary would be gone by then.
                const ConAprobacion aprobacion(*conn_, autorizacion->aprobo_id, autorizacion->aprobo);
                auditar_solo(*conn_,
                             {QStringLiteral("linea_quitada"), QStringLiteral("articulo"), *id,
                              QStringLiteral("Línea quitada después de abrir el cobro: %1").arg(linea->descripcion),
                              QString::number(linea->cantidad * linea->precio_unitario, 'f', 2), std::nullopt});
            } catch (const std::exception& e) {
                log_line(QStringLiteral("No se pudo anotar la línea quitada: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    venta_.carrito.quitar(*id);
    update_cart_view();
    barcode_entry->setFocus();
}

// Leaves a record of an approved exception under the approver's name. A failure is only logged, so
// the change that was approved still goes ahead.
void POSApplication::anotar_autorizado(const Autorizacion& autorizacion, const QString& accion,
                                       const QString& detalle) {
    try {
        const ConAprobacion aprobacion(*conn_, autorizacion.aprobo_id, autorizacion.aprobo);
        auditar_solo(*conn_, {accion, QStringLiteral("venta"), std::nullopt, detalle, std::nullopt, std::nullopt});
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo anotar en la auditoría: %1").arg(QString::fromUtf8(e.what())));
    }
}

void POSApplication::apply_discount() { pedir_ajuste_global(true); }

void POSApplication::apply_surcharge() { pedir_ajuste_global(false); }

// Discount and surcharge exclude each other: setting one clears the other, and 0 clears both.
void POSApplication::pedir_ajuste_global(bool descuento) {
    const QString nombre = descuento ? QStringLiteral("descuento") : QStringLiteral("recargo");
    const QString titulo = descuento ? QStringLiteral("Descuento Global") : QStringLiteral("Recargo Global");
    if (venta_.carrito.vacio()) {
        prompts_.warning(this, ATENCION, QStringLiteral("No hay artículos en la venta para aplicar %1.").arg(nombre));
        return;
    }
    const double actual = descuento ? venta_.descuento_pct() : venta_.recargo_pct();
    // The current percentage is offered as the starting value only when it is above 0. Cancelling
    // gives no value and leaves the sale as it was.
    const auto pct = prompts_.ask_decimal(this, titulo, QStringLiteral("Ingrese el % de %1 (0-100):").arg(nombre),
                                          actual > 0 ? std::optional(actual) : std::nullopt, 0.0, 100.0);
    // The tiny margin absorbs rounding of doubles: with a limit of 10, typing 10 needs no approval
    // and 10.5 does. Surcharges pass through the same limit and the same permission as discounts.
    if (pct && *pct > ajuste_maximo_sin_aprobacion(config_) + 1e-9) {
        const auto autorizacion = autorizar(*ctx_, this, Accion::descuento_mayor);
        if (!autorizacion) {
            barcode_entry->setFocus();
            return;
        }
        anotar_autorizado(*autorizacion, QStringLiteral("descuento_mayor"),
                          QStringLiteral("%1 de %2 % en la venta").arg(titulo, fmt_real_corto(*pct)));
    }
    if (pct) {
        if (descuento) {
            venta_.fijar_descuento(*pct);
        } else {
            venta_.fijar_recargo(*pct);
        }
        update_cart_view();
    }
    barcode_entry->setFocus();
}

void POSApplication::change_quantity() {
    const auto id = get_selected_item_id();
    if (!id) return;
    // A copy, so the prompts work with stable values. The dereference relies on each row on screen
    // having its line in the cart, which is why changes to the cart redraw the list.
    const LineaCarrito linea = *venta_.carrito.linea(*id);
    // Stock as it is now; 9999 when it cannot be read (the article was deleted meanwhile, say).
    double stock = 9999.0;
    try {
        stock = stock_articulo(*conn_, *id).value_or(9999.0);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo leer el stock: %1").arg(QString::fromUtf8(e.what())));
    }
    const auto cantidad = prompts_.ask_decimal(this, QStringLiteral("Cambiar Cantidad"),
                                               QStringLiteral("Nueva cantidad para '%1':").arg(linea.descripcion),
                                               linea.cantidad, 0.01, CANTIDAD_MAXIMA);
    if (cantidad) {
        // As with a scan, going over the stock warns but the new quantity is still applied.
        if (*cantidad > stock) {
            prompts_.warning(this, STOCK_INSUFICIENTE,
                             QStringLiteral("Advertencia: El stock disponible para '%1' es de %2 unidades.")
                                 .arg(linea.descripcion, fmt_real_corto(stock)));
        }
        venta_.carrito.cambiar_cantidad(*id, *cantidad);
        update_cart_view();
    }
    barcode_entry->setFocus();
}

void POSApplication::change_price() {
    const auto id = get_selected_item_id();
    if (!id) return;
    const LineaCarrito linea = *venta_.carrito.linea(*id);
    const auto precio = prompts_.ask_decimal(this, QStringLiteral("Cambiar Precio"),
                                             QStringLiteral("Nuevo precio unitario para '%1':").arg(linea.descripcion),
                                             linea.precio_unitario, 0.0, PRECIO_MAXIMO);
    // Half a cent of margin keeps rounding from asking for approval: with a cost of 100.00, a
    // price of 99.996 passes and 99.99 needs it.
    if (precio && *precio < linea.precio_costo - 0.005) {
        const auto autorizacion = autorizar(*ctx_, this, Accion::vender_bajo_costo);
        if (!autorizacion) {
            barcode_entry->setFocus();
            return;
        }
        // Price and cost are written with two decimals, so the record shows both sides of the
        // decision.
        anotar_autorizado(
            *autorizacion, QStringLiteral("bajo_costo"),
            QStringLiteral("%1 a %2 (costo %3)")
                .arg(linea.descripcion, QString::number(*precio, 'f', 2), QString::number(linea.precio_costo, 'f', 2)));
    }
    if (precio) {
        venta_.carrito.cambiar_precio(*id, *precio);
        update_cart_view();
    }
    barcode_entry->setFocus();
}

// ---------------------------------------------------------------- customer and voucher

void POSApplication::set_selected_client(const Cliente& client_data) {
    venta_.set_cliente(client_data);
    panel_cliente->mostrar(client_data);
    // A change of customer alone does not pass through mostrar_totales, so the copy of the cart is
    // scheduled here.
    programar_guardado_carrito();
    voucher_type_combo->setCurrentText(client_data.condicion_iva == QLatin1String("Responsable Inscripto")
                                           ? QStringLiteral("FACTURA A")
                                           : QStringLiteral("TICKET FISCAL"));
    // Called explicitly because a combo that already shows the text emits no change signal, and
    // the number still has to be refreshed for the new sale or customer.
    on_voucher_type_change();
}

void POSApplication::reset_cliente_ocasional() { set_selected_client(Cliente::consumidor_final()); }

void POSApplication::on_voucher_type_change() {
    // The type is stored first, since generate_voucher_number reads it from the sale and not from
    // the combo.
    venta_.tipo_comprobante = voucher_type_combo->currentText();
    generate_voucher_number();
}

void POSApplication::generate_voucher_number() {
    try {
        venta_.nro_comprobante = siguiente_numero_comprobante(*conn_, config_, venta_.tipo_comprobante);
        voucher_number_label->setText(venta_.nro_comprobante);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("Error al generar número de comprobante: %1").arg(QString::fromUtf8(e.what())));
        // The label shows the prefix with "-ERROR" and the sale can go on; the label is written
        // again from the recorded sale once it is stored.
        voucher_number_label->setText(prefijo_comprobante(config_, venta_.tipo_comprobante) + QStringLiteral("-ERROR"));
    }
}

// ---------------------------------------------------------------- payment

QWidget* POSApplication::process_payment() {
    if (venta_.carrito.vacio()) {
        prompts_.warning(this, ATENCION, QStringLiteral("No hay artículos cargados para cobrar."));
        barcode_entry->setFocus();
        return nullptr;
    }
    if (!sesion_.caja_id()) {
        prompts_.warning(
            this, QStringLiteral("Caja cerrada"),
            QStringLiteral("No hay una caja abierta. Debe realizar la apertura de caja para poder cobrar."));
        barcode_entry->setFocus();
        return nullptr;
    }
    std::optional<OpcionesDeCobro> opciones;
    try {
        opciones = opciones_de_cobro(listar_medios_pago(*conn_, true));
        if (opciones)
            aplicar_promociones_de_medio(*opciones, venta_.promociones(), venta_.dia_promociones(),
                                         venta_.topes_de_medio());
    } catch (const std::exception& e) {
        informar_error(prompts_, this, QStringLiteral("Cobrar"),
                       QStringLiteral("No se pudieron leer los medios de pago"), e);
        return nullptr;
    }
    // No options and no exception means the cash payment method is missing, which is a matter of
    // settings and not of the connection.
    if (!opciones) {
        prompts_.error(this, QStringLiteral("Cobrar"),
                       QStringLiteral("El comercio no tiene el medio de pago Efectivo. Revisá Configuración → "
                                      "Medios de pago."));
        return nullptr;
    }
    // Set only after the checks have passed, so a payment that never opened does not restrict
    // removing lines.
    cobro_abierto_ = true;
    auto* dialogo = new CobrarVentaDialog(
        this, *ctx_, venta_.totales().total, !venta_.cliente().es_anonimo(), std::move(*opciones),
        [this](const Pago& pago) {
            const auto registrada = save_sale_to_db(pago);
            // The fiscal authorization and the ticket follow only a stored sale, in that order.
            // The returned bool tells the window whether the sale was recorded.
            if (registrada) {
                autorizar_comprobante(registrada->venta_id);
                emitir_ticket(*registrada);
            }
            return registrada.has_value();
        },
        [this] { new_sale(); });
    dialogo->show();
    return dialogo;
}

// Returns the recorded sale, or nothing when it is not stored or not known to be. The cart is left
// as it is in all cases; new_sale empties it later.
std::optional<VentaRegistrada> POSApplication::save_sale_to_db(const Pago& pago) {
    // Messages take the active modal window as parent when there is one, so they appear over it
    // and not behind it.
    QWidget* padre = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
    // A sale whose commit was lost is settled before anything is recorded again: a second
    // "Confirmar" never stores it twice.
    if (venta_sin_confirmar_) {
        switch (resolver_venta_sin_confirmar()) {
        case Confirmacion::guardada:
            // The earlier attempt turned out to be stored, so it is the one returned and nothing
            // new is recorded.
            return sin_confirmar_guardada();
        case Confirmacion::no_guardada:
            venta_sin_confirmar_.reset();
            break;  // recorded now, as a sale of its own
        case Confirmacion::incierta:
            avisar_venta_sin_confirmar(padre);
            return std::nullopt;
        }
    }
    std::optional<VentaRegistrada> intento;
    try {
        // The sale and the end of its kept cart are one unit: a stop right after it never
        // offers back a cart already sold.
        Transaccion tx(*conn_, Transaccion::Modo::inmediata);
        // Assigned before the commit on purpose: the handler below uses it to tell a lost commit
        // from a failure while recording.
        intento = venta_.registrar(*conn_, config_, sesion_.caja_id(), pago);
        copia_carrito_->descartar_en_la_unidad();  // the sold cart is not written back
        tx.commit();
        // Shown after the commit, so the label carries the number of a sale that is stored.
        voucher_number_label->setText(venta_.nro_comprobante);
        return intento;
    } catch (const ResultadoIncierto& e) {
        // Not "not saved": the server may have stored it. Asked again at once; the cart stays
        // until the answer is known.
        if (!intento) {
            informar_error(prompts_, padre, QStringLiteral("Error crítico de DB"),
                           QStringLiteral("No se pudo guardar la venta"), e);
            return std::nullopt;
        }
        log_line(
            QStringLiteral("Venta %1 sin confirmar: %2").arg(intento->nro_comprobante, QString::fromUtf8(e.what())));
        // Remembered in the object so that the next "Confirmar" settles this attempt first. By now
        // the transaction object has been destroyed, and the query runs outside it.
        venta_sin_confirmar_ = intento;
        switch (resolver_venta_sin_confirmar()) {
        case Confirmacion::guardada:
            return sin_confirmar_guardada();
        case Confirmacion::no_guardada:
            // Forgotten, since it is known not to exist. Unlike in the check at the start, the
            // sale is not recorded again here; the cashier is asked to charge it once more.
            venta_sin_confirmar_.reset();
            prompts_.error(padre, QStringLiteral("Error crítico de DB"),
                           QStringLiteral("No se pudo guardar la venta: se cortó la conexión con la base de datos "
                                          "mientras se guardaba y la venta no quedó guardada. Volvé a cobrarla."));
            return std::nullopt;
        case Confirmacion::incierta:
            avisar_venta_sin_confirmar(padre);
            return std::nullopt;
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        informar_error(prompts_, padre, QStringLiteral("Error crítico de DB"),
                       QStringLiteral("No se pudo guardar la venta"), e);
        // Recording may have failed because the register was closed meanwhile, so that is checked
        // once the error has been shown.
        retomar_si_la_caja_se_cerro();
        return std::nullopt;
    }
}

// Needs venta_sin_confirmar_ to be set. A read that fails gives incierta and not no_guardada:
// taking silence for "not saved" could record the same sale twice.
POSApplication::Confirmacion POSApplication::resolver_venta_sin_confirmar() {
    try {
        return venta_confirmada(*conn_, venta_sin_confirmar_->venta_id, venta_sin_confirmar_->nro_comprobante)
                   ? Confirmacion::guardada
                   : Confirmacion::no_guardada;
    } catch (const std::exception& e) {
        log_line(QStringLiteral("Todavía no se sabe si la venta %1 quedó guardada: %2")
                     .arg(venta_sin_confirmar_->nro_comprobante, QString::fromUtf8(e.what())));
        return Confirmacion::incierta;
    }
}

std::optional<VentaRegistrada> POSApplication::sin_confirmar_guardada() {
    // Copied before the reset, which destroys the stored attempt.
    const VentaRegistrada r = *venta_sin_confirmar_;
    venta_sin_confirmar_.reset();
    log_line(QStringLiteral("La venta %1 quedó guardada (confirmado al volver la conexión).").arg(r.nro_comprobante));
    voucher_number_label->setText(r.nro_comprobante);
    return r;
}

// Reads the number from venta_sin_confirmar_, so it is called while the attempt is still pending
// and never after a reset.
void POSApplication::avisar_venta_sin_confirmar(QWidget* padre) {
    prompts_.error(padre, QStringLiteral("Venta sin confirmar"),
                   QStringLiteral("Se cortó la conexión con la base de datos mientras se guardaba la venta %1, y "
                                  "todavía no se puede saber si quedó guardada.\n\nCuando vuelva la conexión tocá "
                                  "«Confirmar» otra vez: primero se revisa si la venta quedó guardada, y nunca se "
                                  "registra dos veces.")
                       .arg(venta_sin_confirmar_->nro_comprobante));
}

void POSApplication::retomar_si_la_caja_se_cerro() {
    if (!sesion_.caja_id()) return;
    try {
        // Still open means the error had another cause, and the session is left alone. When the
        // check itself fails nothing changes either, because a register is not given up on a
        // guess.
        if (caja_sigue_abierta(*conn_, *sesion_.caja_id())) return;
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo verificar la caja: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // Another till closed our register: the cart stays, and the cashier takes the register
    // now open or opens a new one before charging again.
    sesion_.caja_cerrada();
    actualizar_barra_estado_caja();
    _verificar_apertura_caja();
}

// ---------------------------------------------------------------- tickets

VentaData POSApplication::armar_datos_ticket(const VentaRegistrada& venta) const {
    return armar_venta_data(venta, config_, sesion_.cajero() ? sesion_.cajero()->nombre : QString());
}

// Gives nothing both when there is no ticket to build and when an error occurs, but only the error
// shows a message.
std::optional<QString> POSApplication::generar_ticket_txt(const VentaRegistrada& venta) {
    try {
        const auto ticket = construir_ticket_txt(*conn_, config_, venta.venta_id, venta.pago.efectivo,
                                                 venta.pago.tarjeta, venta.pago.vuelto, venta.pago.forma_pago);
        if (!ticket) return std::nullopt;
        return guardar_ticket_txt(paths_.tickets_dir, *ticket);
    } catch (const std::exception& e) {
        informar_error(prompts_, this, QStringLiteral("Error al generar ticket"),
                       QStringLiteral("No se pudo generar el archivo de texto del ticket"), e);
        return std::nullopt;
    }
}

// The sale is already stored at this point, so a reported failure goes to the log and the ticket
// is still issued. An empty text means there is nothing to report.
void POSApplication::autorizar_comprobante(int venta_id) {
    const QString fallo = autorizar_al_momento(*conn_, paths_.db_path, venta_id);
    if (!fallo.isEmpty()) log_line(QStringLiteral("[fiscal] venta %1: %2").arg(venta_id).arg(fallo));
}

void POSApplication::emitir_ticket(const VentaRegistrada& venta) {
    tickets_->emitir(venta, sesion_.cajero() ? sesion_.cajero()->nombre : QString());
}

void POSApplication::reimprimir_ultimo_ticket() { tickets_->reimprimir_ultimo(); }

// An empty motivo means the drawer opened. It is opened before the audit record is written because
// the record states the outcome, and refused authorization ends the method before either.
void POSApplication::abrir_cajon_supervisor() {
    const auto autorizacion = autorizar(*ctx_, this, Accion::abrir_cajon);
    if (!autorizacion) return;
    const QString motivo = abrir_cajon(config_, os_);
    // Names the cashier and, when someone else approved, both: "Ana, autorizó Luis". A dash stands
    // for a session without a cashier.
    const QString quien =
        (sesion_.cajero() ? sesion_.cajero()->nombre : QStringLiteral("-")) +
        (autorizacion->aprobo.isEmpty() ? QString() : QStringLiteral(", autorizó %1").arg(autorizacion->aprobo));
    try {
        const ConAprobacion aprobacion(*conn_, autorizacion->aprobo_id, autorizacion->aprobo);
        // Attempts that did not open the drawer are recorded as well, with the reason. The
        // register id is left out when none is open.
        auditar_solo(*conn_, {QStringLiteral("cajon_sin_venta"), QStringLiteral("caja"),
                              sesion_.caja_id() ? std::optional<long long>(*sesion_.caja_id()) : std::nullopt,
                              motivo.isEmpty() ? QStringLiteral("Cajón abierto sin venta")
                                               : QStringLiteral("Cajón sin venta, no se abrió: %1").arg(motivo),
                              std::nullopt, std::nullopt});
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo anotar la apertura del cajón: %1").arg(QString::fromUtf8(e.what())));
    }
    if (motivo.isEmpty()) {
        log_line(QStringLiteral("Cajón abierto sin venta por %1").arg(quien));
    } else {
        log_line(QStringLiteral("No se pudo abrir el cajón (supervisor %1): %2").arg(quien, motivo));
        prompts_.error(this, QStringLiteral("Cajón"), QStringLiteral("No se pudo abrir el cajón:\n%1").arg(motivo));
    }
}

// ---------------------------------------------------------------- new sale

void POSApplication::new_sale() {
    venta_sin_confirmar_.reset();  // the cashier chose to go on without knowing
    cobro_abierto_ = false;
    venta_.nueva();
    barcode_entry->clear();
    qty_entry->setText(QStringLiteral("1"));
    date_label->setText(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    // Also sets the voucher type back and asks for the next number, so the sale starts with a
    // fresh one.
    reset_cliente_ocasional();
    update_cart_view();
    barcode_entry->setFocus();
}

// Reads the same quantity field as a scan, but through cantidad_para_agregar and without the
// messages of search_and_add_item.
double POSApplication::cantidad_ingresada() const { return cantidad_para_agregar(qty_entry->text()); }

}  // namespace pos
