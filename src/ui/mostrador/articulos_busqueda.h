#pragma once
// The counter's lookup windows: article search (F3), quick price check (F5)
// and one department's articles.

#include "core/ventas/carrito.h"
#include "ui/comun/contexto.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QTreeView;

namespace pos {

// Articles shown by the lookup lists: code, description, list-1 price, stock.
class ArticulosModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ArticulosModel(const QStringList& encabezados, const QString& simbolo, bool marcar_agotados, QObject* parent);
    void mostrar(std::vector<const ArticuloVenta*> filas);
    const ArticuloVenta* articulo(int fila) const;

    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(filas_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 4; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int role) const override;

private:
    QStringList encabezados_;
    QString simbolo_;
    bool marcar_agotados_;
    std::vector<const ArticuloVenta*> filas_;
};

// Base of the two list windows: loaded once, filtered in memory at every keystroke.
class ListaArticulosWindow : public QWidget {
    Q_OBJECT
public:
    QLineEdit* filtro_entry = nullptr;
    QTreeView* lista = nullptr;
    ArticulosModel* modelo = nullptr;
    // Says how many matched when there are more than the list shows.
    QLabel* limite_label = nullptr;

    // The list shows at most this many matches: nobody scrolls a hundred thousand rows, and
    // a list that long made every keystroke wait for the view to lay them out.
    static constexpr size_t FILAS_VISIBLES = 500;

    void filtrar();
    // Adds the selected row with the counter's quantity; false without a selection.
    bool agregar_seleccionado();

protected:
    using Agregar = std::function<void(const ArticuloVenta&)>;
    ListaArticulosWindow(QWidget* padre, const Contexto& ctx, std::vector<ArticuloVenta> articulos, Agregar agregar);
    QTreeView* crear_lista(const QStringList& encabezados, bool marcar_agotados);
    virtual QString texto_filtro() const = 0;
    virtual void despues_de_agregar() {}

    Contexto ctx_;
    std::vector<ArticuloVenta> articulos_;
    FiltroArticulos filtro_;  // over articulos_, declared after it
    Agregar agregar_;
};

class BuscarArticuloWindow : public ListaArticulosWindow {
    Q_OBJECT
public:
    BuscarArticuloWindow(QWidget* padre, const Contexto& ctx, Agregar agregar);

protected:
    QString texto_filtro() const override;
    void despues_de_agregar() override;
};

class DepartamentoArticulosWindow : public ListaArticulosWindow {
    Q_OBJECT
public:
    DepartamentoArticulosWindow(QWidget* padre, const Contexto& ctx, Agregar agregar, int dept_id,
                                const QString& dept_name);
    QLabel* ayuda_label = nullptr;

protected:
    QString texto_filtro() const override;
};

class ConsultaPreciosWindow : public QWidget {
    Q_OBJECT
public:
    ConsultaPreciosWindow(QWidget* padre, const Contexto& ctx);
    void consultar();

    QLineEdit* codigo_entry = nullptr;
    QLabel* descripcion_label = nullptr;
    QLabel* precio_label = nullptr;
    QLabel* stock_label = nullptr;

private:
    Contexto ctx_;
};

// Quantity for the lookup windows: the counter's field when it holds a number
// above zero, else 1 (no message).
double cantidad_para_agregar(const QString& texto_cantidad);

}  // namespace pos
