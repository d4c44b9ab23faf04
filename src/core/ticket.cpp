/*
 * Builds the plain-text ticket of a stored sale and saves it to a folder. The builder reads the
 * sale and its lines from the database, takes the shop's details and paper width from the
 * settings, and feeds a line collector that centres text and aligns amounts to that width. Text
 * and file name come back together, and writing them to disk is a separate call. Widths are
 * counted in characters, so the layout relies on a fixed-pitch font.
 */
#include "ticket.h"

#include "db.h"
#include "formato.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace pos {

// A missing or unreadable setting gives 42, and a number under 24 is raised to 24: "10" gives 24,
// "48" stays 48.
int ancho_ticket(const ConfigMap& config) {
    const auto w = parse_entero(config_valor(config, QStringLiteral("ticket_ancho_chars")));
    return w ? static_cast<int>(std::max<long long>(24, *w)) : 42;
}

namespace {

// Built-in sample values for a shop whose settings lack these keys.
const char* const CUIT_MUESTRA = "30-00000000-0";
const char* const DOMICILIO_MUESTRA = "Domicilio sin configurar";
const char* const TELEFONO_MUESTRA = "Teléfono sin configurar";

// Cuts to `n` code points.
QString cortar(const QString& s, int n) {
    const QList<uint> cp = s.toUcs4();
    if (cp.size() <= n) return s;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cp.constData()), n);
}
// The counterpart of cortar: for the same n, the two results joined give back the whole text.
// Empty when nothing is left over.
QString desde(const QString& s, int n) {
    const QList<uint> cp = s.toUcs4();
    if (cp.size() <= n) return {};
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cp.constData()) + n, cp.size() - n);
}
// These two pad but never cut: a text longer than its column is kept whole and pushes what follows
// to the right.
QString izq(const QString& s, int ancho) { return s + QString(std::max(0, ancho - largo(s)), ' '); }
QString der(const QString& s, int ancho) { return QString(std::max(0, ancho - largo(s)), ' ') + s; }

// Collects the ticket's lines in order for a fixed width. linea stores text as it comes, so
// callers cut or wrap what might be too long.
class Renglones {
public:
    explicit Renglones(int ancho) : w_(ancho) {}
    void linea(const QString& s) { l_ << s; }
    void centrada(const QString& s) { linea(centrar(s, w_)); }
    void fila_monto(const QString& etiqueta, const QString& monto) {
        // The column where the amount starts. At width 42 an 8-character amount leaves 34, and a
        // 9-character label is padded to 34, so the amount ends at the right edge. The strict
        // comparison below guarantees at least one blank between them.
        const int s = w_ - largo(monto);
        if (s <= largo(etiqueta)) return linea(cortar(etiqueta + ' ' + monto, w_));
        linea(izq(etiqueta, s) + monto);
    }
    void doble() { linea(QString(w_, '=')); }
    void simple() { linea(QString(w_, '-')); }
    // The extra element of five line breaks, plus the one join puts before it, leaves five blank
    // lines of paper after the last printed line. It is added to a copy, so the collected lines do
    // not change.
    QString texto() const { return (l_ + QStringList{QString(5, '\n')}).join('\n'); }

private:
    int w_;
    QStringList l_;
};

// Fills lines greedily by words: at width 10, "muchas gracias ya" gives "muchas" and "gracias ya",
// the second exactly 10 long. Runs of blanks count as one, and line breaks in the text are not
// kept. A word longer than the width stays whole on its own line, and an empty text gives no
// lines.
QStringList envolver(const QString& texto, int ancho) {
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    QStringList lineas;
    QString actual;
    for (const QString& palabra : texto.split(blancos, Qt::SkipEmptyParts)) {
        if (actual.isEmpty()) {
            actual = palabra;
        } else if (largo(actual) + 1 + largo(palabra) <= ancho) {
            actual += ' ' + palabra;
        } else {
            lineas << actual;
            actual = palabra;
        }
    }
    if (!actual.isEmpty()) lineas << actual;
    return lineas;
}

}  // namespace

// Returns nothing when the sale does not exist. The payment amounts, the change and the payment
// wording come from the caller and are not checked against the stored sale; the remaining figures
// are read from the database. The LEFT JOIN keeps a sale whose client is missing.
std::optional<TicketTxt> construir_ticket_txt(Db& db, const ConfigMap& config, int venta_id, double efectivo,
                                              double tarjeta, double vuelto, const QString& forma_pago) {
    const auto v = db.query_one(
        QStringLiteral("SELECT v.fecha, v.tipo_comprobante, v.nro_comprobante, v.subtotal, v.descuento, v.recargo, "
                       "v.total, c.nombre, c.condicion_iva, c.domicilio, c.localidad, c.telefono "
                       "FROM ventas v LEFT JOIN clientes c ON c.id = v.cliente_id WHERE v.id = ?"),
        {venta_id});
    if (!v) return std::nullopt;
    const auto lineas = db.query(QStringLiteral("SELECT a.descripcion, d.cantidad, d.precio_unitario, d.importe "
                                                "FROM detalle_ventas d JOIN articulos a ON a.id = d.articulo_id "
                                                "WHERE d.venta_id = ?"),
                                 {venta_id});

    const int w = ancho_ticket(config);
    const QString simbolo = simbolo_moneda(config);
    auto dinero = [&](double x) { return fmt_moneda_pegado(x, simbolo); };
    auto ajuste = [&](const char* clave, const char* muestra) {
        return config_valor(config, QLatin1String(clave), QString::fromUtf8(muestra));
    };
    const QString tipo = (*v)[1].toString();
    const QString numero = (*v)[2].toString();
    // A missing client reads as null, which becomes an empty text and so takes this default, both
    // for the name and for the tax condition.
    auto o_defecto = [](const QVariant& x) {
        const QString s = x.toString();
        return s.isEmpty() ? QStringLiteral("Consumidor Final") : s;
    };
    // A lone "-" counts as no data, so its line is left out of the ticket like an empty one.
    auto salvo_guion = [](const QString& s) { return s == QLatin1String("-") ? QString() : s; };
    const QString cliente_tel = salvo_guion((*v)[11].toString());
    const QString cliente_dom = salvo_guion(((*v)[9].toString() + ' ' + (*v)[10].toString()).trimmed());

    Renglones r(w);
    r.centrada(ajuste("nombre_negocio", "Supermercado El Quendral").toUpper());
    if (const QString cuit = ajuste("cuit_negocio", CUIT_MUESTRA); !cuit.isEmpty()) r.centrada(QStringLiteral("CUIT: ") + cuit);
    if (const QString dom = ajuste("direccion_negocio", DOMICILIO_MUESTRA); !dom.isEmpty()) {
        // An address of 50 characters at width 42 prints its first 42 and then the other 8
        // centred. The cut is by position, not at a word.
        if (largo(dom) > w) {
            r.linea(cortar(dom, w));
            r.centrada(desde(dom, w));
        } else {
            r.centrada(dom);
        }
    }
    if (const QString tel = ajuste("telefono_negocio", TELEFONO_MUESTRA); !tel.isEmpty()) r.centrada(QStringLiteral("Tel: ") + tel);
    r.doble();
    r.linea(QStringLiteral("COMPROBANTE: ") + tipo);
    r.linea(QStringLiteral("NUMERO: ") + numero);
    r.linea(QStringLiteral("FECHA: ") + (*v)[0].toString());
    r.simple();
    r.linea(QStringLiteral("CLIENTE: ") + o_defecto((*v)[7]));
    r.linea(QStringLiteral("COND. IVA: ") + o_defecto((*v)[8]));
    if (!cliente_tel.isEmpty()) r.linea(QStringLiteral("TEL: ") + cliente_tel);
    if (!cliente_dom.isEmpty()) r.linea(QStringLiteral("DOMICILIO: ") + cliente_dom);
    r.doble();

    const bool ancho = w >= 40;
    // 22 and 20 are the sums of the three numeric columns below (5+8+9 and 5+7+8), so they must
    // change together with them. Width 42 leaves 20 for the description, and width 32 leaves 12.
    const int c_desc = std::max(8, w - (ancho ? 22 : 20));
    const int c_cant = 5;
    const int c_punit = ancho ? 8 : 7;
    const int c_total = ancho ? 9 : 8;
    r.linea(izq(QStringLiteral("DESCRIPCION"), c_desc) + der(QStringLiteral("CANT"), c_cant) +
            der(QStringLiteral("P.UNT"), c_punit) + der(QStringLiteral("TOTAL"), c_total));
    r.simple();
    for (const Fila& l : lineas) {
        const QString desc = l[0].toString();
        const double cant = l[1].toDouble();
        const double punit = l[2].toDouble();
        const double importe = l[3].toDouble();
        if (largo(desc) <= c_desc) {
            r.linea(izq(desc, c_desc) + der(fmt_cantidad(cant), c_cant) + der(fmt_2dec(punit), c_punit) +
                    der(fmt_2dec(importe), c_total));
        } else {
            // A description too long for its column gets a line of its own, with quantity, unit
            // price and amount on the next one.
            r.linea(cortar(desc, w));
            r.fila_monto(QStringLiteral("  %1 x %2").arg(fmt_cantidad(cant), dinero(punit)), dinero(importe));
        }
    }
    r.doble();
    r.fila_monto(QStringLiteral("SUBTOTAL:"), dinero((*v)[3].toDouble()));
    // Discount and surcharge appear only when above zero; the sign is added here because the
    // stored amounts are positive.
    if ((*v)[4].toDouble() > 0) r.fila_monto(QStringLiteral("DESCUENTO:"), '-' + dinero((*v)[4].toDouble()));
    if ((*v)[5].toDouble() > 0) r.fila_monto(QStringLiteral("RECARGO:"), '+' + dinero((*v)[5].toDouble()));
    r.doble();
    r.fila_monto(QStringLiteral("TOTAL A PAGAR:"), dinero((*v)[6].toDouble()));
    r.simple();
    r.linea(QStringLiteral("FORMA DE PAGO: ") + forma_pago);
    if (efectivo > 0) r.linea(QStringLiteral("PAGO CON EFECTIVO: ") + dinero(efectivo));
    if (tarjeta > 0) r.linea(QStringLiteral("PAGO CON TARJETA: ") + dinero(tarjeta));
    r.linea(QStringLiteral("VUELTO: ") + dinero(vuelto));
    r.doble();
    for (const QString& l : envolver(ajuste("ticket_pie_pagina", "¡Muchas gracias por su visita!"), w)) r.centrada(l);

    // The name joins type and number, so tickets of different types sharing a number do not
    // collide. nombre_seguro is applied before the extension is added.
    return TicketTxt{r.texto(), nombre_seguro(tipo + '_' + numero) + QStringLiteral(".txt")};
}

QString guardar_ticket_txt(const QString& tickets_dir, const TicketTxt& ticket) {
    // mkpath also succeeds when the folder already exists, so only a real failure throws.
    if (!QDir().mkpath(tickets_dir)) {
        throw std::runtime_error(QStringLiteral("No se pudo crear la carpeta %1").arg(tickets_dir).toStdString());
    }
    const QString ruta = QDir(tickets_dir).filePath(ticket.nombre_archivo);
    escribir_archivo_entero(ruta, ticket.texto.toUtf8());
    return ruta;
}

}  // namespace pos
