/*
 * Feeds small CSV texts, byte strings and files to the article import and judges what ends up in a
 * temporary shop's database. The tests move from reading records, encodings and header names,
 * through row checks and the insert or update of articles, to departments, interrupted runs, the
 * summary, the template and the command-line program. After an import they compare the returned
 * counters and errors with rows read back by articulo(), contar() or volcado(). Error lines are
 * record numbers with the header as 1. Failures part-way are staged with SQLite triggers, and one
 * test commits from a second connection between two units.
 */
#include "core/catalogo/csv_import.h"
#include "core/base/db.h"
#include "core/catalogo/articulos.h"
#include "core/catalogo/movimientos_stock.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <clocale>
#include <cstring>
#include <string>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

using Errores = std::vector<std::pair<int, QString>>;

// Twelve columns, closed by a newline so that rows can be appended straight after it. It has no
// iva column; TheVatRateColumn writes its own header.
const char* const ENCABEZADO_COMPLETO =
    "codigo_barras;codigo;descripcion;precio_unitario;precio_costo;stock;stock_minimo;precio_lista2;"
    "precio_lista3;fecha_vencimiento;departamento;proveedor\n";

// Takes a bare pointer, so decoding stops at the first NUL. A text that must hold a NUL has to be
// built as a QByteArray with an explicit length, as ANulByteRefusesItsRowWithItsLine does.
QString u(const char* s) { return QString::fromUtf8(s); }

struct Articulo {
    QString codigo, descripcion;
    double precio_unitario, precio_costo, stock, stock_minimo, lista2, lista3;
    // Kept as QVariant so that a database NULL can be told from an empty text: the tests ask
    // isNull() for an article without department, supplier or expiry date.
    QVariant departamento, proveedor, fecha;
};

// Looks an article up by its barcode and gives nullopt when there is none. The LEFT JOINs keep an
// article whose department or supplier is unset; with inner joins it would look as if it had not
// been imported.
std::optional<Articulo> articulo(Db& db, const QString& barras) {
    const auto f = db.query_one(
        "SELECT a.codigo, a.descripcion, a.precio_unitario, a.precio_costo, a.stock, a.stock_minimo, "
        "a.precio_lista2, a.precio_lista3, d.nombre, p.nombre, a.fecha_vencimiento FROM articulos a "
        "LEFT JOIN departamentos d ON d.id = a.departamento_id LEFT JOIN proveedores p ON p.id = a.proveedor_id "
        "WHERE a.codigo_barras = ?",
        {barras});
    if (!f) return std::nullopt;
    const Fila& r = *f;
    // Values are taken by position, so this list has to follow the SELECT: r[8] and r[9] are the
    // two joined names and r[10] the expiry date. A column added in the middle of the query shifts
    // those after it.
    return Articulo{r[0].toString(),
                    r[1].toString(),
                    r[2].toDouble(),
                    r[3].toDouble(),
                    r[4].toDouble(),
                    r[5].toDouble(),
                    r[6].toDouble(),
                    r[7].toDouble(),
                    r[8],
                    r[9],
                    r[10]};
}

// Every row of the tables an import writes, to compare two states.
QString volcado(Db& db) {
    QString salida;
    for (const char* tabla : {"articulos", "departamentos", "proveedores"}) {
        salida += QLatin1String(tabla) + '\n';
        // Ids are part of the dump and give its order, so a row deleted and inserted again under
        // another id counts as a difference, even when its other columns match.
        for (const Fila& f : db.query(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(tabla)))) {
            // NULL is spelled out; otherwise a column that went from NULL to an empty text would
            // leave the dump unchanged.
            for (const QVariant& v : f) salida += (v.isNull() ? QStringLiteral("NULL") : v.toString()) + '|';
            salida += '\n';
        }
    }
    return salida;
}

// The article table's indexes as the file lays them out.
QStringList indices_articulos(Db& db) {
    QStringList l;
    // SQLite stores a NULL sql for the indexes it creates itself for UNIQUE and PRIMARY KEY
    // constraints; COALESCE keeps them in the list with an empty definition. Sorting by name makes
    // the result independent of the order in which indexes were dropped and created again. The
    // table sqlite_master belongs to SQLite, so tests that call this need a shop stored in a file.
    for (const Fila& f : db.query(QStringLiteral("SELECT name, COALESCE(sql, '') FROM sqlite_master "
                                                 "WHERE type = 'index' AND tbl_name = 'articulos' ORDER BY name")))
        l << f.value(0).toString() + QLatin1Char(':') + f.value(1).toString();
    return l;
}

long long contar(Db& db, const char* tabla) {
    // A table name cannot be bound as a parameter, so it is put into the SQL text as it comes;
    // pass a literal.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tabla))).toLongLong();
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading the file

TEST(LectorCsv, QuotingLineEndsAndBlankLines) {
    struct Caso {
        const char* nombre;
        const char* texto;
        std::vector<QStringList> registros;
    };
    // Four quotes in a row read as an opening quote, a doubled quote that stands for one
    // character, and a closing quote, so the cell holds a single quote. In the blank-line case, a
    // LF LF CR LF b LF gives four records, the middle two without cells: CR LF is one line end,
    // not two. Blank records stay in the list, which keeps the numbers of later records in step
    // with the file.
    const Caso casos[] = {
        {"separador dentro de comillas", "a;\"b;c\";d\n", {{"a", "b;c", "d"}}},
        {"salto de línea dentro de comillas", "\"uno\ndos\";x\ny\n", {{"uno\ndos", "x"}, {"y"}}},
        {"CR LF dentro de comillas se conserva", "\"uno\r\ndos\"\r\nz\r\n", {{"uno\r\ndos"}, {"z"}}},
        {"comillas dobladas", "\"dijo \"\"hola\"\"\";\"\"\"\"\n", {{"dijo \"hola\"", "\""}}},
        {"campo vacío entre comillas", "\"\";a\n", {{"", "a"}}},
        {"CR LF termina registros", "a;b\r\nc;d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"CR solo termina registros", "a\rb\r", {{"a"}, {"b"}}},
        {"sin salto final", "a;b\nc", {{"a", "b"}, {"c"}}},
        {"línea vacía es un registro sin celdas", "a\n\n\r\nb\n", {{"a"}, {}, {}, {"b"}}},
        {"separador final da una celda vacía", "a;\n;\n", {{"a", ""}, {"", ""}}},
        {"comilla en medio de un campo es un carácter", "ab\"c;d\"\n", {{"ab\"c", "d\""}}},
        {"texto tras la comilla de cierre se conserva", "\"ab\"cd;e\n", {{"abcd", "e"}}},
        {"blancos se conservan al leer", " a ; b \n", {{" a ", " b "}}},
        {"marca de orden de bytes al comienzo",
         "\xEF\xBB\xBF"
         "a;b\n",
         {{"a", "b"}}},
        {"vacío", "", {}},
    };
    // Blanks around a cell are the importer's business, not the reader's: a cell such as ' 3 '
    // leaves here as it stands and is stored as 3 by an import.
    for (const Caso& c : casos) EXPECT_EQ(_parsear_csv(u(c.texto)), c.registros) << c.nombre;
}

TEST(LectorCsv, UnclosedQuoteStopsTheImportBeforeAnyWrite) {
    TiendaTemporal tienda;
    const QString antes = volcado(tienda.db());
    // The quote opened in record 3 swallows the rest of the text, including the row of article 3.
    // Article 1 is well formed, yet it must not be stored either, so the whole text has to be
    // split into records before the first write. The error names the line where the quote opens,
    // not the end of the text where its absence is noticed.
    const QString texto = u("codigo_barras;codigo;descripcion;precio\n1;A;Bien;10\n2;B;\"Sin cerrar;10\n3;C;Otra;5\n");
    try {
        importar_csv_texto(tienda.db(), texto);
        FAIL() << "debía fallar";
    } catch (const ErrorImportCsv& e) {
        EXPECT_EQ(e.mensaje(), u("El archivo tiene comillas sin cerrar a partir de la línea 3."));
    }
    EXPECT_EQ(volcado(tienda.db()), antes);
    EXPECT_FALSE(tienda.db().en_transaccion());
}

TEST(LectorCsv, StrictUtf8WithOptionalByteOrderMark) {
    struct Caso {
        const char* nombre;
        QByteArray bytes;
        std::optional<QString> texto;
    };
    // A refused input gives nullopt, which is not the empty text that a lone byte order mark
    // decodes to. In the refused ones, E9 announces a three-byte character but a semicolon
    // follows; C0 AF spells '/' in two bytes where one is enough; ED A0 80 would be the surrogate
    // U+D800; E2 82 lacks its third byte; F4 90 80 80 would be U+110000, one past the last code
    // point.
    const Caso casos[] = {
        {"ASCII", "a;b\r\n", u("a;b\r\n")},
        {"acentos y emoji", "Almac\xC3\xA9n \xF0\x9F\x8D\x8E", u("Almacén 🍎")},
        {"BOM se quita",
         "\xEF\xBB\xBF"
         "a",
         u("a")},
        {"sólo BOM", "\xEF\xBB\xBF", u("")},
        {"Windows-1252", "Caf\xE9;1\n", std::nullopt},
        {"continuación suelta", "a\x80", std::nullopt},
        {"forma larga de '/'", "\xC0\xAF", std::nullopt},
        {"forma larga de tres bytes", "\xE0\x80\xAF", std::nullopt},
        {"sustituto", "\xED\xA0\x80", std::nullopt},
        {"secuencia cortada al final", "ab\xE2\x82", std::nullopt},
        {"más allá de U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"byte F5", "\xF5\x80\x80\x80", std::nullopt},
    };
    for (const Caso& c : casos) EXPECT_EQ(decodificar_csv(c.bytes), c.texto) << c.nombre;
}

TEST(LectorCsv, FileInAnotherEncodingIsRefusedWhole) {
    TiendaTemporal tienda;
    // Good rows before and after the one byte that is not UTF-8.
    tienda.escribir("cp1252.csv",
                    "codigo_barras;codigo;descripcion;precio\n1;A;Yerba;10\n2;B;Caf\xE9;5\n3;C;Az\xC3\xBA"
                    "car;4\n");
    try {
        // One bad byte refuses the file as a whole instead of dropping a row or replacing a
        // character. tipo() separates this case from a file that cannot be read, where detalle()
        // must also carry some explanation.
        leer_archivo_csv(QDir(tienda.dir()).filePath("cp1252.csv"));
        FAIL() << "debía fallar";
    } catch (const ErrorLecturaCsv& e) {
        EXPECT_EQ(e.tipo(), ErrorLecturaCsv::Tipo::Codificacion);
    }
    try {
        leer_archivo_csv(QDir(tienda.dir()).filePath("no_existe.csv"));
        FAIL() << "debía fallar";
    } catch (const ErrorLecturaCsv& e) {
        EXPECT_EQ(e.tipo(), ErrorLecturaCsv::Tipo::Lectura);
        EXPECT_FALSE(e.detalle().isEmpty());
    }
}

TEST(LectorCsv, FileWithByteOrderMarkAndAccentedHeadersImports) {
    TiendaTemporal tienda;
    // The literals are cut after some escapes because a hex escape in C++ takes in every hex digit
    // that follows: written in one piece, \xB3 and the d of digo would be read as a single, too
    // large value. Keep the cuts when editing these bytes.
    tienda.escribir("excel.csv",
                    "\xEF\xBB\xBF"
                    "C\xC3\xB3"
                    "digo de Barras;C\xC3\xB3"
                    "digo;Descripci\xC3\xB3n;Precio\r\n"
                    "779123;Y1;Yerba;2500\r\n");
    const QString texto = leer_archivo_csv(QDir(tienda.dir()).filePath("excel.csv"));
    // leer_archivo_csv has already dropped the mark, so the first header cell starts with its own
    // letter and can match the barcode column.
    EXPECT_FALSE(texto.startsWith(QChar(0xFEFF)));
    const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
    EXPECT_EQ(r.insertados, 1);
    EXPECT_TRUE(r.errores.empty());
    ASSERT_TRUE(articulo(tienda.db(), "779123"));
    EXPECT_EQ(articulo(tienda.db(), "779123")->codigo, "Y1");
}

// ---------------------------------------------------------------------------
// Header

TEST(Encabezado, NormalisedNames) {
    // Case, accents and outer blanks go, and a run of blanks, tabs, hyphens or underscores becomes
    // a single underscore: '  STOCK  MIN ' gives stock_min and 'precio__lista--2' gives
    // precio_lista_2. The tilde of ñ is dropped as an accent is, so 'Año' gives ano, but the
    // cedilla stays. A digit after a blank keeps its underscore, which is why 'Lista 2' and LISTA2
    // end up as different names.
    const std::pair<const char*, const char*> casos[] = {
        {"Código de Barras", "codigo_de_barras"},
        {"  STOCK  MIN ", "stock_min"},
        {"Precio-Venta", "precio_venta"},
        {"precio__lista--2", "precio_lista_2"},
        {"DESCRIPCIÓN", "descripcion"},
        {"Co\xCC\x81"
         "digo",
         "codigo"},  // accent typed as a separate mark
        {"Año\tÜltimo", "ano_ultimo"},
        {"Lista 2", "lista_2"},
        {"Categoría", "categoria"},
        {"Çedilla", "çedilla"},
        {"", ""},
    };
    for (const auto& [celda, esperado] : casos) EXPECT_EQ(_normalizar_encabezado(u(celda)), u(esperado)) << celda;
}

TEST(Encabezado, AliasesAccentsCaseAndBlanks) {
    TiendaTemporal tienda;
    // The columns that must be ignored carry values of their own (x, 999, zzz), so a heading
    // matched by mistake would show up in the stored article. The two code columns and the two
    // list columns check this in both orders: the ignored one comes first in one pair and last in
    // the other.
    const QString texto =
        u(" EAN ;Cod. Interno;cod_interno;Nombre;PRECIO VENTA;Costo;Stock Mín;LISTA2;precio-lista-3;"
          "Venc;Rubro;Proveedor;Lista 2;Otra cosa\n"
          "1;x;C1;Leche;100;60;3;110;120;2027-01-31;Lácteos;La Serenísima;999;zzz\n");
    const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
    ASSERT_TRUE(r.errores.empty()) << r.resumen_texto().toStdString();
    const auto a = articulo(tienda.db(), "1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->codigo, "C1");  // "Cod. Interno" normalises to cod._interno: not an alias
    EXPECT_EQ(a->descripcion, "Leche");
    EXPECT_EQ(a->precio_unitario, 100);
    EXPECT_EQ(a->precio_costo, 60);
    EXPECT_EQ(a->stock_minimo, 3);
    EXPECT_EQ(a->lista2, 110);  // "Lista 2" is lista_2, not an alias: ignored
    EXPECT_EQ(a->lista3, 120);
    EXPECT_EQ(a->fecha.toString(), "2027-01-31");
    EXPECT_EQ(a->departamento.toString(), u("Lácteos"));
    EXPECT_EQ(a->proveedor.toString(), u("La Serenísima"));
}

TEST(Encabezado, DuplicateColumnsRightmostWinsAndShortRowsReadEmpty) {
    TiendaTemporal tienda;
    // precio and precio_venta name the same field, as do codigo_barras and ean, and the column
    // further right is the one read: the first row gives price 8 and barcode nuevo, not 5 and
    // viejo.
    const QString texto =
        u("codigo_barras;codigo;descripcion;precio;stock;precio_venta;ean\n"
          "viejo;A;Arroz;5;7;8;nuevo\n"
          "x;B;Fideos;1;2;3\n"  // no cell under the second barcode column
          "x;C;Polenta;1;2;3;corto\n");
    const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
    // The row of Fideos has six cells and the header seven, so its ean cell reads as empty. The x
    // under codigo_barras is not used as a fallback: the choice of column is made once for the
    // file, not row by row.
    EXPECT_EQ(r.errores, (Errores{{3, u("falta el código de barras")}}));
    EXPECT_FALSE(articulo(tienda.db(), "viejo"));
    const auto a = articulo(tienda.db(), "nuevo");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->precio_unitario, 8);
    EXPECT_EQ(a->stock, 7);
    const auto c = articulo(tienda.db(), "corto");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->precio_unitario, 3);
}

TEST(Encabezado, StructuralFailuresTouchNothing) {
    struct Caso {
        const char* texto;
        const char* mensaje;
    };
    // A blank first line is still the header, so it lacks the three required columns instead of
    // passing the role on to the next line. Commas are not tried as separators: that header is a
    // single cell with an unknown name. The messages use the canonical names, whatever alias a
    // file might have used, and codigo is not among them because it is optional.
    const Caso casos[] = {
        {"", "El archivo está vacío."},
        {"\xEF\xBB\xBF", "El archivo está vacío."},
        {"\n1;A;B;5\n", "Faltan columnas obligatorias en el encabezado: codigo_barras, descripcion, precio_unitario."},
        {"precio;descripcion\n1;A\n", "Faltan columnas obligatorias en el encabezado: codigo_barras."},
        {"ean;Código;Lista 2;costo\n1;A;5;5\n",
         "Faltan columnas obligatorias en el encabezado: descripcion, precio_unitario."},
        {"codigo_barras,codigo,descripcion,precio\n1,A,B,5\n",
         "Faltan columnas obligatorias en el encabezado: codigo_barras, descripcion, precio_unitario."},
    };
    TiendaTemporal tienda;
    tienda.agregar_articulo("1", "A", "Existente", 9, 9);
    const QString antes = volcado(tienda.db());
    // The cases share one shop, and the dump is compared once after the last of them, so a write
    // by any of these files would be noticed.
    for (const Caso& c : casos) {
        try {
            importar_csv_texto(tienda.db(), u(c.texto));
            ADD_FAILURE() << "debía fallar: " << c.texto;
        } catch (const ErrorImportCsv& e) {
            EXPECT_EQ(e.mensaje(), u(c.mensaje)) << c.texto;
        }
        EXPECT_FALSE(tienda.db().en_transaccion());
    }
    EXPECT_EQ(volcado(tienda.db()), antes);
}

// A supplier's own list: barcodes, descriptions and prices in its own words, never the shop's
// internal codes. Without a code (no column, or a blank cell) an article keeps its own; a new
// one takes its barcode as its code, refused only when another article already has that code.
TEST(Encabezado, ASuppliersListWithoutTheShopsCodes) {
    struct Caso {
        const char* que;
        const char* archivo;
        const char* codigo_yerba;  // the stored article 779 afterwards
        const char* codigo_nuevo;  // the new article 555 afterwards ("" when refused)
        const char* error;         // the refusal of line 3, if any
        // Article 779 is updated in every case, hence the default. The case that names 555 twice
        // counts 2, because its second row finds the article that the row above inserted.
        int actualizados = 1;
    };
    const Caso casos[] = {
        {"four columns, a supplier's words",
         "codigo_barras;descripcion;precio_venta;costo\n779;Yerba 1kg;130;80\n"
         "555;Mate cocido;90;50\n",
         "YER", "555", ""},
        {"a header as a spreadsheet writes it",
         "Código de Barras;Descripción;Precio Venta;Costo\n779;Yerba 1kg;130;80\n555;Mate cocido;90;50\n", "YER", "555",
         ""},
        {"a blank code keeps the stored one",
         "codigo_barras;codigo;descripcion;precio_venta;costo\n"
         "779; ;Yerba 1kg;130;80\n555;;Mate cocido;90;50\n",
         "YER", "555", ""},
        {"a code given is written",
         "codigo_barras;codigo;descripcion;precio_venta;costo\n"
         "779;Y-1;Yerba 1kg;130;80\n555;MC;Mate cocido;90;50\n",
         "Y-1", "MC", ""},
        {"a new article named twice, without its code the second time",
         "codigo_barras;codigo;descripcion;precio_venta;costo\n"
         "779;;Yerba 1kg;130;80\n555;MC;Mate cocido;90;50\n555;;Mate cocido;90;50\n",
         "YER", "MC", "", 2},
        {"a barcode that is another article's code",
         "codigo_barras;descripcion;precio_venta;costo\n"
         "779;Yerba 1kg;130;80\n111;Mate cocido;90;50\n",
         "YER", "", "el código interno '111' ya pertenece a otro artículo"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        TiendaTemporal tienda;
        tienda.agregar_articulo("779", "YER", "Yerba", 100, 5, 0, 0, 60);
        // Holds 111 as its code, not as its barcode. A row with barcode 111 and no code therefore
        // looks new, takes 111 as its code and collides here.
        tienda.agregar_articulo("999", "111", "Azúcar", 50, 3);
        const ResultadoImport r = importar_csv_texto(tienda.db(), u(c.archivo));
        EXPECT_EQ(r.actualizados, c.actualizados);
        const auto yerba = articulo(tienda.db(), "779");
        EXPECT_EQ(yerba->codigo, u(c.codigo_yerba));
        EXPECT_EQ(yerba->descripcion, "Yerba 1kg");
        EXPECT_EQ(yerba->precio_unitario, 130);
        EXPECT_EQ(yerba->precio_costo, 80);
        EXPECT_EQ(yerba->stock, 5) << "a list without stock keeps it";
        // An empty codigo_nuevo marks the refused case, whose new row has barcode 111 instead of
        // 555. The search is by barcode, so it does not find the stored article whose code is 111.
        const auto nuevo = articulo(tienda.db(), c.codigo_nuevo[0] ? "555" : "111");
        if (c.codigo_nuevo[0]) {
            ASSERT_TRUE(nuevo);
            EXPECT_EQ(nuevo->codigo, u(c.codigo_nuevo));
            EXPECT_EQ(r.errores, Errores{});
        } else {
            EXPECT_FALSE(nuevo);
            EXPECT_EQ(r.errores, (Errores{{3, u(c.error)}}));
        }
    }
}

// ---------------------------------------------------------------------------
// Rows

TEST(Filas, EachRejectionWithItsRecordNumber) {
    TiendaTemporal tienda;
    // Record 6 spans two physical lines; record 9 is blank and is skipped.
    const QString texto =
        u("codigo_barras;codigo;descripcion;precio_unitario;precio_costo;stock;stock_minimo;precio_lista2;"
          "precio_lista3;fecha_vencimiento\n"
          "1001;A1;\"Queso; rallado\";10\n"
          ";A2;Sin barras;10\n"
          "1003; ;Sin código: toma el de barras;10\n"
          "1004;A4;   ;10\n"
          "\"1005\";A5;\"Línea uno\nLínea dos\";0\n"
          "1006;A6;Vacío;\n"
          "1007;A7;Texto;abc\n"
          " ; ;\t;\n"
          "1009;A9;Miles;\"1.234,50\"\n"
          "1010;A10;Costo;10;-1\n"
          "1011;A11;Stock;10;;-1\n"
          "1012;A12;Mínimo;10;;;-0,5\n"
          "1013;A13;Lista 2;10;;;;-1\n"
          "1014;A14;Lista 3;10;;;;;-1\n"
          "1015;A15;Dos negativos;10;;-1;-1\n"
          "1016;A16;Primero se leen todos;10;-1;;;;x\n"
          "1017;A17;Fecha;10;;;;;;31/05/2027\n"
          "1018;A18;Fecha;10;;;;;;2027-13-01\n"
          "1019;A19;Fecha;10;;;;;;2027-02-30\n"
          "1020;A20;Fecha;10;;;;;;2027-5-31\n"
          "1021;A21;No es número;nan\n"
          "1022;A22;Precio negativo;-3\n"
          "1023;A23;Bien;\"12,5\";;;;;;2028-02-29\n");
    // The import does not stop at a bad row: it goes on to the end and collects one error per
    // refused record, in file order.
    const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
    // The blank record still uses up number 9, so barcode 1009 is reported as 10. An empty price
    // reads as 0 and fails like a written 0. Record 16 has two negative values and reports the
    // stock, which is checked before the minimum. Record 17 has a cost of -1 and an x in list 3,
    // and the x is reported: the numbers are all parsed before their ranges are checked.
    const Errores esperados = {
        {3, u("falta el código de barras")},
        {5, u("falta la descripción")},
        {6, u("el precio unitario debe ser mayor a 0")},
        {7, u("el precio unitario debe ser mayor a 0")},
        {8, u("el precio unitario 'abc' no es un número válido")},
        {10, u("el precio unitario '1.234,50' no es un número válido")},
        {11, u("el precio de costo no puede ser negativo")},
        {12, u("el stock no puede ser negativo")},
        {13, u("el stock mínimo no puede ser negativo")},
        {14, u("el precio lista 2 no puede ser negativo")},
        {15, u("el precio lista 3 no puede ser negativo")},
        {16, u("el stock no puede ser negativo")},
        {17, u("el precio lista 3 'x' no es un número válido")},
        {18, u("fecha de vencimiento inválida (use AAAA-MM-DD)")},
        {19, u("fecha de vencimiento inválida (use AAAA-MM-DD)")},
        {20, u("fecha de vencimiento inválida (use AAAA-MM-DD)")},
        {21, u("fecha de vencimiento inválida (use AAAA-MM-DD)")},
        {22, u("el precio unitario 'nan' no es un número válido")},
        {23, u("el precio unitario debe ser mayor a 0")},
    };
    EXPECT_EQ(r.errores, esperados);
    // The rows that get in are 1001, 1003 and 1023: a separator inside quotes, a blank code
    // replaced by the barcode, and a decimal comma together with 29 February of a leap year.
    EXPECT_EQ(r.insertados, 3);
    EXPECT_EQ(contar(tienda.db(), "articulos"), 3);
    EXPECT_EQ(articulo(tienda.db(), "1001")->descripcion, "Queso; rallado");
    EXPECT_EQ(articulo(tienda.db(), "1003")->codigo, "1003");
    EXPECT_EQ(articulo(tienda.db(), "1023")->precio_unitario, 12.5);
    EXPECT_EQ(articulo(tienda.db(), "1023")->fecha.toString(), "2028-02-29");
}

// A NUL byte in a supplier's file would cut the stored text where it stands: the row is refused
// with its line, in any column, and the rows around it go in whole.
TEST(Filas, ANulByteRefusesItsRowWithItsLine) {
    TiendaTemporal tienda;
    QByteArray archivo(
        "codigo_barras;codigo;descripcion;precio_unitario;departamento\n"
        "2001;B1;Antes;10;\n");
    // The text before the NUL is 12 bytes long, and the NUL is appended as a char: inside a plain
    // literal it would end the string. This one falls in the description, the next in the
    // department.
    archivo += QByteArray("2002;B2;Cort", 12) + '\0' + QByteArray("ada;10;\n");
    archivo += QByteArray("2003;B3;Depto;10;Alm") + '\0' + QByteArray("acen\n");
    archivo += "2004;B4;Despues;10;\n";
    // The bytes go in directly, since passing them through u() would cut the file at the first
    // NUL.
    const ResultadoImport r = importar_csv_utf8(tienda.db(), archivo);
    const Errores esperados = {{3, u("una celda tiene un carácter nulo, que no puede guardarse")},
                               {4, u("una celda tiene un carácter nulo, que no puede guardarse")}};
    EXPECT_EQ(r.errores, esperados);
    EXPECT_EQ(r.insertados, 2);
    EXPECT_FALSE(articulo(tienda.db(), "2002"));
    EXPECT_EQ(articulo(tienda.db(), "2004")->descripcion, "Despues");
}

TEST(Filas, NumbersIgnoreTheProcessLocale) {
    const char* previo = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the text setlocale returns may be overwritten by the next call.
    const std::string guardado = previo ? previo : "C";
    std::setlocale(LC_ALL, "es_AR.UTF-8");  // may be missing; then the C locale stays

    TiendaTemporal tienda;
    // Both rows spell the same five numbers in different ways: point or comma as decimal mark, 1e2
    // for 100, blanks around, a plus sign, and a mark with no digit before or after it (.5 and
    // 3,). One loop can therefore check both articles against the same values.
    const QString texto =
        u("codigo_barras;codigo;descripcion;precio;costo;stock;lista2;lista3\n"
          "1;A;Punto;12.50;1e2; 0,25 ;+3;.5\n"
          "2;B;Coma;12,50;100;0.25;3,;0,5\n");
    const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
    // Put back before the first ASSERT, which returns from the test when it fails and would leave
    // the changed locale to the tests that follow.
    std::setlocale(LC_ALL, guardado.c_str());

    ASSERT_TRUE(r.errores.empty()) << r.resumen_texto().toStdString();
    for (const char* barras : {"1", "2"}) {
        const auto a = articulo(tienda.db(), barras);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->precio_unitario, 12.5) << barras;
        EXPECT_EQ(a->precio_costo, 100) << barras;
        EXPECT_EQ(a->stock, 0.25) << barras;
        EXPECT_EQ(a->lista2, 3) << barras;
        EXPECT_EQ(a->lista3, 0.5) << barras;
    }
}

TEST(Filas, BlankRowsAreSkippedButUnknownColumnsCount) {
    TiendaTemporal tienda;
    const QString texto =
        u("codigo_barras;codigo;descripcion;precio;notas\n"
          "\n"
          "  ;\t; ;\n"
          ";;;;algo\n"
          "5;E;Bien;1\n");
    const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
    EXPECT_EQ(r.errores, (Errores{{4, u("falta el código de barras")}}));
    EXPECT_EQ(r.insertados, 1);
}

// ---------------------------------------------------------------------------
// Upsert

TEST(Upsert, InsertThenUpdateOverwritesEveryColumn) {
    TiendaTemporal tienda;
    const int id = tienda.agregar_articulo("779", "VIEJO", "Yerba vieja", 900, 50, 950, 990, 500);
    // Barcodes are compared with their case: abc and ABC are two articles. The last row repeats
    // abc and so updates what the second row inserted, within the same file.
    const QString completo = u(ENCABEZADO_COMPLETO) +
                             u("779;Y1;Yerba 1kg;2500;1800;24;6;2650;2800;2027-05-31;Almacén;Distribuidora del Norte\n"
                               "abc;N1;Nuevo;10\n"
                               "ABC;N2;Otro por mayúsculas;11\n"
                               "abc;N1;Nuevo corregido;12;;5\n");
    ResultadoImport r = importar_csv_texto(tienda.db(), completo);
    EXPECT_TRUE(r.errores.empty()) << r.resumen_texto().toStdString();
    EXPECT_EQ(r.insertados, 2);
    EXPECT_EQ(r.actualizados, 2);  // 779, and the second "abc" row
    // The stored row keeps its id, so the import updates it in place instead of deleting and
    // inserting it again.
    EXPECT_EQ(tienda.db().scalar("SELECT id FROM articulos WHERE codigo_barras = '779'").toInt(), id);
    auto a = articulo(tienda.db(), "779");
    EXPECT_EQ(a->codigo, "Y1");
    EXPECT_EQ(a->stock, 24);  // set, not added
    EXPECT_EQ(a->precio_costo, 1800);
    EXPECT_EQ(a->lista3, 2800);
    EXPECT_EQ(articulo(tienda.db(), "abc")->descripcion, "Nuevo corregido");
    EXPECT_EQ(articulo(tienda.db(), "ABC")->codigo, "N2");

    // A supplier's price list (only the required columns) changes what it names and
    // nothing else: stock, cost, lists, department, supplier and expiry stay.
    r = importar_csv_texto(tienda.db(), u("codigo_barras;codigo;descripcion;precio\n779;Y1;Yerba 1kg;2600\n"));
    EXPECT_EQ(r.actualizados, 1);
    a = articulo(tienda.db(), "779");
    EXPECT_EQ(a->precio_unitario, 2600);
    EXPECT_EQ(a->stock, 24);
    EXPECT_EQ(a->precio_costo, 1800);
    EXPECT_EQ(a->stock_minimo, 6);
    EXPECT_EQ(a->lista2, 2650);
    EXPECT_EQ(a->lista3, 2800);
    EXPECT_EQ(a->departamento.toString(), u("Almacén"));
    EXPECT_EQ(a->proveedor.toString(), "Distribuidora del Norte");
    EXPECT_EQ(a->fecha.toString(), "2027-05-31");
}

TEST(Upsert, AnUpdateWritesOnlyTheColumnsTheRowGives) {
    TiendaTemporal tienda;
    const QString completo = u(ENCABEZADO_COMPLETO) +
                             u("779;Y1;Yerba 1kg;2500;6100.50;12.345;6;2650;2800;2027-05-31;Almacén;Distribuidora\n");
    ASSERT_TRUE(importar_csv_texto(tienda.db(), completo).errores.empty());

    // Blank cells keep the stored value; the cells given are written.
    ResultadoImport r =
        importar_csv_texto(tienda.db(), u(ENCABEZADO_COMPLETO) + u("779;Y1;Yerba 1kg;2600;; 3 ;;;;;;\n"));
    EXPECT_TRUE(r.errores.empty()) << r.resumen_texto().toStdString();
    auto a = articulo(tienda.db(), "779");
    EXPECT_EQ(a->precio_unitario, 2600);
    // The cost cell is blank, so the stored 6100.50 has to come back unchanged, while the stock
    // cell ' 3 ' replaces 12.345.
    EXPECT_EQ(a->precio_costo, 6100.50);
    EXPECT_EQ(a->stock, 3);
    EXPECT_EQ(a->stock_minimo, 6);
    EXPECT_EQ(a->lista2, 2650);
    EXPECT_EQ(a->fecha.toString(), "2027-05-31");
    EXPECT_EQ(a->departamento.toString(), u("Almacén"));

    // A new article gets the defaults of what the file leaves out.
    r = importar_csv_texto(tienda.db(), u("codigo_barras;codigo;descripcion;precio;stock\n780;N1;Nuevo;10;\n"));
    EXPECT_EQ(r.insertados, 1);
    a = articulo(tienda.db(), "780");
    // The stock column is in this file but its cell is blank. On an update that would keep the
    // stored figure; a new article has none, so it starts at 0 like the fields the file does not
    // mention.
    for (double v : {a->precio_costo, a->stock, a->stock_minimo, a->lista2, a->lista3}) EXPECT_EQ(v, 0);
    EXPECT_TRUE(a->departamento.isNull());
    EXPECT_TRUE(a->fecha.isNull());
}

// The VAT rate column: one of the six rates, blank or absent keeps the article's (21 for a new
// one), any other figure refuses the row with its reason.
TEST(Upsert, TheVatRateColumn) {
    TiendaTemporal tienda;
    // Reads the rate on its own because articulo() does not select it. The result is null for a
    // barcode that was not stored, which is how the refused row 4 is recognised below.
    const auto iva = [&](const char* barras) {
        return tienda.db().scalar("SELECT iva FROM articulos WHERE codigo_barras = ?", {QString::fromUtf8(barras)});
    };
    ResultadoImport r = importar_csv_texto(tienda.db(), u("codigo_barras;codigo;descripcion;precio;iva\n"
                                                          "1;A;Leche;10;10,5\n"
                                                          "2;B;Vino;10;27\n"
                                                          "3;C;Pan;10;\n"
                                                          "4;D;Raro;10;19\n"
                                                          "5;E;Letras;10;veintiuno\n"));
    EXPECT_EQ(r.insertados, 3) << r.resumen_texto().toStdString();
    // The two refusals have different causes: 19 is a number but not one of the rates, and
    // veintiuno is not a number. The text is checked for the first alone.
    ASSERT_EQ(r.errores.size(), 2u);
    EXPECT_EQ(r.errores[0].second, u("el IVA '19' no es una alícuota válida (0, 2,5, 5, 10,5, 21 o 27)"));
    EXPECT_EQ(iva("1").toDouble(), 10.5);
    EXPECT_EQ(iva("2").toDouble(), 27.0);
    EXPECT_EQ(iva("3").toDouble(), 21.0);
    EXPECT_TRUE(iva("4").isNull());

    // A price list without the column, or with the cell blank, leaves the rate alone.
    r = importar_csv_texto(tienda.db(), u("codigo_barras;codigo;descripcion;precio\n1;A;Leche;11\n"));
    EXPECT_TRUE(r.errores.empty());
    r = importar_csv_texto(tienda.db(),
                           u("codigo_barras;codigo;descripcion;precio;iva\n2;B;Vino;11; \n3;C;Pan;11;0\n"));
    EXPECT_TRUE(r.errores.empty());
    EXPECT_EQ(iva("1").toDouble(), 10.5);
    EXPECT_EQ(iva("2").toDouble(), 27.0);
    // A written 0 is a rate in its own right and replaces the 21; it must not be taken for a blank
    // cell, which would have kept it.
    EXPECT_EQ(iva("3").toDouble(), 0.0);
}

// A row the article form would refuse is refused with its reason, whatever the notation.
TEST(Filas, NumbersOutsideTheArticlesRangesAreRejected) {
    TiendaTemporal tienda;
    // 1e-320 is a positive double, so a check for 'greater than 0' lets it through and the lower
    // limit has to catch it. Stock, and list prices as well, may be exactly 0 or start at their
    // minimum, with the values between refused. The limits are given with a decimal point even
    // when the cell used a comma.
    const struct {
        const char* fila;
        const char* motivo;
    } casos[] = {
        {"1;A;a;1e308", "el precio unitario debe estar entre 0.01 y 1000000000"},
        {"1;A;a;1e-320", "el precio unitario debe estar entre 0.01 y 1000000000"},
        {"1;A;a;0.001", "el precio unitario debe estar entre 0.01 y 1000000000"},
        {"1;A;a;10;1e308", "el precio de costo debe estar entre 0 y 1000000000"},
        {"1;A;a;10;;1e-320", "el stock debe estar 0 o entre 0.001 y 1000000000000"},
        {"1;A;a;10;;1e13", "el stock debe estar 0 o entre 0.001 y 1000000000000"},
        {"1;A;a;10;;;;0,001", "el precio lista 2 debe estar 0 o entre 0.01 y 1000000000"},
    };
    for (const auto& c : casos) {
        const QString texto =
            u("codigo_barras;codigo;descripcion;precio;costo;stock;stock_minimo;lista2\n") + u(c.fila) + '\n';
        const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
        EXPECT_EQ(r.errores, (Errores{{2, u(c.motivo)}})) << c.fila;
        // Nothing from a refused file is stored, which lets each case use barcode 1 again in the
        // same shop.
        EXPECT_EQ(r.total_procesados(), 0) << c.fila;
    }
}

// The whole import holds the shop's write lock: a file too large to import in a couple
// of seconds is refused before it is read, with what to do.
TEST(Lectura, AFileLargerThanTheLimitIsRefusedWithItsSize) {
    TiendaTemporal tienda;
    const QString ruta = QDir(tienda.dir()).filePath("enorme.csv");
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Growing the file to one byte over the limit is enough; its content does not matter, because
    // the size is checked before anything is read.
    ASSERT_TRUE(f.resize(TAMANO_MAXIMO_CSV + 1));
    f.close();
    try {
        leer_archivo_csv(ruta);
        ADD_FAILURE() << "debía rechazarse";
    } catch (const ErrorLecturaCsv& e) {
        EXPECT_EQ(e.tipo(), ErrorLecturaCsv::Tipo::Lectura);
        // The size is rounded up: 16 MB and one byte is reported as 17 MB. Rounded to the nearest
        // it would say that the file weighs 16 MB and that files of up to 16 MB are accepted.
        EXPECT_EQ(e.detalle(), u("El archivo pesa 17 MB y se importan archivos de hasta 16 MB (unas 150 000 filas). "
                                 "Dividilo en partes y importalas una por una."));
    }
}

TEST(Upsert, InternalCodeOfAnotherArticleRejectsOnlyThatRow) {
    TiendaTemporal tienda;
    tienda.agregar_articulo("1", "COD1", "Primero", 10, 1);
    // The colliding row sits between two good ones, to show that the import carries on after it
    // and keeps what came before. The other rows end before the department cell, which then reads
    // as empty.
    const QString texto =
        u("codigo_barras;codigo;descripcion;precio;departamento\n"
          "2;NUEVO2;Antes;5\n"
          "3;COD1;Choca;5;Nuevo depto\n"
          "4;NUEVO4;Después;5\n");
    const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
    EXPECT_EQ(r.errores, (Errores{{3, u("el código interno 'COD1' ya pertenece a otro artículo")}}));
    EXPECT_EQ(r.insertados, 2);
    // The department is resolved before the article is written, and refusing the article undoes
    // the article alone.
    EXPECT_EQ(r.deptos_creados, 1);  // created for the rejected row, and kept
    EXPECT_TRUE(articulo(tienda.db(), "2"));
    EXPECT_TRUE(articulo(tienda.db(), "4"));
    EXPECT_FALSE(articulo(tienda.db(), "3"));
    EXPECT_EQ(articulo(tienda.db(), "1")->descripcion, "Primero");
    EXPECT_EQ(contar(tienda.db(), "departamentos"), 1);
}

// A stored article is compared with its row and only what differs is written: a row that
// repeats the article writes nothing, and a later row of the same barcode is compared with
// what the earlier one left, not with what a refused one tried to write.
TEST(Upsert, AStoredArticleIsWrittenOnlyWhereItsRowDiffers) {
    TiendaTemporal tienda;
    tienda.agregar_articulo("1", "COD1", "Primero", 10, 1);
    tienda.agregar_articulo("2", "COD2", "Segundo", 20, 2);
    const QString encabezado = u("codigo_barras;codigo;descripcion;precio\n");
    // What an import's unit writes besides the articles: the cause of its stock changes, set
    // and cleared (nothing on a server, which keeps it in the transaction's settings).
    long long causa = tienda.db().cambios_totales();
    pos::test::en_una_unidad(tienda.db(), [&] {
        const CausaDeStock c(tienda.db(), {causa_stock::IMPORTACION, std::nullopt, std::nullopt, {}});
    });
    // cambios_totales() is a running total, so the cost of stating the cause is the difference
    // around an empty unit. It is measured here instead of written as a number, because it depends
    // on where the shop is stored.
    causa = tienda.db().cambios_totales() - causa;
    const long long antes = tienda.db().cambios_totales();
    ResultadoImport r = importar_csv_texto(tienda.db(), encabezado + u("1;COD1;Primero;10\n2;COD2;Segundo;20\n"));
    EXPECT_TRUE(r.errores.empty()) << r.resumen_texto().toStdString();
    // Rows that match the stored article count as updated although nothing is written for them:
    // the counter speaks of rows handled, not of writes.
    EXPECT_EQ(r.actualizados, 2);
    EXPECT_EQ(tienda.db().cambios_totales(), antes + causa) << "the file repeats the catalogue: nothing to write";

    r = importar_csv_texto(tienda.db(), encabezado + u("1;COD1;Primero;15\n"    // raises the price
                                                       "1;COD1;Primero;10\n"    // and brings it back
                                                       "1;COD2;Primero;10\n"    // the other's code: refused
                                                       "1;COD2;Primero;10\n"    // refused again
                                                       "2;COD2;Segundo;20,5\n"  // one column differs
                                                       ));
    const QString ajeno = u("el código interno 'COD2' ya pertenece a otro artículo");
    EXPECT_EQ(r.errores, (Errores{{4, ajeno}, {5, ajeno}}));
    EXPECT_EQ(r.actualizados, 3);
    // And the import's line in the audit trail, and its stated cause again.
    EXPECT_EQ(tienda.db().cambios_totales(), antes + causa + 3 + 1 + causa);
    EXPECT_EQ(articulo(tienda.db(), "1")->precio_unitario, 10);
    EXPECT_EQ(articulo(tienda.db(), "1")->codigo, "COD1");
    EXPECT_EQ(articulo(tienda.db(), "2")->precio_unitario, 20.5);
    EXPECT_EQ(articulo(tienda.db(), "2")->stock, 2);
}

// New articles may be written many to a statement; each row still acts as if written alone,
// after the rows above it: a refused row among them, an update between them that takes the
// code of a new article above it, a later row of a barcode written in any of them.
TEST(Upsert, NewArticlesWrittenTogetherActAsRowsWrittenOneByOne) {
    TiendaTemporal tienda;
    tienda.agregar_articulo("E", "OCUPADO", "Existente", 10, 1);
    QString texto = u("codigo_barras;codigo;descripcion;precio\n");
    for (int i = 0; i < 200; ++i) {
        if (i == 30) texto += u("N30;OCUPADO;Choca;5\n");      // line 32
        else if (i == 70) texto += u("E;C69;Existente;10\n");  // line 72: the code of line 71
        else texto += QStringLiteral("N%1;C%1;Nuevo %1;%2\n").arg(i).arg(i + 1);
    }
    // Spread over the 200 rows, with both the first stretch and the very last article among them.
    // Keep them away from 30, 70 and one another: the check of the neighbours below expects each
    // neighbour to exist with its first price.
    const int actualizadas[] = {5, 100, 150, 199};
    for (int i : actualizadas) texto += QStringLiteral("N%1;C%1;Nuevo %1 corregido;999\n").arg(i);

    const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
    EXPECT_EQ(r.errores, (Errores{{32, u("el código interno 'OCUPADO' ya pertenece a otro artículo")},
                                  {72, u("el código interno 'C69' ya pertenece a otro artículo")}}));
    // 200 rows less the two special ones. The table holds one article more, the E stored
    // beforehand.
    EXPECT_EQ(r.insertados, 198);
    EXPECT_EQ(r.actualizados, 4);
    EXPECT_EQ(contar(tienda.db(), "articulos"), 199);
    EXPECT_EQ(articulo(tienda.db(), "E")->codigo, "OCUPADO");
    EXPECT_FALSE(articulo(tienda.db(), "N30"));
    for (int i : actualizadas) {
        const auto a = articulo(tienda.db(), QStringLiteral("N%1").arg(i));
        EXPECT_EQ(a->precio_unitario, 999) << i;
        EXPECT_EQ(a->descripcion, QStringLiteral("Nuevo %1 corregido").arg(i));
        // Its neighbours in the file keep their own values.
        for (int vecino : {i - 1, i + 1}) {
            // N199 has no right-hand neighbour.
            if (vecino >= 200) continue;
            const auto v = articulo(tienda.db(), QStringLiteral("N%1").arg(vecino));
            EXPECT_EQ(v->precio_unitario, vecino + 1) << vecino;
            EXPECT_EQ(v->codigo, QStringLiteral("C%1").arg(vecino));
        }
    }
}

// A trigger that leaves a new article out of a batch: the others keep their own ids, so the
// rows below that name them change them and nothing else.
TEST(Upsert, ARowLeftOutOfABatchLeavesTheOthersTheirIds) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    // An article from before the import, whose id comes just ahead of the new ones; its
    // description is checked at the end in case an id worked out wrongly lands on it.
    tienda.agregar_articulo("S", "KS", "Guardado", 7, 1);
    tienda.db().exec_script(
        "CREATE TRIGGER fuera BEFORE INSERT ON articulos WHEN NEW.descripcion = 'Especial' "
        "BEGIN SELECT RAISE(IGNORE); END");
    QString texto = u("codigo_barras;codigo;descripcion;precio\n");
    for (int i = 0; i < 50; ++i) {
        // RAISE(IGNORE) skips the row without an error, so the statement succeeds with fewer rows
        // than it was given. Ids assigned by counting positions would be off by one from N11
        // onwards.
        const QString descripcion = i == 10 ? QStringLiteral("Especial") : QStringLiteral("Nuevo %1").arg(i);
        texto += QStringLiteral("N%1;C%1;%2;%3\n").arg(i).arg(descripcion).arg(i + 1);
    }
    texto += u("N0;C0;Nuevo 0 corregido;999\nN10;C10;Ahora sí;5\n");

    const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
    EXPECT_TRUE(r.errores.empty()) << r.resumen_texto().toStdString();
    // The skipped row must not be counted as inserted, nor its barcode remembered as stored. N10
    // then counts once, when its second row, whose description the trigger lets through, inserts
    // it.
    EXPECT_EQ(r.insertados, 50);  // 49 of the batch, and N10 from its second row
    EXPECT_EQ(r.actualizados, 1);
    EXPECT_EQ(articulo(tienda.db(), "S")->descripcion, "Guardado");
    EXPECT_EQ(articulo(tienda.db(), "N0")->precio_unitario, 999);
    EXPECT_EQ(articulo(tienda.db(), "N1")->precio_unitario, 2);
    EXPECT_EQ(articulo(tienda.db(), "N10")->descripcion, u("Ahora sí"));
    // N11 is the first article after the gap, the one a shifted id would hit when N10 is written
    // again.
    EXPECT_EQ(articulo(tienda.db(), "N11")->precio_unitario, 12);
}

TEST(Upsert, OtherConstraintFailuresAreReportedPerRow) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    // RAISE(ABORT) undoes the failing statement and leaves the transaction open, so the rows
    // before and after it can still be committed. Compare RAISE(ROLLBACK) in
    // TransactionLostMidImportCommitsNothing, which ends the import.
    tienda.db().exec_script(
        "CREATE TRIGGER bloqueo BEFORE INSERT ON articulos WHEN NEW.descripcion = 'Prohibido' "
        "BEGIN SELECT RAISE(ABORT, 'artículo bloqueado'); END");
    const QString texto = u("codigo_barras;codigo;descripcion;precio\n1;A;Bien;5\n2;B;Prohibido;5\n3;C;Bien;5\n");
    const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
    // Any other constraint failure gets this general text with the database's own message in
    // brackets, so the trigger's wording reaches the user.
    EXPECT_EQ(r.errores, (Errores{{3, u("conflicto de datos únicos (artículo bloqueado)")}}));
    EXPECT_EQ(contar(tienda.db(), "articulos"), 2);
}

// ---------------------------------------------------------------------------
// Departments and suppliers

TEST(DepartamentosYProveedores, CreatedOncePerNameRegardlessOfCase) {
    TiendaTemporal tienda;
    escribir_sql(tienda.db(), "INSERT INTO departamentos (nombre, orden) VALUES ('Almacén', 1)");
    // The order of rows 4 and 5 matters. SQLite ignores case for ASCII letters alone: almacén
    // finds Almacén, since just the first letter differs, but ALMACÉN would not. Row 5 is resolved
    // because row 4 has already left the lower-cased name almacén in the import's cache; without
    // row 4 a second department would appear, as the next test shows.
    const QString texto =
        u("codigo_barras;codigo;descripcion;precio;rubro;proveedor\n"
          "1;A;a;1;Bebidas;Distribuidora Sur\n"
          "2;B;b;1;BEBIDAS; distribuidora sur \n"
          "3;C;c;1;  bebidas;PROVEEDOR GENERAL\n"
          "4;D;d;1;almacén;\n"  // ASCII case folds in the database: the existing one
          "5;E;e;1;ALMACÉN;\n"  // same lower-cased name as row 4: cached, not created
          "6;F;f;1;LÁCTEOS;\n"
          "7;G;g;1;Lácteos;\n");
    const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
    ASSERT_TRUE(r.errores.empty()) << r.resumen_texto().toStdString();
    EXPECT_EQ(r.deptos_creados, 2);  // Bebidas, LÁCTEOS
    EXPECT_EQ(r.provs_creados, 1);   // Distribuidora Sur; "Proveedor General" already there
    // Almacén from before, plus Bebidas and LÁCTEOS. The first spelling seen in the file is the
    // one kept, so Lácteos in row 7 joins LÁCTEOS.
    EXPECT_EQ(tienda.db().query("SELECT nombre FROM departamentos ORDER BY id").size(), 3u);
    for (const char* b : {"1", "2", "3"}) EXPECT_EQ(articulo(tienda.db(), b)->departamento.toString(), "Bebidas");
    for (const char* b : {"4", "5"}) EXPECT_EQ(articulo(tienda.db(), b)->departamento.toString(), u("Almacén"));
    for (const char* b : {"6", "7"}) EXPECT_EQ(articulo(tienda.db(), b)->departamento.toString(), u("LÁCTEOS"));
    EXPECT_EQ(articulo(tienda.db(), "2")->proveedor.toString(), "Distribuidora Sur");
    EXPECT_EQ(articulo(tienda.db(), "3")->proveedor.toString(), "Proveedor General");
    EXPECT_TRUE(articulo(tienda.db(), "4")->proveedor.isNull());

    // New rows carry only the name; the rest are the table's defaults.
    EXPECT_TRUE(tienda.db().scalar("SELECT orden FROM departamentos WHERE nombre = 'Bebidas'").isNull());
    EXPECT_EQ(tienda.db().scalar("SELECT condicion_iva FROM proveedores WHERE nombre = 'Distribuidora Sur'").toString(),
              "Consumidor Final");
}

TEST(DepartamentosYProveedores, UpperCaseAccentsAreNotFoldedByTheDatabase) {
    TiendaTemporal tienda;
    escribir_sql(tienda.db(), "INSERT INTO departamentos (nombre, orden) VALUES ('Almacén', 1)");
    const ResultadoImport r =
        importar_csv_texto(tienda.db(), u("codigo_barras;codigo;descripcion;precio;departamento\n1;A;a;1;ALMACÉN\n"));
    // Nothing earlier in the file has put almacén in the cache, so the search in the database
    // decides, and there É and é are different characters.
    EXPECT_EQ(r.deptos_creados, 1);
    EXPECT_EQ(articulo(tienda.db(), "1")->departamento.toString(), u("ALMACÉN"));
}

TEST(DepartamentosYProveedores, DatabaseFailureWhileResolvingLeavesTheShopAsBefore) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    tienda.agregar_articulo("1", "A", "Existente", 9, 9);
    // The refusal comes from the departments table, not from the articles. A failure there is not
    // charged to the row as an error: it interrupts the import.
    tienda.db().exec_script(
        "CREATE TRIGGER depto_roto BEFORE INSERT ON departamentos WHEN NEW.nombre = 'Roto' "
        "BEGIN SELECT RAISE(ABORT, 'no se puede'); END");
    const QString antes = volcado(tienda.db());
    const QString texto =
        u("codigo_barras;codigo;descripcion;precio;departamento;proveedor\n"
          "1;A;Cambiado;5;Bueno;Nuevo proveedor\n"
          "2;B;Nuevo;5;Roto\n"
          "3;C;Nunca;5\n");
    const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
    // The three rows were one unit of work: it stopped at its first line, nothing stays.
    EXPECT_EQ(r.interrumpida_en, 2);
    // Row 2 had already counted an update, a department and a supplier before the failure; the
    // counters go back together with the data they describe.
    EXPECT_EQ(r.total_procesados() + r.deptos_creados + r.provs_creados, 0);
    EXPECT_FALSE(tienda.db().en_transaccion());
    EXPECT_EQ(volcado(tienda.db()), antes);
}

TEST(DepartamentosYProveedores, TransactionLostMidImportCommitsNothing) {
    SOLO_EN_ARCHIVO();
    // The row that loses the transaction written on its own, and inside a batch of new articles.
    for (const int filas : {3, 60}) {
        TiendaTemporal tienda;
        // RAISE(ROLLBACK) ends the whole transaction, as a full disk would.
        tienda.db().exec_script(
            "CREATE TRIGGER todo_atras BEFORE INSERT ON articulos WHEN NEW.codigo = 'B' "
            "BEGIN SELECT RAISE(ROLLBACK, 'se perdió la transacción'); END");
        const QString antes = volcado(tienda.db());
        const QStringList indices = indices_articulos(tienda.db());
        QString texto = u("codigo_barras;codigo;descripcion;precio;departamento\n");
        for (int i = 0; i < filas; ++i) {
            // The losing row sits in the middle: the second of 3, or the 31st of 60, with good
            // rows on both sides.
            const QString codigo = i == filas / 2 ? QStringLiteral("B") : QStringLiteral("A%1").arg(i);
            texto += QStringLiteral("%1;%2;d;5;Uno\n").arg(i + 1).arg(codigo);
        }
        const ResultadoImport r = importar_csv_texto(tienda.db(), texto);
        // After RAISE(ROLLBACK) there is no transaction left, so any further insert would commit
        // by itself and leave part of the file stored. The import has to notice the loss and stop,
        // and it reports an interruption instead of a row error.
        EXPECT_EQ(r.interrumpida_en, 2) << filas;
        EXPECT_TRUE(r.errores.empty()) << filas;
        EXPECT_FALSE(tienda.db().en_transaccion());
        EXPECT_EQ(volcado(tienda.db()), antes) << filas;
        // The first load into an empty catalogue takes its indexes down for the load: undone too.
        EXPECT_EQ(indices_articulos(tienda.db()), indices);
    }
}

// Written in units: a failure part-way keeps the units before it, whole, names the line it
// reached, and the same file imported again completes the work without doing anything twice.
TEST(DepartamentosYProveedores, AnImportCutShortKeepsWholeRowsAndTheSameFileCompletesIt) {
    SOLO_EN_ARCHIVO();
    for (const bool catalogo_vacio : {true, false}) {
        TiendaTemporal tienda;
        // Gives row 1 of the file something to update, so the catalogue is not empty and the run
        // does not start as a first load. The stored article has the barcode and code of that row,
        // which avoids a collision.
        if (!catalogo_vacio) tienda.agregar_articulo("1", "A0", "Existente", 9, 9);
        const QStringList indices = indices_articulos(tienda.db());
        // Counted beforehand because a new shop may already have suppliers; the checks below add
        // to this figure.
        const long long proveedores = contar(tienda.db(), "proveedores");
        tienda.db().exec_script(
            "CREATE TRIGGER todo_atras BEFORE INSERT ON articulos WHEN NEW.codigo = 'A30' "
            "BEGIN SELECT RAISE(ROLLBACK, 'disco lleno'); END");
        QByteArray texto("codigo_barras;codigo;descripcion;precio;departamento;proveedor\n");
        for (int i = 0; i < 60; ++i)
            texto +=
                QByteArray::number(i + 1) + ";A" + QByteArray::number(i) + ";d;5;Uno;P" + QByteArray::number(i) + "\n";
        texto += "x;;;;\n";  // refused by its checks, below the line reached

        const ResultadoImport cortada = importar_csv_utf8(tienda.db(), texto, 0);
        EXPECT_EQ(cortada.interrumpida_en, 32);
        // The total is compared, not the inserted count: with a catalogue that is not empty, the
        // first of the 30 rows is an update.
        EXPECT_EQ(cortada.total_procesados(), 30);
        EXPECT_EQ(cortada.provs_creados, 30);
        EXPECT_TRUE(cortada.errores.empty());
        EXPECT_TRUE(cortada.resumen_texto().contains(u("se interrumpió en la línea 32")));
        EXPECT_EQ(contar(tienda.db(), "articulos"), 30);
        EXPECT_EQ(contar(tienda.db(), "proveedores"), proveedores + 30);
        EXPECT_FALSE(tienda.db().en_transaccion());
        // A first load takes the secondary indexes down: they are back though it was cut short.
        EXPECT_EQ(indices_articulos(tienda.db()), indices);

        // With the cause of the failure gone, the same bytes are imported again from the top, as a
        // user would do.
        tienda.db().exec_script("DROP TRIGGER todo_atras");
        const ResultadoImport completa = importar_csv_utf8(tienda.db(), texto);
        EXPECT_FALSE(completa.interrumpida());
        // Rows 1 to 30 are found and updated, rows 31 to 60 inserted. Of the names, Uno and P0 to
        // P29 exist already, so the 30 created are the suppliers P30 to P59.
        EXPECT_EQ(completa.insertados, 30);
        EXPECT_EQ(completa.actualizados, 30);
        EXPECT_EQ(completa.deptos_creados + completa.provs_creados, 30);
        EXPECT_EQ(completa.errores, (Errores{{62, u("falta la descripción")}}));
        EXPECT_EQ(contar(tienda.db(), "articulos"), 60);
        EXPECT_EQ(contar(tienda.db(), "departamentos"), 1);
        EXPECT_EQ(contar(tienda.db(), "proveedores"), proveedores + 60);
        EXPECT_EQ(indices_articulos(tienda.db()), indices);
    }
}

// Written in units while the other tills go on: what another till commits between two units
// does not make a row of the file do less than it says (the stored catalogue read before the
// first unit is no longer the file's).
TEST(Upsert, WhatAnotherTillCommitsBetweenUnitsDoesNotUndoARow) {
    SOLO_EN_ARCHIVO();
    struct Caso {
        const char* nombre;
        const char* otra_caja;
    };
    // Both cases attack row 2 through what the import knew before its first unit. The stored price
    // was 5 and the row says 5, so a comparison with the old reading would leave the price out and
    // the 9 would stay. In the other case, an update aimed at the old id would touch no row, and
    // the article would be counted but absent.
    const Caso casos[] = {
        {"cambia el precio", "UPDATE articulos SET precio_unitario = 9 WHERE codigo_barras = '2'"},
        {"borra el articulo", "DELETE FROM articulos WHERE codigo_barras = '2'"},
    };
    for (const Caso& caso : casos) {
        TiendaTemporal tienda;
        tienda.agregar_articulo("2", "B", "Viejo", 5, 10);
        // A second connection to the same database plays the other till; its commit is independent
        // of the import's transaction.
        Db otra(tienda.db_path());
        // State shared with the trace callback. SQLite takes a plain function pointer, so the
        // lambda cannot capture anything and receives the address of this object as its context.
        struct Gancho {
            Db* otra;
            const char* sql;
            int inicios = 0;
            std::string error;
        } g{&otra, caso.otra_caja, 0, {}};
        // The other till commits just before the second unit begins.
        sqlite3_trace_v2(
            tienda.db().handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* ctx, void* p, void*) -> int {
                // SQLite reports a statement as it starts to run, before BEGIN IMMEDIATE takes the
                // write lock, so the other connection can still commit at this point. The counter
                // grows on that statement alone, and the other till acts exactly once, at 2.
                auto* gancho = static_cast<Gancho*>(ctx);
                if (std::strncmp(sqlite3_sql(static_cast<sqlite3_stmt*>(p)), "BEGIN IMMEDIATE", 15) == 0 &&
                    ++gancho->inicios == 2) {
                    // An exception must not travel through SQLite's C code, so it is caught here
                    // and its text kept for the ASSERT after the import.
                    try {
                        Transaccion tx(*gancho->otra);
                        gancho->otra->exec(QString::fromUtf8(gancho->sql));
                        tx.commit();
                    } catch (const std::exception& e) {
                        gancho->error = e.what();
                    }
                }
                return 0;
            },
            &g);
        // The 0 at the end makes the import commit between these two rows; in a single unit there
        // would be no gap for the other till to use.
        const ResultadoImport r =
            importar_csv_utf8(tienda.db(), "codigo_barras;codigo;descripcion;precio\n1;A;Nuevo;5\n2;B;Nuevo;5\n", 0);
        // Removes the callback before g goes out of scope and before the queries below run on the
        // same connection.
        sqlite3_trace_v2(tienda.db().handle(), 0, nullptr, nullptr);
        ASSERT_EQ(g.error, "") << caso.nombre;
        // Without a second unit the other till would not have acted, and the checks below would
        // pass without having tested anything.
        ASSERT_GE(g.inicios, 2) << caso.nombre;
        EXPECT_FALSE(r.interrumpida()) << caso.nombre;
        const auto a = articulo(tienda.db(), "2");
        ASSERT_TRUE(a) << caso.nombre << ": contado como " << r.insertados << " insertados, " << r.actualizados
                       << " actualizados";
        EXPECT_EQ(a->descripcion, "Nuevo") << caso.nombre;
        EXPECT_EQ(a->precio_unitario, 5) << caso.nombre;
    }
}

TEST(Upsert, AFirstLoadLeavesTheCatalogueIndexedAsBefore) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    const QStringList indices = indices_articulos(tienda.db());
    // Guards the comparison further down: two empty lists would be equal too.
    ASSERT_GE(indices.size(), 5);  // barcode, code, supplier, expiry, the manager's list
    const ResultadoImport r = importar_csv_texto(
        tienda.db(), u("codigo_barras;codigo;descripcion;precio;fecha_vencimiento\n1;A;b;5;2027-01-02\n2;B;a;5;\n"));
    EXPECT_EQ(r.insertados, 2);
    EXPECT_EQ(indices_articulos(tienda.db()), indices);
    EXPECT_EQ(tienda.db().query_one(QStringLiteral("PRAGMA integrity_check"))->value(0).toString(), u("ok"));
    // The list reads its index in order.
    const auto lista = listar_articulos(tienda.db());
    // B was inserted second but its description, a, sorts before b, so finding it first shows that
    // the order comes from the description and not from the ids.
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0].codigo, u("B"));
}

// ---------------------------------------------------------------------------
// Summary and template

TEST(Resumen, WholeTexts) {
    // The lines for created departments and suppliers appear when their count is above zero, and
    // the detail when there are errors. The line with the number of errors is printed even at 0.
    ResultadoImport sin_errores;
    sin_errores.insertados = 12;
    sin_errores.actualizados = 3;
    EXPECT_EQ(sin_errores.resumen_texto(), u("Artículos insertados:   12\n"
                                             "Artículos actualizados: 3\n"
                                             "Filas con error:        0"));
    ResultadoImport con_todo = sin_errores;
    con_todo.deptos_creados = 2;
    con_todo.provs_creados = 1;
    con_todo.errores = {{4, u("falta la descripción")}, {17, u("el stock no puede ser negativo")}};
    // 12 inserted plus 3 updated; created departments, created suppliers and refused rows are not
    // part of the total.
    EXPECT_EQ(con_todo.total_procesados(), 15);
    EXPECT_EQ(con_todo.resumen_texto(), u("Artículos insertados:   12\n"
                                          "Artículos actualizados: 3\n"
                                          "Departamentos creados:  2\n"
                                          "Proveedores creados:    1\n"
                                          "Filas con error:        2\n"
                                          "\n"
                                          "Detalle de errores:\n"
                                          "  Línea 4: falta la descripción\n"
                                          "  Línea 17: el stock no puede ser negativo"));
}

TEST(Plantilla, TextFileWithByteOrderMarkThatImports) {
    // The header plus one complete example row, with the iva column at the end. The expected text
    // has no byte order mark: guardar_plantilla_csv adds it when it writes the file.
    const QString esperado = u(
        "codigo_barras;codigo;descripcion;precio_unitario;precio_costo;stock;stock_minimo;precio_lista2;precio_lista3;"
        "fecha_vencimiento;departamento;proveedor;iva\n"
        "7790001112223;A001;Yerba Mate 1kg;2500;1800;24;6;2650;2800;2027-05-31;Almacén;Distribuidora del Norte;21\n");
    EXPECT_EQ(generar_plantilla_csv(), esperado);

    TiendaTemporal tienda;
    const QString ruta = QDir(tienda.dir()).filePath("plantilla_articulos.csv");
    guardar_plantilla_csv(ruta);
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte by byte, so a line end translated on writing would be noticed as well.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") + esperado.toUtf8());

    // Closes the circle: the template goes through the same reading and import as a user's file,
    // and its example row has to pass every check.
    const ResultadoImport r = importar_csv_texto(tienda.db(), leer_archivo_csv(ruta));
    EXPECT_EQ(r.insertados, 1);
    EXPECT_EQ(r.deptos_creados, 1);
    EXPECT_EQ(r.provs_creados, 1);
    EXPECT_EQ(articulo(tienda.db(), "7790001112223")->fecha.toString(), "2027-05-31");

    // The folder is not created on the way; the caller gets an exception instead of a template
    // that is nowhere.
    EXPECT_THROW(guardar_plantilla_csv(QDir(tienda.dir()).filePath("no/existe/p.csv")), std::runtime_error);
}

// ---------------------------------------------------------------------------
// Command line

namespace {

// salida is the program's exit code, or -1 when it crashed, could not start or did not finish in
// time.
struct Corrida {
    int salida;
    QString out, err;
};

// Runs a copy of the importer placed in `carpeta`, which is then its shop folder.
Corrida correr_importador(const QString& carpeta, const QString& csv) {
    const QString bin = QDir(carpeta).filePath("tolvane-importar-csv");
    // Copied once per folder: later calls with the same shop run the copy that is already there,
    // and QFile::copy does not overwrite an existing file anyway.
    if (!QFile::exists(bin)) QFile::copy(QStringLiteral(TOLVANE_IMPORTAR_CSV), bin);
    QProcess p;
    p.start(bin, {csv});
    // A program that hangs, for instance waiting for a lock, fails the check of its exit code
    // after a minute instead of blocking the whole run.
    if (!p.waitForFinished(60000)) return {-1, {}, {}};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

TEST(LineaDeComandos, SameResultAsTheLibraryOnTheSameFile) {
    TiendaTemporal biblioteca;
    TiendaTemporal programa;
    // Four rows that exercise several paths at once: an insert with every column, an upper-case
    // department that has to join the one above it, a row refused for lack of description, and an
    // update of the first article.
    const QByteArray csv = QByteArray("\xEF\xBB\xBF") + ENCABEZADO_COMPLETO +
                           "1;A;Yerba;2500;1800;24;6;2650;2800;2027-05-31;Almac\xC3\xA9n;Distribuidora\r\n"
                           "2;B;\"Az\xC3\xBA"
                           "car; 1kg\";900;;;;;;;ALMAC\xC3\x89N\r\n"
                           "3;C;;10\r\n"
                           "1;A;Yerba nueva;2600\r\n";
    biblioteca.escribir("articulos.csv", csv);
    const QString ruta = QDir(biblioteca.dir()).filePath("articulos.csv");

    const ResultadoImport esperado = importar_csv_texto(biblioteca.db(), leer_archivo_csv(ruta));
    const Corrida c = correr_importador(programa.dir(), ruta);
    // The exit codes seen in these tests are 0 for a clean import, 3 for one with refused rows and
    // 1 when nothing was imported, so a script can tell a partial result from a failure.
    EXPECT_EQ(c.salida, 3) << c.err.toStdString();  // imported, one row rejected
    EXPECT_EQ(c.out, esperado.resumen_texto() + '\n');

    // The program opened the shop its folder names (a new file beside itself, or the server
    // its pos_config.ini names: a second till's import lands there) and ran the start-up steps.
    if (!pos::test::en_servidor_de_prueba()) {
        ASSERT_TRUE(QFile::exists(QDir(programa.dir()).filePath("pos_database.db")));
    }
    Db db(programa.db_path());
    // Ids are part of the dump, so the program must have created articles, departments and
    // suppliers in the same order as the library, not merely the same set.
    EXPECT_EQ(volcado(db), volcado(biblioteca.db()));
}

TEST(LineaDeComandos, FollowsTheStartUpFileAndFailsWithoutWriting) {
    TiendaTemporal programa;
    TiendaTemporal compartida;
    // The database file does not exist yet: the start-up file points to it and the first run has
    // to create it.
    const QString remota = QDir(compartida.dir()).filePath("pos_compartida.db");
    programa.escribir("pos_config.ini", ("[database]\npath = " + remota + "\n").toUtf8());
    programa.escribir("bien.csv", "codigo_barras;codigo;descripcion;precio\n1;A;Arroz;5\n");
    programa.escribir("sin_columnas.csv", "codigo;descripcion\nA;Arroz\n");
    programa.escribir("latin1.csv", "codigo_barras;codigo;descripcion;precio\n1;A;Caf\xE9;5\n");

    Corrida c = correr_importador(programa.dir(), QDir(programa.dir()).filePath("bien.csv"));
    EXPECT_EQ(c.salida, 0) << c.err.toStdString();
    // The program followed the configured path and left no second database beside itself.
    EXPECT_FALSE(QFile::exists(QDir(programa.dir()).filePath("pos_database.db")));
    {
        // The extra block closes this connection before the program runs again on the same file.
        Db db(remota);
        EXPECT_EQ(contar(db, "articulos"), 1);
        EXPECT_EQ(contar(db, "proveedores"), 1);  // the start-up steps ran: default supplier
    }

    c = correr_importador(programa.dir(), QDir(programa.dir()).filePath("sin_columnas.csv"));
    EXPECT_EQ(c.salida, 1);
    // Failures go to the error output and leave the standard output empty, so a reader of the
    // summary does not receive half a result.
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.err, u("La importación no se realizó.\n\n"
                       "Faltan columnas obligatorias en el encabezado: codigo_barras, precio_unitario.\n"));

    c = correr_importador(programa.dir(), QDir(programa.dir()).filePath("latin1.csv"));
    EXPECT_EQ(c.salida, 1);
    EXPECT_TRUE(c.err.contains(u(TEXTO_CODIFICACION_INVALIDA)));

    c = correr_importador(programa.dir(), QDir(programa.dir()).filePath("no_existe.csv"));
    EXPECT_EQ(c.salida, 1);
    EXPECT_TRUE(c.err.contains(u("No se pudo leer el archivo:\n")));

    // A start-up file with a typo in its database lines: no fresh local file, no success.
    programa.escribir("pos_config.ini", ("[database\npath = " + remota + "\n").toUtf8());
    c = correr_importador(programa.dir(), QDir(programa.dir()).filePath("bien.csv"));
    EXPECT_EQ(c.salida, 1);
    EXPECT_TRUE(c.err.contains(u("pos_config.ini, línea 1"))) << c.err.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(programa.dir()).filePath("pos_database.db")));

    Db db(remota);
    // Still the single article of the first run, after the four failed ones: absent columns, wrong
    // encoding, a file that does not exist and the broken start-up file.
    EXPECT_EQ(contar(db, "articulos"), 1);
    EXPECT_EQ(articulo(db, "1")->descripcion, "Arroz");
}
