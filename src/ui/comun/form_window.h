#pragma once
// A record's form: labelled fields in a grid, Cancel and Save. Saving first runs the
// subclass's checks, which return the first fault and the field to put the focus on;
// then the subclass stores the record. A stored record emits `guardado`, which the
// list that opened the form listens to.

#include "ui/comun/contexto.h"

#include <QWidget>

#include <optional>

class QGridLayout;
class QPushButton;

namespace pos {

struct ErrorValidacion {
    QString titulo;
    QString texto;
    QWidget* campo = nullptr;  // gets the focus
};

class FormWindow : public QWidget {
    Q_OBJECT
public:
    // Checks, stores, tells the list and closes. False when anything said no.
    bool save_item();

signals:
    void guardado();

protected:
    FormWindow(QWidget* padre, const Contexto& ctx, const QString& titulo, const QString& encabezado, int ancho,
               int alto);
    // Adds a row "rótulo  campo" to the grid; returns the field.
    QWidget* agregar_campo(const QString& rotulo, QWidget* campo);
    QGridLayout* grilla() const { return grilla_; }

    // First fault of the fields, in the order the form shows them.
    virtual std::optional<ErrorValidacion> validar() = 0;
    // Stores the record; shows its own failure and returns false when it could not.
    virtual bool guardar() = 0;
    // What the success box says; empty: no box.
    virtual QString mensaje_guardado() const { return {}; }

    Contexto ctx_;
    QPushButton* guardar_button = nullptr;
    QPushButton* cancelar_button = nullptr;

private:
    QGridLayout* grilla_ = nullptr;
};

}  // namespace pos
