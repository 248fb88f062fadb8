/*
 * Looks a width up by font and text, measuring only on a miss.
 */
#include "ui/kit/text_advance.h"

#include <QFontMetricsF>
#include <QHash>

namespace kit {

double textAdvance(const QFont &f, const QString &t) {
  static QHash<QString, double> known;
  QString key = f.key();
  key += QChar(0x1F);
  key += t;
  const auto it = known.constFind(key);
  if (it != known.cend()) return *it;
  // Emptied whole at 4096 entries, so ever-changing texts cannot grow it without end.
  if (known.size() >= 4096) known.clear();
  const double w = QFontMetricsF(f).horizontalAdvance(t);
  known.insert(key, w);
  return w;
}

}  // namespace kit
