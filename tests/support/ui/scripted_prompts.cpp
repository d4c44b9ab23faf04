#include "scripted_prompts.h"

#include <QApplication>
#include <QWidget>

namespace pos::test {

bool ScriptedPrompts::hubo(const QString& tipo, const QString& titulo) const {
    for (const auto& l : llamadas)
        if (l.tipo == tipo && l.titulo == titulo) return true;
    return false;
}

QVariant ScriptedPrompts::siguiente() {
    if (respuestas.empty()) return {};
    QVariant v = respuestas.front();
    respuestas.pop_front();
    return v;
}

QStringList ScriptedPrompts::visibles_ahora() {
    QStringList nombres;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) nombres << QString::fromLatin1(w->metaObject()->className());
    return nombres;
}

bool ScriptedPrompts::ask_yes_no(QWidget*, const QString& t, const QString& x, Defecto defecto) {
    llamadas.push_back({"yes_no", t, x, defecto == Defecto::no});
    if (respuestas.empty()) return respuesta_si_no_por_defecto;
    return siguiente().toBool();
}

std::optional<Prompts::Firma> ScriptedPrompts::ask_supervisor(
    QWidget*, const QString& t, const QString& x, const std::vector<std::pair<int, QString>>& supervisores) {
    llamadas.push_back({"supervisor", t, x, false, visibles_ahora()});
    supervisores_ofrecidos.clear();
    for (const auto& s : supervisores) supervisores_ofrecidos << s.second;
    const QVariant v = siguiente();
    if (!v.isValid()) return std::nullopt;
    const QVariantList firma = v.toList();
    return Firma{firma.value(0).toInt(), firma.value(1).toString()};
}

std::optional<QString> ScriptedPrompts::ask_text(QWidget*, const QString& t, const QString& x, const QString&) {
    llamadas.push_back({"text", t, x});
    const QVariant v = siguiente();
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

std::optional<long long> ScriptedPrompts::ask_integer(QWidget*, const QString& t, const QString& x,
                                                      std::optional<long long> inicial, std::optional<long long> minimo,
                                                      std::optional<long long> maximo) {
    llamadas.push_back({"integer", t, x});
    ultimo_inicial_entero = inicial;
    ultimo_minimo_entero = minimo;
    ultimo_maximo_entero = maximo;
    const QVariant v = siguiente();
    if (!v.isValid()) return std::nullopt;
    return v.toLongLong();
}

std::optional<double> ScriptedPrompts::ask_decimal(QWidget*, const QString& t, const QString& x,
                                                   std::optional<double> inicial, std::optional<double> minimo,
                                                   std::optional<double> maximo) {
    llamadas.push_back({"decimal", t, x});
    ultimo_inicial = inicial;
    // Like the real box: values out of bounds are refused and the next answer is taken.
    for (;;) {
        const QVariant v = siguiente();
        if (!v.isValid()) return std::nullopt;
        const double d = v.toDouble();
        if ((minimo && d < *minimo) || (maximo && d > *maximo)) continue;
        return d;
    }
}

QString ScriptedPrompts::open_file(QWidget*, const QString& t, const QStringList&) {
    llamadas.push_back({"open_file", t, {}});
    return siguiente().toString();
}

QString ScriptedPrompts::save_file(QWidget*, const QString& t, const QString& sugerido, const QStringList& filtros) {
    llamadas.push_back({"save_file", t, sugerido});
    ultimos_filtros = filtros;
    return siguiente().toString();
}

QString ScriptedPrompts::choose_folder(QWidget*, const QString& t) {
    llamadas.push_back({"folder", t, {}});
    return siguiente().toString();
}

}  // namespace pos::test
