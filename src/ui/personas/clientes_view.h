#pragma once
// Customer windows: the counter's customer picker and a customer's purchase history.

#include "core/personas/clientes.h"
#include "ui/comun/estilos.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

namespace pos {

class Db;
class Prompts;

class BuscarClienteDialog : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(const Cliente&)>;
    BuscarClienteDialog(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts, Callback callback);

    void load_data();
    void seleccionar();
    void cliente_ocasional();

    QLineEdit* buscar_entry = nullptr;
    QTreeWidget* lista = nullptr;

private:
    void elegir(const Cliente& c);
    Db& db_;
    Prompts& prompts_;
    Callback callback_;
    std::vector<Cliente> clientes_;
};

class HistorialComprasWindow : public QWidget {
    Q_OBJECT
public:
    HistorialComprasWindow(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts, int cliente_id,
                           const QString& nombre);
    void load_data();
    // Opens the detail window of the selected sale; nullptr when none opened.
    QWidget* abrir_detalle();

    QLabel* total_compras_label = nullptr;
    QLabel* monto_label = nullptr;
    QLabel* ultima_label = nullptr;
    QTreeWidget* lista = nullptr;

private:
    Db& db_;
    Paleta colors_;
    Prompts& prompts_;
    int cliente_id_;
    std::vector<VentaResumen> ventas_;
};

}  // namespace pos
