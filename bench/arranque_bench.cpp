// Start-up and memory on the year-sized shop (tienda.h), as real processes:
//   BM_ArranqueHastaLogin   from starting a process to the login dialog on screen: the same
//                           entry steps as tolvane-pos (first-run check, counter built with the
//                           database opened and brought up to date, counter shown, login opened
//                           as soon as the counter is on screen); only the log file is left out
//   BM_MemoriaResidente     resident size (VmRSS) of that process once the login is on screen,
//                           after opening the article search on the whole catalogue, and after
//                           opening the article manager
//   BM_RevisionArchivo      of the start-up, the file check every start makes (header, size,
//                           schema, settings: its cost does not grow with the shop)
//   BM_ArranqueTiendaNueva  the same start on a shop just made (a supervisor, nothing sold): what
//                           the two below are compared with
//   BM_ArranqueTrasSigterm  a start of the year shop right after a till on it was stopped with
//                           SIGTERM (a shutdown), in times the new shop's start too
//   BM_ArranqueTrasKill9    likewise after kill -9 (a power cut): its whole-file check runs
//                           after the login, so the login must not wait for it
// The benchmark starts itself as the till ("--caja <folder> [--memoria | --quedarse]") on a copy
// of the cached shop; one start is made first, untimed, so that the file is in the page cache.
// Run: ./build/bin/bench_arranque   (QT_QPA_PLATFORM decides the window system; offscreen when unset)
#include "core/base/app_paths.h"
#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "tienda.h"
#include "ui/arranque/arranque.h"
#include "ui/arranque/first_run.h"
#include "ui/arranque/system_os_services.h"
#include "ui/caja/caja_view.h"
#include "ui/comun/prompts.h"
#include "ui/mostrador/correr_mostrador.h"
#include "ui/mostrador/pos_application.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <csignal>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// ------------------------------------------------------------------ the till

double vm_rss_mb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& linea : f.readAll().split('\n'))
        if (linea.startsWith("VmRSS:")) return linea.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void informar(const char* que, double valor) {
    std::printf("@%s %.3f\n", que, valor);
    std::fflush(stdout);
}

// Watches for the login dialog; once it is on screen, says so and ends the till (after
// opening the article windows when memory is measured).
class Vigia : public QObject {
public:
    // `quedarse`: the till stays at its login until it is stopped from outside.
    Vigia(bool memoria, bool quedarse) : memoria_(memoria), quedarse_(quedarse) {}

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (!login_ && evento->type() == QEvent::Show) {
            if (auto* d = qobject_cast<pos::LoginCajeroDialog*>(objeto)) {
                login_ = d;
                d->winId();
                d->windowHandle()->installEventFilter(this);
                if (d->windowHandle()->isExposed()) en_pantalla();
            }
        } else if (login_ && !visto_ && evento->type() == QEvent::Expose && objeto == login_->windowHandle() &&
                   login_->windowHandle()->isExposed()) {
            en_pantalla();
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    void en_pantalla() {
        visto_ = true;
        informar("login", 0);
        informar("rss_arranque", vm_rss_mb());
        if (quedarse_) return;
        if (!memoria_) {
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            return;
        }
        QTimer::singleShot(0, this, [this] {
            auto* mostrador = qobject_cast<pos::POSApplication*>(login_->parentWidget());
            login_->hide();
            if (QWidget* busqueda = mostrador->open_search_item_window()) {
                QCoreApplication::processEvents();
                informar("rss_busqueda", vm_rss_mb());
                busqueda->close();
                QCoreApplication::processEvents();
            }
            if (QWidget* gestion = mostrador->open_articulos_manager()) {
                QCoreApplication::processEvents();
                informar("rss_gestion", vm_rss_mb());
                gestion->close();
            }
            QCoreApplication::exit(0);
        });
    }

    bool memoria_;
    bool quedarse_;
    QWidget* login_ = nullptr;
    bool visto_ = false;
};

int correr_caja(int argc, char** argv, const QString& carpeta, bool memoria, bool quedarse) {
    pos::AplicacionSegura app(argc, argv);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const pos::AppPaths paths = pos::AppPaths::desde(carpeta);
    pos::QtPrompts prompts;
    app.set_prompts(&prompts);
    pos::SystemOsServices os;
    Vigia vigia(memoria, quedarse);
    app.installEventFilter(&vigia);
    pos::detener_con_senales(app);
    pos::Arranque arranque = pos::ensure_first_run(paths, prompts);
    if (arranque.salida) return *arranque.salida;
    return pos::correr_mostrador(app, paths, std::move(arranque.tienda.db), prompts, os,
                                 arranque.tienda.marcas_abandonadas);
}

// ------------------------------------------------------------------ the benchmark

struct Carpeta {
    QTemporaryDir dir{
        (QDir().mkpath(QStringLiteral(TOLVANE_BENCH_DATA)), QStringLiteral(TOLVANE_BENCH_DATA "/arranque-XXXXXX"))};
    Carpeta() {
        double segundos = 0;
        const QString cache = pos::bench::tienda_anual(QStringLiteral(TOLVANE_BENCH_DATA), {}, &segundos);
        if (segundos > 0) std::fprintf(stderr, "Tienda generada en %.1f s: %s\n", segundos, qPrintable(cache));
        const QString ruta = QDir(dir.path()).filePath(QStringLiteral("pos_database.db"));
        if (!QFile::copy(cache, ruta)) throw std::runtime_error("no se pudo copiar la tienda");
        QFile(ruta).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        pos::Db db(ruta);
        pos::Transaccion tx(db);
        pos::guardar_config(db, {{QStringLiteral("nombre_negocio"), QStringLiteral("Almacén La Quendralina")}});
        tx.commit();
    }
};

Carpeta& carpeta() {
    static Carpeta c;
    return c;
}

// A shop just made, as the wizard leaves it: a name and a supervisor, nothing sold.
struct CarpetaNueva {
    QTemporaryDir dir{
        (QDir().mkpath(QStringLiteral(TOLVANE_BENCH_DATA)), QStringLiteral(TOLVANE_BENCH_DATA "/nueva-XXXXXX"))};
    CarpetaNueva() {
        const QString ruta = QDir(dir.path()).filePath(QStringLiteral("pos_database.db"));
        pos::_crear_bd_vacia(ruta);
        pos::Db db(ruta);
        pos::ejecutar_pasos_arranque(db, QStringLiteral("1234"));
        pos::Transaccion tx(db);
        pos::guardar_config(db, {{QStringLiteral("nombre_negocio"), QStringLiteral("Almacén Recién Abierto")}});
        tx.commit();
    }
};

double cpu_hijos_ms() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

struct Salida {
    double segundos_hasta_login = -1;
    double cpu_ms = 0;  // the till's processor time, start to end (its exit is a small part)
    QMap<QString, double> valores;
};

// Starts one till on `tienda` (the year shop when empty) and reads its report lines until it ends.
Salida una_caja(bool memoria, const QString& tienda = {}) {
    QStringList args = {QStringLiteral("--caja"), tienda.isEmpty() ? carpeta().dir.path() : tienda};
    if (memoria) args << QStringLiteral("--memoria");
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Salida s;
    QByteArray pendiente;
    const double cpu_antes = cpu_hijos_ms();
    QElapsedTimer reloj;
    reloj.start();
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForStarted(10000)) throw std::runtime_error("no arrancó la caja");
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        if (p.bytesAvailable() == 0 && !p.waitForReadyRead(30000)) {
            if (p.state() == QProcess::NotRunning) break;
            throw std::runtime_error("la caja no respondió en 30 s");
        }
        pendiente += p.readAll();
        int fin;
        while ((fin = pendiente.indexOf('\n')) >= 0) {
            const QByteArray linea = pendiente.left(fin);
            pendiente.remove(0, fin + 1);
            if (!linea.startsWith('@')) continue;
            const QList<QByteArray> partes = linea.mid(1).split(' ');
            if (partes.value(0) == "login") s.segundos_hasta_login = reloj.nsecsElapsed() / 1e9;
            s.valores[QString::fromLatin1(partes.value(0))] = partes.value(1).toDouble();
        }
    }
    p.waitForFinished(30000);
    s.cpu_ms = cpu_hijos_ms() - cpu_antes;
    if (s.segundos_hasta_login < 0) throw std::runtime_error("la caja terminó sin mostrar el ingreso");
    return s;
}

void BM_ArranqueHastaLogin(benchmark::State& state) {
    carpeta();
    una_caja(false);  // page cache warm, start-up steps already applied once
    double cpu = 0;
    for (auto _ : state) {
        const Salida s = una_caja(false);
        state.SetIterationTime(s.segundos_hasta_login);
        cpu += s.cpu_ms;
    }
    state.counters["cpu_proceso_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.SetLabel(("plataforma " + qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("xcb"))).toStdString());
}
BENCHMARK(BM_ArranqueHastaLogin)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// A till on the year shop left at its login, then stopped with `senal`.
void caja_detenida_con(int senal) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--caja"), carpeta().dir.path(), QStringLiteral("--quedarse")});
    if (!p.waitForStarted(10000)) throw std::runtime_error("no arrancó la caja");
    QByteArray salida;
    while (!salida.contains("@login")) {
        if (!p.waitForReadyRead(30000)) throw std::runtime_error("la caja no llegó al ingreso");
        salida += p.readAll();
    }
    ::kill(static_cast<pid_t>(p.processId()), senal);
    if (!p.waitForFinished(30000)) throw std::runtime_error("la caja no terminó");
}

double arranque_tienda_nueva() {
    static const double segundos = [] {
        static CarpetaNueva nueva;
        una_caja(false, nueva.dir.path());
        double suma = 0;
        for (int i = 0; i < 5; ++i) suma += una_caja(false, nueva.dir.path()).segundos_hasta_login;
        return suma / 5;
    }();
    return segundos;
}

void BM_ArranqueTiendaNueva(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(arranque_tienda_nueva());
}
BENCHMARK(BM_ArranqueTiendaNueva)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void arranque_tras(benchmark::State& state, int senal) {
    carpeta();
    una_caja(false);
    double suma = 0;
    for (auto _ : state) {
        state.PauseTiming();
        caja_detenida_con(senal);
        state.ResumeTiming();
        const Salida s = una_caja(false);
        state.SetIterationTime(s.segundos_hasta_login);
        suma += s.segundos_hasta_login;
    }
    state.counters["veces_nueva"] = suma / static_cast<double>(state.iterations()) / arranque_tienda_nueva();
}
void BM_ArranqueTrasSigterm(benchmark::State& state) { arranque_tras(state, SIGTERM); }
BENCHMARK(BM_ArranqueTrasSigterm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
void BM_ArranqueTrasKill9(benchmark::State& state) { arranque_tras(state, SIGKILL); }
BENCHMARK(BM_ArranqueTrasKill9)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_MemoriaResidente(benchmark::State& state) {
    carpeta();
    Salida s;
    for (auto _ : state) s = una_caja(true);
    state.counters["rss_arranque_mb"] = s.valores.value(QStringLiteral("rss_arranque"));
    state.counters["rss_busqueda_mb"] = s.valores.value(QStringLiteral("rss_busqueda"));
    state.counters["rss_gestion_mb"] = s.valores.value(QStringLiteral("rss_gestion"));
}
BENCHMARK(BM_MemoriaResidente)->Unit(benchmark::kMillisecond)->Iterations(1);

// The file check of every start, which keeps a damaged database from being written to
// (in this process, on the same copy).
void BM_RevisionArchivo(benchmark::State& state) {
    const QString ruta = QDir(carpeta().dir.path()).filePath(QStringLiteral("pos_database.db"));
    for (auto _ : state) benchmark::DoNotOptimize(pos::revisar_archivo_bd(ruta));
    state.SetLabel(std::to_string(QFileInfo(ruta).size() >> 20) + " MiB");
}
BENCHMARK(BM_RevisionArchivo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--caja") == 0) {
        const bool memoria = argc >= 4 && std::strcmp(argv[3], "--memoria") == 0;
        const bool quedarse = argc >= 4 && std::strcmp(argv[3], "--quedarse") == 0;
        return correr_caja(argc, argv, QString::fromLocal8Bit(argv[2]), memoria, quedarse);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
