/*
 * Puts together the content of a sale's ticket in two forms. armar_venta_data fills a VentaData
 * from the sale still in memory, while construir_ticket_txt reads a stored sale back from the
 * database and lays it out in fixed-width rows, together with its file name, the rows to highlight
 * and the QR text. fiscal_de_venta supplies the invoice data for the second form, and
 * guardar_ticket_txt writes the result to disk. Credit notes are stored with negative amounts and
 * follow the same path with their signs turned.
 */
#include "core/impresion/ticket.h"

#include "core/base/claves.h"
#include "core/fiscal/facturacion.h"

#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/formato.h"
#include "core/base/texto_fijo.h"
#include "core/ventas/medios_pago.h"
#include "core/ventas/promociones_datos.h"
#include "core/ventas/venta_en_curso.h"
#include "core/ventas/ventas_datos.h"

#include <QDir>

#include <algorithm>
#include <stdexcept>

namespace pos {

// A value that does not parse gives 42 columns and a small one is raised to 24: "48" stays 48,
// "10" becomes 24.
int ancho_ticket(const ConfigMap& config) {
    const auto w = parse_entero(config_valor(config, clave::ANCHO_TICKET));
    return w ? static_cast<int>(std::max<long long>(24, *w)) : 42;
}

VentaData armar_venta_data(const VentaRegistrada& venta, const ConfigMap& config, const QString& cajero) {
    VentaData v;
    v.negocio.nombre = config_valor(config, clave::NOMBRE_NEGOCIO, QStringLiteral("Comercio"));
    v.negocio.cuit = config_valor(config, clave::CUIT_NEGOCIO);
    v.negocio.domicilio = config_valor(config, clave::DIRECCION_NEGOCIO);
    v.negocio.telefono = config_valor(config, clave::TELEFONO_NEGOCIO);
    v.fecha = venta.fecha.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    v.nro_comprobante = venta.nro_comprobante;
    v.cajero = cajero.isEmpty() ? QStringLiteral("-") : cajero;
    v.tipo_comprobante = venta.tipo_comprobante;
    for (size_t i = 0; i < venta.lineas.size(); ++i) {
        const LineaCarrito& l = venta.lineas[i];
        // ahorros.por_linea runs parallel to lineas but may be shorter; a line beyond its end gets
        // an empty list instead of a read past the end.
        v.items.push_back(
            {l.descripcion, l.cantidad, l.precio_unitario, l.importe,
             i < venta.ahorros.por_linea.size() ? venta.ahorros.por_linea[i] : std::vector<AhorroPromocion>{}});
    }
    v.ahorro_total = venta.ahorro_total;
    v.subtotal = venta.subtotal;
    v.descuento = venta.descuento;
    v.recargo = venta.recargo;
    v.total = venta.total;
    v.moneda = simbolo_moneda(config);
    v.forma_pago = venta.pago.forma_pago;
    v.efectivo = venta.pago.efectivo;
    v.tarjeta = venta.pago.tarjeta;
    v.vuelto = venta.pago.vuelto;
    v.pagos = venta.pago.lineas;
    v.pie = config_valor(config, clave::PIE_TICKET, QStringLiteral("¡Gracias por su compra!"));
    // On a return, the reference to the original sale takes the place of the shop's own footer.
    if (!venta.comprobante_origen.isEmpty()) v.pie = QStringLiteral("Devolución de %1").arg(venta.comprobante_origen);
    return v;
}

namespace {

// Built-in sample values for a shop whose settings lack these keys.
const char* const CUIT_MUESTRA = "30-00000000-0";
const char* const DOMICILIO_MUESTRA = "Domicilio sin configurar";
const char* const TELEFONO_MUESTRA = "Teléfono sin configurar";

}  // namespace

// Empty both when the sale has no fiscal document and when the database cannot be read, so in
// either case the ticket comes out without its fiscal block instead of failing.
std::optional<FiscalTicket> fiscal_de_venta(Db& db, int venta_id) {
    try {
        const auto k = fiscal::comprobante_de_venta(db, venta_id);
        if (!k) return std::nullopt;
        const bool autorizado = k->estado == QLatin1String(fiscal::ESTADO_AUTORIZADO);
        // The number is composed only for an authorised document that has one; otherwise it stays
        // empty, and for an unauthorised one the ticket shows the pending notice instead.
        const QString comprobante = autorizado && k->numero ? fiscal::nombre_clase(k->clase) + QLatin1Char(' ') +
                                                                  fiscal::numero_arca(k->punto_venta, *k->numero)
                                                            : QString();
        FiscalTicket f;
        f.autorizado = autorizado;
        f.comprobante = comprobante;
        f.cae = k->cae;
        f.cae_vto = k->cae_vto;
        f.qr_url = k->qr_url;
        // Net amount and VAT by rate are filled in just for the classes that itemise VAT. The
        // customer's CUIT needs that document type as well; with another type it stays empty and
        // its row is left out.
        if (fiscal::discrimina_iva(k->clase)) {
            f.discrimina_iva = true;
            f.neto = k->neto;
            f.iva_por_tasa = k->alicuotas;
            if (k->doc_tipo == fiscal::DOC_CUIT) f.cuit_receptor = QString::number(k->doc_nro);
        }
        // Left unset for other classes. The ticket tests whether it is set, not its amount, so a
        // class B document with zero VAT still shows the row.
        if (fiscal::es_clase_b(k->clase)) f.iva_contenido = k->iva;
        if (fiscal::lleva_leyenda_monotributo(k->clase, k->condicion_iva_receptor))
            f.leyenda = QString::fromUtf8(fiscal::LEYENDA_A_MONOTRIBUTO);
        return f;
    } catch (const DbError&) {
        return std::nullopt;
    }
}

std::optional<TicketTxt> construir_ticket_txt(Db& db, const ConfigMap& config, int venta_id, double efectivo,
                                              double tarjeta, double vuelto, const QString& forma_pago,
                                              bool reimpresion) {
    // An unknown sale gives nullopt. This read and the one of the lines are outside the try
    // blocks, so a DbError here reaches the caller: without them there is no ticket to print.
    const auto v = leer_venta(db, venta_id);
    if (!v) return std::nullopt;
    const std::vector<LineaDetalle> lineas = detalle_venta(db, venta_id);
    // A credit note is stored with negative amounts; its ticket shows what goes back, and
    // the sale it gives back.
    std::optional<QString> origen;
    try {
        const auto cabecera = cabecera_venta(db, venta_id);
        // A reference to an original sale is what makes this a credit note. When that sale cannot
        // be found, origen becomes "-", which still counts as a note, so the title and signs stay
        // right.
        if (cabecera && cabecera->venta_origen_id) {
            const auto venta_origen = cabecera_venta(db, *cabecera->venta_origen_id);
            origen = venta_origen ? venta_origen->nro_comprobante : QStringLiteral("-");
        }
    } catch (const DbError&) {
        // A file whose start-up steps have not added the credit-note columns yet (another
        // till held the lock): it holds no notes, and the sale's ticket still prints.
    }
    // Multiplying by this turns a note's stored figures positive: a quantity of -2 prints as 2 and
    // a subtotal of -1500 as 1500.
    const double signo = origen ? -1.0 : 1.0;
    std::vector<LineaPago> pagos;
    try {
        pagos = pagos_de_venta(db, venta_id);
    } catch (const DbError&) {
        // A file whose start-up steps have not kept the payment lines yet: the columns say it.
    }
    std::vector<AhorroGuardado> ahorros;
    try {
        ahorros = ahorros_de_venta(db, venta_id);
    } catch (const DbError&) {
        // A file whose start-up steps have not made the promotions' tables yet: it saved nothing.
    }
    // False when no payment lines could be read as well as for a sale with nothing in the card
    // column; the payment rows then rely on the single card amount.
    const bool con_otros_medios = std::any_of(pagos.begin(), pagos.end(), [](const LineaPago& l) {
        return columna_de(l.opcion.tipo) == ColumnaPago::tarjeta;
    });

    const int w = ancho_ticket(config);
    const QString simbolo = simbolo_moneda(config);
    auto dinero = [&](double x) { return fmt_moneda_pegado(x, simbolo); };
    // The settings are free text, so control characters are removed before they can upset the
    // fixed-width rows.
    auto ajuste = [&](QLatin1String clave, const char* muestra) {
        return sin_controles(config_valor(config, clave, QString::fromUtf8(muestra)));
    };
    const QString tipo = origen ? QStringLiteral("NOTA DE CRÉDITO") : v->tipo_comprobante;
    const QString numero = v->nro_comprobante;
    auto o_defecto = [](const QString& s) { return s.isEmpty() ? QStringLiteral("Consumidor Final") : s; };
    // A lone dash in the customer's data stands for "not given" and drops the row.
    auto salvo_guion = [](const QString& s) { return s == QLatin1String("-") ? QString() : s; };
    const QString cliente_tel = salvo_guion(v->cliente_telefono);
    const QString cliente_dom = salvo_guion((v->cliente_domicilio + ' ' + v->cliente_localidad).trimmed());

    Renglones r(w);
    r.centrada(ajuste(clave::NOMBRE_NEGOCIO, "Supermercado El Quendral").toUpper());
    if (const QString cuit = ajuste(clave::CUIT_NEGOCIO, CUIT_MUESTRA); !cuit.isEmpty())
        r.centrada(QStringLiteral("CUIT: ") + cuit);
    if (const QString dom = ajuste(clave::DIRECCION_NEGOCIO, DOMICILIO_MUESTRA); !dom.isEmpty()) {
        // An address wider than the paper is split at the column, not at a word: 50 characters at
        // width 42 give a full row of 42 and a centred one of 8.
        if (largo(dom) > w) {
            r.linea(cortar(dom, w));
            r.centrada(desde(dom, w));
        } else {
            r.centrada(dom);
        }
    }
    if (const QString tel = ajuste(clave::TELEFONO_NEGOCIO, TELEFONO_MUESTRA); !tel.isEmpty())
        r.centrada(QStringLiteral("Tel: ") + tel);
    r.doble();
    if (reimpresion) {
        r.centrada(QStringLiteral("*** REIMPRESIÓN ***"));
        r.simple();
    }
    r.linea(QStringLiteral("COMPROBANTE: ") + tipo);
    r.linea(QStringLiteral("NUMERO: ") + numero);
    r.linea(QStringLiteral("FECHA: ") + v->fecha);
    if (origen) r.linea(QStringLiteral("DEVOLUCION DE: ") + *origen);
    r.simple();
    r.linea(QStringLiteral("CLIENTE: ") + o_defecto(v->cliente_nombre));
    r.linea(QStringLiteral("COND. IVA: ") + o_defecto(v->cliente_condicion_iva));
    if (!cliente_tel.isEmpty()) r.linea(QStringLiteral("TEL: ") + cliente_tel);
    if (!cliente_dom.isEmpty()) r.linea(QStringLiteral("DOMICILIO: ") + cliente_dom);
    r.doble();

    const bool ancho = w >= 40;
    // The other three columns take 5+8+9 = 22 on wide paper and 5+7+8 = 20 on narrow, and the
    // description gets the rest: 20 at width 42, 12 at width 32. Changing one of the widths means
    // changing these sums too.
    const int c_desc = std::max(8, w - (ancho ? 22 : 20));
    const int c_cant = 5;
    const int c_punit = ancho ? 8 : 7;
    const int c_total = ancho ? 9 : 8;
    r.linea(izq(QStringLiteral("DESCRIPCION"), c_desc) + der(QStringLiteral("CANT"), c_cant) +
            der(QStringLiteral("P.UNT"), c_punit) + der(QStringLiteral("TOTAL"), c_total));
    r.simple();
    for (const LineaDetalle& l : lineas) {
        const QString desc = sin_controles(l.descripcion);
        const double cant = signo * l.cantidad;
        const double punit = l.precio_unitario;
        // The line at its prices, and what each promotion took off it under it.
        double ahorro_linea = 0;
        for (const AhorroGuardado& a : ahorros)
            if (a.linea_id == l.id) ahorro_linea += a.ahorro;
        // The stored amount already has the promotions taken off, so they are added back: a line
        // kept as 1700 with 300 saved prints 2000, and the row below it prints the 300 with a
        // minus sign.
        const double importe = signo * redondear2(l.importe + ahorro_linea);
        const QString t_cant = fmt_cantidad(cant), t_punit = fmt_2dec(punit), t_total = fmt_2dec(importe);
        // One row only when every figure leaves a blank before it in its column; otherwise
        // the two-line form, so figures never run together.
        const bool blanco_antes_de_cant = largo(desc) < c_desc || largo(t_cant) < c_cant;
        // At width 42 the price may take 7 characters of its 8 and the total 8 of its 9. A
        // description that fills its 20 still fits if the quantity has fewer than 5 characters.
        if (largo(desc) <= c_desc && largo(t_cant) <= c_cant && blanco_antes_de_cant && largo(t_punit) < c_punit &&
            largo(t_total) < c_total) {
            r.linea(izq(desc, c_desc) + der(t_cant, c_cant) + der(t_punit, c_punit) + der(t_total, c_total));
        } else {
            r.linea(cortar(desc, w));
            r.fila_monto(QStringLiteral("  %1 x %2").arg(fmt_cantidad(cant), dinero(punit)), dinero(importe));
        }
        for (const AhorroGuardado& a : ahorros)
            if (a.linea_id == l.id)
                r.fila_monto_partida(QStringLiteral("  ") + sin_controles(a.nombre), '-' + dinero(a.ahorro));
    }
    r.doble();
    r.fila_monto(QStringLiteral("SUBTOTAL:"), dinero(signo * v->subtotal));
    // The sign is turned before comparing, so a note's negative discount or surcharge also passes
    // the test, while zero leaves the row out.
    if (signo * v->descuento > 0) r.fila_monto(QStringLiteral("DESCUENTO:"), '-' + dinero(signo * v->descuento));
    if (signo * v->recargo > 0) r.fila_monto(QStringLiteral("RECARGO:"), '+' + dinero(signo * v->recargo));
    // l is a copy on purpose: the payment rows further down negate cobrado() themselves and need
    // the stored signs in pagos.
    for (LineaPago l : pagos) {
        l.recargo *= signo;  // a note's, as what goes back
        // The sign is printed from the direction of the amount and the figure without it, so a
        // negative surcharge reads as a discount.
        for (const FilaRecargo& f : filas_de_recargo(l))
            r.fila_monto_partida(
                f.texto + QLatin1Char(':'),
                (f.importe > 0 ? QStringLiteral("+") : QStringLiteral("-")) + dinero(std::abs(f.importe)));
    }
    r.doble();
    std::set<int> destacadas{0};
    // Taken just before the total is added, so the count of rows so far is the index the total
    // will have: with 20 rows in place, it is row 20. A row put in between would be highlighted
    // instead. Index 0 is the shop's name.
    destacadas.insert(r.cantidad());
    if (origen) {
        r.fila_monto(QStringLiteral("TOTAL DEVUELTO:"), dinero(-v->total));
        r.simple();
        // A note takes its payment from the database and ignores the efectivo, tarjeta and vuelto
        // arguments. The amounts are negative there, hence the "< 0" tests and the minus signs.
        const auto pago = pago_de_venta(db, venta_id);
        if (pago && pago->efectivo < 0) r.linea(QStringLiteral("EN EFECTIVO: ") + dinero(-pago->efectivo));
        if (con_otros_medios) {
            for (const LineaPago& l : pagos)
                if (columna_de(l.opcion.tipo) == ColumnaPago::tarjeta)
                    r.texto_y_monto(
                        QStringLiteral("%1 %2: ").arg(
                            es_tarjeta(l.opcion.tipo) ? QStringLiteral("ANULADO EN") : QStringLiteral("DEVUELTO POR"),
                            l.opcion.nombre().toUpper()),
                        dinero(-l.cobrado()));
        } else if (pago && pago->tarjeta < 0) {
            r.linea(QStringLiteral("ANULADO EN TARJETA: ") + dinero(-pago->tarjeta));
        }
        if (pago && pago->cta_cte < 0) r.linea(QStringLiteral("A CUENTA CORRIENTE: ") + dinero(-pago->cta_cte));
    } else {
        r.fila_monto(QStringLiteral("TOTAL A PAGAR:"), dinero(v->total));
        r.simple();
        // The stored payment lines, when they include other means than cash, take precedence over
        // the caller's forma_pago.
        r.linea(QStringLiteral("FORMA DE PAGO: ") + (con_otros_medios ? forma_de_pago(pagos) : forma_pago));
        if (efectivo > 0) r.linea(QStringLiteral("PAGO CON EFECTIVO: ") + dinero(efectivo));
        if (con_otros_medios) {
            for (const LineaPago& l : pagos) {
                // Lines outside the card column are skipped, since cash has its own row above,
                // printed from efectivo.
                if (columna_de(l.opcion.tipo) != ColumnaPago::tarjeta) continue;
                r.texto_y_monto(QStringLiteral("PAGO CON %1: ").arg(l.opcion.nombre().toUpper()), dinero(l.cobrado()));
                if (!l.referencia.isEmpty()) r.linea(QStringLiteral("  REF.: ") + l.referencia);
            }
        } else if (tarjeta > 0) {
            r.linea(QStringLiteral("PAGO CON TARJETA: ") + dinero(tarjeta));
        }
        r.linea(QStringLiteral("VUELTO: ") + dinero(vuelto));
    }
    r.doble();
    const std::optional<FiscalTicket> fiscal = fiscal_de_venta(db, venta_id);
    // The three optional blocks from here on each close with their own thin rule, and the fiscal
    // block as a whole with a double one, so no rule is doubled when a block is absent.
    if (fiscal && fiscal->discrimina_iva) {
        if (!fiscal->cuit_receptor.isEmpty()) r.linea(QStringLiteral("CUIT CLIENTE: ") + fiscal->cuit_receptor);
        r.fila_monto(QStringLiteral("NETO GRAVADO:"), dinero(fiscal->neto));
        for (const fiscal::IvaPorTasa& a : fiscal->iva_por_tasa)
            r.fila_monto(fiscal::etiqueta_alicuota(a.tasa) + QLatin1Char(':'), dinero(a.importe));
        r.simple();
    }
    if (fiscal && fiscal->iva_contenido) {
        for (const QString& l : envolver(QString::fromUtf8(fiscal::TITULO_TRANSPARENCIA), w)) r.linea(l);
        r.fila_monto(QString::fromUtf8(fiscal::TEXTO_IVA_CONTENIDO) + QLatin1Char(':'), dinero(*fiscal->iva_contenido));
        r.simple();
    }
    if (fiscal && !fiscal->leyenda.isEmpty()) {
        for (const QString& l : envolver(fiscal->leyenda, w)) r.linea(l);
        r.simple();
    }
    if (fiscal) {
        if (fiscal->autorizado) {
            r.linea(QStringLiteral("ARCA: ") + fiscal->comprobante.toUpper());
            r.linea(QStringLiteral("CAE: ") + fiscal->cae);
            r.linea(QStringLiteral("VTO. CAE: ") + fiscal->cae_vto.toString(QStringLiteral("dd/MM/yyyy")));
        } else {
            r.centrada(QString::fromUtf8(TEXTO_PENDIENTE_AUTORIZACION));
        }
        r.doble();
    }
    double ahorro_total = 0;
    for (const AhorroGuardado& a : ahorros) ahorro_total += a.ahorro;
    // Compared in cents, so a remainder of 0.004 left by adding doubles does not print a saving of
    // zero. A note leaves this row out.
    if (!origen && en_centavos(ahorro_total) > 0) {
        r.fila_monto(QStringLiteral("USTED AHORRÓ:"), dinero(redondear2(ahorro_total)));
        r.doble();
    }
    for (const QString& l : envolver(ajuste(clave::PIE_TICKET, "¡Muchas gracias por su visita!"), w)) r.centrada(l);

    // The name comes from the type and number alone, so a reprint gets the same file name as the
    // first ticket. The QR text is passed on only for an authorised document; otherwise it is
    // empty and documento_escpos prints none.
    return TicketTxt{r.texto(), nombre_seguro(tipo + '_' + numero) + QStringLiteral(".txt"), destacadas,
                     fiscal && fiscal->autorizado ? fiscal->qr_url : QString()};
}

QString guardar_ticket_txt(const QString& tickets_dir, const TicketTxt& ticket) {
    // mkpath also succeeds when the folder already exists, so this throws only when it really
    // cannot be made; callers must be ready for the exception.
    if (!QDir().mkpath(tickets_dir)) {
        throw std::runtime_error(QStringLiteral("No se pudo crear la carpeta %1").arg(tickets_dir).toStdString());
    }
    const QString ruta = QDir(tickets_dir).filePath(ticket.nombre_archivo);
    // The file is UTF-8 whatever the printer's code page, which codificar_escpos applies
    // separately to the lines it is given.
    escribir_archivo_entero(ruta, ticket.texto.toUtf8());
    return ruta;
}

}  // namespace pos
