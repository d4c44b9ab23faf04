#pragma once
// A counter on a temporary shop, with scripted boxes and a fake OS.

#include "core/base/apertura.h"
#include "fake_os.h"
#include "fixtures.h"
#include "scripted_prompts.h"
#include "ui/mostrador/pos_application.h"
#include "ui/mostrador/ventanas_de_gestion.h"

#include <memory>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace pos::test {

// The child of `padre` named `nombre` (any name when empty), found as a user's tool would;
// a test failure when there is none.
template <typename T>
T* hijo(const QObject& padre, const QString& nombre) {
    T* x = padre.findChild<T*>(nombre);
    if (!x)
        ADD_FAILURE() << padre.metaObject()->className() << " has no " << T::staticMetaObject.className() << " named "
                      << nombre.toStdString();
    return x;
}

// The counter's widgets, found by their object names as a user's tool would.
struct Pantalla {
    explicit Pantalla(POSApplication& w);
    QLineEdit* barcode_entry;
    QLineEdit* qty_entry;
    QComboBox* price_list_combo;
    QTreeView* cart_tree;
    QLabel* subtotal_value;
    QLabel* adjust_caption;
    QLabel* adjust_value;
    QLabel* total_value;
    QPushButton* pay_button;
    QGroupBox* department_group;
    QList<QPushButton*> department_buttons;
    QLabel* date_label;
    QComboBox* voucher_type_combo;
    QLabel* voucher_number_label;
    QLabel* client_name_label;
    QLabel* client_cuit_label;
    QLabel* client_address_label;
    QLabel* client_phone_label;
    QLabel* client_town_label;
    QLabel* client_iva_label;
    QLabel* status_caja_label;
    QLabel* status_cajero_label;
    QLabel* status_db_label;
    QLabel* status_version_label;
    QMenuBar* _menubar;
    QMap<QString, QMenu*> menus;
};
inline Pantalla ui(POSApplication& w) { return Pantalla(w); }
inline Pantalla ui(POSApplication* w) { return Pantalla(*w); }

struct Mostrador {
    TiendaTemporal tienda;
    ScriptedPrompts prompts;
    FakeOsServices os;
    std::unique_ptr<POSApplication> w;

    // Prepares the database (`antes` may add rows) and builds the window.
    explicit Mostrador(const std::function<void(TiendaTemporal&)>& antes = {}) {
        tienda.configurar_negocio();
        if (antes) antes(tienda);
        w = std::make_unique<POSApplication>(abrir_tienda(tienda.paths()).db, tienda.paths(), prompts, os);
    }
    void iniciar_sesion(const QString& nombre, const QString& rol) {
        w->fijar_sesion(Cajero{1, nombre, rol}, w->current_caja_id());
    }
};

// The texts of row `fila` of a list, one per column, as the list shows them.
QStringList textos_fila(const QAbstractItemView* lista, int fila);
// Makes row `fila` of a list the current and selected one, as a click would.
void elegir_fila(QAbstractItemView* lista, int fila);
// How many rows a list shows.
int filas_de(const QAbstractItemView* lista);

// The visible window of type T among `padre`'s children (the one a test just opened), if any.
template <typename T>
T* abierta(QWidget* padre) {
    for (T* w : padre->findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}

}  // namespace pos::test
