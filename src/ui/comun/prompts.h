#pragma once
// Every message box, input box and file chooser of the program goes through
// Prompts, so that tests can answer them from a script.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace pos {

class Prompts {
public:
    virtual ~Prompts() = default;

    virtual void info(QWidget* parent, const QString& titulo, const QString& texto) = 0;
    virtual void warning(QWidget* parent, const QString& titulo, const QString& texto) = 0;
    virtual void error(QWidget* parent, const QString& titulo, const QString& texto) = 0;
    // Which button Enter presses: a question that deletes, closes the register or
    // overwrites defaults to "No", so a stray Enter never does it.
    enum class Defecto { si, no };
    virtual bool ask_yes_no(QWidget* parent, const QString& titulo, const QString& texto,
                            Defecto defecto = Defecto::si) = 0;
    // A question whose two buttons say what they do ("Reimprimir" / "Cerrar"); true for the
    // first. Without its own box, the yes/no one stands in.
    virtual bool ask_choice(QWidget* parent, const QString& titulo, const QString& texto, const QString& si,
                            const QString& no) {
        Q_UNUSED(si);
        Q_UNUSED(no);
        return ask_yes_no(parent, titulo, texto);
    }

    // Input boxes; nullopt when cancelled. The number boxes refuse and ask
    // again until the value is within its bounds.
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& titulo, const QString& texto,
                                            const QString& inicial = {}) = 0;
    virtual std::optional<long long> ask_integer(QWidget* parent, const QString& titulo, const QString& texto,
                                                 std::optional<long long> inicial, std::optional<long long> minimo,
                                                 std::optional<long long> maximo) = 0;
    virtual std::optional<double> ask_decimal(QWidget* parent, const QString& titulo, const QString& texto,
                                              std::optional<double> inicial, std::optional<double> minimo,
                                              std::optional<double> maximo) = 0;

    // Choosers; an empty text when cancelled. `filtros` in Qt's form, "Nombre (*.a *.b)".
    virtual QString open_file(QWidget* parent, const QString& titulo, const QStringList& filtros) = 0;
    virtual QString save_file(QWidget* parent, const QString& titulo, const QString& nombre_sugerido,
                              const QStringList& filtros) = 0;
    virtual QString choose_folder(QWidget* parent, const QString& titulo) = 0;

    // A supervisor's name (from `supervisores`: id and name) and PIN, typed for one action;
    // nullopt when cancelled. The PIN is only passed on, never shown.
    struct Firma {
        int cajero_id = 0;
        QString pin;
    };
    virtual std::optional<Firma> ask_supervisor(QWidget* parent, const QString& titulo, const QString& texto,
                                                const std::vector<std::pair<int, QString>>& supervisores) = 0;
};

// The real boxes and choosers.
class QtPrompts : public Prompts {
public:
    void info(QWidget* parent, const QString& titulo, const QString& texto) override;
    void warning(QWidget* parent, const QString& titulo, const QString& texto) override;
    void error(QWidget* parent, const QString& titulo, const QString& texto) override;
    bool ask_yes_no(QWidget* parent, const QString& titulo, const QString& texto, Defecto defecto) override;
    bool ask_choice(QWidget* parent, const QString& titulo, const QString& texto, const QString& si,
                    const QString& no) override;
    std::optional<QString> ask_text(QWidget* parent, const QString& titulo, const QString& texto,
                                    const QString& inicial) override;
    std::optional<long long> ask_integer(QWidget* parent, const QString& titulo, const QString& texto,
                                         std::optional<long long> inicial, std::optional<long long> minimo,
                                         std::optional<long long> maximo) override;
    std::optional<double> ask_decimal(QWidget* parent, const QString& titulo, const QString& texto,
                                      std::optional<double> inicial, std::optional<double> minimo,
                                      std::optional<double> maximo) override;
    QString open_file(QWidget* parent, const QString& titulo, const QStringList& filtros) override;
    QString save_file(QWidget* parent, const QString& titulo, const QString& nombre_sugerido,
                      const QStringList& filtros) override;
    QString choose_folder(QWidget* parent, const QString& titulo) override;
    std::optional<Firma> ask_supervisor(QWidget* parent, const QString& titulo, const QString& texto,
                                        const std::vector<std::pair<int, QString>>& supervisores) override;
};

}  // namespace pos
