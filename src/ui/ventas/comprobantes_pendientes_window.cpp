#include "ui/ventas/comprobantes_pendientes_window.h"

#include "core/base/formato.h"
#include "ui/comun/acciones.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"
#include "ui/comun/vista_tabla.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Comprobantes pendientes");

QString estado_texto(const fiscal::ComprobanteFiscal& k) {
    return k.estado == QLatin1String(fiscal::ESTADO_RECHAZADO) ? QStringLiteral("Rechazado")
                                                               : QStringLiteral("Pendiente");
}

}  // namespace

ComprobantesPendientesWindow::ComprobantesPendientesWindow(QWidget* parent, const Contexto& ctx) : ctx_(ctx) {
    preparar_ventana_hija(this, parent, TITULO, 860, 480);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("COMPROBANTES ELECTRÓNICOS SIN AUTORIZAR"), fuente(12, true),
                          ctx_.color("primary").name()));
    resumen_label = etiqueta({}, fuente(10));
    v->addWidget(resumen_label);
    // What stops every voucher at once (a till's clock, settings that do not work): above the list.
    aviso_label = etiqueta({}, fuente(10, true), QStringLiteral("#C53030"));
    aviso_label->setObjectName(QStringLiteral("aviso_label"));
    aviso_label->setWordWrap(true);
    v->addWidget(aviso_label);

    using K = fiscal::ComprobanteFiscal;
    modelo = new TablaModelo<K>(
        {
            {QStringLiteral("Comprobante"), [](const K& k) { return k.nro_local; }, Qt::AlignLeft, 110},
            {QStringLiteral("Fecha"), [](const K& k) { return k.fecha.toString(QStringLiteral("dd/MM/yyyy")); },
             Qt::AlignLeft, 90},
            {QStringLiteral("Clase"), [](const K& k) { return fiscal::nombre_clase(k.clase); }, Qt::AlignLeft, 120},
            {QStringLiteral("Total"), [](const K& k) { return fmt_2dec(k.total); }, Qt::AlignRight, 90},
            {QStringLiteral("Estado"), [](const K& k) { return estado_texto(k); }, Qt::AlignLeft, 90},
            {QStringLiteral("Intentos"), [](const K& k) { return QString::number(k.intentos); }, Qt::AlignRight, 70},
            {QStringLiteral("Motivo"), [](const K& k) { return k.mensaje; }, Qt::AlignLeft, 260, true},
        },
        this);
    modelo->color_texto = [](const K& k) {
        return k.estado == QLatin1String(fiscal::ESTADO_RECHAZADO) ? QColor(QStringLiteral("#C53030")) : QColor();
    };
    lista = nueva_vista_tabla();
    mostrar_modelo(lista, modelo);
    v->addWidget(lista, 1);
    detalle_label = etiqueta({}, fuente(10));
    detalle_label->setWordWrap(true);
    detalle_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(detalle_label);

    auto* botones = new QHBoxLayout;
    auto* cerrar = boton(QStringLiteral("Cerrar [Esc]"), QStringLiteral("danger"));
    reintentar_button = boton(QStringLiteral("Reintentar el elegido [Enter]"), QStringLiteral("control"));
    reintentar_todos_button = boton(QStringLiteral("Reintentar todos [F5]"));
    botones->addWidget(cerrar);
    botones->addStretch();
    botones->addWidget(reintentar_button);
    botones->addWidget(reintentar_todos_button);
    v->addLayout(botones);

    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(reintentar_button, &QPushButton::clicked, this, [this] { reintentar_seleccionado(); });
    connect(reintentar_todos_button, &QPushButton::clicked, this, [this] { reintentar_todos(); });
    al_presionar_enter(lista, [this] { reintentar_seleccionado(); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { reintentar_todos(); });
    connect(lista->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ComprobantesPendientesWindow::mostrar_detalle);
    cargar();
    lista->setFocus();
}

void ComprobantesPendientesWindow::cargar() {
    try {
        modelo->set_filas(fiscal::comprobantes_sin_autorizar(ctx_.db));
    } catch (const std::exception& e) {
        modelo->set_filas({});
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudieron leer los comprobantes"), e);
    }
    QStringList avisos;
    try {
        if (const auto p = fiscal::problema_de_facturacion(cargar_config(ctx_.db)))
            avisos << QStringLiteral("La facturación electrónica está activada pero no funciona: ") + p->texto;
    } catch (const std::exception&) {
        // The list above already said the database could not be read.
    }
    if (const QString reloj = fiscal::aviso_de_reloj(); !reloj.isEmpty()) avisos << reloj;
    aviso_label->setText(avisos.join(QLatin1Char('\n')));
    aviso_label->setVisible(!avisos.isEmpty());
    const int n = modelo->rowCount();
    resumen_label->setText(
        n == 0 ? QStringLiteral("No hay comprobantes pendientes: ARCA autorizó todos.")
               : QStringLiteral("%1 comprobante(s) sin CAE. Elegí uno para ver el motivo completo.").arg(n));
    reintentar_button->setEnabled(n > 0);
    reintentar_todos_button->setEnabled(n > 0);
    if (n > 0) lista->setCurrentIndex(modelo->index(0, 0));
    mostrar_detalle();
}

void ComprobantesPendientesWindow::mostrar_detalle() {
    const fiscal::ComprobanteFiscal* k = modelo->fila(fila_seleccionada(lista));
    detalle_label->setText(k ? QStringLiteral("%1 — %2: %3")
                                   .arg(k->nro_local, estado_texto(*k),
                                        k->mensaje.isEmpty() ? QStringLiteral("todavía no se pidió") : k->mensaje)
                             : QString());
}

void ComprobantesPendientesWindow::reintentar_seleccionado() {
    const fiscal::ComprobanteFiscal* k = modelo->fila(fila_seleccionada(lista));
    if (!k) {
        ctx_.prompts.warning(this, TITULO, QStringLiteral("Elegí un comprobante de la lista."));
        return;
    }
    const int venta_id = k->venta_id;
    const QString numero = k->nro_local;
    fiscal::ResultadoAutorizacion r;
    try {
        CursorEspera espera;
        r = fiscal::Autorizador(ctx_.db, fiscal::ajustes_fiscales(cargar_config(ctx_.db))).reintentar(venta_id);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo reintentar %1").arg(numero), e);
        cargar();
        return;
    }
    cargar();
    if (r.resultado == fiscal::Resultado::autorizado)
        ctx_.prompts.info(this, TITULO, QStringLiteral("ARCA autorizó %1.").arg(numero));
    else ctx_.prompts.warning(this, TITULO, QStringLiteral("%1 sigue sin autorizar:\n%2").arg(numero, r.mensaje));
}

void ComprobantesPendientesWindow::reintentar_todos() {
    const int antes = modelo->rowCount();
    if (antes == 0) return;
    int autorizados = 0;
    try {
        CursorEspera espera;
        fiscal::Autorizador a(ctx_.db, fiscal::ajustes_fiscales(cargar_config(ctx_.db)));
        for (const fiscal::ComprobanteFiscal& k : fiscal::comprobantes_sin_autorizar(ctx_.db)) {
            const auto r = a.reintentar(k.venta_id);
            if (r.resultado == fiscal::Resultado::autorizado) ++autorizados;
            else if (r.resultado == fiscal::Resultado::pendiente)
                break;  // ARCA does not answer: the rest would wait too
        }
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudieron reintentar"), e);
    }
    cargar();
    ctx_.prompts.info(this, TITULO,
                      QStringLiteral("ARCA autorizó %1 de %2. Quedan %3 sin autorizar.")
                          .arg(autorizados)
                          .arg(antes)
                          .arg(modelo->rowCount()));
}

}  // namespace pos
