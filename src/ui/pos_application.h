/*
 * Declares a QMainWindow that owns the database connection and carries the counter's shared state:
 * configuration, colors, logged-in cashier, open register and the sale in progress. Other windows
 * borrow the connection, prompts, OS services and paths through accessors that return references,
 * so this window has to outlive their use. The cashier and the register are optionals: login fills
 * the first, the register check or an opening fills the second, and the status bar is redrawn from
 * both.
 */
#pragma once
// The counter screen: the program's main window.

#include "app_paths.h"
#include "caja.h"
#include "carrito.h"
#include "clientes.h"
#include "configuracion.h"
#include "estilos.h"
#include "ticket.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

// Forward declarations are enough because the header uses these Qt classes through pointers; a
// .cpp that calls their methods includes the full header itself.
class QComboBox;
class QGroupBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace pos {

class Db;
class OsServices;
class Prompts;

// TAB_NEGOCIO is the default argument of open_configuracion. Being inline constexpr, the constants
// can sit in a header that several .cpp files include.
inline constexpr int TAB_NEGOCIO = 0;
inline constexpr int TAB_DEPARTAMENTOS = 3;
inline constexpr int TAB_VENCIMIENTOS = 8;

class POSApplication : public QMainWindow {
    Q_OBJECT

public:
    // The prompts and OS services are held by reference, so the caller must keep both alive as
    // long as the window; the paths are held by value.
    POSApplication(const AppPaths& paths, Prompts& prompts, OsServices& os, QWidget* parent = nullptr);
    // Declared here and defined in a .cpp because unique_ptr<Db> can be destroyed only where Db is
    // a complete type.
    ~POSApplication() override;

    // What the other windows borrow.
    Db& conn() { return *conn_; }
    Prompts& prompts() { return prompts_; }
    OsServices& os() { return os_; }
    const AppPaths& paths() const { return paths_; }
    // Worked out from config on each call, so a changed configuration shows in the next caller
    // without a cached symbol to refresh.
    QString simbolo() const { return simbolo_moneda(config); }

    QString db_path;
    Paleta colors;
    ConfigMap config;
    // Empty until the login succeeds. _verificar_apertura_caja dereferences it when it has to
    // offer an opening, so it must be set before that call.
    std::optional<Cajero> current_cajero;
    // Empty means no register is open: open_cierre_caja then refuses, and the status bar says
    // closed.
    std::optional<int> current_caja_id;

    // The sale in progress.
    Carrito cart;
    double discount_percentage = 0.0;
    double surcharge_percentage = 0.0;
    double subtotal = 0.0;
    double total = 0.0;
    Cliente selected_client;
    QString tipo_comprobante = QStringLiteral("TICKET FISCAL");
    QString nro_comprobante;
    bool _fullscreen = false;
    bool _autofoco_activo = false;

    ConfigMap load_configurations();
    void refresh_department_buttons();

    // Counter actions.
    void search_and_add_item();
    void add_item_to_cart(const ArticuloVenta& item, double qty);
    void update_cart_view();
    std::optional<int> get_selected_item_id();
    void remove_selected_item();
    void apply_discount();
    void apply_surcharge();
    void change_quantity();
    void change_price();

    // Customer and voucher.
    void set_selected_client(const Cliente& client_data);
    void reset_cliente_ocasional();
    void on_voucher_type_change();
    void generate_voucher_number();
    QWidget* open_buscar_cliente();
    QWidget* open_historial_cliente();

    // Payment and new sale.
    QWidget* process_payment();
    // Records the sale on screen; the new sale id, or nothing after a failure already shown.
    std::optional<int> save_sale_to_db(double efectivo, double tarjeta, double vuelto, double cta_cte);
    // Tickets of a recorded sale.
    VentaData armar_datos_ticket(double efectivo, double tarjeta, double vuelto, const QString& forma_pago) const;
    std::optional<QString> generar_ticket_txt(int venta_id, double efectivo, double tarjeta, double vuelto,
                                              const QString& forma_pago);
    void imprimir_ticket(const QString& file_path);
    // PDF first, text ticket when anything of it fails; never undoes the sale.
    void emitir_ticket(int venta_id, double efectivo, double tarjeta, double vuelto, const QString& forma_pago);
    void new_sale();

    // Lookup windows.
    QWidget* open_search_item_window();
    QWidget* quick_price_check();
    QWidget* open_department_articles(int dept_id, const QString& dept_name);

    // Menus, keys, roles, focus.
    void apply_role_permissions();
    void toggle_fullscreen();
    void _on_escape();
    void _reset_barcode_focus();
    void iniciar_autofoco();
    void _auto_focus_barcode();
    void funcion_en_desarrollo(const QString& nombre);

    // Window openers.
    void open_articulos_manager();
    void open_importar_csv();
    void open_etiquetas();
    void open_clientes_manager();
    void open_proveedores_manager();
    void open_nueva_compra();
    void open_compras_historial();
    // An empty tab means that none was asked for, which a plain int could not tell apart from
    // index 0.
    void open_reportes(std::optional<int> tab = std::nullopt);
    void open_vencimientos();
    void open_cajeros_manager();
    void open_configuracion(int tab = TAB_NEGOCIO);
    // Called in each outcome of the register check: one found open, one just opened, or the
    // opening declined.
    void verificar_vencimientos();

    // Register and login.
    void iniciar_sesion_caja();
    // Needs current_cajero to be set; the login callback calls it last.
    void _verificar_apertura_caja();
    // Returns null, after a warning, when no register is open, so a caller must test the pointer.
    QWidget* open_cierre_caja();
    // Nothing refreshes the bar by itself: call this after changing current_cajero or
    // current_caja_id.
    void actualizar_barra_estado_caja();

    // Widgets the other windows and the tests reach.
    QMenuBar* _menubar = nullptr;
    QMap<QString, QMenu*> menus;  // cascade title -> menu
    QLineEdit* barcode_entry = nullptr;
    QLineEdit* qty_entry = nullptr;
    QComboBox* price_list_combo = nullptr;
    QTreeWidget* cart_tree = nullptr;
    QLabel* subtotal_value = nullptr;
    QLabel* adjust_caption = nullptr;
    QLabel* adjust_value = nullptr;
    MontoGrande* total_value = nullptr;
    QPushButton* pay_button = nullptr;
    QGroupBox* department_group = nullptr;
    QList<QPushButton*> department_buttons;
    QLabel* date_label = nullptr;
    QComboBox* voucher_type_combo = nullptr;
    QLabel* voucher_number_label = nullptr;
    QLabel* client_name_label = nullptr;
    QLabel* client_cuit_label = nullptr;
    QLabel* client_address_label = nullptr;
    QLabel* client_phone_label = nullptr;
    QLabel* client_town_label = nullptr;
    QLabel* client_iva_label = nullptr;
    // This label and the next are written without a null check, so they must exist before
    // actualizar_barra_estado_caja runs.
    QLabel* status_caja_label = nullptr;
    QLabel* status_cajero_label = nullptr;
    QLabel* status_db_label = nullptr;
    QLabel* status_version_label = nullptr;

protected:
    // Also reached when the login is abandoned, since that path calls close().
    void closeEvent(QCloseEvent* event) override;

private:
    void configure_styles();
    void create_menu_bar();
    void create_widgets();
    void bind_shortcuts();
    QWidget* crear_columna_izquierda();
    QWidget* crear_columna_derecha();
    QWidget* crear_banda_inferior();
    void crear_barra_estado();
    void create_department_buttons(QGroupBox* parent);
    void pedir_ajuste_global(double& porcentaje, double& opuesto, const QString& nombre, const QString& titulo);
    // Builds another area's window; a failure shows `titulo_error`.
    void abrir_ventana(const QString& titulo_error, const std::function<void()>& construir);

    AppPaths paths_;
    // A reference member can be bound only in the constructor's initializer list and cannot be
    // redirected later.
    Prompts& prompts_;
    OsServices& os_;
    // Sole owner of the connection. Members are destroyed before the QWidget base deletes its
    // children, so a child window's destructor must not rely on conn().
    std::unique_ptr<Db> conn_;
    QTimer* focus_timer_ = nullptr;
};

}  // namespace pos
