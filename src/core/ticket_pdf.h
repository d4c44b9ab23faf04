#pragma once
// The customer's ticket as a one-page PDF the size of a piece of 80 mm roll.

#include "ticket.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace pos {

class OsServices;

inline constexpr double MM = 72.0 / 25.4;
inline constexpr double ANCHO_TICKET = 80 * MM;
inline constexpr double MARGEN_X = 6;
inline constexpr double MARGEN_TOP = 8;
inline constexpr double MARGEN_BOTTOM = 10;
inline constexpr double USABLE = ANCHO_TICKET - 2 * MARGEN_X;
inline constexpr const char* MONO_FONT = "Courier";
inline constexpr double MONO_SIZE = 8;
inline constexpr int CHARS_POR_LINEA = static_cast<int>(USABLE / (0.6 * MONO_SIZE));
inline constexpr int COL_CANT = 5;
inline constexpr int COL_PUNIT = 8;
inline constexpr int COL_IMPORTE = 9;
inline constexpr int COL_DESC = CHARS_POR_LINEA - COL_CANT - COL_PUNIT - COL_IMPORTE;
inline constexpr double QR_LADO = 20 * MM;

// The drawing sequence of a ticket and its running height.
class _Ticket {
public:
    enum class Tipo { texto, par_montos, separador, espacio, qr_placeholder };
    struct Operacion {
        Tipo tipo;
        QString texto;   // texto; label of par_montos
        QString monto;   // amount text of par_montos
        QString fuente;  // font name
        double tamano = 8;
        QString alineacion;  // "center", "right", anything else: left
        double espacio = 0;  // vertical space taken
    };

    void texto(const QString& t, const QString& fuente = QStringLiteral("Helvetica"), double tamano = 8,
               const QString& alineacion = QStringLiteral("center"));
    void par_montos(const QString& etiqueta, const QString& monto, const QString& fuente = QStringLiteral("Helvetica"),
                    double tamano = 8);
    void separador();
    void espacio(double alto = 4);
    void qr_placeholder(double lado = QR_LADO);

    double alto() const { return alto_; }
    const std::vector<Operacion>& operaciones() const { return ops_; }
    // Draws the page, exactly alto() tall, and saves it. Throws on failure.
    void render(const QString& ruta) const;

private:
    void agregar(Operacion op);
    std::vector<Operacion> ops_;
    double alto_ = MARGEN_TOP + MARGEN_BOTTOM;
};

QString _fmt_cant(double cantidad);
QStringList _wrap_mono(const QString& texto, int max);
QStringList _filas_items(const std::vector<ItemTicket>& items);

// The drawing sequence of a ticket record (exposed for its heights).
_Ticket componer_ticket(const VentaData& venta_data);
// Writes "ticket_{number}.pdf" into `output_dir` (created when missing); returns its path. Throws on failure.
QString generar_ticket_pdf(const VentaData& venta_data, const QString& output_dir);
// Opens the PDF in the desktop's viewer. A missing file throws; a viewer that cannot start is only logged.
void imprimir_pdf(const QString& pdf_path, OsServices& os);

}  // namespace pos
