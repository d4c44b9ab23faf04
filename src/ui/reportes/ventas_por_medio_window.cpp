#include "ui/reportes/ventas_por_medio_window.h"
#include "ui/reportes/campo_fecha.h"

#include "core/base/formato.h"
#include "ui/comun/acciones.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"
#include "ui/comun/vista_tabla.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Ventas por medio de pago");

}  // namespace

VentasPorMedioWindow::VentasPorMedioWindow(QWidget* parent, const Contexto& ctx) : ctx_(ctx) {
    preparar_ventana_hija(this, parent, TITULO, 860, 520);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("VENTAS POR MEDIO DE PAGO"), fuente(12, true), ctx_.color("primary").name()));

    const QDate hoy = QDate::currentDate();
    desde = campo_fecha(QDate(hoy.year(), hoy.month(), 1), QStringLiteral("desde"));
    hasta = campo_fecha(hoy, QStringLiteral("hasta"));
    medio = new QComboBox;
    medio->setObjectName(QStringLiteral("medio"));
    plan = new QComboBox;
    plan->setObjectName(QStringLiteral("plan"));
    plan->setMinimumWidth(ancho_caracteres(plan, 12));  // "12 cuotas" whole
    medios_ = medios_del_reporte(ctx_.db);
    medio->addItem(QStringLiteral("Todos"), 0);
    for (const MedioDelReporte& m : medios_) medio->addItem(m.nombre, m.id);
    llenar_planes();
    auto* consultar = boton(QStringLiteral("&Consultar"));
    consultar->setAutoDefault(true);
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(rotulo_de(QStringLiteral("&Desde:"), desde));
    filtros->addWidget(desde);
    filtros->addWidget(rotulo_de(QStringLiteral("&Hasta:"), hasta));
    filtros->addWidget(hasta);
    filtros->addWidget(rotulo_de(QStringLiteral("&Medio:"), medio));
    filtros->addWidget(medio);
    filtros->addWidget(rotulo_de(QStringLiteral("&Plan:"), plan));
    filtros->addWidget(plan);
    filtros->addWidget(consultar);
    filtros->addStretch();
    v->addLayout(filtros);

    using F = VentasPorMedio;
    auto dinero = [](double x) { return _fmt_money(x); };
    modelo_ = new TablaModelo<F>(
        {
            {QStringLiteral("Medio de pago"), [](const F& f) { return f.nombre; }, Qt::AlignLeft, 220, true},
            {QStringLiteral("Ventas"), [](const F& f) { return QString::number(f.ventas); }, Qt::AlignRight, 70},
            {QStringLiteral("Notas de crédito"), [](const F& f) { return QString::number(f.notas); }, Qt::AlignRight,
             110},
            {QStringLiteral("Importe"), [dinero](const F& f) { return dinero(f.importe); }, Qt::AlignRight, 120},
            {QStringLiteral("Recargo"), [dinero](const F& f) { return dinero(f.recargo); }, Qt::AlignRight, 110},
            {QStringLiteral("Total"), [dinero](const F& f) { return dinero(f.total); }, Qt::AlignRight, 120},
        },
        this);
    lista_ = nueva_vista_tabla();
    lista_->setObjectName(QStringLiteral("medios"));
    mostrar_modelo(lista_, modelo_);
    v->addWidget(lista_, 1);

    auto* abajo = new QHBoxLayout;
    pie = etiqueta({}, fuente(10));
    pie->setObjectName(QStringLiteral("pie"));
    auto* cerrar = boton(QStringLiteral("Cerrar [Esc]"), QStringLiteral("danger"));
    auto* exportar_csv = boton(QStringLiteral("E&xportar CSV"), QStringLiteral("control"));
    exportar_csv->setAutoDefault(true);
    abajo->addWidget(cerrar);
    abajo->addWidget(pie, 1);
    abajo->addWidget(exportar_csv);
    v->addLayout(abajo);

    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(consultar, &QPushButton::clicked, this, [this] { cargar(); });
    connect(exportar_csv, &QPushButton::clicked, this, [this] { exportar(); });
    connect(medio, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { llenar_planes(); });
    for (QWidget* campo : std::initializer_list<QWidget*>{desde, hasta, medio, plan})
        al_presionar_enter(campo, [this] { cargar(); });
    cargar();
    desde->setFocus();
    desde->selectAll();
}

void VentasPorMedioWindow::llenar_planes() {
    plan->clear();
    plan->addItem(QStringLiteral("Todos"), 0);
    const int id = medio->currentData().toInt();
    for (const MedioDelReporte& m : medios_)
        if (m.id == id)
            for (const int c : m.cuotas) plan->addItem(nombre_medio_pago(QString(), c).trimmed(), c);
    plan->setEnabled(plan->count() > 1);
}

bool VentasPorMedioWindow::cargar() {
    const LecturaRango lectura = _leer_rango(desde->text(), hasta->text());
    if (!lectura.rango) {
        ctx_.prompts.warning(this, lectura.titulo_error, lectura.texto_error);
        return false;
    }
    modelo_->set_filas({});
    pie->clear();
    const int medio_id = medio->currentData().toInt();
    const int cuotas = plan->currentData().toInt();
    try {
        CursorEspera espera;
        modelo_->set_filas(ventas_por_medio_de_pago(ctx_.db, *lectura.rango,
                                                    medio_id ? std::optional<int>(medio_id) : std::nullopt,
                                                    cuotas ? std::optional<int>(cuotas) : std::nullopt));
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudieron leer las ventas"), e);
        return false;
    }
    long long total = 0, recargos = 0, tarjetas = 0;
    for (const VentasPorMedio& f : modelo_->filas()) {
        total += en_centavos(f.total);
        recargos += en_centavos(f.recargo);
        if (tipo_es_tarjeta(f.tipo)) tarjetas += en_centavos(f.total);
    }
    pie->setText(
        QStringLiteral("Total: $ %1 · Tarjetas: $ %2 · Recargos incluidos: $ %3")
            .arg(_fmt_money(de_centavos(total)), _fmt_money(de_centavos(tarjetas)), _fmt_money(de_centavos(recargos))));
    periodo_ =
        lectura.rango->desde.toString(Qt::ISODate) + QLatin1Char('_') + lectura.rango->hasta.toString(Qt::ISODate);
    return true;
}

void VentasPorMedioWindow::exportar() {
    if (modelo_->filas().empty()) {
        ctx_.prompts.info(this, TITULO, QStringLiteral("No hay ventas para exportar en ese período."));
        return;
    }
    exportar_a_csv(
        ctx_.prompts, this, QStringLiteral("ventas_por_medio_%1.csv").arg(periodo_),
        [this] {
            std::vector<QStringList> filas;
            for (const VentasPorMedio& f : modelo_->filas())
                filas.push_back({f.nombre, QString::number(f.ventas), QString::number(f.notas), fmt_2dec(f.importe),
                                 fmt_2dec(f.recargo), fmt_2dec(f.total)});
            return texto_csv({QStringLiteral("medio"), QStringLiteral("ventas"), QStringLiteral("notas_credito"),
                              QStringLiteral("importe"), QStringLiteral("recargo"), QStringLiteral("total")},
                             filas);
        },
        QStringLiteral("Ventas por medio de pago exportadas a"));
}

}  // namespace pos
