#include "ui/kit/font_warm.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <utility>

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

void warmGlyphs(const std::vector<QFont> &fonts, const QString &chars) {
  warmFonts(fonts);
  static auto *done = new std::vector<std::pair<QFont, QString>>;
  QImage scratch;
  for (const QFont &f : fonts) {
    bool seen = false;
    for (const auto &[k, c] : *done) seen = seen || (k == f && k.styleHint() == f.styleHint() && c == chars);
    if (seen) continue;
    if (scratch.isNull()) {
      scratch = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
      scratch.fill(Qt::white);
    }
    QPainter p(&scratch);
    p.setFont(f);
    p.setPen(Qt::black);
    // One character a call: each lands at exactly the offset asked.
    for (const QChar c : chars)
      for (int quarter = 0; quarter < 4; ++quarter) p.drawText(QPointF(8 + quarter / 4.0, 40), QString(c));
    done->emplace_back(f, chars);
  }
}

}  // namespace kit
