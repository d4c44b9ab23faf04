/*
 * Runs a stock count: the person opens one for all articles, a department or a supplier, scans
 * what is on the shelf, and at the end applies the differences to the stock or discards the count.
 * The chosen entry of recuento_ decides which count every action works on. Scans are written to
 * the database and mirrored in modelo_ and resumen_, while escaneos_vistos_ remembers how far the
 * screen has read. A timer compares that number with the stored one, so scans from other tills
 * trigger a full reread through recargar. Opening, applying and discarding need an authorization
 * first.
 */
#include "ui/catalogo/recuento_window.h"

#include "core/base/archivos.h"
#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/formato.h"
#include "core/base/os_services.h"
#include "core/catalogo/articulos.h"
#include "core/catalogo/departamentos.h"
#include "core/personas/proveedores.h"
#include "core/reportes/reportes.h"
#include "core/ventas/balanza.h"
#include "ui/comun/acciones.h"
#include "ui/comun/autorizacion.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"
#include "ui/comun/vista_tabla.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Recuento de inventario");

// How often the list looks for what other tills counted.
constexpr int MS_VIGIA = 3000;

// Adds the plus that a surplus needs to stand out; zero and shortages go out just as fmt_cantidad
// writes them.
QString con_signo(double x) { return x > 0 ? QStringLiteral("+") + fmt_cantidad(x) : fmt_cantidad(x); }

QString nombre_en_lista(const Recuento& r) {
    // The number fills %1 first, then the three texts go in together in one arg call. Chained one
    // by one, a description that contains something like "%3" would be taken for a place mark and
    // swallow the next value.
    return QStringLiteral("N° %1 · %2 · abierto el %3 por %4")
        .arg(r.id)
        .arg(r.descripcion, r.abierto_en, r.abierto_por);
}

}  // namespace

RecuentoWindow::RecuentoWindow(QWidget* parent, const Contexto& ctx) : ctx_(ctx) {
    preparar_ventana_hija(this, parent, TITULO, 1000, 620);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("RECUENTO DE INVENTARIO"), fuente(12, true), ctx_.color("primary").name()));

    // A new count: its scope.
    alcance_ = new QComboBox;
    alcance_->setObjectName(QStringLiteral("alcance"));
    alcance_->addItem(QStringLiteral("Todos los artículos"), static_cast<int>(AlcanceRecuento::todos));
    alcance_->addItem(QStringLiteral("Un departamento"), static_cast<int>(AlcanceRecuento::departamento));
    alcance_->addItem(QStringLiteral("Un proveedor"), static_cast<int>(AlcanceRecuento::proveedor));
    filtro_ = new QComboBox;
    filtro_->setObjectName(QStringLiteral("filtro"));
    filtro_->setMinimumContentsLength(24);
    nuevo_button_ = boton(QStringLiteral("Abrir recuento &nuevo"));
    nuevo_button_->setAutoDefault(true);
    auto* nuevo = new QHBoxLayout;
    nuevo->addWidget(rotulo_de(QStringLiteral("&Contar:"), alcance_));
    nuevo->addWidget(alcance_);
    nuevo->addWidget(filtro_);
    nuevo->addWidget(nuevo_button_);
    nuevo->addStretch();
    v->addLayout(nuevo);

    // The count being counted, and the scanner's field.
    recuento_ = new QComboBox;
    recuento_->setObjectName(QStringLiteral("recuento"));
    auto* elegido = new QHBoxLayout;
    elegido->addWidget(rotulo_de(QStringLiteral("&Recuento abierto:"), recuento_));
    elegido->addWidget(recuento_, 1);
    v->addLayout(elegido);

    cantidad_ = new QLineEdit(QStringLiteral("1"));
    cantidad_->setObjectName(QStringLiteral("cantidad"));
    cantidad_->setFixedWidth(ancho_caracteres(cantidad_, 8));
    filtrar_decimal(cantidad_);
    codigo_ = new QLineEdit;
    codigo_->setObjectName(QStringLiteral("codigo"));
    codigo_->setPlaceholderText(QStringLiteral("escaneá o escribí el código y Enter (6*código cuenta 6)"));
    codigo_->setFont(fuente(12));
    auto* escaneo = new QHBoxLayout;
    escaneo->addWidget(rotulo_de(QStringLiteral("Ca&ntidad:"), cantidad_));
    escaneo->addWidget(cantidad_);
    escaneo->addWidget(rotulo_de(QStringLiteral("Có&digo:"), codigo_));
    escaneo->addWidget(codigo_, 1);
    v->addLayout(escaneo);
    ultimo_ = etiqueta(QStringLiteral("—"), fuente(11, true));
    ultimo_->setObjectName(QStringLiteral("ultimo"));
    v->addWidget(ultimo_);

    using L = LineaRecuento;
    // Copied by value into the column's lambda, which lives on in the model after this constructor
    // has returned; the two colours below are captured the same way for the same reason.
    const QString simbolo = ctx_.simbolo();
    modelo_ = new TablaModelo<L>(
        {
            {QStringLiteral("Código"), [](const L& l) { return l.codigo; }, Qt::AlignLeft, 110},
            {QStringLiteral("Descripción"),
             [](const L& l) {
                 return l.sin_contar ? QStringLiteral("%1 (sin contar)").arg(l.descripcion) : l.descripcion;
             },
             Qt::AlignLeft, 300, true},
            {QStringLiteral("Contado"), [](const L& l) { return fmt_cantidad(l.contado); }, Qt::AlignRight, 90},
            {QStringLiteral("Esperado"), [](const L& l) { return fmt_cantidad(l.esperado); }, Qt::AlignRight, 90},
            {QStringLiteral("Diferencia"), [](const L& l) { return con_signo(l.diferencia()); }, Qt::AlignRight, 90},
            {QStringLiteral("Dif. al costo"), [simbolo](const L& l) { return fmt_moneda(l.valor(), simbolo); },
             Qt::AlignRight, 120},
        },
        this);
    const QColor falta = ctx_.color("danger");
    const QColor sobra = ctx_.color("success");
    // Shortages and surpluses get their own colours; an invalid QColor means that the line has no
    // colour of its own.
    modelo_->color_texto = [falta, sobra](const L& l) {
        const double d = l.diferencia();
        return d < 0 ? falta : d > 0 ? sobra : QColor();
    };
    lista_ = nueva_vista_tabla();
    lista_->setObjectName(QStringLiteral("lineas"));
    mostrar_modelo(lista_, modelo_, AnchoColumnas::fijo);
    v->addWidget(lista_, 1);
    totales_ = etiqueta(QString(), fuente(10, true));
    totales_->setObjectName(QStringLiteral("totales"));
    v->addWidget(totales_);

    auto* botones = new QHBoxLayout;
    auto* cerrar = boton(QStringLiteral("Cerrar [Esc]"), QStringLiteral("danger"));
    auto* corregir_b = boton(QStringLiteral("C&orregir cantidad… [F3]"));
    auto* exportar_b = boton(QStringLiteral("&Exportar CSV…"));
    auto* imprimir_b = boton(QStringLiteral("&Imprimir"));
    auto* descartar_b = boton(QStringLiteral("Descar&tar recuento"));
    auto* aplicar_b = boton(QStringLiteral("Cerrar y &aplicar… [F10]"), QStringLiteral("success"));
    // The buttons that make sense only with a count chosen; habilitar switches them together.
    // Cerrar stays out of the list so that the window can be left at any time.
    acciones_ = {corregir_b, exportar_b, imprimir_b, descartar_b, aplicar_b};
    botones->addWidget(cerrar);
    botones->addStretch();
    for (QPushButton* b : acciones_) {
        b->setAutoDefault(true);
        botones->addWidget(b);
    }
    v->addLayout(botones);

    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(corregir_b, &QPushButton::clicked, this, [this] { corregir(); });
    connect(exportar_b, &QPushButton::clicked, this, [this] { exportar(); });
    connect(imprimir_b, &QPushButton::clicked, this, [this] { imprimir(); });
    connect(descartar_b, &QPushButton::clicked, this, [this] { descartar(); });
    connect(aplicar_b, &QPushButton::clicked, this, [this] { aplicar(); });
    connect(nuevo_button_, &QPushButton::clicked, this, [this] { abrir_nuevo(); });
    connect(alcance_, &QComboBox::currentIndexChanged, this, [this] { al_cambiar_alcance(); });
    // Fires when the person picks another count. cargar_recuentos blocks this signal while it
    // refills the list and makes the same two calls itself.
    connect(recuento_, &QComboBox::currentIndexChanged, this, [this] {
        recargar();
        habilitar();
    });
    al_presionar_enter(cantidad_, [this] { codigo_->setFocus(); });
    al_presionar_enter(codigo_, [this] { escanear(); });
    // The shortcuts do not pass through the buttons, so a disabled button does not stop them. That
    // is why corregir and aplicar check for a chosen count on their own.
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this, [this] { corregir(); });
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this, [this] { aplicar(); });

    vigia_ = new QTimer(this);
    vigia_->setInterval(MS_VIGIA);
    connect(vigia_, &QTimer::timeout, this, [this] { revisar_cambios(); });
    vigia_->start();

    // The scopes were added before the signal was connected, so the filter has to be set up once
    // by hand. Both calls come last because they reach the model, the totals label and the
    // buttons, which must exist by then.
    al_cambiar_alcance();
    cargar_recuentos(std::nullopt);
    (recuento_actual() ? static_cast<QWidget*>(codigo_) : alcance_)->setFocus();
}

// The one place that tells whether a count is chosen. The "Ninguno" entry carries no data and
// index -1 has none either, so both give nullopt; without the isValid check, toInt would turn them
// into a count with id 0.
std::optional<int> RecuentoWindow::recuento_actual() const {
    const QVariant id = recuento_->currentData();
    if (!id.isValid()) return std::nullopt;
    return id.toInt();
}

void RecuentoWindow::al_cambiar_alcance() {
    const auto alcance = static_cast<AlcanceRecuento>(alcance_->currentData().toInt());
    // Emptied first, so a department's id cannot remain to be read as a supplier's. If the reading
    // fails the filter may stay empty, and abrir_nuevo then stops with its warning.
    filtro_->clear();
    try {
        if (alcance == AlcanceRecuento::departamento)
            for (const Departamento& d : listar_departamentos_por_nombre(ctx_.db)) filtro_->addItem(d.nombre, d.id);
        if (alcance == AlcanceRecuento::proveedor)
            for (const Proveedor& p : listar_proveedores(ctx_.db)) filtro_->addItem(p.nombre, p.id);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo leer la lista"), e);
    }
    filtro_->setEnabled(alcance != AlcanceRecuento::todos);
}

// Refills the list of open counts and chooses one: `elegir` if it is given, otherwise the first,
// or none when `ninguno` is set and there are open counts. It ends by rereading the chosen count
// and switching the controls to match.
void RecuentoWindow::cargar_recuentos(std::optional<int> elegir, bool ninguno) {
    // Clearing and adding change the current index, and each change would otherwise reread a count
    // from the database in the middle of the refill.
    const QSignalBlocker sin_senales(recuento_);
    recuento_->clear();
    try {
        for (const Recuento& r : recuentos(ctx_.db, true)) recuento_->addItem(nombre_en_lista(r), r.id);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudieron leer los recuentos"), e);
    }
    if (recuento_->count() == 0) recuento_->addItem(QStringLiteral("Ninguno: abrí uno nuevo arriba"));
    // findData gives -1 when the count is not in the list, and max turns that into 0, the first
    // entry.
    if (elegir) recuento_->setCurrentIndex(std::max(0, recuento_->findData(*elegir)));
    // After a count was closed, scans must not slip into another open one: the person picks it.
    if (ninguno && recuento_->itemData(0).isValid()) recuento_->setCurrentIndex(-1);
    recargar();
    habilitar();
}

void RecuentoWindow::habilitar() {
    const bool hay = recuento_actual().has_value();
    cantidad_->setEnabled(hay);
    codigo_->setEnabled(hay);
    for (QPushButton* b : acciones_) b->setEnabled(hay);
}

bool RecuentoWindow::abrir_nuevo() {
    const auto alcance = static_cast<AlcanceRecuento>(alcance_->currentData().toInt());
    std::optional<int> filtro;
    if (alcance != AlcanceRecuento::todos) {
        // There is no data when the filter list is empty, for example in a shop without
        // departments. This is checked before asking for the authorization, so nobody approves a
        // count that cannot be opened.
        if (!filtro_->currentData().isValid()) {
            ctx_.prompts.warning(this, TITULO,
                                 alcance == AlcanceRecuento::departamento ? QStringLiteral("Elegí el departamento.")
                                                                          : QStringLiteral("Elegí el proveedor."));
            filtro_->setFocus();
            return false;
        }
        filtro = filtro_->currentData().toInt();
    }
    const auto autorizacion = autorizar(ctx_, this, Accion::ajustar_stock);
    if (!autorizacion) return false;
    try {
        // Carries who approved for as long as the block lasts, so it has to be built before the
        // call that changes the data and stay alive through it. aplicar and descartar use it in
        // the same way.
        const ConAprobacion aprobacion(ctx_.db, autorizacion->aprobo_id, autorizacion->aprobo);
        const int id = abrir_recuento(ctx_.db, alcance, filtro);
        // Chooses the new count at once, so the next scan goes into it and not into one that was
        // open before.
        cargar_recuentos(id);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo abrir el recuento"), e);
        return false;
    }
    ultimo_->setText(QStringLiteral("Recuento abierto: escaneá los artículos."));
    codigo_->setFocus();
    return true;
}

// Turns what was typed or scanned into an article id and a quantity. The order is: quantity
// prefix, exact article code, then scale sticker. An empty code gives nullopt without a word, so a
// stray Enter does not bother anyone; a bad quantity or an unknown code gives nullopt after a
// warning.
std::optional<std::pair<int, double>> RecuentoWindow::resolver(const QString& texto) {
    QString codigo = texto.trimmed();
    std::optional<double> cantidad = parse_decimal_tipeado(cantidad_->text());
    // "6*7790001" counts six, as a scanner user types it without leaving the field.
    static const QRegularExpression por(QStringLiteral("^([0-9]+(?:[.,][0-9]+)?)\\s*\\*\\s*(.+)$"));
    // The prefix replaces the quantity field: "1,5*200" gives 1,5 of code 200 whatever the field
    // says. Digits are required before the asterisk and something after it, so "*200" is looked up
    // whole, as a code.
    if (const auto m = por.match(codigo); m.hasMatch()) {
        cantidad = parse_decimal_tipeado(m.captured(1));
        codigo = m.captured(2).trimmed();
    }
    if (codigo.isEmpty()) return std::nullopt;
    if (!cantidad || *cantidad <= 0) {
        ctx_.prompts.warning(this, TITULO, QStringLiteral("La cantidad tiene que ser un número mayor a cero."));
        cantidad_->setFocus();
        return std::nullopt;
    }
    // An article's own code wins over the sticker reading, so a code that could be read both ways
    // counts as the article that has it.
    if (const auto a = buscar_articulo_por_codigo(ctx_.db, codigo)) return std::pair{a->id, *cantidad};
    // A scale sticker carries its own weight (or price, from which the weight follows).
    const CodigoBalanza leido = decodificar_codigo_balanza(codigo, config_balanza(ctx_.config));
    if (leido.valido()) {
        // The article is needed before the quantity, because its unit price is what turns a
        // sticker's price into weight. A readable sticker whose PLU has no article falls through
        // to the warning below.
        if (const auto a = buscar_articulo_por_plu(ctx_.db, leido.plu))
            return std::pair{a->id, pieza_de_balanza(leido, a->precio_unitario).cantidad};
    }
    ctx_.prompts.warning(this, TITULO, QStringLiteral("No hay un artículo con el código «%1».").arg(codigo));
    return std::nullopt;
}

// Counts the code in the field into the chosen count and shows the result without rereading the
// whole list. It returns true only when the count was stored.
bool RecuentoWindow::escanear() {
    const auto id = recuento_actual();
    if (!id) return false;
    // Stays empty both when resolver found nothing to count and when an exception cut the work
    // short, so one check below covers both cases.
    std::optional<LineaRecuento> linea;
    try {
        const auto que = resolver(codigo_->text());
        if (que) linea = contar(ctx_.db, *id, que->first, que->second);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo contar"), e);
    }
    // After a failure the text stays in view and selected, so the next scan overwrites it instead
    // of being added to its end.
    codigo_->selectAll();
    codigo_->setFocus();
    if (!linea) return false;
    codigo_->clear();
    // A typed quantity serves for one scan only; left in place, it would multiply the next article
    // too.
    cantidad_->setText(QStringLiteral("1"));
    // The line goes to the top, as the last counted.
    std::vector<LineaRecuento> filas = modelo_->filas();
    // Removing the article's old line and learning whether there was one happen in the same step:
    // erase_if returns how many it removed, and 0 means that the article was not in the list.
    const bool primera_vez =
        std::erase_if(filas, [&](const LineaRecuento& l) { return l.articulo_id == linea->articulo_id; }) == 0;
    if (primera_vez && std::fabs(linea->esperado) >= 0.0005 && resumen_.sin_contar > 0) {
        // One fewer to count (the articles with stock nobody counted yet).
        --resumen_.sin_contar;
        // Keeps the summary right without a query. With 12 left to count, a first scan of an
        // article with 4 expected at a cost of 250 leaves 11 and takes 1000 off their value.
        resumen_.valor_sin_contar -= linea->esperado * linea->costo;
    }
    filas.insert(filas.begin(), *linea);
    modelo_->set_filas(std::move(filas));
    lista_->setCurrentIndex(modelo_->index(0, 0));
    ultimo_->setText(QStringLiteral("%1 — contado: %2 · esperado: %3 · diferencia: %4")
                         .arg(linea->descripcion, fmt_cantidad(linea->contado), fmt_cantidad(linea->esperado),
                              con_signo(linea->diferencia())));
    mostrar_totales();
    // Our own scan is no reason to read again; one of another till's in between is.
    if (linea->orden == escaneos_vistos_ + 1) escaneos_vistos_ = linea->orden;
    else recargar();
    return true;
}

// Replaces the counted quantity of the selected article with the figure typed, where a scan adds a
// quantity of its own. The box starts from the present count and accepts 0, which escanear
// refuses, so a mistaken scan can be taken back.
bool RecuentoWindow::corregir() {
    const auto id = recuento_actual();
    // A null pointer means that no line is selected.
    const LineaRecuento* elegida = modelo_->fila(fila_seleccionada(lista_));
    if (!id || !elegida) {
        ctx_.prompts.warning(this, TITULO, QStringLiteral("Elegí en la lista el artículo a corregir."));
        return false;
    }
    // A copy: the list may be read again (another till's scan) while the box is open.
    const LineaRecuento l = *elegida;
    const auto cantidad = ctx_.prompts.ask_decimal(
        this, TITULO,
        QStringLiteral("¿Cuántos hay de «%1»? (lleva contados %2)").arg(l.descripcion, fmt_cantidad(l.contado)),
        l.contado, 0.0, std::nullopt);
    if (!cantidad) return false;
    try {
        fijar_conteo(ctx_.db, *id, l.articulo_id, *cantidad);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo corregir"), e);
        return false;
    }
    recargar();
    return true;
}

// Brings lines, summary and scan number from the database into memory; with no count chosen, or
// one that no longer exists, all three are emptied.
void RecuentoWindow::recargar() {
    const auto id = recuento_actual();
    try {
        // The count is read before its lines. If another till scans between the two reads, the
        // number kept is the older one, so the next look of the timer sees a difference and reads
        // again; the other way round, that scan could go unnoticed.
        const auto r = id ? recuento(ctx_.db, *id) : std::nullopt;
        modelo_->set_filas(r ? lineas_recuento(ctx_.db, r->id) : std::vector<LineaRecuento>{});
        resumen_ = r ? resumen_recuento(ctx_.db, r->id) : ResumenRecuento{};
        // Set last, so when an earlier read throws, the old number stays and a pending change is
        // still seen as pending.
        escaneos_vistos_ = r ? r->escaneos : 0;
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo leer el recuento"), e);
    }
    mostrar_totales();
}

// Runs on every tick of the timer. It reads only the count's own record, and goes for the lines
// only when the scan number differs from the one on screen.
void RecuentoWindow::revisar_cambios() {
    const auto id = recuento_actual();
    if (!isVisible() || !id) return;
    std::optional<Recuento> r;
    try {
        r = recuento(ctx_.db, *id);
    } catch (const std::exception&) {
        return;  // the next look, or the next action, says what is wrong
    }
    if (!r || r->estado != EstadoRecuento::abierto) {
        // Another till applied or discarded it.
        cargar_recuentos(std::nullopt, true);
        ultimo_->setText(QStringLiteral("El recuento %1 ya no está abierto: se cerró en otra caja.").arg(*id));
        return;
    }
    if (r->escaneos == escaneos_vistos_) return;
    const int fila = fila_seleccionada(lista_);
    recargar();
    // The reread replaces the rows, so the selected position is set again, limited to the last
    // row: with row 5 selected and 4 rows left, it goes to row 3.
    if (fila >= 0) lista_->setCurrentIndex(modelo_->index(std::min(fila, modelo_->rowCount() - 1), 0));
}

void RecuentoWindow::mostrar_totales() {
    // The lines in memory say what was counted; what is left to count comes from the last read.
    int contados = 0, con_diferencia = 0;
    double faltante = 0, sobrante = 0;
    for (const LineaRecuento& l : modelo_->filas()) {
        if (!l.sin_contar) ++contados;
        // Differences below 0.0005 are taken as none, so what remains from decimal arithmetic does
        // not make an article count as different.
        if (std::fabs(l.diferencia()) < 0.0005) continue;
        ++con_diferencia;
        (l.diferencia() < 0 ? faltante : sobrante) += std::fabs(l.valor());
    }
    const QString simbolo = ctx_.simbolo();
    totales_->setText(QStringLiteral("Contados: %1 · Con diferencia: %2 · Faltante al costo: %3 · Sobrante al costo: "
                                     "%4 · Sin contar: %5")
                          .arg(contados)
                          .arg(con_diferencia)
                          .arg(fmt_moneda(faltante, simbolo), fmt_moneda(sobrante, simbolo))
                          .arg(resumen_.sin_contar));
}

// Writes the lines as they are in memory, without another read. The difference goes out through
// fmt_cantidad, without the plus sign that the screen adds.
void RecuentoWindow::exportar() {
    const auto id = recuento_actual();
    if (!id) return;
    exportar_a_csv(
        ctx_.prompts, this, QStringLiteral("recuento_%1.csv").arg(*id),
        [this] {
            std::vector<QStringList> filas;
            for (const LineaRecuento& l : modelo_->filas())
                filas.push_back({l.codigo, l.descripcion, fmt_cantidad(l.contado), fmt_cantidad(l.esperado),
                                 fmt_cantidad(l.diferencia()), fmt_2dec(l.costo), fmt_2dec(l.valor()),
                                 l.sin_contar ? QStringLiteral("sí") : QStringLiteral("no")});
            return texto_csv({QStringLiteral("codigo"), QStringLiteral("descripcion"), QStringLiteral("contado"),
                              QStringLiteral("esperado"), QStringLiteral("diferencia"), QStringLiteral("costo"),
                              QStringLiteral("diferencia_al_costo"), QStringLiteral("sin_contar")},
                             filas);
        },
        QStringLiteral("Recuento exportado a"));
}

// Reads the count again from the database, writes it to a text file named after its number, and
// sends that file to the printer.
void RecuentoWindow::imprimir() {
    const auto id = recuento_actual();
    if (!id) return;
    const QString carpeta = QDir(ctx_.paths.app_dir).filePath(QStringLiteral("recuentos"));
    const QString ruta = QDir(carpeta).filePath(QStringLiteral("recuento_%1.txt").arg(*id));
    try {
        const auto r = recuento(ctx_.db, *id);
        if (!r) throw Rechazo(TITULO, QStringLiteral("El recuento ya no existe."));
        QDir().mkpath(carpeta);
        escribir_archivo_entero(
            ruta, texto_recuento(*r, lineas_recuento(ctx_.db, *id), resumen_recuento(ctx_.db, *id)).toUtf8());
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo preparar la impresión"), e);
        return;
    }
    QString error;
    // A refusal by the printer comes back as false with a text. By then the file is written, so
    // the message can say where the count was saved.
    if (!ctx_.os.imprimir_texto(ruta, &error)) {
        ctx_.prompts.error(
            this, TITULO,
            QStringLiteral("La impresora no lo aceptó: %1\n\nEl recuento quedó guardado en:\n%2").arg(error, ruta));
        return;
    }
    ctx_.prompts.info(this, TITULO, QStringLiteral("Recuento enviado a la impresora."));
}

// Rereads the count, asks what to do with the articles nobody counted, confirms with the final
// figures, asks for the authorization and only then changes the stock. Leaving the confirmation or
// the authorization without a yes returns false with the stock untouched.
bool RecuentoWindow::aplicar() {
    const auto id = recuento_actual();
    if (!id) return false;
    // The questions below quote these figures, so they must include what other tills counted since
    // the last look.
    recargar();
    const QString simbolo = ctx_.simbolo();
    SinContar sin_contar = SinContar::dejar;
    if (resumen_.sin_contar > 0) {
        const bool uno = resumen_.sin_contar == 1;
        const bool dejar = ctx_.prompts.ask_choice(
            this, TITULO,
            uno ? QStringLiteral("Queda 1 artículo del recuento sin contar (su stock vale %1 al costo).\n\n"
                                 "¿Qué hacemos con él?")
                      .arg(fmt_moneda(resumen_.valor_sin_contar, simbolo))
                : QStringLiteral("Quedan %1 artículos del recuento sin contar (su stock vale %2 al costo).\n\n"
                                 "¿Qué hacemos con ellos?")
                      .arg(resumen_.sin_contar)
                      .arg(fmt_moneda(resumen_.valor_sin_contar, simbolo)),
            uno ? QStringLiteral("Dejarlo como está") : QStringLiteral("Dejarlos como están"),
            uno ? QStringLiteral("Ponerlo en 0") : QStringLiteral("Ponerlos en 0"));
        sin_contar = dejar ? SinContar::dejar : SinContar::a_cero;
    }
    // Setting the uncounted articles to 0 makes their whole stock a shortage. With 3 differences
    // short by 500 and 2 uncounted articles worth 120, the question says 5 articles and 620;
    // leaving them as they are, it says 3 and 500.
    const double faltante = resumen_.valor_faltante + (sin_contar == SinContar::a_cero ? resumen_.valor_sin_contar : 0);
    const int diferencias = resumen_.con_diferencia + (sin_contar == SinContar::a_cero ? resumen_.sin_contar : 0);
    if (!ctx_.prompts.ask_yes_no(this, TITULO,
                                 QStringLiteral("Se va a corregir el stock de %1 artículo(s): faltante %2, sobrante %3 "
                                                "al costo.\n\n¿Aplicar el recuento al stock?")
                                     .arg(diferencias)
                                     .arg(fmt_moneda(faltante, simbolo), fmt_moneda(resumen_.valor_sobrante, simbolo)),
                                 Prompts::Defecto::no))
        return false;
    const auto autorizacion = autorizar(ctx_, this, Accion::ajustar_stock);
    if (!autorizacion) return false;
    try {
        const ConAprobacion aprobacion(ctx_.db, autorizacion->aprobo_id, autorizacion->aprobo);
        aplicar_recuento(ctx_.db, *id, sin_contar);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo aplicar el recuento"), e);
        // The count may have changed or been closed elsewhere, so the screen is brought back to
        // what the database holds.
        recargar();
        return false;
    }
    ctx_.prompts.info(this, TITULO,
                      QStringLiteral("Recuento %1 aplicado. Sus diferencias están en Reportes → Diferencias de "
                                     "inventario.")
                          .arg(*id));
    // The text described a scan of the count that has just been closed.
    ultimo_->setText(QStringLiteral("—"));
    cargar_recuentos(std::nullopt, true);
    return true;
}

// Closes the chosen count without touching the stock. As in aplicar, the person confirms first and
// the authorization comes after, so nobody is called to approve something that is then cancelled.
bool RecuentoWindow::descartar() {
    const auto id = recuento_actual();
    if (!id) return false;
    if (!ctx_.prompts.ask_yes_no(
            this, TITULO,
            QStringLiteral("¿Descartar el recuento %1? Lo contado se pierde y el stock no cambia.").arg(*id),
            Prompts::Defecto::no))
        return false;
    const auto autorizacion = autorizar(ctx_, this, Accion::ajustar_stock);
    if (!autorizacion) return false;
    try {
        const ConAprobacion aprobacion(ctx_.db, autorizacion->aprobo_id, autorizacion->aprobo);
        descartar_recuento(ctx_.db, *id);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo descartar el recuento"), e);
        return false;
    }
    ultimo_->setText(QStringLiteral("—"));
    cargar_recuentos(std::nullopt, true);
    return true;
}

}  // namespace pos
