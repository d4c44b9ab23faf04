#include "ui/configuracion/pagina_teclas.h"

#include "ui/comun/estilos.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pos {

PaginaTeclas::PaginaTeclas(const Contexto& ctx) : PaginaConfiguracion(ctx) {
    columna()->addWidget(etiqueta(QStringLiteral("Referencia de teclas rápidas del POS"), fuente(11, true)));
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(12);
    g->setVerticalSpacing(5);
    const char* const filas[][2] = {
        {"F2", "Cobrar"},     {"F3", "Buscar artículo"},      {"F4", "Nueva venta"},
        {"F5", "Ver precio"}, {"F6", "Gestión de artículos"}, {"F7", "Descuento"},
        {"F8", "Recargo"},    {"F9", "Quitar ítem"},          {"Esc", "Volver al código de barras"},
    };
    int r = 0;
    for (const auto& f : filas) {
        auto* tecla = etiqueta(QString::fromUtf8(f[0]), fuente(11, true, true));
        tecla->setAlignment(Qt::AlignCenter);
        tecla->setStyleSheet(
            QStringLiteral("color: white; background: %1; padding: 2px;").arg(ctx_.color("primary").name()));
        tecla->setFixedWidth(QFontMetrics(tecla->font()).horizontalAdvance(QLatin1Char('0')) * 6 + 8);
        g->addWidget(tecla, r, 0);
        g->addWidget(etiqueta(QString::fromUtf8(f[1]), fuente(11)), r, 1);
        ++r;
    }
    g->setColumnStretch(2, 1);
    columna()->addLayout(g);
    columna()->addStretch();
}

QString PaginaTeclas::titulo() const { return QStringLiteral("Teclas"); }

}  // namespace pos
