/*
 * Builds the settings page that shows where the database and the shop's folder are, and copies the
 * database on request. The constructor reads the paths and the kind of database once, so the
 * labels keep what held when the page was built. The button runs _hacer_backup, which checks for a
 * database, asks for a folder, copies and reports, in that order, and leaves at the first step
 * that gives nothing.
 */
#include "ui/configuracion/pagina_backup.h"

#include "core/base/db.h"
#include "core/base/respaldo.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

PaginaBackup::PaginaBackup(const Contexto& ctx) : PaginaConfiguracion(ctx) {
    auto* v = columna();
    v->addWidget(etiqueta(QStringLiteral("Base de datos actual:"), fuente(10, true)));
    // An empty path shows as a dash, so the heading above it is not followed by a blank line.
    const QString ruta = ctx_.db.ruta();
    auto* db_path_label =
        etiqueta(ruta.isEmpty() ? QStringLiteral("—") : ruta, fuente(9, false, true), QStringLiteral("#4A5568"));
    db_path_label->setObjectName(QStringLiteral("db_path_label"));
    db_path_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    db_path_label->setWordWrap(true);
    v->addWidget(db_path_label);
    v->addSpacing(6);
    v->addWidget(
        etiqueta(QStringLiteral("Carpeta de la tienda (tickets, cierres, etiquetas, registro):"), fuente(10, true)));
    auto* carpeta_tienda_label =
        etiqueta(QDir::toNativeSeparators(ctx_.paths.app_dir), fuente(9, false, true), QStringLiteral("#4A5568"));
    carpeta_tienda_label->setObjectName(QStringLiteral("carpeta_tienda_label"));
    carpeta_tienda_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    carpeta_tienda_label->setWordWrap(true);
    v->addWidget(carpeta_tienda_label);
    v->addSpacing(10);
    // A shop on a server is copied by PostgreSQL's own pg_dump, into a file of its format.
    v->addWidget(etiqueta(ctx_.db.en_servidor()
                              ? QStringLiteral("Genera una copia de la base de datos del servidor (pg_dump) en la "
                                               "carpeta que elijas.\nEl archivo se nombra pos_backup_AAAAMMDD.dump.")
                              : QStringLiteral("Genera una copia de la base de datos en la carpeta que elijas.\n"
                                               "El archivo se nombra pos_backup_AAAAMMDD.db."),
                          fuente(10)));
    v->addSpacing(10);
    backup_button_ = boton_accion(QStringLiteral("Hacer backup…"), QStringLiteral("accent"));
    backup_button_->setObjectName(QStringLiteral("backup_button"));
    connect(backup_button_, &QPushButton::clicked, this, [this] { _hacer_backup(); });
    v->addWidget(backup_button_, 0, Qt::AlignLeft);
    v->addStretch();
}

QString PaginaBackup::titulo() const { return QStringLiteral("Backup"); }

QWidget* PaginaBackup::campo_inicial() const { return backup_button_; }

std::optional<QString> PaginaBackup::_hacer_backup() {
    // Checked before the folder is asked for, so that nobody chooses a folder for a copy that
    // cannot be made.
    if (!hay_base_para_respaldar(ctx_.db)) {
        ctx_.prompts.error(this, QStringLiteral("Error"),
                           QStringLiteral("No se encontró el archivo de base de datos."));
        return std::nullopt;
    }
    const QString carpeta = ctx_.prompts.choose_folder(this, QStringLiteral("Elegir carpeta para el backup"));
    // An empty path counts as a cancelled choice: no box, and no value for the caller.
    if (carpeta.isEmpty()) return std::nullopt;
    // Declared outside the try because the confirmation at the end still needs it.
    QString destino;
    try {
        // Its scope is the try block alone. The destructor runs on success and, through unwinding,
        // before the catch body, so the wait cursor is gone by the time either box opens.
        CursorOcupado ocupado;
        destino = hacer_respaldo(ctx_.db, carpeta);
    } catch (const std::exception& e) {
        ctx_.prompts.error(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo crear el backup:\n%1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    ctx_.prompts.info(this, QStringLiteral("Backup realizado"), QStringLiteral("Copia guardada en:\n%1").arg(destino));
    return destino;
}

}  // namespace pos
