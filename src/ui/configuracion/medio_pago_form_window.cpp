#include "ui/configuracion/medio_pago_form_window.h"

#include "core/base/errores.h"
#include "core/base/formato.h"
#include "ui/comun/acciones.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pos {

namespace {

const QString TITULO_VALIDACION = QStringLiteral("Medios de pago");

QString numero(double x) { return fmt_cantidad(x); }

}  // namespace

MedioPagoFormWindow::MedioPagoFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id)
    : FormWindow(parent, ctx, item_id, QStringLiteral("Nuevo medio de pago"), QStringLiteral("Editar medio de pago"),
                 520, 520) {
    nombre_entry = new QLineEdit;
    nombre_entry->setObjectName(QStringLiteral("nombre"));
    nombre_entry->setMaxLength(40);
    tipo_combo = new QComboBox;
    tipo_combo->setObjectName(QStringLiteral("tipo"));
    for (TipoMedioPago t : tipos_agregables()) tipo_combo->addItem(nombre_tipo(t), clave_tipo(t));
    recargo_entry = new QLineEdit(QStringLiteral("0"));
    recargo_entry->setObjectName(QStringLiteral("recargo"));
    recargo_entry->setToolTip(
        QStringLiteral("Porcentaje sobre lo que se paga con este medio; negativo es un descuento"));
    referencia_check = new QCheckBox(QStringLiteral("Pedir una referencia (cupón, lote, operación)"));
    referencia_check->setObjectName(QStringLiteral("pide_referencia"));
    cajon_check = new QCheckBox(QStringLiteral("Abrir el cajón al cobrar"));
    cajon_check->setObjectName(QStringLiteral("abre_cajon"));
    activo_check = new QCheckBox(QStringLiteral("Se ofrece en el mostrador"));
    activo_check->setObjectName(QStringLiteral("activo"));
    activo_check->setChecked(true);

    planes_tabla = new QTableWidget(0, 2);
    planes_tabla->setObjectName(QStringLiteral("planes"));
    planes_tabla->setHorizontalHeaderLabels({QStringLiteral("Cuotas"), QStringLiteral("Recargo %")});
    planes_tabla->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    planes_tabla->verticalHeader()->hide();
    planes_tabla->setMinimumHeight(130);
    auto* agregar = boton(QStringLiteral("Agregar &plan"));
    auto* quitar = boton(QStringLiteral("&Quitar plan"));
    auto* caja_planes = new QWidget;
    auto* vp = new QVBoxLayout(caja_planes);
    vp->setContentsMargins(0, 0, 0, 0);
    vp->addWidget(planes_tabla);
    auto* botones = new QHBoxLayout;
    botones->addWidget(agregar);
    botones->addWidget(quitar);
    botones->addStretch();
    vp->addLayout(botones);

    agregar_campo(QStringLiteral("Nombre:"), nombre_entry);
    agregar_campo(QStringLiteral("Tipo:"), tipo_combo);
    agregar_campo(QStringLiteral("Recargo (%):"), recargo_entry);
    agregar_campo(QString(), referencia_check);
    agregar_campo(QString(), cajon_check);
    agregar_campo(QString(), activo_check);
    agregar_campo(QStringLiteral("Planes en cuotas\n(tarjeta de crédito):"), caja_planes);
    connect(agregar, &QPushButton::clicked, this, [this] {
        agregar_plan();
        planes_tabla->setFocus();
    });
    connect(quitar, &QPushButton::clicked, this, [this] { quitar_plan(); });

    if (item_id) {
        try {
            const auto m = medio_pago(ctx.db, *item_id);
            if (!m) throw Rechazo(TITULO_VALIDACION, QStringLiteral("El medio de pago ya no existe."));
            original_ = *m;
            nombre_entry->setText(m->nombre);
            if (tipo_combo->findData(clave_tipo(m->tipo)) < 0)
                tipo_combo->addItem(nombre_tipo(m->tipo), clave_tipo(m->tipo));
            tipo_combo->setCurrentIndex(tipo_combo->findData(clave_tipo(m->tipo)));
            // Cash and the account keep their kind, and are always offered; a used method its kind.
            const bool fijo = m->tipo == TipoMedioPago::efectivo || m->tipo == TipoMedioPago::cuenta_corriente;
            tipo_combo->setEnabled(!fijo && !m->usado);
            activo_check->setEnabled(!fijo);
            recargo_entry->setText(numero(m->recargo));
            referencia_check->setChecked(m->pide_referencia);
            cajon_check->setChecked(m->abre_cajon);
            activo_check->setChecked(m->activo);
            for (const PlanCuotas& p : m->planes) agregar_plan(p.cuotas, p.recargo);
        } catch (const std::exception& e) {
            informar_error(ctx.prompts, this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo leer el medio de pago"), e);
            cargado_ok = false;
        }
    }
    nombre_entry->setFocus();
}

void MedioPagoFormWindow::agregar_plan(int cuotas, double recargo) {
    const int fila = planes_tabla->rowCount();
    planes_tabla->insertRow(fila);
    planes_tabla->setItem(fila, 0, new QTableWidgetItem(QString::number(cuotas)));
    planes_tabla->setItem(fila, 1, new QTableWidgetItem(numero(recargo)));
    planes_tabla->setCurrentCell(fila, 0);
}

void MedioPagoFormWindow::quitar_plan() {
    const int fila = planes_tabla->currentRow();
    if (fila >= 0) planes_tabla->removeRow(fila);
}

std::optional<MedioPago> MedioPagoFormWindow::leer(ErrorValidacion& error) const {
    MedioPago m = original_;
    m.id = item_id_.value_or(0);
    m.nombre = nombre_entry->text().trimmed();
    m.tipo = tipo_de_clave(tipo_combo->currentData().toString()).value_or(TipoMedioPago::otro);
    const auto recargo =
        parse_decimal_tipeado(recargo_entry->text().trimmed().isEmpty() ? QStringLiteral("0") : recargo_entry->text());
    if (!recargo) {
        error = {TITULO_VALIDACION, QStringLiteral("El recargo tiene que ser un número (negativo para un descuento)."),
                 recargo_entry};
        return std::nullopt;
    }
    m.recargo = *recargo;
    m.pide_referencia = referencia_check->isChecked();
    m.abre_cajon = cajon_check->isChecked();
    m.activo = activo_check->isChecked();
    m.planes.clear();
    for (int fila = 0; fila < planes_tabla->rowCount(); ++fila) {
        const QString cuotas = planes_tabla->item(fila, 0) ? planes_tabla->item(fila, 0)->text().trimmed() : QString();
        const QString pct = planes_tabla->item(fila, 1) ? planes_tabla->item(fila, 1)->text().trimmed() : QString();
        bool ok = false;
        const int n = cuotas.toInt(&ok);
        const auto r = parse_decimal_tipeado(pct.isEmpty() ? QStringLiteral("0") : pct);
        if (!ok || !r) {
            error = {TITULO_VALIDACION,
                     QStringLiteral("El plan de la fila %1 necesita las cuotas (un número entero) y su recargo.")
                         .arg(fila + 1),
                     planes_tabla};
            return std::nullopt;
        }
        m.planes.push_back({n, *r});
    }
    return m;
}

std::optional<ErrorValidacion> MedioPagoFormWindow::validar() {
    ErrorValidacion error;
    if (!leer(error)) return error;
    return std::nullopt;
}

bool MedioPagoFormWindow::guardar() {
    ErrorValidacion error;
    const auto m = leer(error);
    if (!m) return false;
    try {
        guardar_medio_pago(ctx_.db, *m);
    } catch (const DatoRechazado& e) {
        ctx_.prompts.warning(this, e.titulo(), QString::fromUtf8(e.what()));
        QWidget* campo = e.clave() == QLatin1String("nombre")    ? static_cast<QWidget*>(nombre_entry)
                         : e.clave() == QLatin1String("recargo") ? static_cast<QWidget*>(recargo_entry)
                         : e.clave() == QLatin1String("tipo")    ? static_cast<QWidget*>(tipo_combo)
                         : e.clave() == QLatin1String("activo")  ? static_cast<QWidget*>(activo_check)
                                                                 : static_cast<QWidget*>(planes_tabla);
        campo->setFocus();
        return false;
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"),
                       QStringLiteral("No se pudo guardar el medio de pago"), e);
        return false;
    }
    return true;
}

QString MedioPagoFormWindow::mensaje_guardado() const { return QStringLiteral("Medio de pago guardado."); }

}  // namespace pos
