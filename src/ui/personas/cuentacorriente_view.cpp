/*
 * Shows the running account of one customer or supplier and takes payments against it. The
 * statement window identifies the account by entity type and id, reads its movements and balance
 * with that pair, and passes the same pair to the payment dialog. The dialog records the payment
 * through the core function and then calls load_data on the window that opened it, so the table
 * and the balance are read again instead of being adjusted here. That window must therefore exist
 * for as long as the dialog can confirm.
 */
#include "ui/personas/cuentacorriente_view.h"

#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/caja/movimientos_caja.h"
#include "core/caja/sesion_caja.h"
#include "core/personas/cuentacorriente.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/columnas.h"
#include "ui/comun/prompts.h"
#include "ui/comun/vista_tabla.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace pos {

namespace {
// Used only to choose the button's wording; a type other than TIPO_CLIENTE gets the supplier's
// text.
bool es_cliente(const QString& tipo) { return tipo == QLatin1String(TIPO_CLIENTE); }
// Leaves the unused side of a movement blank, so a row reads as either debit or credit. The
// comparison is exact: 0.004 is still passed to fmt_2dec. The balance column does not use this,
// since a balance of zero is worth showing.
QString vacio_si_cero(double x) { return x == 0.0 ? QString() : fmt_2dec(x); }
}  // namespace

CuentaCorrienteWindow::CuentaCorrienteWindow(QWidget* parent, Db& db, Prompts& prompts, const QString& entidad_tipo,
                                             int entidad_id, const QString& nombre, const Paleta& colors,
                                             const QString& simbolo, const SesionCaja* sesion)
    : db_(db),
      prompts_(prompts),
      entidad_tipo_(entidad_tipo),
      entidad_id_(entidad_id),
      simbolo_(simbolo),
      sesion_(sesion) {
    preparar_ventana_hija(this, parent, QStringLiteral("Cuenta Corriente - ") + nombre, 760, 480, false);
    if (colors.isEmpty()) setStyleSheet(QStringLiteral("QWidget#fondo { background: #F0F0F0; }"));
    auto* v = new QVBoxLayout(this);
    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(etiqueta(nombre, fuente(13, true)));
    cabecera->addStretch();
    // Created empty; load_data writes the balance into it at the end of the constructor.
    saldo_label = etiqueta({}, fuente(13, true));
    cabecera->addWidget(saldo_label);
    v->addLayout(cabecera);

    // Date and amounts as wide as they read; the description takes the slack.
    const auto importe = [](double MovimientoCtaCte::*campo) {
        // Captures the member pointer by value because the returned function outlives this call:
        // importe(&MovimientoCtaCte::debe) yields a column that reads debe from each row.
        return [campo](const MovimientoCtaCte& m) { return vacio_si_cero(m.*campo); };
    };
    modelo = new TablaModelo<MovimientoCtaCte>(
        {
            {QStringLiteral("Fecha"), [](const MovimientoCtaCte& m) { return m.fecha; }, Qt::AlignLeft, 130},
            {QStringLiteral("Concepto"), [](const MovimientoCtaCte& m) { return m.concepto; }, Qt::AlignLeft, 200,
             true},
            {QStringLiteral("Debe"), importe(&MovimientoCtaCte::debe), Qt::AlignRight, 90},
            {QStringLiteral("Haber"), importe(&MovimientoCtaCte::haber), Qt::AlignRight, 90},
            {QStringLiteral("Saldo"), [](const MovimientoCtaCte& m) { return fmt_2dec(m.saldo); }, Qt::AlignRight, 90},
        },
        this);
    lista = nueva_vista_tabla();
    mostrar_modelo(lista, modelo);
    v->addWidget(lista, 1);

    auto* botones = new QHBoxLayout;
    auto* pagar = boton(es_cliente(entidad_tipo) ? QStringLiteral("Registrar pago del cliente")
                                                 : QStringLiteral("Registrar pago al proveedor"));
    auto* cerrar = boton(QStringLiteral("Cerrar"));
    botones->addWidget(pagar);
    botones->addStretch();
    botones->addWidget(cerrar);
    v->addLayout(botones);
    connect(pagar, &QPushButton::clicked, this, [this] { registrar_pago(); });
    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    load_data();
}

// Runs at construction and again after each recorded payment. The balance is asked of
// saldo_entidad rather than taken from the last row, so it does not depend on the rows or their
// order.
void CuentaCorrienteWindow::load_data() {
    modelo->set_filas(extracto(db_, entidad_tipo_, entidad_id_));
    saldo_label->setText(QStringLiteral("Saldo: ") +
                         fmt_moneda(saldo_entidad(db_, entidad_tipo_, entidad_id_), simbolo_));
}

QWidget* CuentaCorrienteWindow::registrar_pago() {
    // Read afresh instead of trusting the label, which dates from the last load_data. A balance of
    // 1500 opens the dialog with 1500 proposed; 0 or -200 leaves nothing to collect and stops
    // here.
    const double saldo = saldo_entidad(db_, entidad_tipo_, entidad_id_);
    if (saldo <= 0) {
        prompts_.info(this, QStringLiteral("Cuenta corriente"), QStringLiteral("La cuenta no tiene saldo pendiente."));
        return nullptr;
    }
    // Without a session both ids stay empty. The session is a plain pointer read at this moment,
    // so it must outlive the window.
    auto* d = new RegistrarPagoDialog(this, db_, prompts_, entidad_tipo_, entidad_id_, saldo, simbolo_,
                                      sesion_ ? sesion_->caja_id() : std::nullopt,
                                      sesion_ ? sesion_->cajero_id() : std::nullopt);
    d->show();
    return d;
}

RegistrarPagoDialog::RegistrarPagoDialog(CuentaCorrienteWindow* parent, Db& db, Prompts& prompts,
                                         const QString& entidad_tipo, int entidad_id, double saldo,
                                         const QString& simbolo, std::optional<int> caja_id,
                                         std::optional<int> cajero_id)
    : cuenta_(parent),
      db_(db),
      prompts_(prompts),
      entidad_tipo_(entidad_tipo),
      entidad_id_(entidad_id),
      saldo_(saldo),
      caja_id_(caja_id),
      cajero_id_(cajero_id) {
    preparar_ventana_hija(this, parent, QStringLiteral("Registrar pago"), 340, 240);
    setFixedSize(340, 240);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("Saldo pendiente: ") + fmt_moneda(saldo, simbolo), fuente(11, true)));
    v->addWidget(new QLabel(QStringLiteral("Importe a pagar:")));
    // Proposes the full balance, so pressing Enter at once settles the account; a smaller amount
    // can be typed over it.
    importe_entry = new QLineEdit(fmt_2dec(saldo));
    importe_entry->setFont(fuente(11, false, true));
    importe_entry->setAlignment(Qt::AlignRight);
    filtrar_decimal(importe_entry);
    v->addWidget(importe_entry);
    // Only cash goes through the drawer (and is counted in the register's closing).
    auto* medio_label = new QLabel(QStringLiteral("&Medio de pago:"));
    v->addWidget(medio_label);
    medio_combo = new QComboBox;
    // Each entry carries its enum value as data. confirmar reads that value and not the position
    // or the text, so reordering or renaming entries does not change what is recorded.
    for (const MedioCobro m : {MedioCobro::efectivo, MedioCobro::tarjeta, MedioCobro::transferencia})
        medio_combo->addItem(nombre_medio(m), static_cast<int>(m));
    medio_label->setBuddy(medio_combo);
    v->addWidget(medio_combo);
    auto* confirmar_b = boton(QStringLiteral("Confirmar"));
    v->addWidget(confirmar_b);
    connect(confirmar_b, &QPushButton::clicked, this, [this] { confirmar(); });
    // Enter confirms from the amount and from the payment method alike, through the same confirmar
    // as the button.
    al_presionar_enter(importe_entry, [this] { confirmar(); });
    al_presionar_enter(medio_combo, [this] { confirmar(); });
    importe_entry->setFocus();
    importe_entry->selectAll();
}

// Returns true only when the payment was recorded. On every failure the dialog stays open with its
// contents, so the user can correct them and confirm again.
bool RegistrarPagoDialog::confirmar() {
    const QString texto = importe_entry->text();
    const auto importe = parse_decimal_o_cero(texto);
    const QString error = QStringLiteral("Error");
    // An empty result means the text could not be read as a number; an amount of zero is a value
    // and passes this test.
    if (!importe) {
        prompts_.error(this, error, QStringLiteral("Importe inválido."));
        return false;
    }
    const auto medio = static_cast<MedioCobro>(medio_combo->currentData().toInt());
    // A refusal by the core brings its own title and text and is caught first; other exceptions
    // get the general message.
    try {
        registrar_pago_cuenta_en_caja(db_, entidad_tipo_, entidad_id_, *importe, medio, caja_id_, cajero_id_);
    } catch (const Rechazo& r) {
        prompts_.error(this, r.titulo(), QString::fromUtf8(r.what()));
        return false;
    } catch (const std::exception& e) {
        prompts_.error(this, error,
                       QStringLiteral("No se pudo registrar el pago: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    // cuenta_ is still read after closing. This works because Qt's delete on close, where set, is
    // deferred to the event loop and does not destroy the dialog inside close().
    close();
    cuenta_->load_data();
    return true;
}

}  // namespace pos
