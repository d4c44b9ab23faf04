#pragma once
// The reports window: nine tabs, each with its own query, table and export
// data set, and one "Exportar a CSV" button for the tab in front. A tab runs
// its query the first time it comes to the front and afterwards only through
// its own controls.

#include "core/reportes/reportes.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QDate>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace pos {

// The period's bar chart: paints what geometria_grafico places, redrawn on
// every resize.
class GraficoVentas : public QWidget {
    Q_OBJECT
public:
    GraficoVentas(QColor color_barras, QWidget* parent = nullptr);
    void set_dias(std::vector<BarraDia> dias);
    const std::vector<BarraDia>& dias() const { return dias_; }
    // What is painted at the present size, its axis moved right for wide scale labels.
    GraficoBarras geometria() const;
    static QFont fuente_escala();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_barras_;
    std::vector<BarraDia> dias_;
};

// Rows of a report over a model: the view draws only what is on screen.
class ModeloReporte : public TablaModelo<FilaReporte> {
public:
    explicit ModeloReporte(const std::vector<ColumnaReporte>& columnas, QObject* parent = nullptr);
    // Headings are left-aligned whatever the cells below them do.
    QVariant headerData(int seccion, Qt::Orientation o, int rol) const override;
};

class ReportesWindow : public QWidget {
    Q_OBJECT
public:
    // `hoy` stands for today's date (date fields, file names, expiry days).
    ReportesWindow(QWidget* parent, const Contexto& ctx, std::optional<int> tab_inicial = std::nullopt,
                   std::optional<QDate> hoy = std::nullopt);

    // Runs the tab's query and shows it; false when the input was refused or the
    // query failed (the tab then keeps what it showed).
    bool cargar(int tab);
    // Whether the tab has run its query at least once.
    bool cargada(int tab) const { return pestanas_[tab].cargada; }
    // The export data set of a tab: nothing before its first successful load.
    const std::optional<DatosExportacion>& datos_exportacion(int tab) const { return pestanas_[tab].datos; }
    void exportar_csv();

    // Widgets, reachable for the tests as a user would reach them.
    QTabWidget* notebook = nullptr;   // pages only: its tab bar is hidden
    QListWidget* selector = nullptr;  // the reports by name, one row per page of `notebook`
    QPushButton* export_button = nullptr;
    QTreeView* tabla(int tab) const { return pestanas_[tab].vista; }
    ModeloReporte* modelo(int tab) const { return pestanas_[tab].modelo; }
    QLabel* pie(int tab) const { return pestanas_[tab].pie; }
    QLineEdit* fecha_dia = nullptr;
    // Desde/Hasta of the range tabs (1 to 4), indexed by tab.
    QLineEdit* desde(int tab) const { return pestanas_[tab].desde; }
    QLineEdit* hasta(int tab) const { return pestanas_[tab].hasta; }
    QPushButton* consultar(int tab) const { return pestanas_[tab].consultar; }
    GraficoVentas* grafico = nullptr;
    QComboBox* proveedor_combo = nullptr;
    QLineEdit* dias_aviso_entry = nullptr;
    QCheckBox* incluir_sin_stock = nullptr;

private:
    struct Pestana {
        QTreeView* vista = nullptr;
        ModeloReporte* modelo = nullptr;
        QLabel* pie = nullptr;
        QLineEdit* desde = nullptr;
        QLineEdit* hasta = nullptr;
        QPushButton* consultar = nullptr;
        bool cargada = false;
        std::optional<DatosExportacion> datos;
    };

    QWidget* crear_pestana(int tab);
    QWidget* crear_tabla(int tab);
    QWidget* crear_rango(int tab);
    QWidget* crear_filtro_dia();
    QWidget* crear_fila_actualizar(int tab, const QString& texto);
    QWidget* crear_filtro_proveedor();
    QWidget* crear_plazo_aviso();
    QLabel* crear_pie(int tab);
    void al_cambiar_pestana(int tab);
    std::optional<Reporte> consultar_reporte(int tab);
    void mostrar(int tab, Reporte reporte);

    const Contexto& ctx_;
    QDate hoy_;
    bool construyendo_ = true;
    std::array<Pestana, CANTIDAD_TABS> pestanas_;
    std::vector<OpcionProveedor> proveedores_;
};

}  // namespace pos
