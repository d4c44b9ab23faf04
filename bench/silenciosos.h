/*
 * Lets a window run with nobody in front of it, by answering its dialogs and its requests to the
 * system at once. SinCajas declines or leaves empty whatever it is asked, while SinSistema reports
 * files opened and texts printed without doing either. Neither keeps any state. The counter
 * benchmark holds one of each and hands them to its POSApplication.
 */
#pragma once
// Boxes and OS calls answered silently: a benchmark never waits on a person.

#include "core/base/os_services.h"
#include "ui/comun/prompts.h"

namespace pos::bench {

class SinCajas : public Prompts {
public:
    void info(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    // Answers no whatever default the caller proposes, so a step that needs a yes does not go
    // ahead.
    bool ask_yes_no(QWidget*, const QString&, const QString&, Defecto) override { return false; }
    std::optional<QString> ask_text(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    std::optional<long long> ask_integer(QWidget*, const QString&, const QString&, std::optional<long long>,
                                         std::optional<long long>, std::optional<long long>) override {
        return {};
    }
    std::optional<double> ask_decimal(QWidget*, const QString&, const QString&, std::optional<double>,
                                      std::optional<double>, std::optional<double>) override {
        return {};
    }
    QString open_file(QWidget*, const QString&, const QStringList&) override { return {}; }
    QString save_file(QWidget*, const QString&, const QString&, const QStringList&) override { return {}; }
    QString choose_folder(QWidget*, const QString&) override { return {}; }
    // No signature is given, so whatever asks for a supervisor goes unsigned.
    std::optional<Firma> ask_supervisor(QWidget*, const QString&, const QString&,
                                        const std::vector<std::pair<int, QString>>&) override {
        return {};
    }
};

// Touches no program or printer: the arguments are ignored and the list of printers is empty.
class SinSistema : public OsServices {
public:
    bool abrir_archivo(const QString&) override { return true; }
    bool imprimir_texto(const QString&, QString*) override { return true; }
    QStringList listar_impresoras() override { return {}; }
    QString enviar_a_impresora(const QString&, const QByteArray&, bool) override { return {}; }
};

}  // namespace pos::bench
