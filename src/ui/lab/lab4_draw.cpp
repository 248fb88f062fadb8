/*
 * Draws the shared shapes, text, trend curves and logic traces with QPainter, leaving the
 * painter's state as it was found. The trend and trace painters lay out a framed plot, ask helpers
 * declared elsewhere for sampling and scaling, and pass the resulting polylines to a common
 * stroking routine. A trace can also be reduced to a comparable snapshot that repeats the sampling
 * of its paint method, so the two have to stay in step.
 */
#include "ui/lab/lab4_draw.h"

#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sandbox/panels/lab4_panel.h"
#include "ui/kit/picture_text.h"
#include "ui/kit/strip_stroke.h"

namespace sandbox_lab4 {

// Round caps reach half the pen width beyond both end points, so a line of width 4 looks 4 longer
// than its coordinates.
QPen Draw::stroke(const QColor &color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

void Draw::box(QPainter &p, const QRectF &r, const QColor &fill, const QColor &border) const {
  p.save();
  p.setBrush(fill);
  p.setPen(QPen(border, 1.2));
  p.drawRoundedRect(r, 6, 6);
  p.restore();
}

void Draw::led(QPainter &p, QPointF centre, bool on, const QColor &color) const {
  p.save();
  p.setBrush(on ? color : c(cs.surfaceContainerHighest));
  p.setPen(QPen(c(cs.outline), 1));
  p.drawEllipse(centre, 6, 6);
  // The halo goes on after the body at quarter opacity, so it tints the body's outline as well as
  // the ring between radius 6 and 10.
  if (on) {
    QColor halo = color;
    halo.setAlphaF(0.25);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(centre, 10, 10);
  }
  p.restore();
}

namespace {
// Screen y grows downwards, hence the minus: angle 0 points up and pi/2 with r = 10 lands 10 to
// the right of the centre.
QPointF polar(QPointF c, double r, double angle) { return {c.x() + r * std::sin(angle), c.y() - r * std::cos(angle)}; }
}  // namespace

void Draw::shaft(QPainter &p, QPointF centre, const QColor &color, double r, double angle, std::optional<double> arrow,
                 std::optional<QColor> arrowCol) const {
  p.save();
  p.setBrush(c(cs.surfaceContainerHighest));
  p.setPen(QPen(c(cs.outline), 1.5));
  p.drawEllipse(centre, r, r);
  p.setPen(QPen(c(cs.outlineVariant), 1));
  for (int k = 0; k < 12; ++k) {
    const double a = k * std::numbers::pi / 6;
    p.drawLine(polar(centre, 0.86 * r, a), polar(centre, r, a));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(c(cs.outline));
  p.drawEllipse(centre, 0.18 * r, 0.18 * r);
  // A NaN or infinite angle leaves out the pointer, while the dial, its ticks and the hub are
  // still drawn.
  if (std::isfinite(angle)) {
    p.setPen(stroke(color, 4));
    const QPointF tip = polar(centre, 0.8 * r, angle);
    p.drawLine(polar(centre, 0.2 * r, angle), tip);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(tip, 4, 4);
  }
  if (arrow && std::isfinite(*arrow)) {
    // The tip is nearer the rim than the base, r + 2 against r + 14, so the triangle sits outside
    // the dial and points inwards.
    const QPointF tip = polar(centre, r + 2, *arrow);
    const QPointF base = polar(centre, r + 14, *arrow);
    // Perpendicular to the direction, 6 each side.
    const QPointF side(6 * std::cos(*arrow), 6 * std::sin(*arrow));
    p.setBrush(arrowCol ? *arrowCol : color);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({tip, base + side, base - side}));
  }
  p.restore();
}

QFont Draw::font(double size, const std::optional<QString> &family, std::optional<int> weight) {
  QFont f(family ? *family : QStringLiteral("DejaVu Sans"));
  // Whole pixels; raised in a small picture, up rather than to the nearest.
  const double s = kit::pictureTextSize(size);
  // The small subtraction keeps rounding noise from adding a pixel: 12.0000001 stays 12, while
  // 12.3 becomes 13. A size that was not raised goes to the nearest pixel, so 8.5 gives 9. The
  // floor of 1 is there because Qt rejects a pixel size of zero or less.
  f.setPixelSize(std::max(1, s > size ? int(std::ceil(s - 1e-6)) : int(std::lround(size))));
  if (weight) f.setWeight(QFont::Weight(std::clamp(*weight, 100, 900)));
  return f;
}

// The y of the point is the vertical middle of the text; its x is the left edge, the right edge or
// the middle, depending on the options. If both right and center are set, right wins.
void Draw::text(QPainter &p, const QString &t, QPointF at, double size, const TextOpt &o) const {
  p.save();
  p.setFont(font(size, o.family, o.weight));
  p.setPen(o.color ? *o.color : c(cs.onSurface));
  // The box height comes from the requested size, not from the possibly raised font, so glyphs may
  // be taller than the box. TextDontClip lets them overflow evenly instead of being cut.
  const double h = size * 1.1;
  const double w = p.fontMetrics().horizontalAdvance(t) + 2;
  double x = at.x();
  int align = Qt::AlignVCenter | Qt::AlignLeft;
  if (o.right) {
    x -= w;
    align = Qt::AlignVCenter | Qt::AlignRight;
  } else if (o.center) {
    x -= w / 2;
    align = Qt::AlignVCenter | Qt::AlignHCenter;
  }
  p.drawText(QRectF(x, at.y() - h / 2, w, h), align | Qt::TextDontClip, t);
  p.restore();
}

QColor seriesColor(size_t index, bool dark) {
  if (index == 0) return QColor::fromRgba(dark ? 0xFF9E9E9E : 0xFF757575);
  if (index == 1) return QColor::fromRgba(dark ? 0xFF4FC3F7 : 0xFF0277BD);
  // Index 2 and everything above it share this colour.
  return QColor::fromRgba(dark ? 0xFFFFB74D : 0xFFE65100);
}

double seriesWidth(size_t index) { return index == 1 ? 1.8 : 1.2; }

QColor plotBackground(bool dark) { return QColor::fromRgba(dark ? 0xFF0E1215 : 0xFFF5F7F8); }

TrendPainter::TrendPainter(std::vector<std::vector<double>> series, const theme::ColorScheme &scheme, bool dark,
                           QString emptyText, std::optional<double> lo, std::optional<double> hi)
    : series(std::move(series)), colorScheme(scheme), dark(dark), emptyText(std::move(emptyText)), lo(lo), hi(hi) {}

void TrendPainter::paint(QPainter &p, QSizeF size) const {
  const double W = size.width(), H = size.height();
  // The left margin of 40 holds the scale labels, the other sides get 4. trendX and trendY receive
  // the full W and H rather than this rectangle, so curves fit the frame only while both sides
  // assume the same margins.
  const QRectF area(40, 4, W - 44, H - 8);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(area, plotBackground(dark));
  p.setPen(QPen(QColor::fromRgba(colorScheme.outlineVariant), 0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(area);
  const QColor variant = QColor::fromRgba(colorScheme.onSurfaceVariant);
  if (!trendHasData(series)) {
    p.setPen(variant);
    p.setFont(Draw::font(11));
    p.drawText(area.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextWordWrap, emptyText);
    p.restore();
    return;
  }
  const std::optional<TrendScale> s = trendScale(series, lo, hi);
  // Without a scale the empty frame stays, with neither labels nor message.
  if (!s) {
    p.restore();
    return;
  }
  p.setPen(variant);
  p.setFont(Draw::font(8.5, QString(kMono)));
  // Both labels are 16 high and centred on the frame's edges, the low value on H - 4 and the high
  // one on 4. They end at x = 37, 3 short of the frame.
  p.drawText(QRectF(0, H - 4 - 8, 37, 16), Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(scaleLabel(s->lo)));
  p.drawText(QRectF(0, 4 - 8, 37, 16), Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(scaleLabel(s->hi)));
  for (size_t i = 0; i < series.size(); ++i) {
    const auto &curve = series[i];
    const size_t m = curve.size();
    // A missing value starts a new run.
    std::vector<QPolygonF> runs;
    // For 1, 2, NaN, 3 the runs are {1, 2} and {3}. The index j also counts missing values, so
    // later points keep their place on the x axis and the gap stays visible.
    bool open = false;
    for (size_t j = 0; j < m; ++j) {
      const double v = curve[j];
      if (std::isnan(v)) {
        open = false;
        continue;
      }
      if (!open) runs.emplace_back();
      runs.back() << QPointF(trendX(j, m, W), trendY(v, *s, H));
      open = true;
    }
    QPen pen(seriesColor(i, dark), seriesWidth(i));
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    kit::strokeRuns(p, runs);
  }
  p.restore();
}

LogicTrace::LogicTrace(std::function<bool(int64_t)> level, int64_t from, int64_t to, QColor color,
                       const theme::ColorScheme &scheme, bool dark, QString label, std::function<double(double)> analog)
    : level(std::move(level)), from(from), to(to), color(color), colorScheme(scheme), dark(dark),
      label(std::move(label)), analog(std::move(analog)) {}

void LogicTrace::paint(QPainter &p, QSizeF size) const {
  const double W = size.width(), H = size.height();
  // Of the height, 4 lies above the frame and 14 below it, where the label goes.
  const double h = H - 18, w = W - 8;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area(4, 4, w, H - 18);
  p.fillRect(area, plotBackground(dark));
  p.setPen(QPen(QColor::fromRgba(colorScheme.outlineVariant), 0));
  p.drawRect(area);
  const int N = traceN(W);
  if (level) {
    QPolygonF pts;
    pts.reserve(N + 1);
    // N steps need N + 1 samples, so that the first point falls on the left edge and the last on
    // the right.
    for (int i = 0; i <= N; ++i) {
      const bool hiLevel = level(traceTick(from, to, i, N));
      // Both levels keep 15 % of the height clear of the frame. With H = 118, h is 100, so high is
      // drawn at y = 19 and low at y = 89.
      pts << QPointF(4 + double(i) / N * w, hiLevel ? 4 + 0.15 * h : (H - 14) - 0.15 * h);
    }
    p.setPen(QPen(color, 1.6));
    kit::strokeRuns(p, {pts});
  }
  if (analog) {
    QPolygonF pts;
    pts.reserve(N + 1);
    for (int i = 0; i <= N; ++i) {
      const double f = double(i) / N;
      // The overlay receives the fraction of the width, 0 to 1, not a tick. Its zero is the middle
      // of the frame and positive values go up: with h = 100, a value of 1 is at y = 22 and -1 at
      // y = 86.
      pts << QPointF(4 + f * w, 4 + h / 2 - analog(f) * 0.32 * h);
    }
    p.setPen(QPen(seriesColor(2, dark), 1.2));
    kit::strokeRuns(p, {pts});
  }
  p.setPen(QColor::fromRgba(colorScheme.onSurfaceVariant));
  p.setFont(Draw::font(9.5, QString(kMono)));
  p.drawText(QRectF(4, H - 12, W - 8, 12), Qt::AlignLeft | Qt::AlignTop, label);
  p.restore();
}

std::optional<TraceLook> traceLook(const LogicTrace &t, QSize size) {
  // The snapshot has no field for the overlay's curve, so equal looks could hide different
  // pictures.
  if (t.analog) return std::nullopt;
  // The initialisers follow the field order of TraceLook; outline and text are both plain colour
  // values, so swapping them would still compile.
  TraceLook k{t.from, t.to, t.label, t.dark, t.color.rgba(), t.colorScheme.outlineVariant,
              t.colorScheme.onSurfaceVariant, size, bool(t.level), {}};
  if (t.level) {
    const int N = traceN(size.width());
    k.levels.resize(size_t(N) + 1);
    // Uses the sample count and ticks of LogicTrace::paint. If that sampling changes here or there
    // alone, two traces could compare equal and yet paint differently.
    for (int i = 0; i <= N; ++i) k.levels[size_t(i)] = t.level(traceTick(t.from, t.to, i, N)) ? 1 : 0;
  }
  return k;
}

void PaintBox::paintEvent(QPaintEvent *) {
  // An empty function must not be called, since std::function would throw; the box then draws
  // nothing of its own.
  if (!fn_) return;
  QPainter p(this);
  fn_(p, QSizeF(size()));
}

}  // namespace sandbox_lab4
