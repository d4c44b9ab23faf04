#pragma once
// The shelf-label window: mark articles and how many labels of each, pick a size,
// and the sheet opens in the browser for printing.

#include "core/catalogo/articulos.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace pos {

inline constexpr const char* DEPARTAMENTO_TODOS = "(Todos)";
inline constexpr const char* NOMBRE_HOJA_ETIQUETAS = "etiquetas.html";

class EtiquetasWindow : public QWidget {
    Q_OBJECT
public:
    EtiquetasWindow(QWidget* parent, const Contexto& ctx);

    void load_departamentos();
    // Refills the list with the search text and department; marks are kept.
    void load_data();
    // Mark and copies of one listed row, as the list shows them.
    QStringList _valores_fila(int fila) const;
    void _refrescar_fila(int fila);
    // A click on a row; Space on the current row does the same.
    void on_click(int fila);
    // Unmarked -> marked with one copy; marked -> unmarked.
    void toggle(int fila);
    // Asks how many copies of the row to print (0 unmarks).
    void on_double_click(int fila);
    void marcar_todos();
    void limpiar_seleccion();
    void actualizar_resumen();
    // Writes the sheet of every marked article and opens it; the path when it was written.
    std::optional<QString> imprimir();

    // Copies per marked article id: an article is marked exactly when it is here.
    const QHash<int, int>& seleccion() const { return seleccion_; }
    // Row of the article in the list as it is filtered now; -1 when hidden.
    int fila_de(int articulo_id) const;

    QLineEdit* buscar_entry = nullptr;
    QComboBox* departamento_combo = nullptr;
    QPushButton* marcar_todos_button = nullptr;
    QPushButton* limpiar_button = nullptr;
    QTreeView* lista = nullptr;
    TablaModelo<ArticuloLista>* modelo = nullptr;
    QComboBox* formato_combo = nullptr;
    QCheckBox* codigo_interno_check = nullptr;
    QLabel* resumen_label = nullptr;
    QPushButton* imprimir_button = nullptr;
    QPushButton* cerrar_button = nullptr;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void marcar(int articulo_id, std::optional<int> copias);
    QString clave_formato() const;

    Contexto ctx_;
    QHash<int, int> seleccion_;
    QHash<QString, int> departamentos_;  // name -> id; "(Todos)" is not here
    QHash<QString, QString> formatos_;   // label -> key
    ListaArticulos catalogo_;

    // The mouse: the row pressed, and what the last click changed, so that the first
    // click of a double click can be taken back before asking for the copies.
    int fila_presionada_ = -1;
    bool soltar_tras_doble_ = false;
    struct UltimoClic {
        int articulo_id = 0;
        std::optional<int> antes;
    };
    std::optional<UltimoClic> ultimo_clic_;
};

}  // namespace pos
