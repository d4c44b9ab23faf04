#pragma once
// Settings tab "Backup": where the shop's files are, and a copy of the database into a
// folder the supervisor chooses.

#include "ui/configuracion/pagina_configuracion.h"

#include <optional>

class QPushButton;

namespace pos {

class PaginaBackup : public PaginaConfiguracion {
    Q_OBJECT
public:
    explicit PaginaBackup(const Contexto& ctx);
    QString titulo() const override;
    QWidget* campo_inicial() const override;

    // Reports its own outcome in a box; the path of the copy, or nothing when there is none.
    std::optional<QString> _hacer_backup();

private:
    QPushButton* backup_button_ = nullptr;
};

}  // namespace pos
