#include "ui/configuracion/pagina_numeracion.h"

#include "core/configuracion/ajustes.h"
#include "core/ventas/comprobantes.h"
#include "ui/comun/estilos.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

PaginaNumeracion::PaginaNumeracion(const Contexto& ctx) : PaginaConfiguracion(ctx) {
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(15);
    const QStringList titulos = {QStringLiteral("Tipo"), QStringLiteral("Prefijo"), QStringLiteral("Próximo número")};
    for (int c = 0; c < titulos.size(); ++c) g->addWidget(etiqueta(titulos[c], fuente(10, true)), 0, c);
    for (size_t i = 0; i < TIPOS_CON_NUMERACION.size(); ++i) {
        const NumeracionComprobante& n = TIPOS_CON_NUMERACION[i];
        const int r = static_cast<int>(i) + 1;
        auto* prefijo = entrada({}, 8);
        auto* proximo = entrada({}, 12);
        prefijo->setObjectName(QStringLiteral("prefijo_entry_%1").arg(i));
        proximo->setObjectName(QStringLiteral("proximo_entry_%1").arg(i));
        for (QLineEdit* e : {prefijo, proximo}) {
            e->setAlignment(Qt::AlignCenter);
            al_presionar_enter(e, [this] { _guardar_numeracion(); });
        }
        g->addWidget(etiqueta(n.tipo, fuente(10)), r, 0);
        g->addWidget(prefijo, r, 1);
        g->addWidget(proximo, r, 2);
        prefijo_entries_.push_back(prefijo);
        proximo_entries_.push_back(proximo);
        asociar(n.clave_prefijo, prefijo);
        asociar(n.clave_proximo, proximo);
    }
    g->setColumnStretch(3, 1);
    columna()->addLayout(g);
    columna()->addWidget(
        nota(QStringLiteral("El «próximo número» es el punto de partida. El sistema nunca\n"
                            "reutiliza un número: si ya existen comprobantes de ese tipo,\n"
                            "continúa desde el último emitido.")));
    auto* guardar = boton_accion(QStringLiteral("Guardar numeración"));
    guardar->setObjectName(QStringLiteral("guardar_numeracion_button"));
    connect(guardar, &QPushButton::clicked, this, [this] { _guardar_numeracion(); });
    columna()->addWidget(guardar, 0, Qt::AlignRight);
    columna()->addStretch();
}

QString PaginaNumeracion::titulo() const { return QStringLiteral("Numeración"); }

QWidget* PaginaNumeracion::campo_inicial() const {
    return prefijo_entries_.empty() ? nullptr : prefijo_entries_.front();
}

void PaginaNumeracion::cargar(const ConfigMap& config) {
    const std::vector<NumeracionIngresada> guardada = numeracion_guardada(config);
    for (size_t i = 0; i < prefijo_entries_.size(); ++i) {
        prefijo_entries_[i]->setText(guardada[i].prefijo);
        proximo_entries_[i]->setText(guardada[i].proximo);
    }
}

bool PaginaNumeracion::_guardar_numeracion() {
    std::vector<NumeracionIngresada> filas;
    for (size_t i = 0; i < prefijo_entries_.size(); ++i) {
        filas.push_back({prefijo_entries_[i]->text(), proximo_entries_[i]->text()});
    }
    return guardar_y_avisar(
        [&] {
            guardar_numeracion(ctx_.db, filas);
            // The fields show what was stored.
            for (size_t i = 0; i < prefijo_entries_.size(); ++i) {
                prefijo_entries_[i]->setText(prefijo_entries_[i]->text().trimmed().toUpper());
                proximo_entries_[i]->setText(QString::number(proximo_entries_[i]->text().trimmed().toLongLong()));
            }
        },
        QStringLiteral("Numeración de comprobantes actualizada."));
}

}  // namespace pos
