#include "ui/kit/strip_stroke.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace kit {

int stripWidth = 16;

namespace {

QPainterPath whole(const std::vector<QPolygonF> &runs) {
  QPainterPath path;
  for (const QPolygonF &r : runs) {
    if (r.isEmpty()) continue;
    path.moveTo(r[0]);
    for (qsizetype i = 1; i < r.size(); ++i) path.lineTo(r[i]);
  }
  return path;
}

bool isWhole(double v) { return std::abs(v - std::round(v)) < 1e-9; }

}  // namespace

void strokeRuns(QPainter &p, const std::vector<QPolygonF> &runs) {
  const QPen pen = p.pen();
  const QTransform m = p.deviceTransform();
  size_t points = 0;
  bool rising = true;
  double left = INFINITY, right = -INFINITY;
  for (const QPolygonF &r : runs) {
    points += size_t(r.size());
    for (qsizetype i = 1; i < r.size() && rising; ++i) rising = r[i].x() >= r[i - 1].x();
    if (!r.isEmpty()) {
      left = std::min(left, r.front().x());
      right = std::max(right, r.back().x());
    }
  }
  // Scaled only by whole factors and moved by whole pixels: a strip's edge in the painter's
  // units falls on a device pixel's edge.
  const bool plain = m.type() <= QTransform::TxScale && isWhole(m.m11()) && isWhole(m.m22()) && m.m11() == m.m22() &&
                     m.m11() >= 1 && isWhole(m.dx()) && isWhole(m.dy());
  const double scale = plain ? m.m11() : 1;
  const double width = pen.widthF() * scale;
  // A miter's point may reach far along a sharp turn: those joins are left to one call.
  const bool joins = pen.joinStyle() == Qt::BevelJoin || pen.joinStyle() == Qt::RoundJoin;
  // What comes out the same is the raster engine's: another device gets the line whole.
  const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
  if (stripWidth <= 0 || !raster || !rising || !std::isfinite(left) || !std::isfinite(right) || !plain || !joins || points < 64 || pen.style() != Qt::SolidLine ||
      pen.isCosmetic() || width <= 1 || !p.testRenderHint(QPainter::Antialiasing)) {
    p.drawPath(whole(runs));
    return;
  }
  // Past a strip's edge by more than any cap or join reaches.
  const double reach = pen.widthF() + 2 / scale;
  const double step = double(stripWidth) / scale;
  // Strip edges on the device's whole pixels, from left of the first cap to right of the last.
  const double origin = std::floor(((left - reach) * scale + m.dx()) / stripWidth) * stripWidth;
  std::vector<qsizetype> from(runs.size(), 0);
  for (double x0d = origin; (x0d - m.dx()) / scale <= right + reach; x0d += stripWidth) {
    const double x0 = (x0d - m.dx()) / scale, x1 = x0 + step;
    QPainterPath path;
    for (size_t k = 0; k < runs.size(); ++k) {
      const QPolygonF &r = runs[k];
      if (r.isEmpty() || r.back().x() < x0 - reach || r.front().x() > x1 + reach) continue;
      // From the last point at least `reach` left of the strip to the first one that far
      // right, and one more each way: every segment that reaches the strip then has both its
      // neighbours, so its edges are the whole line's to the last bit (a collinear edge from
      // another start point would be stepped otherwise), and the cut ends' segments lie
      // wholly outside it.
      qsizetype a = from[k];
      while (a + 1 < r.size() && r[a + 1].x() < x0 - reach) ++a;
      from[k] = a;
      qsizetype b = a;
      while (b + 1 < r.size() && r[b].x() <= x1 + reach) ++b;
      const qsizetype first = std::max<qsizetype>(a - 1, 0), last = std::min<qsizetype>(b + 1, r.size() - 1);
      path.moveTo(r[first]);
      for (qsizetype i = first + 1; i <= last; ++i) path.lineTo(r[i]);
    }
    if (path.isEmpty()) continue;
    p.save();
    p.setClipRect(QRectF(x0, -1e5, step, 2e5), Qt::IntersectClip);
    p.drawPath(path);
    p.restore();
  }
}

}  // namespace kit
