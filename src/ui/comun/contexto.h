#pragma once
// What every window of the program receives: the shared connection, the seams to the
// user and the operating system, the palette, the settings and the shop's folders.
// The main window owns all of them for the whole run; a window only borrows them.

#include "core/base/app_paths.h"
#include "core/base/configuracion.h"
#include "ui/comun/estilos.h"

namespace pos {

class Db;
class OsServices;
class Prompts;
class SesionCaja;
class Autorizador;

struct Contexto {
    Db& db;
    Prompts& prompts;
    OsServices& os;
    const Paleta& colors;
    const ConfigMap& config;  // the main window's settings, reloaded in place
    const AppPaths& paths;
    // Who sells on this till and into which register (money taken at a window goes there);
    // nullptr for a window opened outside the counter.
    const SesionCaja* sesion = nullptr;
    // Asks a supervisor's approval where the cashier's role needs it (see autorizacion.h);
    // nullptr outside the counter.
    Autorizador* autorizador = nullptr;

    QString simbolo() const { return simbolo_moneda(config); }
    QColor color(const char* rol) const { return colors.value(QLatin1String(rol)); }
};

}  // namespace pos
