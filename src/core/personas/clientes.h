#pragma once
#include <QString>
#include <QStringList>

#include "core/ventas/ventas_datos.h"

#include <vector>

namespace pos {

inline constexpr int ID_CONSUMIDOR_FINAL = 1;

// A sale's customer; empty texts for missing data.
struct Cliente {
    int id = ID_CONSUMIDOR_FINAL;
    QString nombre = QStringLiteral("Consumidor Final");
    QString cuit;
    QString domicilio;
    QString localidad;
    QString telefono;
    QString condicion_iva = QStringLiteral("Consumidor Final");

    bool es_anonimo() const { return id == ID_CONSUMIDOR_FINAL; }
    static Cliente consumidor_final() { return {}; }
};

inline const QStringList CONDICIONES_IVA = {QStringLiteral("Consumidor Final"), QStringLiteral("Responsable Inscripto"),
                                            QStringLiteral("Monotributista"), QStringLiteral("Exento")};

class Db;

// Customers whose name or CUIT contains the trimmed text (SQLite LIKE), by name;
// all of them for an empty text.
std::vector<Cliente> buscar_clientes(Db& db, const QString& texto);

// Fixed-width text of a sale's lines: header, 58 hyphens, lines, hyphens, total.
QString texto_detalle_venta(const std::vector<LineaDetalle>& lineas, double total);

}  // namespace pos
