#pragma once
// Every call out to the operating system goes through here, so tests can
// replace it with a recording fake.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QSysInfo>

namespace pos {

class OsServices {
public:
    virtual ~OsServices() = default;
    // Opens a file with the desktop's default application. False on failure.
    virtual bool abrir_archivo(const QString& ruta) = 0;
    // Sends a text file to the default printer (lpr). False on a non-zero exit.
    virtual bool imprimir_texto(const QString& ruta, QString* error = nullptr) = 0;
    // Names of the installed printers.
    virtual QStringList listar_impresoras() = 0;
    // Raw bytes to the receipt printer: a CUPS queue's name, or "host:puerto". Empty
    // when they were printed, else the reason. `pedir_estado`: a network printer is asked
    // afterwards whether it could print (a ticket); a drawer's pulse does not ask.
    virtual QString enviar_a_impresora(const QString& destino, const QByteArray& bytes, bool pedir_estado) = 0;
    // The name this till goes by in the shop's database (its machine's name): the cart being
    // typed and the parked sales are kept under it.
    virtual QString nombre_terminal() {
        const QString nombre = QSysInfo::machineHostName().trimmed();
        return nombre.isEmpty() ? QStringLiteral("caja") : nombre;
    }
};

}  // namespace pos
