#pragma once
// Prompts answered from a script: records every box and returns queued answers.

#include "ui/comun/prompts.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <utility>
#include <vector>

namespace pos::test {

struct Llamada {
    Llamada(QString tipo_, QString titulo_, QString texto_ = {}, bool defecto_no_ = false, QStringList visibles_ = {})
        : tipo(std::move(tipo_)),
          titulo(std::move(titulo_)),
          texto(std::move(texto_)),
          defecto_no(defecto_no_),
          visibles(std::move(visibles_)) {}
    QString tipo;  // info, warning, error, yes_no, text, integer, decimal, open_file, save_file, folder
    QString titulo;
    QString texto;            // for save_file, the suggested file name
    bool defecto_no = false;  // yes/no questions whose default button is "No"
    QStringList visibles;     // class names of the top-level windows on screen when the box came up
};

class ScriptedPrompts : public Prompts {
public:
    std::vector<Llamada> llamadas;
    // Answers in order; an invalid QVariant means "cancelled" for input boxes.
    std::deque<QVariant> respuestas;
    bool respuesta_si_no_por_defecto = false;

    void responder(const QVariant& v) { respuestas.push_back(v); }
    void cancelar() { respuestas.push_back(QVariant()); }
    const Llamada* ultima() const { return llamadas.empty() ? nullptr : &llamadas.back(); }
    bool hubo(const QString& tipo, const QString& titulo) const;
    void limpiar() { llamadas.clear(); }

    void info(QWidget*, const QString& t, const QString& x) override {
        llamadas.push_back({"info", t, x, false, visibles_ahora()});
    }
    void warning(QWidget*, const QString& t, const QString& x) override {
        llamadas.push_back({"warning", t, x, false, visibles_ahora()});
    }
    void error(QWidget*, const QString& t, const QString& x) override {
        llamadas.push_back({"error", t, x, false, visibles_ahora()});
    }
    static QStringList visibles_ahora();
    bool ask_yes_no(QWidget*, const QString& t, const QString& x, Defecto defecto) override;
    std::optional<QString> ask_text(QWidget*, const QString& t, const QString& x, const QString&) override;
    std::optional<long long> ask_integer(QWidget*, const QString& t, const QString& x, std::optional<long long>,
                                         std::optional<long long>, std::optional<long long>) override;
    std::optional<double> ask_decimal(QWidget*, const QString& t, const QString& x, std::optional<double> inicial,
                                      std::optional<double> minimo, std::optional<double> maximo) override;
    // Answered by a QVariantList {cajero_id, pin}; an invalid QVariant cancels.
    std::optional<Firma> ask_supervisor(QWidget*, const QString& t, const QString& x,
                                        const std::vector<std::pair<int, QString>>& supervisores) override;
    // The names the last supervisor box offered.
    QStringList supervisores_ofrecidos;
    QString open_file(QWidget*, const QString& t, const QStringList&) override;
    QString save_file(QWidget*, const QString& t, const QString&, const QStringList&) override;
    QString choose_folder(QWidget*, const QString& t) override;

    // File types offered by the last file chooser.
    QStringList ultimos_filtros;
    // Initial value shown by the last decimal box.
    std::optional<double> ultimo_inicial;
    // Initial value and bounds of the last whole-number box.
    std::optional<long long> ultimo_inicial_entero, ultimo_minimo_entero, ultimo_maximo_entero;

private:
    QVariant siguiente();
};

}  // namespace pos::test
