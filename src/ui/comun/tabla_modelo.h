#pragma once
// A list of records shown as a table: one row per record, columns described once
// by their heading, alignment, width and how a record becomes text. The view
// draws only the rows on screen, so 100 000 records cost one vector, not 100 000 widgets.

#include <QAbstractTableModel>
#include <QColor>

#include <algorithm>
#include <functional>
#include <vector>

namespace pos {

template <typename T>
struct ColumnaTabla {
    QString titulo;
    std::function<QString(const T&)> texto;
    Qt::Alignment alineacion = Qt::AlignLeft;
    int ancho = 100;
    bool estira = false;  // takes the width the others leave
};

template <typename T>
class TablaModelo : public QAbstractTableModel {
public:
    explicit TablaModelo(std::vector<ColumnaTabla<T>> columnas, QObject* parent = nullptr)
        : QAbstractTableModel(parent), columnas_(std::move(columnas)) {}

    const std::vector<ColumnaTabla<T>>& columnas() const { return columnas_; }
    const std::vector<T>& filas() const { return filas_; }
    const T* fila(int r) const { return r >= 0 && r < static_cast<int>(filas_.size()) ? &filas_[r] : nullptr; }

    void set_filas(std::vector<T> filas) {
        beginResetModel();
        filas_ = std::move(filas);
        endResetModel();
    }

    // One record more at the end, or one record replaced: the view draws that row only.
    void agregar_fila(T fila) {
        const int r = rowCount();
        beginInsertRows({}, r, r);
        filas_.push_back(std::move(fila));
        endInsertRows();
    }
    void cambiar_fila(int r, T fila) {
        if (r < 0 || r >= rowCount()) return;
        filas_[static_cast<std::size_t>(r)] = std::move(fila);
        refrescar_filas(r, r);
    }

    // The records did not change but what their columns show did (a mark kept
    // outside the model): the view redraws rows `desde`..`hasta` only.
    void refrescar_filas(int desde, int hasta) {
        desde = std::max(desde, 0);
        hasta = std::min(hasta, rowCount() - 1);
        if (desde > hasta || columnas_.empty()) return;
        emit dataChanged(index(desde, 0), index(hasta, static_cast<int>(columnas_.size()) - 1), {Qt::DisplayRole});
    }

    // Optional row colours (text and background); an invalid colour keeps the view's.
    std::function<QColor(const T&)> color_texto;
    std::function<QColor(const T&)> color_fondo;

    int rowCount(const QModelIndex& padre = {}) const override {
        return padre.isValid() ? 0 : static_cast<int>(filas_.size());
    }
    int columnCount(const QModelIndex& padre = {}) const override {
        return padre.isValid() ? 0 : static_cast<int>(columnas_.size());
    }
    QVariant data(const QModelIndex& i, int rol) const override {
        const T* f = fila(i.row());
        if (!f || i.column() < 0 || i.column() >= static_cast<int>(columnas_.size())) return {};
        const ColumnaTabla<T>& c = columnas_[i.column()];
        switch (rol) {
        case Qt::DisplayRole:
            return c.texto(*f);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(c.alineacion | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            if (color_texto) {
                const QColor col = color_texto(*f);
                if (col.isValid()) return col;
            }
            return {};
        case Qt::BackgroundRole:
            if (color_fondo) {
                const QColor col = color_fondo(*f);
                if (col.isValid()) return col;
            }
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int seccion, Qt::Orientation o, int rol) const override {
        if (o != Qt::Horizontal || seccion < 0 || seccion >= static_cast<int>(columnas_.size())) return {};
        if (rol == Qt::DisplayRole) return columnas_[seccion].titulo;
        if (rol == Qt::TextAlignmentRole) return QVariant::fromValue(columnas_[seccion].alineacion | Qt::AlignVCenter);
        return {};
    }

private:
    std::vector<ColumnaTabla<T>> columnas_;
    std::vector<T> filas_;
};

}  // namespace pos
