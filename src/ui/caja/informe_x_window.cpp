/*
 * Shows a report text that arrives already written, and passes it to the print callback on
 * request. The outcome goes to a status line under the text, and the window stays open, so
 * printing can be repeated.
 */
#include "ui/caja/informe_x_window.h"

#include "ui/comun/estilos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

InformeXWindow::InformeXWindow(QWidget* parent, const QString& texto, std::function<QString(const QString&)> imprimir)
    : imprimir_(std::move(imprimir)) {
    preparar_ventana_hija(this, parent, QStringLiteral("Informe X - lectura parcial"), 460, 620);
    auto* v = new QVBoxLayout(this);
    texto_view = new QPlainTextEdit(texto);
    texto_view->setReadOnly(true);
    texto_view->setFont(fuente(10, false, true));
    // Long lines scroll sideways instead of breaking, which would spoil the alignment of the
    // columns.
    texto_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    v->addWidget(texto_view, 1);
    auto* estado = etiqueta({}, fuente(9));
    // imprimir finds this label by its name, so the two strings must stay equal: findChild would
    // otherwise return null and setText would be called on it.
    estado->setObjectName(QStringLiteral("estado"));
    v->addWidget(estado);
    auto* botones = new QHBoxLayout;
    imprimir_button = boton(QStringLiteral("&Imprimir"), QStringLiteral("accent"));
    auto* cerrar = boton(QStringLiteral("Cerrar (Esc)"));
    botones->addStretch();
    botones->addWidget(imprimir_button);
    botones->addWidget(cerrar);
    v->addLayout(botones);
    connect(imprimir_button, &QPushButton::clicked, this, &InformeXWindow::imprimir);
    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    // Focus together with the default flag lets Return print as soon as the window opens.
    imprimir_button->setDefault(true);
    imprimir_button->setFocus();
}

void InformeXWindow::imprimir() {
    auto* estado = findChild<QLabel*>(QStringLiteral("estado"));
    const QString motivo = imprimir_ ? imprimir_(texto_view->toPlainText()) : QString();
    estado->setText(motivo.isEmpty() ? QStringLiteral("Informe X enviado a imprimir.")
                                     : QStringLiteral("No se imprimió: %1").arg(motivo));
}

}  // namespace pos
