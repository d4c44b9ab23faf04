#pragma once
// The program's entry sequence, shared by the three executables.

#include "core/base/app_paths.h"

class QApplication;

namespace pos {

class Prompts;
class OsServices;

// Sends standard output and error to the log file; failures are ignored.
void redirigir_salida(const QString& log_path);

// Builds the counter, schedules the login 100 ms after the loop starts, starts
// the barcode focus timer and runs the event loop until the window goes away.
int correr_mostrador(QApplication& app, const AppPaths& paths, Prompts& prompts, OsServices& os);

}  // namespace pos
