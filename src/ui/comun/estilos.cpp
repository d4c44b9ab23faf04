/*
 * The common look and small behaviours of the windows: palette, fonts, style sheet, button and
 * label builders, child window setup, key filters, a shrinking amount label and a wait cursor. The
 * style sheet depends on marks set elsewhere in this code: boton() writes the "estilo" property
 * its selectors match, and preparar_ventana_hija() gives the name "fondo" that receives the
 * background. Sizes are measured from fonts, so a widget's font is set before its width.
 */
#include "ui/comun/estilos.h"

#include <QApplication>
#include <QLineEdit>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVariant>

namespace pos {

// hoja_de_estilos() and banda_titulo() look colours up by these keys, so a renamed key must change
// there too.
Paleta paleta_por_defecto() {
    return {
        {QStringLiteral("bg"), QColor(QStringLiteral("#F0F4F8"))},
        {QStringLiteral("primary"), QColor(QStringLiteral("#1A365D"))},
        {QStringLiteral("primary_light"), QColor(QStringLiteral("#2B6CB0"))},
        {QStringLiteral("accent"), QColor(QStringLiteral("#3182CE"))},
        {QStringLiteral("danger"), QColor(QStringLiteral("#E53E3E"))},
        {QStringLiteral("text_dark"), QColor(QStringLiteral("#1A202C"))},
        {QStringLiteral("text_light"), QColor(QStringLiteral("#FFFFFF"))},
        {QStringLiteral("total_bg"), QColor(QStringLiteral("#0F2042"))},
        {QStringLiteral("total_fg"), QColor(QStringLiteral("#63B3ED"))},
    };
}

// Families are tried in order and the first one installed is used.
QFont fuente(double puntos, bool negrita, bool mono, bool cursiva) {
    QFont f;
    f.setFamilies(mono ? QStringList{QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")}
                       : QStringList{QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"),
                                     QStringLiteral("DejaVu Sans")});
    if (mono) f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(puntos);
    f.setBold(negrita);
    f.setItalic(cursiva);
    return f;
}

QString hoja_de_estilos(const Paleta& c) {
    auto h = [&](const char* clave) { return c.value(QLatin1String(clave)).name(); };
    // The arguments fill %1 to %7 in the order listed at the end. The focus border takes its 2
    // pixels from the padding, so a button keeps its size: 3 + 2 and 8 + 2 match the usual 5 and
    // 10, and 8 + 2 matches the 10 of "accent".
    return QStringLiteral(R"(
QMainWindow, QDialog, QWidget#fondo { background: %1; }
QLabel { color: %2; }
QPushButton { background: %3; color: white; border: none; padding: 5px 10px; font-weight: bold; }
QPushButton:hover { background: %4; }
QPushButton:disabled { background: #A0AEC0; color: #E2E8F0; }
QPushButton[estilo="danger"] { background: %5; }
QPushButton[estilo="danger"]:hover { background: #FC8181; }
QPushButton[estilo="accent"] { background: %6; padding: 10px; }
QPushButton[estilo="accent"]:hover { background: #4299E1; }
QPushButton[estilo="departamento"] { background: #2D3748; }
QPushButton[estilo="departamento"]:hover { background: #4A5568; }
QPushButton[estilo="departamento"]:disabled { background: #CBD5E0; color: #718096; }
QPushButton:focus { border: 2px solid %7; padding: 3px 8px; }
QPushButton[estilo="accent"]:focus { padding: 8px; }
QGroupBox { font-weight: bold; border: 1px solid #CBD5E0; margin-top: 10px; padding-top: 6px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; color: %3; }
QTreeView { background: white; color: %2; }
QTreeView::item { height: 25px; }
QHeaderView::section { background: %3; color: white; font-weight: bold; border: none; padding: 4px; }
QHeaderView::section:hover { background: %4; }
)")
        .arg(h("bg"), h("text_dark"), h("primary"), h("primary_light"), h("danger"), h("accent"),
             QString::fromLatin1(COLOR_FOCO));
}

QPushButton* boton(const QString& texto, const QString& estilo, QWidget* parent) {
    auto* b = new QPushButton(texto, parent);
    // Set before the button is first drawn; changing the property later does not restyle it by
    // itself.
    if (!estilo.isEmpty()) b->setProperty("estilo", estilo);
    if (estilo == QLatin1String("accent")) {
        b->setFont(fuente(16, true));
    } else if (estilo == QLatin1String("control") || estilo == QLatin1String("danger")) {
        b->setFont(fuente(9, true));
        // The width is measured with the button's own font, so setFont() has to come first.
        b->setMinimumWidth(ancho_caracteres(b, 14));
    } else {
        b->setFont(fuente(10, true));
        // A named style that reaches this branch, such as "departamento", gets no minimum width
        // and can be laid out narrower.
        if (estilo.isEmpty()) b->setMinimumWidth(ancho_caracteres(b, 12));
    }
    b->setCursor(Qt::PointingHandCursor);
    // Enter on a focused button presses it, as Space does, in every window.
    b->setAutoDefault(true);
    return b;
}

QLabel* etiqueta(const QString& texto, const QFont& f, const QString& color, QWidget* parent) {
    auto* l = new QLabel(texto, parent);
    l->setFont(f);
    // With no colour given, the label keeps the one from the general style sheet.
    if (!color.isEmpty()) l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return l;
}

QLabel* banda_titulo(const QString& texto, int alto, double puntos, const Paleta& colors, Qt::Alignment alineacion) {
    auto* b = etiqueta(texto, fuente(puntos, true));
    b->setFixedHeight(alto);
    b->setAlignment(alineacion | Qt::AlignVCenter);
    b->setContentsMargins(15, 0, 15, 0);
    b->setStyleSheet(
        QStringLiteral("background: %1; color: white;").arg(colors.value(QStringLiteral("primary")).name()));
    return b;
}

// Measures by the digit zero plus 12 pixels of margin: with a 7-pixel zero, 12 characters give 96.
int ancho_caracteres(const QWidget* w, int caracteres) {
    return QFontMetrics(w->font()).horizontalAdvance(QLatin1Char('0')) * caracteres + 12;
}

// Uses the child's current size, so resize it before calling. The zero limit keeps the title bar
// reachable: an 800-pixel child over a 400-pixel parent at the left edge would start at -200 and
// starts at 0.
void centrar_sobre(QWidget* hija, const QWidget* padre) {
    if (!padre) return centrar_en_pantalla(hija);
    const QRect p = padre->frameGeometry();
    hija->move(std::max(0, p.left() + p.width() / 2 - hija->width() / 2),
               std::max(0, p.top() + p.height() / 2 - hija->height() / 2));
}

void centrar_en_pantalla(QWidget* ventana) {
    const QScreen* pantalla = QGuiApplication::primaryScreen();
    // Without a screen the window stays where it is.
    if (!pantalla) return;
    const QRect r = pantalla->geometry();
    ventana->move(r.width() / 2 - ventana->width() / 2, r.height() / 2 - ventana->height() / 2);
}

}  // namespace pos

#include <QShortcut>

namespace pos {
void preparar_ventana_hija(QWidget* ventana, QWidget* padre, const QString& titulo, int ancho, int alto,
                           bool escape_cierra) {
    // The Qt::Window flag keeps it a separate window although it has a parent; without it, it
    // would be drawn inside `padre`.
    ventana->setParent(padre, Qt::Window);
    ventana->setWindowModality(Qt::ApplicationModal);
    // Closing destroys the window, so a pointer to it must not be used after that.
    ventana->setAttribute(Qt::WA_DeleteOnClose);
    ventana->setWindowTitle(titulo);
    ventana->resize(ancho, alto);
    ventana->setObjectName(QStringLiteral("fondo"));
    ventana->setAutoFillBackground(true);
    // Comes after resize(), because centring reads the final size.
    centrar_sobre(ventana, padre);
    if (escape_cierra) {
        auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), ventana);
        // Escape goes through close(), so a window's closeEvent can still ask or refuse.
        QObject::connect(esc, &QShortcut::activated, ventana, &QWidget::close);
    }
}
}  // namespace pos

#include <QAbstractItemView>
#include <QKeyEvent>

#include <algorithm>
#include <vector>

namespace pos {
namespace {
// Runs an action when one of its keys is pressed on the watched widget. The key is swallowed, so
// the widget itself does not see it; other events pass through.
class FiltroTecla : public QObject {
public:
    FiltroTecla(QObject* padre, std::vector<int> teclas, std::function<void()> accion)
        : QObject(padre), teclas_(std::move(teclas)), accion_(std::move(accion)) {}
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::KeyPress) {
            const int tecla = static_cast<QKeyEvent*>(evento)->key();
            if (std::find(teclas_.begin(), teclas_.end(), tecla) != teclas_.end()) {
                accion_();
                return true;
            }
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    std::vector<int> teclas_;
    std::function<void()> accion_;
};
}  // namespace

void al_presionar_tecla(QWidget* w, int tecla, std::function<void()> accion) {
    // The widget owns the filter, which lasts as long as it does. Whatever `accion` captures must
    // last as long too.
    w->installEventFilter(new FiltroTecla(w, {tecla}, std::move(accion)));
}

void bajar_a_la_lista(QAbstractItemView* lista) {
    QAbstractItemModel* m = lista->model();
    // An empty list does not take the focus, so the person stays in the field they were typing in.
    if (!m || m->rowCount() == 0) return;
    const QModelIndex actual = lista->currentIndex();
    // Keeps the row already current and falls back to the first.
    const int fila = actual.isValid() ? actual.row() : 0;
    const QModelIndex destino = m->index(fila, 0);
    lista->setCurrentIndex(destino);
    if (lista->selectionModel())
        lista->selectionModel()->select(destino, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lista->setFocus();
}

void al_presionar_enter(QWidget* w, std::function<void()> accion) {
    // Return is the main key and Enter the one on the number pad; both have to be listed.
    w->installEventFilter(new FiltroTecla(w, {Qt::Key_Return, Qt::Key_Enter}, std::move(accion)));
}
}  // namespace pos

namespace pos {
// `f` must be sized in points, because its size is the ceiling from which ajustar() shrinks.
MontoGrande::MontoGrande(const QString& texto, const QFont& f, const QString& color, QWidget* parent)
    : QLabel(texto, parent), puntos_max_(f.pointSizeF()) {
    setFont(f);
    setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    // Ignoring the text's width lets the layout decide it; otherwise a long amount would widen the
    // window instead of shrinking its letters.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Reserves the height of the largest font, so the row does not become lower when the text
    // shrinks.
    setMinimumHeight(QFontMetrics(f).height());
}

// QLabel::setText() is not virtual: a call through a QLabel pointer changes the text without
// adjusting the font.
void MontoGrande::setText(const QString& texto) {
    QLabel::setText(texto);
    ajustar();
}

void MontoGrande::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    ajustar();
}

// Starts from the largest size each time, so the letters grow back when the text shortens or the
// label widens. From 30 points it tries 29, 28 and so on until the text fits or it reaches 8,
// where a longer text is left cut.
void MontoGrande::ajustar() {
    QFont f = font();
    double puntos = puntos_max_;
    f.setPointSizeF(puntos);
    while (puntos > 8 && QFontMetrics(f).horizontalAdvance(text()) > width()) {
        puntos -= 1;
        f.setPointSizeF(puntos);
    }
    // Setting the font only when its size changed avoids needless layout work on each resize.
    if (f.pointSizeF() != font().pointSizeF()) setFont(f);
}
}  // namespace pos

namespace pos {

void ocultar_con_asteriscos(QLineEdit* campo) {
    campo->setEchoMode(QLineEdit::Password);
    // The desktop's style draws a bullet; the style sheet's own property makes it "*" (42).
    campo->setStyleSheet(campo->styleSheet() + QStringLiteral(" QLineEdit { lineedit-password-character: 42; }"));
}

QLabel* rotulo_de(const QString& texto, QWidget* campo) {
    auto* l = new QLabel(texto);
    // With the buddy set, an "&" shortcut in the text moves the focus to `campo`.
    l->setBuddy(campo);
    return l;
}

// Qt stacks override cursors, so each one set needs one restore. Tying the pair to an object's
// life restores it on early returns and exceptions too.
CursorEspera::CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
CursorEspera::~CursorEspera() { QApplication::restoreOverrideCursor(); }

}  // namespace pos
