// Arbitrary bytes through the CSV reader and the importer, on an in-memory
// shop that starts every run with the same few articles, departments and
// suppliers. Besides crashes and hangs it checks that an import never leaves a
// transaction open, and that an import that fails leaves the shop as it was.
//
// Build and run: scripts/fuzz [libFuzzer options]
#include "core/base/app_paths.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/catalogo/csv_import.h"

#include <QByteArray>
#include <QFile>

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>

namespace {

pos::Db& tienda() {
    static pos::Db* db = [] {
        QFile schema(pos::schema_file());
        if (!schema.open(QIODevice::ReadOnly)) std::abort();
        auto* d = new pos::Db(QStringLiteral(":memory:"));
        d->exec_script(QString::fromUtf8(schema.readAll()));
        pos::ejecutar_pasos_arranque(*d, std::nullopt);
        return d;
    }();
    return *db;
}

void sembrar(pos::Db& db) {
    db.exec_script(QStringLiteral(
        "DELETE FROM articulos; DELETE FROM departamentos; DELETE FROM proveedores WHERE id > 1;"
        "INSERT INTO departamentos (id, nombre, orden) VALUES (1, 'Almacén', 1), (2, 'Bebidas', 2);"
        "INSERT INTO articulos (id, codigo_barras, codigo, descripcion, precio_unitario, stock, departamento_id)"
        "  VALUES (1, '1', 'A', 'Arroz', 10, 5, 1), (2, '2', 'B', 'Agua', 20, 0, 2), (3, '779', 'C', 'Yerba', 30, 1, "
        "NULL);"
        "DELETE FROM sqlite_sequence WHERE name IN ('articulos', 'departamentos', 'proveedores');"));
}

QString volcado(pos::Db& db) {
    QString salida;
    for (const char* tabla : {"articulos", "departamentos", "proveedores"}) {
        for (const pos::Fila& f : db.query(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(tabla)))) {
            for (const QVariant& v : f) salida += (v.isNull() ? QStringLiteral("NULL") : v.toString()) + '|';
            salida += '\n';
        }
    }
    return salida;
}

void exigir(bool condicion) {
    if (!condicion) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    pos::Db& db = tienda();
    // The seeded shop is the same every time: its dump is taken once, and it is
    // seeded again only after an import that wrote something.
    static const QString antes = [&] {
        sembrar(db);
        return volcado(db);
    }();
    const auto cambios_previos = sqlite3_total_changes64(db.handle());

    const QByteArray bytes(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(largo));
    const std::optional<QString> leido = pos::decodificar_csv(bytes);
    // Text the reader refuses still goes through the importer, decoded leniently.
    const QString texto = leido ? *leido : QString::fromUtf8(bytes);
    try {
        const pos::ResultadoImport r = pos::importar_csv_texto(db, texto);
        exigir(!db.en_transaccion());
        exigir(r.insertados >= 0 && r.actualizados >= 0);
        exigir(!r.resumen_texto().isEmpty());
    } catch (const pos::ErrorImportCsv&) {
        exigir(!db.en_transaccion());
        exigir(volcado(db) == antes);
    } catch (const pos::DbError&) {
        exigir(!db.en_transaccion());
        exigir(volcado(db) == antes);
    }
    if (sqlite3_total_changes64(db.handle()) != cambios_previos) sembrar(db);
    return 0;
}
