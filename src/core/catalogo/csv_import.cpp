#include "core/catalogo/csv_import.h"
#include "core/catalogo/movimientos_stock.h"

#include "core/fiscal/comprobante_fiscal.h"

#include "core/base/archivos.h"
#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/indices.h"
#include "core/base/log.h"
#include "core/catalogo/articulos.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pos {

namespace {

// ---------------------------------------------------------------------------
// SQL of the import. Every value is bound; the article statements share their
// numbering: ?1..?11 and ?13 are the values, ?12 the article id (update) or the
// barcode (insert).

// The stored articles an import may update: the id, the barcode, then every column it writes
// in the order of CampoArticulo (COLUMNAS_ARTICULO).
const char* const SQL_ARTICULOS_GUARDADOS =
    "SELECT id, codigo_barras, codigo, descripcion, precio_costo, precio_unitario, stock, stock_minimo, "
    "departamento_id, proveedor_id, fecha_vencimiento, precio_lista2, precio_lista3, iva FROM articulos "
    "WHERE codigo_barras IS NOT NULL";
const char* const SQL_CONTAR_ARTICULOS = "SELECT count(*) FROM articulos WHERE codigo_barras IS NOT NULL";

// An update writes the required columns and, of the others, only those the row gives a
// value: an optional column the file does not have, or a blank cell, is bound as NULL and
// keeps what the article had (a supplier's price list never wipes stock or cost). Used for a
// barcode the file names twice; a stored article gets an UPDATE of the columns that change.
const char* const SQL_ACTUALIZAR_ARTICULO =
    "UPDATE articulos SET codigo = COALESCE(?1, codigo), descripcion = ?2, precio_costo = COALESCE(?3, precio_costo), "
    "precio_unitario = ?4, stock = COALESCE(?5, stock), stock_minimo = COALESCE(?6, stock_minimo), "
    "departamento_id = COALESCE(?7, departamento_id), proveedor_id = COALESCE(?8, proveedor_id), "
    "fecha_vencimiento = COALESCE(?9, fecha_vencimiento), precio_lista2 = COALESCE(?10, precio_lista2), "
    "precio_lista3 = COALESCE(?11, precio_lista3), iva = COALESCE(?13, iva) WHERE id = ?12";

const char* const SQL_INSERTAR_ARTICULO =
    "INSERT INTO articulos (codigo, descripcion, precio_costo, precio_unitario, stock, stock_minimo, "
    "departamento_id, proveedor_id, fecha_vencimiento, precio_lista2, precio_lista3, codigo_barras, iva) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

// Names compare without the case of ASCII letters (the file's NOCASE); the oldest row wins.
QString sql_buscar_por_nombre(const Db& db, const char* tabla) {
    return QStringLiteral("SELECT id FROM %1 WHERE %2 ORDER BY id LIMIT 1")
        .arg(QLatin1String(tabla), db.dialecto().igual_sin_mayusculas(QStringLiteral("nombre"), QStringLiteral("?1")));
}
const char* const SQL_INSERTAR_DEPARTAMENTO = "INSERT INTO departamentos (nombre) VALUES (?1)";
const char* const SQL_INSERTAR_PROVEEDOR = "INSERT INTO proveedores (nombre) VALUES (?1)";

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

// NOLINTNEXTLINE(bugprone-reserved-identifier): the table keeps its documented name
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

// Required columns, in the order a missing one is listed. The internal code is not: a
// supplier's list has barcodes, never the shop's codes (see FilaArticulo::codigo).
const Columna OBLIGATORIAS[] = {C_CODIGO_BARRAS, C_DESCRIPCION, C_PRECIO_UNITARIO};
const char* const NOMBRES_OBLIGATORIAS[] = {"codigo_barras", "descripcion", "precio_unitario"};

// The optional numbers, in the order they are parsed and then checked for sign,
// with the words a reason uses for each.
const Columna NUMEROS_OPCIONALES[] = {C_PRECIO_COSTO, C_STOCK, C_STOCK_MINIMO, C_PRECIO_LISTA2, C_PRECIO_LISTA3};
const char* const NOMBRES_NUMEROS[] = {"precio de costo", "stock", "stock mínimo", "precio lista 2", "precio lista 3"};
const NumeroArticulo RANGOS_NUMEROS[] = {NumeroArticulo::precio_costo, NumeroArticulo::stock,
                                         NumeroArticulo::stock_minimo, NumeroArticulo::precio_lista2,
                                         NumeroArticulo::precio_lista3};

const char* const EJEMPLO_PLANTILLA[] = {
    "7790001112223", "A001",    "Yerba Mate 1kg",          "2500", "1800", "24", "6", "2650", "2800",
    "2027-05-31",    "Almacén", "Distribuidora del Norte", "21"};

// ---------------------------------------------------------------------------
// CSV records: ";" between fields, '"' quoting (";", line breaks and doubled
// quotes inside), records ended by LF, CR LF or a lone CR. A quote that opens
// a field is quoting; anywhere else it is an ordinary character, and text
// after a closing quote is kept as it is up to the next separator.
//
// Parsing works on the file's own bytes: a quoted field is unescaped where it lies (it only
// ever shrinks) and every field is a span of that buffer, so ten megabytes are neither
// copied nor allocated again.

struct Tabla {
    struct Campo {
        uint32_t inicio, largo;
    };
    const char* datos = nullptr;
    std::vector<Campo> campos;
    std::vector<size_t> primer_campo;  // first field of each record, plus one past the last

    size_t registros() const { return primer_campo.size() - 1; }
    size_t campos_de(size_t r) const { return primer_campo[r + 1] - primer_campo[r]; }
    std::string_view campo(size_t r, size_t i) const {
        const Campo c = campos[primer_campo[r] + i];
        return {datos + c.inicio, c.largo};
    }
};

Tabla parsear(char* t, size_t n) {
    if (n > UINT32_MAX) throw ErrorImportCsv(QStringLiteral("El archivo es demasiado grande para importarlo."));
    Tabla tb;
    tb.datos = t;
    tb.campos.reserve(n / 8 + 1);
    size_t i = 0;
    auto nuevo_campo = [&tb](size_t inicio, size_t fin) {
        tb.campos.push_back({static_cast<uint32_t>(inicio), static_cast<uint32_t>(fin - inicio)});
    };
    while (i < n) {
        tb.primer_campo.push_back(tb.campos.size());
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
            // The field's bytes go from `inicio` to `fin`, moved down over its quotes.
            size_t inicio = i, fin = i;
            if (i < n && t[i] == '"') {
                inicio = fin = ++i;
                for (;;) {
                    const auto* q = static_cast<const char*>(std::memchr(t + i, '"', n - i));
                    if (!q) {
                        throw ErrorImportCsv(
                            QStringLiteral("El archivo tiene comillas sin cerrar a partir de la línea %1.")
                                .arg(tb.primer_campo.size()));
                    }
                    const size_t cierre = static_cast<size_t>(q - t);
                    std::memmove(t + fin, t + i, cierre - i);
                    fin += cierre - i;
                    i = cierre + 1;
                    if (i < n && t[i] == '"') {
                        t[fin++] = '"';
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            const size_t resto = i;
            while (i < n && t[i] != ';' && t[i] != '\n' && t[i] != '\r') ++i;
            if (fin != resto) std::memmove(t + fin, t + resto, i - resto);
            fin += i - resto;
            nuevo_campo(inicio, fin);
            if (i >= n) break;
            const char c = t[i++];
            if (c == ';') continue;
            if (c == '\r' && i < n && t[i] == '\n') ++i;
            break;
        }
    }
    tb.primer_campo.push_back(tb.campos.size());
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

// ---------------------------------------------------------------------------
// The columns an import writes, in the order an UPDATE names them.

enum CampoArticulo {
    A_CODIGO,
    A_DESCRIPCION,
    A_PRECIO_COSTO,
    A_PRECIO_UNITARIO,
    A_STOCK,
    A_STOCK_MINIMO,
    A_DEPARTAMENTO,
    A_PROVEEDOR,
    A_FECHA_VENCIMIENTO,
    A_PRECIO_LISTA2,
    A_PRECIO_LISTA3,
    A_IVA,
    N_CAMPOS
};

const char* const COLUMNAS_ARTICULO[N_CAMPOS] = {
    "codigo",          "descripcion",  "precio_costo",      "precio_unitario", "stock",         "stock_minimo",
    "departamento_id", "proveedor_id", "fecha_vencimiento", "precio_lista2",   "precio_lista3", "iva"};

// What a valid row writes to its article. The optional values are nullopt where the file says
// nothing: an update keeps the article's, an insert takes the column's default.
struct FilaArticulo {
    // No internal code (no column, or a blank cell): an update keeps the article's, a new
    // article takes its barcode as its code.
    std::string_view barras, codigo, descripcion;
    std::string_view codigo_a_guardar() const { return codigo.empty() ? barras : codigo; }
    double precio_unitario = 0;
    std::optional<double> precio_costo, stock, stock_minimo, precio_lista2, precio_lista3, iva;
    std::optional<long long> departamento, proveedor;
    std::optional<std::string_view> fecha;
};

// Texts of the stored articles back to back in one buffer: a hundred thousand
// descriptions would otherwise be as many allocations.
class Textos {
public:
    struct Ref {
        uint32_t inicio = 0;
        uint32_t largo = NULO;
    };

    Ref guardar(std::optional<std::string_view> t) {
        if (!t) return {};
        const Ref r{static_cast<uint32_t>(datos_.size()), static_cast<uint32_t>(t->size())};
        datos_.append(*t);
        return r;
    }
    std::optional<std::string_view> ver(Ref r) const {
        if (r.largo == NULO) return std::nullopt;
        return std::string_view(datos_).substr(r.inicio, r.largo);
    }
    void reservar(size_t bytes) { datos_.reserve(bytes); }

private:
    static constexpr uint32_t NULO = UINT32_MAX;
    std::string datos_;
};

// An article as stored, the columns an import writes.
struct ArticuloGuardado {
    long long id = 0;
    Textos::Ref codigo, descripcion, fecha;
    std::optional<double> precio_costo, precio_unitario, stock, stock_minimo, precio_lista2, precio_lista3, iva;
    std::optional<long long> departamento, proveedor;
};

using Cambios = unsigned;  // one bit per CampoArticulo

// Binds the row's value of one column (a changed column always has one).
void enlazar(Sentencia& st, int indice, CampoArticulo campo, const FilaArticulo& f) {
    switch (campo) {
    case A_CODIGO:
        return st.texto(indice, f.codigo);
    case A_DESCRIPCION:
        return st.texto(indice, f.descripcion);
    case A_PRECIO_COSTO:
        return st.real(indice, *f.precio_costo);
    case A_PRECIO_UNITARIO:
        return st.real(indice, f.precio_unitario);
    case A_STOCK:
        return st.real(indice, *f.stock);
    case A_STOCK_MINIMO:
        return st.real(indice, *f.stock_minimo);
    case A_DEPARTAMENTO:
        return st.entero(indice, *f.departamento);
    case A_PROVEEDOR:
        return st.entero(indice, *f.proveedor);
    case A_FECHA_VENCIMIENTO:
        return st.texto(indice, *f.fecha);
    case A_PRECIO_LISTA2:
        return st.real(indice, *f.precio_lista2);
    case A_PRECIO_LISTA3:
        return st.real(indice, *f.precio_lista3);
    case A_IVA:
        return st.real(indice, *f.iva);
    case N_CAMPOS:
        break;
    }
}

// Text keys looked up by a view of the file's bytes, without a copy.
struct HashTexto {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using PorTexto = std::unordered_map<std::string, long long, HashTexto, std::equal_to<>>;

// The catalogue the file is matched against, read once when the import begins: a row is
// compared with its stored article and only the columns that change are written. A
// supplier's list repeats most of what the shop holds, and an UPDATE that names a column
// rewrites every index holding it even when the value stays.
class CatalogoGuardado {
public:
    // How a refused row is reported: its line, the database's error, the code it carried.
    using Rechazo = std::function<void(int linea, const DbError& error, std::string_view codigo)>;

    // Room is made first for the stored articles and `filas` more: growing the lists
    // while reading would move every article at each step.
    CatalogoGuardado(Db& db, size_t filas, ResultadoImport& res, Rechazo rechazar)
        : db_(db),
          res_(res),
          rechazar_(std::move(rechazar)),
          insertar_(db.preparar(QLatin1String(SQL_INSERTAR_ARTICULO))),
          actualizar_todo_(db.preparar(QLatin1String(SQL_ACTUALIZAR_ARTICULO))),
          releer_(db.preparar(QLatin1String(SQL_ARTICULOS_GUARDADOS) + QStringLiteral(" AND codigo_barras = ?1"))),
          en_lotes_(!db.en_servidor()) {
        const auto guardados = static_cast<size_t>(db.scalar(QLatin1String(SQL_CONTAR_ARTICULOS)).toLongLong());
        guardados_.reserve(guardados);
        textos_.reservar(guardados * 64);
        por_barras_.reserve(guardados + filas);
        db.recorrer(QLatin1String(SQL_ARTICULOS_GUARDADOS), {}, [this](const FilaLeida& f) { leer(f); });
    }

    bool vacio() const { return por_barras_.empty(); }

    // Inserts the row's article, or updates the stored one with its barcode, counting it in
    // the result or reporting why it was refused. On the file a new article may wait to be
    // written with the next ones; anything else first writes what waits, so that every row
    // acts after the rows above it. A database error leaves the stored copy as it was.
    void guardar(int linea, const FilaArticulo& fila) {
        if (confiable_ && en_lotes_ && !por_barras_.count(fila.barras)) return encolar(linea, fila);
        escribir_pendientes();
        try {
            PasoAislado paso(db_);
            if (!confiable_) releer(fila.barras);
            const std::optional<long long> nuevo = escribir(fila);
            paso.commit();
            if (nuevo) por_barras_.emplace(std::string(fila.barras), Entrada{*nuevo, SIN_COPIA});
            ++(nuevo ? res_.insertados : res_.actualizados);
        } catch (const DbError& e) {
            rechazar(linea, e, fila.codigo_a_guardar());
        }
    }

    // Writes the new articles still waiting; before the end of the import.
    void terminar() { escribir_pendientes(); }

    // Another till wrote since the catalogue was read (or it is on a server, where that cannot
    // be told): from now on each row reads its article again before it is compared.
    void desconfiar() { confiable_ = false; }

private:
    // An article inserted by this import keeps no stored copy: a barcode the file names
    // twice is rare, and its second row writes every column it gives.
    static constexpr size_t SIN_COPIA = static_cast<size_t>(-1);
    struct Entrada {
        long long id;
        size_t guardado;  // in guardados_, or SIN_COPIA
    };

    // One row of SQL_ARTICULOS_GUARDADOS: the id, the barcode, then the columns in the
    // order of CampoArticulo.
    void leer(const FilaLeida& f) {
        auto texto = [this, &f](CampoArticulo c) {
            const int i = 2 + c;
            return textos_.guardar(f.es_nulo(i) ? std::nullopt : std::optional<std::string_view>(f.utf8(i)));
        };
        auto real = [&f](CampoArticulo c) -> std::optional<double> {
            if (f.es_nulo(2 + c)) return std::nullopt;
            return f.real(2 + c);
        };
        auto entero = [&f](CampoArticulo c) -> std::optional<long long> {
            if (f.es_nulo(2 + c)) return std::nullopt;
            return f.entero(2 + c);
        };
        ArticuloGuardado a;
        a.id = f.entero(0);
        a.codigo = texto(A_CODIGO);
        a.descripcion = texto(A_DESCRIPCION);
        a.precio_costo = real(A_PRECIO_COSTO);
        a.precio_unitario = real(A_PRECIO_UNITARIO);
        a.stock = real(A_STOCK);
        a.stock_minimo = real(A_STOCK_MINIMO);
        a.departamento = entero(A_DEPARTAMENTO);
        a.proveedor = entero(A_PROVEEDOR);
        a.fecha = texto(A_FECHA_VENCIMIENTO);
        a.precio_lista2 = real(A_PRECIO_LISTA2);
        a.precio_lista3 = real(A_PRECIO_LISTA3);
        a.iva = real(A_IVA);
        por_barras_.emplace(std::string(f.utf8(1)), Entrada{a.id, guardados_.size()});
        guardados_.push_back(std::move(a));
    }

    long long insertar(const FilaArticulo& f) {
        insertar_.reiniciar();
        enlazar_insercion(insertar_, 0, f);
        return insertar_.insertar();
    }

    // The values of SQL_INSERTAR_ARTICULO as parameters `base` + 1 to `base` + 13; what the
    // file leaves out takes the column's default.
    static void enlazar_insercion(Sentencia& st, int base, const FilaArticulo& f) {
        st.texto(base + 1, f.codigo_a_guardar());
        st.texto(base + 2, f.descripcion);
        st.real(base + 3, f.precio_costo.value_or(0.0));
        st.real(base + 4, f.precio_unitario);
        st.real(base + 5, f.stock.value_or(0.0));
        st.real(base + 6, f.stock_minimo.value_or(0.0));
        st.entero_o_nulo(base + 7, f.departamento);
        st.entero_o_nulo(base + 8, f.proveedor);
        st.texto_o_nulo(base + 9, f.fecha);
        st.real(base + 10, f.precio_lista2.value_or(0.0));
        st.real(base + 11, f.precio_lista3.value_or(0.0));
        st.texto(base + 12, f.barras);
        st.real(base + 13, f.iva.value_or(fiscal::IVA_POR_DEFECTO));
    }

    void actualizar_todo(long long id, const FilaArticulo& f) {
        Sentencia& st = actualizar_todo_;
        auto real_o_nulo = [&st](int i, std::optional<double> v) {
            if (v) st.real(i, *v);
            else st.nulo(i);
        };
        st.reiniciar();
        if (f.codigo.empty()) st.nulo(1);
        else st.texto(1, f.codigo);
        st.texto(2, f.descripcion);
        real_o_nulo(3, f.precio_costo);
        st.real(4, f.precio_unitario);
        real_o_nulo(5, f.stock);
        real_o_nulo(6, f.stock_minimo);
        st.entero_o_nulo(7, f.departamento);
        st.entero_o_nulo(8, f.proveedor);
        st.texto_o_nulo(9, f.fecha);
        real_o_nulo(10, f.precio_lista2);
        real_o_nulo(11, f.precio_lista3);
        st.entero(12, id);
        real_o_nulo(13, f.iva);
        st.ejecutar();
    }

    // The columns the row changes: those it gives a value that the article does not hold.
    Cambios cambios(const ArticuloGuardado& a, const FilaArticulo& f) const {
        Cambios c = 0;
        auto marcar = [&c](CampoArticulo campo, bool cambia) {
            if (cambia) c |= 1u << campo;
        };
        auto texto = [this](Textos::Ref guardado, std::optional<std::string_view> nuevo) {
            return nuevo && textos_.ver(guardado) != nuevo;
        };
        auto valor = [](const auto& guardado, const auto& nuevo) { return nuevo && guardado != nuevo; };
        marcar(A_CODIGO, !f.codigo.empty() && texto(a.codigo, f.codigo));
        marcar(A_DESCRIPCION, texto(a.descripcion, f.descripcion));
        marcar(A_PRECIO_COSTO, valor(a.precio_costo, f.precio_costo));
        marcar(A_PRECIO_UNITARIO, a.precio_unitario != f.precio_unitario);
        marcar(A_STOCK, valor(a.stock, f.stock));
        marcar(A_STOCK_MINIMO, valor(a.stock_minimo, f.stock_minimo));
        marcar(A_DEPARTAMENTO, valor(a.departamento, f.departamento));
        marcar(A_PROVEEDOR, valor(a.proveedor, f.proveedor));
        marcar(A_FECHA_VENCIMIENTO, texto(a.fecha, f.fecha));
        marcar(A_PRECIO_LISTA2, valor(a.precio_lista2, f.precio_lista2));
        marcar(A_PRECIO_LISTA3, valor(a.precio_lista3, f.precio_lista3));
        marcar(A_IVA, valor(a.iva, f.iva));
        return c;
    }

    // The stored copy after its changed columns were written.
    void aplicar(ArticuloGuardado& a, Cambios c, const FilaArticulo& f) {
        auto si = [c](CampoArticulo campo) { return (c & (1u << campo)) != 0; };
        if (si(A_CODIGO)) a.codigo = textos_.guardar(f.codigo);
        if (si(A_DESCRIPCION)) a.descripcion = textos_.guardar(f.descripcion);
        if (si(A_PRECIO_COSTO)) a.precio_costo = f.precio_costo;
        if (si(A_PRECIO_UNITARIO)) a.precio_unitario = f.precio_unitario;
        if (si(A_STOCK)) a.stock = f.stock;
        if (si(A_STOCK_MINIMO)) a.stock_minimo = f.stock_minimo;
        if (si(A_DEPARTAMENTO)) a.departamento = f.departamento;
        if (si(A_PROVEEDOR)) a.proveedor = f.proveedor;
        if (si(A_FECHA_VENCIMIENTO)) a.fecha = textos_.guardar(f.fecha);
        if (si(A_PRECIO_LISTA2)) a.precio_lista2 = f.precio_lista2;
        if (si(A_PRECIO_LISTA3)) a.precio_lista3 = f.precio_lista3;
        if (si(A_IVA)) a.iva = f.iva;
    }

    void actualizar(ArticuloGuardado& a, const FilaArticulo& f) {
        const Cambios c = cambios(a, f);
        if (c == 0) return;
        Sentencia& st = actualizacion(c);
        st.reiniciar();
        int indice = 0;
        for (int campo = 0; campo < N_CAMPOS; ++campo) {
            if (c & (1u << campo)) enlazar(st, ++indice, static_cast<CampoArticulo>(campo), f);
        }
        st.entero(indice + 1, a.id);
        st.ejecutar();
        aplicar(a, c, f);
    }

    // "UPDATE articulos SET <the changed columns> WHERE id = ?", prepared once per set of
    // columns (a file changes the same few in most rows). The names come from
    // COLUMNAS_ARTICULO, the values are bound.
    Sentencia& actualizacion(Cambios c) {
        if (const auto it = actualizaciones_.find(c); it != actualizaciones_.end()) return it->second;
        QString sql = QStringLiteral("UPDATE articulos SET ");
        int indice = 0;
        for (int campo = 0; campo < N_CAMPOS; ++campo) {
            if (!(c & (1u << campo))) continue;
            if (indice > 0) sql += QStringLiteral(", ");
            sql += QStringLiteral("%1 = ?%2").arg(QLatin1String(COLUMNAS_ARTICULO[campo])).arg(++indice);
        }
        sql += QStringLiteral(" WHERE id = ?%1").arg(indice + 1);
        return actualizaciones_.emplace(c, db_.preparar(sql)).first->second;
    }

    // Inserts the row's article (its new id) or updates the stored one (nullopt).
    std::optional<long long> escribir(const FilaArticulo& fila) {
        const auto hallado = por_barras_.find(fila.barras);
        if (hallado == por_barras_.end()) return insertar(fila);
        const Entrada& e = hallado->second;
        if (e.guardado == SIN_COPIA) actualizar_todo(e.id, fila);
        else actualizar(guardados_[e.guardado], fila);
        return std::nullopt;
    }

    // A refused row is reported, unless SQLite answered by rolling the whole transaction back
    // (disk full, I/O): later rows must not then commit on their own, and the error being
    // handled goes on up. Called only from a handler of `e`.
    void rechazar(int linea, const DbError& e, std::string_view codigo) {
        if (!db_.en_transaccion()) throw;
        rechazar_(linea, e, codigo);
    }

    // The stored article read again before its row is compared and written: what another
    // till committed since the import began is seen, and still only what differs is written.
    void releer(std::string_view barras) {
        if (const auto it = por_barras_.find(barras); it != por_barras_.end()) por_barras_.erase(it);
        releer_.reiniciar();
        releer_.texto(1, barras);
        if (releer_.paso()) leer(releer_.fila());
        releer_.reiniciar();
    }

    void encolar(int linea, const FilaArticulo& fila) {
        por_barras_.emplace(std::string(fila.barras), Entrada{0, SIN_COPIA});  // its id once written
        pendientes_.push_back({linea, fila});
        if (pendientes_.size() == FILAS_POR_LOTE) escribir_pendientes();
    }

    // A full batch goes in one statement, which hands back each new article's barcode and id
    // (a trigger may have left a row out, or added one). If the batch is refused (one row's
    // code belongs to another article), or for the last few rows, each row is written on its
    // own, in order, as it would have been.
    void escribir_pendientes() {
        if (pendientes_.empty()) return;
        if (pendientes_.size() == FILAS_POR_LOTE) {
            try {
                escribir_lote();
                return;
            } catch (const DbError&) {
                if (!db_.en_transaccion()) throw;
            }
        }
        for (const Pendiente& p : pendientes_) {
            const auto entrada = por_barras_.find(p.fila.barras);
            try {
                entrada->second.id = insertar(p.fila);
                ++res_.insertados;
            } catch (const DbError& e) {
                por_barras_.erase(entrada);
                rechazar(p.linea, e, p.fila.codigo_a_guardar());
            }
        }
        pendientes_.clear();
    }

    void escribir_lote() {
        Sentencia& st = lote();
        st.reiniciar();
        for (size_t k = 0; k < pendientes_.size(); ++k)
            enlazar_insercion(st, static_cast<int>(k) * COLUMNAS_INSERCION, pendientes_[k].fila);
        std::vector<std::pair<std::string, long long>> nuevos;
        nuevos.reserve(pendientes_.size());
        while (st.paso()) nuevos.emplace_back(std::string(st.fila().utf8(0)), st.fila().entero(1));
        // Written: the rows handed back. A row that is not was left out, and is not counted.
        for (const Pendiente& p : pendientes_) por_barras_.find(p.fila.barras)->second.id = 0;
        for (const auto& [barras, id] : nuevos) {
            if (const auto e = por_barras_.find(barras); e != por_barras_.end()) e->second.id = id;
        }
        for (const Pendiente& p : pendientes_) {
            const auto e = por_barras_.find(p.fila.barras);
            if (e->second.id == 0) por_barras_.erase(e);
            else ++res_.insertados;
        }
        pendientes_.clear();
    }

    // "INSERT INTO articulos (…) VALUES (?1, …, ?13), (?14, …), … RETURNING codigo_barras, id"
    // for FILAS_POR_LOTE rows.
    Sentencia& lote() {
        if (!lote_) {
            QString sql = QString::fromLatin1(SQL_INSERTAR_ARTICULO);
            const qsizetype valores = sql.indexOf(QLatin1String(" VALUES "));
            sql.truncate(valores + 8);
            for (size_t k = 0; k < FILAS_POR_LOTE; ++k) {
                if (k > 0) sql += QStringLiteral(", ");
                sql += QLatin1Char('(');
                for (int c = 1; c <= COLUMNAS_INSERCION; ++c) {
                    if (c > 1) sql += QStringLiteral(", ");
                    sql += QStringLiteral("?%1").arg(static_cast<int>(k) * COLUMNAS_INSERCION + c);
                }
                sql += QLatin1Char(')');
            }
            sql += QStringLiteral(" RETURNING codigo_barras, id");
            lote_.emplace(db_.preparar(sql));
        }
        return *lote_;
    }

    // New articles written together on the file: one INSERT of many rows costs far less
    // than as many of one row each (every statement also keeps the table's AUTOINCREMENT
    // counter).
    static constexpr size_t FILAS_POR_LOTE = 50;
    static constexpr int COLUMNAS_INSERCION = 13;
    struct Pendiente {
        int linea;
        FilaArticulo fila;  // its texts are the file's, which outlives the import
    };

    Db& db_;
    ResultadoImport& res_;
    Rechazo rechazar_;
    Sentencia insertar_;
    Sentencia actualizar_todo_;
    Sentencia releer_;
    bool confiable_ = true;
    const bool en_lotes_;
    std::optional<Sentencia> lote_;
    std::vector<Pendiente> pendientes_;
    std::unordered_map<Cambios, Sentencia> actualizaciones_;
    std::vector<ArticuloGuardado> guardados_;
    Textos textos_;
    std::unordered_map<std::string, Entrada, HashTexto, std::equal_to<>> por_barras_;
};

// Department or supplier by name, created when missing. Two caches for one
// import: the exact text seen in the file, and the lower-cased name.
class Resolutor {
public:
    Resolutor(Db& db, const QString& sql_buscar, const char* sql_insertar, int& creados)
        : buscar_(db.preparar(sql_buscar)), insertar_(db.preparar(QLatin1String(sql_insertar))), creados_(creados) {}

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

    // Another till may have renamed or removed one: names are looked up again.
    void olvidar() {
        exacto_.clear();
        por_minusculas_.clear();
    }

private:
    Sentencia buscar_;
    Sentencia insertar_;
    int& creados_;
    PorTexto exacto_;
    QHash<QString, long long> por_minusculas_;
};

QString comillas(std::string_view s) { return QLatin1Char('\'') + a_qstring(s) + QLatin1Char('\''); }

// The checks of one non-blank row, in the order its reasons are given: the reason it is
// refused, or nothing with `fila` filled (but for the department and supplier, which need
// the database).
template <typename Celda>
std::optional<QString> leer_fila(const Celda& celda, FilaArticulo& fila, std::string& tmp) {
    // A NUL byte would cut the text where it stands once stored: the row is refused whole.
    for (int c = 0; c < N_COLUMNAS; ++c)
        if (celda(static_cast<Columna>(c)).find('\0') != std::string_view::npos)
            return QStringLiteral("una celda tiene un carácter nulo, que no puede guardarse");
    fila.barras = recortar(celda(C_CODIGO_BARRAS));
    fila.codigo = recortar(celda(C_CODIGO));
    fila.descripcion = recortar(celda(C_DESCRIPCION));
    if (fila.barras.empty()) return QStringLiteral("falta el código de barras");
    if (fila.descripcion.empty()) return QStringLiteral("falta la descripción");

    const auto precio = _parse_decimal(celda(C_PRECIO_UNITARIO), tmp);
    if (!precio) {
        return QStringLiteral("el precio unitario %1 no es un número válido")
            .arg(comillas(recortar(celda(C_PRECIO_UNITARIO))));
    }
    if (precio->vacio || !(precio->valor > 0)) return QStringLiteral("el precio unitario debe ser mayor a 0");
    if (!numero_articulo_en_rango(NumeroArticulo::precio_unitario, precio->valor)) {
        return QStringLiteral("el precio unitario debe estar %1")
            .arg(rango_numero_articulo(NumeroArticulo::precio_unitario));
    }
    fila.precio_unitario = precio->valor;

    // Absent (no column, blank cell): nothing to write on an update, the default on an insert.
    std::optional<double>* const numeros[] = {&fila.precio_costo, &fila.stock, &fila.stock_minimo, &fila.precio_lista2,
                                              &fila.precio_lista3};
    static_assert(std::size(numeros) == std::size(NUMEROS_OPCIONALES));
    for (size_t k = 0; k < std::size(NUMEROS_OPCIONALES); ++k) {
        const auto v = _parse_decimal(celda(NUMEROS_OPCIONALES[k]), tmp);
        if (!v) {
            return QStringLiteral("el %1 %2 no es un número válido")
                .arg(QString::fromUtf8(NOMBRES_NUMEROS[k]), comillas(recortar(celda(NUMEROS_OPCIONALES[k]))));
        }
        if (!v->vacio) *numeros[k] = v->valor;
    }
    for (size_t k = 0; k < std::size(NUMEROS_OPCIONALES); ++k) {
        const std::optional<double>& v = *numeros[k];
        if (!v) continue;
        if (*v < 0) return QStringLiteral("el %1 no puede ser negativo").arg(QString::fromUtf8(NOMBRES_NUMEROS[k]));
        if (!numero_articulo_en_rango(RANGOS_NUMEROS[k], *v)) {
            return QStringLiteral("el %1 debe estar %2")
                .arg(QString::fromUtf8(NOMBRES_NUMEROS[k]), rango_numero_articulo(RANGOS_NUMEROS[k]));
        }
    }

    if (!_validar_fecha(celda(C_FECHA_VENCIMIENTO), fila.fecha))
        return QStringLiteral("fecha de vencimiento inválida (use AAAA-MM-DD)");

    // The VAT rate: blank or absent keeps the article's (21 % for a new one).
    const auto iva = _parse_decimal(celda(C_IVA), tmp);
    if (!iva || (!iva->vacio && !fiscal::id_alicuota(iva->valor))) {
        return QStringLiteral("el IVA %1 no es una alícuota válida (0, 2,5, 5, 10,5, 21 o 27)")
            .arg(comillas(recortar(celda(C_IVA))));
    }
    if (!iva->vacio) fila.iva = iva->valor;
    return std::nullopt;
}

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

// A row that passed every check, waiting to be written; its texts are the file's.
struct FilaValida {
    int linea;
    FilaArticulo fila;
    std::string_view departamento, proveedor;
};

// Why a failure of the database stopped an import, for the summary; the engine's words go
// to the log.
QString motivo_de_interrupcion(const DbError& e) {
    switch (e.causa()) {
    case DbError::Causa::ocupada:
        return QStringLiteral("la base de datos siguió ocupada por otra caja");
    case DbError::Causa::sin_conexion:
        return QStringLiteral("se perdió la conexión con la base de datos");
    default:
        return QStringLiteral("la base de datos informó un error (el detalle quedó en pos.log)");
    }
}

// Between two units on a file, half as long as the unit took (within these bounds): longer
// than the busy database's poll (Db's busy handler), so a till waiting goes first even on a
// loaded machine.
constexpr long long PAUSA_MINIMA_MS = 8;
constexpr long long PAUSA_MAXIMA_MS = 50;

// A first load cut short after its first unit left the catalogue without its secondary
// indexes: made again at once if the database lets us, or else by the next start.
void rehacer_indices(Db& conn) {
    try {
        Transaccion tx(conn, Transaccion::Modo::inmediata);
        crear_indices_articulos(conn);
        tx.commit();
    } catch (const DbError& e) {
        log_line(QStringLiteral("[articulos] índices de artículos para el próximo arranque: %1")
                     .arg(QString::fromUtf8(e.what())));
    }
}

// Writes the checked rows in units of work of about `tramo` each. The stored
// catalogue is read once, before the first unit; a first load into an empty catalogue on a
// file takes the secondary indexes down in its first unit and builds them in its last (a
// load cut short leaves them to the next start, which makes every missing index).
void escribir_por_tramos(Db& conn, const std::vector<FilaValida>& validas, ResultadoImport& res,
                         std::chrono::milliseconds tramo) {
    if (validas.empty()) return;
    const Db::CacheAmpliada cache(conn);
    // What other tills commit between two units shows here (read before the catalogue).
    long long marca = conn.marca_de_cambios().first;
    CatalogoGuardado catalogo(conn, validas.size(), res, [&res](int linea, const DbError& e, std::string_view codigo) {
        const auto* duplicado = dynamic_cast<const DatoDuplicado*>(&e);
        QString motivo;
        if (duplicado && duplicado->campo() == QLatin1String("codigo"))
            motivo = QStringLiteral("el código interno %1 ya pertenece a otro artículo").arg(comillas(codigo));
        else if (e.es_integridad())
            motivo = QStringLiteral("conflicto de datos únicos (%1)").arg(QString::fromUtf8(e.what()));
        else motivo = QStringLiteral("error de base de datos (%1)").arg(QString::fromUtf8(e.what()));
        res.errores.emplace_back(linea, motivo);
    });
    // Not on a server: dropping an index there locks the table against every till's reads.
    const bool carga_inicial =
        catalogo.vacio() && !conn.en_servidor() && !conn.query_one(QStringLiteral("SELECT 1 FROM articulos LIMIT 1"));
    Resolutor deptos(conn, sql_buscar_por_nombre(conn, "departamentos"), SQL_INSERTAR_DEPARTAMENTO, res.deptos_creados);
    Resolutor provs(conn, sql_buscar_por_nombre(conn, "proveedores"), SQL_INSERTAR_PROVEEDOR, res.provs_creados);

    size_t siguiente = 0;
    do {
        const ResultadoImport antes{
            res.insertados, res.actualizados, res.deptos_creados, res.provs_creados, {}, {}, {}};
        const size_t errores_antes = res.errores.size();
        const size_t inicio = siguiente;
        const auto hasta = std::chrono::steady_clock::now() + tramo;
        try {
            Transaccion tx(conn, Transaccion::Modo::inmediata);
            // Ended before the commit: the cause belongs to this unit only.
            std::optional<CausaDeStock> causa;
            causa.emplace(conn, OrigenStock{causa_stock::IMPORTACION, std::nullopt, std::nullopt, {}});
            if (const long long ahora = conn.marca_de_cambios().first; conn.en_servidor() || ahora != marca) {
                catalogo.desconfiar();
                deptos.olvidar();
                provs.olvidar();
                marca = ahora;
            }
            if (carga_inicial && inicio == 0) quitar_indices_articulos(conn);
            const long long cambios_al_empezar = conn.cambios_totales();
            while (siguiente < validas.size()) {
                const FilaValida& v = validas[siguiente++];
                FilaArticulo fila = v.fila;
                fila.departamento = deptos.resolver(v.departamento);
                fila.proveedor = provs.resolver(v.proveedor);
                catalogo.guardar(v.linea, fila);
                if (std::chrono::steady_clock::now() >= hasta) break;
            }
            catalogo.terminar();
            if (carga_inicial && siguiente == validas.size()) crear_indices_articulos(conn);
            // Each unit that wrote tells its own part: a load cut short keeps the events of
            // what it stored; a file that repeats the catalogue leaves none.
            if (conn.cambios_totales() != cambios_al_empezar)
                auditar(conn, {QStringLiteral("importacion_csv"), QStringLiteral("articulo"), std::nullopt,
                               QStringLiteral("Importación CSV, líneas %1 a %2: %3 nuevos, %4 actualizados")
                                   .arg(validas[inicio].linea)
                                   .arg(validas[siguiente - 1].linea)
                                   .arg(res.insertados - antes.insertados)
                                   .arg(res.actualizados - antes.actualizados),
                               std::nullopt, std::nullopt});
            causa.reset();
            tx.commit();
        } catch (const DbError& e) {
            // This unit is rolled back whole: its counts and reasons go, and so do the reasons
            // of the rows below it, which the next import of the file gives again.
            const int linea = validas[inicio].linea;
            log_line(QStringLiteral("[articulos] importación CSV interrumpida en la línea %1: %2")
                         .arg(linea)
                         .arg(QString::fromUtf8(e.what())));
            res.errores.resize(errores_antes);
            std::erase_if(res.errores, [linea](const auto& error) { return error.first >= linea; });
            res.insertados = antes.insertados;
            res.actualizados = antes.actualizados;
            res.deptos_creados = antes.deptos_creados;
            res.provs_creados = antes.provs_creados;
            res.interrumpida_en = linea;
            res.motivo_interrupcion = motivo_de_interrupcion(e);
            if (carga_inicial && inicio > 0) rehacer_indices(conn);
            return;
        }
        // On a file a till waiting for the lock polls it every few milliseconds, and the next
        // unit would take it first every time: leave it a moment. A server queues the waiters.
        if (!conn.en_servidor() && siguiente < validas.size()) {
            const auto duro = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                    (hasta - tramo))
                                  .count();
            QThread::msleep(
                static_cast<unsigned long>(std::clamp<long long>(duro / 2, PAUSA_MINIMA_MS, PAUSA_MAXIMA_MS)));
        }
    } while (siguiente < validas.size());
}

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
    QByteArray bytes = sin_bom(texto);
    const Tabla tb = parsear(bytes.data(), static_cast<size_t>(bytes.size()));
    std::vector<QStringList> registros;
    for (size_t r = 0; r < tb.registros(); ++r) {
        QStringList celdas;
        for (size_t i = 0; i < tb.campos_de(r); ++i) celdas << a_qstring(tb.campo(r, i));
        registros.push_back(celdas);
    }
    return registros;
}

ResultadoImport importar_csv_texto(Db& conn, const QString& texto) { return importar_csv_utf8(conn, sin_bom(texto)); }

ResultadoImport importar_csv_utf8(Db& conn, QByteArray utf8, int ms_por_tramo) {
    // _leer_filas: the whole file is read and its header checked before any write.
    const qsizetype bom = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const Tabla tb = parsear(utf8.data() + bom, static_cast<size_t>(utf8.size() - bom));
    if (tb.registros() == 0) throw ErrorImportCsv(QStringLiteral("El archivo está vacío."));

    int posicion[N_COLUMNAS];
    std::fill(std::begin(posicion), std::end(posicion), -1);
    for (size_t i = 0; i < tb.campos_de(0); ++i) {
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

    // Every row read and checked before anything is written or locked.
    ResultadoImport res;
    std::vector<FilaValida> validas;
    validas.reserve(tb.registros());
    std::string tmp;
    for (size_t r = 1; r < tb.registros(); ++r) {
        const int linea = static_cast<int>(r + 1);
        const size_t n = tb.campos_de(r);
        auto celda = [&](Columna c) -> std::string_view {
            const int p = posicion[c];
            return p >= 0 && static_cast<size_t>(p) < n ? tb.campo(r, static_cast<size_t>(p)) : std::string_view();
        };
        bool vacia = true;
        for (size_t i = 0; i < n && vacia; ++i) vacia = recortar(tb.campo(r, i)).empty();
        if (vacia) continue;

        FilaValida v{linea, {}, celda(C_DEPARTAMENTO), celda(C_PROVEEDOR)};
        if (const auto motivo = leer_fila(celda, v.fila, tmp)) res.errores.emplace_back(linea, *motivo);
        else validas.push_back(v);
    }

    escribir_por_tramos(conn, validas, res, std::chrono::milliseconds(ms_por_tramo));
    // A row written with a later batch reports after the rows below it: the reasons go back
    // in the file's order (one per row at most).
    std::stable_sort(res.errores.begin(), res.errores.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return res;
}

QString ResultadoImport::resumen_texto() const {
    QStringList l;
    l << QStringLiteral("Artículos insertados:   %1").arg(insertados);
    l << QStringLiteral("Artículos actualizados: %1").arg(actualizados);
    if (deptos_creados > 0) l << QStringLiteral("Departamentos creados:  %1").arg(deptos_creados);
    if (provs_creados > 0) l << QStringLiteral("Proveedores creados:    %1").arg(provs_creados);
    l << QStringLiteral("Filas con error:        %1").arg(errores.size());
    if (interrumpida_en) {
        l << QString()
          << QStringLiteral("La importación se interrumpió en la línea %1: %2.")
                 .arg(*interrumpida_en)
                 .arg(motivo_interrupcion)
          << QStringLiteral("Las filas anteriores quedaron guardadas; esa línea y las siguientes, no.")
          << QStringLiteral("Importá el mismo archivo otra vez para completarla.");
    }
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
    // The byte-order mark is left in the file rather than moved out of 10 MB afterwards.
    if (f.peek(3) != QByteArrayLiteral("\xEF\xBB\xBF") || f.skip(3) != 3) f.seek(0);
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) throw ErrorLecturaCsv(ErrorLecturaCsv::Tipo::Lectura, f.errorString());
    if (!utf8_valido(bytes)) {
        throw ErrorLecturaCsv(ErrorLecturaCsv::Tipo::Codificacion, QString::fromUtf8(TEXTO_CODIFICACION_INVALIDA));
    }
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
