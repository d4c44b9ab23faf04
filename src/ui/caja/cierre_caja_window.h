#pragma once
// Closing the register: the Z summary, the cash counted against the cash expected, and
// the closing itself with its Z file.

#include "core/base/configuracion.h"
#include "core/caja/caja.h"
#include "ui/comun/estilos.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace pos {

class Db;
class Prompts;

class CierreCajaWindow : public QWidget {
    Q_OBJECT
public:
    using OnClosed = std::function<void(const CierreCaja&, const std::optional<QString>& ruta)>;
    CierreCajaWindow(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts, const ConfigMap& config,
                     int caja_id, const QString& base_dir, OnClosed on_closed);
    void actualizar_diferencia();
    // Reads the register's summary again; true (and the figures on screen updated) when
    // sales arrived since the window opened.
    bool refrescar_resumen();
    bool cerrar();

    QLineEdit* declarado_entry = nullptr;
    // "Contar billetes…": the count by bill and coin whose total fills the declared cash.
    QWidget* contar_billetes();
    QLabel* diferencia_label = nullptr;
    std::optional<ResumenZ> resumen;

private:
    Db& db_;
    Paleta colors_;
    Prompts& prompts_;
    ConfigMap config_;
    int caja_id_;
    QString base_dir_;
    OnClosed on_closed_;
};

}  // namespace pos
