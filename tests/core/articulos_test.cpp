/*
 * Exercises the article catalogue against a real temporary database: search and list order,
 * deletion, saving, barcode generation, bulk price changes, the checks of the article form and the
 * in-memory search. The database tests share one fixture, which opens a shop, offers shortcuts
 * that write departments and read prices by plain SQL, and starts afresh for each test. Calls go
 * through the public catalogue functions, and results are then checked with direct queries where
 * the stored value matters more than what the reader function returns. After operations that may
 * be refused, tests also check that no transaction stays open. The form tests need no database,
 * since they only turn texts into an article or a first complaint.
 */
#include "core/catalogo/articulos.h"

#include "core/base/db.h"
#include "core/catalogo/departamentos.h"
#include "core/catalogo/etiquetas.h"
#include "core/personas/proveedores.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

// Keeps the order of the rows, so comparing two of these lists checks the sorting as well as which
// articles were found.
QStringList descripciones(const std::vector<ArticuloLista>& filas) {
    QStringList d;
    for (const auto& f : filas) d << f.descripcion;
    return d;
}

// GoogleTest builds a new fixture object for each TEST_F, so each test starts with its own shop,
// and the row counts and ids seen in one do not depend on the others.
struct Catalogo : ::testing::Test {
    TiendaTemporal t;
    Db& db() { return t.db(); }
    // The id has to be read straight after the insert and on the same connection, because
    // last_insert_id() speaks of the latest insert there.
    int departamento(const QString& nombre) {
        escribir_sql(db(), "INSERT INTO departamentos (nombre) VALUES (?)", {nombre});
        const int id = static_cast<int>(db().last_insert_id());
        return id;
    }
    // Sets the department by plain SQL after the article exists, so these tests can place an
    // article without going through guardar_articulo.
    void en_departamento(int articulo, int dep) {
        escribir_sql(db(), "UPDATE articulos SET departamento_id = ? WHERE id = ?", {dep, articulo});
    }
    // Asks the column itself rather than obtener_articulo, so a price check does not lean on the
    // catalogue's own reading code.
    double precio(int id) { return db().scalar("SELECT precio_unitario FROM articulos WHERE id = ?", {id}).toDouble(); }
};

}  // namespace

// Expected lists are in order, not just sets. In UTF-8 "Z" is 5A, "a" is 61 and "Ñ" begins with
// C3, which is why "Zapallo" comes before "arroz" and "Ñoquis" last. For the same reason "azucar"
// precedes "azúcar": the "u" is 75 and the "ú" begins with C3.
TEST_F(Catalogo, SearchUsesTheDatabaseLikeAndByteOrder) {
    t.agregar_articulo("7790001", "ZAP1", "Zapallo anco", 10, 1);
    t.agregar_articulo("7790002", "ARR1", "arroz largo", 10, 1);
    t.agregar_articulo("7790003", "NQ1", "Ñoquis de papa", 10, 1);
    t.agregar_articulo("7790004", "AZ1", "azucar común", 10, 1);
    t.agregar_articulo("7790005", "AZ2", "azúcar impalpable", 10, 1);
    t.agregar_articulo("7790006", "PR1", "Promo 2x1", 10, 1);

    struct Caso {
        const char* busqueda;
        QStringList esperadas;
    };
    // The text typed is a pattern found anywhere in the description, the internal code or the
    // barcode. Its "%" and "_" keep their LIKE meaning: "%" alone therefore gives the same full
    // list as an empty search.
    const Caso casos[] = {
        // Capitals, then small letters, then accented letters: plain byte order.
        {"", {"Promo 2x1", "Zapallo anco", "arroz largo", "azucar común", "azúcar impalpable", "Ñoquis de papa"}},
        {"%", {"Promo 2x1", "Zapallo anco", "arroz largo", "azucar común", "azúcar impalpable", "Ñoquis de papa"}},
        {"_rroz", {"arroz largo"}},                         // "_" is any one character
        {"az_car", {"azucar común", "azúcar impalpable"}},  // "ú" is one character for "_"
        {"AZUCAR", {"azucar común"}},                       // ASCII letters fold case, accented ones do not
        {"car", {"azucar común", "azúcar impalpable"}},
        {"ñoquis", {}},  // "Ñ" and "ñ" are different letters for LIKE
        {"Ñoq", {"Ñoquis de papa"}},
        {"nq", {"Ñoquis de papa"}},    // internal code, case folded
        {"7790002", {"arroz largo"}},  // barcode
        {"2x", {"Promo 2x1"}},
        {"zzz", {}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(descripciones(listar_articulos(db(), QString::fromUtf8(c.busqueda))), c.esperadas) << c.busqueda;
}

// The list's order is the engine's for any text, which code that sorts or filters the
// list in memory must keep: characters past U+FFFF (two UTF-16 units) against those just
// below it, equal descriptions by id.
TEST_F(Catalogo, ListOrderIsTheDatabaseOrderForAnyText) {
    // The emoji tells the two orders apart. In UTF-16 it starts with the unit D83D, below E000 and
    // FF21, so comparing units would put it before both; in UTF-8 it starts with F0, above EE and
    // EF, so comparing bytes puts it after them. The space after \xA1 also ends the escape:
    // without it the "a" of "ancho" would be read as one more hex digit.
    const char* const textos[] = {"Zapallo",
                                  "\xEF\xBC\xA1 ancho",      // U+FF21, fullwidth A
                                  "\xF0\x9F\x98\x80 promo",  // U+1F600, past U+FFFF
                                  "\xEE\x80\x80 privado",    // U+E000
                                  "Ñoquis",
                                  "arroz",
                                  "Arroz",
                                  "arroz",
                                  "",
                                  "a\xF0\x9F\x98\x80",
                                  "a\xEF\xBC\xA1"};
    // Gives each article its own codes, 7790 with C0, 7791 with C1 and so on, because a repeated
    // code is refused by the database.
    int n = 0;
    // The comma joins the insert and the increment into one statement, which is the whole loop
    // body. Its left side is finished first, so both codes are built from the same n.
    for (const char* d : textos)
        t.agregar_articulo(QStringLiteral("779%1").arg(n), QStringLiteral("C%1").arg(n), QString::fromUtf8(d), 1, 1),
            ++n;
    // The expected order is asked of the engine instead of being written down, so the test holds
    // whatever order that engine gives to text.
    QStringList del_motor;
    std::vector<int> ids_del_motor;
    for (const Fila& f : db().query(QStringLiteral("SELECT descripcion, id FROM articulos ORDER BY descripcion, id"))) {
        del_motor << f[0].toString();
        ids_del_motor.push_back(f[1].toInt());
    }
    const auto filas = listar_articulos(db());
    EXPECT_EQ(descripciones(filas), del_motor);
    // The two "arroz" rows look alike in the list of descriptions; only the ids show whether the
    // tie was broken by id.
    std::vector<int> ids;
    for (const auto& a : filas) ids.push_back(a.id);
    EXPECT_EQ(ids, ids_del_motor);
}

TEST_F(Catalogo, ListRowsCarryDepartmentAndStockAgainstMinimum) {
    const int dep = departamento("Almacén");
    const int a = t.agregar_articulo("1", "A", "Aceite", 12.5, 0);
    const int b = t.agregar_articulo("2", "B", "Bizcochos", 3, 4);
    en_departamento(a, dep);
    // Only the second article gets a minimum; the first keeps the one it was created with, which
    // the check below takes to be 0.
    escribir_sql(db(), "UPDATE articulos SET stock_minimo = 5 WHERE id = ?", {b});
    const auto filas = listar_articulos(db());
    // Stops here if a row is missing, since the lines below index both rows.
    ASSERT_EQ(filas.size(), 2u);
    EXPECT_EQ(filas[0].departamento, "Almacén");
    EXPECT_EQ(filas[1].departamento, "");
    EXPECT_EQ(filas[0].departamento_id, dep);
    // No department is an absent id, not 0, along with an empty name.
    EXPECT_EQ(filas[1].departamento_id, std::nullopt);
    EXPECT_TRUE(filas[0].stock_bajo());  // 0 of minimum 0 counts as low
    EXPECT_TRUE(filas[1].stock_bajo());  // 4 of 5
}

// Goes through an article with a sale line, one with a purchase line and one with neither. Only
// the last may be deleted; the other two must stay, with a refusal the cashier can read.
TEST_F(Catalogo, DeleteRefusedWhileAnySaleOrPurchaseLineRefersToIt) {
    struct Caso {
        const char* historia;
        bool se_elimina;
    };
    for (const Caso c : {Caso{"venta", false}, Caso{"compra", false}, Caso{"ninguna", true}}) {
        // Each case opens its own shop instead of using the fixture's, so the history written by
        // one does not affect the next and the final count is 0 or 1.
        TiendaTemporal tienda;
        Db& d = tienda.db();
        const int id = tienda.agregar_articulo("7791", "X1", "Yerba", 100, 5);
        if (QString(c.historia) == "venta") {
            escribir_sql(
                d,
                "INSERT INTO ventas (tipo_comprobante, nro_comprobante, total) VALUES ('TICKET FISCAL', 'TF-1', 100)");
            // The values are gathered before this insert runs, so last_insert_id() is still the id
            // of the sale just written. The purchase branch relies on the same order.
            escribir_sql(d,
                         "INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe) "
                         "VALUES (?, ?, 1, 100, 100)",
                         {d.last_insert_id(), id});
        } else if (QString(c.historia) == "compra") {
            escribir_sql(d, "INSERT INTO compras (total) VALUES (50)");
            escribir_sql(
                d, "INSERT INTO detalle_compras (compra_id, articulo_id, cantidad, precio_costo) VALUES (?, ?, 1, 50)",
                {d.last_insert_id(), id});
        }
        if (c.se_elimina) {
            EXPECT_NO_THROW(eliminar_articulo(d, id)) << c.historia;
        } else {
            // Written as try and catch, not EXPECT_THROW, because the title and the text of the
            // refusal are checked too. An exception of another type is not caught here and fails
            // the test.
            try {
                eliminar_articulo(d, id);
                ADD_FAILURE() << "deleted with history: " << c.historia;
            } catch (const Rechazo& r) {
                EXPECT_EQ(r.titulo(), "No se puede eliminar");
                EXPECT_EQ(QString::fromUtf8(r.what()),
                          "Este artículo no se puede eliminar porque está registrado en ventas o compras históricas.");
            }
        }
        // Whether deleted or refused, the call must have closed its transaction, or the next write
        // on this connection would land inside it.
        EXPECT_FALSE(d.en_transaccion()) << c.historia;
        EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM articulos").toInt(), c.se_elimina ? 0 : 1) << c.historia;
    }
}

TEST_F(Catalogo, SaveInsertsAndUpdatesEveryColumnAsGiven) {
    const int dep = departamento("Bebidas");
    // A new shop already holds a supplier, so front() has a row to give.
    const int prov = listar_proveedores(db()).front().id;  // "Proveedor General"
    Articulo a;
    a.codigo_barras = "ABC-sin-ean";  // any text is a barcode
    a.codigo = "G1";
    a.descripcion = "Gaseosa";
    a.precio_costo = 0.333;
    a.precio_unitario = 1.005;  // stored as parsed, never rounded
    a.precio_lista2 = 0.9;
    a.stock = 2.5;
    a.stock_minimo = 1;
    a.departamento_id = dep;
    a.proveedor_id = prov;
    // The day does not exist, yet it has the right shape, and it must come back as the same text
    // instead of being turned into a real date.
    a.fecha_vencimiento = "2026-02-31";
    // The article carries no id yet, so this inserts it and returns the new id.
    const int id = guardar_articulo(db(), a);
    auto leido = obtener_articulo(db(), id);
    // Everything after this dereferences the optional, so the test cannot go on without it.
    ASSERT_TRUE(leido);
    EXPECT_EQ(leido->codigo_barras, "ABC-sin-ean");
    EXPECT_DOUBLE_EQ(leido->precio_unitario, 1.005);
    EXPECT_DOUBLE_EQ(leido->precio_costo, 0.333);
    EXPECT_DOUBLE_EQ(leido->stock, 2.5);
    EXPECT_EQ(leido->departamento, "Bebidas");
    EXPECT_EQ(leido->proveedor, "Proveedor General");
    EXPECT_EQ(leido->fecha_vencimiento, "2026-02-31");

    // Edited without its codes changing, and cleared: no expiry is stored as null.
    leido->fecha_vencimiento.clear();
    leido->proveedor_id.reset();
    // leido brought its id from the database, so this writes over the same row and gives back the
    // same id. Its barcode and internal code are also its own, and must not count as repeated.
    EXPECT_EQ(guardar_articulo(db(), *leido), id);
    // Asks the column whether it is NULL; an empty text in the struct would not settle it.
    EXPECT_TRUE(db().scalar("SELECT fecha_vencimiento FROM articulos WHERE id = ?", {id}).isNull());
    EXPECT_TRUE(db().scalar("SELECT proveedor_id FROM articulos WHERE id = ?", {id}).isNull());

    // The VAT rate: 21 % unless chosen, one of the six rates, anything else refused unsaved.
    EXPECT_DOUBLE_EQ(leido->iva, 21.0);
    leido->iva = 10.5;
    guardar_articulo(db(), *leido);
    EXPECT_DOUBLE_EQ(obtener_articulo(db(), id)->iva, 10.5);
    // A plausible rate that is not on the list, a listed one with the wrong sign, and one far
    // above. After the three refusals the stored rate must still be 10.5.
    for (double mala : {19.0, -21.0, 100.0}) {
        leido->iva = mala;
        EXPECT_THROW(guardar_articulo(db(), *leido), Rechazo) << mala;
    }
    EXPECT_DOUBLE_EQ(obtener_articulo(db(), id)->iva, 10.5);
    // The loop left 100 in the struct. Without a valid rate again, the next save would be refused
    // for its VAT and would say nothing about the department.
    leido->iva = 10.5;

    // A department deleted after the form read it: saved without department.
    escribir_sql(db(), "DELETE FROM departamentos WHERE id = ?", {dep});
    // The struct still holds the id of the deleted department. The save has to notice that and
    // store null instead of failing.
    EXPECT_NO_THROW(guardar_articulo(db(), *leido));
    EXPECT_TRUE(db().scalar("SELECT departamento_id FROM articulos WHERE id = ?", {id}).isNull());

    // An article deleted by another till is not silently "saved".
    escribir_sql(db(), "DELETE FROM articulos WHERE id = ?", {id});
    // In SQL an UPDATE that matches no row is not an error, so a save of a vanished article has to
    // find that out and refuse.
    EXPECT_THROW(guardar_articulo(db(), *leido), Rechazo);
    EXPECT_FALSE(db().en_transaccion());
}

// Each case repeats one code and leaves the other free, so the error can only be about one column:
// first 7790001 with B1, then 7790002 with A1. The article has no id, so both attempts are
// inserts.
TEST_F(Catalogo, RepeatedCodesAreIntegrityErrorsNamingTheirColumn) {
    t.agregar_articulo("7790001", "A1", "Uno", 1, 1);
    Articulo a;
    a.descripcion = "Dos";
    a.precio_unitario = 1;
    struct Caso {
        const char* barras;
        const char* codigo;
        const char* columna;
    };
    for (const Caso c : {Caso{"7790001", "B1", "articulos.codigo_barras"}, Caso{"7790002", "A1", "articulos.codigo"}}) {
        a.codigo_barras = c.barras;
        a.codigo = c.codigo;
        try {
            guardar_articulo(db(), a);
            ADD_FAILURE() << c.columna;
        } catch (const DbError& e) {
            // This comes as a DbError, not a Rechazo. Callers can tell a repeated code by
            // es_integridad() and which one by the table and column that end the message.
            EXPECT_TRUE(e.es_integridad());
            EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(c.columna)) << e.what();
        }
        EXPECT_FALSE(db().en_transaccion());
    }
    // Neither failed insert left a row behind.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM articulos").toInt(), 1);
}

// A code is 779, nine drawn digits and a check digit, 13 in all. The set notices a repeat on its
// own, without asking the database.
TEST_F(Catalogo, GeneratedCodesAre779WithCheckDigitAndFree) {
    std::set<QString> vistos;
    for (int i = 0; i < 200; ++i) {
        const QString c = generar_ean13(db());
        EXPECT_EQ(c.size(), 13);
        EXPECT_TRUE(c.startsWith("779")) << c.toStdString();
        EXPECT_TRUE(es_ean13_valido(c)) << c.toStdString();
        EXPECT_TRUE(vistos.insert(c).second) << c.toStdString();
        // Storing the code is what makes it taken. Without this row, only chance would keep the
        // next draws from repeating it.
        t.agregar_articulo(c, QStringLiteral("G%1").arg(i), "Generado", 1, 0);
    }
}

TEST_F(Catalogo, GeneratedCodeDrawsAgainWhileTaken) {
    // Draws 779 000000001 (-> 7790000000010, taken), then 779 000000002 (-> 7790000000027).
    const int propio = t.agregar_articulo("7790000000010", "T1", "Tomado", 1, 0);
    // Eighteen digits, enough for two draws of nine. For the first, the weights 1 and 3 give 7 +
    // 21 + 9 + 3 = 40, so the check digit is 0; for the second 7 + 21 + 9 + 6 = 43, so it is 7.
    const std::vector<int> sorteo = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    // The position lives inside the lambda, so it must be mutable, and each lambda starts at the
    // first digit. The remainder makes it begin again after the eighteenth.
    auto digitos = [&sorteo, i = size_t(0)]() mutable { return sorteo[i++ % sorteo.size()]; };
    EXPECT_EQ(generar_ean13(db(), std::nullopt, digitos), "7790000000027");
    // The article being edited does not block its own code.
    auto otra_vez = [&sorteo, i = size_t(0)]() mutable { return sorteo[i++ % sorteo.size()]; };
    // The same first draw is accepted this time because the article holding that code is the one
    // passed in. Had it been treated as taken, the result would be 7790000000027 again.
    EXPECT_EQ(generar_ean13(db(), propio, otra_vez), "7790000000010");
    // A generator stuck on a taken code ends with a refusal instead of looping for ever.
    t.agregar_articulo("7790000000003", "T0", "Ceros", 1, 0);
    // Nine zeros give 7 + 21 + 9 = 37 and check digit 3, so each draw is the code just stored. The
    // call can only end if the number of attempts has a limit.
    EXPECT_THROW(generar_ean13(db(), std::nullopt, [] { return 0; }), Rechazo);
}

TEST_F(Catalogo, BulkPriceChangeRoundsInTheDatabaseAndTouchesOnlyTheSalePrice) {
    const int dep = departamento("Lácteos");
    const int vacio = departamento("Sin artículos");
    const int a = t.agregar_articulo("1", "A", "Leche", 100.0, 5, /*lista2*/ 95, /*lista3*/ 90, /*costo*/ 60);
    const int b = t.agregar_articulo("2", "B", "Chicle", 0.99, 5);
    const int c = t.agregar_articulo("3", "C", "Queso", 2.675, 5);
    en_departamento(a, dep);

    // With no department the change reaches the whole catalogue, and the result is the number of
    // articles changed.
    EXPECT_EQ(actualizar_precios_masivo(db(), 1.1), 3);
    EXPECT_DOUBLE_EQ(precio(a), 110.0);
    EXPECT_DOUBLE_EQ(precio(b), 1.09);  // 1.089 rounded by the database
    EXPECT_DOUBLE_EQ(precio(c), 2.94);  // 2.9425 to the cent
    // Milk was created with lists, cost and stock of its own, so a change that spilled over to
    // other columns would show here.
    const auto leche = obtener_articulo(db(), a);
    EXPECT_DOUBLE_EQ(leche->precio_lista2, 95);
    EXPECT_DOUBLE_EQ(leche->precio_lista3, 90);
    EXPECT_DOUBLE_EQ(leche->precio_costo, 60);
    EXPECT_DOUBLE_EQ(leche->stock, 5);

    // Up 10 % then down 10 % does not come back: 110 * 0.9 = 99.
    EXPECT_EQ(actualizar_precios_masivo(db(), 0.9, dep), 1);
    EXPECT_DOUBLE_EQ(precio(a), 99.0);
    // Gum has no department, so the second change, limited to dairy, must leave it as the first
    // one did.
    EXPECT_DOUBLE_EQ(precio(b), 1.09);

    // A department without articles gives 0 and is not a refusal.
    EXPECT_EQ(actualizar_precios_masivo(db(), 1.5, vacio), 0);
    EXPECT_FALSE(db().en_transaccion());
}

// One article that would end out of range stops the change for all of them. With 0.001 milk would
// be a valid 0.10, but gum would fall from 0.99 to 0.00, so milk keeps its 100.00 too.
TEST_F(Catalogo, BulkPriceChangeThatWouldLeaveAPriceOutOfRangeMovesNoPrice) {
    const int leche = t.agregar_articulo("1", "A", "Leche", 100.0, 5);
    const int chicle = t.agregar_articulo("2", "B", "Chicle", 0.99, 5);
    const int viejo = t.agregar_articulo("3", "C", "Precio viejo en cero", 0.0, 5);
    // The accepted case has to stay last: its expected prices, 1.00 and 0.01, are worked out from
    // the starting 100.00 and 0.99, which the refused cases leave as they were.
    const struct {
        const char* nombre;
        double factor;
        bool rechazado;
    } casos[] = {
        {"bajar 100 %", 0.0, true},
        {"bajar 99,9 %: el chicle quedaría en $ 0.00", 0.001, true},
        {"subir hasta pasar el máximo", 2e7, true},
        {"bajar 99 %: todos siguen cobrables; el que ya estaba en 0 no bloquea", 0.01, false},
    };
    for (const auto& c : casos) {
        const double antes[] = {precio(leche), precio(chicle), precio(viejo)};
        if (c.rechazado) {
            EXPECT_THROW(actualizar_precios_masivo(db(), c.factor), Rechazo) << c.nombre;
            // Exact comparison, as an untouched price must be the very same value; the branch
            // below allows for the rounding of a computed one.
            EXPECT_EQ(precio(leche), antes[0]) << c.nombre;
            EXPECT_EQ(precio(chicle), antes[1]) << c.nombre;
        } else {
            // The article already at 0 stays at 0 and still counts among the three.
            EXPECT_EQ(actualizar_precios_masivo(db(), c.factor), 3) << c.nombre;
            EXPECT_DOUBLE_EQ(precio(leche), 1.0) << c.nombre;
            EXPECT_DOUBLE_EQ(precio(chicle), 0.01) << c.nombre;
        }
        EXPECT_FALSE(db().en_transaccion()) << c.nombre;
    }
}

// The form reports one problem at a time. Where a case spoils two fields, the message must be that
// of the field checked first, which is how the order itself is tested.
TEST(FormularioArticulo, ChecksRunInTheFormsOrderWithTheirMessages) {
    // A form that passes, with blanks around the texts and the optional prices left empty. Each
    // case spoils a copy of it.
    const TextosArticulo completo{" 7791 ", " A1 ", " Arroz ", "", "10", "", "", "0", "0", ""};
    struct Caso {
        const char* nombre;
        std::function<void(TextosArticulo&)> cambio;
        // Without a value, the form is expected to be accepted.
        std::optional<CampoArticulo> campo;
        const char* mensaje;
    };
    const Caso casos[] = {
        {"todo vacío", [](TextosArticulo& t) { t = {}; }, CampoArticulo::codigo_barras,
         "El código de barras es obligatorio."},
        {"barras en blanco", [](TextosArticulo& t) { t.codigo_barras = "   "; }, CampoArticulo::codigo_barras,
         "El código de barras es obligatorio."},
        {"sin código",
         [](TextosArticulo& t) {
             // The sale price is made wrong as well, but the internal code is checked before it
             // and is the one reported.
             t.codigo = "";
             t.precio_unitario = "";
         },
         CampoArticulo::codigo, "El código interno es obligatorio."},
        {"sin descripción",
         [](TextosArticulo& t) {
             t.descripcion = "";
             t.stock = "";
         },
         CampoArticulo::descripcion, "La descripción es obligatoria."},
        {"costo punto",
         [](TextosArticulo& t) {
             // A lone point is what tells a bad number from a blank one: a blank cost counts as 0
             // and is accepted, a point is refused. The sale price has no such leave and is
             // refused when blank too.
             t.precio_costo = ".";
             t.precio_unitario = "0";
         },
         CampoArticulo::precio_costo, "El precio de costo debe ser un número igual o mayor a 0."},
        {"venta 0", [](TextosArticulo& t) { t.precio_unitario = "0"; }, CampoArticulo::precio_unitario,
         "El precio de venta debe ser un número mayor a 0."},
        {"venta vacía", [](TextosArticulo& t) { t.precio_unitario = ""; }, CampoArticulo::precio_unitario,
         "El precio de venta debe ser un número mayor a 0."},
        {"venta punto", [](TextosArticulo& t) { t.precio_unitario = "."; }, CampoArticulo::precio_unitario,
         "El precio de venta debe ser un número mayor a 0."},
        {"lista 2 punto",
         [](TextosArticulo& t) {
             t.precio_lista2 = ".";
             t.precio_lista3 = ".";
         },
         CampoArticulo::precio_lista2,
         "El precio de lista 2 debe ser un número igual o mayor a 0 (0 = usa precio de venta)."},
        {"lista 3 punto", [](TextosArticulo& t) { t.precio_lista3 = "."; }, CampoArticulo::precio_lista3,
         "El precio de lista 3 debe ser un número igual o mayor a 0 (0 = usa precio de venta)."},
        {"stock vacío",
         [](TextosArticulo& t) {
             t.stock = "";
             t.stock_minimo = "";
         },
         CampoArticulo::stock, "El stock debe ser un número igual o mayor a 0."},
        {"mínimo vacío",
         [](TextosArticulo& t) {
             // The date is also bad here, so this shows that the minimum is checked before the
             // expiry.
             t.stock_minimo = "";
             t.fecha_vencimiento = "x";
         },
         CampoArticulo::stock_minimo, "El stock mínimo debe ser un número igual o mayor a 0."},
        {"fecha mala", [](TextosArticulo& t) { t.fecha_vencimiento = "2026/12/31"; }, CampoArticulo::fecha_vencimiento,
         "La fecha de vencimiento debe tener el formato AAAA-MM-DD (ej: 2026-12-31)."},
        {"costo y listas vacíos valen 0", [](TextosArticulo&) {}, std::nullopt, ""},
    };
    for (const auto& c : casos) {
        // A fresh copy per case, so the damage done by one does not carry over to the next.
        TextosArticulo t = completo;
        c.cambio(t);
        const LecturaArticulo r = leer_articulo(t);
        if (!c.campo) {
            // The message after << is only built when the check fails, that is, when falta holds a
            // value, so reading it there is valid.
            ASSERT_FALSE(r.falta) << c.nombre << ": " << r.falta->texto.toStdString();
            EXPECT_EQ(r.articulo.codigo_barras, "7791");
            EXPECT_EQ(r.articulo.descripcion, "Arroz");
            EXPECT_DOUBLE_EQ(r.articulo.precio_costo, 0.0);
            EXPECT_DOUBLE_EQ(r.articulo.precio_lista2, 0.0);
            EXPECT_DOUBLE_EQ(r.articulo.precio_unitario, 10.0);
            continue;
        }
        // Without a complaint there is nothing to dereference in the two checks below.
        ASSERT_TRUE(r.falta) << c.nombre;
        EXPECT_EQ(r.falta->campo, *c.campo) << c.nombre;
        EXPECT_EQ(r.falta->texto, QString::fromUtf8(c.mensaje)) << c.nombre;
    }
}

TEST(FormularioArticulo, ExpiryShapes) {
    struct Caso {
        const char* fecha;
        bool valida;
    };
    // The rule is about shape: four digits, two and two, with dashes, month 01 to 12 and day 01 to
    // 31. The case "+026" has the right length and would convert to a number, so the characters
    // themselves have to be digits.
    const Caso casos[] = {
        {"", true},
        {"2026-12-31", true},
        {"2026-02-31", true},  // the month's length is not checked
        {"2026-01-01", true},
        {"2026-2-3", false},
        {"26-12-31", false},
        {"2026/12/31", false},
        {"2026-13-01", false},
        {"2026-00-10", false},
        {"2026-12-00", false},
        {"2026-12-32", false},
        {"2026-12-31-1", false},
        {"2026-1a-01", false},
        {"+026-12-01", false},
        {"２０２６-12-31", false},  // full-width digits are not the digits a date is sorted by
    };
    for (const auto& c : casos) EXPECT_EQ(es_fecha_vencimiento_valida(QString::fromUtf8(c.fecha)), c.valida) << c.fecha;
    // Stored as typed, blanks around it trimmed.
    TextosArticulo t{"1", "1", "x", "", "1", "", "", "0", "0", " 2026-02-31 "};
    EXPECT_EQ(leer_articulo(t).articulo.fecha_vencimiento, "2026-02-31");
}

// The expected result is the database's own answer for the same text, not a written list, so the
// in-memory matching must follow the engine in case, accents and wildcards, and in the order of
// the rows.
TEST_F(Catalogo, InMemorySearchGivesTheDatabasesLikeResult) {
    const char* const textos[] = {
        "Azucar Ledesma 1kg", "azúcar impalpable", "AZÚCAR rubia", "Ñoquis", "ñandú de peluche",
        "Yerba 50% off",      "yerba_mate",        "Té 𝄞 clave",   "",       "x",
        "Café molido",        "CAFE en grano",     "arroz",        "Zapallo"};
    int i = 0;
    for (const char* d : textos) {
        t.agregar_articulo(QStringLiteral("779%1").arg(i), QStringLiteral("c%1").arg(i), QString::fromUtf8(d), 1, 1);
        ++i;
    }
    // One article without barcode or internal code: NULL never matches.
    escribir_sql(db(), "INSERT INTO articulos (descripcion, precio_unitario, stock) VALUES ('sin códigos', 1, 1)");
    // Some of these reach further than they look. "t_ _" finds "Té 𝄞 clave", with "_" standing for
    // the "é" and then for the clef, which takes two UTF-16 units. "c1" and "C1" find the codes c1
    // and c10 to c13. "_" also finds the article with an empty description, through its codes.
    const char* const busquedas[] = {"a",  "AZUCAR", "azúcar", "AZÚCAR", "ñ",     "Ñ",   "car",   "%",    "%%", "_",
                                     "__", "a_u",    "50%",    "50\\%",  "_mate", "y%e", "𝄞",     "t_ _", "té", "TÉ",
                                     "c1", "C1",     "779",    "ó",      "z",     "Z%o", "%a%a%", "e_",   "  ", "x"};
    // One list serves all the searches, so whatever it keeps from one must not change the result
    // of the next.
    ListaArticulos lista;
    for (const char* b : busquedas) {
        const QString busqueda = QString::fromUtf8(b);
        EXPECT_EQ(descripciones(lista.buscar(db(), busqueda)), descripciones(listar_articulos(db(), busqueda))) << b;
    }
}

TEST_F(Catalogo, InMemorySearchSeesWritesOfThisAndOtherConnections) {
    t.agregar_articulo("1", "A", "Arroz", 1, 1);
    ListaArticulos lista;
    // This first search gives the list something to hold, so the checks after it would notice rows
    // that had gone stale.
    EXPECT_EQ(lista.buscar(db(), "").size(), 1u);
    // A second connection to the same database plays another till. The writes are plain SQL, so no
    // catalogue function could have told the list about them.
    Db otra_caja(t.db_path());
    escribir_sql(otra_caja,
                 "INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario, stock) "
                 "VALUES ('2', 'B', 'Arvejas', 1, 1)");
    EXPECT_EQ(descripciones(lista.buscar(db(), "ar")), QStringList({"Arroz", "Arvejas"}));
    escribir_sql(db(), "UPDATE articulos SET descripcion = 'Azúcar' WHERE codigo = 'A'");
    // "Azúcar" still matches through its last two letters, and now sorts after "Arvejas" because
    // "z" follows "r".
    EXPECT_EQ(descripciones(lista.buscar(db(), "ar")), QStringList({"Arvejas", "Azúcar"}));
}
