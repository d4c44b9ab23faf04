/*
 * Exercises the department functions against a temporary shop database: adding, renaming, listing,
 * deleting and reordering. Rows go in either through the functions under test or through raw SQL,
 * which can set up orders those functions would not give, such as gaps, ties and NULL. Results are
 * mostly read back as the list of names, so a wrong order shows up as a wrong list. Some checks
 * read through a second connection to prove that the change was committed.
 */
#include "core/catalogo/departamentos.h"
#include "core/base/db.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

QStringList nombres(Db& db) {
    QStringList t;
    for (const Departamento& d : listar_departamentos(db)) t << d.nombre;
    return t;
}

// Departments inserted as given: name and order (nullopt: none, as an import leaves them).
std::vector<int> crear(Db& db, const std::vector<std::pair<QString, std::optional<int>>>& deps) {
    // Ids come back in the order of deps, so a test can use ids[i] for the i-th department given.
    std::vector<int> ids;
    for (const auto& [nombre, orden] : deps) {
        escribir_sql(db, "INSERT INTO departamentos (nombre, orden) VALUES (?, ?)",
                     {nombre, orden ? QVariant(*orden) : QVariant()});
        ids.push_back(static_cast<int>(db.last_insert_id()));
    }
    return ids;
}

}  // namespace

TEST(Departamentos, AddedAfterTheLastInOrderAndDuplicatesRefused) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    const int almacen = agregar_departamento(db, "  Almacén ");
    EXPECT_EQ(db.scalar("SELECT orden FROM departamentos WHERE id = ?", {almacen}).toInt(), 1);
    // The next order is the highest one plus one, not the row count: with NULL and 7 stored beside
    // Almacén's 1, Limpieza gets 8, where counting would give 4.
    crear(db, {{"Importado", std::nullopt}, {"Bebidas", 7}});
    const int limpieza = agregar_departamento(db, "Limpieza");
    EXPECT_EQ(db.scalar("SELECT orden FROM departamentos WHERE id = ?", {limpieza}).toInt(), 8);
    // A department with no order lists before the numbered ones, and names are stored without
    // their outer spaces.
    EXPECT_EQ(nombres(db), QStringList({"Importado", "Almacén", "Bebidas", "Limpieza"}));

    // Caught by hand because EXPECT_THROW would not let the test inspect the error's kind and
    // text.
    try {
        agregar_departamento(db, "Bebidas");
        FAIL() << "duplicate stored";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.es_integridad());
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: departamentos.nombre");
    }
    EXPECT_THROW(renombrar_departamento(db, limpieza, "Almacén"), DbError);
    EXPECT_FALSE(db.en_transaccion());
    renombrar_departamento(db, limpieza, " Perfumería ");
    EXPECT_EQ(nombres(db), QStringList({"Importado", "Almacén", "Bebidas", "Perfumería"}));
}

TEST(Departamentos, DeletingKeepsItsArticlesWithoutDepartment) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    const auto ids = crear(db, {{"Lácteos", 1}, {"Fiambres", 2}});
    const int leche = tienda.agregar_articulo("779001", "L1", "Leche entera", 900, 10);
    const int yogur = tienda.agregar_articulo("779002", "L2", "Yogur", 700, 5);
    const int salame = tienda.agregar_articulo("779003", "F1", "Salame", 3000, 2);
    escribir_sql(db, "UPDATE articulos SET departamento_id = ? WHERE id IN (?, ?)", {ids[0], leche, yogur});
    escribir_sql(db, "UPDATE articulos SET departamento_id = ? WHERE id = ?", {ids[1], salame});

    // Even a connection without foreign keys must not leave articles pointing at nothing.
    Db sin_claves(tienda.db_path(), false);
    // With foreign keys off SQLite runs no ON DELETE action, so the function itself has to clear
    // departamento_id. The checks below read through db, the other connection, and so see only
    // committed work.
    eliminar_departamento(sin_claves, ids[0]);

    EXPECT_EQ(nombres(db), QStringList({"Fiambres"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM articulos").toInt(), 3);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM articulos WHERE departamento_id IS NULL").toInt(), 2);
    EXPECT_EQ(db.scalar("SELECT departamento_id FROM articulos WHERE id = ?", {salame}).toInt(), ids[1]);
}

TEST(Departamentos, MovingTradesPlacesWithTheNeighbourAndPersists) {
    struct Caso {
        const char* nombre;
        std::vector<std::optional<int>> ordenes;  // of A, B, C, D
        int mover;                                // index into A..D
        int paso;
        bool movido;
        QStringList esperado;
    };
    // Swapping the two stored values is not enough in every case: in "mismo orden" B and C both
    // hold 5, so a plain swap would change nothing, yet C must end up before B. The same goes for
    // two NULLs. Moves past either end return false and leave the list alone.
    const Caso casos[] = {
        {"subir del medio", {1, 2, 3, 4}, 2, -1, true, {"A", "C", "B", "D"}},
        {"bajar del medio", {1, 2, 3, 4}, 1, +1, true, {"A", "C", "B", "D"}},
        {"subir el primero", {1, 2, 3, 4}, 0, -1, false, {"A", "B", "C", "D"}},
        {"bajar el último", {1, 2, 3, 4}, 3, +1, false, {"A", "B", "C", "D"}},
        {"órdenes con huecos", {10, 20, 35, 90}, 3, -1, true, {"A", "B", "D", "C"}},
        {"mismo orden", {1, 5, 5, 9}, 2, -1, true, {"A", "C", "B", "D"}},
        {"importados sin orden", {std::nullopt, std::nullopt, 1, 2}, 0, +1, true, {"B", "A", "C", "D"}},
    };
    for (const auto& c : casos) {
        // Each case needs its own database, since the names A to D are unique in the table.
        TiendaTemporal tienda;
        Db& db = tienda.db();
        const QStringList letras = {"A", "B", "C", "D"};
        std::vector<std::pair<QString, std::optional<int>>> deps;
        for (int i = 0; i < 4; ++i) deps.push_back({letras[i], c.ordenes[i]});
        const auto ids = crear(db, deps);
        EXPECT_EQ(mover_departamento(db, ids[c.mover], c.paso), c.movido) << c.nombre;
        EXPECT_FALSE(db.en_transaccion()) << c.nombre;
        Db otra_caja(tienda.db_path());
        EXPECT_EQ(nombres(otra_caja), c.esperado) << c.nombre;
    }
    TiendaTemporal tienda;
    // An unknown id is reported as not moved, not as an error.
    EXPECT_FALSE(mover_departamento(tienda.db(), 999, -1));
}
