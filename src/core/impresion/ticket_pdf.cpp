/*
 * Composes a sale's ticket as an 80 mm PDF and hands it to the system viewer; plain text can
 * become a PDF too. Content and drawing are separate: componer_ticket turns a VentaData into a
 * list of operations in a _Ticket, which adds up the height they need, and render then draws them
 * on a single page of that height. Both PDF routes share Documento, which owns the libharu handle
 * and keeps its first error, and guardar_documento, which needs the target folder to exist
 * already. Failures surface as std::runtime_error.
 */
#include "core/impresion/ticket_pdf.h"

#include "core/fiscal/comprobante_fiscal.h"
#include "core/impresion/ticket_pdf_medidas.h"

#include "core/base/formato.h"
#include "core/base/log.h"
#include "core/base/os_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <hpdf.h>
#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace pos {

using namespace ticket80;

// ---------------------------------------------------------------- drawing sequence

void _Ticket::agregar(Operacion op) {
    // alto_ is the page height render will use, so an operation pushed into ops_ without adding
    // its espacio here would leave the last ones drawn below the page's bottom edge.
    alto_ += op.espacio;
    ops_.push_back(std::move(op));
}

// The last field is the vertical band the line takes: 1.4 times the font size, so a size 10 line
// reserves 14 points.
void _Ticket::texto(const QString& t, const QString& fuente, double tamano, const QString& alineacion) {
    agregar({Tipo::texto, sin_controles(t), {}, fuente, tamano, alineacion, 1.4 * tamano});
}

void _Ticket::par_montos(const QString& etiqueta, const QString& monto, const QString& fuente, double tamano) {
    agregar({Tipo::par_montos, sin_controles(etiqueta), sin_controles(monto), fuente, tamano, {}, 1.5 * tamano});
}

// A band of 6 points; render draws the rule 3 above its bottom edge, in the middle.
void _Ticket::separador() { agregar({Tipo::separador, {}, {}, {}, 0, {}, 6}); }

void _Ticket::espacio(double alto) { agregar({Tipo::espacio, {}, {}, {}, 0, {}, alto}); }

// Starts at the two margins, so the height is right at any moment, even for a ticket with no
// operations.
_Ticket::_Ticket() : alto_(MARGEN_TOP + MARGEN_BOTTOM) {}

// A side of zero or less means QR_LADO. The side travels in the tamano field, and the 8 extra
// points become 4 above and 4 below the square.
void _Ticket::qr_placeholder(double lado) {
    if (lado <= 0) lado = QR_LADO;
    agregar({Tipo::qr_placeholder, {}, {}, {}, lado, {}, lado + 8});
}

// The content is stored as given, without the sin_controles pass that printed texts get, since the
// code has to carry it exactly.
void _Ticket::qr(const QString& contenido) {
    agregar({Tipo::qr, contenido, {}, {}, QR_FISCAL_LADO, {}, QR_FISCAL_LADO + 8});
}

namespace {

// Draws the QR code of `contenido` with its bottom-left corner at (x, y), `lado` wide with a
// quiet zone of four modules around it. Dark modules of a row are filled as runs.
void dibujar_qr(HPDF_Page page, const QString& contenido, double x, double y, double lado) {
    const QByteArray datos = contenido.toUtf8();
    // Version 0 lets libqrencode pick the smallest symbol that holds the data. The result is null
    // when it cannot encode it, for instance when the content exceeds the largest symbol;
    // otherwise the unique_ptr frees it on every exit.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> codigo(QRcode_encodeString8bit(datos.constData(), 0, QR_ECLEVEL_M),
                                                           &QRcode_free);
    if (!codigo) throw std::runtime_error("No se pudo generar el código QR fiscal");
    const int n = codigo->width;
    // The quiet zone counts in the width: 4 modules on each side make n + 8. With n = 25 and lado
    // = 99 a module measures 3 points and the dark area starts 12 points in.
    const double modulo = lado / (n + 8);
    // The colour goes before the first rectangle because PDF does not allow colour changes while a
    // path is being built.
    HPDF_Page_SetRGBFill(page, 0, 0, 0);
    for (int fila = 0; fila < n; ++fila) {
        const unsigned char* celdas = codigo->data + static_cast<size_t>(fila) * static_cast<size_t>(n);
        for (int col = 0; col < n;) {
            // Only the lowest bit of each cell tells dark from light; the others hold
            // libqrencode's own marks and must be masked out.
            if (!(celdas[col] & 1)) {
                ++col;
                continue;
            }
            int fin = col;
            while (fin < n && (celdas[fin] & 1)) ++fin;
            // Rows come top to bottom but PDF's y grows upwards, hence the flip: with n = 25 row 0
            // sits 28 modules above y and row 24 sits 4 above it. Adjacent dark modules share one
            // rectangle, which also avoids hairline gaps between them.
            HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(x + (4 + col) * modulo),
                                static_cast<HPDF_REAL>(y + (4 + n - 1 - fila) * modulo),
                                static_cast<HPDF_REAL>((fin - col) * modulo), static_cast<HPDF_REAL>(modulo));
            col = fin;
        }
    }
    // A single fill paints all the rectangles gathered in the path above.
    HPDF_Page_Fill(page);
}

// The base fonts speak WinAnsi: Latin-1 plus a few typographic signs; anything else becomes "?".
QByteArray winansi(const QString& s) {
    static const std::map<char16_t, char> extra = {{u'€', '\x80'}, {u'‚', '\x82'}, {u'„', '\x84'}, {u'…', '\x85'},
                                                   {u'‘', '\x91'}, {u'’', '\x92'}, {u'“', '\x93'}, {u'”', '\x94'},
                                                   {u'•', '\x95'}, {u'–', '\x96'}, {u'—', '\x97'}, {u'™', '\x99'}};
    QByteArray salida;
    // By code point: a character outside the BMP (an emoji) is one "?", not one per UTF-16 half.
    for (const char32_t c : s.toUcs4()) {
        // The range test before the cast matters: U+120AC cut to 16 bits would be U+20AC and print
        // as a euro sign instead of "?".
        if (c < 256) {
            salida += static_cast<char>(c);
        } else if (auto it = c < 0x10000 ? extra.find(static_cast<char16_t>(c)) : extra.end(); it != extra.end()) {
            salida += it->second;
        } else {
            salida += '?';
        }
    }
    return salida;
}

// libharu calls this from C code, so it records the error and returns instead of throwing;
// verificar throws later. Only the first error is kept, as later ones tend to be its consequences.
// The code is shown in hexadecimal and the detail in decimal: error 4101 reads 0x1005.
void HPDF_STDCALL al_fallar(HPDF_STATUS error, HPDF_STATUS detalle, void* datos) {
    auto* mensaje = static_cast<QString*>(datos);
    if (mensaje->isEmpty())
        *mensaje = QStringLiteral("error de libharu 0x%1 (%2)").arg(error, 4, 16, QLatin1Char('0')).arg(detalle);
}

// One libharu document, freed on every path.
class Documento {
public:
    // libharu keeps the address of error_ for the whole life of the document, so error_ must be
    // declared before pdf_ and the object must not be copied: a copy would also free the same
    // handle twice.
    Documento() : pdf_(HPDF_New(al_fallar, &error_)) {
        if (!pdf_) throw std::runtime_error("No se pudo iniciar el generador de PDF");
    }
    ~Documento() { HPDF_Free(pdf_); }
    Documento(const Documento&) = delete;
    Documento& operator=(const Documento&) = delete;
    HPDF_Doc doc() const { return pdf_; }
    // Loads each font once per document. The check comes before the insertion, so a font that
    // failed to load is not cached. The handles belong to the document and die with it.
    HPDF_Font fuente(const QString& nombre) {
        auto it = fuentes_.find(nombre);
        if (it != fuentes_.end()) return it->second;
        HPDF_Font f = HPDF_GetFont(pdf_, nombre.toLatin1().constData(), "WinAnsiEncoding");
        verificar();
        return fuentes_[nombre] = f;
    }
    // error_ is not cleared, so one check after several libharu calls covers all of them.
    void verificar() const {
        if (!error_.isEmpty()) throw std::runtime_error(error_.toStdString());
    }

private:
    QString error_;
    HPDF_Doc pdf_;
    std::map<QString, HPDF_Font> fuentes_;
};

void guardar_documento(const Documento& doc, const QString& ruta);

}  // namespace

// Draws from top to bottom on a page exactly as tall as the operations: the cursor starts under
// the top margin and, once every espacio is subtracted, ends at MARGEN_BOTTOM.
void _Ticket::render(const QString& ruta) const {
    Documento doc;
    HPDF_Page page = HPDF_AddPage(doc.doc());
    doc.verificar();
    const double ancho = ANCHO_TICKET;
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(ancho));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(alto_));
    double cursor = alto_ - MARGEN_TOP;

    // `anclaje` says which part of the text x marks: 0 its left edge, 1 its centre, 2 its right
    // edge. For a text 40 wide at x = 100 it starts at 100, 80 or 60. The font must be set before
    // measuring, since TextWidth uses the page's current one, and the width is taken from the
    // converted bytes that are really drawn.
    auto escribir = [&](const QString& texto, const QString& fuente, double tamano, double x, double y, int anclaje) {
        const QByteArray bytes = winansi(texto);
        HPDF_Page_SetFontAndSize(page, doc.fuente(fuente), static_cast<HPDF_REAL>(tamano));
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
        const double w = HPDF_Page_TextWidth(page, bytes.constData());
        const double izquierda = anclaje == 0 ? x : (anclaje == 1 ? x - w / 2 : x - w);
        HPDF_Page_BeginText(page);
        HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(izquierda), static_cast<HPDF_REAL>(y), bytes.constData());
        HPDF_Page_EndText(page);
    };

    for (const Operacion& op : ops_) {
        // Moved first, so that during the switch the cursor is the bottom edge of the operation's
        // band and each case draws upwards from it.
        cursor -= op.espacio;
        switch (op.tipo) {
        case Tipo::texto: {
            // Splits the spare height in two: a size 10 text in its band of 14 has its baseline 2
            // points above the bottom.
            const double base = cursor + (op.espacio - op.tamano) / 2;
            if (op.alineacion == QLatin1String("center")) {
                escribir(op.texto, op.fuente, op.tamano, ancho / 2, base, 1);
            } else if (op.alineacion == QLatin1String("right")) {
                escribir(op.texto, op.fuente, op.tamano, ancho - MARGEN_X, base, 2);
            } else {
                escribir(op.texto, op.fuente, op.tamano, MARGEN_X, base, 0);
            }
            break;
        }
        case Tipo::par_montos: {
            const double base = cursor + (op.espacio - op.tamano) / 2;
            escribir(op.texto, op.fuente, op.tamano, MARGEN_X, base, 0);
            escribir(op.monto, op.fuente, op.tamano, ancho - MARGEN_X, base, 2);
            break;
        }
        case Tipo::separador:
            HPDF_Page_SetLineWidth(page, 0.5);
            HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(MARGEN_X), static_cast<HPDF_REAL>(cursor + 3));
            HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(ancho - MARGEN_X), static_cast<HPDF_REAL>(cursor + 3));
            HPDF_Page_Stroke(page);
            break;
        case Tipo::espacio:
            break;
        case Tipo::qr_placeholder:
            HPDF_Page_SetRGBFill(page, 0, 0, 0);
            HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>((ancho - op.tamano) / 2),
                                static_cast<HPDF_REAL>(cursor + 4), static_cast<HPDF_REAL>(op.tamano),
                                static_cast<HPDF_REAL>(op.tamano));
            HPDF_Page_Fill(page);
            break;
        case Tipo::qr:
            dibujar_qr(page, op.texto, (ancho - op.tamano) / 2, cursor + 4, op.tamano);
            break;
        }
        // Checked after each operation, so a failed one stops the drawing before anything is
        // written to disk.
        doc.verificar();
    }

    guardar_documento(doc, ruta);
}

namespace {

// The temporary file lives in the ticket's own folder, so the rename stays within one file system.
// Until the rename succeeds, any exception lets QTemporaryFile delete it and leaves the previous
// ticket untouched.
void guardar_documento(const Documento& doc, const QString& ruta) {
    // Saved whole under a temporary name, then renamed over the ticket.
    QTemporaryFile temporal(QFileInfo(ruta).absolutePath() + QStringLiteral("/.ticket_XXXXXX.pdf"));
    if (!temporal.open()) throw std::runtime_error(temporal.errorString().toStdString());
    // Closed because libharu opens the file again by its name; the object still owns it and would
    // remove it on destruction.
    temporal.close();
    if (HPDF_SaveToFile(doc.doc(), QFile::encodeName(temporal.fileName()).constData()) != HPDF_OK) {
        // Throws libharu's own message if one was recorded; the generic text below is for a
        // failure without one.
        doc.verificar();
        throw std::runtime_error("No se pudo guardar el PDF");
    }
    if (std::rename(QFile::encodeName(temporal.fileName()).constData(), QFile::encodeName(ruta).constData()) != 0) {
        throw std::runtime_error(QStringLiteral("No se pudo escribir %1").arg(ruta).toStdString());
    }
    // The temporary name no longer exists after the rename, so there is nothing left for the
    // destructor to remove.
    temporal.setAutoRemove(false);
}

}  // namespace

// ---------------------------------------------------------------- content

QString _fmt_cant(double cantidad) {
    // Whole quantities print without decimals: 3.0 gives "3", while 1.5 goes to fmt_cantidad. The
    // limit keeps the cast within long long and sends infinity to the other branch, as NaN goes
    // too by failing the comparison.
    if (cantidad == std::floor(cantidad) && std::fabs(cantidad) < 1e15)
        return QString::number(static_cast<long long>(cantidad));
    return fmt_cantidad(cantidad);
}

// Fills lines word by word, then cuts those still too long. With max = 10, "uno dos tres" gives
// "uno dos" and "tres", and a 12-letter word gives pieces of 10 and 2. Runs of blanks collapse
// into one, and blank text returns one empty line, so callers can take the first. `max` must be
// positive, or the cutting loop would not end.
QStringList _wrap_mono(const QString& texto, int max) {
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    const QStringList palabras = texto.split(blancos, Qt::SkipEmptyParts);
    if (palabras.isEmpty()) return {QString()};
    QStringList lineas{palabras.first()};
    for (qsizetype i = 1; i < palabras.size(); ++i) {
        if (lineas.last().size() + 1 + palabras[i].size() <= max) {
            lineas.last() += ' ' + palabras[i];
        } else {
            lineas << palabras[i];
        }
    }
    QStringList cortadas;
    for (QString l : lineas) {
        while (l.size() > max) {
            cortadas << l.left(max);
            l = l.mid(max);
        }
        cortadas << l;
    }
    return cortadas;
}

QStringList _filas_items(const std::vector<ItemTicket>& items) {
    auto izq = [](const QString& s, int n) { return s.leftJustified(n); };
    auto der = [](const QString& s, int n) { return s.rightJustified(n); };
    QStringList filas{izq(QStringLiteral("DESCRIPCION"), COL_DESC) + der(QStringLiteral("CANT"), COL_CANT) +
                      der(QStringLiteral("P.UNIT"), COL_PUNIT) + der(QStringLiteral("IMPORTE"), COL_IMPORTE)};
    // Every figure keeps at least one blank before it, so a long quantity or price never
    // runs into its neighbour ("1.512000.00"); a row that no longer fits goes on two lines.
    auto columna = [](const QString& s, int n) { return ' ' + s.rightJustified(n - 1); };
    for (const ItemTicket& it : items) {
        const QString descripcion = sin_controles(it.descripcion);
        const QString numeros = columna(_fmt_cant(it.cantidad), COL_CANT) +
                                columna(fmt_2dec(it.precio_unitario), COL_PUNIT) +
                                columna(fmt_2dec(it.importe), COL_IMPORTE);
        // Both tests are needed: a short description can still fail to fit when the figures
        // overflow their columns. The padding gives the description whatever the figures leave, so
        // IMPORTE ends at the right edge.
        if (descripcion.size() <= COL_DESC && descripcion.size() + numeros.size() <= CHARS_POR_LINEA) {
            filas << izq(descripcion, CHARS_POR_LINEA - static_cast<int>(numeros.size())) + numeros;
        } else {
            // At most two lines of description: a supplier's 20 000-character text must not
            // make a ticket metres long.
            QStringList lineas = _wrap_mono(descripcion, CHARS_POR_LINEA);
            if (lineas.size() > 2) {
                lineas.resize(2);
                // Cutting to CHARS_POR_LINEA - 3 leaves room for the dots, so the line keeps
                // within the width.
                lineas[1] = lineas[1].left(CHARS_POR_LINEA - 3) + QStringLiteral("...");
            }
            filas << lineas;
            filas << der(numeros, CHARS_POR_LINEA);
        }
        for (const AhorroPromocion& a : it.ahorros) {
            const QString monto = columna(QLatin1Char('-') + fmt_2dec(a.ahorro), COL_IMPORTE);
            const QString nombre = QStringLiteral("  ") + sin_controles(a.nombre);
            if (nombre.size() + monto.size() <= CHARS_POR_LINEA) {
                filas << izq(nombre, CHARS_POR_LINEA - static_cast<int>(monto.size())) + monto;
            } else {
                // When name and amount do not share a row, the name is cut to one line and the
                // amount goes whole on the next.
                filas << nombre.left(CHARS_POR_LINEA) << der(monto, CHARS_POR_LINEA);
            }
        }
    }
    return filas;
}

// Only decides what is printed and in which order; nothing is drawn until render. Optional blocks
// bring their own closing separator, so leaving one out does not leave two rules together.
_Ticket componer_ticket(const VentaData& v) {
    auto dinero = [&](double x) { return v.moneda + ' ' + fmt_2dec(x); };
    const QString izquierda = QStringLiteral("left");
    _Ticket t;
    t.texto(v.negocio.nombre.toUpper(), QStringLiteral("Helvetica-Bold"), 11);
    if (!v.negocio.cuit.isEmpty()) t.texto(QStringLiteral("CUIT: ") + v.negocio.cuit, QStringLiteral("Helvetica"), 7);
    if (!v.negocio.domicilio.isEmpty()) {
        // _wrap_mono counts characters while Helvetica is proportional, so this limit bounds the
        // letters in a line, not its exact drawn width.
        for (const QString& l : _wrap_mono(v.negocio.domicilio, CHARS_POR_LINEA + 6))
            t.texto(l, QStringLiteral("Helvetica"), 7);
    }
    if (!v.negocio.telefono.isEmpty())
        t.texto(QStringLiteral("Tel: ") + v.negocio.telefono, QStringLiteral("Helvetica"), 7);
    t.separador();
    t.texto(QStringLiteral("Fecha: ") + v.fecha, QStringLiteral("Helvetica"), 7, izquierda);
    t.texto(QStringLiteral("Ticket N: ") + v.nro_comprobante.value_or(QString()), QStringLiteral("Helvetica"), 7,
            izquierda);
    t.texto(QStringLiteral("Cajero: ") + v.cajero, QStringLiteral("Helvetica"), 7, izquierda);
    t.texto(QStringLiteral("Tipo: ") + v.tipo_comprobante, QStringLiteral("Helvetica"), 7, izquierda);
    t.separador();
    for (const QString& fila : _filas_items(v.items)) t.texto(fila, QLatin1String(MONO_FONT), MONO_SIZE, izquierda);
    t.separador();
    t.par_montos(QStringLiteral("Subtotal:"), dinero(v.subtotal));
    if (v.descuento > 0) t.par_montos(QStringLiteral("Descuento:"), QStringLiteral("- ") + dinero(v.descuento));
    if (v.recargo > 0) t.par_montos(QStringLiteral("Recargo:"), QStringLiteral("+ ") + dinero(v.recargo));
    // The sign is written by hand and the amount goes through abs, so it appears once: an importe
    // of -50 prints as "- " and 50.
    for (const LineaPago& l : v.pagos)
        for (const FilaRecargo& f : filas_de_recargo(l))
            t.par_montos(f.texto + QLatin1Char(':'),
                         (f.importe > 0 ? QStringLiteral("+ ") : QStringLiteral("- ")) + dinero(std::abs(f.importe)));
    t.separador();
    // An explicit total wins even when it is 0, as only an absent one is computed: 100 - 10 + 5
    // gives 95.
    t.par_montos(QStringLiteral("TOTAL:"), dinero(v.total.value_or(v.subtotal - v.descuento + v.recargo)),
                 QStringLiteral("Helvetica-Bold"), 13);
    t.espacio(4);
    // True when at least one payment falls in the tarjeta column. It then picks both the payment
    // text and the rows below: one per payment, or else the single v.tarjeta amount, so the same
    // money is not listed twice.
    const bool con_otros_medios = std::any_of(v.pagos.begin(), v.pagos.end(), [](const LineaPago& l) {
        return columna_de(l.opcion.tipo) == ColumnaPago::tarjeta;
    });
    t.texto(QStringLiteral("Forma de pago: ") + (con_otros_medios ? forma_de_pago(v.pagos) : v.forma_pago),
            QStringLiteral("Helvetica"), 8, izquierda);
    if (v.efectivo > 0) t.par_montos(QStringLiteral("Efectivo:"), dinero(v.efectivo));
    if (con_otros_medios) {
        for (const LineaPago& l : v.pagos) {
            // Payments of other columns are skipped here; cash already has its row from
            // v.efectivo.
            if (columna_de(l.opcion.tipo) != ColumnaPago::tarjeta) continue;
            t.par_montos(l.opcion.nombre() + QLatin1Char(':'), dinero(l.cobrado()));
            if (!l.referencia.isEmpty())
                t.texto(QStringLiteral("  Ref.: ") + l.referencia, QStringLiteral("Helvetica"), 7, izquierda);
        }
    } else if (v.tarjeta > 0) {
        t.par_montos(QStringLiteral("Tarjeta:"), dinero(v.tarjeta));
    }
    t.par_montos(QStringLiteral("Vuelto:"), dinero(v.vuelto));
    if (en_centavos(v.ahorro_total) > 0) {
        t.espacio(4);
        t.par_montos(QStringLiteral("Usted ahorró:"), dinero(v.ahorro_total), QStringLiteral("Helvetica-Bold"), 9);
    }
    t.separador();
    // This block and the next two do not look at `autorizado`, so a pending invoice shows its VAT
    // and legend as well.
    if (v.fiscal && v.fiscal->discrimina_iva) {
        if (!v.fiscal->cuit_receptor.isEmpty())
            t.texto(QStringLiteral("CUIT cliente: ") + v.fiscal->cuit_receptor, QStringLiteral("Helvetica"), 7,
                    izquierda);
        t.par_montos(QStringLiteral("Neto gravado:"), dinero(v.fiscal->neto));
        for (const fiscal::IvaPorTasa& a : v.fiscal->iva_por_tasa)
            t.par_montos(fiscal::etiqueta_alicuota(a.tasa) + QLatin1Char(':'), dinero(a.importe));
        t.separador();
    }
    // Tests that the value is present, not its amount: a contained VAT of 0 still prints its row.
    if (v.fiscal && v.fiscal->iva_contenido) {
        for (const QString& l : _wrap_mono(QString::fromUtf8(fiscal::TITULO_TRANSPARENCIA), CHARS_POR_LINEA + 6))
            t.texto(l, QStringLiteral("Helvetica-Bold"), 7, izquierda);
        t.par_montos(QString::fromUtf8(fiscal::TEXTO_IVA_CONTENIDO) + QLatin1Char(':'),
                     dinero(*v.fiscal->iva_contenido));
        t.separador();
    }
    if (v.fiscal && !v.fiscal->leyenda.isEmpty()) {
        for (const QString& l : _wrap_mono(v.fiscal->leyenda, CHARS_POR_LINEA + 6))
            t.texto(l, QStringLiteral("Helvetica"), 6, izquierda);
        t.separador();
    }
    if (!v.pie.isEmpty()) {
        for (const QString& l : _wrap_mono(v.pie, CHARS_POR_LINEA)) t.texto(l, QStringLiteral("Helvetica-Oblique"), 8);
    }
    t.espacio(6);
    // Three endings: no fiscal data draws the placeholder square, an authorised voucher its QR and
    // CAE, and a pending one just the notice, without any code to scan.
    if (!v.fiscal) {
        t.qr_placeholder();
        t.texto(QStringLiteral("QR fiscal (pendiente)"), QStringLiteral("Helvetica"), 6);
    } else if (v.fiscal->autorizado) {
        t.qr(v.fiscal->qr_url);
        t.texto(v.fiscal->comprobante, QStringLiteral("Helvetica-Bold"), 7);
        t.texto(QStringLiteral("CAE: ") + v.fiscal->cae, QStringLiteral("Helvetica"), 7);
        t.texto(QStringLiteral("Vto. CAE: ") + v.fiscal->cae_vto.toString(QStringLiteral("dd/MM/yyyy")),
                QStringLiteral("Helvetica"), 7);
    } else {
        t.texto(QString::fromUtf8(TEXTO_PENDIENTE_AUTORIZACION), QStringLiteral("Helvetica-Bold"), 8);
    }
    return t;
}

// Creates the folder first because render writes its temporary file there. A sale without a number
// goes to ticket_ticket.pdf, the same path each time, so the next one replaces it.
QString generar_ticket_pdf(const VentaData& venta_data, const QString& output_dir) {
    if (!QDir().mkpath(output_dir)) {
        throw std::runtime_error(QStringLiteral("No se pudo crear la carpeta %1").arg(output_dir).toStdString());
    }
    const QString numero =
        venta_data.nro_comprobante ? nombre_seguro(*venta_data.nro_comprobante) : QStringLiteral("ticket");
    const QString ruta = QDir(output_dir).filePath(QStringLiteral("ticket_%1.pdf").arg(numero));
    componer_ticket(venta_data).render(ruta);
    return ruta;
}

// Opens the PDF in the system's viewer and returns; a normal return means the viewer was launched,
// not that paper came out.
void imprimir_pdf(const QString& pdf_path, OsServices& os) {
    if (!QFileInfo::exists(pdf_path)) {
        throw std::runtime_error(QStringLiteral("No existe el archivo %1").arg(pdf_path).toStdString());
    }
    // A viewer that cannot start leaves the customer without a ticket: treated as a failure,
    // so the caller falls back to the text ticket.
    if (!os.abrir_archivo(pdf_path)) {
        throw std::runtime_error(
            QStringLiteral("no se pudo iniciar el visor de PDF para %1").arg(pdf_path).toStdString());
    }
}

// Lays out text that is already split into lines: nothing is wrapped or shortened here, so the
// caller must keep them narrow enough for the page.
QString generar_texto_pdf(const QString& texto, const QString& ruta) {
    constexpr double TAMANO = 8.0;
    constexpr double RENGLON = 10.0;
    // Empty lines are kept as vertical space, and an empty text still counts as one line, so the
    // page has a height.
    const QStringList lineas = texto.split(QLatin1Char('\n'));
    Documento doc;
    HPDF_Page page = HPDF_AddPage(doc.doc());
    doc.verificar();
    const double alto = 2 * MARGEN_TOP + RENGLON * static_cast<double>(lineas.size());
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(ANCHO_TICKET));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(alto));
    HPDF_Page_SetFontAndSize(page, doc.fuente(QStringLiteral("Courier")), static_cast<HPDF_REAL>(TAMANO));
    // The first baseline sits one font size under the top margin. Going down 10 per line, the last
    // one ends 2 points above a bottom margin of MARGEN_TOP, whatever the number of lines.
    double base = alto - MARGEN_TOP - TAMANO;
    for (const QString& linea : lineas) {
        HPDF_Page_BeginText(page);
        HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(MARGEN_X / 2), static_cast<HPDF_REAL>(base),
                          winansi(linea).constData());
        HPDF_Page_EndText(page);
        base -= RENGLON;
    }
    doc.verificar();
    if (!QDir().mkpath(QFileInfo(ruta).absolutePath()))
        throw std::runtime_error(QStringLiteral("No se pudo crear la carpeta de %1").arg(ruta).toStdString());
    guardar_documento(doc, ruta);
    return ruta;
}

}  // namespace pos
