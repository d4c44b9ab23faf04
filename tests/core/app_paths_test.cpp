#include "core/base/app_paths.h"
#include "fixtures.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace pos;
using pos::test::TiendaTemporal;

TEST(RutaDeLaBase, StartupFileRules) {
    TiendaTemporal tienda;
    const QString local = QDir(tienda.dir()).filePath("pos_database.db");
    QDir(tienda.dir()).mkpath("compartida");
    const QString compartida = QDir(tienda.dir()).filePath("compartida/pos.db");

    struct Caso {
        const char* nombre;
        std::optional<QByteArray> ini;  // nullopt: no file
        QString esperado;
    };
    const Caso casos[] = {
        {"sin archivo", std::nullopt, local},
        {"ruta en carpeta existente", "[database]\npath = " + compartida.toUtf8() + "\n", compartida},
        {"ruta con blancos", "[database]\npath =   " + compartida.toUtf8() + "   \n", compartida},
        {"ruta vacía", "[database]\npath =\n", local},
        {"sin sección", "[otra]\npath = " + compartida.toUtf8() + "\n", local},
        // Never a silent fall-back to the local file: start-up refuses an unreachable share.
        {"carpeta inexistente", "[database]\npath = /no/existe/pos.db\n", QStringLiteral("/no/existe/pos.db")},
        {"archivo mal formado", "esto no es un ini\n", local},
        {"porcentaje suelto", "[database]\npath = " + compartida.toUtf8() + "%\n", local},
        {"clave fuera de sección", "path = " + compartida.toUtf8() + "\n", local},
        {"nombre sin carpeta", "[database]\npath = otra.db\n", QStringLiteral("otra.db")},
        {"comentarios y mayúsculas", "; nota\n# otra\n[database]\nPATH: " + compartida.toUtf8() + "\n", compartida},
    };
    for (const auto& c : casos) {
        QFile::remove(QDir(tienda.dir()).filePath("pos_config.ini"));
        if (c.ini) tienda.escribir("pos_config.ini", *c.ini);
        EXPECT_EQ(_leer_db_path_configurado(tienda.dir()), c.esperado) << c.nombre;
    }
}

TEST(RutaDeLaBase, OutputFoldersStayBesideTheProgram) {
    TiendaTemporal tienda;
    QDir(tienda.dir()).mkpath("red");
    tienda.escribir("pos_config.ini", "[database]\npath = " + QDir(tienda.dir()).filePath("red/x.db").toUtf8());
    const AppPaths p = AppPaths::desde(tienda.dir());
    EXPECT_EQ(p.db_path, QDir(tienda.dir()).filePath("red/x.db"));
    EXPECT_FALSE(p.db_inalcanzable);
    tienda.escribir("pos_config.ini", "[database]\npath = " + QDir(tienda.dir()).filePath("caida/x.db").toUtf8());
    EXPECT_TRUE(AppPaths::desde(tienda.dir()).db_inalcanzable);
    EXPECT_EQ(p.tickets_dir, QDir(tienda.dir()).filePath("tickets"));
    EXPECT_EQ(p.backups_dir, QDir(tienda.dir()).filePath("backups"));
    EXPECT_EQ(p.log_path, QDir(tienda.dir()).filePath("pos.log"));
}

TEST(PinDeInstalacion, OnlyFourOrMoreDigitsCount) {
    TiendaTemporal tienda;
    EXPECT_FALSE(pin_supervisor_instalacion(tienda.dir()).has_value());
    const std::pair<const char*, std::optional<QString>> casos[] = {
        {"[instalacion]\npin_supervisor = 4321\n", QStringLiteral("4321")},
        {"[instalacion]\npin_supervisor = 123\n", std::nullopt},
        {"[instalacion]\npin_supervisor = 12a4\n", std::nullopt},
        {"[instalacion]\npin_supervisor =\n", std::nullopt},
        {"[database]\npath=\n", std::nullopt},
        // A slip in another setting drops only that setting.
        {"[database]\npath = 100%\n[instalacion]\npin_supervisor = 4321\n", QStringLiteral("4321")},
    };
    for (const auto& [ini, esperado] : casos) {
        tienda.escribir("pos_config.ini", ini);
        EXPECT_EQ(pin_supervisor_instalacion(tienda.dir()), esperado) << ini;
    }
}
