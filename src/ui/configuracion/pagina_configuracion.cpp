/*
 * Gives the settings pages their common frame: a margin with a column of widgets, rows of labelled
 * fields, and one way to store and report. Pages register each field under its setting key while
 * they are built; when a store throws DatoRechazado, the key it carries leads back to the field to
 * correct.
 */
#include "ui/configuracion/pagina_configuracion.h"

#include "core/configuracion/ajustes.h"
#include "ui/comun/acciones.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

PaginaConfiguracion::PaginaConfiguracion(const Contexto& ctx) : ctx_(ctx) {
    columna_ = new QVBoxLayout(this);
    columna_->setContentsMargins(20, 15, 20, 15);
    columna_->setSpacing(8);
}

void PaginaConfiguracion::cargar(const ConfigMap&) {}

void PaginaConfiguracion::asociar(const QString& clave, QWidget* campo) { campos_.insert(clave, campo); }

void PaginaConfiguracion::fila_de_campo(QGridLayout* grilla, const QString& rotulo, QWidget* campo, const char* nombre,
                                        const char* clave, QWidget* despues) {
    // Read once, before anything is added: the label makes the grid grow, and a second reading
    // would put the field one row lower.
    const int r = grilla->rowCount();
    auto* l = etiqueta(rotulo, fuente(10));
    l->setBuddy(campo);
    campo->setObjectName(QLatin1String(nombre));
    grilla->addWidget(l, r, 0);
    grilla->addWidget(campo, r, 1, Qt::AlignLeft);
    if (despues) grilla->addWidget(despues, r, 2, Qt::AlignLeft);
    asociar(QString::fromLatin1(clave), campo);
}

void PaginaConfiguracion::rechazar(const DatoRechazado& r) {
    ctx_.prompts.warning(this, r.titulo(), QString::fromUtf8(r.what()));
    // An unregistered key gives null, and then the warning is all that happens.
    if (QWidget* campo = campos_.value(r.clave())) {
        campo->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(campo)) e->selectAll();
    }
}

bool PaginaConfiguracion::guardar_y_avisar(const std::function<void()>& almacenar, const QString& mensaje) {
    try {
        almacenar();
    } catch (const DatoRechazado& r) {
        rechazar(r);
        return false;
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo guardar"), e);
        return false;
    }
    // Outside the try, so a failure in a listener is not reported as a failed save. Listeners
    // connected directly have run before the box opens.
    emit guardado();
    ctx_.prompts.info(this, QStringLiteral("Guardado"), mensaje);
    return true;
}

QLabel* PaginaConfiguracion::nota(const QString& texto) {
    return etiqueta(texto, fuente(9), QStringLiteral("#718096"));
}

QPushButton* PaginaConfiguracion::boton_accion(const QString& texto, const QString& estilo) {
    auto* b = boton(texto, estilo);
    b->setAutoDefault(true);
    return b;
}

QLineEdit* PaginaConfiguracion::entrada(const QString& valor, int caracteres) {
    auto* e = new QLineEdit(valor);
    // Sets the width only, not a length limit: an entry made for 4 characters still accepts more.
    e->setFixedWidth(ancho_caracteres(e, caracteres));
    return e;
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
// gives it on every way out, exceptions included.
PaginaConfiguracion::CursorOcupado::CursorOcupado() { QApplication::setOverrideCursor(Qt::WaitCursor); }
PaginaConfiguracion::CursorOcupado::~CursorOcupado() { QApplication::restoreOverrideCursor(); }

}  // namespace pos
