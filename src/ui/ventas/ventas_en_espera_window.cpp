/*
 * Lists the sales parked under one terminal and lets the cashier resume or discard the chosen one.
 * Buttons, double click and keys all lead to retomar_elegida or descartar_elegida, which act on
 * the selected row. Resuming is left to the callback given by the caller, while discarding is done
 * here against the database. cargar is the one place that fills the table, and it runs again after
 * a failed resume and after each attempt to discard.
 */
#include "ui/ventas/ventas_en_espera_window.h"

#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/base/log.h"
#include "ui/comun/acciones.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"
#include "ui/comun/vista_tabla.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace pos {

namespace {
const QString TITULO = QStringLiteral("Ventas en espera");
}

VentasEnEsperaWindow::VentasEnEsperaWindow(QWidget* parent, const Contexto& ctx, const QString& terminal,
                                           std::function<bool(int)> retomar)
    : ctx_(ctx), terminal_(terminal), retomar_(std::move(retomar)) {
    preparar_ventana_hija(this, parent, TITULO, 620, 380);
    auto* v = new QVBoxLayout(this);
    v->addWidget(
        etiqueta(QStringLiteral("VENTAS EN ESPERA DE ESTA CAJA"), fuente(12, true), ctx_.color("primary").name()));
    // Copied into the column's lambda, which outlives this constructor; a reference to the local
    // would dangle.
    const QString simbolo = ctx_.simbolo();
    // «Desde» skips eleven characters of fecha and keeps five: from a text laid out as YYYY-MM-DD
    // HH:MM:SS only HH:MM is shown.
    modelo = new TablaModelo<VentaEnEspera>(
        {
            {QStringLiteral("Nombre"), [](const VentaEnEspera& e) { return e.nombre; }, Qt::AlignLeft, 220, true},
            {QStringLiteral("Desde"), [](const VentaEnEspera& e) { return e.fecha.mid(11, 5); }, Qt::AlignLeft, 60},
            {QStringLiteral("Líneas"), [](const VentaEnEspera& e) { return QString::number(e.cant_lineas); },
             Qt::AlignRight, 60},
            {QStringLiteral("Total"), [simbolo](const VentaEnEspera& e) { return fmt_moneda(e.total, simbolo); },
             Qt::AlignRight, 110},
        },
        this);
    lista = nueva_vista_tabla();
    mostrar_modelo(lista, modelo);
    v->addWidget(lista, 1);
    auto* botones = new QHBoxLayout;
    auto* cerrar = boton(QStringLiteral("Cerrar [Esc]"), QStringLiteral("danger"));
    auto* descartar = boton(QStringLiteral("Descartar [Supr]"));
    auto* retomar_b = boton(QStringLiteral("Retomar [Enter]"), QStringLiteral("accent"));
    botones->addWidget(cerrar);
    botones->addStretch();
    botones->addWidget(descartar);
    botones->addWidget(retomar_b);
    v->addLayout(botones);
    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(descartar, &QPushButton::clicked, this, [this] { descartar_elegida(); });
    connect(retomar_b, &QPushButton::clicked, this, [this] { retomar_elegida(); });
    connect(lista, &QTreeView::doubleClicked, this, [this] { retomar_elegida(); });
    al_presionar_enter(lista, [this] { retomar_elegida(); });
    al_presionar_tecla(lista, Qt::Key_Delete, [this] { descartar_elegida(); });
    // Needs both the model and the view, since it fills the one and selects in the other.
    cargar();
    lista->setFocus();
}

void VentasEnEsperaWindow::cargar() {
    try {
        modelo->set_filas(ventas_en_espera(ctx_.db, terminal_));
    } catch (const std::exception& e) {
        // Emptied before the error is told, so rows from an earlier read cannot be chosen after a
        // failed one.
        modelo->set_filas({});
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudieron leer las ventas en espera"), e);
    }
    if (modelo->rowCount() > 0) lista->setCurrentIndex(modelo->index(0, 0));
}

bool VentasEnEsperaWindow::retomar_elegida() {
    const VentaEnEspera* elegida = modelo->fila(fila_seleccionada(lista));
    if (!elegida) return false;
    // A missing callback counts as a refusal. The window then stays open with the list read again,
    // so it shows what is stored now.
    if (!retomar_ || !retomar_(elegida->id)) {
        cargar();
        return false;
    }
    close();
    return true;
}

void VentasEnEsperaWindow::descartar_elegida() {
    const VentaEnEspera* elegida = modelo->fila(fila_seleccionada(lista));
    if (!elegida) return;
    // Asked with no as the default, because a discarded sale cannot be brought back.
    if (!ctx_.prompts.ask_yes_no(this, TITULO,
                                 QStringLiteral("¿Descartar la venta en espera «%1» (%2)? No se podrá recuperar.")
                                     .arg(elegida->nombre, fmt_moneda(elegida->total, ctx_.simbolo())),
                                 Prompts::Defecto::no)) {
        return;
    }
    try {
        descartar_venta_en_espera(ctx_.db, terminal_, elegida->id);
        // Reached only if the discard did not throw, so the log holds no discard that failed.
        log_line(QStringLiteral("Venta en espera descartada: %1").arg(elegida->nombre));
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo descartar la venta"), e);
    }
    // Runs after success and failure alike, so the table follows the database and not what was
    // attempted.
    cargar();
}

}  // namespace pos
