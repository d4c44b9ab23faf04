#pragma once
// First start: folders, empty database, and the setup wizard.

#include "core/base/app_paths.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace pos {

class Prompts;

// The setup wizard that runs before the counter exists, in its own window and
// event loop. (Named without the leading underscore the shop's other code
// uses for internal classes: that spelling is reserved in C++.)
class AsistenteInicial : public QWidget {
    Q_OBJECT

public:
    enum class Resultado { Guardado, Salir };

    AsistenteInicial(const QString& db_path, Prompts& prompts, QWidget* parent = nullptr);
    // Shows the window and waits until it is saved or abandoned.
    Resultado run();

    // Steps the buttons run; public so tests can press them.
    bool _guardar();
    bool _cancelar();

    QLineEdit* nombre_entry = nullptr;
    QLineEdit* cuit_entry = nullptr;
    QLineEdit* domicilio_entry = nullptr;
    QLineEdit* telefono_entry = nullptr;
    QLineEdit* supervisor_entry = nullptr;
    QLineEdit* pin_entry = nullptr;
    QLineEdit* pin2_entry = nullptr;
    QCheckBox* fiscal_check = nullptr;
    QLineEdit* fiscal_cuit_entry = nullptr;
    QLineEdit* fiscal_pv_entry = nullptr;
    QLineEdit* fiscal_cert_entry = nullptr;
    QLineEdit* fiscal_key_entry = nullptr;
    QPushButton* cancelar_button = nullptr;
    QPushButton* crear_button = nullptr;

    std::optional<Resultado> resultado() const { return resultado_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct DatosFiscales {
        QString activo, cuit, punto_venta, cert, key;
    };
    std::optional<DatosFiscales> _recolectar_fiscal();
    void _elegir_archivo(QLineEdit* destino);
    void terminar(Resultado r);

    QString db_path_;
    Prompts& prompts_;
    std::optional<Resultado> resultado_;
};

// Makes sure the program can start. Returns the exit status when the process
// must end here (1: the database could not be created; 0: the user left the
// wizard), or nullopt to go on to the counter.
std::optional<int> ensure_first_run(const AppPaths& paths, Prompts& prompts);

}  // namespace pos
