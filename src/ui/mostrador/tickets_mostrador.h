#pragma once
// The counter's tickets: a recorded sale's or credit note's ticket issued as the settings say,
// the box when one did not print ("Reimprimir" until it prints or the cashier closes it), and
// Ctrl+R's reprint of the last one. It remembers the last voucher this till issued a ticket for.

#include "core/base/app_paths.h"
#include "core/base/configuracion.h"
#include "core/impresion/emision.h"

#include <QString>

#include <optional>

class QWidget;

namespace pos {

class Db;
class OsServices;
class Prompts;
struct VentaRegistrada;

class TicketsMostrador {
public:
    // `config` is the counter's, read again in place when the settings change.
    TicketsMostrador(Db& db, const ConfigMap& config, const AppPaths& paths, OsServices& os, Prompts& prompts,
                     QWidget* ventana);

    // The first ticket of a voucher just recorded; `registrado` names it in the box
    // ("La venta", "La nota de crédito"). Never undoes the voucher.
    void emitir(const VentaRegistrada& venta, const QString& cajero,
                const QString& registrado = QStringLiteral("La venta"));
    // Ctrl+R: a copy of the last voucher this till issued (the register's last sale after a start).
    void reimprimir_ultimo();
    // A copy of any voucher (a customer's history); who may ask it is the caller's to check.
    void reimprimir(int venta_id);
    std::optional<int> ultimo() const { return ultimo_; }

private:
    void avisar_si_no_se_imprimio(TicketEmitido emitido, const QString& registrado, bool primera);

    Db& db_;
    const ConfigMap& config_;
    AppPaths paths_;
    OsServices& os_;
    Prompts& prompts_;
    QWidget* ventana_;
    std::optional<int> ultimo_;
};

}  // namespace pos
