#include "ui/kit/font_warm.h"

#include <QFontMetricsF>

namespace kit {

void warmFonts(const std::vector<QFont> &fonts) {
  // Held so that the font cache keeps their engines; never freed, as the fonts must not go
  // after the application that made them.
  static auto *kept = new std::vector<QFont>;
  for (const QFont &f : fonts) {
    bool seen = false;
    for (const QFont &k : *kept) seen = seen || (k == f && k.styleHint() == f.styleHint());
    if (seen) continue;
    (void)QFontMetricsF(f).height();
    kept->push_back(f);
  }
}

}  // namespace kit
