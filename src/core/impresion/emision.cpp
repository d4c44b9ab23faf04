#include "core/impresion/emision.h"
#include "core/base/claves.h"

#include "core/base/archivos.h"
#include "core/base/db.h"
#include "core/base/log.h"
#include "core/base/os_services.h"
#include "core/impresion/ticket.h"
#include "core/impresion/ticket_pdf.h"
#include "core/ventas/medios_pago.h"
#include "core/ventas/venta_en_curso.h"
#include "core/ventas/ventas.h"
#include "core/ventas/ventas_datos.h"

#include <QDir>

namespace pos {

namespace {

QString destino(const ConfigMap& config) { return config_valor(config, clave::IMPRESORA).trimmed(); }

// A printer marked as one that never answers status requests is not asked.
bool pedir_estado(const ConfigMap& config) {
    return config_valor(config, clave::IMPRESORA_SIN_ESTADO, QStringLiteral("0")).trimmed() != QLatin1String("1");
}

QStringList lineas_de(const QString& texto) { return texto.split(QLatin1Char('\n')); }

// The text ticket written to the tickets folder, then printed as the mode says.
TicketEmitido imprimir_ticket_texto(const TicketTxt& ticket, const ConfigMap& config, const QString& tickets_dir,
                                    OsServices& os, bool escpos, bool con_efectivo) {
    TicketEmitido r;
    try {
        r.archivo = guardar_ticket_txt(tickets_dir, ticket);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo guardar el ticket de texto: %1").arg(QString::fromUtf8(e.what())));
    }
    if (escpos) {
        OpcionesEscpos opciones = opciones_escpos(config, con_efectivo);
        opciones.qr = ticket.qr_url.toLatin1();
        const QByteArray bytes = documento_escpos(lineas_de(ticket.texto), ticket.destacadas, opciones);
        r.motivo = os.enviar_a_impresora(destino(config), bytes, pedir_estado(config));
    } else if (r.archivo.isEmpty()) {
        r.motivo = QStringLiteral("No se pudo guardar el archivo del ticket.");
    } else {
        QString error;
        if (!os.imprimir_texto(r.archivo, &error))
            r.motivo = QStringLiteral("La impresora no aceptó el ticket: %1").arg(error);
    }
    r.impreso = r.motivo.isEmpty();
    return r;
}

}  // namespace

ModoTicket modo_ticket(const ConfigMap& config) {
    const QString modo = config_valor(config, clave::MODO_TICKET, QStringLiteral("pdf")).trimmed();
    if (modo == QLatin1String("escpos")) return ModoTicket::escpos;
    if (modo == QLatin1String("texto")) return ModoTicket::texto;
    return ModoTicket::pdf;
}

OpcionesEscpos opciones_escpos(const ConfigMap& config, bool con_efectivo) {
    OpcionesEscpos o;
    o.pagina = pagina_codigos_de(config_valor(config, clave::PAGINA_CODIGOS, QStringLiteral("PC858")))
                   .value_or(PaginaCodigos::pc858);
    o.abrir_cajon = con_efectivo && config_valor(config, clave::ABRIR_CAJON, QStringLiteral("1")) != QLatin1String("0");
    return o;
}

TicketEmitido emitir_ticket_venta(Db& db, const ConfigMap& config, const VentaRegistrada& venta, const QString& cajero,
                                  const QString& tickets_dir, OsServices& os) {
    const ModoTicket modo = modo_ticket(config);
    QString error_pdf;
    if (modo == ModoTicket::pdf) {
        try {
            VentaData datos = armar_venta_data(venta, config, cajero);
            datos.fiscal = fiscal_de_venta(db, venta.venta_id);
            const QString pdf = generar_ticket_pdf(datos, tickets_dir);
            imprimir_pdf(pdf, os);
            return {true, {}, pdf};
        } catch (const std::exception& e) {
            error_pdf = QString::fromUtf8(e.what());
            log_line(QStringLiteral("Ticket PDF no disponible, se emite el ticket de texto: %1").arg(error_pdf));
        }
    }
    try {
        const auto ticket = construir_ticket_txt(db, config, venta.venta_id, venta.pago.efectivo, venta.pago.tarjeta,
                                                 venta.pago.vuelto, venta.pago.forma_pago);
        if (!ticket) return {false, QStringLiteral("No se encontró la venta %1.").arg(venta.venta_id), {}};
        const bool cajon = venta.pago.efectivo > 0 || abre_el_cajon(venta.pago.lineas);
        TicketEmitido r = imprimir_ticket_texto(*ticket, config, tickets_dir, os, modo == ModoTicket::escpos, cajon);
        if (!r.impreso) log_line(QStringLiteral("Ticket no impreso (%1): %2").arg(venta.nro_comprobante, r.motivo));
        return r;
    } catch (const std::exception& e) {
        const QString motivo = QStringLiteral("No se pudo generar el ticket: %1").arg(QString::fromUtf8(e.what()));
        log_line(motivo);
        return {false, error_pdf.isEmpty() ? motivo : motivo + QStringLiteral(" (PDF: %1)").arg(error_pdf), {}};
    }
}

TicketEmitido reimprimir_ticket(Db& db, const ConfigMap& config, int venta_id, const QString& tickets_dir,
                                OsServices& os, bool primera) {
    try {
        const auto pago = pago_de_venta(db, venta_id);
        if (!pago) return {false, QStringLiteral("No se encontró la venta."), {}};
        const auto ticket =
            construir_ticket_txt(db, config, venta_id, pago->efectivo_entregado, pago->tarjeta, pago->vuelto,
                                 forma_de_pago(pago->efectivo, pago->tarjeta, pago->cta_cte), !primera);
        if (!ticket) return {false, QStringLiteral("No se encontró la venta."), {}};
        TicketTxt copia = *ticket;
        if (!primera)
            copia.nombre_archivo.insert(copia.nombre_archivo.lastIndexOf('.'), QStringLiteral("_reimpresion"));
        // A note gives cash back: its lines open the drawer as a sale's do.
        const bool cajon = pago->efectivo != 0 || abre_el_cajon(pagos_de_venta(db, venta_id));
        return imprimir_ticket_texto(copia, config, tickets_dir, os, modo_ticket(config) == ModoTicket::escpos,
                                     primera && cajon);
    } catch (const std::exception& e) {
        return {false, QStringLiteral("No se pudo generar el ticket: %1").arg(QString::fromUtf8(e.what())), {}};
    }
}

TicketEmitido imprimir_documento(const QString& texto, const QString& nombre, const QString& carpeta,
                                 const ConfigMap& config, OsServices& os, bool abrir_cajon) {
    const ModoTicket modo = modo_ticket(config);
    const QDir dir(carpeta);
    TicketEmitido r;
    if (modo == ModoTicket::pdf) {
        try {
            r.archivo = generar_texto_pdf(texto, dir.filePath(nombre + QStringLiteral(".pdf")));
            imprimir_pdf(r.archivo, os);
            r.impreso = true;
            return r;
        } catch (const std::exception& e) {
            log_line(QStringLiteral("PDF no disponible, se imprime el texto: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    try {
        if (!QDir().mkpath(carpeta)) throw std::runtime_error("no se pudo crear la carpeta");
        r.archivo = dir.filePath(nombre + QStringLiteral(".txt"));
        escribir_archivo_entero(r.archivo, texto.toUtf8());
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo guardar %1: %2").arg(nombre, QString::fromUtf8(e.what())));
        r.archivo.clear();
    }
    if (modo == ModoTicket::escpos) {
        const QByteArray bytes = documento_escpos(lineas_de(texto), {}, opciones_escpos(config, abrir_cajon));
        r.motivo = os.enviar_a_impresora(destino(config), bytes, pedir_estado(config));
    } else if (r.archivo.isEmpty()) {
        r.motivo = QStringLiteral("No se pudo guardar el archivo para imprimirlo.");
    } else {
        QString error;
        if (!os.imprimir_texto(r.archivo, &error))
            r.motivo = QStringLiteral("La impresora no lo aceptó: %1").arg(error);
    }
    r.impreso = r.motivo.isEmpty();
    return r;
}

QString imprimir_texto_en_impresora(const QString& texto, const ConfigMap& config, OsServices& os) {
    return os.enviar_a_impresora(
        destino(config), documento_escpos(lineas_de(texto), {}, opciones_escpos(config, false)), pedir_estado(config));
}

QString abrir_cajon(const ConfigMap& config, OsServices& os) {
    return os.enviar_a_impresora(destino(config), pulso_cajon_escpos(), false);
}

}  // namespace pos
