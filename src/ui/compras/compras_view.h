#pragma once
// Buying windows: entering a supplier's invoice and the purchase history.

#include "core/compras/compras.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QDate>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeView;

namespace pos {

class NuevaCompraWindow : public QWidget {
    Q_OBJECT
public:
    // `hoy`: the date the invoice starts with (today when absent).
    NuevaCompraWindow(QWidget* parent, const Contexto& ctx, std::optional<QDate> hoy = std::nullopt);

    // Reads the suppliers again and selects `elegir` (or keeps the current one).
    void load_proveedores(std::optional<int> elegir = std::nullopt);
    void buscar();
    // Takes the current result (the first when none is current) into the search box.
    void elegir_resultado();
    bool agregar();
    void quitar_item();
    bool confirmar();
    QWidget* nuevo_proveedor();
    const std::vector<LineaCompra>& lineas() const { return lineas_; }

    QComboBox* proveedor_combo = nullptr;
    QPushButton* nuevo_proveedor_button = nullptr;
    QComboBox* tipo_combo = nullptr;
    QLineEdit* nro_entry = nullptr;
    QLineEdit* fecha_entry = nullptr;
    QCheckBox* credito_check = nullptr;
    QLineEdit* buscar_entry = nullptr;
    QLineEdit* cantidad_entry = nullptr;
    QLineEdit* costo_entry = nullptr;
    QPushButton* agregar_button = nullptr;
    QListWidget* resultados = nullptr;
    QTreeView* tabla = nullptr;
    TablaModelo<LineaCompra>* modelo = nullptr;
    QPushButton* quitar_button = nullptr;
    QPushButton* confirmar_button = nullptr;
    QLabel* total_label = nullptr;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    // Closing (Escape, the title bar) with lines typed asks before throwing them away.
    void closeEvent(QCloseEvent* evento) override;

private:
    void redibujar();
    DatosCompra datos() const;
    QDate hoy() const { return hoy_.value_or(QDate::currentDate()); }
    Contexto ctx_;
    std::optional<QDate> hoy_;
    std::vector<LineaCompra> lineas_;
    std::vector<ArticuloCompra> encontrados_;
};

class ComprasHistorialWindow : public QWidget {
    Q_OBJECT
public:
    ComprasHistorialWindow(QWidget* parent, const Contexto& ctx, std::optional<QDate> hoy = std::nullopt);

    void load_data();
    void limpiar_filtros();
    // The selected purchase's lines; nullptr when none opened.
    QWidget* abrir_detalle();

    QLineEdit* desde_entry = nullptr;
    QLineEdit* hasta_entry = nullptr;
    QComboBox* proveedor_combo = nullptr;
    QPushButton* filtrar_button = nullptr;
    QPushButton* limpiar_button = nullptr;
    QLabel* resumen_label = nullptr;
    QTreeView* lista = nullptr;
    TablaModelo<CompraResumen>* modelo = nullptr;
    QPushButton* cerrar_button = nullptr;

private:
    Contexto ctx_;
    QDate hoy_;
};

}  // namespace pos
