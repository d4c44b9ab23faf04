#pragma once
// "Ventas en espera": the sales this till put aside, to bring one back to the counter
// (Enter) or drop it (Supr, asked first).

#include "core/ventas/ventas_en_espera.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QWidget>

#include <functional>

class QTreeView;

namespace pos {

class VentasEnEsperaWindow : public QWidget {
    Q_OBJECT
public:
    // `retomar`: brings the chosen parked sale to the counter; true when it did.
    VentasEnEsperaWindow(QWidget* parent, const Contexto& ctx, const QString& terminal,
                         std::function<bool(int id)> retomar);
    void cargar();
    bool retomar_elegida();
    void descartar_elegida();

    QTreeView* lista = nullptr;
    TablaModelo<VentaEnEspera>* modelo = nullptr;

private:
    Contexto ctx_;
    QString terminal_;
    std::function<bool(int)> retomar_;
};

}  // namespace pos
