/*
 * Runs the payment window of a sale. Edits to an amount, a way or a reference lead to
 * calculate_change, which gathers the fields into requests, has calcular_cobro split the total,
 * and shows the result. Until the cashier types in the cash field, that field follows the computed
 * cash part; recalculando_ keeps the program's own writes from counting as typing. Requests put
 * the account first, when its field exists, then the lines in order, and the line messages and the
 * reference check index by that order. run_confirm repeats the calculation, hands the Pago to
 * registrar_ and closes only once that returns true.
 */
#include "ui/mostrador/cobrar_venta_dialog.h"

#include "core/base/formato.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace pos {

namespace {

constexpr int ANCHO = 620;

// A null field and text that does not parse both read as 0.0, so a half-typed amount counts as
// nothing paid instead of stopping the calculation.
double leer_importe(const QLineEdit* campo) {
    if (!campo) return 0.0;
    return parse_decimal_tipeado(campo->text()).value_or(0.0);
}

QLineEdit* campo_importe(const QString& inicial) {
    auto* e = new QLineEdit(inicial);
    e->setFont(fuente(12, true, true));
    e->setAlignment(Qt::AlignRight);
    filtrar_decimal(e);
    e->setFixedWidth(ancho_caracteres(e, 15));
    return e;
}

// Up and Down in a line's fields go to the same field of the line above or below.
class FlechasEntreLineas : public QObject {
public:
    // The field is also the filter's parent, so the filter is deleted with it; installEventFilter
    // by itself takes no ownership.
    FlechasEntreLineas(QLineEdit* campo, std::function<void(int)> mover) : QObject(campo), mover_(std::move(mover)) {}

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::KeyPress) {
            const int tecla = static_cast<QKeyEvent*>(evento)->key();
            if (tecla == Qt::Key_Up || tecla == Qt::Key_Down) {
                mover_(tecla == Qt::Key_Up ? -1 : 1);
                // The key ends here: the line edit itself never sees Up or Down.
                return true;
            }
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    std::function<void(int)> mover_;
};

}  // namespace

// Sorts the options into the dialog's three groups. The first cash option and the first account
// option win and later ones are dropped, while card-column options are all kept in their order,
// which becomes the order of each line's chooser.
std::optional<OpcionesDeCobro> opciones_de_cobro(const std::vector<MedioPago>& medios) {
    OpcionesDeCobro r;
    bool con_efectivo = false;
    for (const OpcionPago& o : opciones_de_pago(medios)) {
        switch (columna_de(o.tipo)) {
        case ColumnaPago::efectivo:
            if (!con_efectivo) r.efectivo = o;
            con_efectivo = true;
            break;
        case ColumnaPago::cta_cte:
            if (!r.cuenta) r.cuenta = o;
            break;
        case ColumnaPago::tarjeta:
            r.otras.push_back(o);
            break;
        }
    }
    // efectivo is not optional in the struct, so this flag is what tells a real cash option from a
    // default one.
    if (!con_efectivo) return std::nullopt;
    return r;
}

// Lays the three groups out in one vector so that the overload in pos sees them together, then
// copies them back by position. This relies on that call keeping the vector's size and order.
void aplicar_promociones_de_medio(OpcionesDeCobro& opciones, const std::vector<Promocion>& promociones,
                                  const QDate& dia, const TopeDeMedio& tope) {
    std::vector<OpcionPago> todas{opciones.efectivo};
    if (opciones.cuenta) todas.push_back(*opciones.cuenta);
    todas.insert(todas.end(), opciones.otras.begin(), opciones.otras.end());
    ::pos::aplicar_promociones_de_medio(todas, promociones, dia, tope);
    // Read back in the order written: with an account and two other ways, index 0 is cash, 1 the
    // account, 2 and 3 the others; without an account the others start at 1.
    size_t i = 0;
    opciones.efectivo = todas[i++];
    if (opciones.cuenta) opciones.cuenta = todas[i++];
    for (OpcionPago& o : opciones.otras) o = todas[i++];
}

// Initial texts go in before the signals are connected, and the first calculation waits until the
// end, because mostrar() writes to labels that are created further down, such as vuelto_label.
CobrarVentaDialog::CobrarVentaDialog(QWidget* padre, const Contexto& ctx, double total, bool con_cuenta,
                                     OpcionesDeCobro opciones, Registrar registrar, std::function<void()> al_terminar)
    : ctx_(ctx),
      total_(total),
      opciones_(std::move(opciones)),
      registrar_(std::move(registrar)),
      al_terminar_(std::move(al_terminar)) {
    preparar_ventana_hija(this, padre, QStringLiteral("Cobrar Venta"), ANCHO, 420);
    setFixedWidth(ANCHO);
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
    total_label = etiqueta(fmt_moneda(total, simbolo), fuente(32, true, true), c[QStringLiteral("total_fg")].name());
    bv->addWidget(total_label, 0, Qt::AlignHCenter);
    v->addWidget(banda);

    auto* g = new QGridLayout;
    auto campo = [&](const QString& rotulo, const QString& inicial) {
        const int fila = g->rowCount();
        g->addWidget(etiqueta(rotulo, fuente(11, true)), fila, 0);
        QLineEdit* e = campo_importe(inicial);
        g->addWidget(e, fila, 1, Qt::AlignRight);
        al_presionar_enter(e, [this] { run_confirm(); });
        return e;
    };
    efectivo_entry = campo(QStringLiteral("Efectivo Recibido:"), QString());
    connect(efectivo_entry, &QLineEdit::textChanged, this, [this] {
        if (!recalculando_) efectivo_tocado_ = true;  // typed by the cashier, not followed
        calculate_change();
    });
    efectivo_detalle = etiqueta(QString(), fuente(9), QStringLiteral("#4A5568"));
    g->addWidget(efectivo_detalle, g->rowCount(), 0, 1, 2, Qt::AlignRight);
    // Needs both a named customer and an account method in the shop. pedidos() dereferences
    // opciones_.cuenta on the strength of this field existing, so the two must stay tied.
    if (con_cuenta && opciones_.cuenta) {
        cta_cte_entry = campo(QStringLiteral("Cta. Cte. (fiado):"), QStringLiteral("0.00"));
        connect(cta_cte_entry, &QLineEdit::textChanged, this, [this] { calculate_change(); });
    }
    for (QLineEdit* e : {efectivo_entry, cta_cte_entry})
        if (e) e->installEventFilter(new FlechasEntreLineas(e, [this, e](int paso) { mover_entre_lineas(e, paso); }));
    v->addLayout(g);

    v->addWidget(etiqueta(QStringLiteral("Otros medios de pago (tarjeta, transferencia, QR):"), fuente(10, true)));
    lineas_layout_ = new QVBoxLayout;
    lineas_layout_->setSpacing(2);
    v->addLayout(lineas_layout_);
    agregar_button = boton(QStringLiteral("+ Agregar medio de pago [F3]"), QStringLiteral("control"));
    agregar_button->setEnabled(!opciones_.otras.empty());
    connect(agregar_button, &QPushButton::clicked, this, [this] { agregar_medio(); });
    v->addWidget(agregar_button, 0, Qt::AlignLeft);
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(f3, &QShortcut::activated, this, [this] {
        // The shortcut does not go through the button, so the button being disabled would not stop
        // it; the check is repeated to keep opcion_de() from running on an empty list.
        if (!opciones_.otras.empty()) agregar_medio();
    });
    auto* quitar = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), this);
    connect(quitar, &QShortcut::activated, this, [this] {
        if (const int i = indice_con_foco(); i >= 0) quitar_medio(i);
    });

    recargos_label = etiqueta(QString(), fuente(10, false, true), QStringLiteral("#C05621"));
    recargos_label->setVisible(false);
    v->addWidget(recargos_label, 0, Qt::AlignRight);

    auto* pie = new QGridLayout;
    pie->addWidget(etiqueta(QStringLiteral("Su Vuelto:"), fuente(11, true)), 0, 0);
    vuelto_label = etiqueta(fmt_moneda(0.0, simbolo), fuente(16, true, true), QStringLiteral("#38A169"));
    pie->addWidget(vuelto_label, 0, 1, Qt::AlignRight);
    v->addLayout(pie);
    v->addStretch();

    confirmar_button = boton(QStringLiteral("Confirmar Pago [Enter]"), QStringLiteral("accent"));
    v->addWidget(confirmar_button);
    connect(confirmar_button, &QPushButton::clicked, this, [this] { run_confirm(); });
    al_presionar_enter(this, [this] { run_confirm(); });

    // The first calculation reads an empty cash field and its cash part fills it; the second reads
    // the filled field, so the change shown matches what the field now says.
    seguir_efectivo(calcular());
    mostrar(calcular());
    efectivo_entry->setFocus();
    efectivo_entry->selectAll();
    adjustSize();
}

// Chooser rows are added in the order of otras, so the row number indexes it directly. The clamp
// turns -1, a chooser with nothing selected, into 0. otras must not be empty, which the button and
// F3 make sure of before adding a line.
const OpcionPago& CobrarVentaDialog::opcion_de(const LineaMedio& l) const {
    const int i = std::clamp(l.medio->currentIndex(), 0, static_cast<int>(opciones_.otras.size()) - 1);
    return opciones_.otras[static_cast<size_t>(i)];
}

std::vector<PedidoPago> CobrarVentaDialog::pedidos() const {
    std::vector<PedidoPago> r;
    // The account takes index 0 whenever its field exists, even at 0.00. That is why mostrar() and
    // run_confirm() shift by one on the field's existence and not on its amount.
    if (cta_cte_entry) r.push_back({*opciones_.cuenta, leer_importe(cta_cte_entry), {}});
    for (const auto& l : lineas_) {
        const OpcionPago& o = opcion_de(*l);
        r.push_back({o, leer_importe(l->importe), o.pide_referencia ? l->referencia->text() : QString()});
    }
    return r;
}

CobroCalculado CobrarVentaDialog::calcular() const {
    return calcular_cobro(total_, pedidos(), opciones_.efectivo, leer_importe(efectivo_entry));
}

void CobrarVentaDialog::seguir_efectivo(const CobroCalculado& c) {
    // The flag is not set back once the cashier has typed, so following ends for good, even if the
    // field is emptied afterwards.
    if (efectivo_tocado_) return;
    // setText() emits textChanged at once. Without this flag the handler would take the new text
    // for typing and set efectivo_tocado_, and the cash would stop following after its first
    // update.
    recalculando_ = true;
    // setText() drops the selection. If the whole text was selected it is selected again, so that
    // the next key still replaces the amount instead of adding to it.
    const bool tenia_todo = efectivo_entry->selectedText() == efectivo_entry->text();
    efectivo_entry->setText(fmt_2dec(c.efectivo_a_cobrar));
    if (tenia_todo) efectivo_entry->selectAll();
    recalculando_ = false;
}

void CobrarVentaDialog::mostrar(const CobroCalculado& c) {
    const QString simbolo = ctx_.simbolo();
    total_label->setText(fmt_moneda(c.total, simbolo));

    // Each line says what it charges: its part, its surcharge, or that nothing is left for it.
    const size_t desde = cta_cte_entry ? 1 : 0;
    for (size_t i = 0; i < lineas_.size() && desde + i < c.por_pedido.size(); ++i) {
        const LineaPago& tomada = c.por_pedido[desde + i];
        const double pedido = leer_importe(lineas_[i]->importe);
        QString texto;
        if (en_centavos(tomada.importe) <= 0) {
            texto = en_centavos(pedido) > 0 ? QStringLiteral("No queda nada por cobrar con este medio.")
                                            : QStringLiteral("Escribí el importe.");
        } else if (const auto filas = filas_de_recargo(tomada); !filas.empty()) {
            QStringList partes;
            for (const FilaRecargo& f : filas)
                partes << QStringLiteral("%1: %2").arg(f.texto, fmt_moneda(std::abs(f.importe), simbolo));
            texto = QStringLiteral("%1  ·  a cobrar %2")
                        .arg(partes.join(QStringLiteral("  ·  ")), fmt_moneda(tomada.cobrado(), simbolo));
        } else {
            texto = QStringLiteral("A cobrar %1").arg(fmt_moneda(tomada.cobrado(), simbolo));
        }
        // When 800 is typed but only 500 was left, tomada.importe is 500 and the message opens
        // with the 500 that remained, followed by what the line charges.
        if (en_centavos(tomada.importe) > 0 && en_centavos(tomada.importe) < en_centavos(pedido))
            texto = QStringLiteral("Solo quedaban %1 por pagar.  ").arg(fmt_moneda(tomada.importe, simbolo)) + texto;
        lineas_[i]->detalle->setText(texto);
    }

    QStringList recargos;
    for (const LineaPago& l : c.lineas)
        for (const FilaRecargo& f : filas_de_recargo(l))
            recargos << QStringLiteral("%1: %2%3")
                            .arg(f.texto, f.importe > 0 ? QStringLiteral("+ ") : QStringLiteral("- "),
                                 fmt_moneda(std::abs(f.importe), simbolo));
    recargos_label->setText(recargos.join(QLatin1Char('\n')));
    recargos_label->setVisible(!recargos.isEmpty());
    // An added line counts even while its amount is zero; the account counts only above zero,
    // since its field is there from the start.
    const bool con_otros = !lineas_.empty() || (cta_cte_entry && leer_importe(cta_cte_entry) > 0);
    efectivo_detalle->setText(
        con_otros ? QStringLiteral("En efectivo: %1").arg(fmt_moneda(c.efectivo_a_cobrar, simbolo)) : QString());
    efectivo_detalle->setVisible(con_otros);

    // By now the total, line messages and surcharges are already up to date; a short payment only
    // puts the warning in place of the change.
    if (!c.alcanza) {
        vuelto_label->setText(QStringLiteral("Monto Insuficiente"));
        vuelto_label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(ctx_.color("danger").name()));
        return;
    }
    vuelto_label->setText(fmt_moneda(c.vuelto, simbolo));
    vuelto_label->setStyleSheet(QStringLiteral("color: #38A169; background: transparent;"));
}

// Returns nullopt in two cases: the amounts fall short, or the call came from seguir_efectivo()
// writing the cash field. The second reaches only the textChanged handler, which ignores the
// result.
std::optional<Pago> CobrarVentaDialog::calculate_change() {
    if (recalculando_) return std::nullopt;  // the cash field following: its caller shows the result
    CobroCalculado c = calcular();
    // Another way's amount moves the cash part, so an untouched field must catch up before the
    // result is used. With a total of 1000 and a new 400 line without surcharge, the field goes
    // from 1000 to 600; without the second calculation the old 1000 would still count as received.
    if (!efectivo_tocado_ && en_centavos(leer_importe(efectivo_entry)) != en_centavos(c.efectivo_a_cobrar)) {
        seguir_efectivo(c);
        c = calcular();
    }
    mostrar(c);
    if (!c.alcanza) return std::nullopt;
    Pago p;
    // This is the cash handed over, not the cash part of the sale: 1000 received for 850 gives
    // efectivo 1000 and vuelto 150.
    p.efectivo = leer_importe(efectivo_entry);
    p.vuelto = c.vuelto;
    p.lineas = c.lineas;
    const SumasPorColumna sumas = sumar_por_columna(c.lineas);
    p.tarjeta = sumas.tarjeta;
    p.cta_cte = sumas.cta_cte;
    p.forma_pago = forma_de_pago(c.lineas);
    return p;
}

CobrarVentaDialog::LineaMedio& CobrarVentaDialog::agregar_medio() {
    // Cash is passed on only when typed. An untouched field merely mirrors the computed cash part,
    // so it goes as nullopt and not as money received.
    const double resto = resto_para_otro_medio(
        total_, calcular(), efectivo_tocado_ ? std::optional<double>(leer_importe(efectivo_entry)) : std::nullopt);

    auto linea = std::make_unique<LineaMedio>();
    // The lambdas below keep this reference. It stays valid when the unique_ptr moves into lineas_
    // and when the vector grows, because the LineaMedio itself does not move.
    LineaMedio& l = *linea;
    l.fila = new QWidget;
    auto* col = new QVBoxLayout(l.fila);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* h = new QHBoxLayout;
    l.medio = new QComboBox;
    for (const OpcionPago& o : opciones_.otras) l.medio->addItem(o.nombre_con_recargo());
    l.medio->setMinimumWidth(ancho_caracteres(l.medio, 24));
    l.importe = campo_importe(fmt_2dec(resto));
    l.importe->setFixedWidth(ancho_caracteres(l.importe, 11));
    l.referencia = new QLineEdit;
    l.referencia->setMaxLength(40);
    l.referencia->setFixedWidth(ancho_caracteres(l.referencia, 12));
    l.quitar = boton(QStringLiteral("✕"), QStringLiteral("danger"));
    l.quitar->setToolTip(QStringLiteral("Quitar este medio de pago (Ctrl+Supr)"));
    l.quitar->setFixedWidth(ancho_caracteres(l.quitar, 4));
    h->addWidget(l.medio, 1);
    h->addWidget(l.importe);
    h->addWidget(l.referencia);
    h->addWidget(l.quitar);
    col->addLayout(h);
    l.detalle = etiqueta(QString(), fuente(9), QStringLiteral("#4A5568"));
    col->addWidget(l.detalle, 0, Qt::AlignRight);
    lineas_layout_->addWidget(l.fila);
    l.fila->show();  // at once, not at the next turn of the event loop: Tab reaches it right away

    // Connected after the chooser and amount are filled: the first item added to an empty chooser
    // moves its index from -1 to 0, which would trigger a calculation before the line is in
    // lineas_.
    connect(l.medio, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, &l] {
        al_cambiar_medio(l);
        calculate_change();
    });
    connect(l.importe, &QLineEdit::textChanged, this, [this] { calculate_change(); });
    connect(l.referencia, &QLineEdit::textChanged, this, [this] { calculate_change(); });
    connect(l.quitar, &QPushButton::clicked, this, [this, &l] {
        for (size_t i = 0; i < lineas_.size(); ++i) {
            if (lineas_[i].get() != &l) continue;
            quitar_medio(static_cast<int>(i));
            return;
        }
    });
    for (QLineEdit* e : {l.importe, l.referencia}) {
        al_presionar_enter(e, [this] { run_confirm(); });
        e->installEventFilter(new FlechasEntreLineas(e, [this, e](int paso) { mover_entre_lineas(e, paso); }));
    }

    // The tab order follows the lines: cash, each line's fields, the button that adds one.
    QWidget* anterior = !lineas_.empty() ? static_cast<QWidget*>(lineas_.back()->quitar)
                        : cta_cte_entry  ? static_cast<QWidget*>(cta_cte_entry)
                                         : static_cast<QWidget*>(efectivo_entry);
    setTabOrder(anterior, l.medio);
    setTabOrder(l.medio, l.importe);
    setTabOrder(l.importe, l.referencia);
    setTabOrder(l.referencia, l.quitar);
    setTabOrder(l.quitar, agregar_button);

    // The tab order above needs lineas_.back() to be the previous line, while the calculation
    // below needs the new one included, so the line joins the list between the two.
    lineas_.push_back(std::move(linea));
    al_cambiar_medio(l);
    calculate_change();
    adjustSize();
    l.medio->setFocus();
    return l;
}

void CobrarVentaDialog::al_cambiar_medio(LineaMedio& l) {
    const OpcionPago& o = opcion_de(l);
    l.referencia->setEnabled(o.pide_referencia);
    // Keeps a reference typed for one way from coming back when the chooser later returns to a way
    // that asks for one.
    if (!o.pide_referencia) l.referencia->clear();
    l.referencia->setPlaceholderText(o.pide_referencia ? QStringLiteral("Referencia") : QString());
    l.referencia->setToolTip(o.pide_referencia
                                 ? QStringLiteral("Cupón o lote, últimos 4 dígitos o número de la transferencia")
                                 : QStringLiteral("Este medio no pide referencia"));
}

void CobrarVentaDialog::quitar_medio(int indice) {
    if (indice < 0 || indice >= static_cast<int>(lineas_.size())) return;
    // Held locally, the LineaMedio is freed when this method returns, while its widgets live on
    // until deleteLater() takes effect. Handlers that captured a reference to it must therefore be
    // cut off before the end.
    std::unique_ptr<LineaMedio> linea = std::move(lineas_[static_cast<size_t>(indice)]);
    lineas_.erase(lineas_.begin() + indice);
    // Its widgets go at the next turn of the event loop (its own button may be the caller);
    // nothing of theirs reaches the dialog meanwhile.
    for (QObject* o : std::initializer_list<QObject*>{linea->medio, linea->importe, linea->referencia, linea->quitar})
        QObject::disconnect(o, nullptr, this, nullptr);
    linea->fila->hide();
    linea->fila->deleteLater();
    // Must follow the erase, so the removed amount no longer counts. Cash that was following grows
    // to cover it; typed cash stays as it is and may now fall short.
    calculate_change();
    adjustSize();
    if (lineas_.empty()) {
        enfocar(efectivo_entry);
    } else {
        // Focus goes to the line that moved into the gap, or to the new last one: removing index 2
        // of 3 leaves two lines, and min(2, 1) picks index 1.
        enfocar(lineas_[static_cast<size_t>(std::min<int>(indice, static_cast<int>(lineas_.size()) - 1))]->importe);
    }
}

// Gives -1 when the focus is outside the lines, for instance in the cash field, and Ctrl+Supr then
// removes nothing.
int CobrarVentaDialog::indice_con_foco() const {
    const QWidget* foco = focusWidget();
    for (size_t i = 0; i < lineas_.size(); ++i)
        if (foco && lineas_[i]->fila->isAncestorOf(foco)) return static_cast<int>(i);
    return -1;
}

void CobrarVentaDialog::enfocar(QLineEdit* campo) {
    campo->setFocus();
    campo->selectAll();  // what is typed next replaces it
}

void CobrarVentaDialog::mover_entre_lineas(QLineEdit* desde, int paso) {
    // The rows, top to bottom: the cash, the account, each line (its amount or its reference).
    std::vector<QLineEdit*> filas = {efectivo_entry};
    if (cta_cte_entry) filas.push_back(cta_cte_entry);
    const size_t primera_linea = filas.size();
    int actual = -1;
    bool en_referencia = false;
    for (size_t i = 0; i < filas.size(); ++i)
        if (filas[i] == desde) actual = static_cast<int>(i);
    for (size_t i = 0; i < lineas_.size(); ++i) {
        filas.push_back(lineas_[i]->importe);
        if (lineas_[i]->importe == desde || lineas_[i]->referencia == desde) {
            actual = static_cast<int>(primera_linea + i);
            en_referencia = lineas_[i]->referencia == desde;
        }
    }
    const int destino = actual + paso;
    // Movement stops at the first and last rows without wrapping. A field found in no row leaves
    // actual at -1 and is ignored too.
    if (actual < 0 || destino < 0 || destino >= static_cast<int>(filas.size())) return;
    QLineEdit* campo = filas[static_cast<size_t>(destino)];
    // From a reference, the move stays in that column only between lines. With an account and two
    // lines, primera_linea is 2, so Up from the first line's reference lands on row 1, the
    // account. A disabled reference gives way to its line's amount.
    if (en_referencia && destino >= static_cast<int>(primera_linea)) {
        QLineEdit* referencia = lineas_[static_cast<size_t>(destino) - primera_linea]->referencia;
        if (referencia->isEnabled()) campo = referencia;
    }
    enfocar(campo);
}

bool CobrarVentaDialog::run_confirm() {
    const auto pago = calculate_change();
    if (!pago) {
        ctx_.prompts.error(this, QStringLiteral("Error"), QStringLiteral("Monto recibido inválido o insuficiente."));
        enfocar(efectivo_entry);
        return false;
    }
    // A line asks for its reference only when it charges something.
    const size_t desde = cta_cte_entry ? 1 : 0;
    // falta indexes the requests, so the account's place is subtracted: with the account field
    // present, 2 means lineas_[1]. An index below desde would be the account, which has no line to
    // point at.
    if (const auto falta = falta_referencia(pedidos(), calcular()); falta && *falta >= desde) {
        const LineaMedio& l = *lineas_[*falta - desde];
        ctx_.prompts.warning(this, QStringLiteral("Falta la referencia"),
                             QStringLiteral("Escribí la referencia del pago con %1 (el cupón o lote, los "
                                            "últimos 4 dígitos o el número de la transferencia).")
                                 .arg(opcion_de(l).nombre()));
        l.referencia->setFocus();
        return false;
    }
    // A false result leaves the dialog open with its amounts as they were, so the cashier can try
    // again.
    if (!registrar_ || !registrar_(*pago)) return false;
    ctx_.prompts.info(this, QStringLiteral("Operación Exitosa"),
                      QStringLiteral("Venta registrada correctamente.\n\nSu vuelto es: %1 %2")
                          .arg(ctx_.simbolo(), fmt_2dec(pago->vuelto)));
    // Copied to a local so that the call after close() does not depend on the dialog's own member.
    auto al_terminar = al_terminar_;
    close();
    if (al_terminar) al_terminar();
    return true;
}

}  // namespace pos
