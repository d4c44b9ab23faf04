#pragma once
// A year-sized shop for the benchmarks, generated the same way every time from
// a seed: catalogue, suppliers, customers with accounts, registers and their
// closings, a year of sales over the days and hours of a shop, and purchases.
//
// It is built once into a cache file whose name carries the generator's
// version and the size, and reused by every benchmark after that.

#include <QDate>
#include <QString>

#include <cstdint>

namespace pos {
class Db;
namespace bench {

// Bump whenever the generator changes what it writes, or the layout it is written on changes (a
// new layout step): old cache files are then simply not found, and a new one is built.
inline constexpr int VERSION_GENERADOR = 9;  // 9: built on the layout with the promotions

struct TamanoTienda {
    int articulos = 100000;
    int departamentos = 40;
    int proveedores = 200;
    int clientes = 5000;
    int ventas = 300000;
    int lineas = 1000000;
    int cajas_por_dia = 2;
    int compras = 2500;
    QDate primer_dia = QDate(2025, 1, 1);
    int dias = 365;
    std::uint32_t semilla = 20250101;
};

// The shop's last day of sales; reports of "today" use the day after it.
QDate ultimo_dia(const TamanoTienda& t = {});

// Cache file name for this size and generator version ("tienda_v1_3f2a9c1b.db").
QString nombre_cache(const TamanoTienda& t = {});

// Path of the cached shop in `carpeta`, building it first when it is missing.
// `segundos_generacion`, when given, receives the build time (0 when reused).
QString tienda_anual(const QString& carpeta, const TamanoTienda& t = {}, double* segundos_generacion = nullptr);

// Fills a database that already went through the schema and the start-up steps.
// One transaction, prepared statements.
void generar_tienda(Db& db, const TamanoTienda& t);

// Opens one more register, the day after the shop's year, and puts `ventas` cash and
// card sales of one to twelve lines of the catalogue on it, as one till's very busy day.
// Returns the register's id. One transaction; the register stays open.
int caja_con_ventas(Db& db, int ventas, const TamanoTienda& t = {});

}  // namespace bench
}  // namespace pos
