#pragma once
// Qt's own boxes and choosers in Spanish, with Argentine dates.

class QCoreApplication;

namespace pos {

// Loads Qt's Spanish catalogue (Debian's qt6-translations-l10n) into the application and makes
// es_AR the default locale of the widgets, so the file chooser says "Buscar en", "Guardar" and
// "Cancelar", input boxes "Aceptar", and its dates read 16/12/2026. The program writes every
// number itself, so none of them follows this locale. False when the catalogue is missing:
// Qt then speaks English and everything else works the same.
bool hablar_castellano(QCoreApplication& app);

}  // namespace pos
