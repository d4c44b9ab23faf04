#pragma once
#include <QString>
#include <QStringList>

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

}  // namespace pos
