#include "mostrador.h"

#include <gtest/gtest.h>

namespace pos::test {

Pantalla::Pantalla(POSApplication& w)
    : barcode_entry(hijo<QLineEdit>(w, "barcode_entry")),
      qty_entry(hijo<QLineEdit>(w, "qty_entry")),
      price_list_combo(hijo<QComboBox>(w, "price_list_combo")),
      cart_tree(hijo<QTreeView>(w, "cart_tree")),
      subtotal_value(hijo<QLabel>(w, "subtotal_value")),
      adjust_caption(hijo<QLabel>(w, "adjust_caption")),
      adjust_value(hijo<QLabel>(w, "adjust_value")),
      total_value(hijo<QLabel>(w, "total_value")),
      pay_button(hijo<QPushButton>(w, "pay_button")),
      department_group(hijo<QGroupBox>(w, "department_group")),
      date_label(hijo<QLabel>(w, "date_label")),
      voucher_type_combo(hijo<QComboBox>(w, "voucher_type_combo")),
      voucher_number_label(hijo<QLabel>(w, "voucher_number_label")),
      client_name_label(hijo<QLabel>(w, "client_name_label")),
      client_cuit_label(hijo<QLabel>(w, "client_cuit_label")),
      client_address_label(hijo<QLabel>(w, "client_address_label")),
      client_phone_label(hijo<QLabel>(w, "client_phone_label")),
      client_town_label(hijo<QLabel>(w, "client_town_label")),
      client_iva_label(hijo<QLabel>(w, "client_iva_label")),
      status_caja_label(hijo<QLabel>(w, "status_caja_label")),
      status_cajero_label(hijo<QLabel>(w, "status_cajero_label")),
      status_db_label(hijo<QLabel>(w, "status_db_label")),
      status_version_label(hijo<QLabel>(w, "status_version_label")),
      _menubar(w.menuBar()) {
    if (department_group) department_buttons = department_group->findChildren<QPushButton*>();
    for (QAction* a : _menubar->actions()) {
        if (a->menu()) menus.insert(QString(a->text()).remove('&'), a->menu());
    }
}

QStringList textos_fila(const QAbstractItemView* lista, int fila) {
    QStringList textos;
    const QAbstractItemModel* m = lista->model();
    for (int c = 0; c < m->columnCount(); ++c) textos << m->index(fila, c).data().toString();
    return textos;
}

void elegir_fila(QAbstractItemView* lista, int fila) { lista->setCurrentIndex(lista->model()->index(fila, 0)); }

int filas_de(const QAbstractItemView* lista) { return lista->model()->rowCount(); }

}  // namespace pos::test
