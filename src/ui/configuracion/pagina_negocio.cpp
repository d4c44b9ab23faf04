#include "ui/configuracion/pagina_negocio.h"
#include "core/base/claves.h"

#include "core/base/log.h"
#include "ui/comun/estilos.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

PaginaNegocio::PaginaNegocio(const Contexto& ctx) : PaginaConfiguracion(ctx) {
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(10);
    const struct {
        const char* rotulo;
        const char* nombre;
        QString DatosNegocio::*dato;
        QLatin1String clave;
    } filas[] = {
        {"Nombre del comercio:", "nombre_entry", &DatosNegocio::nombre_negocio, clave::NOMBRE_NEGOCIO},
        {"CUIT:", "cuit_entry", &DatosNegocio::cuit_negocio, clave::CUIT_NEGOCIO},
        {"Domicilio:", "direccion_entry", &DatosNegocio::direccion_negocio, clave::DIRECCION_NEGOCIO},
        {"Teléfono:", "telefono_entry", &DatosNegocio::telefono_negocio, clave::TELEFONO_NEGOCIO},
        {"Símbolo de moneda:", "moneda_entry", &DatosNegocio::moneda, clave::MONEDA},
        {"Billetes y monedas (arqueo):", "denominaciones_entry", &DatosNegocio::denominaciones, clave::DENOMINACIONES},
    };
    for (const auto& f : filas) {
        const int r = g->rowCount();
        auto* rotulo = etiqueta(QString::fromUtf8(f.rotulo), fuente(10));
        QLineEdit* campo = entrada({}, 48);
        campo->setObjectName(QLatin1String(f.nombre));
        rotulo->setBuddy(campo);
        g->addWidget(rotulo, r, 0);
        g->addWidget(campo, r, 1, Qt::AlignLeft);
        asociar(f.clave, campo);
        al_presionar_enter(campo, [this] { _guardar_negocio(); });
        campos_.emplace_back(campo, f.dato);
    }
    moneda_entry_ = campos_[4].first;
    const int r = g->rowCount();
    g->addWidget(etiqueta(QStringLiteral("Texto pie de ticket:"), fuente(10)), r, 0, Qt::AlignTop);
    pie_text_ = new QPlainTextEdit;
    pie_text_->setObjectName(QStringLiteral("pie_text"));
    pie_text_->setWordWrapMode(QTextOption::WordWrap);
    pie_text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    pie_text_->setTabChangesFocus(true);
    pie_text_->setFixedWidth(ancho_caracteres(pie_text_, 48));
    pie_text_->setFixedHeight(QFontMetrics(pie_text_->font()).lineSpacing() * 4 + 12);
    g->addWidget(pie_text_, r, 1, Qt::AlignLeft);
    g->setColumnStretch(2, 1);
    columna()->addLayout(g);

    auto* guardar = boton_accion(QStringLiteral("Guardar datos del negocio"));
    guardar->setObjectName(QStringLiteral("guardar_negocio_button"));
    connect(guardar, &QPushButton::clicked, this, [this] { _guardar_negocio(); });
    columna()->addWidget(guardar, 0, Qt::AlignRight);
    columna()->addStretch();
}

QString PaginaNegocio::titulo() const { return QStringLiteral("Negocio"); }

QWidget* PaginaNegocio::campo_inicial() const { return campos_.front().first; }

void PaginaNegocio::cargar(const ConfigMap& config) {
    const DatosNegocio d = datos_negocio(config);
    for (const auto& [campo, dato] : campos_) campo->setText(d.*dato);
    pie_text_->setPlainText(d.ticket_pie_pagina);
}

bool PaginaNegocio::_guardar_negocio() {
    DatosNegocio d;
    for (const auto& [campo, dato] : campos_) d.*dato = campo->text();
    d.ticket_pie_pagina = pie_text_->toPlainText();
    return guardar_y_avisar(
        [&] {
            guardar_datos_negocio(ctx_.db, d);
            // The field shows the symbol as stored: an empty one is kept as "$".
            try {
                moneda_entry_->setText(simbolo_moneda(cargar_config(ctx_.db)));
            } catch (const std::exception& e) {
                log_line(QStringLiteral("[configuracion] releer la moneda: %1").arg(QString::fromUtf8(e.what())));
            }
        },
        QStringLiteral("Datos del negocio actualizados."));
}

}  // namespace pos
