/*
 * Edits the layout of the scale's labels and tries it on a sample code while it is being typed.
 * textos gathers the widgets into one TextosBalanza, and both the live trial and the save start
 * from it, so they work on the same input. A change in a field triggers _probar_codigo_balanza
 * through signals, which only writes to a label on the page. Storing happens in _guardar_balanza
 * alone, through the base class's guardar_y_avisar.
 */
#include "ui/configuracion/pagina_balanza.h"

#include "core/configuracion/ajustes.h"
#include "ui/comun/estilos.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

PaginaBalanza::PaginaBalanza(const Contexto& ctx) : PaginaConfiguracion(ctx) {
    auto* v = columna();
    activa_check_ = new QCheckBox(QStringLiteral("Leer las etiquetas de la balanza en el mostrador"));
    activa_check_->setObjectName(QStringLiteral("balanza_activa_check"));
    v->addWidget(activa_check_);

    auto* g = new QGridLayout;
    g->setHorizontalSpacing(10);
    // Ties the rows to this grid and turns the help text into a small note beside the field;
    // without help text, fila_de_campo gets null and column 2 stays empty for that row.
    auto fila = [&](const QString& rotulo, QWidget* campo, const char* nombre, const char* clave,
                    const QString& ayuda = {}) {
        fila_de_campo(g, rotulo, campo, nombre, clave, ayuda.isEmpty() ? nullptr : nota(ayuda));
    };
    prefijos_entry_ = entrada({}, 24);
    fila(QStringLiteral("Prefijos:"), prefijos_entry_, "balanza_prefijos_entry", CLAVE_BALANZA_PREFIJOS,
         QStringLiteral("separados por comas; rangos como 20-29"));
    largo_plu_entry_ = entrada({}, 4);
    fila(QStringLiteral("Dígitos del PLU:"), largo_plu_entry_, "balanza_largo_plu_entry", CLAVE_BALANZA_LARGO_PLU,
         QStringLiteral("van justo después del prefijo"));
    modo_combo_ = new QComboBox;
    // The second argument is the value that textos reads back, so the visible wording can change
    // without touching what is stored. The order matters too: cargar selects "peso" as index 0 and
    // "precio" as index 1.
    modo_combo_->addItem(QStringLiteral("Peso en gramos"), QStringLiteral("peso"));
    modo_combo_->addItem(QStringLiteral("Precio"), QStringLiteral("precio"));
    fila(QStringLiteral("La etiqueta indica:"), modo_combo_, "balanza_modo_combo", CLAVE_BALANZA_MODO);
    digitos_valor_entry_ = entrada({}, 4);
    fila(QStringLiteral("Dígitos del valor:"), digitos_valor_entry_, "balanza_digitos_valor_entry",
         CLAVE_BALANZA_DIGITOS_VALOR, QStringLiteral("terminan antes del dígito verificador"));
    decimales_entry_ = entrada({}, 4);
    fila(QStringLiteral("Decimales del precio:"), decimales_entry_, "balanza_decimales_entry",
         CLAVE_BALANZA_DECIMALES_PRECIO, QStringLiteral("solo si la etiqueta indica el precio"));
    // Column 3 holds no widget. It takes the spare width, which keeps labels, fields and notes
    // together on the left.
    g->setColumnStretch(3, 1);
    v->addLayout(g);

    verificar_check_ = new QCheckBox(QStringLiteral("Verificar el dígito verificador"));
    verificar_check_->setObjectName(QStringLiteral("balanza_verificar_check"));
    // This box is outside the grid, so it is linked to its setting by hand; fila_de_campo does
    // that for the rows above.
    asociar(QString::fromLatin1(CLAVE_BALANZA_VERIFICAR_DIGITO), verificar_check_);
    v->addWidget(verificar_check_);

    v->addSpacing(6);
    auto* prueba = new QHBoxLayout;
    auto* rotulo_prueba = etiqueta(QStringLiteral("Probar una etiqueta:"), fuente(10, true));
    prueba_entry_ = entrada({}, 26);
    prueba_entry_->setObjectName(QStringLiteral("balanza_prueba_entry"));
    prueba_entry_->setPlaceholderText(QStringLiteral("escaneá o tipeá el código"));
    rotulo_prueba->setBuddy(prueba_entry_);
    prueba->addWidget(rotulo_prueba);
    prueba->addWidget(prueba_entry_);
    prueba->addStretch();
    v->addLayout(prueba);
    prueba_label_ = etiqueta({}, fuente(10), QStringLiteral("#2D3748"));
    prueba_label_->setObjectName(QStringLiteral("balanza_prueba_label"));
    v->addWidget(prueba_label_);
    v->addWidget(
        nota(QStringLiteral("El PLU es el código interno del artículo (con o sin ceros a la izquierda).\n"
                            "Un código de barras cargado en un artículo siempre tiene prioridad.")));

    // Connected only now that all the widgets exist, because the slot reads every field and writes
    // to prueba_label_. Adding the first item to the combo already changes its index, which would
    // have called the slot too early. The signals carry a text, an index or a bool; the slot takes
    // no argument, so Qt drops it.
    for (QLineEdit* e : {prefijos_entry_, largo_plu_entry_, digitos_valor_entry_, decimales_entry_, prueba_entry_}) {
        connect(e, &QLineEdit::textChanged, this, &PaginaBalanza::_probar_codigo_balanza);
    }
    // The sample field is left out of this list, so Return there, as after a scanned code, is not
    // wired to storing the layout.
    for (QLineEdit* e : {prefijos_entry_, largo_plu_entry_, digitos_valor_entry_, decimales_entry_}) {
        al_presionar_enter(e, [this] { _guardar_balanza(); });
    }
    connect(modo_combo_, &QComboBox::currentIndexChanged, this, &PaginaBalanza::_probar_codigo_balanza);
    connect(activa_check_, &QCheckBox::toggled, this, &PaginaBalanza::_probar_codigo_balanza);
    connect(verificar_check_, &QCheckBox::toggled, this, &PaginaBalanza::_probar_codigo_balanza);

    auto* guardar = boton_accion(QStringLiteral("Guardar configuración de balanza"));
    guardar->setObjectName(QStringLiteral("guardar_balanza_button"));
    connect(guardar, &QPushButton::clicked, this, [this] { _guardar_balanza(); });
    v->addWidget(guardar, 0, Qt::AlignRight);
    v->addStretch();
}

QString PaginaBalanza::titulo() const { return QStringLiteral("Balanza"); }

QWidget* PaginaBalanza::campo_inicial() const { return activa_check_; }

// Each setter that changes a value fires the trial again, at times with a mix of old and new
// fields. The last change leaves the reading for the complete set.
void PaginaBalanza::cargar(const ConfigMap& config) {
    const TextosBalanza t = textos_config_balanza(config_balanza(config));
    activa_check_->setChecked(t.activa);
    prefijos_entry_->setText(t.prefijos);
    largo_plu_entry_->setText(t.largo_plu);
    // Whatever is not "precio" is shown as weight.
    modo_combo_->setCurrentIndex(t.modo == QLatin1String("precio") ? 1 : 0);
    digitos_valor_entry_->setText(t.digitos_valor);
    decimales_entry_->setText(t.decimales_precio);
    verificar_check_->setChecked(t.verificar_digito);
}

// The values are given by position, so their order has to follow the members of TextosBalanza.
// Texts go out as typed, untrimmed and unchecked; leer_config_balanza and guardar_config_balanza
// receive them that way.
TextosBalanza PaginaBalanza::textos() const {
    return {activa_check_->isChecked(),   prefijos_entry_->text(),
            largo_plu_entry_->text(),     modo_combo_->currentData().toString(),
            digitos_valor_entry_->text(), decimales_entry_->text(),
            verificar_check_->isChecked()};
}

void PaginaBalanza::_probar_codigo_balanza() {
    // Without a sample there is nothing to read, so the label is emptied and a half-typed layout
    // brings up no complaint.
    if (prueba_entry_->text().trimmed().isEmpty()) {
        prueba_label_->clear();
        return;
    }
    try {
        const ConfigBalanza c = leer_config_balanza(textos());
        prueba_label_->setText(describir_codigo_balanza(prueba_entry_->text(), c));
    } catch (const DatoRechazado& r) {
        prueba_label_->setText(QString::fromUtf8(r.what()));
    }
}

bool PaginaBalanza::_guardar_balanza() {
    // textos runs inside the callback, so a refused value reaches the handlers of
    // guardar_y_avisar, which focus the field registered for its key.
    return guardar_y_avisar([this] { guardar_config_balanza(ctx_.db, textos()); },
                            QStringLiteral("Configuración de balanza actualizada."));
}

}  // namespace pos
