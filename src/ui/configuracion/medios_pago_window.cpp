#include "ui/configuracion/medios_pago_window.h"

#include "core/base/formato.h"
#include "ui/comun/acciones.h"
#include "ui/comun/prompts.h"
#include "ui/configuracion/medio_pago_form_window.h"

namespace pos {

namespace {

QString porcentaje(double x) {
    if (x == 0) return QStringLiteral("—");
    return QStringLiteral("%1%2 %").arg(x > 0 ? QStringLiteral("+") : QString(), fmt_cantidad(x));
}

QString planes(const MedioPago& m) {
    QStringList r;
    for (const PlanCuotas& p : m.planes)
        r << (p.recargo == 0 ? QString::number(p.cuotas)
                             : QStringLiteral("%1 (%2)").arg(p.cuotas).arg(porcentaje(p.recargo)));
    return r.isEmpty() ? QStringLiteral("—") : r.join(QStringLiteral(" · "));
}

QString si_no(bool x) { return x ? QStringLiteral("Sí") : QStringLiteral("No"); }

}  // namespace

MediosPagoWindow::MediosPagoWindow(QWidget* parent, const Contexto& ctx)
    : ListaConFormulario(
          parent, ctx,
          {QStringLiteral("Medios de pago"),
           QStringLiteral("M E D I O S   D E   P A G O"),
           QStringLiteral("Nuevo medio"),
           QStringLiteral("Editar medio"),
           QStringLiteral("Eliminar"),
           {},
           980,
           480},
          {.seleccion = QStringLiteral("Selección requerida"),
           .editar = QStringLiteral("Elegí el medio de pago que querés editar."),
           .eliminar = QStringLiteral("Elegí el medio de pago que querés eliminar."),
           .confirmar = QStringLiteral("Confirmar eliminación"),
           .eliminado = QStringLiteral("Eliminado"),
           .eliminado_texto = QStringLiteral("Medio de pago eliminado."),
           .error_carga = QStringLiteral("No se pudieron leer los medios de pago")},
          {{QStringLiteral("Nombre"), [](const MedioPago& m) { return m.nombre; }, Qt::AlignLeft, 180},
           {QStringLiteral("Tipo"), [](const MedioPago& m) { return nombre_tipo(m.tipo); }, Qt::AlignLeft, 130},
           {QStringLiteral("Recargo"), [](const MedioPago& m) { return porcentaje(m.recargo); }, Qt::AlignRight, 80},
           {QStringLiteral("Cuotas (recargo)"), planes, Qt::AlignLeft, 220, true},
           {QStringLiteral("Pide referencia"), [](const MedioPago& m) { return si_no(m.pide_referencia); },
            Qt::AlignLeft, 110},
           {QStringLiteral("Abre el cajón"), [](const MedioPago& m) { return si_no(m.abre_cajon); }, Qt::AlignLeft,
            100},
           {QStringLiteral("Estado"),
            [](const MedioPago& m) { return m.activo ? QStringLiteral("Activo") : QStringLiteral("Inactivo"); },
            Qt::AlignLeft, 80}}) {
    load_data();
    asegurar_seleccion();
}

std::vector<MedioPago> MediosPagoWindow::leer_filas() { return listar_medios_pago(ctx_.db); }

FormWindow* MediosPagoWindow::crear_form(std::optional<int> id) { return new MedioPagoFormWindow(this, ctx_, id); }

bool MediosPagoWindow::se_puede_eliminar(const MedioPago& m) {
    // Said before the question; deleting checks again under the write lock.
    if (const auto motivo = motivo_para_no_eliminar(m)) {
        ctx_.prompts.warning(this, QStringLiteral("Medios de pago"), *motivo);
        return false;
    }
    return true;
}

QString MediosPagoWindow::pregunta_eliminar(const MedioPago& m) const {
    return QStringLiteral("¿Eliminar el medio de pago «%1»?").arg(m.nombre);
}

bool MediosPagoWindow::eliminar(const MedioPago& m) {
    try {
        eliminar_medio_pago(ctx_.db, m.id);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Medios de pago"),
                       QStringLiteral("No se pudo eliminar el medio de pago"), e);
        return false;
    }
    return true;
}

}  // namespace pos
