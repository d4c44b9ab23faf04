#pragma once
// Names in the order a Spanish reader looks for them: "Lácteos" before "Limpieza",
// "ñ" after "n", capitals beside small letters, whatever the process locale.

#include <QString>

#include <algorithm>
#include <vector>

namespace pos {

// Negative, zero or positive, as a goes before, with or after b (es_AR collation).
int comparar_castellano(const QString& a, const QString& b);

// Sorts `v` by the text `nombre` gives each element; equal names keep their order.
template <typename T, typename Nombre>
void ordenar_castellano(std::vector<T>& v, Nombre nombre) {
    std::stable_sort(v.begin(), v.end(),
                     [&nombre](const T& a, const T& b) { return comparar_castellano(nombre(a), nombre(b)) < 0; });
}

}  // namespace pos
