#pragma once
// Carts kept in the shop's database, by till: the sale being typed, written as it changes so
// that whatever ends the program (a power cut, a killed process) the next start of that till
// offers it back; and the sales a cashier put aside ("Poner en espera") to serve the next
// customer, brought back from "Ventas en espera".

#include "core/ventas/venta_en_curso.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace pos {

class Db;

// A cart as it is kept: the sale's lines and everything that makes its total.
struct CarritoGuardado {
    std::vector<LineaCarrito> lineas;
    int cliente_id = ID_CONSUMIDOR_FINAL;
    QString lista = QStringLiteral("Lista 1");
    QString tipo_comprobante;
    double descuento_pct = 0.0;
    double recargo_pct = 0.0;
};

// The sale on the counter as a cart to keep, and its stored text (JSON: numbers never
// follow the process locale). A text that cannot be read gives nothing.
CarritoGuardado carrito_de(const VentaEnCurso& venta, const QString& lista);
QByteArray carrito_a_texto(const CarritoGuardado& carrito);
std::optional<CarritoGuardado> carrito_de_texto(const QByteArray& texto);

// One short unit of work each. An empty cart removes the till's row.
void guardar_carrito_en_curso(Db& db, const QString& terminal, const VentaEnCurso& venta, const QString& lista);
// The cart the till's last run left unfinished, if any.
struct CarritoSinTerminar {
    CarritoGuardado carrito;
    int cant_lineas = 0;
    double total = 0.0;
};
std::optional<CarritoSinTerminar> carrito_en_curso(Db& db, const QString& terminal);
void descartar_carrito_en_curso(Db& db, const QString& terminal);

// A parked sale as the list shows it.
struct VentaEnEspera {
    int id = 0;
    QString nombre;
    QString fecha;
    int cant_lineas = 0;
    double total = 0.0;
};
// Parks the sale under `nombre` (the time when empty) and clears the till's cart row, in one
// unit of work; returns the parked sale's id.
int poner_en_espera(Db& db, const QString& terminal, const QString& nombre, const VentaEnCurso& venta,
                    const QString& lista);
// The till's parked sales, oldest first.
std::vector<VentaEnEspera> ventas_en_espera(Db& db, const QString& terminal);
// Takes a parked sale back, in one unit of work: it becomes the till's kept cart (as if typed
// now). When `actual` has lines they are parked in its place first (the cashier swaps
// customers). Nothing when another run of this till took it meanwhile.
std::optional<CarritoGuardado> retomar_venta_en_espera(Db& db, const QString& terminal, int id,
                                                       const VentaEnCurso& actual, const QString& lista);

// Drops one of the till's parked sales.
void descartar_venta_en_espera(Db& db, const QString& terminal, int id);

// The lines of a kept cart whose article still exists (with its department and supplier as they
// are now), with the ones that no longer do named in `faltantes`.
std::vector<LineaCarrito> lineas_vigentes(Db& db, const std::vector<LineaCarrito>& lineas, QStringList* faltantes);

}  // namespace pos
