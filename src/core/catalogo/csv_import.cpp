#include "core/catalogo/csv_import.h"

#include "core/fiscal/comprobante_fiscal.h"

#include "core/base/archivos.h"
#include "core/base/db.h"
#include "core/base/indices.h"
#include "core/catalogo/articulos.h"

#include <QDate>
#include <QFile>
#include <QHash>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pos {

namespace {

// ---------------------------------------------------------------------------
// SQL of the import. Every value is bound; the article statements share their
// numbering: ?1..?11 and ?13 are the values, ?12 the article id (update) or the
// barcode (insert).

const char* const SQL_BARRAS_EXISTENTES = "SELECT codigo_barras, id FROM articulos WHERE codigo_barras IS NOT NULL";

// An update writes the required columns and, of the others, only those the row gives a
// value: an optional column the file does not have, or a blank cell, is bound as NULL and
// keeps what the article had (a supplier's price list never wipes stock or cost).
const char* const SQL_ACTUALIZAR_ARTICULO =
    "UPDATE articulos SET codigo = ?1, descripcion = ?2, precio_costo = COALESCE(?3, precio_costo), "
    "precio_unitario = ?4, stock = COALESCE(?5, stock), stock_minimo = COALESCE(?6, stock_minimo), "
    "departamento_id = COALESCE(?7, departamento_id), proveedor_id = COALESCE(?8, proveedor_id), "
    "fecha_vencimiento = COALESCE(?9, fecha_vencimiento), precio_lista2 = COALESCE(?10, precio_lista2), "
    "precio_lista3 = COALESCE(?11, precio_lista3), iva = COALESCE(?13, iva) WHERE id = ?12";

const char* const SQL_INSERTAR_ARTICULO =
    "INSERT INTO articulos (codigo, descripcion, precio_costo, precio_unitario, stock, stock_minimo, "
    "departamento_id, proveedor_id, fecha_vencimiento, precio_lista2, precio_lista3, codigo_barras, iva) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

// Names compare as SQLite's NOCASE does (ASCII letters only); the oldest row wins.
const char* const SQL_BUSCAR_DEPARTAMENTO =
    "SELECT id FROM departamentos WHERE nombre = ?1 COLLATE NOCASE ORDER BY id LIMIT 1";
const char* const SQL_INSERTAR_DEPARTAMENTO = "INSERT INTO departamentos (nombre) VALUES (?1)";

const char* const SQL_BUSCAR_PROVEEDOR =
    "SELECT id FROM proveedores WHERE nombre = ?1 COLLATE NOCASE ORDER BY id LIMIT 1";
const char* const SQL_INSERTAR_PROVEEDOR = "INSERT INTO proveedores (nombre) VALUES (?1)";

// Page cache for the length of one import: a large catalogue then stays in
// memory until the commit instead of spilling pages (and syncing the journal)
// half-way. Negative sizes are KiB.

// ---------------------------------------------------------------------------
// Import columns and the header names that reach them.

enum Columna {
    C_CODIGO_BARRAS,
    C_CODIGO,
    C_DESCRIPCION,
    C_PRECIO_UNITARIO,
    C_PRECIO_COSTO,
    C_STOCK,
    C_STOCK_MINIMO,
    C_PRECIO_LISTA2,
    C_PRECIO_LISTA3,
    C_FECHA_VENCIMIENTO,
    C_DEPARTAMENTO,
    C_PROVEEDOR,
    C_IVA,
    N_COLUMNAS
};

struct Alias {
    const char* nombre;
    Columna columna;
};

const Alias _ALIASES[] = {
    {"codigo_barras", C_CODIGO_BARRAS},
    {"codigo_de_barras", C_CODIGO_BARRAS},
    {"cod_barras", C_CODIGO_BARRAS},
    {"codigobarras", C_CODIGO_BARRAS},
    {"ean", C_CODIGO_BARRAS},
    {"codigo", C_CODIGO},
    {"codigo_interno", C_CODIGO},
    {"cod_interno", C_CODIGO},
    {"cod", C_CODIGO},
    {"descripcion", C_DESCRIPCION},
    {"detalle", C_DESCRIPCION},
    {"nombre", C_DESCRIPCION},
    {"precio_unitario", C_PRECIO_UNITARIO},
    {"precio", C_PRECIO_UNITARIO},
    {"precio_venta", C_PRECIO_UNITARIO},
    {"precio_costo", C_PRECIO_COSTO},
    {"costo", C_PRECIO_COSTO},
    {"stock", C_STOCK},
    {"stock_minimo", C_STOCK_MINIMO},
    {"stock_min", C_STOCK_MINIMO},
    {"precio_lista2", C_PRECIO_LISTA2},
    {"precio_lista_2", C_PRECIO_LISTA2},
    {"lista2", C_PRECIO_LISTA2},
    {"precio_lista3", C_PRECIO_LISTA3},
    {"precio_lista_3", C_PRECIO_LISTA3},
    {"lista3", C_PRECIO_LISTA3},
    {"fecha_vencimiento", C_FECHA_VENCIMIENTO},
    {"vencimiento", C_FECHA_VENCIMIENTO},
    {"venc", C_FECHA_VENCIMIENTO},
    {"departamento", C_DEPARTAMENTO},
    {"rubro", C_DEPARTAMENTO},
    {"categoria", C_DEPARTAMENTO},
    {"proveedor", C_PROVEEDOR},
    {"iva", C_IVA},
    {"alicuota_iva", C_IVA},
    {"alicuota", C_IVA},
};

// Required columns, in the order a missing one is listed.
const Columna OBLIGATORIAS[] = {C_CODIGO_BARRAS, C_CODIGO, C_DESCRIPCION, C_PRECIO_UNITARIO};
const char* const NOMBRES_OBLIGATORIAS[] = {"codigo_barras", "codigo", "descripcion", "precio_unitario"};

// The optional numbers, in the order they are parsed and then checked for sign,
// with the words a reason uses for each.
const Columna NUMEROS_OPCIONALES[] = {C_PRECIO_COSTO, C_STOCK, C_STOCK_MINIMO, C_PRECIO_LISTA2, C_PRECIO_LISTA3};
const char* const NOMBRES_NUMEROS[] = {"precio de costo", "stock", "stock mínimo", "precio lista 2", "precio lista 3"};
const NumeroArticulo RANGOS_NUMEROS[] = {NumeroArticulo::precio_costo, NumeroArticulo::stock,
                                         NumeroArticulo::stock_minimo, NumeroArticulo::precio_lista2,
                                         NumeroArticulo::precio_lista3};

const char* const EJEMPLO_PLANTILLA[] = {
    "7790001112223", "A001",    "Yerba Mate 1kg",         "2500", "1800", "24", "6", "2650", "2800",
    "2027-05-31",    "Almacén", "Distribuidora del Norte"};

// ---------------------------------------------------------------------------
// CSV records: ";" between fields, '"' quoting (";", line breaks and doubled
// quotes inside), records ended by LF, CR LF or a lone CR. A quote that opens
// a field is quoting; anywhere else it is an ordinary character, and text
// after a closing quote is kept as it is up to the next separator.

struct Tabla {
    std::string datos;                 // unquoted contents of every field, back to back
    std::vector<size_t> fin_campo;     // end of each field in `datos`
    std::vector<size_t> primer_campo;  // first field of each record, plus one past the last

    size_t registros() const { return primer_campo.size() - 1; }
    size_t campos(size_t r) const { return primer_campo[r + 1] - primer_campo[r]; }
    std::string_view campo(size_t r, size_t i) const {
        const size_t k = primer_campo[r] + i;
        const size_t ini = k == 0 ? 0 : fin_campo[k - 1];
        return std::string_view(datos).substr(ini, fin_campo[k] - ini);
    }
};

Tabla parsear(std::string_view t) {
    Tabla tb;
    tb.datos.reserve(t.size());
    const size_t n = t.size();
    size_t i = 0;
    while (i < n) {
        tb.primer_campo.push_back(tb.fin_campo.size());
        // A line with nothing on it is a record without cells.
        if (t[i] == '\n') {
            ++i;
            continue;
        }
        if (t[i] == '\r') {
            ++i;
            if (i < n && t[i] == '\n') ++i;
            continue;
        }
        for (;;) {
            if (i < n && t[i] == '"') {
                ++i;
                for (;;) {
                    const size_t q = t.find('"', i);
                    if (q == std::string_view::npos) {
                        throw ErrorImportCsv(
                            QStringLiteral("El archivo tiene comillas sin cerrar a partir de la línea %1.")
                                .arg(tb.primer_campo.size()));
                    }
                    tb.datos.append(t.data() + i, q - i);
                    i = q + 1;
                    if (i < n && t[i] == '"') {
                        tb.datos += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            const size_t ini = i;
            while (i < n && t[i] != ';' && t[i] != '\n' && t[i] != '\r') ++i;
            tb.datos.append(t.data() + ini, i - ini);
            tb.fin_campo.push_back(tb.datos.size());
            if (i >= n) break;
            const char c = t[i++];
            if (c == ';') continue;
            if (c == '\r' && i < n && t[i] == '\n') ++i;
            break;
        }
    }
    tb.primer_campo.push_back(tb.fin_campo.size());
    return tb;
}

// ---------------------------------------------------------------------------
// Cells as UTF-8 bytes.

// Code point at the start of `s` and its length in bytes; a broken sequence
// reads as one non-blank byte.
std::pair<char32_t, size_t> primer_caracter(std::string_view s) {
    const auto b = static_cast<unsigned char>(s[0]);
    size_t largo = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (largo == 0 || largo > s.size()) return {0xFFFD, 1};
    char32_t cp = largo == 1 ? b : b & (0x7F >> largo);
    for (size_t k = 1; k < largo; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    return {cp, largo};
}

std::pair<char32_t, size_t> ultimo_caracter(std::string_view s) {
    size_t ini = s.size() - 1;
    while (ini > 0 && s.size() - ini < 4 && (static_cast<unsigned char>(s[ini]) & 0xC0) == 0x80) --ini;
    const auto [cp, largo] = primer_caracter(s.substr(ini));
    if (ini + largo != s.size()) return {0xFFFD, 1};
    return {cp, largo};
}

bool es_blanco(char32_t cp) { return cp == ' ' || (cp >= '\t' && cp <= '\r') || (cp > 0x7F && QChar::isSpace(cp)); }

// Blanks (Unicode white space, as QString::trimmed) removed at both ends.
std::string_view recortar(std::string_view s) {
    while (!s.empty()) {
        const auto [cp, largo] = primer_caracter(s);
        if (!es_blanco(cp)) break;
        s.remove_prefix(largo);
    }
    while (!s.empty()) {
        const auto [cp, largo] = ultimo_caracter(s);
        if (!es_blanco(cp)) break;
        s.remove_suffix(largo);
    }
    return s;
}

QString a_qstring(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool es_digito(char c) { return c >= '0' && c <= '9'; }

// A number cell: digits with an optional sign, a point or a comma for the decimals and an
// optional exponent, finite. Blank is `vacio`; nullopt when the cell is not such a number.
// The article's ranges are checked after.
struct NumeroCelda {
    bool vacio = true;
    double valor = 0.0;
};
std::optional<NumeroCelda> _parse_decimal(std::string_view celda, std::string& tmp) {
    const std::string_view s = recortar(celda);
    if (s.empty()) return NumeroCelda{};
    tmp.assign(s);
    for (char& c : tmp)
        if (c == ',') c = '.';
    size_t i = 0;
    const size_t n = tmp.size();
    if (tmp[i] == '+' || tmp[i] == '-') ++i;
    const size_t inicio_numero = tmp[0] == '+' ? 1 : 0;
    size_t digitos = 0;
    while (i < n && es_digito(tmp[i])) ++i, ++digitos;
    if (i < n && tmp[i] == '.') {
        ++i;
        while (i < n && es_digito(tmp[i])) ++i, ++digitos;
    }
    if (digitos == 0) return std::nullopt;
    if (i < n && (tmp[i] == 'e' || tmp[i] == 'E')) {
        ++i;
        if (i < n && (tmp[i] == '+' || tmp[i] == '-')) ++i;
        size_t exp = 0;
        while (i < n && es_digito(tmp[i])) ++i, ++exp;
        if (exp == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    double x = 0;
    const char* ini = tmp.data() + inicio_numero;
    const auto [fin, ec] = std::from_chars(ini, tmp.data() + n, x, std::chars_format::general);
    if (ec != std::errc() || fin != tmp.data() + n || !std::isfinite(x)) return std::nullopt;
    return NumeroCelda{false, x + 0.0};  // no negative zero
}

// An expiry cell: blank is no expiry (`fecha` empty); otherwise "AAAA-MM-DD"
// naming a real calendar day, kept as written once trimmed. False when bad.
bool _validar_fecha(std::string_view celda, std::optional<std::string_view>& fecha) {
    const std::string_view s = recortar(celda);
    fecha.reset();
    if (s.empty()) return true;
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!es_digito(s[k])) return false;
    auto numero = [&](size_t ini, size_t largo) {
        int v = 0;
        for (size_t k = ini; k < ini + largo; ++k) v = v * 10 + (s[k] - '0');
        return v;
    };
    if (!QDate(numero(0, 4), numero(5, 2), numero(8, 2)).isValid()) return false;
    fecha = s;
    return true;
}

// ---------------------------------------------------------------------------
// The first column of the first row, if there is one; the statement is left ready again.
std::optional<long long> primer_id(Sentencia& st) {
    std::optional<long long> r;
    if (st.paso()) r = st.fila().entero(0);
    st.reiniciar();
    return r;
}

// Text keys looked up by a view of the file's bytes, without a copy.
struct HashTexto {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using PorTexto = std::unordered_map<std::string, long long, HashTexto, std::equal_to<>>;

// Every stored barcode and its article, read once: the rows then ask this map instead of the
// database (one lookup per row was most of a re-import's time).
PorTexto articulos_por_barras(Db& db) {
    PorTexto ids;
    db.recorrer(QLatin1String(SQL_BARRAS_EXISTENTES), {}, [&](const FilaLeida& f) {
        const QByteArray barras = f.texto(0).toUtf8();
        ids.emplace(std::string(barras.constData(), static_cast<size_t>(barras.size())), f.entero(1));
    });
    return ids;
}

// Department or supplier by name, created when missing. Two caches for one
// import: the exact text seen in the file, and the lower-cased name.
class Resolutor {
public:
    Resolutor(Db& db, const char* sql_buscar, const char* sql_insertar, int& creados)
        : buscar_(db.preparar(QLatin1String(sql_buscar))),
          insertar_(db.preparar(QLatin1String(sql_insertar))),
          creados_(creados) {}

    std::optional<long long> resolver(std::string_view celda) {
        const std::string_view nombre = recortar(celda);
        if (nombre.empty()) return std::nullopt;
        if (const auto it = exacto_.find(nombre); it != exacto_.end()) return it->second;

        const QString minusculas = a_qstring(nombre).toLower();
        long long id;
        if (const auto it = por_minusculas_.constFind(minusculas); it != por_minusculas_.constEnd()) {
            id = it.value();
        } else {
            buscar_.texto(1, nombre);
            if (const auto hallado = primer_id(buscar_)) {
                id = *hallado;
            } else {
                insertar_.texto(1, nombre);
                id = insertar_.insertar();
                insertar_.reiniciar();
                ++creados_;
            }
            por_minusculas_.insert(minusculas, id);
        }
        exacto_.emplace(std::string(nombre), id);
        return id;
    }

private:
    Sentencia buscar_;
    Sentencia insertar_;
    int& creados_;
    PorTexto exacto_;
    QHash<QString, long long> por_minusculas_;
};

QString comillas(std::string_view s) { return QLatin1Char('\'') + a_qstring(s) + QLatin1Char('\''); }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no
// sequence cut short.
bool utf8_valido(const QByteArray& bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t n = static_cast<size_t>(bytes.size());
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t largo;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) largo = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) largo = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) largo = 4, cp = c & 0x07;
        else return false;
        if (n - i < largo) return false;
        for (size_t k = 1; k < largo; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (largo == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        if (largo == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        i += largo;
    }
    return true;
}

QByteArray sin_bom(const QString& texto) { return (texto.startsWith(QChar(0xFEFF)) ? texto.mid(1) : texto).toUtf8(); }

}  // namespace

// ---------------------------------------------------------------------------

QString _normalizar_encabezado(const QString& celda) {
    // Composed form first, so an accent typed as a separate mark is dropped too.
    QString s = celda.normalized(QString::NormalizationForm_C).trimmed().toLower();
    for (QChar& c : s) {
        switch (c.unicode()) {
        case 0xE1:
            c = QLatin1Char('a');
            break;
        case 0xE9:
            c = QLatin1Char('e');
            break;
        case 0xED:
            c = QLatin1Char('i');
            break;
        case 0xF3:
            c = QLatin1Char('o');
            break;
        case 0xFA:
        case 0xFC:
            c = QLatin1Char('u');
            break;
        case 0xF1:
            c = QLatin1Char('n');
            break;
        case '-':
        case '_':
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return s.simplified().replace(QLatin1Char(' '), QLatin1Char('_'));
}

std::vector<QStringList> _parsear_csv(const QString& texto) {
    const QByteArray bytes = sin_bom(texto);
    const Tabla tb = parsear(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    std::vector<QStringList> registros;
    for (size_t r = 0; r < tb.registros(); ++r) {
        QStringList celdas;
        for (size_t i = 0; i < tb.campos(r); ++i) celdas << a_qstring(tb.campo(r, i));
        registros.push_back(celdas);
    }
    return registros;
}

ResultadoImport importar_csv_texto(Db& conn, const QString& texto) { return importar_csv_utf8(conn, sin_bom(texto)); }

ResultadoImport importar_csv_utf8(Db& conn, const QByteArray& utf8) {
    // _leer_filas: the whole file is read and its header checked before any write.
    const qsizetype bom = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const Tabla tb = parsear(std::string_view(utf8.constData() + bom, static_cast<size_t>(utf8.size() - bom)));
    if (tb.registros() == 0) throw ErrorImportCsv(QStringLiteral("El archivo está vacío."));

    int posicion[N_COLUMNAS];
    std::fill(std::begin(posicion), std::end(posicion), -1);
    for (size_t i = 0; i < tb.campos(0); ++i) {
        const QString nombre = _normalizar_encabezado(a_qstring(tb.campo(0, i)));
        for (const Alias& a : _ALIASES) {
            if (nombre == QLatin1String(a.nombre)) posicion[a.columna] = static_cast<int>(i);  // rightmost wins
        }
    }
    QStringList faltan;
    for (size_t k = 0; k < std::size(OBLIGATORIAS); ++k) {
        if (posicion[OBLIGATORIAS[k]] < 0) faltan << QLatin1String(NOMBRES_OBLIGATORIAS[k]);
    }
    if (!faltan.isEmpty()) {
        throw ErrorImportCsv(QStringLiteral("Faltan columnas obligatorias en el encabezado: %1.")
                                 .arg(faltan.join(QStringLiteral(", "))));
    }

    ResultadoImport res;
    const Db::CacheAmpliada cache(conn);
    Transaccion tx(conn, Transaccion::Modo::inmediata);

    PorTexto por_barras = articulos_por_barras(conn);
    por_barras.reserve(por_barras.size() + tb.registros());
    // A first load on the file rebuilds the secondary indexes at the end. Not on a server:
    // dropping an index there locks the table against every till's reads until the commit.
    const bool carga_inicial =
        por_barras.empty() && !conn.en_servidor() && !conn.query_one(QStringLiteral("SELECT 1 FROM articulos LIMIT 1"));
    if (carga_inicial) quitar_indices_articulos(conn);
    Sentencia actualizar = conn.preparar(QLatin1String(SQL_ACTUALIZAR_ARTICULO));
    Sentencia insertar = conn.preparar(QLatin1String(SQL_INSERTAR_ARTICULO));
    Resolutor deptos(conn, SQL_BUSCAR_DEPARTAMENTO, SQL_INSERTAR_DEPARTAMENTO, res.deptos_creados);
    Resolutor provs(conn, SQL_BUSCAR_PROVEEDOR, SQL_INSERTAR_PROVEEDOR, res.provs_creados);

    std::string tmp;
    for (size_t r = 1; r < tb.registros(); ++r) {
        const int linea = static_cast<int>(r + 1);
        const size_t n = tb.campos(r);
        auto celda = [&](Columna c) -> std::string_view {
            const int p = posicion[c];
            return p >= 0 && static_cast<size_t>(p) < n ? tb.campo(r, static_cast<size_t>(p)) : std::string_view();
        };
        auto rechazar = [&](const QString& motivo) { res.errores.emplace_back(linea, motivo); };

        bool vacia = true;
        for (size_t i = 0; i < n && vacia; ++i) vacia = recortar(tb.campo(r, i)).empty();
        if (vacia) continue;

        const std::string_view barras = recortar(celda(C_CODIGO_BARRAS));
        const std::string_view codigo = recortar(celda(C_CODIGO));
        const std::string_view descripcion = recortar(celda(C_DESCRIPCION));
        if (barras.empty()) {
            rechazar(QStringLiteral("falta el código de barras"));
            continue;
        }
        if (codigo.empty()) {
            rechazar(QStringLiteral("falta el código interno"));
            continue;
        }
        if (descripcion.empty()) {
            rechazar(QStringLiteral("falta la descripción"));
            continue;
        }

        const auto precio = _parse_decimal(celda(C_PRECIO_UNITARIO), tmp);
        if (!precio) {
            rechazar(QStringLiteral("el precio unitario %1 no es un número válido")
                         .arg(comillas(recortar(celda(C_PRECIO_UNITARIO)))));
            continue;
        }
        if (precio->vacio || !(precio->valor > 0)) {
            rechazar(QStringLiteral("el precio unitario debe ser mayor a 0"));
            continue;
        }
        if (!numero_articulo_en_rango(NumeroArticulo::precio_unitario, precio->valor)) {
            rechazar(QStringLiteral("el precio unitario debe estar %1")
                         .arg(rango_numero_articulo(NumeroArticulo::precio_unitario)));
            continue;
        }

        // Absent (no column, blank cell): nothing to write on an update, the default on an insert.
        std::optional<double> numeros[std::size(NUMEROS_OPCIONALES)];
        bool ok = true;
        for (size_t k = 0; k < std::size(NUMEROS_OPCIONALES) && ok; ++k) {
            const auto v = _parse_decimal(celda(NUMEROS_OPCIONALES[k]), tmp);
            if (!v) {
                rechazar(
                    QStringLiteral("el %1 %2 no es un número válido")
                        .arg(QString::fromUtf8(NOMBRES_NUMEROS[k]), comillas(recortar(celda(NUMEROS_OPCIONALES[k])))));
                ok = false;
            } else if (!v->vacio) {
                numeros[k] = v->valor;
            }
        }
        for (size_t k = 0; k < std::size(NUMEROS_OPCIONALES) && ok; ++k) {
            if (!numeros[k]) continue;
            if (*numeros[k] < 0) {
                rechazar(QStringLiteral("el %1 no puede ser negativo").arg(QString::fromUtf8(NOMBRES_NUMEROS[k])));
                ok = false;
            } else if (!numero_articulo_en_rango(RANGOS_NUMEROS[k], *numeros[k])) {
                rechazar(QStringLiteral("el %1 debe estar %2")
                             .arg(QString::fromUtf8(NOMBRES_NUMEROS[k]), rango_numero_articulo(RANGOS_NUMEROS[k])));
                ok = false;
            }
        }
        if (!ok) continue;

        std::optional<std::string_view> fecha;
        if (!_validar_fecha(celda(C_FECHA_VENCIMIENTO), fecha)) {
            rechazar(QStringLiteral("fecha de vencimiento inválida (use AAAA-MM-DD)"));
            continue;
        }

        // The VAT rate: blank or absent keeps the article's (21 % for a new one).
        std::optional<double> iva;
        if (const auto v = _parse_decimal(celda(C_IVA), tmp); !v || (!v->vacio && !fiscal::id_alicuota(v->valor))) {
            rechazar(QStringLiteral("el IVA %1 no es una alícuota válida (0, 2,5, 5, 10,5, 21 o 27)")
                         .arg(comillas(recortar(celda(C_IVA)))));
            continue;
        } else if (!v->vacio) {
            iva = v->valor;
        }

        // A database failure here abandons the whole import.
        const std::optional<long long> depto = deptos.resolver(celda(C_DEPARTAMENTO));
        const std::optional<long long> prov = provs.resolver(celda(C_PROVEEDOR));

        try {
            PasoAislado paso(conn);
            const auto hallado = por_barras.find(barras);
            const long long* existente = hallado != por_barras.end() ? &hallado->second : nullptr;
            Sentencia& st = existente ? actualizar : insertar;
            st.reiniciar();
            st.texto(1, codigo);
            st.texto(2, descripcion);
            // An insert gives what the file leaves out the column's default.
            auto numero = [&](size_t k, int indice) {
                if (numeros[k]) st.real(indice, *numeros[k]);
                else if (existente) st.nulo(indice);
                else st.real(indice, 0.0);
            };
            numero(0, 3);
            st.real(4, precio->valor);
            numero(1, 5);
            numero(2, 6);
            st.entero_o_nulo(7, depto);
            st.entero_o_nulo(8, prov);
            st.texto_o_nulo(9, fecha);
            numero(3, 10);
            numero(4, 11);
            if (iva) st.real(13, *iva);
            else if (existente) st.nulo(13);
            else st.real(13, fiscal::IVA_POR_DEFECTO);
            if (existente) {
                st.entero(12, *existente);
                st.ejecutar();
            } else {
                st.texto(12, barras);
                por_barras.emplace(std::string(barras), st.insertar());
            }
            paso.commit();
            ++(existente ? res.actualizados : res.insertados);
        } catch (const DbError& e) {
            // A failure SQLite answered by rolling the whole transaction back
            // (disk full, I/O) must not let later rows commit on their own.
            if (!conn.en_transaccion()) throw;
            const auto* duplicado = dynamic_cast<const DatoDuplicado*>(&e);
            if (duplicado && duplicado->campo() == QLatin1String("codigo"))
                rechazar(QStringLiteral("el código interno %1 ya pertenece a otro artículo").arg(comillas(codigo)));
            else if (e.es_integridad())
                rechazar(QStringLiteral("conflicto de datos únicos (%1)").arg(QString::fromUtf8(e.what())));
            else rechazar(QStringLiteral("error de base de datos (%1)").arg(QString::fromUtf8(e.what())));
        }
    }

    if (carga_inicial) crear_indices_articulos(conn);
    tx.commit();
    return res;
}

QString ResultadoImport::resumen_texto() const {
    QStringList l;
    l << QStringLiteral("Artículos insertados:   %1").arg(insertados);
    l << QStringLiteral("Artículos actualizados: %1").arg(actualizados);
    if (deptos_creados > 0) l << QStringLiteral("Departamentos creados:  %1").arg(deptos_creados);
    if (provs_creados > 0) l << QStringLiteral("Proveedores creados:    %1").arg(provs_creados);
    l << QStringLiteral("Filas con error:        %1").arg(errores.size());
    if (!errores.empty()) {
        l << QString() << QStringLiteral("Detalle de errores:");
        for (const auto& [linea, motivo] : errores) l << QStringLiteral("  Línea %1: %2").arg(linea).arg(motivo);
    }
    return l.join(QLatin1Char('\n'));
}

std::optional<QString> decodificar_csv(const QByteArray& bytes) {
    if (!utf8_valido(bytes)) return std::nullopt;
    const qsizetype bom = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    return QString::fromUtf8(bytes.constData() + bom, bytes.size() - bom);
}

QString leer_archivo_csv(const QString& ruta) { return QString::fromUtf8(leer_archivo_csv_utf8(ruta)); }

QByteArray leer_archivo_csv_utf8(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) throw ErrorLecturaCsv(ErrorLecturaCsv::Tipo::Lectura, f.errorString());
    if (f.size() > TAMANO_MAXIMO_CSV) {
        throw ErrorLecturaCsv(
            ErrorLecturaCsv::Tipo::Lectura,
            QStringLiteral("El archivo pesa %1 MB y se importan archivos de hasta %2 MB (unas 150 000 "
                           "filas). Dividilo en partes y importalas una por una.")
                .arg((f.size() + (1 << 20) - 1) >> 20)
                .arg(TAMANO_MAXIMO_CSV >> 20));
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) throw ErrorLecturaCsv(ErrorLecturaCsv::Tipo::Lectura, f.errorString());
    if (!utf8_valido(bytes)) {
        throw ErrorLecturaCsv(ErrorLecturaCsv::Tipo::Codificacion, QString::fromUtf8(TEXTO_CODIFICACION_INVALIDA));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return bytes;
}

QString generar_plantilla_csv() {
    QStringList encabezado, ejemplo;
    for (const char* c : PLANTILLA_COLUMNAS) encabezado << QLatin1String(c);
    for (const char* v : EJEMPLO_PLANTILLA) ejemplo << QString::fromUtf8(v);
    return encabezado.join(QLatin1Char(';')) + QLatin1Char('\n') + ejemplo.join(QLatin1Char(';')) + QLatin1Char('\n');
}

void guardar_plantilla_csv(const QString& ruta) {
    escribir_archivo_entero(ruta, QByteArray("\xEF\xBB\xBF") + generar_plantilla_csv().toUtf8());
}

}  // namespace pos
