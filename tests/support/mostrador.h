#pragma once
// A counter on a temporary shop, with scripted boxes and a fake OS.

#include "fake_os.h"
#include "fixtures.h"
#include "pos_application.h"
#include "scripted_prompts.h"

#include <memory>

namespace pos::test {

struct Mostrador {
    TiendaTemporal tienda;
    ScriptedPrompts prompts;
    FakeOsServices os;
    std::unique_ptr<POSApplication> w;

    // Prepares the database (`antes` may add rows) and builds the window.
    explicit Mostrador(const std::function<void(TiendaTemporal&)>& antes = {}) {
        tienda.configurar_negocio();
        if (antes) antes(tienda);
        w = std::make_unique<POSApplication>(tienda.paths(), prompts, os);
    }
    void iniciar_sesion(const QString& nombre, const QString& rol) {
        w->current_cajero = Cajero{1, nombre, rol};
        w->apply_role_permissions();
    }
};

}  // namespace pos::test
