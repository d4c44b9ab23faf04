#include "core/base/apertura.h"
#include "core/base/esquema.h"
#include "fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <csignal>

using namespace pos;

namespace {

QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void escribir(const QString& ruta, const QByteArray& contenido) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contenido);
}

QStringList respaldos(const AppPaths& paths) {
    return QDir(paths.backups_dir).entryList({QStringLiteral("pos_backup_*.db")}, QDir::Files);
}

// A configured shop whose articles fill many pages, closed.
AppPaths tienda_con_articulos(const QTemporaryDir& dir) {
    const AppPaths paths = AppPaths::desde(dir.path());
    TiendaAbierta t = abrir_tienda(paths);
    Transaccion tx(*t.db);
    t.db->exec(QStringLiteral("INSERT INTO configuracion (clave, valor) VALUES ('nombre_negocio', 'Kiosco')"));
    for (int i = 0; i < 3000; ++i) {
        t.db->exec(QStringLiteral("INSERT INTO articulos (codigo, descripcion, precio_unitario) VALUES (?, ?, 1)"),
                   {QString::number(i), QString(60, QChar('a' + i % 20))});
    }
    tx.commit();
    return paths;
}

}  // namespace

// A page damaged deep in the file passes the cheap checks of every start (header, size,
// schema, settings); after a stop that was not clean the whole file is read afterwards,
// through a backup copy, and the damage stops the till without a byte of the file changed.
TEST(AperturaDeLaTienda, AfterAnUncleanStopTheWholeFileIsCheckedThroughABackup) {
    enum class Marca { ninguna, abandonada, de_otra_en_marcha };
    struct Caso {
        const char* nombre;
        bool pagina_danada;
        Marca marca;
        bool abre;
        int respaldos_despues;
        bool marca_ajena_despues;  // a refused start leaves the stale mark for the next one to check again
    };
    const Caso casos[] = {
        {"cierre normal, base sana", false, Marca::ninguna, true, 0, false},
        {"cierre normal, página dañada: no se lee entera", true, Marca::ninguna, true, 0, false},
        {"parada sucia, base sana: queda la copia revisada", false, Marca::abandonada, true, 1, false},
        {"parada sucia, página dañada", true, Marca::abandonada, false, 0, true},
        {"marca de otra instancia en marcha", true, Marca::de_otra_en_marcha, true, 0, true},
    };
    for (const Caso& c : casos) {
        QTemporaryDir dir;
        const AppPaths paths = tienda_con_articulos(dir);
        QByteArray contenido = leer(paths.db_path);
        if (c.pagina_danada) {
            const int paginas = static_cast<int>(contenido.size() / 4096);
            contenido.replace((paginas / 2) * 4096, 4096, QByteArray(4096, '\xA5'));
            escribir(paths.db_path, contenido);
        }
        // A mark is abandoned when no process holds its lock.
        const QString ajena = MarcaDeUso::prefijo(paths) + QStringLiteral("424242");
        int bloqueo = -1;
        if (c.marca != Marca::ninguna) escribir(ajena, "424242\n");
        if (c.marca == Marca::de_otra_en_marcha) {
            bloqueo = ::open(QFile::encodeName(ajena).constData(), O_RDWR);
            ASSERT_EQ(::flock(bloqueo, LOCK_EX | LOCK_NB), 0);
        }

        testing::internal::CaptureStdout();
        try {
            TiendaAbierta t = abrir_tienda(paths);
            // The login never waits for the whole file: the counter checks it afterwards.
            EXPECT_EQ(respaldos(paths).size(), 0u) << c.nombre;
            revisar_tienda_entera(paths, t.marcas_abandonadas);
            EXPECT_TRUE(c.abre) << c.nombre;
            EXPECT_EQ(MarcaDeUso::abandonadas(paths), QStringList()) << c.nombre << ": its own mark is held";
        } catch (const FalloApertura& f) {
            EXPECT_FALSE(c.abre) << c.nombre << ": " << f.what();
            EXPECT_EQ(f.titulo(), "Base de datos dañada") << c.nombre;
            EXPECT_TRUE(QString::fromUtf8(f.what()).contains(paths.backups_dir)) << c.nombre;
            EXPECT_EQ(leer(paths.db_path), contenido) << c.nombre << ": a damaged file is never written";
        }
        testing::internal::GetCapturedStdout();
        if (bloqueo >= 0) ::close(bloqueo);
        EXPECT_EQ(respaldos(paths).size(), static_cast<size_t>(c.respaldos_despues)) << c.nombre;
        EXPECT_EQ(QFile::exists(ajena), c.marca_ajena_despues) << c.nombre;
        // A normal end takes its own mark away.
        const QStringList propias =
            QDir(dir.path()).entryList({QFileInfo(MarcaDeUso::prefijo(paths)).fileName() + "*"}, QDir::Files);
        EXPECT_EQ(propias.size(), c.marca_ajena_despues ? 1 : 0) << c.nombre;
    }
}

// The program itself, as the desktop runs it, in a shop folder of its own (a program that is
// not the installed one keeps its shop beside it). A logout or shutdown (SIGTERM) is a clean
// stop: the mark goes and the log says why, so the next start checks nothing. After kill -9
// the next start opens at once and the whole file is checked afterwards, at work: the copy
// appears in the backups folder and the mark left behind goes.
TEST(ParadaDelPrograma, ASignalIsACleanStopAndACrashIsCheckedAfterTheLogin) {
    QTemporaryDir dir;
    const AppPaths paths = tienda_con_articulos(dir);
    const QString programa = QDir(dir.path()).filePath(QStringLiteral("tolvane-pos"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVANE_POS_BIN), programa));
    const auto marcas = [&] {
        return QDir(dir.path()).entryList({QFileInfo(MarcaDeUso::prefijo(paths)).fileName() + "*"}, QDir::Files);
    };
    const auto esperar = [](const std::function<bool()>& listo, int ms) {
        QElapsedTimer reloj;
        reloj.start();
        while (!listo() && reloj.elapsed() < ms) QThread::msleep(50);
        return listo();
    };
    const auto arrancar = [&](QProcess& p) {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(entorno);
        p.start(programa, {});
        ASSERT_TRUE(p.waitForStarted());
        const QString propia = QFileInfo(MarcaDeUso::prefijo(paths)).fileName() + QString::number(p.processId());
        ASSERT_TRUE(esperar([&] { return marcas().contains(propia); }, 20000)) << "the program never opened the shop";
        QThread::msleep(1500);  // at the login
    };

    QProcess primera;
    arrancar(primera);
    ::kill(static_cast<pid_t>(primera.processId()), SIGTERM);
    ASSERT_TRUE(primera.waitForFinished(15000));
    EXPECT_EQ(primera.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(primera.exitCode(), 0);
    EXPECT_EQ(marcas(), QStringList());
    EXPECT_TRUE(QString::fromUtf8(leer(paths.log_path))
                    .contains(QStringLiteral("se cierra por una señal del sistema (SIGTERM")));

    QProcess segunda;
    arrancar(segunda);
    ::kill(static_cast<pid_t>(segunda.processId()), SIGKILL);
    ASSERT_TRUE(segunda.waitForFinished(15000));
    ASSERT_EQ(marcas().size(), 1);
    const QString abandonada = marcas().front();

    QProcess tercera;
    arrancar(tercera);
    EXPECT_TRUE(esperar([&] { return !marcas().contains(abandonada) && !respaldos(paths).isEmpty(); }, 30000))
        << "the whole file was not checked at work";
    EXPECT_EQ(tercera.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(tercera.processId()), SIGTERM);
    ASSERT_TRUE(tercera.waitForFinished(15000));
    EXPECT_EQ(tercera.exitCode(), 0);
    EXPECT_EQ(marcas(), QStringList());
}
