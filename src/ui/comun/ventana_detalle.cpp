#include "ui/comun/ventana_detalle.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace pos {

QWidget* mostrar_detalle(QWidget* padre, const Paleta& colores, const DetalleComprobante& d) {
    auto* ventana = new QWidget;
    preparar_ventana_hija(ventana, padre, d.titulo_ventana, d.ancho, d.alto);
    auto* v = new QVBoxLayout(ventana);
    v->addWidget(etiqueta(d.encabezado, fuente(11, true), colores.value(QStringLiteral("primary")).name()));
    if (!d.segunda_linea.isEmpty())
        v->addWidget(etiqueta(d.segunda_linea, fuente(10), colores.value(QStringLiteral("text_dark")).name()));
    auto* texto = new QPlainTextEdit(d.texto);
    texto->setObjectName(QStringLiteral("detalle_texto"));
    texto->setReadOnly(true);
    texto->setLineWrapMode(QPlainTextEdit::NoWrap);
    texto->setFont(fuente(10, false, true));
    texto->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(texto, 1);
    auto* cerrar = boton(QStringLiteral("Cerrar"));
    al_presionar_enter(cerrar, [cerrar] { cerrar->click(); });
    v->addWidget(cerrar, 0, Qt::AlignRight);
    QObject::connect(cerrar, &QPushButton::clicked, ventana, &QWidget::close);
    ventana->show();
    cerrar->setFocus();
    return ventana;
}

}  // namespace pos
