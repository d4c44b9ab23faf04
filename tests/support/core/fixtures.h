#pragma once
// A shop folder in a temporary directory, with a real database built by the
// real schema and start-up steps.

#include "core/base/app_paths.h"
#include "core/base/db.h"

#include <QTemporaryDir>

#include <ostream>

#include <memory>
#include <optional>

// Readable QStrings in assertion messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pos::test {

// The suites run on a PostgreSQL server the test script started (TOLVANE_PRUEBA_PG):
// every TiendaTemporal then names a schema of its own on it in its pos_config.ini.
bool en_servidor_de_prueba();
// For a test of what only a file has (its header, its copies, its locks).
#define SOLO_EN_ARCHIVO()                                                                        \
    do {                                                                                         \
        if (::pos::test::en_servidor_de_prueba()) GTEST_SKIP() << "solo con la base en archivo"; \
    } while (0)

// One write committed on its own, for a test's setup (the code under test opens
// its own units of work).
int escribir_sql(Db& db, const QString& sql, const QVariantList& params = {});

// A failure of the database, as a full disk or a lost share would give: every `evento`
// ("INSERT", "UPDATE OF stock", "UPDATE") on `tabla` fails with `motivo`, on either engine,
// until quitar_falla(db, nombre).
void hacer_fallar(Db& db, const QString& nombre, const QString& tabla, const QString& evento,
                  const QString& motivo = QStringLiteral("disk I/O error"));
void quitar_falla(Db& db, const QString& nombre);

// Runs `escribir` (data functions a test calls for its setup) in one committed unit of work.
template <typename F>
void en_una_unidad(Db& db, F&& escribir) {
    Transaccion tx(db);
    escribir();
    tx.commit();
}

class TiendaTemporal {
public:
    TiendaTemporal();
    QString dir() const { return tmp_.path(); }
    AppPaths paths() const { return AppPaths::desde(tmp_.path()); }
    QString db_path() const { return paths().db_path; }
    // Creates the empty database and runs the start-up steps.
    Db& db();
    void escribir(const QString& nombre, const QByteArray& contenido) const;
    // Marks the business configured, as the wizard would.
    void configurar_negocio(const QString& nombre = QStringLiteral("Almacén de prueba"));
    int agregar_cajero(const QString& nombre, const QString& pin, const QString& rol);
    int agregar_articulo(const QString& codigo_barras, const QString& codigo, const QString& descripcion, double precio,
                         double stock, double lista2 = 0, double lista3 = 0, double costo = 0);

private:
    QTemporaryDir tmp_;
    std::unique_ptr<Db> db_;
};

}  // namespace pos::test
