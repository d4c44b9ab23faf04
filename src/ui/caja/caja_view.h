#pragma once
// Register windows: keypad, login, opening, Z closing, cashier management.

#include "core/caja/caja.h"
#include "core/base/configuracion.h"
#include "ui/comun/estilos.h"
#include "ui/comun/form_window.h"
#include "ui/comun/manager_window.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace pos {

class Db;
class Prompts;
class POSApplication;

// A text the keypad edits and its dialog watches.
class TextoObservable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString& texto() const { return texto_; }
    void set(const QString& t) {
        if (t == texto_) return;
        texto_ = t;
        emit cambiado(texto_);
    }
signals:
    void cambiado(const QString& texto);

private:
    QString texto_;
};

class TecladoNumerico : public QWidget {
    Q_OBJECT
public:
    TecladoNumerico(QWidget* parent, TextoObservable* target, const Paleta& colors, bool solo_enteros);
    // What a key does: a digit, "." or "<".
    void pulsar(const QString& tecla);
    QPushButton* tecla(const QString& texto) const;

private:
    TextoObservable* target_;
};

// Shared look and keyboard of the login and opening dialogs.
class DialogoCaja : public QWidget {
    Q_OBJECT
public:
    TextoObservable texto;
    void confirmar();

protected:
    DialogoCaja(QWidget* parent, const Paleta& colors, Prompts& prompts, std::function<void()> on_cancel);
    // Digits (and the point when allowed) append, BackSpace removes, Return confirms.
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void closeEvent(QCloseEvent* event) override;
    // Last step of building: keyboard handling on every child, natural fixed size, centred.
    void terminar_armado(QWidget* parent);
    // True when the dialog is done; it may leave in al_terminar_ what to do once it has closed.
    virtual bool _confirmar() = 0;
    std::function<void()> al_terminar_;
    bool acepta_punto_ = false;
    Paleta colors_;
    Prompts& prompts_;

private:
    std::function<void()> on_cancel_;
    bool terminado_ = false;
};

class LoginCajeroDialog : public DialogoCaja {
    Q_OBJECT
public:
    LoginCajeroDialog(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts,
                      std::function<void(const Cajero&)> on_success, std::function<void()> on_cancel = {});
    QComboBox* cajero_combo = nullptr;
    QLabel* pin_display = nullptr;
    TecladoNumerico* teclado = nullptr;

protected:
    bool _confirmar() override;

private:
    Db& db_;
    std::vector<Cajero> cajeros_;
    std::function<void(const Cajero&)> on_success_;
};

class AperturaCajaDialog : public DialogoCaja {
    Q_OBJECT
public:
    AperturaCajaDialog(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts, const Cajero& cajero,
                       std::function<void(int)> on_success, std::function<void()> on_cancel = {});
    QLabel* monto_display = nullptr;
    TecladoNumerico* teclado = nullptr;

protected:
    bool _confirmar() override;

private:
    Db& db_;
    Cajero cajero_;
    std::function<void(int)> on_success_;
};

class CierreCajaWindow : public QWidget {
    Q_OBJECT
public:
    using OnClosed = std::function<void(const CierreCaja&, const std::optional<QString>& ruta)>;
    CierreCajaWindow(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts, const ConfigMap& config,
                     int caja_id, const QString& base_dir, OnClosed on_closed);
    void actualizar_diferencia();
    // Reads the register's summary again; true (and the figures on screen updated) when
    // sales arrived since the window opened.
    bool refrescar_resumen();
    bool cerrar();

    QLineEdit* declarado_entry = nullptr;
    QLabel* diferencia_label = nullptr;
    std::optional<ResumenZ> resumen;

private:
    Db& db_;
    Paleta colors_;
    Prompts& prompts_;
    ConfigMap config_;
    int caja_id_;
    QString base_dir_;
    OnClosed on_closed_;
};

class CajerosManagerWindow : public ManagerWindow {
    Q_OBJECT
public:
    // `cajero_en_sesion`: the cashier logged in on this till, who cannot be deleted.
    using CajeroEnSesion = std::function<std::optional<int>()>;
    CajerosManagerWindow(QWidget* parent, const Contexto& ctx, CajeroEnSesion cajero_en_sesion);
    void load_data() override;
    QWidget* open_new_form() override;
    QWidget* open_edit_form() override;
    void delete_item() override;

    TablaModelo<Cajero>* modelo = nullptr;

private:
    const Cajero* seleccionado(const QString& aviso);
    CajeroEnSesion cajero_en_sesion_;
};

class CajeroFormWindow : public FormWindow {
    Q_OBJECT
public:
    CajeroFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id);

    QLineEdit* nombre_entry = nullptr;
    QComboBox* rol_combo = nullptr;
    QLineEdit* pin_entry = nullptr;
    QLineEdit* pin2_entry = nullptr;
    bool cargado_ok = true;

protected:
    std::optional<ErrorValidacion> validar() override;
    bool guardar() override;
    QString mensaje_guardado() const override;

private:
    std::optional<int> item_id_;
};

}  // namespace pos
