#pragma once
// One tab of the settings window. A page builds its fields, fills them from the stored
// settings and stores them with its own button; every store it makes is announced with
// `guardado`, so the counter's cached settings follow at once.

#include "core/base/configuracion.h"
#include "ui/comun/contexto.h"

#include <QMap>
#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pos {

class DatoRechazado;

class PaginaConfiguracion : public QWidget {
    Q_OBJECT
public:
    // The tab's text, without the blanks the window pads it with.
    virtual QString titulo() const = 0;
    // Fills the fields from the stored settings; a page that keeps nothing there ignores them.
    virtual void cargar(const ConfigMap& config);
    // The field that takes the keyboard when the tab is shown; null leaves it to the tab bar.
    virtual QWidget* campo_inicial() const { return nullptr; }

signals:
    void guardado();

protected:
    explicit PaginaConfiguracion(const Contexto& ctx);

    // The page's widgets, stacked from the top inside a margin.
    QVBoxLayout* columna() const { return columna_; }
    // The field that shows setting `clave`: a refused value puts the focus there.
    void asociar(const QString& clave, QWidget* campo);
    // A row of a grid of fields: the label (its "&" letter takes the keyboard to the field), the
    // field named `nombre` for setting `clave`, and `despues` (a note, a button) when given.
    void fila_de_campo(QGridLayout* grilla, const QString& rotulo, QWidget* campo, const char* nombre,
                       const char* clave, QWidget* despues = nullptr);
    // Runs `almacenar`. A refused value shows its box and focuses its field, any other
    // failure an error box; a stored one is announced, then confirmed with "Guardado" / `mensaje`.
    bool guardar_y_avisar(const std::function<void()>& almacenar, const QString& mensaje);

    // Grey small print under a group of fields.
    static QLabel* nota(const QString& texto);
    // A button that Return also presses while it has the keyboard.
    static QPushButton* boton_accion(const QString& texto, const QString& estilo = {});
    // A one-line entry `caracteres` wide.
    static QLineEdit* entrada(const QString& valor, int caracteres);

    // Busy cursor for the length of a copy or a query.
    struct CursorOcupado {
        CursorOcupado();
        ~CursorOcupado();
        CursorOcupado(const CursorOcupado&) = delete;
        CursorOcupado& operator=(const CursorOcupado&) = delete;
    };

    Contexto ctx_;

private:
    void rechazar(const DatoRechazado& r);

    QVBoxLayout* columna_ = nullptr;
    QMap<QString, QWidget*> campos_;  // setting key -> its field
};

}  // namespace pos
