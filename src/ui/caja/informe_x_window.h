#pragma once
// Archivo → "Informe X": the open register's figures as the Z would give them, read without
// closing anything, shown and printed the way the shop prints its tickets.

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace pos {

class InformeXWindow : public QWidget {
    Q_OBJECT
public:
    // `imprimir`: prints the text; empty when it printed, else the reason.
    InformeXWindow(QWidget* parent, const QString& texto, std::function<QString(const QString&)> imprimir);
    void imprimir();

    QPlainTextEdit* texto_view = nullptr;
    QPushButton* imprimir_button = nullptr;

private:
    std::function<QString(const QString&)> imprimir_;
};

}  // namespace pos
