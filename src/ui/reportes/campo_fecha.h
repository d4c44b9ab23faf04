#pragma once
// The date field of the report windows: dd/mm/yyyy, twelve characters wide.

#include <QDate>
#include <QString>

class QLineEdit;

namespace pos {

// A field holding `fecha`; `nombre`, when given, is its object name (tests find it by it).
QLineEdit* campo_fecha(const QDate& fecha, const QString& nombre = {});

}  // namespace pos
