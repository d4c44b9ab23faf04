#include "catalogo.h"

#include "core/base/db.h"

#include <random>

namespace pos::bench {

QString codigo_barras(int i) { return QString::number(7790000000000LL + i); }

void generar_catalogo(Db& db, int n) {
    static const char* const palabras[] = {"Arroz", "Yerba", "Fideos", "Aceite", "Galletitas", "Leche", "Azúcar",
                                           "Café", "Harina", "Jabón", "Gaseosa", "Queso", "Dulce", "Té"};
    static const char* const marcas[] = {"La Serenísima", "Marolio", "Taragüí", "Molinos", "Arcor", "Ledesma"};
    std::mt19937 rng(42);
    Transaccion tx(db);
    for (int i = 0; i < n; ++i) {
        const QString desc = QStringLiteral("%1 %2 %3g")
                                 .arg(QString::fromUtf8(palabras[rng() % std::size(palabras)]),
                                      QString::fromUtf8(marcas[rng() % std::size(marcas)]))
                                 .arg(100 + rng() % 900);
        db.exec(QStringLiteral("INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario, stock, "
                               "precio_costo) VALUES (?, ?, ?, ?, ?, ?)"),
                {codigo_barras(i), QStringLiteral("ART%1").arg(i), desc, 100.0 + rng() % 5000, double(rng() % 50),
                 50.0});
    }
    tx.commit();
}

}  // namespace pos::bench
