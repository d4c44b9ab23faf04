#include "pantalla_configuracion.h"

#include "core/ventas/comprobantes.h"

namespace pos::test {

PantallaConfiguracion::PantallaConfiguracion(ConfiguracionWindow& v)
    : negocio(hijo<PaginaNegocio>(v, {})),
      nombre_entry(hijo<QLineEdit>(v, "nombre_entry")),
      cuit_entry(hijo<QLineEdit>(v, "cuit_entry")),
      moneda_entry(hijo<QLineEdit>(v, "moneda_entry")),
      pie_text(hijo<QPlainTextEdit>(v, "pie_text")),
      guardar_negocio_button(hijo<QPushButton>(v, "guardar_negocio_button")),
      impresora(hijo<PaginaImpresora>(v, {})),
      impresora_combo(hijo<QComboBox>(v, "impresora_combo")),
      ancho_combo(hijo<QComboBox>(v, "ancho_combo")),
      actualizar_impresoras_button(hijo<QPushButton>(v, "actualizar_impresoras_button")),
      numeracion(hijo<PaginaNumeracion>(v, {})),
      guardar_numeracion_button(hijo<QPushButton>(v, "guardar_numeracion_button")),
      departamentos(hijo<PaginaDepartamentos>(v, {})),
      departamentos_list(hijo<QListView>(v, "departamentos_list")),
      departamentos_modelo(departamentos_list ? departamentos_list->model() : nullptr),
      agregar_button(hijo<QPushButton>(v, "agregar_button")),
      renombrar_button(hijo<QPushButton>(v, "renombrar_button")),
      eliminar_button(hijo<QPushButton>(v, "eliminar_button")),
      subir_button(hijo<QPushButton>(v, "subir_button")),
      bajar_button(hijo<QPushButton>(v, "bajar_button")),
      backup(hijo<PaginaBackup>(v, {})),
      db_path_label(hijo<QLabel>(v, "db_path_label")),
      carpeta_tienda_label(hijo<QLabel>(v, "carpeta_tienda_label")),
      balanza(hijo<PaginaBalanza>(v, {})),
      balanza_activa_check(hijo<QCheckBox>(v, "balanza_activa_check")),
      balanza_prefijos_entry(hijo<QLineEdit>(v, "balanza_prefijos_entry")),
      balanza_largo_plu_entry(hijo<QLineEdit>(v, "balanza_largo_plu_entry")),
      balanza_modo_combo(hijo<QComboBox>(v, "balanza_modo_combo")),
      balanza_digitos_valor_entry(hijo<QLineEdit>(v, "balanza_digitos_valor_entry")),
      balanza_verificar_check(hijo<QCheckBox>(v, "balanza_verificar_check")),
      balanza_prueba_entry(hijo<QLineEdit>(v, "balanza_prueba_entry")),
      balanza_prueba_label(hijo<QLabel>(v, "balanza_prueba_label")) {
    for (size_t i = 0; i < TIPOS_CON_NUMERACION.size(); ++i) {
        prefijo_entries.push_back(hijo<QLineEdit>(v, QStringLiteral("prefijo_entry_%1").arg(i)));
        proximo_entries.push_back(hijo<QLineEdit>(v, QStringLiteral("proximo_entry_%1").arg(i)));
    }
}

}  // namespace pos::test
