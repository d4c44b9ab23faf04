#include "ui/catalogo/articulos_view.h"

#include "core/base/db.h"
#include "core/catalogo/etiquetas.h"
#include "mostrador.h"
#include "ui/comun/campo_numero.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

struct Articulos : ::testing::Test {
    std::unique_ptr<Mostrador> m;
    int dep_almacen = 0;
    int dep_vacio = 0;
    int arroz = 0, yerba = 0, fideos = 0;

    void SetUp() override {
        m = std::make_unique<Mostrador>([this](TiendaTemporal& t) {
            escribir_sql(t.db(), "INSERT INTO departamentos (nombre) VALUES ('Almacén')");
            dep_almacen = static_cast<int>(t.db().last_insert_id());
            escribir_sql(t.db(), "INSERT INTO departamentos (nombre) VALUES ('Vacío')");
            dep_vacio = static_cast<int>(t.db().last_insert_id());
            arroz = t.agregar_articulo("7790001", "ARR", "Arroz largo", 12.5, 10);
            yerba = t.agregar_articulo("7790002", "YER", "Yerba mate", 0.99, 2.5);
            fideos = t.agregar_articulo("7790003", "FID", "Fideos", 100, 3.999);
            escribir_sql(t.db(), "UPDATE articulos SET departamento_id = ?, stock_minimo = 3 WHERE id = ?",
                         {dep_almacen, yerba});
        });
        m->w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m->w.get()));
    }
    POSApplication& w() { return *m->w; }
    Db& db() { return w().conn(); }
    ScriptedPrompts& prompts() { return m->prompts; }
    ArticulosManagerWindow* manager() {
        auto* g = qobject_cast<ArticulosManagerWindow*>(w().ventanas().open_articulos_manager());
        EXPECT_NE(g, nullptr);
        return g;
    }
    static QString celda(ArticulosManagerWindow* g, int fila, int col, int rol = Qt::DisplayRole) {
        return g->modelo->data(g->modelo->index(fila, col), rol).toString();
    }
    static QStringList columna(ArticulosManagerWindow* g, int col) {
        QStringList t;
        for (int r = 0; r < g->modelo->rowCount(); ++r) t << celda(g, r, col);
        return t;
    }
    static int fila_de(ArticulosManagerWindow* g, const QString& descripcion) {
        for (int r = 0; r < g->modelo->rowCount(); ++r)
            if (g->modelo->fila(r)->descripcion == descripcion) return r;
        return -1;
    }
};

}  // namespace

TEST_F(Articulos, EveryEntryPointOpensTheManagerForEveryRole) {
    m->iniciar_sesion("Ana", "cajero");
    QTest::keyClick(ui(w()).barcode_entry, Qt::Key_F6);
    auto* g = abierta<ArticulosManagerWindow>(&w());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->windowTitle(), "Gestión de Artículos - Administración de Inventario");
    EXPECT_EQ(g->size(), QSize(1000, 600));
    EXPECT_EQ(g->minimumSize(), QSize(900, 500));
    EXPECT_TRUE(g->isModal());
    EXPECT_TRUE(g->busqueda->hasFocus() || g->focusWidget() == g->busqueda);
    g->close();
    QPushButton* f6 = nullptr;
    for (auto* b : w().findChildren<QPushButton*>())
        if (b->text() == "[F6] Artículos") f6 = b;
    ASSERT_NE(f6, nullptr);
    f6->click();
    g = abierta<ArticulosManagerWindow>(&w());
    ASSERT_NE(g, nullptr);
    g->close();

    m->iniciar_sesion("Sofía", "supervisor");
    w().apply_role_permissions();
    for (int i : {0, 1}) {  // "Lista de artículos (F6)" and "Nuevo artículo"
        ui(w()).menus["Artículos"]->actions().at(i)->trigger();
        g = abierta<ArticulosManagerWindow>(&w());
        ASSERT_NE(g, nullptr) << i;
        g->close();
    }
    EXPECT_TRUE(prompts().llamadas.empty());
}

TEST_F(Articulos, ListShowsFormatsAndLowStock) {
    auto* g = manager();
    QStringList titulos;
    for (int c = 0; c < g->modelo->columnCount(); ++c)
        titulos << g->modelo->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(titulos, QStringList({"Código Barras", "Cód. Interno", "Descripción", "Departamento", "P. Unitario",
                                    "Stock Actual", "Stock Mín."}));
    EXPECT_EQ(columna(g, 2), QStringList({"Arroz largo", "Fideos", "Yerba mate"}));
    EXPECT_EQ(columna(g, 3), QStringList({"Sin Departamento", "Sin Departamento", "Almacén"}));
    EXPECT_EQ(columna(g, 4), QStringList({"$ 12.50", "$ 100.00", "$ 0.99"}));
    EXPECT_EQ(columna(g, 5), QStringList({"10", "4", "2.5"}));
    EXPECT_EQ(columna(g, 6), QStringList({"0", "0", "3"}));
    // 2.5 under a minimum of 3 is low; so is 0 of 0 (Fideos after selling out).
    EXPECT_EQ(celda(g, 2, 0, Qt::BackgroundRole), "#fee2e2");
    EXPECT_EQ(celda(g, 2, 0, Qt::ForegroundRole), "#991b1b");
    EXPECT_EQ(celda(g, 0, 0, Qt::BackgroundRole), "");
    escribir_sql(db(), "UPDATE articulos SET stock = 0 WHERE id = ?", {fideos});
    g->load_data();
    EXPECT_EQ(celda(g, 1, 0, Qt::BackgroundRole), "#fee2e2");
    EXPECT_EQ(g->lista->model(), g->modelo);  // a model behind the view, not an item per row
}

TEST_F(Articulos, LiveSearchAtEveryKeystrokeAndClear) {
    auto* g = manager();
    QTest::keyClicks(g->busqueda, "YER");
    EXPECT_EQ(columna(g, 2), QStringList({"Yerba mate"}));
    QTest::keyClick(g->busqueda, Qt::Key_Backspace);
    QTest::keyClick(g->busqueda, Qt::Key_Backspace);
    QTest::keyClick(g->busqueda, Qt::Key_Backspace);
    QTest::keyClicks(g->busqueda, "  %  ");  // trimmed, then a lone wildcard: everything
    EXPECT_EQ(g->modelo->rowCount(), 3);
    g->busqueda->setText("7790003");
    EXPECT_EQ(columna(g, 2), QStringList({"Fideos"}));
    g->limpiar_button->click();
    EXPECT_EQ(g->busqueda->text(), "");
    EXPECT_EQ(g->modelo->rowCount(), 3);
    // Down from the box into the list, Enter edits the row.
    QTest::keyClick(g->busqueda, Qt::Key_Down);
    QTest::keyClick(g->lista, Qt::Key_Return);
    auto* f = abierta<ArticuloFormWindow>(g);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Editar Artículo");
    EXPECT_EQ(f->descripcion_entry->text(), "Arroz largo");
}

TEST_F(Articulos, DeleteAsksThenRefusesWithHistoryAndRemovesWithout) {
    auto* g = manager();
    g->delete_item();
    EXPECT_EQ(prompts().ultima()->titulo, "Selección requerida");
    EXPECT_EQ(prompts().ultima()->texto, "Por favor, seleccione el artículo que desea eliminar.");
    g->open_edit_form();
    EXPECT_EQ(prompts().ultima()->texto, "Por favor, seleccione el artículo que desea editar.");

    escribir_sql(
        db(), "INSERT INTO ventas (tipo_comprobante, nro_comprobante, total) VALUES ('TICKET FISCAL', 'TF-1', 12.5)");
    escribir_sql(db(),
                 "INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe) VALUES (?, ?, "
                 "1, 12.5, 12.5)",
                 {db().last_insert_id(), arroz});

    g->seleccionar_fila(fila_de(g, "Arroz largo"));
    g->delete_item();  // answered "No"
    EXPECT_EQ(prompts().ultima()->tipo, "yes_no");
    EXPECT_EQ(prompts().ultima()->titulo, "Confirmar Eliminación");
    EXPECT_EQ(prompts().ultima()->texto,
              "¿Está seguro de que desea eliminar el artículo 'Arroz largo'?\n\nEsta acción no se puede deshacer.");
    EXPECT_EQ(g->modelo->rowCount(), 3);

    prompts().respuesta_si_no_por_defecto = true;
    g->delete_item();
    EXPECT_EQ(prompts().ultima()->tipo, "error");
    EXPECT_EQ(prompts().ultima()->titulo, "No se puede eliminar");
    EXPECT_EQ(prompts().ultima()->texto,
              "Este artículo no se puede eliminar porque está registrado en ventas o compras históricas.");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM articulos WHERE id = ?", {arroz}).toInt(), 1);
    EXPECT_TRUE(g->eliminar_button->isEnabled());  // busy off after the failure
    EXPECT_FALSE(db().en_transaccion());

    // With a search in the box, the list after the delete still follows the box.
    g->busqueda->setText("e");
    const int fila = fila_de(g, "Yerba mate");
    ASSERT_GE(fila, 0);
    g->seleccionar_fila(fila);
    g->delete_item();
    EXPECT_EQ(prompts().ultima()->titulo, "Artículo Eliminado");
    EXPECT_EQ(prompts().ultima()->texto, "El artículo se eliminó correctamente.");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM articulos WHERE id = ?", {yerba}).toInt(), 0);
    EXPECT_EQ(g->busqueda->text(), "e");
    EXPECT_EQ(columna(g, 2), QStringList({"Fideos"}));
}

namespace {
struct Formulario : Articulos {
    ArticulosManagerWindow* g = nullptr;
    ArticuloFormWindow* nuevo() {
        g = manager();
        auto* f = qobject_cast<ArticuloFormWindow*>(g->open_new_form());
        EXPECT_NE(f, nullptr);
        return f;
    }
};
}  // namespace

TEST_F(Formulario, NewFormLooksAndFiltersKeystrokes) {
    auto* f = nuevo();
    EXPECT_EQ(f->windowTitle(), "Nuevo Artículo");
    // Fits a 1366 × 768 screen under a taskbar and a title bar, its buttons inside it.
    EXPECT_LE(f->height(), 768 - 40 - 30);
    EXPECT_GE(f->height(), f->sizeHint().height());
    for (QPushButton* b : f->findChildren<QPushButton*>())
        EXPECT_TRUE(f->rect().contains(QRect(b->mapTo(f, QPoint(0, 0)), b->size()))) << b->text().toStdString();
    EXPECT_EQ(f->departamento_combo->currentText(), "Sin Departamento");
    EXPECT_EQ(f->departamento_combo->count(), 3);  // then departments by name
    EXPECT_EQ(f->departamento_combo->itemText(1), "Almacén");
    EXPECT_EQ(f->proveedor_combo->currentText(), "Sin Proveedor");
    EXPECT_EQ(f->proveedor_combo->itemText(1), "Proveedor General");
    // The VAT rate the price includes: 21 % first, then the other five as an Argentine writes them.
    EXPECT_EQ(f->iva_combo->currentText(), "21 %");
    QStringList tasas;
    for (int i = 0; i < f->iva_combo->count(); ++i) tasas << f->iva_combo->itemText(i);
    EXPECT_EQ(tasas, QStringList({"21 %", "0 %", "2,5 %", "5 %", "10,5 %", "27 %"}));
    for (QLineEdit* e : {f->costo_entry, f->lista2_entry, f->lista3_entry, f->stock_entry, f->stock_minimo_entry})
        EXPECT_EQ(e->text(), "0");
    EXPECT_EQ(f->precio_entry->text(), "");
    // A comma is the decimal point; what cannot go into a number is refused with a word.
    QToolTip::hideText();
    QTest::keyClicks(f->precio_entry, "2500,50");
    EXPECT_EQ(f->precio_entry->text(), "2500.50");
    EXPECT_FALSE(QToolTip::isVisible());
    f->precio_entry->clear();
    QTest::keyClicks(f->precio_entry, "1a2,-3.4.5");
    EXPECT_EQ(f->precio_entry->text(), "12.345");
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8(AVISO_SOLO_NUMEROS));
    QTest::keyClicks(f->vencimiento_entry, "2026/1");  // no filter on the date: checked on save
    EXPECT_EQ(f->vencimiento_entry->text(), "2026/1");
}

TEST_F(Formulario, SaveStopsAtTheFirstFaultAndFocusesItsField) {
    auto* f = nuevo();
    struct Paso {
        QLineEdit* campo_a_llenar;
        const char* valor;
        QLineEdit* foco;
        const char* mensaje;
    };
    f->costo_entry->clear();
    f->stock_entry->clear();
    const Paso pasos[] = {
        {nullptr, "", f->codigo_barras_entry, "El código de barras es obligatorio."},
        {f->codigo_barras_entry, "7799999", f->codigo_entry, "El código interno es obligatorio."},
        {f->codigo_entry, "NUE", f->descripcion_entry, "La descripción es obligatoria."},
        {f->descripcion_entry, "Nuevo", f->precio_entry, "El precio de venta debe ser un número mayor a 0."},
        {f->precio_entry, "0", f->precio_entry, "El precio de venta debe ser un número mayor a 0."},
        {f->precio_entry, "5", f->stock_entry, "El stock debe ser un número igual o mayor a 0."},
        {f->stock_entry, "1", f->vencimiento_entry,
         "La fecha de vencimiento debe tener el formato AAAA-MM-DD (ej: 2026-12-31)."},
    };
    f->vencimiento_entry->setText("2026-13-01");
    for (const auto& p : pasos) {
        if (p.campo_a_llenar) p.campo_a_llenar->setText(p.valor);
        EXPECT_FALSE(f->save_item()) << p.mensaje;
        EXPECT_EQ(prompts().ultima()->titulo, "Error de Validación");
        EXPECT_EQ(prompts().ultima()->texto, QString::fromUtf8(p.mensaje));
        EXPECT_EQ(f->focusWidget(), p.foco) << p.mensaje;
    }
    f->vencimiento_entry->setText("2026-02-31");
    f->departamento_combo->setCurrentText("Almacén");
    f->proveedor_combo->setCurrentIndex(1);
    ASSERT_TRUE(f->save_item());
    EXPECT_EQ(prompts().ultima()->titulo, "Guardado exitoso");
    EXPECT_EQ(prompts().ultima()->texto, "El artículo se guardó correctamente.");
    const auto fila = db().query_one(
        "SELECT precio_costo, fecha_vencimiento, departamento_id, proveedor_id FROM articulos "
        "WHERE codigo = 'NUE'");
    ASSERT_TRUE(fila);
    EXPECT_DOUBLE_EQ((*fila)[0].toDouble(), 0.0);  // emptied cost saves as 0
    EXPECT_EQ((*fila)[1].toString(), "2026-02-31");
    EXPECT_EQ((*fila)[2].toInt(), dep_almacen);
    EXPECT_FALSE((*fila)[3].isNull());
    EXPECT_EQ(g->modelo->rowCount(), 4);  // the manager reloaded
    EXPECT_EQ(abierta<ArticuloFormWindow>(g), nullptr);
}

TEST_F(Formulario, RepeatedBarcodeAndInternalCodeEachHaveTheirMessage) {
    struct Caso {
        const char* barras;
        const char* codigo;
        const char* titulo;
        const char* texto;
        bool foco_barras;
    };
    const Caso casos[] = {
        {"7790002", "OTRO", "Código de barras duplicado", "El código de barras ya está registrado en otro artículo.",
         true},
        {"7790009", "YER", "Código interno duplicado", "El código interno ya está registrado en otro artículo.", false},
    };
    for (const auto& c : casos) {
        auto* f = nuevo();
        QTest::keyClicks(f->codigo_barras_entry, c.barras);
        QTest::keyClicks(f->codigo_entry, c.codigo);
        QTest::keyClicks(f->descripcion_entry, "Copia");
        QTest::keyClicks(f->precio_entry, "3");
        f->descripcion_entry->setFocus();
        EXPECT_FALSE(f->save_item());
        EXPECT_EQ(prompts().ultima()->titulo, QString::fromUtf8(c.titulo));
        EXPECT_EQ(prompts().ultima()->texto, QString::fromUtf8(c.texto));
        QLineEdit* foco = c.foco_barras ? f->codigo_barras_entry : f->codigo_entry;
        EXPECT_TRUE(QTest::qWaitFor([&] { return f->focusWidget() == foco; }, 1000));
        EXPECT_TRUE(f->isVisible());  // stays open with what was typed
        EXPECT_EQ(f->descripcion_entry->text(), "Copia");
        EXPECT_TRUE(f->guardar_button->isEnabled());
        f->close();
        g->close();
    }
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM articulos").toInt(), 3);
}

TEST_F(Formulario, EditLoadsStoredValuesAndSavesUntouched) {
    escribir_sql(db(),
                 "UPDATE articulos SET precio_costo = 7, precio_lista2 = 11.5, fecha_vencimiento = '2027-01-15', "
                 "proveedor_id = (SELECT MIN(id) FROM proveedores), iva = 10.5 WHERE id = ?",
                 {yerba});
    g = manager();
    g->seleccionar_fila(fila_de(g, "Yerba mate"));
    auto* f = qobject_cast<ArticuloFormWindow*>(g->open_edit_form());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Editar Artículo");
    EXPECT_EQ(f->codigo_barras_entry->text(), "7790002");
    EXPECT_EQ(f->costo_entry->text(), "7.00");  // a price keeps its two decimals
    EXPECT_EQ(f->precio_entry->text(), "0.99");
    EXPECT_EQ(f->lista2_entry->text(), "11.50");
    EXPECT_EQ(f->lista3_entry->text(), "0.00");
    EXPECT_EQ(f->stock_entry->text(), "2.5");
    EXPECT_EQ(f->stock_minimo_entry->text(), "3");
    EXPECT_EQ(f->departamento_combo->currentText(), "Almacén");
    EXPECT_EQ(f->proveedor_combo->currentText(), "Proveedor General");
    EXPECT_EQ(f->vencimiento_entry->text(), "2027-01-15");
    EXPECT_EQ(f->iva_combo->currentText(), "10,5 %");
    f->stock_entry->setText("8");
    ASSERT_TRUE(f->save_item());
    EXPECT_DOUBLE_EQ(db().scalar("SELECT stock FROM articulos WHERE id = ?", {yerba}).toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT iva FROM articulos WHERE id = ?", {yerba}).toDouble(), 10.5);
    EXPECT_EQ(celda(g, fila_de(g, "Yerba mate"), 5), "8");
}

// Weighed goods and a supplier's prices carry more than two decimals: the form shows them
// as stored, and saving a change elsewhere writes them back unchanged.
TEST_F(Formulario, ValuesWithMoreDecimalsSurviveAnEditOfAnotherField) {
    escribir_sql(db(),
                 "UPDATE articulos SET stock = 9.745, stock_minimo = 0.125, precio_unitario = 12.345, "
                 "precio_costo = 6100.505, precio_lista2 = ? WHERE id = ?",
                 {0.1 + 0.2, yerba});
    g = manager();
    g->seleccionar_fila(fila_de(g, "Yerba mate"));
    auto* f = qobject_cast<ArticuloFormWindow*>(g->open_edit_form());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->stock_entry->text(), "9.745");
    EXPECT_EQ(f->stock_minimo_entry->text(), "0.125");
    EXPECT_EQ(f->precio_entry->text(), "12.345");
    EXPECT_EQ(f->costo_entry->text(), "6100.505");
    QTest::keyClicks(f->descripcion_entry, " (oferta)");
    ASSERT_TRUE(f->save_item());
    const auto a = db().query_one(
        "SELECT descripcion, stock, stock_minimo, precio_unitario, precio_costo, precio_lista2 "
        "FROM articulos WHERE id = ?",
        {yerba});
    EXPECT_EQ((*a)[0].toString(), "Yerba mate (oferta)");
    EXPECT_EQ((*a)[1].toDouble(), 9.745);
    EXPECT_EQ((*a)[2].toDouble(), 0.125);
    EXPECT_EQ((*a)[3].toDouble(), 12.345);
    EXPECT_EQ((*a)[4].toDouble(), 6100.505);
    EXPECT_EQ((*a)[5].toDouble(), 0.1 + 0.2);
}

TEST_F(Formulario, AutoEanFillsAFreeValidCode) {
    auto* f = nuevo();
    f->codigo_barras_entry->setText("escrito a mano");
    f->descripcion_entry->setFocus();
    f->ean_button->click();
    const QString c = f->codigo_barras_entry->text();
    EXPECT_EQ(c.size(), 13);
    EXPECT_TRUE(c.startsWith("779"));
    EXPECT_TRUE(es_ean13_valido(c));
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM articulos WHERE codigo_barras = ?", {c}).toInt(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->focusWidget() == f->codigo_barras_entry; }, 1000));
}

namespace {
struct Masivo : Articulos {
    ArticulosManagerWindow* g = nullptr;
    ActualizarPrecioMasivoWindow* abrir() {
        g = manager();
        g->precios_button->click();
        auto* v = abierta<ActualizarPrecioMasivoWindow>(g);
        EXPECT_NE(v, nullptr);
        return v;
    }
    double precio(int id) { return db().scalar("SELECT precio_unitario FROM articulos WHERE id = ?", {id}).toDouble(); }
};
}  // namespace

TEST_F(Masivo, RefusalsKeepTheWindowAndThePrices) {
    auto* v = abrir();
    EXPECT_EQ(v->windowTitle(), "Actualizar Precios Masivamente");
    EXPECT_EQ(v->size(), QSize(460, 280));
    EXPECT_EQ(v->departamento_combo->itemText(0), "Todos los Departamentos");
    EXPECT_EQ(v->departamento_combo->count(), 3);
    struct Caso {
        const char* operacion;
        const char* porcentaje;
        const char* titulo;
        const char* texto;
    };
    const Caso casos[] = {
        {"Aumentar", "", "Falta porcentaje", "Por favor, ingrese el porcentaje a aplicar."},
        {"Aumentar", "0", "Error de Porcentaje", "El porcentaje debe ser un número mayor a cero."},
        {"Aumentar", ".", "Error de Porcentaje", "El porcentaje debe ser un número mayor a cero."},
        {"Reducir", "100.5", "Error de Porcentaje",
         "No puede reducir un porcentaje de 100% o más: los precios quedarían en cero."},
        {"Reducir", "100", "Error de Porcentaje",
         "No puede reducir un porcentaje de 100% o más: los precios quedarían en cero."},
    };
    for (const auto& c : casos) {
        v->operacion_combo->setCurrentText(c.operacion);
        v->porcentaje_entry->setText(c.porcentaje);
        v->operacion_combo->setFocus();
        EXPECT_FALSE(v->apply_update()) << c.porcentaje;
        EXPECT_EQ(prompts().ultima()->titulo, QString::fromUtf8(c.titulo));
        EXPECT_EQ(prompts().ultima()->texto, QString::fromUtf8(c.texto));
        EXPECT_TRUE(QTest::qWaitFor([&] { return v->focusWidget() == v->porcentaje_entry; }, 1000));
    }
    // Answered "No": nothing changes.
    v->operacion_combo->setCurrentText("Aumentar");
    v->porcentaje_entry->setText("12.5");
    EXPECT_FALSE(v->apply_update());
    EXPECT_EQ(prompts().ultima()->titulo, "Confirmar Cambio Masivo de Precios");
    EXPECT_EQ(prompts().ultima()->texto,
              "¿Está seguro de que desea aumentar un 12.5% los precios de todos los artículos "
              "registrados?\n\nEsta operación modifica la base de datos de forma irreversible.");
    EXPECT_DOUBLE_EQ(precio(yerba), 0.99);
    EXPECT_TRUE(v->isVisible());
}

TEST_F(Masivo, TenPercentUpTypedOnTheKeyboard) {
    auto* v = abrir();
    g->busqueda->setText("Yerba");  // the list follows its search box after the change
    prompts().respuesta_si_no_por_defecto = true;
    QTest::keyClicks(v->porcentaje_entry, "10");
    QTest::keyClick(v->porcentaje_entry, Qt::Key_Return);
    EXPECT_TRUE(prompts().hubo("yes_no", "Confirmar Cambio Masivo de Precios"));
    EXPECT_EQ(prompts().ultima()->titulo, "Éxito");
    EXPECT_EQ(prompts().ultima()->texto, "Se actualizaron correctamente los precios de 3 artículos.");
    EXPECT_DOUBLE_EQ(precio(yerba), 1.09);
    EXPECT_DOUBLE_EQ(precio(arroz), 13.75);
    EXPECT_EQ(columna(g, 4), QStringList({"$ 1.09"}));
    EXPECT_EQ(abierta<ActualizarPrecioMasivoWindow>(g), nullptr);
}

TEST_F(Masivo, DepartmentScopeAReductionToZeroCentsAndAnEmptyDepartment) {
    prompts().respuesta_si_no_por_defecto = true;
    auto* v = abrir();
    v->departamento_combo->setCurrentText("Almacén");
    v->operacion_combo->setCurrentText("Reducir");
    v->porcentaje_entry->setText("50");
    EXPECT_TRUE(v->apply_update());
    EXPECT_TRUE(prompts().llamadas[prompts().llamadas.size() - 2].texto.contains(
        "de los artículos del departamento 'Almacén'?"));
    EXPECT_EQ(prompts().ultima()->texto, "Se actualizaron correctamente los precios de 1 artículos.");
    EXPECT_DOUBLE_EQ(precio(yerba), 0.5);
    EXPECT_DOUBLE_EQ(precio(arroz), 12.5);

    // 99.5 % off $ 0.50 would sell it at $ 0.00: refused whole, the window stays.
    v = abrir();
    v->departamento_combo->setCurrentText("Almacén");
    v->operacion_combo->setCurrentText("Reducir");
    v->porcentaje_entry->setText("99.5");
    EXPECT_FALSE(v->apply_update());
    EXPECT_EQ(prompts().ultima()->titulo, "Precios fuera de rango");
    EXPECT_TRUE(prompts().ultima()->texto.startsWith(
        "Con ese porcentaje 1 artículo(s) quedarían con un precio de venta de $ 0.00"));
    EXPECT_DOUBLE_EQ(precio(yerba), 0.5);
    EXPECT_TRUE(v->isVisible());
    v->close();

    v = abrir();
    v->departamento_combo->setCurrentText("Vacío");
    v->porcentaje_entry->setText("5");
    EXPECT_TRUE(v->apply_update());
    EXPECT_EQ(prompts().ultima()->texto, "Se actualizaron correctamente los precios de 0 artículos.");
    EXPECT_EQ(abierta<ActualizarPrecioMasivoWindow>(g), nullptr);

    // A department renamed meanwhile is refused; the change never widens to the whole shop.
    v = abrir();
    v->departamento_combo->setCurrentText("Almacén");
    escribir_sql(db(), "UPDATE departamentos SET nombre = 'Almacén y más' WHERE id = ?", {dep_almacen});
    v->porcentaje_entry->setText("5");
    EXPECT_FALSE(v->apply_update());
    EXPECT_EQ(prompts().ultima()->titulo, "Departamento inexistente");
    EXPECT_DOUBLE_EQ(precio(arroz), 12.5);
}
