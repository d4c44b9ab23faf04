/*
 * Shows the shop's promotions as rows of ready texts and lets the person add, edit, turn off or
 * delete them. leer_filas turns the stored ids of departments, suppliers and payment means into
 * names and works out each state for today, and the columns handed to the base list print the
 * results. Deletion is split up: se_puede_eliminar decides whether the promotion may go,
 * pregunta_eliminar words the confirmation and eliminar does the removal. Errors while checking or
 * deleting are told to the person and come back as false.
 */
#include "ui/catalogo/promociones_window.h"

#include "core/base/formato.h"
#include "core/catalogo/departamentos.h"
#include "core/personas/proveedores.h"
#include "core/ventas/medios_pago.h"
#include "core/ventas/promociones_datos.h"
#include "ui/catalogo/promocion_form_window.h"
#include "ui/comun/acciones.h"
#include "ui/comun/prompts.h"

#include <map>

namespace pos {

namespace {

// A promotion may lack either date, and the dash then shows that this side of its period is open.
QString fecha(const std::optional<QDate>& d) {
    return d ? d->toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("—");
}

}  // namespace

PromocionesWindow::PromocionesWindow(QWidget* parent, const Contexto& ctx)
    : ListaConFormulario(
          parent, ctx,
          {QStringLiteral("Promociones"),
           QStringLiteral("P R O M O C I O N E S"),
           QStringLiteral("Nueva promoción"),
           QStringLiteral("Editar promoción"),
           QStringLiteral("Eliminar"),
           {},
           1180,
           520},
          {.seleccion = QStringLiteral("Selección requerida"),
           .editar = QStringLiteral("Elegí la promoción que querés editar."),
           .eliminar = QStringLiteral("Elegí la promoción que querés eliminar."),
           .confirmar = QStringLiteral("Confirmar eliminación"),
           .eliminado = QStringLiteral("Eliminada"),
           .eliminado_texto = QStringLiteral("Promoción eliminada."),
           .error_carga = QStringLiteral("No se pudieron leer las promociones")},
          {{QStringLiteral("Nombre"), [](const FilaPromocion& f) { return f.promocion.nombre; }, Qt::AlignLeft, 200},
           {QStringLiteral("Qué da"), [](const FilaPromocion& f) { return f.que_da; }, Qt::AlignLeft, 220},
           {QStringLiteral("Aplica a"), [](const FilaPromocion& f) { return f.aplica_a; }, Qt::AlignLeft, 200, true},
           {QStringLiteral("Días"), [](const FilaPromocion& f) { return texto_dias(f.promocion.dias); }, Qt::AlignLeft,
            130},
           {QStringLiteral("Desde"), [](const FilaPromocion& f) { return fecha(f.promocion.desde); }, Qt::AlignCenter,
            90},
           {QStringLiteral("Hasta"), [](const FilaPromocion& f) { return fecha(f.promocion.hasta); }, Qt::AlignCenter,
            90},
           {QStringLiteral("Combinable"),
            [](const FilaPromocion& f) { return f.promocion.combinable ? QStringLiteral("Sí") : QStringLiteral("No"); },
            Qt::AlignCenter, 90},
           {QStringLiteral("Estado"), [](const FilaPromocion& f) { return f.estado; }, Qt::AlignLeft, 100}}) {
    // Loading waits for this constructor's body because it needs the leer_filas override: while
    // the base constructor runs, virtual calls do not yet reach this class.
    load_data();
    asegurar_seleccion();
}

// Reads the three name tables once into maps, so that each row costs a lookup and not another
// query. An exception from any of the reads leaves through the caller, since nothing is caught
// here.
std::vector<FilaPromocion> PromocionesWindow::leer_filas() {
    std::map<int, QString> departamentos, proveedores, medios;
    for (const Departamento& d : listar_departamentos(ctx_.db)) departamentos[d.id] = d.nombre;
    for (const Proveedor& p : listar_proveedores(ctx_.db)) proveedores[p.id] = p.nombre;
    for (const MedioPago& m : listar_medios_pago(ctx_.db)) medios[m.id] = m.nombre;
    // Gives the same "(ya no existe)" for an empty id and for an id missing from the map, so a
    // promotion whose department, supplier or payment means is gone still gets its row.
    const auto nombre = [](const std::map<int, QString>& de, const std::optional<int>& id) {
        const auto it = id ? de.find(*id) : de.end();
        return it != de.end() ? it->second : QStringLiteral("(ya no existe)");
    };
    // Taken once, so that all rows are judged against the same day even if midnight passes during
    // the loop.
    const QDate hoy = QDate::currentDate();
    std::vector<FilaPromocion> filas;
    for (Promocion& p : listar_promociones(ctx_.db)) {
        FilaPromocion f;
        f.id = p.id;
        // The payment name is looked up only when the promotion asks for one; otherwise the lookup
        // would answer "(ya no existe)" for a promotion that has no such condition.
        f.que_da = que_da(p, p.medio_id ? nombre(medios, p.medio_id) : QString());
        switch (p.alcance) {
        case AlcancePromocion::articulos:
            f.aplica_a = p.articulos.size() == 1 ? QStringLiteral("1 artículo")
                                                 : QStringLiteral("%1 artículos").arg(p.articulos.size());
            break;
        case AlcancePromocion::departamento:
            f.aplica_a = QStringLiteral("Departamento ") + nombre(departamentos, p.departamento_id);
            break;
        case AlcancePromocion::proveedor:
            f.aplica_a = QStringLiteral("Proveedor ") + nombre(proveedores, p.proveedor_id);
            break;
        case AlcancePromocion::todos:
            f.aplica_a = p.medio_id ? QStringLiteral("Toda la venta") : QStringLiteral("Todos los artículos");
            break;
        }
        // Every text has to be worked out before the next line, because the move leaves p without
        // its contents.
        f.estado = nombre_estado(estado_promocion(p, hoy));
        f.promocion = std::move(p);
        filas.push_back(std::move(f));
    }
    return filas;
}

FormWindow* PromocionesWindow::crear_form(std::optional<int> id) { return new PromocionFormWindow(this, ctx_, id); }

// One a sale used stays in its history: the list offers to turn it off instead.
bool PromocionesWindow::se_puede_eliminar(const FilaPromocion& f) {
    // Any exception ends in the final return false, so a promotion whose use could not be checked
    // is not deleted.
    try {
        if (!promocion_usada(ctx_.db, f.id)) return true;
        if (!f.promocion.activa) {
            ctx_.prompts.warning(this, QStringLiteral("Promociones"),
                                 QStringLiteral("«%1» ya se aplicó en ventas y queda en su historia; ya está "
                                                "desactivada.")
                                     .arg(f.promocion.nombre));
            return false;
        }
        // No is the default answer, so a hurried Enter leaves the promotion running.
        if (ctx_.prompts.ask_yes_no(this, QStringLiteral("Promociones"),
                                    QStringLiteral("«%1» ya se aplicó en ventas y queda en su historia: no se puede "
                                                   "eliminar.\n\n¿Desactivarla, para que no se aplique más?")
                                        .arg(f.promocion.nombre),
                                    Prompts::Defecto::no)) {
            // The row is const and stays as it was read; a copy with activa off is saved, and
            // load_data then brings the new state into the list. The result is still false,
            // because the promotion was turned off and not deleted.
            Promocion apagada = f.promocion;
            apagada.activa = false;
            guardar_promocion(ctx_.db, apagada);
            load_data();
        }
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Promociones"),
                       QStringLiteral("No se pudo revisar la promoción"), e);
    }
    return false;
}

QString PromocionesWindow::pregunta_eliminar(const FilaPromocion& f) const {
    return QStringLiteral("¿Eliminar la promoción «%1»?").arg(f.promocion.nombre);
}

// False tells the caller that the promotion is still there; the reason has already been shown by
// then.
bool PromocionesWindow::eliminar(const FilaPromocion& f) {
    try {
        eliminar_promocion(ctx_.db, f.id);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Promociones"),
                       QStringLiteral("No se pudo eliminar la promoción"), e);
        return false;
    }
    return true;
}

}  // namespace pos
