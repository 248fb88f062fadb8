#include "ui/analog/analog_common.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace sandbox_analog {

QColor channelQColor(int channel) { return QColor::fromRgba(channelColour(channel)); }
QColor channelLabelQColor(int channel, bool dark) { return QColor::fromRgba(channelLabelColour(channel, dark)); }

QFont pictureFont(double size, int weight, bool mono) {
  QFont f(mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
  if (mono) f.setStyleHint(QFont::Monospace);
  // Pixel sizes are whole; a half unit is lost, which the scaled picture never shows.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

void drawProbeMarks(QPainter &p, const std::map<int, Pt> &spots, const std::vector<int> &probes, const MarkStyle &s) {
  for (const ProbeMark &m : probeMarks(spots, probes, s.tagDx, s.tagDy, s.sameShift)) {
    const QColor c = channelQColor(m.channel);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, s.ringWidth));
    p.drawEllipse(QPointF(m.at.x, m.at.y), s.ring, s.ring);
    p.setPen(QPen(c, s.leaderWidth));
    p.drawLine(QPointF(m.at.x, m.at.y - s.leaderFrom), QPointF(m.tag.x, m.tag.y + s.leaderTo));
    const QRectF tag(m.tag.x - s.tagW / 2, m.tag.y - s.tagH / 2, s.tagW, s.tagH);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(tag, s.tagRadius, s.tagRadius);
    p.setPen(Qt::black);
    p.setFont(pictureFont(s.textSize, QFont::ExtraBold));
    p.drawText(tag, Qt::AlignCenter, m.channel == 0 ? QStringLiteral("CH1") : QStringLiteral("CH2"));
    p.restore();
  }
}

}  // namespace sandbox_analog
