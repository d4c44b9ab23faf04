#pragma once
// The program's entry sequence, shared by the three executables.

#include "core/base/app_paths.h"

#include <QApplication>

#include <memory>

class QLabel;

namespace pos {

class Prompts;
class OsServices;

// The program's application object with a last-resort guard: a failure that escapes an
// event handler is logged and shown in an error box instead of ending the process.
// Numbers shown by Qt widgets follow the C locale, like every number the program writes.
class AplicacionSegura : public QApplication {
public:
    AplicacionSegura(int& argc, char** argv);
    void set_prompts(Prompts* prompts) { prompts_ = prompts; }
    bool notify(QObject* receptor, QEvent* evento) override;

private:
    Prompts* prompts_ = nullptr;
};

// A small window saying the program is opening (or waiting for) the database, shown while
// the start-up blocks; another till's lock can hold it for a while.
class AvisoEspera {
public:
    explicit AvisoEspera(const QString& texto);
    ~AvisoEspera();

private:
    std::unique_ptr<QLabel> ventana_;
};

// Sends standard output and error to the log file; failures are ignored.
void redirigir_salida(const QString& log_path);

// Builds the counter, schedules the login 100 ms after the loop starts, starts
// the barcode focus timer and runs the event loop until the window goes away.
int correr_mostrador(QApplication& app, const AppPaths& paths, Prompts& prompts, OsServices& os);

}  // namespace pos
