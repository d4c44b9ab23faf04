/*
 * Edits the data for electronic invoicing with ARCA, describes the chosen certificate and tests
 * the connection. cargar fills the widgets from the settings and textos collects them again, for
 * the save and for the test alike. The test lays the typed values over a local copy of the stored
 * settings, so a set of data can be tried before it is saved. Storing goes through the base
 * class's guardar_y_avisar, which brings the user back to a refused field by its setting key.
 */
#include "ui/configuracion/pagina_fiscal.h"

#include "core/fiscal/facturacion.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

PaginaFiscal::PaginaFiscal(const Contexto& ctx) : PaginaConfiguracion(ctx) {
    auto* v = columna();
    activo_check_ = new QCheckBox(QStringLiteral("Autorizar cada venta con ARCA (factura electrónica)"));
    activo_check_->setObjectName(QStringLiteral("fiscal_activo_check"));
    // The keys given here and in the rows below are what a refused value is matched against, so
    // they have to be the ones the fiscal code reports.
    asociar(QStringLiteral("fiscal_activo"), activo_check_);
    v->addWidget(activo_check_);

    auto* g = new QGridLayout;
    g->setHorizontalSpacing(10);
    auto fila = [&](const QString& rotulo, QWidget* campo, const char* nombre, const char* clave,
                    QWidget* despues = nullptr) { fila_de_campo(g, rotulo, campo, nombre, clave, despues); };
    // The letters marked with & are e, P, C, A, t and v, each used once in these rows. A new row
    // needs another letter, or the shortcut becomes ambiguous.
    cuit_entry_ = entrada({}, 16);
    fila(QStringLiteral("CUIT &emisor:"), cuit_entry_, "fiscal_cuit_entry", "fiscal_cuit");
    punto_venta_entry_ = entrada({}, 8);
    fila(QStringLiteral("&Punto de venta:"), punto_venta_entry_, "fiscal_punto_venta_entry", "fiscal_punto_venta");
    condicion_combo_ = new QComboBox;
    // The item text is itself the stored value: textos reads currentText and cargar looks it up
    // with findText. Rewording an item would change what is saved, unlike the combo below, which
    // keeps its value as item data.
    condicion_combo_->addItems(
        {QLatin1String(fiscal::EMISOR_RESPONSABLE_INSCRIPTO), QLatin1String(fiscal::EMISOR_MONOTRIBUTO)});
    fila(QStringLiteral("&Condición frente al IVA:"), condicion_combo_, "fiscal_condicion_combo",
         "fiscal_condicion_iva");
    ambiente_combo_ = new QComboBox;
    // cargar relies on this order: index 0 is testing and index 1 is production.
    ambiente_combo_->addItem(QStringLiteral("Homologación (pruebas)"), QStringLiteral("homologacion"));
    ambiente_combo_->addItem(QStringLiteral("Producción"), QStringLiteral("produccion"));
    fila(QStringLiteral("&Ambiente:"), ambiente_combo_, "fiscal_ambiente_combo", "fiscal_ambiente");

    certificado_entry_ = entrada({}, 40);
    // Created before its row because it is placed there, in the column after the field; its click
    // is connected further down.
    auto* elegir_cert = boton_accion(QStringLiteral("Elegir…"));
    elegir_cert->setObjectName(QStringLiteral("fiscal_elegir_certificado_button"));
    fila(QStringLiteral("Cer&tificado (.pem):"), certificado_entry_, "fiscal_certificado_entry", "fiscal_cert_path",
         elegir_cert);
    clave_entry_ = entrada({}, 40);
    auto* elegir_clave = boton_accion(QStringLiteral("Elegir…"));
    elegir_clave->setObjectName(QStringLiteral("fiscal_elegir_clave_button"));
    fila(QStringLiteral("Clave pri&vada:"), clave_entry_, "fiscal_clave_entry", "fiscal_key_path", elegir_clave);
    g->setColumnStretch(3, 1);
    v->addLayout(g);

    certificado_label_ = etiqueta({}, fuente(10), QStringLiteral("#2D3748"));
    certificado_label_->setObjectName(QStringLiteral("fiscal_certificado_label"));
    certificado_label_->setWordWrap(true);
    v->addWidget(certificado_label_);
    v->addWidget(nota(QStringLiteral(
        "El certificado y su clave se tramitan en el sitio de ARCA para el punto de venta de \"Web Services\".\n"
        "Con la opción activada, cada venta (salvo los presupuestos) se autoriza al cobrar; si ARCA no responde\n"
        "el ticket sale como pendiente y el comprobante se autoriza después, solo.")));

    connect(elegir_cert, &QPushButton::clicked, this,
            [this] { _elegir_archivo(certificado_entry_, QStringLiteral("Elegir el certificado")); });
    connect(elegir_clave, &QPushButton::clicked, this,
            [this] { _elegir_archivo(clave_entry_, QStringLiteral("Elegir la clave privada")); });
    // Covers typing and choosing a file alike, since both change the text of the field.
    connect(certificado_entry_, &QLineEdit::textChanged, this, &PaginaFiscal::mostrar_certificado);
    for (QLineEdit* e : {cuit_entry_, punto_venta_entry_, certificado_entry_, clave_entry_})
        al_presionar_enter(e, [this] { _guardar_fiscal(); });

    auto* botones = new QHBoxLayout;
    auto* probar = boton_accion(QStringLiteral("Probar conexión"));
    probar->setObjectName(QStringLiteral("fiscal_probar_button"));
    connect(probar, &QPushButton::clicked, this, [this] { _probar_conexion(); });
    auto* guardar = boton_accion(QStringLiteral("Guardar facturación electrónica"));
    guardar->setObjectName(QStringLiteral("guardar_fiscal_button"));
    connect(guardar, &QPushButton::clicked, this, [this] { _guardar_fiscal(); });
    botones->addStretch();
    botones->addWidget(probar);
    botones->addWidget(guardar);
    v->addLayout(botones);
    v->addStretch();
}

QString PaginaFiscal::titulo() const { return QStringLiteral("Facturación electrónica"); }

QWidget* PaginaFiscal::campo_inicial() const { return activo_check_; }

void PaginaFiscal::cargar(const ConfigMap& config) {
    const fiscal::TextosFiscales t = fiscal::textos_fiscales(config);
    activo_check_->setChecked(t.activo);
    cuit_entry_->setText(t.cuit);
    punto_venta_entry_->setText(t.punto_venta);
    const int condicion = condicion_combo_->findText(t.condicion_emisor);
    // findText gives -1 for a text that is not in the list; the first item is then selected
    // instead of leaving the combo blank.
    condicion_combo_->setCurrentIndex(condicion < 0 ? 0 : condicion);
    // Only the exact value "produccion" selects production; anything else falls back to testing.
    ambiente_combo_->setCurrentIndex(t.ambiente == QLatin1String("produccion") ? 1 : 0);
    certificado_entry_->setText(t.certificado);
    clave_entry_->setText(t.clave);
    // Called explicitly because setText emits no signal when the path is unchanged, while the file
    // behind that path may have been replaced since.
    mostrar_certificado();
}

// Gives the contents as they stand in the widgets, with no trimming or checking. The environment
// comes from the item data, so it is "homologacion" or "produccion" and not the visible label.
fiscal::TextosFiscales PaginaFiscal::textos() const {
    fiscal::TextosFiscales t;
    t.activo = activo_check_->isChecked();
    t.cuit = cuit_entry_->text();
    t.punto_venta = punto_venta_entry_->text();
    t.condicion_emisor = condicion_combo_->currentText();
    t.ambiente = ambiente_combo_->currentData().toString();
    t.certificado = certificado_entry_->text();
    t.clave = clave_entry_->text();
    return t;
}

void PaginaFiscal::mostrar_certificado() {
    // Trimmed, so a path of blanks alone clears the label and no description is asked for.
    const QString ruta = certificado_entry_->text().trimmed();
    certificado_label_->setText(ruta.isEmpty() ? QString() : fiscal::describir_certificado(ruta));
}

void PaginaFiscal::_elegir_archivo(QLineEdit* campo, const QString& titulo) {
    const QString ruta = ctx_.prompts.open_file(
        this, titulo, {QStringLiteral("Archivos PEM (*.pem *.crt *.key)"), QStringLiteral("Todos los archivos (*)")});
    // An empty path leaves the field as it was, so cancelling does not wipe an earlier choice.
    if (ruta.isEmpty()) return;
    // For the certificate this also refreshes its description, through textChanged. Nothing is
    // stored until the user saves.
    campo->setText(ruta);
    campo->setFocus();
}

bool PaginaFiscal::_guardar_fiscal() {
    return guardar_y_avisar([this] { fiscal::guardar_ajustes_fiscales(ctx_.db, textos()); },
                            activo_check_->isChecked()
                                ? QStringLiteral("Facturación electrónica activada. Las próximas ventas se "
                                                 "autorizarán con ARCA.")
                                : QStringLiteral("Datos de facturación electrónica guardados (desactivada)."));
}

bool PaginaFiscal::_probar_conexion() {
    // The settings as typed, with the stored addresses (a test server, a proxy).
    ConfigMap config = cargar_config(ctx_.db);
    const fiscal::TextosFiscales t = textos();
    // These five replace the stored values in the local map only; this method does not write the
    // map back. Other keys keep what cargar_config returned.
    config[QStringLiteral("fiscal_cuit")] = t.cuit;
    config[QStringLiteral("fiscal_punto_venta")] = t.punto_venta;
    config[QStringLiteral("fiscal_ambiente")] = t.ambiente;
    config[QStringLiteral("fiscal_cert_path")] = t.certificado;
    config[QStringLiteral("fiscal_key_path")] = t.clave;
    // Built outside the try because the message at the end names the server from it.
    const fiscal::AjustesFiscales ajustes = fiscal::ajustes_fiscales(config);
    try {
        // Declared first, so it is destroyed last: the wait cursor covers building the
        // Autorizador, the test and its cleanup, and is gone before a box opens.
        CursorOcupado ocupado;
        fiscal::Autorizador autorizador(ctx_.db, ajustes);
        autorizador.probar_conexion();
    } catch (const fiscal::ErrorFiscal& e) {
        ctx_.prompts.error(this, QStringLiteral("Sin conexión con ARCA"), e.mensaje());
        return false;
    } catch (const fiscal::FallaArca& e) {
        ctx_.prompts.error(this, QStringLiteral("Sin conexión con ARCA"), e.mensaje());
        return false;
    }
    ctx_.prompts.info(this, QStringLiteral("Conexión con ARCA"),
                      QStringLiteral("ARCA responde en %1.").arg(QUrl(ajustes.direcciones.wsfe).host()));
    return true;
}

}  // namespace pos
