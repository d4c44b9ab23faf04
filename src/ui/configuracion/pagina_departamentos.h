#pragma once
// Settings tab "Departamentos": the departments in the order the counter shows them,
// added, renamed, deleted and moved here. They are rows of their own table, not settings:
// the counter takes them up when the window closes.

#include "core/catalogo/departamentos.h"
#include "ui/comun/tabla_modelo.h"
#include "ui/configuracion/pagina_configuracion.h"

#include <optional>

class QListView;

namespace pos {

class PaginaDepartamentos : public PaginaConfiguracion {
    Q_OBJECT
public:
    // One entry of the list: the department and whether the counter shows it.
    struct FilaDepartamento {
        Departamento departamento;
        bool en_mostrador = false;
    };

    explicit PaginaDepartamentos(const Contexto& ctx);
    QString titulo() const override;
    QWidget* campo_inicial() const override;

    // Reads the list again; with an id, that department is selected and shown.
    void load_departamentos(std::optional<int> seleccionar = std::nullopt);
    // Each action reports its own outcome in a box; true when something was stored.
    bool _agregar_departamento();
    bool _renombrar_departamento();
    bool _eliminar_departamento();
    bool _mover_departamento(int paso);

private:
    // The selected department; without one, a warning and null.
    const Departamento* seleccionado();
    std::optional<QString> _pedir_texto(const QString& titulo, const QString& etiqueta, const QString& valor_inicial);

    QListView* departamentos_list_ = nullptr;
    TablaModelo<FilaDepartamento>* departamentos_modelo_ = nullptr;
};

}  // namespace pos
