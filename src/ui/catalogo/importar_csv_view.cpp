/*
 * Lets the user save a CSV template or choose a CSV file and import its articles, with the outcome
 * shown in a text area and a message box. An import goes through fixed steps: authorisation,
 * choice of file, reading the text, then the database work under a busy guard. Failures in that
 * work are gathered into one message and shown after the guard has ended. When there is a result,
 * its summary is shown first, then the caller's callback runs, and last comes a box chosen by the
 * counts.
 */
#include "ui/catalogo/importar_csv_view.h"

#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/log.h"
#include "core/catalogo/csv_import.h"
#include "ui/catalogo/articulos_view.h"
#include "ui/comun/autorizacion.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace pos {

namespace {

// The window shows this text but checks none of it: the chosen file goes to importar_csv_utf8 as
// it is. A change in the columns accepted there has to be repeated here by hand.
const char* const INSTRUCCIONES =
    "El archivo debe estar separado por punto y coma (;) y codificado en UTF-8.\n"
    "La primera fila son los encabezados (no importa el orden ni las mayúsculas).\n"
    "\n"
    "Columnas obligatorias: codigo_barras, descripcion, precio_unitario (o precio_venta).\n"
    "Opcionales: codigo, precio_costo (o costo), stock, stock_minimo, precio_lista2,\n"
    "precio_lista3, fecha_vencimiento (AAAA-MM-DD), departamento, proveedor, iva.\n"
    "\n"
    "Si el código de barras ya existe, el artículo se actualiza; una celda vacía deja\n"
    "el dato que tenía. Un artículo nuevo sin código toma su código de barras como\n"
    "código. Los departamentos y proveedores nuevos se crean automáticamente.";

// "*" rather than "*.*": a file saved without an extension must still be listed.
QStringList filtros_csv() { return {QStringLiteral("Archivos CSV (*.csv)"), QStringLiteral("Todos los archivos (*)")}; }

// A focused button also answers Enter, not only the space bar.
void enter_pulsa(QPushButton* b) {
    // A disabled button ignores Enter, as importar_button does while an import runs.
    al_presionar_enter(b, [b] {
        if (b->isEnabled()) b->click();
    });
}

}  // namespace

ImportarCSVWindow::ImportarCSVWindow(QWidget* parent, const Contexto& ctx, std::function<void()> despues_de_importar)
    : QWidget(parent), ctx_(ctx), despues_de_importar_(std::move(despues_de_importar)) {
    preparar_ventana_hija(this, parent, QStringLiteral("Importar artículos desde CSV"), 640, 560);
    setMinimumSize(560, 480);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 12);
    v->addWidget(banda_titulo(QStringLiteral("I M P O R T A R   C S V"), 50, 14, ctx_.colors));

    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(16, 8, 16, 0);
    v->addLayout(cuerpo, 1);

    auto* formato = new QGroupBox(QStringLiteral("Formato esperado"));
    auto* vf = new QVBoxLayout(formato);
    instrucciones_label = new QLabel(QString::fromUtf8(INSTRUCCIONES));
    instrucciones_label->setFont(fuente(9));
    instrucciones_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    instrucciones_label->setTextFormat(Qt::PlainText);
    vf->addWidget(instrucciones_label);
    cuerpo->addWidget(formato);

    auto* acciones = new QHBoxLayout;
    plantilla_button = boton(QStringLiteral("Descargar plantilla…"), QStringLiteral("control"));
    importar_button = boton(QStringLiteral("Elegir archivo e importar…"));
    acciones->addWidget(plantilla_button);
    acciones->addWidget(importar_button);
    acciones->addStretch();
    cuerpo->addLayout(acciones);

    auto* resultado = new QGroupBox(QStringLiteral("Resultado"));
    auto* vr = new QVBoxLayout(resultado);
    resultado_text = new QPlainTextEdit;
    resultado_text->setReadOnly(true);
    resultado_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    resultado_text->setFont(fuente(9, false, true));
    resultado_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    resultado_text->setTabChangesFocus(true);
    {
        // Room for ten lines of the font set above, plus the margins and frame at top and bottom.
        // With a line spacing of 14, a document margin of 4 and a frame of 1, that is 140 + 8 + 2
        // = 150 pixels.
        const QFontMetrics fm(resultado_text->font());
        const int margenes =
            static_cast<int>(2 * resultado_text->document()->documentMargin()) + 2 * resultado_text->frameWidth();
        resultado_text->setMinimumHeight(10 * fm.lineSpacing() + margenes);
    }
    vr->addWidget(resultado_text);
    cuerpo->addWidget(resultado, 1);

    auto* pie = new QHBoxLayout;
    pie->setContentsMargins(16, 0, 16, 0);
    cerrar_button = boton(QStringLiteral("Cerrar"), QStringLiteral("danger"));
    pie->addStretch();
    pie->addWidget(cerrar_button);
    v->addLayout(pie);

    connect(plantilla_button, &QPushButton::clicked, this, &ImportarCSVWindow::descargar_plantilla);
    connect(importar_button, &QPushButton::clicked, this, [this] { elegir_e_importar(); });
    connect(cerrar_button, &QPushButton::clicked, this, &QWidget::close);
    for (QPushButton* b : {plantilla_button, importar_button, cerrar_button}) enter_pulsa(b);
    setTabOrder(plantilla_button, importar_button);
    setTabOrder(importar_button, resultado_text);
    setTabOrder(resultado_text, cerrar_button);

    importar_button->setFocus();
}

void ImportarCSVWindow::descargar_plantilla() {
    QString ruta = ctx_.prompts.save_file(this, QStringLiteral("Guardar plantilla CSV"),
                                          QStringLiteral("plantilla_articulos.csv"), filtros_csv());
    if (ruta.isEmpty()) return;
    // A name typed as "articulos" becomes "articulos.csv"; one that already has a suffix is left
    // as it is.
    if (QFileInfo(ruta).suffix().isEmpty()) ruta += QStringLiteral(".csv");
    try {
        guardar_plantilla_csv(ruta);
    } catch (const std::exception& e) {
        ctx_.prompts.error(this, QStringLiteral("Error al guardar"),
                           QStringLiteral("No se pudo guardar la plantilla:\n") + QString::fromUtf8(e.what()));
        return;
    }
    ctx_.prompts.info(this, QStringLiteral("Plantilla guardada"), QStringLiteral("Plantilla guardada en:\n") + ruta);
}

// Returns true when the import gave a result, even one with no articles or one that stopped
// halfway. It returns false when authorisation is not given, no file is chosen, the file cannot be
// read or the import fails as a whole.
bool ImportarCSVWindow::elegir_e_importar() {
    const auto autorizacion = autorizar(ctx_, this, Accion::editar_articulos);
    if (!autorizacion) return false;
    const QString ruta = ctx_.prompts.open_file(this, QStringLiteral("Elegir archivo CSV"), filtros_csv());
    if (ruta.isEmpty()) return false;

    QByteArray texto;
    try {
        texto = leer_archivo_csv_utf8(ruta);
    } catch (const ErrorLecturaCsv& e) {
        if (e.tipo() == ErrorLecturaCsv::Tipo::Codificacion) {
            ctx_.prompts.error(this, QString::fromUtf8(TITULO_CODIFICACION_INVALIDA),
                               QString::fromUtf8(TEXTO_CODIFICACION_INVALIDA));
        } else {
            ctx_.prompts.error(this, QStringLiteral("Error al leer"),
                               QStringLiteral("No se pudo leer el archivo:\n") + e.detalle());
        }
        return false;
    }

    // Both are declared outside the block so that they outlive it: the outcome is shown once the
    // wait cursor is gone and the button works again.
    ResultadoImport res;
    std::optional<QString> fallo;
    {
        Ocupado ocupado(this, importar_button);
        try {
            // This has to be a named object. It lives until the end of the try block and so covers
            // the import below; an unnamed temporary would be destroyed at its semicolon, before
            // the import began.
            const ConAprobacion aprobacion(ctx_.db, autorizacion->aprobo_id, autorizacion->aprobo);
            res = importar_csv_utf8(ctx_.db, std::move(texto));
        } catch (const ErrorImportCsv& e) {
            // Not logged, unlike the two cases below: the message is only shown to the user.
            fallo = e.mensaje();
        } catch (const DbError& e) {
            // Failed before its first unit of work (the catalogue could not be read): nothing written.
            log_line(QStringLiteral("[articulos] importar CSV: %1").arg(QString::fromUtf8(e.what())));
            fallo = texto_para_la_caja(e);
        } catch (const std::exception& e) {
            log_line(QStringLiteral("[articulos] importar CSV: %1").arg(QString::fromUtf8(e.what())));
            fallo = QString::fromUtf8(e.what());
        }
    }
    // Disabling the button pushed the keyboard focus on to the result area: give it
    // back, so Enter after the box picks the next file.
    importar_button->setFocus();
    if (fallo) {
        mostrar_fallo(*fallo);
        return false;
    }
    resultado_text->setPlainText(res.resumen_texto());

    // Runs after each import that gave a result, even if no article was stored. An exception from
    // it is only logged, because the import is already over and its outcome must still be reported
    // below.
    if (despues_de_importar_) {
        try {
            despues_de_importar_();
        } catch (const std::exception& e) {
            log_line(QStringLiteral("[articulos] después de importar: %1").arg(QString::fromUtf8(e.what())));
        }
    }

    const int procesados = res.total_procesados();
    const int con_error = static_cast<int>(res.errores.size());
    // Tested first, because an interrupted import may also have stored articles and would
    // otherwise be reported as finished. For the rest, 40 processed and no errors is complete, 40
    // processed and 3 errors is a warning, and 0 processed is "Sin cambios" whatever the number of
    // errors.
    if (res.interrumpida()) {
        ctx_.prompts.error(
            this, QStringLiteral("Importación interrumpida"),
            QStringLiteral("La importación se detuvo en la línea %1: %2.\n\nSe guardaron %3 artículos "
                           "de las filas anteriores. Importá el mismo archivo otra vez para completarla.")
                .arg(*res.interrumpida_en)
                .arg(res.motivo_interrupcion)
                .arg(procesados));
    } else if (procesados > 0 && con_error == 0) {
        ctx_.prompts.info(this, QStringLiteral("Importación completa"),
                          QStringLiteral("Se procesaron %1 artículos correctamente.").arg(procesados));
    } else if (procesados > 0) {
        ctx_.prompts.warning(
            this, QStringLiteral("Importación con observaciones"),
            QStringLiteral("Se procesaron %1 artículos. %2 fila(s) tuvieron errores (ver detalle en pantalla).")
                .arg(procesados)
                .arg(con_error));
    } else {
        ctx_.prompts.warning(
            this, QStringLiteral("Sin cambios"),
            QStringLiteral("No se importó ningún artículo. Revisá el detalle de errores en pantalla."));
    }
    return true;
}

// The message also goes into the result area, replacing the last summary, so it can still be read
// after the box is closed. Files that could not be read do not come through here and leave that
// area as it was.
void ImportarCSVWindow::mostrar_fallo(const QString& mensaje) {
    resultado_text->setPlainText(QStringLiteral("La importación no se realizó.\n\n") + mensaje);
    ctx_.prompts.error(this, QStringLiteral("No se pudo importar"), mensaje);
}

}  // namespace pos
