#pragma once
#include "core/base/os_services.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace pos::test {

// Records what the program asked of the operating system.
class FakeOsServices : public OsServices {
public:
    QStringList abiertos;
    QStringList impresos;
    bool abrir_falla = false;
    bool imprimir_falla = false;
    QStringList impresoras{QStringLiteral("Termica 80mm")};

    bool abrir_archivo(const QString& ruta) override {
        abiertos << ruta;
        return !abrir_falla;
    }
    bool imprimir_texto(const QString& ruta, QString* error) override {
        impresos << ruta;
        if (imprimir_falla && error) *error = QStringLiteral("lpr: error de prueba");
        return !imprimir_falla;
    }
    QStringList listar_impresoras() override { return impresoras; }
    // What reached the receipt printer: (destination, bytes).
    std::vector<std::pair<QString, QByteArray>> enviados;
    std::vector<bool> con_estado;  // whether each send asked the printer its status
    QString motivo_impresora;      // empty: printed
    QString enviar_a_impresora(const QString& destino, const QByteArray& bytes, bool pedir_estado) override {
        enviados.emplace_back(destino, bytes);
        con_estado.push_back(pedir_estado);
        return motivo_impresora;
    }
    QString terminal = QStringLiteral("caja-1");
    QString nombre_terminal() override { return terminal; }
};

}  // namespace pos::test
