/*
 * Reads and changes the rows of departamentos through the Db it is given, keeping no state of its
 * own. Listings return plain id and name pairs; the position in `orden` stays in the table and
 * shows only as the sequence of the list. Adding, renaming, deleting and moving each open their
 * own Transaccion and take effect at its commit, so an early return or an exception leaves the
 * table as it was. Moving builds on the ordered listing.
 */
#include "core/catalogo/departamentos.h"

#include "core/base/orden.h"

#include "core/base/db.h"
#include "core/catalogo/articulos.h"

#include <algorithm>
#include <utility>

namespace pos {

std::vector<Departamento> listar_departamentos(Db& db, int limite) {
    std::vector<Departamento> deps;
    const QString sql = QStringLiteral("SELECT id, nombre FROM departamentos ORDER BY orden, id");
    const auto filas = limite < 0 ? db.query(sql) : db.query(sql + QStringLiteral(" LIMIT ?"), {limite});
    for (const Fila& f : filas) {
        deps.push_back({f.value(0).toInt(), f.value(1).toString()});
    }
    return deps;
}

std::vector<Departamento> listar_departamentos_por_nombre(Db& db) {
    std::vector<Departamento> deps;
    for (const Fila& f : db.query(QStringLiteral("SELECT id, nombre FROM departamentos ORDER BY nombre, id")))
        deps.push_back({f.value(0).toInt(), f.value(1).toString()});
    // The names are sorted again in memory, so the sequence returned is the one ordenar_castellano
    // gives and not the database's own comparison.
    ordenar_castellano(deps, [](const Departamento& d) { return d.nombre; });
    return deps;
}

std::optional<int> id_departamento_por_nombre(Db& db, const QString& nombre) {
    const QVariant id = db.scalar(QStringLiteral("SELECT id FROM departamentos WHERE nombre = ?"), {nombre});
    if (id.isNull()) return std::nullopt;
    return id.toInt();
}

int agregar_departamento(Db& db, const QString& nombre) {
    // Immediate: the largest order is read and then written past.
    Transaccion t(db, Transaccion::Modo::inmediata);
    const QVariant maximo = db.scalar(QStringLiteral("SELECT MAX(orden) FROM departamentos"));
    // MAX skips missing orders and is null for an empty table, which gives 1; with orders 2, 5 and
    // null the new one gets 6.
    const long long orden = maximo.isNull() ? 1 : maximo.toLongLong() + 1;
    const int id = static_cast<int>(db.insertar(
        QStringLiteral("INSERT INTO departamentos (nombre, orden) VALUES (?, ?)"), {nombre.trimmed(), orden}));
    t.commit();
    return id;
}

void renombrar_departamento(Db& db, int id, const QString& nombre) {
    Transaccion t(db);
    db.exec(QStringLiteral("UPDATE departamentos SET nombre = ? WHERE id = ?"), {nombre.trimmed(), id});
    t.commit();
}

void eliminar_departamento(Db& db, int id) {
    Transaccion t(db);
    // The reference clears itself when foreign keys are on; doing it here keeps the
    // articles whatever the connection's settings.
    quitar_departamento_de_articulos(db, id);
    db.exec(QStringLiteral("DELETE FROM departamentos WHERE id = ?"), {id});
    t.commit();
}

bool mover_departamento(Db& db, int id, int paso) {
    Transaccion t(db, Transaccion::Modo::inmediata);
    std::vector<Departamento> orden = listar_departamentos(db);
    const auto it = std::find_if(orden.begin(), orden.end(), [id](const Departamento& d) { return d.id == id; });
    if (it == orden.end()) return false;
    const long long i = it - orden.begin();
    const long long j = i + paso;
    // With three departments, moving the one at index 2 by +1 gives 3, past the end, so nothing is
    // written.
    if (j < 0 || j >= static_cast<long long>(orden.size())) return false;
    std::swap(orden[i], orden[j]);
    // The whole list is numbered again in its new order, so two departments that
    // shared an order (or had none yet, as imported ones) still trade places.
    for (size_t k = 0; k < orden.size(); ++k) {
        // The new number is bound twice, once to be stored and once for the comparison with the
        // stored order that the dialect writes.
        db.exec(QStringLiteral("UPDATE departamentos SET orden = ? WHERE id = ? AND %1")
                    .arg(db.dialecto().distinto(QStringLiteral("orden"), QStringLiteral("?"))),
                {static_cast<long long>(k + 1), orden[k].id, static_cast<long long>(k + 1)});
    }
    t.commit();
    return true;
}

}  // namespace pos
