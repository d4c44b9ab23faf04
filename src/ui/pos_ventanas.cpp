// The lookup and customer windows the counter opens.
#include "pos_application.h"

namespace pos {

void POSApplication::open_buscar_articulo() { funcion_en_desarrollo(QStringLiteral("Buscar artículo")); }
void POSApplication::open_consulta_precios() { funcion_en_desarrollo(QStringLiteral("Consulta de Precios")); }
// The department's id stays unnamed because the body does not use it; the name alone reaches the
// message, so "Bebidas" gives "Artículos — Bebidas".
void POSApplication::open_departamento(int, const QString& nombre) {
    funcion_en_desarrollo(QStringLiteral("Artículos — %1").arg(nombre));
}
void POSApplication::open_buscar_cliente() { funcion_en_desarrollo(QStringLiteral("Cambiar Cliente")); }
void POSApplication::open_historial_cliente() { funcion_en_desarrollo(QStringLiteral("Historial")); }

}  // namespace pos
