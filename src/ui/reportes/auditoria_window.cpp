/*
 * Builds the audit window and runs its query. The constructor lays out filters, table and footer
 * and then loads the first result; the button and Enter in a text line load again. Each load turns
 * the widgets into a filter through filtro(), reads the matching events into the table model and
 * updates the count. The model is the shared state: the table shows it and the export writes its
 * rows without querying again.
 */
#include "ui/reportes/auditoria_window.h"
#include "ui/reportes/campo_fecha.h"

#include "core/base/formato.h"
#include "core/caja/caja.h"
#include "core/reportes/reportes.h"
#include "ui/comun/acciones.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"
#include "ui/comun/vista_tabla.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Auditoría");

// A cashier acting alone gives just the name; with an approver it gives "Ana (autorizó Luis)". The
// two-argument arg() substitutes in one pass, so a "%2" inside the first name is not replaced.
QString quien(const EventoAuditado& e) {
    return e.aprobo.isEmpty() ? e.cajero : QStringLiteral("%1 (autorizó %2)").arg(e.cajero, e.aprobo);
}

}  // namespace

AuditoriaWindow::AuditoriaWindow(QWidget* parent, const Contexto& ctx) : ctx_(ctx) {
    preparar_ventana_hija(this, parent, TITULO, 1000, 560);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("AUDITORÍA"), fuente(12, true), ctx_.color("primary").name()));

    const QDate hoy = QDate::currentDate();
    // Six days back plus today covers seven calendar dates: on the 10th the range starts on the
    // 4th.
    desde_ = campo_fecha(hoy.addDays(-6), QStringLiteral("desde"));
    hasta_ = campo_fecha(hoy, QStringLiteral("hasta"));
    cajero_ = new QComboBox;
    cajero_->setObjectName(QStringLiteral("cajero"));
    // Added without item data, so currentData() is invalid for it and filtro() leaves the cashier
    // unset. The cashiers below carry their id as data.
    cajero_->addItem(QStringLiteral("Todos"));
    accion_ = new QComboBox;
    accion_->setObjectName(QStringLiteral("accion"));
    // Also without data, which filtro() turns into an empty action.
    accion_->addItem(QStringLiteral("Todas"));
    // Both lists share one try: if reading the cashiers fails, the actions are not read either.
    // The window still opens with the entries added so far.
    try {
        for (const Cajero& c : listar_cajeros(ctx_.db)) cajero_->addItem(c.nombre, c.id);
        for (const QString& a : acciones_auditadas(ctx_.db)) accion_->addItem(a, a);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudieron leer los filtros"), e);
    }
    texto_ = new QLineEdit;
    texto_->setObjectName(QStringLiteral("texto"));
    texto_->setPlaceholderText(QStringLiteral("detalle, valores o nombres"));
    auto* consultar = boton(QStringLiteral("&Consultar"));
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(rotulo_de(QStringLiteral("&Desde:"), desde_));
    filtros->addWidget(desde_);
    filtros->addWidget(rotulo_de(QStringLiteral("&Hasta:"), hasta_));
    filtros->addWidget(hasta_);
    filtros->addWidget(rotulo_de(QStringLiteral("Ca&jero:"), cajero_));
    filtros->addWidget(cajero_);
    filtros->addWidget(rotulo_de(QStringLiteral("&Acción:"), accion_));
    filtros->addWidget(accion_);
    filtros->addWidget(rotulo_de(QStringLiteral("&Texto:"), texto_));
    filtros->addWidget(texto_, 1);
    filtros->addWidget(consultar);
    v->addLayout(filtros);

    using E = EventoAuditado;
    // The cashier column folds in the approver through quien(); the CSV keeps the two in separate
    // columns.
    modelo_ = new TablaModelo<E>(
        {
            {QStringLiteral("Fecha"), [](const E& e) { return e.fecha; }, Qt::AlignLeft, 140},
            {QStringLiteral("Terminal"), [](const E& e) { return e.terminal; }, Qt::AlignLeft, 90},
            {QStringLiteral("Cajero"), [](const E& e) { return quien(e); }, Qt::AlignLeft, 150},
            {QStringLiteral("Acción"), [](const E& e) { return e.accion; }, Qt::AlignLeft, 110},
            {QStringLiteral("Detalle"), [](const E& e) { return e.detalle; }, Qt::AlignLeft, 300, true},
            {QStringLiteral("Antes"), [](const E& e) { return e.antes; }, Qt::AlignRight, 80},
            {QStringLiteral("Después"), [](const E& e) { return e.despues; }, Qt::AlignRight, 80},
        },
        this);
    lista_ = nueva_vista_tabla();
    lista_->setObjectName(QStringLiteral("eventos"));
    mostrar_modelo(lista_, modelo_);
    v->addWidget(lista_, 1);

    auto* pie = new QHBoxLayout;
    cuenta_ = etiqueta({}, fuente(10));
    auto* cerrar = boton(QStringLiteral("Cerrar [Esc]"), QStringLiteral("danger"));
    auto* exportar_csv = boton(QStringLiteral("E&xportar CSV"), QStringLiteral("control"));
    pie->addWidget(cerrar);
    pie->addWidget(cuenta_, 1);
    pie->addWidget(exportar_csv);
    v->addLayout(pie);

    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(consultar, &QPushButton::clicked, this, [this] { cargar(); });
    connect(exportar_csv, &QPushButton::clicked, this, [this] { exportar(); });
    // The two combos are not connected, so changing a cashier or an action takes effect at the
    // next query.
    for (QLineEdit* campo : {desde_, hasta_, texto_}) al_presionar_enter(campo, [this] { cargar(); });
    // Must come after the model and the count label are created, because cargar() writes to both.
    cargar();
    texto_->setFocus();
}

// Reads the widgets into a filter, or returns nothing once the user has been told what is wrong
// with the dates, so callers need no message of their own.
std::optional<FiltroAuditoria> AuditoriaWindow::filtro() {
    const LecturaRango lectura = _leer_rango(desde_->text(), hasta_->text());
    if (!lectura.rango) {
        ctx_.prompts.warning(this, lectura.titulo_error, lectura.texto_error);
        return std::nullopt;
    }
    FiltroAuditoria f;
    f.desde = lectura.rango->desde;
    f.hasta = lectura.rango->hasta;
    // Converting invalid data with toInt() would yield 0 and ask for a cashier with that id, hence
    // the test.
    if (cajero_->currentData().isValid()) f.cajero_id = cajero_->currentData().toInt();
    f.accion = accion_->currentData().toString();
    f.texto = texto_->text();
    return f;
}

// When the dates are rejected or the read throws, it returns before touching the model or the
// count, so the previous result stays on screen.
bool AuditoriaWindow::cargar() {
    const auto f = filtro();
    if (!f) return false;
    try {
        // Its scope ends with the try block, so it is already destroyed when the handler shows the
        // error box.
        CursorEspera espera;
        modelo_->set_filas(eventos_auditados(ctx_.db, *f));
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudieron leer los eventos"), e);
        return false;
    }
    // Reaching the limit is taken as a sign that older events may be left out. With a limit of
    // 500, 499 rows give the plain count and 500 give the advice to narrow the search, even if
    // exactly 500 exist.
    const auto n = modelo_->filas().size();
    cuenta_->setText(
        n >= static_cast<size_t>(f->limite)
            ? QStringLiteral("Se muestran los %1 eventos más recientes: acotá las fechas o el texto.").arg(n)
            : QStringLiteral("%1 evento(s)").arg(n));
    return true;
}

void AuditoriaWindow::exportar() {
    if (modelo_->filas().empty()) {
        ctx_.prompts.info(this, TITULO, QStringLiteral("No hay eventos para exportar."));
        return;
    }
    // The year-month-day stamp makes the suggested names sort by date.
    exportar_a_csv(
        ctx_.prompts, this,
        QStringLiteral("auditoria_%1.csv").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))),
        [this] {
            // Rows come from the last load, so filters edited since then do not change the export.
            // An event without an object id gets an empty cell there.
            std::vector<QStringList> filas;
            for (const EventoAuditado& e : modelo_->filas())
                filas.push_back({e.fecha, e.terminal, e.cajero, e.aprobo, e.accion, e.objeto,
                                 e.objeto_id ? QString::number(*e.objeto_id) : QString(), e.detalle, e.antes,
                                 e.despues});
            // The ten headings must keep the order of the ten values pushed above, since they are
            // matched by position.
            return texto_csv({QStringLiteral("fecha"), QStringLiteral("terminal"), QStringLiteral("cajero"),
                              QStringLiteral("autorizo"), QStringLiteral("accion"), QStringLiteral("objeto"),
                              QStringLiteral("objeto_id"), QStringLiteral("detalle"), QStringLiteral("antes"),
                              QStringLiteral("despues")},
                             filas);
        },
        QStringLiteral("Auditoría exportada a"));
}

}  // namespace pos
