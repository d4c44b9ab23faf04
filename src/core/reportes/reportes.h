#pragma once
// The reports of the back office: one query per tab, returning what the tab
// shows (headings, rows, row colours, footer) and what its CSV export writes. No window code: the reports window only
// lays these out.
//
// Sales are filtered on the stored "YYYY-MM-DD HH:MM:SS" text of `fecha` with a
// half-open range: from the first day at 00:00:00 (included) to the day after
// the last one at 00:00:00 (excluded).

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

namespace pos {

class Db;

inline constexpr int TAB_VENTAS_DIA = 0;
inline constexpr int TAB_VENTAS_PERIODO = 1;
inline constexpr int TAB_ARTICULOS_TOP = 2;
inline constexpr int TAB_VENTAS_DEPARTAMENTO = 3;
inline constexpr int TAB_RENTABILIDAD = 4;
inline constexpr int TAB_STOCK_VALORIZADO = 5;
inline constexpr int TAB_STOCK_BAJO_MINIMO = 6;
inline constexpr int TAB_REPOSICION = 7;
inline constexpr int TAB_VENCIMIENTOS = 8;
inline constexpr int CANTIDAD_TABS = 9;

// Row colour tags; color_de_tag gives the colour to paint them with.
inline constexpr const char* TAG_SIN_STOCK = "sin_stock";
inline constexpr const char* TAG_VENCIDO = "vencido";
inline constexpr const char* TAG_POR_VENCER = "por_vencer";
QString color_de_tag(const QString& tag);

// Name of a tab, which is also the name of its export data set ("Ventas del día").
// The tab label carries two blanks on each side of it.
QString nombre_tab(int tab);

enum class Alineacion { izquierda, derecha, centro };

struct ColumnaReporte {
    QString titulo;
    int ancho = 50;  // pixels, fixed
    Alineacion alineacion = Alineacion::izquierda;
};

// One cell of a report row: a text, or a figure that the screen writes the way the
// shop writes amounts ("1.234,50", "12,8 %") and the CSV export with a point and
// fixed decimals ("1234.50", "12.8": amounts with 2 decimals, percentages with 1
// and no "%"). Figures become text only when their row is shown or exported, so a
// report of a hundred thousand rows holds numbers, not a million strings.
struct Celda {
    enum class Tipo : unsigned char { texto, dinero, porcentaje };

    Celda(QString t) : texto(std::move(t)) {}  // NOLINT: a text is a cell
    static Celda dinero(double x) { return Celda(x, Tipo::dinero); }
    static Celda porcentaje(double x) { return Celda(x, Tipo::porcentaje); }

    QString en_pantalla() const;
    QString exportada() const;

    QString texto;
    double numero = 0.0;
    Tipo tipo = Tipo::texto;

private:
    Celda(double x, Tipo t) : numero(x), tipo(t) {}
};

struct FilaReporte {
    std::vector<Celda> celdas;
    QString tag;  // empty, or one of the TAG_ constants

    QStringList en_pantalla() const;
    QStringList exportada() const;
};

// What "Exportar a CSV" writes for a tab besides its rows: headings and a file
// name to suggest (without extension).
struct DatosExportacion {
    QString nombre;  // the data set's name, as nombre_tab
    QStringList encabezados;
    QString nombre_sugerido;
};

struct Reporte {
    std::vector<ColumnaReporte> columnas;
    std::vector<FilaReporte> filas;
    QString pie;  // footer text; empty for a tab without footer
    DatosExportacion exportacion;
};

// One bar of the period chart: the day as dd/mm and its total.
struct BarraDia {
    QString etiqueta;
    double valor = 0.0;
};

struct ReportePeriodo : Reporte {
    std::vector<BarraDia> grafico;  // one per day with sales, in day order
};

// Columns of a tab, which the window shows before the first load too.
std::vector<ColumnaReporte> columnas_reporte(int tab);
// Footer before the first load ("Total del día: $0,00"); empty when the tab has none.
QString pie_inicial(int tab);

// ---- Dates and money ----

// dd/mm/yyyy with one- or two-digit day and month and a four-digit year
// (blanks around it ignored); nothing for any other text or an impossible date.
std::optional<QDate> _parse_fecha(const QString& texto);
// The date as dd/mm/yyyy.
QString fmt_fecha(const QDate& fecha);

struct RangoFechas {
    QDate desde;
    QDate hasta;
    QString ts_desde;  // "YYYY-MM-DD 00:00:00" of `desde`, included
    QString ts_hasta;  // "YYYY-MM-DD 00:00:00" of the day after `hasta`, excluded
};
// The half-open range covering the whole days from `desde` to `hasta`.
RangoFechas rango_de(const QDate& desde, const QDate& hasta);

// The range typed in a range tab, or the warning to show instead.
struct LecturaRango {
    std::optional<RangoFechas> rango;
    QString titulo_error;
    QString texto_error;
};
LecturaRango _leer_rango(const QString& desde, const QString& hasta);

// Argentine money text: "1.234,50", "-12,50", "0,50"; absent counts as 0. No symbol.
QString _fmt_money(double monto);
QString _fmt_money(const QVariant& monto);

// ---- The nine tabs ----

Reporte reporte_ventas_dia(Db& db, const QDate& dia);
ReportePeriodo reporte_ventas_periodo(Db& db, const RangoFechas& rango);
Reporte reporte_articulos_mas_vendidos(Db& db, const RangoFechas& rango);
Reporte reporte_ventas_departamento(Db& db, const RangoFechas& rango);
Reporte reporte_rentabilidad(Db& db, const RangoFechas& rango);
Reporte reporte_stock_valorizado(Db& db, std::optional<QDate> hoy = std::nullopt);
Reporte reporte_stock_bajo_minimo(Db& db, std::optional<QDate> hoy = std::nullopt);

// Supplier choices of the replenishment tab, after "Todos los proveedores".
inline constexpr const char* TODOS_LOS_PROVEEDORES = "Todos los proveedores";
struct OpcionProveedor {
    int id = 0;
    QString nombre;
};
std::vector<OpcionProveedor> proveedores_reposicion(Db& db);
// `proveedor`: the chosen supplier, or nothing for "Todos los proveedores".
Reporte reporte_reposicion(Db& db, const std::optional<OpcionProveedor>& proveedor,
                           std::optional<QDate> hoy = std::nullopt);

// Read only: the window first stores the period (vencimientos::guardar_dias_aviso).
Reporte reporte_vencimientos(Db& db, int dias_aviso, bool incluir_sin_stock, std::optional<QDate> hoy = std::nullopt);

// ---- The period chart ----

// Where everything of the period chart goes on a canvas of w × h pixels. The vertical axis
// stands `margen` pixels from the left edge; the scale labels sit left of it.
struct GraficoBarras {
    struct Escala {
        double y = 0;
        QString texto;       // money text of the value, right-anchored 5 pixels left of the axis
        bool linea = false;  // grid line across the plot
    };
    struct Barra {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // filled rectangle
        double centro = 0;
        QString etiqueta;  // empty when this bar carries no label
    };
    bool en_blanco = false;  // canvas too small: nothing is drawn
    bool sin_datos = false;  // "Sin datos en el período" centred
    double escala_maxima = 1.0;
    int margen = 45;
    std::vector<Escala> escalas;
    std::vector<Barra> barras;
};
// `margen`: where the axis stands; the window widens it to hold its widest scale label.
GraficoBarras geometria_grafico(int ancho, int alto, const std::vector<BarraDia>& dias, int margen = 45);

// ---- CSV export ----

// UTF-8 with a byte-order mark, ";" between fields, CR LF after every record;
// a field holding ";", a double quote or a line break goes between double
// quotes with its inner quotes doubled.
// Every cell goes through celda_exportable.
QByteArray texto_csv(const QStringList& encabezados, const std::vector<QStringList>& filas);
// A cell as exported: control characters removed (tab, CR and LF become blanks) and a text
// that a spreadsheet would read as a formula or a link ("=", "+", "-", "@", tab, CR first)
// led by "'". Numbers ("-12.50") stay numbers.
QString celda_exportable(const QString& texto);
// The rows as exported, under the data set's headings.
QByteArray texto_csv(const DatosExportacion& datos, const std::vector<FilaReporte>& filas);
// Writes the data set whole to `ruta`, replacing any file there. Throws
// std::runtime_error with the system's reason on failure.
void exportar_csv(const QString& ruta, const DatosExportacion& datos, const std::vector<FilaReporte>& filas);

}  // namespace pos
