#pragma once
// The cashier list: add, edit and delete cashiers.

#include "core/caja/caja.h"
#include "ui/comun/manager_window.h"

#include <functional>
#include <optional>

namespace pos {

class CajerosManagerWindow : public ManagerWindow {
    Q_OBJECT
public:
    // `cajero_en_sesion`: the cashier logged in on this till, who cannot be deleted.
    using CajeroEnSesion = std::function<std::optional<int>()>;
    CajerosManagerWindow(QWidget* parent, const Contexto& ctx, CajeroEnSesion cajero_en_sesion);
    void load_data() override;
    QWidget* open_new_form() override;
    QWidget* open_edit_form() override;
    void delete_item() override;

    TablaModelo<Cajero>* modelo = nullptr;

private:
    const Cajero* seleccionado(const QString& aviso);
    CajeroEnSesion cajero_en_sesion_;
};

}  // namespace pos
