#include "ui/mostrador/articulos_busqueda.h"

#include "core/base/db.h"
#include "core/base/formato.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

namespace pos {

double cantidad_para_agregar(const QString& texto_cantidad) {
    const auto q = parse_decimal_tipeado(texto_cantidad);
    return (q && *q > 0) ? *q : 1.0;
}

// ---------------------------------------------------------------- model

ArticulosModel::ArticulosModel(const QStringList& encabezados, const QString& simbolo, bool marcar_agotados,
                               QObject* parent)
    : QAbstractTableModel(parent), encabezados_(encabezados), simbolo_(simbolo), marcar_agotados_(marcar_agotados) {}

void ArticulosModel::mostrar(std::vector<const ArticuloVenta*> filas) {
    beginResetModel();
    filas_ = std::move(filas);
    endResetModel();
}

const ArticuloVenta* ArticulosModel::articulo(int fila) const {
    if (fila < 0 || fila >= rowCount()) return nullptr;
    return filas_[static_cast<size_t>(fila)];
}

QVariant ArticulosModel::data(const QModelIndex& index, int role) const {
    const ArticuloVenta* a = articulo(index.row());
    if (!a) return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return a->codigo;
        case 1:
            return a->descripcion;
        case 2:
            return fmt_moneda(a->precio_unitario, simbolo_);
        default:
            return a->stock ? fmt_real_corto(*a->stock) : QString();
        }
    }
    if (role == Qt::ForegroundRole && marcar_agotados_ && a->stock && *a->stock <= 0) {
        return QColor(QStringLiteral("#E53E3E"));
    }
    if (role == Qt::TextAlignmentRole && marcar_agotados_ && index.column() >= 2) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    return {};
}

QVariant ArticulosModel::headerData(int seccion, Qt::Orientation orientacion, int role) const {
    if (orientacion == Qt::Horizontal && role == Qt::DisplayRole) return encabezados_.value(seccion);
    return {};
}

// ---------------------------------------------------------------- list windows

ListaArticulosWindow::ListaArticulosWindow(QWidget*, const Contexto& ctx, std::vector<ArticuloVenta> articulos,
                                           Agregar agregar)
    : ctx_(ctx), articulos_(std::move(articulos)), filtro_(articulos_), agregar_(std::move(agregar)) {}

QTreeView* ListaArticulosWindow::crear_lista(const QStringList& encabezados, bool marcar_agotados) {
    modelo = new ArticulosModel(encabezados, ctx_.simbolo(), marcar_agotados, this);
    lista = new QTreeView(this);
    lista->setModel(modelo);
    lista->setRootIsDecorated(false);
    lista->setUniformRowHeights(true);
    lista->setSelectionMode(QAbstractItemView::SingleSelection);
    lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(lista, &QTreeView::doubleClicked, this, [this] { agregar_seleccionado(); });
    al_presionar_enter(lista, [this] { agregar_seleccionado(); });
    limite_label = etiqueta({}, fuente(9), QStringLiteral("#718096"), this);
    limite_label->setObjectName(QStringLiteral("limite_label"));
    limite_label->hide();
    return lista;
}

void ListaArticulosWindow::filtrar() {
    std::vector<const ArticuloVenta*> filas = filtro_.filtrar(texto_filtro());
    const size_t coinciden = filas.size();
    if (coinciden > FILAS_VISIBLES) filas.resize(FILAS_VISIBLES);
    limite_label->setVisible(coinciden > FILAS_VISIBLES);
    if (coinciden > FILAS_VISIBLES) {
        limite_label->setText(QStringLiteral("Se muestran los primeros %1 de %2 artículos: escribí más para acotar.")
                                  .arg(FILAS_VISIBLES)
                                  .arg(QLocale(QLocale::Spanish, QLocale::Argentina).toString(qulonglong(coinciden))));
    }
    modelo->mostrar(std::move(filas));
    // The first match is current and selected: Enter takes it, Down moves on from it.
    if (modelo->rowCount() > 0) {
        const QModelIndex primera = modelo->index(0, 0);
        lista->setCurrentIndex(primera);
        lista->selectionModel()->select(primera, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

bool ListaArticulosWindow::agregar_seleccionado() {
    const QModelIndexList seleccion = lista->selectionModel()->selectedRows();
    if (seleccion.isEmpty()) return false;
    const ArticuloVenta* a = modelo->articulo(seleccion.first().row());
    if (!a) return false;
    if (agregar_) agregar_(*a);
    despues_de_agregar();
    return true;
}

BuscarArticuloWindow::BuscarArticuloWindow(QWidget* padre, const Contexto& ctx, Agregar agregar)
    : ListaArticulosWindow(padre, ctx, cargar_articulos(ctx.db), std::move(agregar)) {
    preparar_ventana_hija(this, padre, QStringLiteral("Buscar Artículo"), 600, 400);
    auto* v = new QVBoxLayout(this);
    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("Buscar:")));
    filtro_entry = new QLineEdit;
    fila->addWidget(filtro_entry, 1);
    v->addLayout(fila);
    v->addWidget(crear_lista({QStringLiteral("Codigo"), QStringLiteral("Descripcion"), QStringLiteral("Precio"),
                              QStringLiteral("Stock")},
                             false),
                 1);
    v->addWidget(limite_label);
    for (int i = 0; i < 4; ++i) lista->setColumnWidth(i, 100);
    connect(filtro_entry, &QLineEdit::textChanged, this, [this] { filtrar(); });
    connect(filtro_entry, &QLineEdit::returnPressed, this, [this] { agregar_seleccionado(); });
    al_presionar_tecla(filtro_entry, Qt::Key_Down, [this] { bajar_a_la_lista(lista); });
    filtrar();
    filtro_entry->setFocus();
}

QString BuscarArticuloWindow::texto_filtro() const { return filtro_entry->text(); }

void BuscarArticuloWindow::despues_de_agregar() { close(); }

DepartamentoArticulosWindow::DepartamentoArticulosWindow(QWidget* padre, const Contexto& ctx, Agregar agregar,
                                                         int dept_id, const QString& dept_name)
    : ListaArticulosWindow(padre, ctx, cargar_articulos_departamento(ctx.db, dept_id), std::move(agregar)) {
    preparar_ventana_hija(this, padre, QStringLiteral("Artículos — %1").arg(dept_name), 620, 440);
    auto* v = new QVBoxLayout(this);
    auto* fila = new QHBoxLayout;
    fila->addWidget(etiqueta(dept_name, fuente(12, true)));
    fila->addWidget(new QLabel(QStringLiteral("Filtrar:")));
    filtro_entry = new QLineEdit;
    fila->addWidget(filtro_entry, 1);
    v->addLayout(fila);
    v->addWidget(crear_lista({QStringLiteral("Código"), QStringLiteral("Descripción"), QStringLiteral("Precio"),
                              QStringLiteral("Stock")},
                             true),
                 1);
    lista->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int anchos[] = {90, 300, 90, 70};
    for (int i = 0; i < 4; ++i) lista->setColumnWidth(i, anchos[i]);
    ayuda_label = etiqueta(articulos_.empty() ? QStringLiteral("Este departamento no tiene artículos cargados.")
                                              : QStringLiteral("Doble clic o Enter para agregar al carrito."),
                           fuente(10), QStringLiteral("#718096"));
    v->addWidget(limite_label);
    v->addWidget(ayuda_label);
    connect(filtro_entry, &QLineEdit::textChanged, this, [this] { filtrar(); });
    connect(filtro_entry, &QLineEdit::returnPressed, this, [this] { agregar_seleccionado(); });
    al_presionar_tecla(filtro_entry, Qt::Key_Down, [this] { bajar_a_la_lista(lista); });
    filtrar();
    filtro_entry->setFocus();
}

QString DepartamentoArticulosWindow::texto_filtro() const { return filtro_entry->text().trimmed(); }

// ---------------------------------------------------------------- quick price check

ConsultaPreciosWindow::ConsultaPreciosWindow(QWidget* padre, const Contexto& ctx) : ctx_(ctx) {
    preparar_ventana_hija(this, padre, QStringLiteral("Consulta de Precios"), 450, 250);
    setFixedSize(450, 250);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("Escanee o ingrese código del artículo:"), fuente(10, true)), 0,
                 Qt::AlignHCenter);
    codigo_entry = new QLineEdit;
    codigo_entry->setFont(fuente(12, true));
    codigo_entry->setAlignment(Qt::AlignCenter);
    codigo_entry->setFixedWidth(ancho_caracteres(codigo_entry, 25));
    v->addWidget(codigo_entry, 0, Qt::AlignHCenter);
    descripcion_label = etiqueta({}, fuente(13, true), ctx.color("primary").name());
    precio_label = etiqueta({}, fuente(20, true, true), ctx.color("primary_light").name());
    stock_label = etiqueta({}, fuente(10), QStringLiteral("#718096"));
    for (QLabel* l : {descripcion_label, precio_label, stock_label}) v->addWidget(l, 0, Qt::AlignHCenter);
    v->addStretch();
    auto* volver = boton(QStringLiteral("Volver [Esc]"));
    v->addWidget(volver, 0, Qt::AlignHCenter);
    connect(volver, &QPushButton::clicked, this, &QWidget::close);
    connect(codigo_entry, &QLineEdit::returnPressed, this, &ConsultaPreciosWindow::consultar);
    codigo_entry->setFocus();
}

void ConsultaPreciosWindow::consultar() {
    const QString codigo = codigo_entry->text().trimmed();
    if (codigo.isEmpty()) return;
    std::optional<ArticuloVenta> articulo;
    try {
        articulo = buscar_articulo_por_codigo(ctx_.db, codigo);
    } catch (const std::exception& e) {
        ctx_.prompts.error(
            this, QStringLiteral("Error de Base de Datos"),
            QStringLiteral("Ocurrió un error al buscar el artículo: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (articulo) {
        descripcion_label->setText(articulo->descripcion);
        descripcion_label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(ctx_.color("primary").name()));
        precio_label->setText(fmt_moneda(articulo->precio_unitario, ctx_.simbolo()));
        stock_label->setText(QStringLiteral("Stock Actual: %1 unidades").arg(fmt_2dec(articulo->stock.value_or(0.0))));
    } else {
        descripcion_label->setText(QStringLiteral("Artículo no encontrado"));
        descripcion_label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(ctx_.color("danger").name()));
        precio_label->clear();
        stock_label->clear();
    }
    codigo_entry->clear();
}

}  // namespace pos
