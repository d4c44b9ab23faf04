/*
 * Builds the synthetic shop databases that the benchmarks run on. tienda_anual looks for a
 * finished shop under a name derived from its sizes; if there is none, it creates a database in a
 * temporary file, runs the start-up steps, has generar_tienda fill it and renames it into place.
 * generar_tienda takes all its chance from one seeded generator, so adding, removing or moving a
 * draw changes the records that come after it. caja_con_ventas adds one more till, with its sales,
 * to a shop already built. Both write the sales first and then call lineas_de_pago, which derives
 * the payment lines, before they commit.
 */
#include "tienda.h"

#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/base/formato.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace pos::bench {

namespace {

// A statement prepared once and run many times, its parameters chained.
class Carga {
public:
    // Keeps a reference to the database and a statement prepared on it, so a Carga must be
    // destroyed before its Db.
    Carga(Db& db, const char* sql) : db_(db), st_(db.preparar(QString::fromUtf8(sql))) {}

    // Positions count from 1, in the order of the question marks in the SQL. Each setter returns
    // the object, so a row reads as one chain that ends in correr.
    Carga& i(int n, long long v) {
        st_.entero(n, v);
        return *this;
    }
    Carga& d(int n, double v) {
        st_.real(n, v);
        return *this;
    }
    Carga& t(int n, const std::string& v) {
        st_.texto(n, std::string_view(v));
        return *this;
    }
    // The statement is reused for row after row, so an optional column is set to null explicitly
    // instead of relying on what the previous row left.
    Carga& nulo(int n) {
        st_.nulo(n);
        return *this;
    }
    // Runs the statement and resets it for the next row. The id belongs to the connection's last
    // insert, so it is read here, before another Carga inserts something. After an UPDATE it says
    // nothing about the updated row, and the caller ignores it.
    long long correr() {
        st_.ejecutar();
        st_.reiniciar();
        return db_.last_insert_id();
    }

private:
    Db& db_;
    Sentencia st_;
};

// What generar_tienda needs to invent the articles of a department. A perecedero one gives an
// expiry date to all its articles; in a pesable one about 70% of the articles are sold by the kilo
// and the rest by the unit.
struct Departamento {
    const char* nombre;
    const char* productos;  // "|"-separated
    bool perecedero;
    bool pesable;
};

// A shop takes the first t.departamentos entries, in this order. These texts aren't part of the
// cache name, so after changing them VERSION_GENERADOR has to change too, or a shop built earlier
// will still be returned. The same goes for the lists below and for the generator's rules.
const Departamento DEPARTAMENTOS[] = {
    {"Almacén", "Arroz largo fino|Fideos tirabuzón|Polenta instantánea|Lentejas secas|Puré de tomate", false, false},
    {"Bebidas sin alcohol", "Gaseosa cola|Agua mineral sin gas|Jugo de naranja|Agua saborizada pomelo|Soda en sifón",
     false, false},
    {"Bebidas con alcohol", "Vino tinto Malbec|Cerveza rubia lata|Fernet|Sidra|Vino blanco Torrontés", false, false},
    {"Lácteos", "Leche entera sachet|Yogur bebible frutilla|Manteca|Crema de leche|Dulce de leche repostero", true,
     false},
    {"Quesos", "Queso cremoso|Queso rallado|Queso de máquina|Queso azul|Ricota", true, true},
    {"Fiambrería", "Jamón cocido|Salame tipo Milán|Mortadela|Paleta cocida|Bondiola", true, true},
    {"Carnicería", "Asado de tira|Vacío|Milanesa de nalga|Carne picada común|Pollo entero", true, true},
    {"Verdulería", "Papa blanca|Cebolla|Tomate redondo|Zanahoria|Manzana roja", true, true},
    {"Panadería", "Pan francés|Medialunas de manteca|Facturas surtidas|Pan de campo|Bizcochitos de grasa", true, true},
    {"Congelados",
     "Hamburguesas de carne|Papas fritas congeladas|Helado de dulce de leche|Espinaca congelada|Patitas de pollo", true,
     false},
    {"Limpieza", "Lavandina|Detergente limón|Jabón en polvo|Limpiador de pisos|Esponja multiuso", false, false},
    {"Perfumería", "Champú|Acondicionador|Desodorante en aerosol|Jabón de tocador|Crema de enjuague", false, false},
    {"Higiene personal", "Papel higiénico|Pasta dental|Cepillo de dientes|Algodón|Toallitas húmedas", false, false},
    {"Bazar", "Vaso de vidrio|Plato playo|Taza de cerámica|Cubiertos de acero|Fuente para horno", false, false},
    {"Librería", "Cuaderno tapa dura|Birome azul|Lápiz negro|Goma de borrar|Resma de papel", false, false},
    {"Golosinas", "Alfajor triple|Caramelos masticables|Chupetín|Chicle de menta|Turrón de maní", false, false},
    {"Galletitas",
     "Galletitas de agua|Galletitas dulces de vainilla|Obleas de chocolate|Tostadas de arroz|Bizcochos dulces", false,
     false},
    {"Infusiones", "Yerba mate suave|Té en saquitos|Café molido|Mate cocido|Café instantáneo", false, false},
    {"Conservas", "Atún al natural|Arvejas en lata|Choclo cremoso|Duraznos en almíbar|Caballa en aceite", false, false},
    {"Pastas frescas", "Ñoquis de papa|Ravioles de verdura|Tapas para empanadas|Tallarines al huevo|Sorrentinos", true,
     false},
    {"Aceites y aderezos", "Aceite de girasol|Aceite de oliva|Mayonesa|Mostaza|Vinagre de alcohol", false, false},
    {"Harinas", "Harina 000|Harina leudante|Premezcla para pizza|Harina de maíz|Fécula de mandioca", false, false},
    {"Azúcar y endulzantes", "Azúcar común|Azúcar impalpable|Edulcorante líquido|Miel pura|Azúcar mascabo", false,
     false},
    {"Snacks", "Papas fritas clásicas|Palitos salados|Maní salado|Chizitos|Nachos de maíz", false, false},
    {"Mascotas", "Alimento para perros|Alimento para gatos|Piedras sanitarias|Galletas para perros|Pouch para gatos",
     false, false},
    {"Bebés", "Pañales talle G|Toallitas para bebé|Leche de fórmula|Papilla de frutas|Talco para bebé", false, false},
    {"Farmacia", "Alcohol en gel|Curitas|Ibuprofeno|Gasa estéril|Protector solar", false, false},
    {"Ferretería", "Cinta aisladora|Pegamento universal|Tornillos surtidos|Pilas alcalinas AA|Linterna", false, false},
    {"Electricidad", "Lámpara LED|Zapatilla eléctrica|Prolongador|Enchufe doble|Portalámparas", false, false},
    {"Jardín", "Tierra fértil|Semillas de tomate|Maceta plástica|Fertilizante|Manguera", false, false},
    {"Panificados envasados", "Pan lactal blanco|Pan de salvado|Budín de limón|Pan dulce con frutas|Prepizza", true,
     false},
    {"Dulces y mermeladas",
     "Mermelada de durazno|Dulce de batata|Dulce de membrillo|Mermelada de frutilla|Jalea de ciruela", false, false},
    {"Especias", "Orégano|Pimentón dulce|Comino|Ají molido|Pimienta negra", false, false},
    {"Sin TACC", "Galletitas sin TACC|Fideos de arroz|Premezcla sin TACC|Pan sin TACC|Budín sin TACC", false, false},
    {"Cereales", "Copos de maíz|Avena arrollada|Granola|Barritas de cereal|Cereal de arroz inflado", false, false},
    {"Huevos", "Huevos blancos|Huevos de campo|Huevos color|Clara pasteurizada|Huevos de codorniz", true, false},
    {"Pescadería", "Merluza en filet|Langostinos|Salmón rosado|Calamar en anillas|Pejerrey", true, true},
    {"Rotisería", "Empanadas de carne|Tarta de jamón y queso|Pollo al spiedo|Milanesas napolitanas|Ensalada rusa", true,
     false},
    {"Descartables", "Vasos plásticos|Servilletas de papel|Bolsas de residuos|Papel aluminio|Film autoadherente", false,
     false},
    {"Frutos secos", "Nueces peladas|Almendras|Pasas de uva|Mix de frutos secos|Castañas de cajú", false, true},
};

// elegir takes its range from the length of the list, so adding or removing an entry here also
// alters the draws made afterwards.
const char* const MARCAS[] = {"La Quendralina", "Don Aurelio", "El Ombú",     "Tres Lomas",
                              "Santa Brígida",  "La Cañada",   "Del Viñedo",  "San Ignacio",
                              "Pampa Dorada",   "El Ñandú",    "Los Álamos",  "Río Cuarto",
                              "Doña Pepa",      "La Estancia", "Sierra Azul", "Quebracho"};
const char* const TAMANOS[] = {"250 g",  "500 g",  "1 kg",    "2 kg",   "350 ml", "500 ml", "1 l", "1,5 l",
                               "2,25 l", "x 6 u.", "x 12 u.", "x 4 u.", "180 g",  "90 g",   "3 kg"};
const char* const NOMBRES[] = {"María",     "José",   "Lucía",  "Martín",  "Sofía",     "Julián",
                               "Valentina", "Matías", "Camila", "Agustín", "Florencia", "Tomás",
                               "Milagros",  "Ramón",  "Inés",   "Nicolás", "Rocío",     "Andrés"};
const char* const APELLIDOS[] = {"González", "Rodríguez", "Gómez",   "Fernández", "López",     "Díaz",
                                 "Martínez", "Pérez",     "Sánchez", "Romero",    "Álvarez",   "Benítez",
                                 "Acuña",    "Muñoz",     "Peña",    "Ibáñez",    "Domínguez", "Suárez"};
const char* const CALLES[] = {"Av. San Martín", "Belgrano", "Sarmiento",  "Av. Rivadavia", "Güemes",
                              "Mitre",          "Moreno",   "Entre Ríos", "Córdoba",       "Tucumán"};
const char* const LOCALIDADES[] = {"Quilmes", "Lanús", "Morón",        "San Miguel", "Tigre",
                                   "Pilar",   "Luján", "Bahía Blanca", "Tandil",     "Junín"};
// Used by position: customers get entries 0 to 2, and suppliers entries 1 to 3, so no generated
// supplier is a "Consumidor Final".
const char* const CONDICIONES[] = {"Consumidor Final", "Responsable Inscripto", "Monotributista", "Exento"};

// Splits at each "|" and adds the last piece after the loop, so four separators give five names.
// An empty text gives one empty piece, which means elegir always has something to pick. Going byte
// by byte doesn't break accented letters, as no byte of a multibyte UTF-8 character equals "|".
std::vector<std::string> partir(const char* lista) {
    std::vector<std::string> out;
    std::string actual;
    for (const char* p = lista; *p; ++p) {
        if (*p == '|') {
            out.push_back(actual);
            actual.clear();
        } else {
            actual += *p;
        }
    }
    out.push_back(actual);
    return out;
}

// The parameters are long long so that ints are widened on the way in: every number in fmt must
// therefore be written as %lld. Arguments the format doesn't use are ignored, and a result of more
// than 63 bytes is cut.
std::string con_formato(const char* fmt, long long a, long long b = 0, long long c = 0, long long d = 0,
                        long long e = 0, long long f = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d, e, f);
    return buf;
}

// Turns a day and a second of that day into text that sorts by time. Second 28 200 gives 7 hours,
// 470 % 60 = 50 minutes and 0 seconds: "07:50:00". The second must stay below 86 400, as the hour
// isn't carried over to the next day.
std::string fecha_hora(const QDate& dia, int segundos_del_dia) {
    return con_formato("%04lld-%02lld-%02lld %02lld:%02lld:%02lld", dia.year(), dia.month(), dia.day(),
                       segundos_del_dia / 3600, segundos_del_dia / 60 % 60, segundos_del_dia % 60);
}

std::string fecha_iso(const QDate& dia) {
    return con_formato("%04lld-%02lld-%02lld", dia.year(), dia.month(), dia.day());
}

// EAN-13 with Argentina's prefix and a correct check digit.
std::string ean13(long long n) {
    // Pads n to nine digits to make up the twelve that the check digit covers, so n must not
    // exceed 999 999 999.
    std::string s = con_formato("779%09lld", n);
    int suma = 0;
    for (int i = 0; i < 12; ++i) suma += (s[i] - '0') * (i % 2 ? 3 : 1);
    // The digits weigh 1 and 3 in turn. For n = 1 the twelve digits are 779000000001 and the sum
    // is 7 + 21 + 9 + 3 = 40. Then 10 - 0 is 10, and the outer % 10 turns it into the digit 0;
    // without it the character after "9" would be added.
    s += char('0' + (10 - suma % 10) % 10);
    return s;
}

// The product is reduced before the addition, so the middle part stays between 20000000 and
// 89999999, eight digits. cuit(30, 1) gives "30-20007919-1". As 7919 shares no factor with 70 000
// 000, different n below that number give different middles. The last digit is taken from n, not
// from the other digits.
std::string cuit(int prefijo, long long n) {
    return con_formato("%02lld-%08lld-%lld", prefijo, 20000000 + n * 7919 % 70000000, n % 10);
}

// What the sales and purchases need to know of an article, kept in memory so that no row has to be
// read back while they are generated.
struct Articulo {
    int id;
    double precio;
    double costo;
    bool pesable;
};

// The day's running totals of one till, from which its closing row is written.
struct Acumulado {
    double efectivo = 0, tarjeta = 0, cta = 0, total = 0;
    int tickets = 0;
};

}  // namespace

// The first day counts as one of the days, hence the - 1: 365 days from 1 January of a common year
// end on 31 December.
QDate ultimo_dia(const TamanoTienda& t) { return t.primer_dia.addDays(t.dias - 1); }

QString nombre_cache(const TamanoTienda& t) {
    // Everything that decides the shop's contents goes into this text, and the separators keep 1
    // and 23 apart from 12 and 3. A new field in TamanoTienda that affects the data has to be
    // added here, or two different shops would share one file.
    const QString firma = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11|%12")
                              .arg(VERSION_GENERADOR)
                              .arg(t.articulos)
                              .arg(t.departamentos)
                              .arg(t.proveedores)
                              .arg(t.clientes)
                              .arg(t.ventas)
                              .arg(t.lineas)
                              .arg(t.cajas_por_dia)
                              .arg(t.compras)
                              .arg(t.primer_dia.toString(Qt::ISODate))
                              .arg(t.dias)
                              .arg(t.semilla);
    // Eight hexadecimal digits are enough to tell apart a handful of sizes and keep the file name
    // short.
    const QByteArray hash = QCryptographicHash::hash(firma.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
    return QStringLiteral("tienda_v%1_%2.db").arg(VERSION_GENERADOR).arg(QString::fromLatin1(hash));
}

QString tienda_anual(const QString& carpeta, const TamanoTienda& t, double* segundos_generacion) {
    // Stays at 0 when the shop is already there, which is how a caller knows whether it had to be
    // generated.
    if (segundos_generacion) *segundos_generacion = 0;
    QDir().mkpath(carpeta);
    const QString ruta = QDir(carpeta).filePath(nombre_cache(t));
    // Existence is the whole test: the file isn't opened, which works because it gets this name
    // only once it is complete.
    if (QFile::exists(ruta)) return ruta;

    QElapsedTimer reloj;
    reloj.start();
    // Built under a name of its own and renamed when complete, so an
    // interrupted build is never taken for a finished shop.
    const QString temporal = ruta + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    // The process id in the name keeps two benchmarks that build the same shop at once out of each
    // other's file. What an interrupted process with the same id left behind is deleted first.
    QFile::remove(temporal);
    _crear_bd_vacia(temporal);
    {
        // The inner block closes the connection before the file is renamed.
        Db db(temporal);
        // Has to run before generar_tienda, which counts on rows that are there from the start,
        // such as supplier 1 and customer 1.
        ejecutar_pasos_arranque(db, std::nullopt);
        // Speed in exchange for durability: a power cut could leave the file damaged, which is
        // acceptable while it still has its temporary name.
        db.exec_script(QStringLiteral("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;"));
        generar_tienda(db, t);
        // In this mode SQLite deletes its journal after each transaction, so the finished shop is
        // one single file that can be copied by itself.
        db.exec_script(QStringLiteral("PRAGMA journal_mode = DELETE;"));
    }
    // QFile::rename doesn't overwrite, so a file that has appeared under this name in the meantime
    // is removed first.
    QFile::remove(ruta);
    if (!QFile::rename(temporal, ruta)) {
        QFile::remove(temporal);
        // If the rename failed but the file is there, another process has put its own shop in
        // place. The same name means the same sizes and seed, so that one is returned. It is an
        // error only when there is none.
        if (!QFile::exists(ruta)) throw std::runtime_error("no se pudo guardar la tienda generada");
    }
    if (segundos_generacion) *segundos_generacion = reloj.elapsed() / 1000.0;
    return ruta;
}

namespace {

// Each sale after `desde_id` gets its payment lines from its three columns, as the counter
// records them: cash, the shop's debit card, the customer's account.
void lineas_de_pago(Db& db, long long desde_id) {
    // The id is passed three times because each part of the UNION has its own question mark. A
    // column at 0 gives no line; a sale paid half by card gives two. The join is by type, so
    // medios_pago must hold exactly one row of each of the three: a second one would double the
    // lines, and a missing one would leave them out.
    db.exec(QStringLiteral(R"(
INSERT INTO pagos_venta (venta_id, medio_id, importe, recargo, recargo_pct)
SELECT v.id, m.id, v.pago_efectivo, 0, 0 FROM ventas v JOIN medios_pago m ON m.tipo = 'efectivo'
WHERE v.id > ? AND v.pago_efectivo <> 0
UNION ALL
SELECT v.id, m.id, v.pago_tarjeta, 0, 0 FROM ventas v JOIN medios_pago m ON m.tipo = 'debito'
WHERE v.id > ? AND v.pago_tarjeta <> 0
UNION ALL
SELECT v.id, m.id, v.pago_cta_cte, 0, 0 FROM ventas v JOIN medios_pago m ON m.tipo = 'cuenta_corriente'
WHERE v.id > ? AND v.pago_cta_cte <> 0)"),
            {desde_id, desde_id, desde_id});
}

}  // namespace

// Expects a database fresh from the start-up steps. The order of the sections follows the ids:
// departments and suppliers come before articles, and all of them, with cashiers and customers,
// before the sales, since each insert returns the id that later rows point to.
void generar_tienda(Db& db, const TamanoTienda& t) {
    std::mt19937_64 rng(t.semilla);
    auto uniforme = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    // Both ends are included, so entero(0, n - 1) is the way to draw an index.
    auto entero = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    auto chance = [&](double p) { return uniforme(0, 1) < p; };
    // Picks any entry with equal chance and returns a copy of it. The list must not be empty, as
    // the range would then run from 0 to -1.
    auto elegir = [&](const auto& lista) { return lista[entero(0, int(std::size(lista)) - 1)]; };

    // The whole shop goes in one transaction, committed once at the end, because a commit per row
    // would take far longer.
    Transaccion tx(db, Transaccion::Modo::inmediata);
    {
        // Departments.
        Carga ins_dep(db, "INSERT INTO departamentos (nombre, orden) VALUES (?, ?)");
        std::vector<int> deps;
        // Asking for more departments than the list has gives them all, instead of reading past
        // its end.
        const int n_deps = std::min<int>(t.departamentos, int(std::size(DEPARTAMENTOS)));
        for (int i = 0; i < n_deps; ++i)
            deps.push_back(int(ins_dep.t(1, DEPARTAMENTOS[i].nombre).i(2, i + 1).correr()));

        // Suppliers: the start-up steps already gave "Proveedor General".
        Carga ins_prov(db,
                       "INSERT INTO proveedores (nombre, cuit, telefono, domicilio, email, condicion_iva) "
                       "VALUES (?, ?, ?, ?, ?, ?)");
        // Supplier 1 is already in the database and counts towards t.proveedores, so the loop
        // starts at 1 and adds one fewer.
        std::vector<int> provs = {1};
        for (int i = 1; i < t.proveedores; ++i) {
            // The number at the end keeps the names distinct, since brand and town repeat.
            const std::string nombre =
                std::string("Distribuidora ") + elegir(MARCAS) + " " + elegir(LOCALIDADES) + con_formato(" %lld", i);
            provs.push_back(int(ins_prov.t(1, nombre)
                                    .t(2, cuit(30, i))
                                    .t(3, con_formato("011-4%03lld-%04lld", i % 1000, i * 37 % 10000))
                                    .t(4, std::string(elegir(CALLES)) + con_formato(" %lld", 100 + i * 13 % 4900))
                                    .t(5, con_formato("ventas%lld@proveedor.com.ar", i))
                                    .t(6, CONDICIONES[1 + i % 3])
                                    .correr()));
        }

        // Cashiers.
        Carga ins_cajero(db, "INSERT INTO cajeros (nombre, pin, rol) VALUES (?, ?, ?)");
        std::vector<int> cajeros;
        const char* const nombres_cajeros[] = {"Supervisora Inés", "Marta", "Ramón", "Lucía", "Julián", "Sofía"};
        // The first one is the supervisor, whom the rotation of the tills below skips.
        for (int i = 0; i < 6; ++i) {
            cajeros.push_back(int(ins_cajero.t(1, nombres_cajeros[i])
                                      .t(2, std::string(64, char('a' + i)))
                                      .t(3, i == 0 ? "supervisor" : "cajero")
                                      .correr()));
        }

        // Articles.
        Carga ins_art(db,
                      "INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario, stock, "
                      "departamento_id, stock_minimo, precio_costo, fecha_vencimiento, proveedor_id, "
                      "precio_lista2, precio_lista3) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        std::vector<std::vector<std::string>> productos;
        // Runs parallel to deps and DEPARTAMENTOS: the same index means the same department in the
        // three.
        for (int i = 0; i < n_deps; ++i) productos.push_back(partir(DEPARTAMENTOS[i].productos));
        // The shop is seen from the day after its last sale, and the expiry dates are set around
        // that day.
        const QDate hoy = ultimo_dia(t).addDays(1);
        std::vector<Articulo> articulos;
        articulos.reserve(t.articulos);
        for (int i = 0; i < t.articulos; ++i) {
            const int d = entero(0, n_deps - 1);
            const Departamento& dep = DEPARTAMENTOS[d];
            // The draw happens only in departments that sell by weight, so the number of draws per
            // article varies.
            const bool pesable = dep.pesable && chance(0.7);
            std::string desc = elegir(productos[d]) + " " + elegir(MARCAS);
            desc += pesable ? std::string(" x kg") : " " + std::string(elegir(TAMANOS));
            // Drawn evenly on a logarithmic scale, so cheap articles abound: half of the costs
            // fall below about 1 414, the square root of 80 × 25 000. An even draw on the plain
            // scale would put that middle at 12 540.
            const double costo = redondear2(std::exp(uniforme(std::log(80.0), std::log(25000.0))));
            const double precio = redondear2(costo * uniforme(1.25, 1.7));
            const double minimo = chance(0.6) ? double(entero(1, 24)) : 0.0;
            // About one article in twenty has no stock. The rest have up to 40 kilos with
            // decimals, or up to 120 whole units.
            const double stock = chance(0.05) ? 0.0 : pesable ? redondear2(uniforme(0, 40)) : double(entero(0, 120));
            // Parameter 9, the expiry date, is missing from this chain because it depends on the
            // branch below. Barcode and code come from the counter, so they are unique; the first
            // code is "A000001".
            ins_art.t(1, ean13(i + 1))
                .t(2, con_formato("A%06lld", i + 1))
                .t(3, desc)
                .d(4, precio)
                .d(5, stock)
                .i(6, deps[d])
                .d(7, minimo)
                .d(8, costo)
                .i(10, provs[entero(0, int(provs.size()) - 1)])
                .d(11, chance(0.5) ? redondear2(precio * 0.95) : 0.0)
                .d(12, chance(0.3) ? redondear2(precio * 0.9) : 0.0);
            // Perishables expire from 20 days before hoy to 180 after, so some are already past
            // their date. Of the others, one in ten has a date, well ahead, and the rest have
            // null.
            if (dep.perecedero) ins_art.t(9, fecha_iso(hoy.addDays(entero(-20, 180))));
            else if (chance(0.1)) ins_art.t(9, fecha_iso(hoy.addDays(entero(30, 720))));
            else ins_art.nulo(9);
            // The position in this vector also sets how well an article sells: articulo_al_azar
            // favours the first ones.
            articulos.push_back({int(ins_art.correr()), precio, costo, pesable});
        }

        // Customers (id 1 is the anonymous customer of the base schema).
        Carga ins_cli(db,
                      "INSERT INTO clientes (nombre, cuit, domicilio, localidad, telefono, condicion_iva) "
                      "VALUES (?, ?, ?, ?, ?, ?)");
        std::vector<int> clientes;
        for (int i = 0; i < t.clientes; ++i) {
            const std::string nombre = std::string(elegir(NOMBRES)) + " " + elegir(APELLIDOS) + " " + elegir(APELLIDOS);
            // For the sixth value, multiples of 7 are looked at first: customer 0 gets entry 1,
            // customer 11 gets entry 2, and customer 77, a multiple of both, gets entry 1.
            ins_cli.t(1, nombre)
                .t(3, std::string(elegir(CALLES)) + con_formato(" %lld", entero(1, 5000)))
                .t(4, elegir(LOCALIDADES))
                .t(5, con_formato("11-%04lld-%04lld", entero(1000, 9999), entero(0, 9999)))
                .t(6, CONDICIONES[i % 7 == 0    ? 1
                                  : i % 11 == 0 ? 2
                                                : 0]);
            // One customer in three has this number. For customer 0 it is "20-41900000-0".
            if (i % 3 == 0) ins_cli.t(2, cuit(20 + i % 8, 100000 + i));
            else ins_cli.nulo(2);
            clientes.push_back(int(ins_cli.correr()));
        }
        // What each customer owes, by position in clientes, not by id. Sales on account raise it
        // and the monthly payments lower it.
        std::vector<double> saldo_cliente(clientes.size(), 0.0);

        // Sales per day: weekends busier, Sundays quieter, December busiest.
        std::vector<double> peso(t.dias);
        double peso_total = 0;
        for (int d = 0; d < t.dias; ++d) {
            const QDate dia = t.primer_dia.addDays(d);
            // Qt numbers the days from Monday = 1, so 6 is Saturday and 7 is Sunday. A December
            // Saturday weighs 1.4 × 1.3 = 1.82 before the variation of up to 15% either way.
            double p = dia.dayOfWeek() == 6 ? 1.4 : dia.dayOfWeek() == 7 ? 0.6 : 1.0;
            if (dia.month() == 12) p *= 1.3;
            peso[d] = p * uniforme(0.85, 1.15);
            peso_total += peso[d];
        }
        std::vector<int> ventas_del_dia(t.dias);
        double acumulado = 0;
        int asignadas = 0;
        for (int d = 0; d < t.dias; ++d) {
            acumulado += peso[d];
            // Rounds the running total, not each day, so the days add up exactly to t.ventas. With
            // 10 sales over three equal days the totals are 3, 7 and 10, and the days get 3, 4 and
            // 3; rounding each 3.33 would lose one. The last day takes t.ventas itself, whatever
            // the floating-point error.
            const int hasta = d == t.dias - 1 ? t.ventas : int(std::llround(acumulado / peso_total * t.ventas));
            ventas_del_dia[d] = hasta - asignadas;
            asignadas = hasta;
        }
        // Lines per sale between 1 and 12, averaging what the size asks.
        std::vector<int> lineas_venta(t.ventas);
        {
            const double media = double(t.lineas) / std::max(1, t.ventas);
            // The distribution counts failures before a success, with a mean of 1/p - 1. With p =
            // 1/media and the 1 added below, the mean is media: for 4 lines, p is 0.25, the mean
            // draw is 3 and the sale has 4.
            std::geometric_distribution<int> geo(1.0 / std::max(1.0, media));
            long long suma = 0;
            for (auto& n : lineas_venta) suma += (n = std::clamp(1 + geo(rng), 1, 12));
            // Chance and the cut at 12 leave the sum near the goal, so random sales gain or lose a
            // line until it is exact. The loop can end only if t.lineas lies between t.ventas and
            // 12 × t.ventas.
            while (suma != t.lineas && t.ventas > 0) {
                int& n = lineas_venta[entero(0, t.ventas - 1)];
                if (suma < t.lineas && n < 12) ++n, ++suma;
                else if (suma > t.lineas && n > 1) --n, --suma;
            }
        }
        // Busy hours of a shop open 8 to 22: morning and evening peaks.
        const double peso_hora[14] = {0.5, 0.9, 1.2, 1.3, 1.1, 0.8, 0.6, 0.6, 0.8, 1.0, 1.3, 1.5, 1.3, 0.8};
        // Draws 0 to 13 in proportion to the weights; 0 stands for the hour from 8 to 9, and the 8
        // is added where it is used.
        std::discrete_distribution<int> hora(std::begin(peso_hora), std::end(peso_hora));
        // Best sellers: a few articles take most of the lines.
        auto articulo_al_azar = [&]() -> const Articulo& {
            // Cubing u pushes the index towards 0: u = 0.5 lands at an eighth of the list. The
            // first 1% of the articles gets about 21% of the lines and the first 10% about 46%.
            // The min keeps the index inside the list. The reference stays valid because articulos
            // no longer grows.
            const double u = uniforme(0, 1);
            return articulos[std::min<int>(int(articulos.size()) - 1, int(articulos.size() * u * u * u))];
        };

        Carga ins_caja(db, "INSERT INTO cajas (fecha_apertura, cajero_id, monto_apertura, estado) VALUES (?, ?, ?, ?)");
        Carga ins_cierre(db,
                         "INSERT INTO cierres_caja (caja_id, fecha_cierre, cajero_id, monto_apertura, "
                         "ventas_efectivo, ventas_tarjeta, total_ventas, efectivo_esperado, monto_declarado, "
                         "diferencia, cant_tickets, ventas_cta_cte) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Carga ins_venta(db,
                        "INSERT INTO ventas (fecha, tipo_comprobante, nro_comprobante, cliente_id, subtotal, "
                        "descuento, recargo, total, pago_efectivo, pago_tarjeta, caja_id, pago_cta_cte) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Carga ins_linea(db,
                        "INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe, "
                        "precio_costo) VALUES (?, ?, ?, ?, ?, ?)");
        // Shared by three kinds of movement: a customer's purchase on account, a customer's
        // payment and a purchase from a supplier. Each sets the link to its sale or its purchase
        // and leaves the other null; a payment has neither.
        Carga ins_mov(db,
                      "INSERT INTO cta_cte_movimientos (entidad_tipo, entidad_id, fecha, concepto, debe, haber, "
                      "venta_id, compra_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");

        struct Tipo {
            const char* nombre;
            const char* prefijo;
            long long proximo;
        };
        // Each type keeps its own number, which runs on through the whole year. The positions
        // matter, as the sales choose the type by index.
        Tipo tipos[] = {{"TICKET FISCAL", "TF", 1}, {"FACTURA B", "FB", 1}, {"FACTURA A", "FA", 1}};
        // Counts the sales of the whole year, not of the day, because lineas_venta is indexed by
        // it.
        int venta_n = 0;
        for (int d = 0; d < t.dias; ++d) {
            const QDate dia = t.primer_dia.addDays(d);
            const bool ultimo = d == t.dias - 1;
            std::vector<int> cajas_dia;
            std::vector<int> cajero_caja;
            for (int c = 0; c < t.cajas_por_dia; ++c) {
                // The count of tills opened so far goes round the five cashiers after the
                // supervisor. With two tills a day, day 0 gets cashiers 1 and 2, day 1 gets 3 and
                // 4, and day 2 gets 5 and 1.
                const int cajero = cajeros[1 + (d * t.cajas_por_dia + c) % (int(cajeros.size()) - 1)];
                cajero_caja.push_back(cajero);
                // The first till opens at 07:50 and the next ones two minutes apart, ahead of the
                // first possible sale at 08:00. Those of the last day stay open.
                cajas_dia.push_back(int(ins_caja.t(1, fecha_hora(dia, 8 * 3600 - 600 + c * 120))
                                            .i(2, cajero)
                                            .d(3, 5000.0)
                                            .t(4, ultimo ? "ABIERTA" : "CERRADA")
                                            .correr()));
            }
            std::vector<Acumulado> acum(cajas_dia.size());

            std::vector<int> horas(ventas_del_dia[d]);
            // The times are sorted below, before the sales are written, so ids and voucher numbers
            // rise with the time of day.
            for (int& s : horas) s = (8 + hora(rng)) * 3600 + entero(0, 3599);
            std::sort(horas.begin(), horas.end());
            for (int s : horas) {
                const int c = entero(0, int(cajas_dia.size()) - 1);
                const bool con_cliente = chance(0.2);
                // The -1 marks an anonymous sale. It is not used as an index: such a sale goes to
                // customer 1 and can't be on account.
                const int ci = con_cliente ? entero(0, int(clientes.size()) - 1) : -1;
                // With a customer, 40% are FACTURA A and the rest split evenly between the other
                // two types. Without one, 5% are FACTURA B and there is no FACTURA A.
                Tipo& tipo = con_cliente ? tipos[chance(0.4) ? 2 : chance(0.5) ? 1 : 0] : tipos[chance(0.05) ? 1 : 0];
                const std::string nro = std::string(tipo.prefijo) + con_formato("-%08lld", tipo.proximo++);
                const std::string fecha = fecha_hora(dia, s);

                struct Linea {
                    const Articulo* a;
                    double cantidad, importe;
                };
                std::vector<Linea> lineas;
                double subtotal = 0;
                for (int l = 0; l < lineas_venta[venta_n]; ++l) {
                    const Articulo& a = articulo_al_azar();
                    const double cantidad =
                        a.pesable ? redondear2(uniforme(0.2, 2.5)) : double(chance(0.8) ? 1 : entero(2, 6));
                    // Each line is rounded before it is added, so the subtotal matches the sum of
                    // the amounts stored in detalle_ventas. The rounding after the loop just
                    // clears floating-point residue.
                    const double importe = redondear2(cantidad * a.precio);
                    lineas.push_back({&a, cantidad, importe});
                    subtotal += importe;
                }
                subtotal = redondear2(subtotal);
                const double descuento = chance(0.05) ? redondear2(subtotal * 0.1) : 0.0;
                const double total = redondear2(subtotal - descuento);
                double cta = 0, tarjeta = 0;
                // The branches exclude each other, and each draw is made only if the previous
                // branch wasn't taken: all on account, all by card, or half by card.
                if (con_cliente && chance(0.3)) cta = total;
                else if (chance(0.3)) tarjeta = total;
                else if (chance(0.07)) tarjeta = redondear2(total / 2);
                // Cash is what remains, not a second half, so the three columns add up to the
                // total even when the half had to be rounded.
                const double efectivo = redondear2(total - tarjeta - cta);

                const long long venta_id = ins_venta.t(1, fecha)
                                               .t(2, tipo.nombre)
                                               .t(3, nro)
                                               .i(4, con_cliente ? clientes[ci] : 1)
                                               .d(5, subtotal)
                                               .d(6, descuento)
                                               .d(7, 0.0)
                                               .d(8, total)
                                               .d(9, efectivo)
                                               .d(10, tarjeta)
                                               .i(11, cajas_dia[c])
                                               .d(12, cta)
                                               .correr();
                for (const Linea& l : lineas) {
                    ins_linea.i(1, venta_id)
                        .i(2, l.a->id)
                        .d(3, l.cantidad)
                        .d(4, l.a->precio)
                        .d(5, l.importe)
                        .d(6, l.a->costo)
                        .correr();
                }
                // cta is above 0 only in a sale with a customer, so ci is a valid index here.
                if (cta > 0) {
                    ins_mov.t(1, "cliente")
                        .i(2, clientes[ci])
                        .t(3, fecha)
                        .t(4, std::string(tipo.nombre) + " " + nro)
                        .d(5, cta)
                        .d(6, 0.0)
                        .i(7, venta_id)
                        .nulo(8)
                        .correr();
                    saldo_cliente[ci] += cta;
                }
                Acumulado& a = acum[c];
                a.efectivo += efectivo, a.tarjeta += tarjeta, a.cta += cta, a.total += total, ++a.tickets;
                ++venta_n;
            }
            // The tills of the last day are open, so they get no closing row.
            if (!ultimo) {
                for (size_t c = 0; c < cajas_dia.size(); ++c) {
                    const Acumulado& a = acum[c];
                    const double esperado = redondear2(5000.0 + a.efectivo);
                    // Four closings in five match. In the others the declared cash is off by
                    // between 500 short and 200 over, and that gap is stored as the difference.
                    const double declarado = chance(0.8) ? esperado : redondear2(esperado + entero(-500, 200));
                    ins_cierre.i(1, cajas_dia[c])
                        .t(2, fecha_hora(dia, 22 * 3600 + 600))
                        .i(3, cajero_caja[c])
                        .d(4, 5000.0)
                        .d(5, redondear2(a.efectivo))
                        .d(6, redondear2(a.tarjeta))
                        .d(7, redondear2(a.total))
                        .d(8, esperado)
                        .d(9, declarado)
                        .d(10, redondear2(declarado - esperado))
                        .i(11, a.tickets)
                        .d(12, redondear2(a.cta))
                        .correr();
                }
            }
            // Customers settle most of their account at the start of each month.
            if (dia.day() == 1) {
                for (size_t ci = 0; ci < clientes.size(); ++ci) {
                    // Customers who owe nothing make no payment, which avoids rows of 0. Whatever
                    // a payment leaves unpaid carries over to the next month.
                    if (saldo_cliente[ci] <= 0) continue;
                    const double pago = redondear2(saldo_cliente[ci] * uniforme(0.5, 1.0));
                    ins_mov.t(1, "cliente")
                        .i(2, clientes[ci])
                        .t(3, fecha_hora(dia, 10 * 3600 + int(ci % 3600)))
                        .t(4, "Pago en efectivo")
                        .d(5, 0.0)
                        .d(6, pago)
                        .nulo(7)
                        .nulo(8)
                        .correr();
                    saldo_cliente[ci] -= pago;
                }
            }
        }

        // Purchases spread over the year; half of them on the supplier's account.
        Carga ins_compra(db,
                         "INSERT INTO compras (fecha, proveedor_id, tipo_factura, nro_factura, total) "
                         "VALUES (?, ?, ?, ?, ?)");
        Carga ins_det_compra(db,
                             "INSERT INTO detalle_compras (compra_id, articulo_id, cantidad, precio_costo) "
                             "VALUES (?, ?, ?, ?)");
        // The purchase is inserted with a total of 0 because its lines need its id first; the real
        // total is written once they have been added up.
        Carga upd_total(db, "UPDATE compras SET total = ? WHERE id = ?");
        for (int i = 0; i < t.compras; ++i) {
            // Spreads the purchases evenly in date order. The product is worked out as long long
            // so that it can't overflow an int. With 100 purchases over 365 days, the last one, i
            // = 99, falls on day 361, inside the period.
            const QDate dia = t.primer_dia.addDays(int(i * (long long)t.dias / std::max(1, t.compras)));
            const int prov = provs[entero(0, int(provs.size()) - 1)];
            const std::string fecha = fecha_hora(dia, 9 * 3600 + entero(0, 7200));
            const long long compra_id = ins_compra.t(1, fecha)
                                            .i(2, prov)
                                            .t(3, chance(0.5) ? "A" : "C")
                                            .t(4, con_formato("0003-%08lld", i + 1))
                                            .d(5, 0.0)
                                            .correr();
            double total = 0;
            const int n = entero(3, 15);
            for (int l = 0; l < n; ++l) {
                const Articulo& a = articulos[entero(0, int(articulos.size()) - 1)];
                const double cantidad = double(entero(6, 48));
                ins_det_compra.i(1, compra_id).i(2, a.id).d(3, cantidad).d(4, a.costo).correr();
                total += cantidad * a.costo;
            }
            total = redondear2(total);
            upd_total.d(1, total).i(2, compra_id).correr();
            // The other half leave no movement on the supplier's account.
            if (chance(0.5)) {
                ins_mov.t(1, "proveedor")
                    .i(2, prov)
                    .t(3, fecha)
                    .t(4, con_formato("Compra 0003-%08lld", i + 1))
                    .d(5, total)
                    .d(6, 0.0)
                    .nulo(7)
                    .i(8, compra_id)
                    .correr();
            }
        }
        // Every sale was written by this run, so it starts from id 0. It must come after the sales
        // and before the commit.
        lineas_de_pago(db, 0);
        tx.commit();
    }
}

// Adds an open till with the given number of sales on the day after the shop's last, and returns
// its id. The seed differs from the generator's by 1, so the draws don't repeat those that built
// the shop, yet are the same in each run.
int caja_con_ventas(Db& db, int ventas, const TamanoTienda& t) {
    std::mt19937_64 rng(t.semilla + 1);
    auto entero = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };

    struct Precio {
        long long id;
        double precio, costo;
    };
    std::vector<Precio> precios;
    // Up to 5 000 articles are enough to choose from; the ORDER BY makes them the same ones in the
    // same order each time, which the seeded draws need.
    db.recorrer(QStringLiteral("SELECT id, precio_unitario, precio_costo FROM articulos ORDER BY id LIMIT 5000"), {},
                [&](const FilaLeida& r) {
                    precios.push_back({r.entero(0), r.real(1), r.real(2)});
                });
    if (precios.empty()) throw std::runtime_error("la tienda no tiene artículos");

    const QDate dia = ultimo_dia(t).addDays(1);
    // Read before any insert, so that lineas_de_pago later covers just the new sales. Starting
    // from 0 would give the existing ones their payment lines a second time.
    const long long antes = db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM ventas")).toLongLong();
    Transaccion tx(db, Transaccion::Modo::inmediata);
    {
        Carga ins_caja(db,
                       "INSERT INTO cajas (fecha_apertura, cajero_id, monto_apertura, estado) "
                       "VALUES (?, (SELECT MIN(id) FROM cajeros), 5000, 'ABIERTA')");
        const long long caja = ins_caja.t(1, fecha_hora(dia, 8 * 3600)).correr();
        // Customer 1, no discount, no surcharge and nothing on account are fixed in the SQL, so
        // subtotal and total receive the same value.
        Carga ins_venta(db,
                        "INSERT INTO ventas (fecha, tipo_comprobante, nro_comprobante, cliente_id, subtotal, "
                        "descuento, recargo, total, pago_efectivo, pago_tarjeta, caja_id, pago_cta_cte) "
                        "VALUES (?, ?, ?, 1, ?, 0, 0, ?, ?, ?, ?, 0)");
        Carga ins_linea(db,
                        "INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe, "
                        "precio_costo) VALUES (?, ?, ?, ?, ?, ?)");
        for (int v = 0; v < ventas; ++v) {
            const int n = entero(1, 12);
            std::vector<std::pair<const Precio*, double>> lineas;
            double total = 0;
            for (int l = 0; l < n; ++l) {
                const Precio& p = precios[entero(0, int(precios.size()) - 1)];
                const double cantidad = double(entero(1, 3));
                lineas.emplace_back(&p, cantidad);
                // Rounded line by line, exactly as the amounts are stored below, so that the lines
                // add up to the total.
                total += redondear2(cantidad * p.precio);
            }
            total = redondear2(total);
            const bool tarjeta = entero(0, 9) < 3;
            const std::string nro = con_formato("TZ-%08lld", v + 1);
            // Spreads the sales evenly over the 14 hours (50 400 seconds) from 08:00. With 2 000
            // sales the second is at 08:00:25 and the last at 21:59:34. One in twenty, starting
            // with the first, is a FACTURA B.
            const long long venta = ins_venta.t(1, fecha_hora(dia, 8 * 3600 + v * 50400 / std::max(1, ventas)))
                                        .t(2, v % 20 == 0 ? "FACTURA B" : "TICKET FISCAL")
                                        .t(3, nro)
                                        .d(4, total)
                                        .d(5, total)
                                        .d(6, tarjeta ? 0.0 : total)
                                        .d(7, tarjeta ? total : 0.0)
                                        .i(8, caja)
                                        .correr();
            for (const auto& [p, cantidad] : lineas)
                ins_linea.i(1, venta)
                    .i(2, p->id)
                    .d(3, cantidad)
                    .d(4, p->precio)
                    .d(5, redondear2(cantidad * p->precio))
                    .d(6, p->costo)
                    .correr();
        }
        // Runs inside the same transaction, so the sales and their payment lines are committed
        // together.
        lineas_de_pago(db, antes);
        tx.commit();
        return int(caja);
    }
}

}  // namespace pos::bench
