#pragma once
// The application's style sheet sets every widget's font, so our own fonts go into the
// widgets' style sheets too: the declarations of a font, and a label styled with one.
#include <QFont>
#include <QString>
#include <cstdint>

class QLabel;

namespace kit {

QString fontSheet(const QFont &font);
// Font and, when color is not 0, the text colour (ARGB).
void setLabelStyle(QLabel *label, const QFont &font, uint32_t color = 0);

}  // namespace kit
