#pragma once
// The counter's own start: the window built, the login over it once it is on screen, the
// whole-file check after an unclean stop running behind it, the event loop.

#include "core/base/app_paths.h"

#include <QStringList>

#include <memory>

class QApplication;

namespace pos {

class Db;
class Prompts;
class OsServices;
class POSApplication;

// Opens the cashier login over the counter as soon as the window system has put the
// counter on screen (its first exposure), once. A counter that is never exposed (started
// minimised, a window manager that keeps it unmapped) still gets its login after
// `espera_maxima_ms`, so the program never sits there without a way in.
void programar_login(POSApplication& ventana, int espera_maxima_ms = 500);

// Builds the counter, opens the login as soon as the counter is on screen, starts
// the barcode focus timer and runs the event loop until the window goes away.
// `marcas_abandonadas` (a stop that was not clean, from abrir_tienda): the whole file is
// checked on a thread of its own at low priority while the cashier logs in and works; only
// a damaged file stops the counter, with the message a start gives.
int correr_mostrador(QApplication& app, const AppPaths& paths, std::unique_ptr<Db> conexion, Prompts& prompts,
                     OsServices& os, const QStringList& marcas_abandonadas = {});

}  // namespace pos
