// The program's real calls out to the system, where a test can make them fail for sure.
#include "ui/arranque/system_os_services.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pos;

namespace {

// Sets an environment variable for the scope of a test, and puts the old value back.
struct Entorno {
    QByteArray nombre, antes;
    bool habia;
    Entorno(const char* n, const QByteArray& valor)
        : nombre(n), antes(qgetenv(n)), habia(qEnvironmentVariableIsSet(n)) {
        if (valor.isNull()) qunsetenv(n);
        else qputenv(n, valor);
    }
    ~Entorno() {
        if (habia) qputenv(nombre.constData(), antes);
        else qunsetenv(nombre.constData());
    }
};

}  // namespace

// A text ticket lpr cannot print (no printer chosen, no scheduler at that address): the
// cashier reads why in Spanish, never lpr's own English.
TEST(SistemaOperativo, APrintingFailureIsToldInSpanish) {
    QTemporaryDir dir;
    const QString ticket = dir.filePath(QStringLiteral("ticket.txt"));
    QFile f(ticket);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Ticket\n");
    f.close();
    const Entorno servidor("CUPS_SERVER", "127.0.0.1:1");
    const Entorno impresora("PRINTER", QByteArray());
    const Entorno destino("LPDEST", QByteArray());
    SystemOsServices os;
    QString error;
    EXPECT_FALSE(os.imprimir_texto(ticket, &error));
    if (QStandardPaths::findExecutable(QStringLiteral("lpr")).isEmpty()) {
        EXPECT_TRUE(error.startsWith(QString::fromUtf8("No se encontró el programa para imprimir")))
            << error.toStdString();
    } else {
        EXPECT_TRUE(error.startsWith(QString::fromUtf8("La computadora no tiene una impresora predeterminada")))
            << error.toStdString();
    }
    EXPECT_FALSE(error.contains(QStringLiteral("Error -"))) << error.toStdString();
}
