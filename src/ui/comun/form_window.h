#pragma once
// A record's form: labelled fields in a grid, Cancel and Save, on a fixed-size window
// titled for a new record or for the one being edited. Saving first runs the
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

    // False when the record to edit could not be read (the form has said why): the list
    // that opened it closes it at once.
    bool cargado_ok = true;

signals:
    void guardado();

protected:
    // `item_id`: the record being edited, none for a new one. The window is titled
    // `titulo_nuevo` or `titulo_editar`, and the form headed with it in capitals.
    FormWindow(QWidget* padre, const Contexto& ctx, std::optional<int> item_id, const QString& titulo_nuevo,
               const QString& titulo_editar, int ancho, int alto);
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
    std::optional<int> item_id_;
    QPushButton* guardar_button = nullptr;
    QPushButton* cancelar_button = nullptr;

private:
    QGridLayout* grilla_ = nullptr;
};

}  // namespace pos
