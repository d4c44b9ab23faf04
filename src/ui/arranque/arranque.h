#pragma once
// The program's entry sequence, shared by the three executables.

#include "core/base/app_paths.h"

#include <QApplication>

#include <memory>

class QLabel;

namespace pos {

class Db;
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

// What the waiting notice says while the database is opened.
inline constexpr const char* TEXTO_ESPERA_BASE =
    "Abriendo la base de datos…\nSi otra caja la está usando, puede demorar unos segundos.";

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

// SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, systemctl) end the program as "Salir" does:
// every event loop ends, windows close without asking, the open unit of work is rolled back,
// the in-use mark goes, and the log says which signal stopped it. The desktop session's end
// reaches the program as one of these. Call once, after the application exists.
void detener_con_senales(QApplication& app);
// A stop signal arrived: whatever was about to start does not.
bool detencion_pedida();

}  // namespace pos
