/*
 * Writes a font as style sheet declarations and gives a label that font both directly and through
 * its sheet.
 */
#include "ui/kit/label_style.h"

#include <QLabel>
#include <cmath>

#include "ui/theme/style.h"

namespace kit {

QString fontSheet(const QFont &f) {
  // A size in points is converted at 96 pixels per inch, so 12 points become 16 pixels.
  const int px = f.pixelSize() > 0 ? f.pixelSize() : int(std::lround(f.pointSizeF() * 96 / 72));
  return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3; font-style: %4;")
      .arg(f.family())
      .arg(px)
      .arg(f.weight())
      .arg(f.italic() ? QStringLiteral("italic") : QStringLiteral("normal"));
}

void setLabelStyle(QLabel *label, const QFont &font, uint32_t color) {
  label->setFont(font);
  QString css = fontSheet(font);
  if (color) css += QStringLiteral(" color: %1;").arg(theme::cssColor(color));
  // Replaces the label's whole earlier sheet.
  label->setStyleSheet(css);
}

}  // namespace kit
