/*
 * Builds the payment window of a sale and carries the sale through to its end. The total is read
 * from the application object, and the fields hold what was received in cash, by card and, for a
 * named customer, on account. Each edit runs calculate_change, which alone decides whether the
 * amounts cover the total and writes the result in the change label. run_confirm runs it again,
 * then saves the sale, issues the ticket, tells the change, closes the window and starts the next
 * sale, in that order.
 */
#include "cobrar_venta_dialog.h"

#include "estilos.h"
#include "formato.h"
#include "pos_application.h"
#include "prompts.h"
#include "ventas.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

namespace {

// A missing field counts as 0, which is what lets calculate_change read cta_cte_entry without
// asking whether this customer has one. Empty or unreadable text counts as 0 too, so it adds
// nothing towards the total.
double leer_importe(const QLineEdit* campo) {
    if (!campo) return 0.0;
    return parse_decimal(campo->text()).value_or(0.0);
}

}  // namespace

CobrarVentaDialog::CobrarVentaDialog(POSApplication* app) : app_(app) {
    preparar_ventana_hija(this, app, QStringLiteral("Cobrar Venta"), 450, 420);
    setFixedSize(450, 420);
    const QString simbolo = app->simbolo();
    const Paleta& c = app->colors;

    auto* v = new QVBoxLayout(this);
    auto* banda = new QWidget;
    banda->setObjectName(QStringLiteral("banda_total"));
    banda->setStyleSheet(QStringLiteral("QWidget#banda_total { background: %1; border: 1px solid #2D3748; }")
                             .arg(c[QStringLiteral("total_bg")].name()));
    auto* bv = new QVBoxLayout(banda);
    bv->addWidget(etiqueta(QStringLiteral("TOTAL A PAGAR"), fuente(12, true), QStringLiteral("#A0AEC0")), 0,
                  Qt::AlignHCenter);
    bv->addWidget(etiqueta(fmt_moneda(app->total, simbolo), fuente(32, true, true), c[QStringLiteral("total_fg")].name()),
                  0, Qt::AlignHCenter);
    v->addWidget(banda);

    auto* g = new QGridLayout;
    // Adds one labelled amount on the next grid row. The initial text goes in before textChanged
    // is connected: otherwise calculate_change would run while vuelto_label, created further down,
    // is still null.
    auto campo = [&](const QString& rotulo, const QString& inicial) {
        const int fila = g->rowCount();
        g->addWidget(etiqueta(rotulo, fuente(11, true)), fila, 0);
        auto* e = new QLineEdit(inicial);
        e->setFont(fuente(12, true, true));
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(ancho_caracteres(e, 15));
        g->addWidget(e, fila, 1, Qt::AlignRight);
        connect(e, &QLineEdit::textChanged, this, [this] { calculate_change(); });
        al_presionar_enter(e, [this] { run_confirm(); });
        return e;
    };
    // Cash starts at the full total and the others at zero, so an exact cash payment needs only
    // Enter; the closing selectAll lets a typed amount replace it.
    efectivo_entry = campo(QStringLiteral("Efectivo Recibido:"), fmt_2dec(app->total));
    tarjeta_entry = campo(QStringLiteral("Tarjeta Recibido:"), QStringLiteral("0.00"));
    if (!app->selected_client.es_anonimo()) cta_cte_entry = campo(QStringLiteral("Cta. Cte. (fiado):"), QStringLiteral("0.00"));
    const int fila = g->rowCount();
    g->addWidget(etiqueta(QStringLiteral("Su Vuelto:"), fuente(11, true)), fila, 0);
    vuelto_label = etiqueta(fmt_moneda(0.0, simbolo), fuente(16, true, true), QStringLiteral("#38A169"));
    g->addWidget(vuelto_label, fila, 1, Qt::AlignRight);
    v->addLayout(g);
    v->addStretch();

    confirmar_button = boton(QStringLiteral("Confirmar Pago [Enter]"), QStringLiteral("accent"));
    v->addWidget(confirmar_button);
    connect(confirmar_button, &QPushButton::clicked, this, [this] { run_confirm(); });
    al_presionar_enter(this, [this] { run_confirm(); });

    efectivo_entry->setFocus();
    efectivo_entry->selectAll();
}

// The label and the returned amounts come from the same calculation, so what is confirmed is what
// was shown. When the amounts fall short the label says so in the danger colour, and a later
// sufficient amount has to set the green again.
std::optional<CobrarVentaDialog::Importes> CobrarVentaDialog::calculate_change() {
    Importes i{leer_importe(efectivo_entry), leer_importe(tarjeta_entry), leer_importe(cta_cte_entry), 0.0};
    const auto vuelto = calcular_vuelto(app_->total, i.efectivo, i.tarjeta, i.cta_cte);
    if (!vuelto) {
        vuelto_label->setText(QStringLiteral("Monto Insuficiente"));
        vuelto_label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(app_->colors[QStringLiteral("danger")].name()));
        return std::nullopt;
    }
    i.vuelto = *vuelto;
    vuelto_label->setText(fmt_moneda(i.vuelto, app_->simbolo()));
    vuelto_label->setStyleSheet(QStringLiteral("color: #38A169; background: transparent;"));
    return i;
}

bool CobrarVentaDialog::run_confirm() {
    const auto importes = calculate_change();
    if (!importes) {
        app_->prompts().error(this, QStringLiteral("Error"), QStringLiteral("Monto recibido inválido o insuficiente."));
        efectivo_entry->setFocus();
        return false;
    }
    // Without a sale id nothing else happens: no ticket, no new sale, and the window stays open
    // with its amounts.
    const auto venta_id = app_->save_sale_to_db(importes->efectivo, importes->tarjeta, importes->vuelto, importes->cta_cte);
    if (!venta_id) return false;

    const QString forma = forma_de_pago(importes->efectivo, importes->tarjeta, importes->cta_cte);
    app_->emitir_ticket(*venta_id, importes->efectivo, importes->tarjeta, importes->vuelto, forma);
    app_->prompts().info(this, QStringLiteral("Operación Exitosa"),
                         QStringLiteral("Venta registrada correctamente.\n\nSu vuelto es: %1 %2")
                             .arg(app_->simbolo(), fmt_2dec(importes->vuelto)));
    close();
    app_->new_sale();
    return true;
}

}  // namespace pos
