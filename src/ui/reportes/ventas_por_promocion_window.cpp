#include "ui/reportes/ventas_por_promocion_window.h"
#include "ui/reportes/campo_fecha.h"

#include "core/base/formato.h"
#include "ui/comun/acciones.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"
#include "ui/comun/vista_tabla.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Ventas por promoción");

}  // namespace

VentasPorPromocionWindow::VentasPorPromocionWindow(QWidget* parent, const Contexto& ctx) : ctx_(ctx) {
    preparar_ventana_hija(this, parent, TITULO, 900, 520);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("VENTAS POR PROMOCIÓN"), fuente(12, true), ctx_.color("primary").name()));

    const QDate hoy = QDate::currentDate();
    desde = campo_fecha(QDate(hoy.year(), hoy.month(), 1), QStringLiteral("desde"));
    hasta = campo_fecha(hoy, QStringLiteral("hasta"));
    auto* consultar = boton(QStringLiteral("&Consultar"));
    consultar->setAutoDefault(true);
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(rotulo_de(QStringLiteral("&Desde:"), desde));
    filtros->addWidget(desde);
    filtros->addWidget(rotulo_de(QStringLiteral("&Hasta:"), hasta));
    filtros->addWidget(hasta);
    filtros->addWidget(consultar);
    filtros->addStretch();
    v->addLayout(filtros);

    using F = VentasPorPromocion;
    auto dinero = [](double x) { return _fmt_money(x); };
    modelo_ = new TablaModelo<F>(
        {
            {QStringLiteral("Promoción"), [](const F& f) { return f.nombre; }, Qt::AlignLeft, 240, true},
            {QStringLiteral("Ventas"), [](const F& f) { return QString::number(f.ventas); }, Qt::AlignRight, 70},
            {QStringLiteral("Unidades"), [](const F& f) { return fmt_cantidad(f.unidades); }, Qt::AlignRight, 80},
            {QStringLiteral("Cobrado"), [dinero](const F& f) { return dinero(f.cobrado); }, Qt::AlignRight, 120},
            {QStringLiteral("Ahorro de clientes"), [dinero](const F& f) { return dinero(f.ahorro); }, Qt::AlignRight,
             130},
            {QStringLiteral("Devuelto"), [dinero](const F& f) { return dinero(f.devuelto); }, Qt::AlignRight, 110},
        },
        this);
    lista_ = nueva_vista_tabla();
    lista_->setObjectName(QStringLiteral("promociones"));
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
    for (QWidget* campo : std::initializer_list<QWidget*>{desde, hasta})
        al_presionar_enter(campo, [this] { cargar(); });
    cargar();
    desde->setFocus();
    desde->selectAll();
}

bool VentasPorPromocionWindow::cargar() {
    const LecturaRango lectura = _leer_rango(desde->text(), hasta->text());
    if (!lectura.rango) {
        ctx_.prompts.warning(this, lectura.titulo_error, lectura.texto_error);
        return false;
    }
    modelo_->set_filas({});
    pie->clear();
    try {
        CursorEspera espera;
        modelo_->set_filas(ventas_por_promocion(ctx_.db, *lectura.rango));
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudieron leer las ventas"), e);
        return false;
    }
    // Only the savings add up across rows: a line two promotions took is in both rows' "Cobrado".
    long long ahorro = 0;
    for (const VentasPorPromocion& f : modelo_->filas()) ahorro += en_centavos(f.ahorro);
    pie->setText(QStringLiteral("Ahorro de los clientes: $ %1").arg(_fmt_money(de_centavos(ahorro))));
    periodo_ =
        lectura.rango->desde.toString(Qt::ISODate) + QLatin1Char('_') + lectura.rango->hasta.toString(Qt::ISODate);
    return true;
}

void VentasPorPromocionWindow::exportar() {
    if (modelo_->filas().empty()) {
        ctx_.prompts.info(this, TITULO, QStringLiteral("No hay ventas con promociones para exportar en ese período."));
        return;
    }
    exportar_a_csv(
        ctx_.prompts, this, QStringLiteral("ventas_por_promocion_%1.csv").arg(periodo_),
        [this] {
            std::vector<QStringList> filas;
            for (const VentasPorPromocion& f : modelo_->filas())
                filas.push_back({f.nombre, QString::number(f.ventas), fmt_exacto(f.unidades, 0), fmt_2dec(f.cobrado),
                                 fmt_2dec(f.ahorro), fmt_2dec(f.devuelto)});
            return texto_csv({QStringLiteral("promocion"), QStringLiteral("ventas"), QStringLiteral("unidades"),
                              QStringLiteral("cobrado"), QStringLiteral("ahorro"), QStringLiteral("devuelto")},
                             filas);
        },
        QStringLiteral("Ventas por promoción exportadas a"));
}

}  // namespace pos
