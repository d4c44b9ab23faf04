#pragma once
// Register windows: keypad, login, opening, Z closing, cashier management. Each window
// has its own file pair in this folder; this header gathers them.

#include "ui/caja/apertura_caja_dialog.h"
#include "ui/caja/cajero_form_window.h"
#include "ui/caja/cajeros_manager_window.h"
#include "ui/caja/cierre_caja_window.h"
#include "ui/caja/dialogo_caja.h"
#include "ui/caja/login_cajero_dialog.h"
#include "ui/caja/teclado_numerico.h"
