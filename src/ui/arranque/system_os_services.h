#pragma once
// The real operating system behind OsServices: the desktop's opener, lpr, CUPS.

#include "core/base/os_services.h"

namespace pos {

class SystemOsServices : public OsServices {
public:
    bool abrir_archivo(const QString& ruta) override;
    bool imprimir_texto(const QString& ruta, QString* error = nullptr) override;
    QStringList listar_impresoras() override;
    QString enviar_a_impresora(const QString& destino, const QByteArray& bytes, bool pedir_estado) override;
};

}  // namespace pos
