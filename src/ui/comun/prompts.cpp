/*
 * Answers each Prompts request with a modal Qt dialog, so every call blocks until the user closes
 * the box and the result comes back as a plain return value. Cancelling gives false, nullopt or an
 * empty text, depending on the return type. The two number boxes share one loop, pedir_numero, and
 * differ only in the parser and the formatter they hand it.
 */
#include "ui/comun/prompts.h"

#include "core/base/formato.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace pos {

// The static QMessageBox calls run their own event loop: timers and other events are still handled
// while this box, or either of the two below, is open.
void QtPrompts::info(QWidget* parent, const QString& titulo, const QString& texto) {
    QMessageBox::information(parent, titulo, texto);
}

void QtPrompts::warning(QWidget* parent, const QString& titulo, const QString& texto) {
    QMessageBox::warning(parent, titulo, texto);
}

void QtPrompts::error(QWidget* parent, const QString& titulo, const QString& texto) {
    QMessageBox::critical(parent, titulo, texto);
}

bool QtPrompts::ask_yes_no(QWidget* parent, const QString& titulo, const QString& texto, Defecto defecto) {
    QMessageBox box(QMessageBox::Question, titulo, texto, QMessageBox::NoButton, parent);
    // Buttons with their own text, so they read in Spanish even without Qt's catalogue.
    QPushButton* si = box.addButton(QStringLiteral("Sí"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    box.setDefaultButton(defecto == Defecto::no ? no : si);
    // Escape or closing the window counts as "No", whichever button Enter presses.
    box.setEscapeButton(no);
    box.exec();
    // Compares the button itself, because the value exec returns is not meaningful for buttons
    // added with a custom text.
    return box.clickedButton() == si;
}

bool QtPrompts::ask_choice(QWidget* parent, const QString& titulo, const QString& texto, const QString& si,
                           const QString& no) {
    QMessageBox box(QMessageBox::Warning, titulo, texto, QMessageBox::NoButton, parent);
    QPushButton* primero = box.addButton(si, QMessageBox::AcceptRole);
    QPushButton* segundo = box.addButton(no, QMessageBox::RejectRole);
    // Unlike ask_yes_no, the caller cannot choose the default: Enter always takes the first button
    // and Escape the second.
    box.setDefaultButton(primero);
    box.setEscapeButton(segundo);
    box.exec();
    return box.clickedButton() == primero;
}

std::optional<QString> QtPrompts::ask_text(QWidget* parent, const QString& titulo, const QString& texto,
                                           const QString& inicial) {
    bool ok = false;
    const QString r = QInputDialog::getText(parent, titulo, texto, QLineEdit::Normal, inicial, &ok);
    // The flag tells Cancel apart from an empty text that was accepted, which is returned as an
    // empty string.
    if (!ok) return std::nullopt;
    return r;
}

namespace {

// A number box that asks again until the typed value is a number within bounds.
template <typename T, typename Parser, typename Fmt>
std::optional<T> pedir_numero(QWidget* parent, const QString& titulo, const QString& texto, std::optional<T> inicial,
                              std::optional<T> minimo, std::optional<T> maximo, Parser parse, Fmt fmt) {
    // The formatted initial value becomes the box's starting text, so parse must be able to read
    // back what fmt writes.
    QString actual = inicial ? fmt(*inicial) : QString();
    for (;;) {
        bool ok = false;
        // Keeps the refused text for the next round. With bounds 1 and 100, typing 250 brings the
        // maximum warning, then the box reopens showing 250; changing it to 50 ends the loop.
        actual = QInputDialog::getText(parent, titulo, texto, QLineEdit::Normal, actual, &ok);
        if (!ok) return std::nullopt;
        const auto valor = parse(actual);
        // The number check comes first because the bounds are compared with *valor. A bound that
        // is not set is skipped, and a value equal to a bound is accepted.
        if (!valor) {
            QMessageBox::warning(parent, QStringLiteral("Valor no permitido"),
                                 QStringLiteral("Ingresá un número válido."));
        } else if (minimo && *valor < *minimo) {
            QMessageBox::warning(parent, QStringLiteral("Valor no permitido"),
                                 QStringLiteral("El valor mínimo permitido es %1.").arg(fmt(*minimo)));
        } else if (maximo && *valor > *maximo) {
            QMessageBox::warning(parent, QStringLiteral("Valor no permitido"),
                                 QStringLiteral("El valor máximo permitido es %1.").arg(fmt(*maximo)));
        } else {
            return static_cast<T>(*valor);
        }
    }
}

}  // namespace

std::optional<long long> QtPrompts::ask_integer(QWidget* parent, const QString& titulo, const QString& texto,
                                                std::optional<long long> inicial, std::optional<long long> minimo,
                                                std::optional<long long> maximo) {
    // QString::number adds no thousands separators, so 1500 shows as 1500 both in the box and in
    // the messages about bounds.
    return pedir_numero<long long>(parent, titulo, texto, inicial, minimo, maximo, parse_entero,
                                   [](long long n) { return QString::number(n); });
}

std::optional<double> QtPrompts::ask_decimal(QWidget* parent, const QString& titulo, const QString& texto,
                                             std::optional<double> inicial, std::optional<double> minimo,
                                             std::optional<double> maximo) {
    // Same loop as ask_integer, with a parser and a formatter for reals.
    return pedir_numero<double>(parent, titulo, texto, inicial, minimo, maximo, parse_decimal_tipeado,
                                [](double x) { return fmt_real_corto(x); });
}

QString QtPrompts::open_file(QWidget* parent, const QString& titulo, const QStringList& filtros) {
    // Qt separates filters with two semicolons: "A (*.a)" and "B (*.b)" become "A (*.a);;B (*.b)".
    return QFileDialog::getOpenFileName(parent, titulo, {}, filtros.join(QStringLiteral(";;")));
}

QString QtPrompts::save_file(QWidget* parent, const QString& titulo, const QString& nombre_sugerido,
                             const QStringList& filtros) {
    // The suggested name fills the chooser's name field, and Qt itself asks before an existing
    // file is chosen.
    return QFileDialog::getSaveFileName(parent, titulo, nombre_sugerido, filtros.join(QStringLiteral(";;")));
}

QString QtPrompts::choose_folder(QWidget* parent, const QString& titulo) {
    return QFileDialog::getExistingDirectory(parent, titulo);
}

std::optional<Prompts::Firma> QtPrompts::ask_supervisor(QWidget* parent, const QString& titulo, const QString& texto,
                                                        const std::vector<std::pair<int, QString>>& supervisores) {
    // Lives on the stack and owns the widgets added below through its layout, so they all go when
    // the function returns; the answer has to be copied out before that.
    QDialog caja(parent);
    caja.setObjectName(QStringLiteral("aprobacion_supervisor"));
    caja.setWindowTitle(titulo);
    caja.setMinimumWidth(440);  // the title and the request read whole
    auto* forma = new QFormLayout(&caja);
    auto* explicacion = new QLabel(texto);
    explicacion->setWordWrap(true);
    forma->addRow(explicacion);
    auto* quien = new QComboBox;
    quien->setObjectName(QStringLiteral("supervisor"));
    // The id travels as the item's data, so two supervisors with the same name remain distinct.
    for (const auto& [id, nombre] : supervisores) quien->addItem(nombre, id);
    auto* pin = new QLineEdit;
    pin->setObjectName(QStringLiteral("pin"));
    pin->setEchoMode(QLineEdit::Password);
    // Typing or pasting beyond 12 characters is cut off.
    pin->setMaxLength(12);
    auto* etiqueta_quien = new QLabel(QStringLiteral("&Supervisor:"));
    // The buddy makes Alt+S jump to the list of names, and Alt+P below to the PIN.
    etiqueta_quien->setBuddy(quien);
    auto* etiqueta_pin = new QLabel(QStringLiteral("&PIN:"));
    etiqueta_pin->setBuddy(pin);
    forma->addRow(etiqueta_quien, quien);
    forma->addRow(etiqueta_pin, pin);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    botones->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Autorizar"));
    botones->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    forma->addRow(botones);
    QObject::connect(botones, &QDialogButtonBox::accepted, &caja, &QDialog::accept);
    QObject::connect(botones, &QDialogButtonBox::rejected, &caja, &QDialog::reject);
    // The one supervisor there usually is needs no choosing: the PIN takes the keyboard.
    pin->setFocus();
    // An empty `supervisores` leaves the combo without a current item, so even "Autorizar" then
    // returns nullopt, the same as cancelling.
    if (caja.exec() != QDialog::Accepted || quien->currentIndex() < 0) return std::nullopt;
    // The PIN goes back as typed, even when empty; checking it against the chosen id is left to
    // the caller.
    return Firma{quien->currentData().toInt(), pin->text()};
}

}  // namespace pos
