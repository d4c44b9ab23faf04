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
class POSApplication;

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
