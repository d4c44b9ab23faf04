#include "core/base/respaldo.h"
#include "core/base/db.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace pos;
using pos::test::TiendaTemporal;

namespace {

const QDateTime MANANA_15_MARZO(QDate(2024, 3, 15), QTime(9, 30, 5));

QStringList archivos(const QString& carpeta) { return QDir(carpeta).entryList(QDir::Files | QDir::Hidden); }

// Opens a copy on its own and says whether SQLite finds it sound.
QString integridad(const QString& ruta) {
    Db copia(ruta, false);
    return copia.scalar("PRAGMA integrity_check").toString();
}

}  // namespace

TEST(Respaldo, NamedByDateThenDateAndTimeNeverOverwriting) {
    TiendaTemporal tienda;
    tienda.configurar_negocio("Kiosco Luz");
    QTemporaryDir destino;
    const QString primero = hacer_respaldo(tienda.db(), destino.path(), MANANA_15_MARZO);
    const QString segundo = hacer_respaldo(tienda.db(), destino.path(), MANANA_15_MARZO.addSecs(3600));
    const QString tercero = hacer_respaldo(tienda.db(), destino.path(), MANANA_15_MARZO.addSecs(3600));
    EXPECT_EQ(QFileInfo(primero).fileName(), "pos_backup_20240315.db");
    EXPECT_EQ(QFileInfo(segundo).fileName(), "pos_backup_20240315_103005.db");
    EXPECT_EQ(QFileInfo(tercero).fileName(), "pos_backup_20240315_103005_2.db");
    EXPECT_EQ(archivos(destino.path()),
              QStringList({"pos_backup_20240315.db", "pos_backup_20240315_103005.db", "pos_backup_20240315_103005_2.db"}));
    for (const QString& r : {primero, segundo, tercero}) {
        EXPECT_EQ(integridad(r), "ok");
        Db copia(r, false);
        EXPECT_EQ(copia.scalar("SELECT valor FROM configuracion WHERE clave = 'nombre_negocio'").toString(), "Kiosco Luz");
    }
    EXPECT_EQ(QFileInfo(ruta_respaldo(destino.path(), MANANA_15_MARZO.addDays(1))).fileName(), "pos_backup_20240316.db");
}

TEST(Respaldo, TakenWhileAnotherTillIsWritingHoldsWhatWasCommitted) {
    TiendaTemporal tienda;
    tienda.agregar_articulo("779001", "A1", "Yerba 1 kg", 4500, 12);
    Db otra_caja(tienda.db_path());
    otra_caja.begin_immediate();
    otra_caja.exec("INSERT INTO articulos (codigo, descripcion, precio_unitario) VALUES ('A2', 'A medio vender', 1)");
    otra_caja.exec("UPDATE articulos SET stock = 0 WHERE codigo = 'A1'");

    QTemporaryDir destino;
    const QString ruta = hacer_respaldo(tienda.db(), destino.path(), MANANA_15_MARZO);
    otra_caja.commit();

    EXPECT_EQ(integridad(ruta), "ok");
    Db copia(ruta, false);
    EXPECT_EQ(copia.scalar("SELECT COUNT(*) FROM articulos").toInt(), 1);
    EXPECT_EQ(copia.scalar("SELECT stock FROM articulos WHERE codigo = 'A1'").toDouble(), 12.0);
    EXPECT_FALSE(tienda.db().en_transaccion());
}

TEST(Respaldo, AFailedCopyReportsWhyAndLeavesNothingBehind) {
    TiendaTemporal tienda;
    // Enough rows that the copy spans many pages.
    Db& db = tienda.db();
    for (int i = 0; i < 3000; ++i) {
        db.exec("INSERT INTO articulos (codigo, descripcion, precio_unitario) VALUES (?, ?, 1)",
                {QString::number(i), QString(60, QChar('x' - i % 20))});
    }
    db.commit();

    struct Caso {
        const char* nombre;
        std::function<QString(const QString& carpeta)> preparar;  // returns the folder to use
        std::function<void()> deshacer;
    };
    rlimit limite_original{};
    getrlimit(RLIMIT_FSIZE, &limite_original);
    const Caso casos[] = {
        {"carpeta inexistente", [](const QString& c) { return c + "/no/existe"; }, [] {}},
        {"ruta que es un archivo",
         [](const QString& c) {
             QFile f(c + "/un_archivo");
             f.open(QIODevice::WriteOnly);
             return f.fileName();
         },
         [] {}},
        {"carpeta sin permiso de escritura",
         [](const QString& c) {
             QFile::setPermissions(c, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return c;
         },
         [] {}},
        // The disk fills up half-way through the copy: the partial file must go.
        {"disco lleno a mitad de la copia",
         [&](const QString& c) {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit chico = limite_original;
             chico.rlim_cur = 64 * 1024;
             setrlimit(RLIMIT_FSIZE, &chico);
             return c;
         },
         [&] { setrlimit(RLIMIT_FSIZE, &limite_original); }},
    };
    for (const auto& c : casos) {
        if (QString(c.nombre) == "carpeta sin permiso de escritura" && geteuid() == 0) continue;  // root writes anyway
        QTemporaryDir destino;
        const QString carpeta = c.preparar(destino.path());
        const QStringList antes = archivos(destino.path());
        try {
            hacer_respaldo(db, carpeta, MANANA_15_MARZO);
            ADD_FAILURE() << c.nombre << ": the copy did not fail";
        } catch (const std::exception& e) {
            EXPECT_STRNE(e.what(), "") << c.nombre;
        }
        c.deshacer();
        QFile::setPermissions(destino.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(archivos(destino.path()), antes) << c.nombre;
        EXPECT_FALSE(db.en_transaccion()) << c.nombre;
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM articulos").toInt(), 3000);
}
