#include "ui/comun/acciones.h"

#include "core/base/db.h"
#include "core/base/log.h"
#include "ui/comun/prompts.h"

#include <QWidget>

namespace pos {

void informar_error(Prompts& prompts, QWidget* padre, const QString& titulo, const QString& prefijo,
                    const std::exception& e) {
    if (const auto* rechazo = dynamic_cast<const Rechazo*>(&e)) {
        prompts.error(padre, rechazo->titulo(), QString::fromUtf8(rechazo->what()));
        return;
    }
    const QString motivo = QString::fromUtf8(e.what());
    log_line(QStringLiteral("%1: %2").arg(titulo, motivo));
    prompts.error(padre, titulo, prefijo.isEmpty() ? motivo : QStringLiteral("%1: %2").arg(prefijo, motivo));
}

QWidget* abrir_ventana(Prompts& prompts, QWidget* padre, const QString& titulo_error,
                       const std::function<QWidget*()>& construir) {
    try {
        QWidget* w = construir();
        if (w) w->show();
        return w;
    } catch (const std::exception& e) {
        informar_error(prompts, padre, titulo_error, QStringLiteral("Ocurrió un error inesperado"), e);
        return nullptr;
    }
}

}  // namespace pos
