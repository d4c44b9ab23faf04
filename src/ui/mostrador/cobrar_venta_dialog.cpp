#include "ui/mostrador/cobrar_venta_dialog.h"

#include "core/base/formato.h"
#include "core/ventas/ventas.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

namespace {

double leer_importe(const QLineEdit* campo) {
    if (!campo) return 0.0;
    return parse_decimal_tipeado(campo->text()).value_or(0.0);
}

}  // namespace

CobrarVentaDialog::CobrarVentaDialog(QWidget* padre, const Contexto& ctx, double total, bool con_cuenta,
                                     Registrar registrar, std::function<void()> al_terminar)
    : ctx_(ctx), total_(total), registrar_(std::move(registrar)), al_terminar_(std::move(al_terminar)) {
    preparar_ventana_hija(this, padre, QStringLiteral("Cobrar Venta"), 450, 420);
    setFixedSize(450, 420);
    const QString simbolo = ctx.simbolo();
    const Paleta& c = ctx.colors;

    auto* v = new QVBoxLayout(this);
    auto* banda = new QWidget;
    banda->setObjectName(QStringLiteral("banda_total"));
    banda->setStyleSheet(QStringLiteral("QWidget#banda_total { background: %1; border: 1px solid #2D3748; }")
                             .arg(c[QStringLiteral("total_bg")].name()));
    auto* bv = new QVBoxLayout(banda);
    bv->addWidget(etiqueta(QStringLiteral("TOTAL A PAGAR"), fuente(12, true), QStringLiteral("#A0AEC0")), 0,
                  Qt::AlignHCenter);
    bv->addWidget(etiqueta(fmt_moneda(total, simbolo), fuente(32, true, true), c[QStringLiteral("total_fg")].name()), 0,
                  Qt::AlignHCenter);
    v->addWidget(banda);

    auto* g = new QGridLayout;
    auto campo = [&](const QString& rotulo, const QString& inicial) {
        const int fila = g->rowCount();
        g->addWidget(etiqueta(rotulo, fuente(11, true)), fila, 0);
        auto* e = new QLineEdit(inicial);
        e->setFont(fuente(12, true, true));
        e->setAlignment(Qt::AlignRight);
        filtrar_decimal(e);
        e->setFixedWidth(ancho_caracteres(e, 15));
        g->addWidget(e, fila, 1, Qt::AlignRight);
        connect(e, &QLineEdit::textChanged, this, [this] { calculate_change(); });
        al_presionar_enter(e, [this] { run_confirm(); });
        return e;
    };
    efectivo_entry = campo(QStringLiteral("Efectivo Recibido:"), fmt_2dec(total));
    tarjeta_entry = campo(QStringLiteral("Tarjeta Recibido:"), QStringLiteral("0.00"));
    if (con_cuenta) cta_cte_entry = campo(QStringLiteral("Cta. Cte. (fiado):"), QStringLiteral("0.00"));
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

std::optional<Pago> CobrarVentaDialog::calculate_change() {
    Pago i{leer_importe(efectivo_entry), leer_importe(tarjeta_entry), leer_importe(cta_cte_entry), 0.0, {}};
    const auto vuelto = calcular_vuelto(total_, i.efectivo, i.tarjeta, i.cta_cte);
    if (!vuelto) {
        vuelto_label->setText(QStringLiteral("Monto Insuficiente"));
        vuelto_label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(ctx_.color("danger").name()));
        return std::nullopt;
    }
    i.vuelto = *vuelto;
    vuelto_label->setText(fmt_moneda(i.vuelto, ctx_.simbolo()));
    i.forma_pago = forma_de_pago(i.efectivo, i.tarjeta, i.cta_cte);
    vuelto_label->setStyleSheet(QStringLiteral("color: #38A169; background: transparent;"));
    return i;
}

bool CobrarVentaDialog::run_confirm() {
    const auto pago = calculate_change();
    if (!pago) {
        ctx_.prompts.error(this, QStringLiteral("Error"), QStringLiteral("Monto recibido inválido o insuficiente."));
        efectivo_entry->setFocus();
        return false;
    }
    if (!registrar_ || !registrar_(*pago)) return false;
    ctx_.prompts.info(this, QStringLiteral("Operación Exitosa"),
                      QStringLiteral("Venta registrada correctamente.\n\nSu vuelto es: %1 %2")
                          .arg(ctx_.simbolo(), fmt_2dec(pago->vuelto)));
    auto al_terminar = al_terminar_;
    close();
    if (al_terminar) al_terminar();
    return true;
}

}  // namespace pos
