#pragma once
// Artículos → "Recuento de inventario": a count opened for every article, a department or a
// supplier, counted with the scanner from one or several tills, printed or exported, then
// applied (or discarded). Each scan adds one unit (a quantity typed first, or "6*code", counts
// that many; a scale sticker its weight). The list shows, last counted first, what was counted,
// what there should be and the difference in units and at cost; what other tills count shows
// up within a few seconds.

#include "core/catalogo/recuentos.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QWidget>

#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeView;

namespace pos {

class RecuentoWindow : public QWidget {
    Q_OBJECT
public:
    RecuentoWindow(QWidget* parent, const Contexto& ctx);

    // Opens a count of the scope the two choosers say (a supervisor's approval for a cashier);
    // false when refused.
    bool abrir_nuevo();
    // Counts what the code field names (with the quantity field, or "N*code", or a scale
    // sticker's weight); false (said on screen) when it could not.
    bool escanear();
    // Sets the selected line's count to a typed quantity.
    bool corregir();
    // Reads the chosen count's lines again (another till may have counted).
    void recargar();
    void exportar();
    void imprimir();
    // Applies the count after saying its differences and asking about what nobody counted.
    bool aplicar();
    bool descartar();
    // Reads the lines again when another till counted since the last read, or says the count was
    // closed elsewhere (its timer calls it every few seconds).
    void revisar_cambios();

    std::optional<int> recuento_actual() const;
    const std::vector<LineaRecuento>& lineas() const { return modelo_->filas(); }

private:
    // The open counts into the chooser: `elegir` chosen, or the newest, or (`ninguno`) none.
    void cargar_recuentos(std::optional<int> elegir, bool ninguno = false);
    void al_cambiar_alcance();
    void mostrar_totales();
    void habilitar();
    // The article and the quantity a scanned text means; nullopt (said on screen) when none.
    std::optional<std::pair<int, double>> resolver(const QString& texto);

    Contexto ctx_;
    QComboBox* alcance_ = nullptr;
    QComboBox* filtro_ = nullptr;
    QPushButton* nuevo_button_ = nullptr;
    QComboBox* recuento_ = nullptr;
    QLineEdit* cantidad_ = nullptr;
    QLineEdit* codigo_ = nullptr;
    QLabel* ultimo_ = nullptr;
    QTreeView* lista_ = nullptr;
    TablaModelo<LineaRecuento>* modelo_ = nullptr;
    QLabel* totales_ = nullptr;
    QList<QPushButton*> acciones_;
    QTimer* vigia_ = nullptr;
    long long escaneos_vistos_ = 0;  // the count's scans the list shows
    ResumenRecuento resumen_;
};

}  // namespace pos
