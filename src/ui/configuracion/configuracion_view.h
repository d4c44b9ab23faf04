#pragma once
// The supervisor's settings window: one tab per page (business data, printer and ticket
// width, voucher numbering, the counter's departments, the key card, the backup, the
// scale's labels). Each page stores its own settings; the window holds the tabs and
// tells the counter when something was stored and when it closes.

#include "ui/comun/contexto.h"

#include <QWidget>

#include <functional>
#include <vector>

class QTabWidget;

namespace pos {

class PaginaConfiguracion;

// Tabs, in the order they appear. Their indexes are fixed: a tab added later goes after these.
inline constexpr int TAB_NEGOCIO = 0;
inline constexpr int TAB_IMPRESORA = 1;
inline constexpr int TAB_NUMERACION = 2;
inline constexpr int TAB_DEPARTAMENTOS = 3;
inline constexpr int TAB_TECLAS = 4;
inline constexpr int TAB_BACKUP = 5;
inline constexpr int TAB_BALANZA = 6;
inline constexpr int TAB_FISCAL = 7;

class ConfiguracionWindow : public QWidget {
    Q_OBJECT
public:
    // `al_guardar`: runs after each stored settings tab, so the counter's cached settings follow.
    // `al_cerrar`: runs when the window closes (the counter reloads settings and department buttons).
    ConfiguracionWindow(QWidget* parent, const Contexto& ctx, int tab_inicial = TAB_NEGOCIO,
                        std::function<void()> al_guardar = {}, std::function<void()> al_cerrar = {});

    // The pages, one per tab, in tab order.
    const std::vector<PaginaConfiguracion*>& paginas() const { return paginas_; }

    QTabWidget* notebook = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void enfocar_tab(int indice);

    std::vector<PaginaConfiguracion*> paginas_;
    std::function<void()> al_guardar_;
    std::function<void()> al_cerrar_;
};

}  // namespace pos
