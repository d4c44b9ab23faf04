#pragma once
// The counter's look: the palette every window shares, fonts and button styles.

#include <QColor>
#include <QFont>
#include <QMap>
#include <QString>

class QWidget;
class QPushButton;
class QLabel;

namespace pos {

// Role name -> colour: bg, primary, primary_light, accent, danger,
// text_dark, text_light, total_bg, total_fg.
using Paleta = QMap<QString, QColor>;
Paleta paleta_por_defecto();

// The ring around the button that has the keyboard: it reads on dark, red and blue buttons alike.
inline constexpr const char* COLOR_FOCO = "#F6E05E";

// "Segoe UI" (or DejaVu Sans) for text, "Consolas" (or DejaVu Sans Mono) for amounts and codes.
QFont fuente(double puntos, bool negrita = false, bool mono = false, bool cursiva = false);

// The application-wide style sheet built from the palette.
QString hoja_de_estilos(const Paleta& colors);

// Named button styles: "control", "danger", "accent", "departamento"; empty is the default.
QPushButton* boton(const QString& texto, const QString& estilo = {}, QWidget* parent = nullptr);
QLabel* etiqueta(const QString& texto, const QFont& f, const QString& color = {}, QWidget* parent = nullptr);

// The band across the top of a back-office window: bold white text on `primary`.
QLabel* banda_titulo(const QString& texto, int alto, double puntos, const Paleta& colors,
                     Qt::Alignment alineacion = Qt::AlignCenter);

// Width of `caracteres` average characters of the widget's font, plus its frame.
int ancho_caracteres(const QWidget* w, int caracteres);

// Centres `hija` over `padre`: left = padre.left + padre.width / 2 - own width / 2, likewise
// the top, neither below 0 so a window never opens off screen.
void centrar_sobre(QWidget* hija, const QWidget* padre);
void centrar_en_pantalla(QWidget* ventana);

}  // namespace pos

namespace pos {
// A child window of the counter: own title bar, modal over the whole program,
// deleted when closed, sized and centred over `padre`, Escape closes it when asked.
void preparar_ventana_hija(QWidget* ventana, QWidget* padre, const QString& titulo, int ancho, int alto,
                           bool escape_cierra = true);
}  // namespace pos

#include <functional>

namespace pos {
// Runs `accion` when Return or Enter is pressed while `w` has the keyboard.
void al_presionar_enter(QWidget* w, std::function<void()> accion);
// Likewise for one key (the key does nothing else in `w`).
void al_presionar_tecla(QWidget* w, int tecla, std::function<void()> accion);

// A field's label whose &-letter (Alt+letter) takes the keyboard to `campo`.
QLabel* rotulo_de(const QString& texto, QWidget* campo);

// A wait cursor for as long as it lives (a query, a retry).
class CursorEspera {
public:
    CursorEspera();
    ~CursorEspera();
    CursorEspera(const CursorEspera&) = delete;
    CursorEspera& operator=(const CursorEspera&) = delete;
};
}  // namespace pos

class QAbstractItemView;
namespace pos {
// From a filter box into its list: the current row (the first when none) stays current and
// selected, and the list takes the keyboard; the next Down moves on from there.
void bajar_a_la_lista(QAbstractItemView* lista);
}  // namespace pos

#include <QLabel>

namespace pos {
// A big amount that shrinks its font to fit the width it is given, so a large
// total never pushes the rest of the counter aside.
class MontoGrande : public QLabel {
public:
    MontoGrande(const QString& texto, const QFont& f, const QString& color, QWidget* parent = nullptr);
    void setText(const QString& texto);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ajustar();
    double puntos_max_;
};
}  // namespace pos

class QLineEdit;

namespace pos {
// A PIN field: hidden, each digit shown as "*" whatever the desktop's style draws.
void ocultar_con_asteriscos(QLineEdit* campo);
}  // namespace pos
