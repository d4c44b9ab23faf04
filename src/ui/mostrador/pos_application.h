#pragma once
// The counter screen: the program's main window.

#include "core/base/app_paths.h"
#include "core/base/configuracion.h"
#include "core/caja/caja.h"
#include "core/caja/sesion_caja.h"
#include "core/impresion/emision.h"
#include "core/impresion/ticket.h"
#include "core/personas/clientes.h"
#include "core/reportes/reportes.h"
#include "core/ventas/venta_en_curso.h"
#include "core/ventas/ventas_en_espera.h"
#include "ui/comun/contexto.h"
#include "ui/comun/estilos.h"
#include "ui/comun/tabla_modelo.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QGroupBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QTreeView;

namespace pos {
namespace fiscal {
class ReintentosFiscales;
}

class Db;
class OsServices;
class PanelCliente;
class PanelTotales;
class Prompts;
class TicketsMostrador;
class CopiaDelCarrito;
class VentanasDeGestion;
class AutorizadorDeCaja;
struct Autorizacion;
class VigiaServidor;

// One row of the cart as the counter shows it: its place in the list, the line, and
// the currency symbol its amounts were written with when the row was made.
struct FilaCarrito {
    int numero = 0;
    LineaCarrito linea;
    QString simbolo;
    QString promociones{};  // what the promotions take off the line, one per row ("2x1 Gaseosas  − $ 1500.00")
};

class POSApplication : public QMainWindow {
    Q_OBJECT

public:
    // Works on the shop's open connection (abrir_tienda), which it keeps.
    POSApplication(std::unique_ptr<Db> conexion, const AppPaths& paths, Prompts& prompts, OsServices& os,
                   QWidget* parent = nullptr);
    ~POSApplication() override;

    // What every other window borrows.
    const Contexto& contexto() const { return *ctx_; }
    Db& conn() { return *conn_; }
    Prompts& prompts() { return prompts_; }
    const Paleta& colors() const { return colors_; }
    const ConfigMap& config() const { return config_; }
    QString simbolo() const { return simbolo_moneda(config_); }

    // The sale in progress and who sells it.
    const VentaEnCurso& venta() const { return venta_; }
    const SesionCaja& sesion() const { return sesion_; }
    const std::optional<Cajero>& current_cajero() const { return sesion_.cajero(); }
    std::optional<int> current_caja_id() const { return sesion_.caja_id(); }

    ConfigMap load_configurations();
    // Reloads the settings and everything on the counter that follows them.
    void recargar_configuracion();
    void refresh_department_buttons();

    // Counter actions.
    void search_and_add_item();
    void add_item_to_cart(const ArticuloVenta& item, double qty);
    // The quantity typed in the counter's quantity field (1 when it cannot be read).
    double cantidad_ingresada() const;
    void update_cart_view();
    void mostrar_linea_de(int articulo_id);
    void mostrar_totales();
    // The shop's promotions for the sale starting, read again at its first scan when some till
    // changed them or the day changed.
    void cargar_promociones();
    FilaCarrito fila_carrito(size_t indice) const;
    // What the promotions take off line `indice`, one per row; empty when none.
    QString texto_promociones(size_t indice) const;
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
    // A return: the window to find a sale and give back all or part of it; with a sale,
    // that sale loaded. "Anular última venta" opens it on this register's last sale, whole.
    QWidget* open_devolucion(std::optional<int> venta_id = std::nullopt);
    QWidget* anular_ultima_venta();

    // Payment and new sale.
    QWidget* process_payment();
    // Records the sale on screen; the sale as stored, or nothing after a failure already shown.
    std::optional<VentaRegistrada> save_sale_to_db(const Pago& pago);
    // Tickets of a recorded sale.
    VentaData armar_datos_ticket(const VentaRegistrada& venta) const;
    std::optional<QString> generar_ticket_txt(const VentaRegistrada& venta);
    // The ticket as the settings say (PDF, receipt printer, text); never undoes the sale. A
    // ticket that did not print is told to the cashier, who can reprint it.
    void emitir_ticket(const VentaRegistrada& venta);
    void reimprimir_ultimo_ticket();
    // A supervisor's "Abrir cajón": the drawer opens without a sale, and the log says who.
    void abrir_cajon_supervisor();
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
    bool en_pantalla_completa() const { return _fullscreen; }

    // The back office's windows (see ventanas_de_gestion.h).
    VentanasDeGestion& ventanas() { return *ventanas_; }

    // Register and login.
    void iniciar_sesion_caja();
    // Starts the session of a cashier who passed the PIN check (login dialog, tests).
    void _on_login(const Cajero& cajero);
    // Tells a supervisor, once a start, what keeps a switched-on invoicing from running.
    void avisar_facturacion_incompleta();
    // Puts a cashier and a register in place without the dialogs (tests, tools).
    void fijar_sesion(const std::optional<Cajero>& cajero, std::optional<int> caja_id);
    void _verificar_apertura_caja();
    QWidget* open_cierre_caja();
    // Archivo → "Abrir caja": a second shift without restarting (the register open now is
    // kept; another till's open register is taken; otherwise the opening dialog).
    void open_apertura_caja();
    void actualizar_barra_estado_caja();
    // Archivo → "Informe X": the open register's reading, closing nothing.
    QWidget* open_informe_x();
    // Archivo → "Movimiento de caja": ingreso, retiro or gasto, with its voucher.
    QWidget* open_movimiento_caja();

    // The cart kept in the database (see pos_turno.cpp). Offered back once, after the login:
    // until then nothing of the cart is written, so the last run's cart is not overwritten.
    void ofrecer_carrito_sin_terminar();
    // Writes the cart being typed now (the timer does it shortly after each change).
    void guardar_carrito_ahora();
    // F12: the sale is put aside under a name (the time when none) and the counter is free.
    void poner_en_espera();
    // Mayús+F12: the till's parked sales, to bring one back.
    QWidget* open_ventas_en_espera();
    // Brings a parked sale to the counter (the sale on it, if any, is parked in its place).
    bool retomar_venta_en_espera(int id);
    // On the receipt printer, in its mode; a failure is told, the closing stays.
    void imprimir_resumen_z(const CierreCaja& cierre, const std::optional<QString>& ruta);
    // No register is open: offers to write the last closing's Z file again.
    void ofrecer_resumen_z_de_nuevo();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // With electronic invoicing on: the voucher just recorded is asked of ARCA at once
    // (see autorizacion_al_momento.h); a failure goes to the log.
    void autorizar_comprobante(int venta_id);
    // The tickets of what this till records, and the last one to reprint.
    std::unique_ptr<TicketsMostrador> tickets_;
    std::unique_ptr<fiscal::ReintentosFiscales> reintentos_fiscales_;
    std::unique_ptr<VentanasDeGestion> ventanas_;
    // Who may do what at this till, and a supervisor's approval on the spot.
    std::unique_ptr<AutorizadorDeCaja> autorizador_;
    // The payment window was opened for the sale on screen: deleting a line now needs approval.
    bool cobro_abierto_ = false;

    void configure_styles();
    void create_menu_bar();
    // F10: the menu bar takes the keyboard with its first enabled menu open.
    void abrir_menu_principal();
    void create_widgets();
    void bind_shortcuts();
    QWidget* crear_columna_izquierda();
    QWidget* crear_columna_derecha();
    QWidget* crear_banda_inferior();
    void crear_barra_estado();
    // Enter in "Cant.": on to the barcode, or a scan that landed there (see pos_venta.cpp).
    void enter_en_cantidad();
    // The database's part of the status bar: connected, or the server out of reach.
    void mostrar_estado_servidor(bool responde);
    void create_department_buttons(QGroupBox* parent);
    void pedir_ajuste_global(bool descuento);
    // An action done at the counter with the role's leave or a supervisor's, kept in the trail.
    // A customer's history asks a copy of one of their tickets.
    void reimprimir_de_historial(QWidget* historial, int venta_id);
    void anotar_autorizado(const Autorizacion& autorizacion, const QString& accion, const QString& detalle);
    // Counter adding: the active list's price, scale stickers, and the line itself
    // (`importe`: a price sticker's amount, charged as printed).
    double precio_de_lista(const ArticuloVenta& item) const;
    bool _agregar_codigo_balanza(const QString& codigo);
    void _agregar_linea(const ArticuloVenta& item, double qty, double precio, std::optional<double> importe);
    void retomar_si_la_caja_se_cerro();
    // A sale whose commit was lost on the way back from the server: whether it is stored is
    // settled (under the write lock) before the sale is recorded again.
    enum class Confirmacion { guardada, no_guardada, incierta };
    Confirmacion resolver_venta_sin_confirmar();
    std::optional<VentaRegistrada> sin_confirmar_guardada();
    void avisar_venta_sin_confirmar(QWidget* padre);
    std::optional<VentaRegistrada> venta_sin_confirmar_;
    static void sin_foco_al_clic(QWidget* raiz);
    // The cart on screen replaced by a kept one (lines whose article is gone are named).
    void cargar_carrito(const CarritoGuardado& carrito);
    void programar_guardado_carrito();
    void imprimir_comprobante_movimiento(const MovimientoCaja& m, const std::optional<Cajero>& autorizo);
    QString terminal_;
    // The copy of the cart kept in the database (see copia_del_carrito.h).
    CopiaDelCarrito* copia_carrito_ = nullptr;

    AppPaths paths_;
    Prompts& prompts_;
    OsServices& os_;
    std::unique_ptr<Db> conn_;
    Paleta colors_;
    ConfigMap config_;
    std::unique_ptr<Contexto> ctx_;
    VentaEnCurso venta_;
    std::optional<QString> marca_promociones_;  // of the promotions the sale works with
    SesionCaja sesion_;
    bool _fullscreen = false;
    bool aviso_fiscal_dado_ = false;  // a supervisor was told this start why invoicing cannot run
    bool _autofoco_activo = false;
    QTimer* focus_timer_ = nullptr;

    QMenuBar* _menubar = nullptr;
    QMap<QString, QMenu*> menus;  // cascade title -> menu
    QLineEdit* barcode_entry = nullptr;
    QLineEdit* qty_entry = nullptr;
    QComboBox* price_list_combo = nullptr;
    QTreeView* cart_tree = nullptr;
    TablaModelo<FilaCarrito>* modelo_carrito = nullptr;
    PanelTotales* panel_totales = nullptr;
    PanelCliente* panel_cliente = nullptr;
    QPushButton* pay_button = nullptr;
    QGroupBox* department_group = nullptr;
    QList<QPushButton*> department_buttons;
    QLabel* date_label = nullptr;
    QComboBox* voucher_type_combo = nullptr;
    QLabel* voucher_number_label = nullptr;
    QLabel* status_caja_label = nullptr;
    QLabel* status_cajero_label = nullptr;
    QLabel* status_db_label = nullptr;
    VigiaServidor* vigia_servidor_ = nullptr;
    QLabel* status_version_label = nullptr;
};

}  // namespace pos
