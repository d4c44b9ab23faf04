/*
 * Drives the reports window and its sales chart as a user would, by fields, buttons and keys, and
 * checks the rows, footers, prompts and CSV that come out. The fixture builds a counter for each
 * test, and sales and articles go straight into its database by SQL. A test normally inserts its
 * data first and then opens the window, because a tab queries when it first comes to the front and
 * later inserts stay unseen until it is queried again. Prompts are recorded rather than answered
 * by hand, so a reply has to be queued before the action that asks for it.
 */
#include "ui/reportes/reportes_view.h"
#include "core/base/db.h"
#include "core/reportes/vencimientos.h"
#include "mostrador.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

// Handed to the window by abrir(), so default dates, file names and "days ago" texts don't depend
// on the clock. Being mid-month, it also tells the default start, 01/05, from the default end,
// 14/05.
const QDate HOY(2025, 5, 14);

QString iso(const QDate& d) { return d.toString("yyyy-MM-dd"); }

struct ReportesUi : ::testing::Test {
    std::unique_ptr<Mostrador> m;
    int proveedor = 0;

    void SetUp() override { m = std::make_unique<Mostrador>(); }
    Db& db() { return m->w->conn(); }

    // Takes fecha as "yyyy-MM-dd hh:mm:ss". The receipt number is built from its last 8
    // characters, so "2025-05-14 08:15:00" gives "TF-08:15:00", and the same hour on two days
    // repeats the number. The total is also the subtotal and the cash paid.
    void venta(const QString& fecha, double total) {
        escribir_sql(db(),
                     "INSERT INTO ventas (fecha, tipo_comprobante, nro_comprobante, cliente_id, subtotal, total, "
                     "pago_efectivo) VALUES (?, 'TICKET FISCAL', ?, 1, ?, ?, ?)",
                     {fecha, "TF-" + fecha.right(8), total, total, total});
    }
    // Price 100 and cost 40 are fixed, and expected amounts are worked out from them. An empty
    // vence or a missing supplier is stored as NULL, not as empty text; the lists then show "Sin
    // proveedor".
    int articulo(const QString& codigo, const QString& descripcion, double stock, const QString& vence = {},
                 double minimo = 0, QVariant proveedor_id = {}) {
        escribir_sql(
            db(),
            "INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario, precio_costo, stock, "
            "stock_minimo, fecha_vencimiento, proveedor_id) VALUES (?, ?, ?, 100, 40, ?, ?, ?, ?)",
            {codigo, codigo, descripcion, stock, minimo, vence.isEmpty() ? QVariant() : QVariant(vence), proveedor_id});
        // Must be read before another insert on this connection replaces it.
        const int id = static_cast<int>(db().last_insert_id());
        return id;
    }
    // Without a tab the window opens on the first one. A given tab comes to the front and is
    // therefore already loaded when this returns.
    ReportesWindow* abrir(std::optional<int> tab = std::nullopt) {
        auto* r = new ReportesWindow(m->w.get(), m->w->contexto(), tab, HOY);
        r->show();
        return r;
    }
    // Cells as the screen shows them, with a decimal comma ("2,00"); the CSV export writes the
    // same figure with a point ("2.00"). Check the row count before asking for row i.
    static QStringList fila(ReportesWindow* r, int tab, int i) { return r->modelo(tab)->filas().at(i).en_pantalla(); }
    static int filas(ReportesWindow* r, int tab) { return r->modelo(tab)->rowCount(); }
    // Reads the stored setting from the database, so a test can tell a saved value from one merely
    // typed in the entry.
    QString config(const char* clave) {
        return db().scalar("SELECT valor FROM configuracion WHERE clave = ?", {QString::fromLatin1(clave)}).toString();
    }
};

// The reports window now on screen over the counter.
ReportesWindow* reportes_abierto(QWidget* padre) {
    // A closed window can remain a child of the counter until its deletion is processed, so being
    // found is not enough: it must also be visible.
    for (auto* w : padre->findChildren<ReportesWindow*>())
        if (w->isVisible()) return w;
    return nullptr;
}

}  // namespace

TEST_F(ReportesUi, FrameTabsAndTheDaysSalesAtOpening) {
    venta(iso(HOY) + " 08:15:00", 100);
    venta(iso(HOY) + " 23:59:59", 50.5);            // still today
    venta(iso(HOY.addDays(1)) + " 00:00:00", 999);  // tomorrow
    ReportesWindow* r = abrir();
    EXPECT_EQ(r->windowTitle(), "Reportes");
    EXPECT_EQ(r->size(), QSize(1000, 640));
    EXPECT_EQ(r->minimumSize(), QSize(900, 560));
    EXPECT_EQ(r->windowModality(), Qt::ApplicationModal);
    ASSERT_EQ(r->notebook->count(), CANTIDAD_TABS);
    EXPECT_EQ(r->notebook->tabText(0), "Ventas del día");
    EXPECT_EQ(r->notebook->tabText(TAB_VENCIMIENTOS), "Vencimientos");
    EXPECT_EQ(r->fecha_dia->text(), "14/05/2025");
    EXPECT_EQ(r->desde(TAB_RENTABILIDAD)->text(), "01/05/2025");
    EXPECT_EQ(r->hasta(TAB_RENTABILIDAD)->text(), "14/05/2025");

    EXPECT_EQ(r->notebook->currentIndex(), 0);
    ASSERT_EQ(filas(r, 0), 2);
    // The second row is the later sale, so the day runs in order of time, and the seconds are
    // dropped.
    EXPECT_EQ(fila(r, 0, 1)[0], "23:59");
    // 100 + 50.5; tomorrow's 999 at midnight stays out.
    EXPECT_EQ(r->pie(0)->text(), "Total del día: $150,50");
    // Headings left-aligned over right-aligned amounts, columns as wide as their headings.
    EXPECT_EQ(r->modelo(0)->headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    EXPECT_EQ(r->modelo(0)->data(r->modelo(0)->index(0, 5), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    for (int c = 0; c < r->modelo(0)->columnCount(); ++c)
        EXPECT_GE(r->tabla(0)->header()->sectionSize(c), r->tabla(0)->header()->sectionSizeHint(c)) << c;
    // Footers before the first load.
    EXPECT_EQ(r->pie(TAB_VENTAS_PERIODO)->text(), "Total del período: $0,00");
    // An expiry tab not yet loaded has no counts to show, so its footer is blank, where the period
    // tab starts from a zero total.
    EXPECT_EQ(r->pie(TAB_VENCIMIENTOS)->text(), "");
    // Opening queries the front tab alone; the others wait until they are shown.
    for (int tab = 1; tab < CANTIDAD_TABS; ++tab) EXPECT_FALSE(r->cargada(tab)) << tab;
}

// Sales of 100, 20 and 30 are added at different moments, so the count in a tab tells which load
// its rows come from.
TEST_F(ReportesUi, ATabLoadsTheFirstTimeItComesToTheFrontAndThenOnlyByItsControls) {
    venta(iso(HOY) + " 10:00:00", 100);
    ReportesWindow* r = abrir();
    venta(iso(HOY) + " 11:00:00", 20);  // after the window opened

    r->notebook->setCurrentIndex(TAB_VENTAS_PERIODO);
    ASSERT_TRUE(r->cargada(TAB_VENTAS_PERIODO));
    // Date, number of sales and amount: this first load comes after the second sale, so it has 100
    // + 20.
    EXPECT_EQ(fila(r, 1, 0), (QStringList{"14/05/2025", "2", "120,00"}));
    EXPECT_EQ(r->grafico->dias().size(), 1u);

    venta(iso(HOY) + " 12:00:00", 30);
    r->notebook->setCurrentIndex(0);
    r->notebook->setCurrentIndex(TAB_VENTAS_PERIODO);
    // Three sales are stored by now, but this row dates from the opening, when there was one.
    EXPECT_EQ(filas(r, 0), 1);         // the first tab was not reloaded
    EXPECT_EQ(fila(r, 1, 0)[1], "2");  // nor this one by coming back

    QTest::keyClick(r->hasta(TAB_VENTAS_PERIODO), Qt::Key_Return);  // Enter in its entry
    EXPECT_EQ(fila(r, 1, 0)[1], "3");
    EXPECT_EQ(r->pie(TAB_VENTAS_PERIODO)->text(), "Total del período: $150,00");
    r->notebook->setCurrentIndex(0);
    r->consultar(0)->click();
    EXPECT_EQ(filas(r, 0), 3);
}

// Each case brings its tab to the front, which loads it, and only then types the bad dates, so
// there are loaded rows that the refused query could have lost.
TEST_F(ReportesUi, BadDatesWarnAndTheTabKeepsItsRowsAndExport) {
    venta(iso(HOY) + " 10:00:00", 100);
    struct Caso {
        int tab;
        const char* desde;  // for tab 0, the day
        const char* hasta;
        const char* titulo;
        const char* texto;
    };
    // In order: a day the calendar lacks, a two-digit year, dashes as separators, and two valid
    // dates the wrong way round, which get a warning of their own.
    const Caso casos[] = {
        {TAB_VENTAS_DIA, "31/02/2025", "", "Fecha inválida", "Ingresá la fecha en formato dd/mm/aaaa."},
        {TAB_VENTAS_DIA, "14/05/25", "", "Fecha inválida", "Ingresá la fecha en formato dd/mm/aaaa."},
        {TAB_VENTAS_PERIODO, "1/5/2025", "14-05-2025", "Fecha inválida", "Ingresá ambas fechas en formato dd/mm/aaaa."},
        {TAB_ARTICULOS_TOP, "15/05/2025", "14/05/2025", "Rango inválido",
         "La fecha 'Desde' no puede ser posterior a 'Hasta'."},
    };
    ReportesWindow* r = abrir();
    for (const Caso& c : casos) {
        r->notebook->setCurrentIndex(c.tab);
        const int antes = filas(r, c.tab);
        const auto datos_antes = r->datos_exportacion(c.tab);
        QLineEdit* campo = c.tab == TAB_VENTAS_DIA ? r->fecha_dia : r->desde(c.tab);
        campo->setText(QString::fromUtf8(c.desde));
        if (c.tab != TAB_VENTAS_DIA) r->hasta(c.tab)->setText(QString::fromUtf8(c.hasta));
        // Emptied so that ultima() can only be the warning raised by this click, not one left by
        // the case before.
        m->prompts.limpiar();
        r->consultar(c.tab)->click();
        ASSERT_NE(m->prompts.ultima(), nullptr) << c.desde;
        EXPECT_EQ(m->prompts.ultima()->tipo, "warning");
        EXPECT_EQ(m->prompts.ultima()->titulo, QString::fromUtf8(c.titulo));
        EXPECT_EQ(m->prompts.ultima()->texto, QString::fromUtf8(c.texto));
        EXPECT_EQ(filas(r, c.tab), antes);
        // Compares whether there is something to export before and after, not the exported
        // contents.
        EXPECT_EQ(r->datos_exportacion(c.tab).has_value(), datos_antes.has_value());
    }
    // A one-digit day and month is a date.
    r->notebook->setCurrentIndex(TAB_VENTAS_PERIODO);
    // The same start date as in the third case above, now accepted, so there it was the dashes in
    // the end date that drew the warning.
    r->desde(TAB_VENTAS_PERIODO)->setText("1/5/2025");
    r->hasta(TAB_VENTAS_PERIODO)->setText("14/5/2025");
    m->prompts.limpiar();
    r->consultar(TAB_VENTAS_PERIODO)->click();
    EXPECT_EQ(m->prompts.ultima(), nullptr);
    EXPECT_EQ(filas(r, TAB_VENTAS_PERIODO), 1);
}

// Renaming the table makes the second query fail after a good first one. cargar() reports it by
// returning false, without a prompt, and the rows of the first load stay on screen and exportable.
TEST_F(ReportesUi, AFailedQueryKeepsTheRowsAndTheExportWithoutABox) {
    articulo("A1", "Arroz", 5);
    ReportesWindow* r = abrir(TAB_STOCK_VALORIZADO);
    ASSERT_EQ(filas(r, TAB_STOCK_VALORIZADO), 1);
    db().exec_script("ALTER TABLE articulos RENAME TO articulos_viejos");
    m->prompts.limpiar();
    EXPECT_FALSE(r->cargar(TAB_STOCK_VALORIZADO));
    EXPECT_EQ(filas(r, TAB_STOCK_VALORIZADO), 1);
    ASSERT_TRUE(r->datos_exportacion(TAB_STOCK_VALORIZADO));
    EXPECT_EQ(m->prompts.ultima(), nullptr);
}

// Goes through open_reportes() instead of abrir(), since it is the opener that turns the failure
// into an error box, returns null and leaves no window visible.
TEST_F(ReportesUi, AFailureOfTheFirstLoadIsReportedByTheOpener) {
    db().exec_script("ALTER TABLE ventas RENAME TO ventas_viejas");
    EXPECT_EQ(m->w->ventanas().open_reportes(), nullptr);
    ASSERT_NE(m->prompts.ultima(), nullptr);
    EXPECT_EQ(m->prompts.ultima()->tipo, "error");
    EXPECT_EQ(m->prompts.ultima()->titulo, "Error al abrir reportes");
    EXPECT_TRUE(m->prompts.ultima()->texto.startsWith("Ocurrió un error inesperado.\n\nLa base de datos informó"))
        << m->prompts.ultima()->texto.toStdString();
    EXPECT_EQ(reportes_abierto(m->w.get()), nullptr);
}

TEST_F(ReportesUi, ExportWritesTheTabInFrontThroughTheChooser) {
    // The semicolon in the code and the quotes in the description are there to force CSV quoting.
    articulo("A;1", "Queso \"cremoso\"", 2, iso(HOY));
    articulo("B2", "Yogur", 1, iso(HOY.addDays(-3)));
    QTemporaryDir dir;
    ReportesWindow* r = abrir(TAB_VENCIMIENTOS);  // brought to the front, so loaded
    ASSERT_EQ(r->notebook->currentIndex(), TAB_VENCIMIENTOS);

    const QString ruta = QDir(dir.path()).filePath("vencen");  // no extension typed
    m->prompts.responder(ruta);
    QTest::keyClick(r->export_button, Qt::Key_Return);
    ASSERT_GE(m->prompts.llamadas.size(), 2u);
    // The export makes two prompts, the file chooser and then the completion message, so the
    // chooser is the last but one.
    const Llamada& elegir = m->prompts.llamadas[m->prompts.llamadas.size() - 2];
    EXPECT_EQ(elegir.tipo, "save_file");
    EXPECT_EQ(elegir.titulo, "Exportar a CSV");
    EXPECT_EQ(elegir.texto, "vencimientos_2025-05-14.csv");
    EXPECT_EQ(m->prompts.ultimos_filtros, (QStringList{"Archivo CSV (*.csv)", "Todos los archivos (*.*)"}));
    EXPECT_EQ(m->prompts.ultima()->titulo, "Exportación completa");
    EXPECT_EQ(m->prompts.ultima()->texto, "Reporte exportado a:\n" + ruta + ".csv");

    QFile f(ruta + ".csv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file starts with a UTF-8 byte order mark, separates with semicolons and ends lines in
    // CRLF. A field holding a semicolon or a quote is wrapped in quotes and its inner quotes are
    // doubled. B2 comes first because it expired earlier, on the 11th.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF"
                                      "Código;Descripción;Proveedor;Stock;Vence;Estado\r\n"
                                      "B2;Yogur;Sin proveedor;1.00;11/05/2025;Vencido hace 3 días\r\n"
                                      "\"A;1\";\"Queso \"\"cremoso\"\"\";Sin proveedor;2.00;14/05/2025;Vence hoy\r\n"));

    // Cancelling the chooser writes nothing and says nothing.
    m->prompts.limpiar();
    // A null path is how the chooser reports a cancel.
    m->prompts.responder(QString());
    r->exportar_csv();
    ASSERT_EQ(m->prompts.llamadas.size(), 1u);
    EXPECT_EQ(m->prompts.llamadas[0].tipo, "save_file");

    // A folder that does not exist.
    m->prompts.limpiar();
    m->prompts.responder(QDir(dir.path()).filePath("no/existe/v.csv"));
    r->exportar_csv();
    EXPECT_EQ(m->prompts.ultima()->tipo, "error");
    EXPECT_EQ(m->prompts.ultima()->titulo, "Error al exportar");
    EXPECT_TRUE(m->prompts.ultima()->texto.startsWith("No se pudo guardar el archivo:\n"));
}

TEST_F(ReportesUi, NothingToExportBeforeALoadOrAfterAnEmptyOne) {
    ReportesWindow* r = abrir();  // no sales today: tab 0 loaded but empty
    struct Caso {
        int tab;
        bool cambiar;
    };
    // The first case stays on tab 0, loaded at opening without rows. The second moves to the
    // minimum stock tab, which loads on being shown and finds no article.
    for (const Caso c : {Caso{0, false}, Caso{TAB_STOCK_BAJO_MINIMO, true}}) {
        if (c.cambiar) r->notebook->setCurrentIndex(c.tab);
        m->prompts.limpiar();
        r->exportar_csv();
        // A single prompt proves that the notice comes instead of the file chooser, not after it.
        ASSERT_EQ(m->prompts.llamadas.size(), 1u) << c.tab;
        EXPECT_EQ(m->prompts.ultima()->tipo, "info");
        EXPECT_EQ(m->prompts.ultima()->titulo, "Sin datos");
        EXPECT_EQ(m->prompts.ultima()->texto,
                  "No hay datos para exportar en esta pestaña.\nEjecutá primero una consulta.");
    }
}

TEST_F(ReportesUi, ReplenishmentListsSuppliersAndSuggestsTheirFileName) {
    escribir_sql(db(), "INSERT INTO proveedores (nombre) VALUES ('Zeta SA'), ('Distribuidora ../Norte')");
    const int norte = db().scalar("SELECT id FROM proveedores WHERE nombre LIKE 'Distribuidora%'").toInt();
    // Four units short (5 - 1) with a supplier; the next article is three short (3 - 0) with none.
    articulo("F1", "Fideos", 1, {}, 5, norte);
    articulo("F2", "Harina", 0, {}, 3);
    ReportesWindow* r = abrir(TAB_REPOSICION);
    QStringList opciones;
    for (int i = 0; i < r->proveedor_combo->count(); ++i) opciones << r->proveedor_combo->itemText(i);
    // Every supplier by name, after the choice of all of them.
    EXPECT_EQ(opciones,
              (QStringList{"Todos los proveedores", "Distribuidora ../Norte", "Proveedor General", "Zeta SA"}));
    EXPECT_EQ(filas(r, TAB_REPOSICION), 2);
    // (4 + 3) missing units at the fixed cost of 40.
    EXPECT_EQ(r->pie(TAB_REPOSICION)->text(), "Costo estimado de reposición: $280,00");

    QTemporaryDir dir;
    m->prompts.responder(QDir(dir.path()).filePath("r.csv"));
    r->exportar_csv();
    // The name carries the supplier choice, with underscores for its spaces, and the fixed day.
    EXPECT_EQ(m->prompts.llamadas.front().texto, "reposicion_Todos_los_proveedores_2025-05-14.csv");

    r->proveedor_combo->setCurrentIndex(1);
    r->consultar(TAB_REPOSICION)->click();
    ASSERT_EQ(filas(r, TAB_REPOSICION), 1);
    EXPECT_EQ(fila(r, TAB_REPOSICION, 0)[1], "Fideos");
    // Without this, front() would still be the chooser of the first export.
    m->prompts.limpiar();
    m->prompts.responder(QDir(dir.path()).filePath("r.csv"));
    r->exportar_csv();
    // The supplier's name cannot lead the file out of the folder chosen.
    const QString sugerido = m->prompts.llamadas.front().texto;
    EXPECT_FALSE(sugerido.contains('/')) << sugerido.toStdString();
    EXPECT_TRUE(sugerido.startsWith("reposicion_Distribuidora")) << sugerido.toStdString();
}

TEST_F(ReportesUi, ExpiryTabStoresItsPeriodAndReloadsOnTheCheckBox) {
    // Has to be stored before the window opens, which takes its initial period from it.
    escribir_sql(db(), "INSERT INTO configuracion (clave, valor) VALUES ('venc_dias_aviso', '10')");
    articulo("V1", "Vencido con stock", 2, iso(HOY.addDays(-1)));
    articulo("V0", "Vencido sin stock", 0, iso(HOY.addDays(-2)));
    articulo("H1", "Vence hoy", 1, iso(HOY));
    articulo("S1", "Vence en una semana", 1, iso(HOY.addDays(7)));
    articulo("L1", "Vence en veinte", 1, iso(HOY.addDays(20)));

    ReportesWindow* r = abrir(TAB_VENCIMIENTOS);
    EXPECT_EQ(r->dias_aviso_entry->text(), "10");
    // With 10 days the limit is 24/05: V1, H1 and S1 are listed. L1 falls on 03/06, and V0 is left
    // out for having no stock.
    ASSERT_EQ(filas(r, TAB_VENCIMIENTOS), 3);
    EXPECT_EQ(fila(r, TAB_VENCIMIENTOS, 0),
              (QStringList{"V1", "Vencido con stock", "Sin proveedor", "2,00", "13/05/2025", "Vencido hace 1 día"}));
    // An article expiring today counts as still to expire, so H1 goes with S1.
    EXPECT_EQ(r->pie(TAB_VENCIMIENTOS)->text(), "Vencidos: 1   |   Por vencer: 2");
    ModeloReporte* mod = r->modelo(TAB_VENCIMIENTOS);
    // Expired rows are drawn in one colour and those about to expire in another; row 1 is H1,
    // which expires today.
    EXPECT_EQ(mod->data(mod->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor("#b00020"));
    EXPECT_EQ(mod->data(mod->index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor("#a06000"));

    // A refused period changes neither the list nor the setting.
    for (const char* malo : {"-5", "abc", "7.5", ""}) {
        r->dias_aviso_entry->setText(QString::fromUtf8(malo));
        m->prompts.limpiar();
        QTest::keyClick(r->dias_aviso_entry, Qt::Key_Return);
        ASSERT_NE(m->prompts.ultima(), nullptr) << malo;
        EXPECT_EQ(m->prompts.ultima()->titulo, "Plazo inválido");
        EXPECT_EQ(m->prompts.ultima()->texto, "Ingresá una cantidad de días válida (0 o más).");
        EXPECT_EQ(config(vencimientos::CLAVE_DIAS_AVISO), "10");
        EXPECT_EQ(filas(r, TAB_VENCIMIENTOS), 3);
    }

    // 0 days: today and earlier only; stored for the daily alert.
    r->dias_aviso_entry->setText(" 0 ");
    QTest::keyClick(r->dias_aviso_entry, Qt::Key_Return);
    EXPECT_EQ(config(vencimientos::CLAVE_DIAS_AVISO), "0");
    EXPECT_EQ(filas(r, TAB_VENCIMIENTOS), 2);

    r->incluir_sin_stock->setChecked(true);  // reloads at once
    ASSERT_EQ(filas(r, TAB_VENCIMIENTOS), 3);
    // V0 expired two days ago, a day before V1, so it goes to the top.
    EXPECT_EQ(fila(r, TAB_VENCIMIENTOS, 0)[0], "V0");
    EXPECT_EQ(r->pie(TAB_VENCIMIENTOS)->text(), "Vencidos: 2   |   Por vencer: 1");
}

TEST_F(ReportesUi, MenuEntriesOpenTheWindowOnTheirTab) {
    // The menu route is not given HOY, so this article is dated by the real clock.
    articulo("H1", "Vence hoy", 1, iso(QDate::currentDate()));
    struct Caso {
        const char* cascada;
        int entrada;
        int tab;
    };
    // entrada is the position among the menu's actions, so adding or moving an entry there shifts
    // these numbers.
    for (const Caso c : {Caso{"Ventas", 0, 0}, Caso{"Reportes", 0, 0}, Caso{"Reportes", 1, TAB_VENCIMIENTOS}}) {
        ui(*m->w).menus[QString::fromUtf8(c.cascada)]->actions().at(c.entrada)->trigger();
        ReportesWindow* r = reportes_abierto(m->w.get());
        ASSERT_NE(r, nullptr) << c.cascada;
        EXPECT_EQ(r->notebook->currentIndex(), c.tab);
        EXPECT_TRUE(r->cargada(c.tab));
        EXPECT_EQ(r->cargada(TAB_VENCIMIENTOS), c.tab == TAB_VENCIMIENTOS);
        r->close();
        // Control does not return to the event loop between cases, so a deletion queued by close()
        // is run here, before the next case opens its window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Draws the chart into an image and compares it with geometria_grafico() for the same size and
// days: the centre of each bar it places must have the bar colour.
TEST(GraficoVentasUi, PaintsWhatTheGeometryPlaces) {
    const QColor barra("#1A365D");
    struct Caso {
        const char* nombre;
        QSize tamano;
        std::vector<BarraDia> dias;
        bool con_barras;  // some pixel in the bars' colour
        bool en_blanco;   // nothing inside the border
    };
    std::vector<BarraDia> muchos;
    // Labels "01/05" to "30/05" with values 100 to 129, so no bar is zero.
    for (int i = 0; i < 30; ++i)
        muchos.push_back({QStringLiteral("%1/05").arg(i + 1, 2, 10, QLatin1Char('0')), 100.0 + i});
    // Days that are all zero give no bar colour but still draw something, while a chart 59 wide
    // stays blank inside its border.
    const std::vector<Caso> casos = {
        {"un día", {400, 300}, {{"14/05", 250.0}}, true, false},
        {"muchos días", {500, 300}, muchos, true, false},
        {"todo en cero", {400, 300}, {{"13/05", 0.0}, {"14/05", 0.0}}, false, false},
        {"sin datos", {400, 300}, {}, false, false},  // only the "Sin datos en el período" text
        {"angosto", {59, 300}, {{"14/05", 250.0}}, false, true},
    };
    for (const Caso& c : casos) {
        GraficoVentas g(barra);
        g.resize(c.tamano);
        g.set_dias(c.dias);
        const QImage img = g.grab().toImage();
        const GraficoBarras geo = geometria_grafico(c.tamano.width(), c.tamano.height(), c.dias);
        int pintados_barra = 0;
        int no_blancos = 0;
        // The loops skip the outermost pixel on each side, where the border is, so en_blanco
        // judges the inside alone.
        for (int y = 1; y < img.height() - 1; ++y)
            for (int x = 1; x < img.width() - 1; ++x) {
                const QColor px = img.pixelColor(x, y);
                if (px == barra) ++pintados_barra;
                if (px != Qt::white) ++no_blancos;
            }
        for (const auto& b : geo.barras) {
            // A bar under 2 high has no reliable inner pixel to sample.
            if (b.y1 - b.y0 < 2) continue;
            const QPoint medio(int((b.x0 + b.x1) / 2), int((b.y0 + b.y1) / 2));
            EXPECT_EQ(img.pixelColor(medio), barra) << c.nombre;
        }
        EXPECT_EQ(pintados_barra > 0, c.con_barras) << c.nombre;
        EXPECT_EQ(no_blancos == 0, c.en_blanco) << c.nombre;
    }
}

TEST_F(ReportesUi, ThePeriodChartFollowsTheLoadedDays) {
    venta("2025-05-02 10:00:00", 100);
    venta("2025-05-02 18:00:00", 50);
    venta("2025-05-09 10:00:00", 300);
    ReportesWindow* r = abrir(TAB_VENTAS_PERIODO);
    // Two sales on the 2nd make one bar of 100 + 50, and the days without sales up to the 9th get
    // none.
    ASSERT_EQ(r->grafico->dias().size(), 2u);
    EXPECT_EQ(r->grafico->dias()[0].etiqueta, "02/05");
    EXPECT_DOUBLE_EQ(r->grafico->dias()[0].valor, 150.0);
    EXPECT_EQ(r->grafico->dias()[1].etiqueta, "09/05");
    EXPECT_EQ(r->pie(TAB_VENTAS_PERIODO)->text(), "Total del período: $450,00");

    // The end stays at 14/05, so the range is valid but misses both days with sales; an empty
    // result clears the chart and the total, unlike a refused one.
    r->desde(TAB_VENTAS_PERIODO)->setText("10/05/2025");
    r->consultar(TAB_VENTAS_PERIODO)->click();
    EXPECT_TRUE(r->grafico->dias().empty());
    EXPECT_EQ(r->pie(TAB_VENTAS_PERIODO)->text(), "Total del período: $0,00");
}
