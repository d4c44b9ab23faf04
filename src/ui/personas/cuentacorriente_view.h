#pragma once
// An account's statement and the payment dialog.

#include "core/personas/cuentacorriente.h"
#include "ui/comun/estilos.h"
#include "ui/comun/tabla_modelo.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeView;

namespace pos {

class Db;
class Prompts;
class SesionCaja;

class CuentaCorrienteWindow : public QWidget {
    Q_OBJECT
public:
    CuentaCorrienteWindow(QWidget* parent, Db& db, Prompts& prompts, const QString& entidad_tipo, int entidad_id,
                          const QString& nombre, const Paleta& colors = {},
                          const QString& simbolo = QStringLiteral("$"), const SesionCaja* sesion = nullptr);
    void load_data();
    // Opens "Registrar pago"; nullptr when the account owes nothing.
    QWidget* registrar_pago();

    QLabel* saldo_label = nullptr;
    QTreeView* lista = nullptr;
    TablaModelo<MovimientoCtaCte>* modelo = nullptr;

private:
    Db& db_;
    Prompts& prompts_;
    QString entidad_tipo_;
    int entidad_id_;
    QString simbolo_;
    const SesionCaja* sesion_;
};

class RegistrarPagoDialog : public QWidget {
    Q_OBJECT
public:
    // `caja_id`, `cajero_id`: the till's open register and its cashier; cash goes through
    // that drawer and is refused without one.
    RegistrarPagoDialog(CuentaCorrienteWindow* parent, Db& db, Prompts& prompts, const QString& entidad_tipo,
                        int entidad_id, double saldo, const QString& simbolo, std::optional<int> caja_id = {},
                        std::optional<int> cajero_id = {});
    bool confirmar();
    QLineEdit* importe_entry = nullptr;
    QComboBox* medio_combo = nullptr;  // Efectivo, Tarjeta, Transferencia

private:
    CuentaCorrienteWindow* cuenta_;
    Db& db_;
    Prompts& prompts_;
    QString entidad_tipo_;
    int entidad_id_;
    double saldo_;
    std::optional<int> caja_id_;
    std::optional<int> cajero_id_;
};

}  // namespace pos
