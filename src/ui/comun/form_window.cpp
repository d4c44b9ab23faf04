/*
 * Builds the shared frame of a record form and runs its save as a chain that stops at the first
 * refusal. The grid starts empty and agregar_campo fills it row by row, while validar, guardar and
 * mensaje_guardado are the points where a subclass steps in.
 */
#include "ui/comun/form_window.h"

#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

FormWindow::FormWindow(QWidget* padre, const Contexto& ctx, std::optional<int> item_id, const QString& titulo_nuevo,
                       const QString& titulo_editar, int ancho, int alto)
    : ctx_(ctx), item_id_(item_id) {
    const QString titulo = item_id ? titulo_editar : titulo_nuevo;
    preparar_ventana_hija(this, padre, titulo, ancho, alto);
    setFixedSize(ancho, alto);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(titulo.toUpper(), fuente(12, true), ctx.color("primary").name()));
    grilla_ = new QGridLayout;
    v->addLayout(grilla_);
    v->addStretch();
    auto* botones = new QHBoxLayout;
    cancelar_button = boton(QStringLiteral("Cancelar [Esc]"), QStringLiteral("danger"));
    guardar_button = boton(QStringLiteral("Guardar"));
    botones->addWidget(cancelar_button);
    botones->addStretch();
    botones->addWidget(guardar_button);
    v->addLayout(botones);
    connect(cancelar_button, &QPushButton::clicked, this, &QWidget::close);
    connect(guardar_button, &QPushButton::clicked, this, [this] { save_item(); });
}

QWidget* FormWindow::agregar_campo(const QString& rotulo, QWidget* campo) {
    // An empty QGridLayout already counts one row, so the first field lands in row 1, the next in
    // row 2, and row 0 stays empty.
    const int fila = grilla_->rowCount();
    grilla_->addWidget(etiqueta(rotulo, fuente(10, true)), fila, 0);
    grilla_->addWidget(campo, fila, 1);
    return campo;
}

bool FormWindow::save_item() {
    if (const auto error = validar()) {
        ctx_.prompts.error(this, error->titulo, error->texto);
        if (error->campo) error->campo->setFocus();
        return false;
    }
    // The window stays open with what was typed, so the user can correct it and save again.
    if (!guardar()) return false;
    if (const QString m = mensaje_guardado(); !m.isEmpty())
        ctx_.prompts.info(this, QStringLiteral("Guardado exitoso"), m);
    // Emitted before close, which deletes the window, so a list connected directly reloads while
    // the form still exists.
    emit guardado();
    close();
    return true;
}

}  // namespace pos
