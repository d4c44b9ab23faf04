#pragma once
// Loading the catalogue from a supplier's CSV price list: the template to fill
// in, the file chooser, the import and its summary.

#include "ui/comun/contexto.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pos {

class ImportarCSVWindow : public QWidget {
    Q_OBJECT
public:
    // `despues_de_importar` runs after every import that was committed, so that
    // whatever shows the catalogue (the counter's department buttons) follows it;
    // a failure there is logged and does not spoil the import's report.
    ImportarCSVWindow(QWidget* parent, const Contexto& ctx, std::function<void()> despues_de_importar = {});

    // Asks where to save the template and writes it.
    void descargar_plantilla();
    // Asks for a file, imports it and shows the outcome; true when the import ran
    // to its commit (with or without rejected rows).
    bool elegir_e_importar();

    QLabel* instrucciones_label = nullptr;
    QPushButton* plantilla_button = nullptr;
    QPushButton* importar_button = nullptr;
    QPlainTextEdit* resultado_text = nullptr;
    QPushButton* cerrar_button = nullptr;

private:
    void mostrar_fallo(const QString& mensaje);

    Contexto ctx_;
    std::function<void()> despues_de_importar_;
};

}  // namespace pos
