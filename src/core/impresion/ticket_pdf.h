#pragma once
// The customer's ticket as a one-page PDF the size of a piece of 80 mm roll.

#include "core/impresion/ticket.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace pos {

class OsServices;

// The drawing sequence of a ticket and its running height.
class _Ticket {
public:
    enum class Tipo { texto, par_montos, separador, espacio, qr_placeholder, qr };
    struct Operacion {
        Tipo tipo;
        QString texto;   // texto; label of par_montos
        QString monto;   // amount text of par_montos
        QString fuente;  // font name
        double tamano = 8;
        QString alineacion;  // "center", "right", anything else: left
        double espacio = 0;  // vertical space taken
    };

    _Ticket();
    void texto(const QString& t, const QString& fuente = QStringLiteral("Helvetica"), double tamano = 8,
               const QString& alineacion = QStringLiteral("center"));
    void par_montos(const QString& etiqueta, const QString& monto, const QString& fuente = QStringLiteral("Helvetica"),
                    double tamano = 8);
    void separador();
    void espacio(double alto = 4);
    // `lado` 0: the standard 20 mm square.
    void qr_placeholder(double lado = 0);
    // A QR code of `contenido`, centred, QR_FISCAL_LADO wide (its quiet zone included).
    void qr(const QString& contenido);

    double alto() const { return alto_; }
    const std::vector<Operacion>& operaciones() const { return ops_; }
    // Draws the page, exactly alto() tall, and saves it. Throws on failure.
    void render(const QString& ruta) const;

private:
    void agregar(Operacion op);
    std::vector<Operacion> ops_;
    double alto_;
};

QString _fmt_cant(double cantidad);
QStringList _wrap_mono(const QString& texto, int max);
QStringList _filas_items(const std::vector<ItemTicket>& items);

// The drawing sequence of a ticket record (exposed for its heights).
_Ticket componer_ticket(const VentaData& venta_data);
// Writes "ticket_{number}.pdf" into `output_dir` (created when missing); returns its path. Throws on failure.
QString generar_ticket_pdf(const VentaData& venta_data, const QString& output_dir);
// A fixed-width text (an X report, a cash voucher) as a PDF of the ticket's width at `ruta`
// (its folder created when missing); returns `ruta`. Throws on failure.
QString generar_texto_pdf(const QString& texto, const QString& ruta);
// Opens the PDF in the desktop's viewer. A missing file or a viewer that cannot start throws.
void imprimir_pdf(const QString& pdf_path, OsServices& os);

}  // namespace pos
