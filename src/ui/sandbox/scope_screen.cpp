#include "ui/sandbox/scope_screen.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/bench.h"
#include "board/board.h"
#include "board/scope.h"
#include "sandbox/texts/sandbox_texts.h"
#include "ui/kit/text_advance.h"
#include "ui/sandbox/scope_kit.h"
#include "ui/theme/style.h"

namespace ui::sb {

using sandbox::Scope;

namespace {

constexpr double kTicksPerSecond = 72'000'000.0;
const QColor kBackground(0x0B, 0x0F, 0x14);
const QColor kScreenFill(0x11, 0x18, 0x20);
const QColor kDots(0x3A, 0x44, 0x50);

QColor col(theme::Argb c, double alpha = 1) {
  QColor q = theme::qcolor(c);
  q.setAlphaF(float(q.alphaF() * alpha));
  return q;
}

// Which cursor the current drag moves; shared by every scope screen, set at each press.
bool gDragB = false;

double secPerDiv(const Scope &s) { return sandbox::kScopeTimeBase[static_cast<size_t>(std::clamp(s.tdiv, 0, 24))]; }

std::string si(double v, const char *unit) { return sandbox::formatSi(unit, v); }

QFont monoPx(double px, int weight) {
  QFont f(QStringLiteral("DejaVu Sans Mono"));
  f.setPixelSize(std::max(1, int(std::lround(px))));
  f.setWeight(QFont::Weight(weight));
  return f;
}


}  // namespace

ScopeGeom scopeGeom(double W, double H) {
  ScopeGeom g;
  g.W = W;
  g.H = H;
  g.left = 6;
  g.top = 26;
  g.right = W - 6;
  g.dw = g.dh = (W - 12) / 10;
  g.bottom = 26 + 0.8 * (W - 12);
  return g;
}

double scopeHeightFor(const Scope &scope, double W) {
  return 26 + 0.8 * (W - 12) + 26 + ((scope.uartDecode || scope.i2cDecode) ? 22 : 0);
}

std::string scopeTrigText(const Scope &s) {
  const std::string S = "CH" + std::to_string(s.trigSource + 1);
  const std::string L = si(s.level, "V");
  const std::string P = s.rising ? "+" : "−";
  const char *C = s.pulseCond == sandbox::PulseCond::greater ? ">" : s.pulseCond == sandbox::PulseCond::less ? "<" : "=";
  switch (s.trigType) {
    case sandbox::TrigType::edge: return "T " + S + " " + (s.rising ? "↑" : "↓") + " " + L;
    case sandbox::TrigType::pulse: return "T " + S + " " + P + "W" + C + si(s.pulseWidth, "s") + " " + L;
    case sandbox::TrigType::timeout: return "T " + S + " Idle>" + si(s.timeout, "s") + " " + L;
    case sandbox::TrigType::runt: return "T " + S + " Runt" + P + " " + L + "…" + si(s.runtLevel, "V");
  }
  return {};
}

std::string scopeStatusRight(const Scope &s) {
  std::string out = sandbox::acquireStatus(s.acqMode);
  out += sandbox::persistStatus(s.persist);
  if (s.rolling()) return out + "Roll";
  return out + sandbox::trigModeLabel(s.mode) + "  " + scopeTrigText(s);
}

std::string scopeCursorText(const Scope &s) {
  const double dt = s.cursorDt();
  return "ΔX " + si(dt, "s") + "  1/ΔX " + (dt > 0 ? si(1 / dt, "Hz") : std::string("****"));
}

std::string scopeProbeLabel(sandbox::Board *board, int id) {
  if (id >= sandbox::kProbeNode0 && board && board->nodes) {
    std::string name = board->nodes->nodeName(id);
    if (!name.empty()) return name;
  }
  return sandbox::probeName(id);
}

std::string scopeChannelLabel(const Scope &s, sandbox::Board *board, int ch) {
  const auto &c = s.channels[static_cast<size_t>(ch)];
  return std::to_string(ch + 1) + " " + si(c.voltsPerDiv(), "V") + " " + (c.ac ? "AC" : "DC") + (c.bw ? " BW" : "") +
         "  " + scopeProbeLabel(board, c.probe);
}

TrigPosMarker scopeTrigPos(const Scope &s, const ScopeGeom &g) {
  const double x = g.cx() - s.position / secPerDiv(s) * g.dw;
  const double lo = g.left + 6, hi = g.right - 6;
  TrigPosMarker m;
  m.x = std::clamp(x, lo, hi);
  if (x > hi) m.arrow = 1;
  if (x < lo) m.arrow = -1;
  return m;
}

QVector<QLineF> scopeTraceLines(const std::vector<double> &lo, const std::vector<double> &hi, const ScopeGeom &g,
                                const std::function<double(double)> &yOf) {
  QVector<QLineF> lines;
  const size_t n = std::min(lo.size(), hi.size());
  lines.reserve(qsizetype(n));
  bool drawn = false;
  QPointF prev;
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(lo[i]) || !std::isfinite(hi[i])) {
      drawn = false;
      continue;
    }
    const QPointF p(g.left + (double(i) + 0.5) / double(n) * g.width(), yOf((lo[i] + hi[i]) / 2));
    if (drawn) lines.append(QLineF(prev, p));
    prev = p;
    drawn = true;
  }
  return lines;
}

namespace {

// A trace's ink, worked out column by column: each segment between neighbouring
// columns' midpoints is a pen's rectangle (square ends), the ink is their union, and it
// is antialiased by four samples across each pixel column and the exact overlap down it.
// One layer is then laid on, instead of stroking a thousand segments twice.
class TraceInk {
 public:
  // pts: the line in layer pixels, left to right; a NaN y ends a run. Two pens by their
  // half widths: the line's and the glow's, the glow's the wider.
  TraceInk(const std::vector<QPointF> &pts, int rows, double hLine, double hGlow)
      : rows_(rows), h_{hLine, hGlow} {
    segs_.reserve(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
      if (!std::isfinite(pts[i].y())) continue;
      Seg s;
      const bool lone = !(i + 1 < pts.size() && std::isfinite(pts[i + 1].y()));
      if (lone && i > 0 && std::isfinite(pts[i - 1].y())) continue;  // a run's end: its segment has it
      const QPointF b = lone ? pts[i] : pts[i + 1];
      s.c = (pts[i] + b) / 2;
      const double len = std::hypot(b.x() - pts[i].x(), b.y() - pts[i].y());
      // A lone point is a square of the pen's width.
      s.dx = len > 0 ? (b.x() - pts[i].x()) / len : 1;
      s.dy = len > 0 ? (b.y() - pts[i].y()) / len : 0;
      s.half = len / 2;
      s.x0 = std::min(pts[i].x(), b.x());
      s.x1 = std::max(pts[i].x(), b.x());
      s.spread = s.dx + std::abs(s.dy);
      // A pen's rectangle reaches h·(dx + |dy|) beyond the ends in y; a little more for
      // the rounding of the extents worked out from it.
      const double reach = std::max(hLine, hGlow) * s.spread + 1e-3;
      s.y0 = std::min(pts[i].y(), b.y()) - reach;
      s.y1 = std::max(pts[i].y(), b.y()) + reach;
      s.invDx = 1 / s.dx;
      s.invDy = std::abs(s.dy) > 1e-12 ? 1 / s.dy : 0;
      for (int k = 0; k < 2; ++k) {
        s.from[k] = s.x0 - s.c.x() - h_[k] * s.spread;
        s.to[k] = s.x1 - s.c.x() + h_[k] * s.spread;
        s.along[k] = s.half + h_[k];
      }
      segs_.push_back(s);
    }
  }

  // Whether columns x0 to x1 (exclusive) may ink any of the rows: false when every
  // segment reaching them lies wholly above the layer or wholly below it, so that each
  // column's extent would be clamped away. Asked for in order, left to right.
  bool mayInk(int x0, int x1) {
    const size_t n = segs_.size();
    const double reach = 2 * std::max(h_[0], h_[1]);  // beyond the ends in x: h·spread, spread ≤ √2
    while (probe_ < n && segs_[probe_].x1 + reach < x0) ++probe_;
    bool above = false, below = false;
    for (size_t i = probe_; i < n && segs_[i].x0 - reach <= x1; ++i) {
      const Seg &s = segs_[i];
      if (s.x1 + reach < x0) continue;
      if (s.y1 <= 0)
        above = true;
      else if (s.y0 >= rows_)
        below = true;
      else
        return true;
      if (above && below) return true;
    }
    return false;
  }

  // Column X's coverage by each brush (b 0 the line, 1 the glow), as steps and ends:
  // the share of row r is the running sum of step[b] up to r plus end[b][r]. Both have
  // rows + 1 entries; the rows where either has an entry are added to `marks`.
  void column(int X, float *step[2], float *end[2], std::vector<int> &marks) {
    constexpr int kSamples = 4;
    constexpr float kShare = 1.0f / kSamples;
    for (int k = 0; k < kSamples; ++k) {
      const double x = X + (k + 0.5) / kSamples;
      double lo[2], hi[2];
      if (!extent(x, lo, hi)) continue;
      for (int b = 0; b < 2; ++b) {
        const double l = std::clamp(lo[b], 0.0, double(rows_)), h = std::clamp(hi[b], 0.0, double(rows_));
        if (!(h > l)) continue;
        // Rows from floor(l) up to floor(h) are covered whole, less what lies above l in
        // the first and plus what lies above floor(h) in the last.
        const int rl = int(l), rh = int(h);
        step[b][rl] += kShare;
        step[b][rh] -= kShare;
        end[b][rl] -= float(l - rl) * kShare;
        end[b][rh] += float(h - rh) * kShare;
        marks.push_back(rl);
        marks.push_back(rh);
      }
    }
  }

 private:
  struct Seg {
    QPointF c;              // the middle
    double dx = 1, dy = 0;  // the unit direction, dx > 0
    double half = 0;        // half the length
    double x0 = 0, x1 = 0;  // the ends' x
    double spread = 1;      // how far beyond the ends a pen of half width 1 reaches in x
    double y0 = 0, y1 = 0;  // bounds of both pens' ink in y
    double invDx = 1, invDy = 0;  // 1 / dx, and 1 / dy unless the segment is level
    // Per pen: the reach in x about the middle, and half the length with the pen's ends.
    double from[2] = {0, 0}, to[2] = {0, 0}, along[2] = {0, 0};
  };

  // Each pen's reach down the vertical line at x: the union of the segments' rectangles
  // met there. The line runs left to right, so that union is one interval. Columns are
  // asked for in order.
  bool extent(double x, double lo[2], double hi[2]) {
    const size_t n = segs_.size();
    const double hg = h_[1];
    while (start_ < n && segs_[start_].x1 + hg * segs_[start_].spread < x) ++start_;
    bool any[2] = {false, false};
    for (size_t i = start_; i < n && segs_[i].x0 - hg * 1.5 <= x; ++i) {
      const Seg &s = segs_[i];
      const double px = x - s.c.x();
      if (px < s.from[1] || px > s.to[1]) continue;
      const double across = px * s.dy, ahead = px * s.dx;
      // The glow first: the line's rectangle lies within the glow's, so where the glow
      // misses the line does too.
      for (int b = 1; b >= 0; --b) {
        const double h = h_[b], a = s.along[b];
        if (px < s.from[b] || px > s.to[b]) break;
        // Points c + (px, t): across the pen |t·dx − px·dy| ≤ h, along it |px·dx + t·dy| ≤ a.
        double t0 = (across - h) * s.invDx, t1 = (across + h) * s.invDx;
        if (s.invDy != 0) {
          double u0 = (-a - ahead) * s.invDy, u1 = (a - ahead) * s.invDy;
          if (u0 > u1) std::swap(u0, u1);
          t0 = std::max(t0, u0);
          t1 = std::min(t1, u1);
        } else if (std::abs(ahead) > a) {
          break;
        }
        if (t1 <= t0) break;
        take(s.c.y() + t0, s.c.y() + t1, lo[b], hi[b], any[b]);
      }
    }
    for (int b = 0; b < 2; ++b)
      if (!any[b]) lo[b] = hi[b] = 0;
    return any[1];
  }
  static void take(double a, double b, double &lo, double &hi, bool &any) {
    lo = any ? std::min(lo, a) : a;
    hi = any ? std::max(hi, b) : b;
    any = true;
  }

  int rows_;
  double h_[2];
  std::vector<Seg> segs_;
  size_t start_ = 0;
  size_t probe_ = 0;
};

// The line (width `width`) with its glow (width `glowWidth` at `glowOpacity`), as the
// painter would lay one over the other, drawn in one layer within `area` (the screen,
// and only the part being painted).
void inkTrace(QPainter &p, const std::vector<QPointF> &line, QColor c, double width, double glowWidth,
              double glowOpacity, const QRectF &area, QImage *scratch) {
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (const QPointF &pt : line) {
    if (!std::isfinite(pt.y())) continue;
    x0 = std::min(x0, pt.x());
    x1 = std::max(x1, pt.x());
    y0 = std::min(y0, pt.y());
    y1 = std::max(y1, pt.y());
  }
  if (!(x0 <= x1)) return;
  // The layer: whole device pixels from the area's corner, so that the ink falls on the
  // same pixels as the screen's.
  const double pad = glowWidth / 2 + 2;
  const int fullW = int(std::ceil(area.width() * dpr)), fullH = int(std::ceil(area.height() * dpr));
  const int left = std::clamp(int(std::floor((x0 - pad - area.left()) * dpr)), 0, fullW);
  const int top = std::clamp(int(std::floor((y0 - pad - area.top()) * dpr)), 0, fullH);
  const int right = std::clamp(int(std::ceil((x1 + pad - area.left()) * dpr)), left, fullW);
  const int bottom = std::clamp(int(std::ceil((y1 + pad - area.top()) * dpr)), top, fullH);
  if (right <= left || bottom <= top) return;
  const int W = right - left, H = bottom - top;
  const QPointF at(area.left() + left / dpr, area.top() + top / dpr);
  std::vector<QPointF> pts;
  pts.reserve(line.size());
  for (const QPointF &pt : line) pts.emplace_back((pt.x() - at.x()) * dpr, (pt.y() - at.y()) * dpr);

  // The layer is kept clear between uses: each strip is cleared again once laid on.
  QImage local;
  QImage &layer = scratch ? *scratch : local;
  if (layer.width() < W || layer.height() < H || layer.format() != QImage::Format_ARGB32_Premultiplied) {
    layer = QImage(QSize(std::max(W, layer.width()), std::max(H, layer.height())), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
  }
  const double ca = c.alphaF();
  if (!(ca > 0)) return;
  const double cr = c.redF() * ca, cg = c.greenF() * ca, cb = c.blueF() * ca;
  const double rLine = width * dpr / 2, rGlow = glowWidth * dpr / 2;
  TraceInk ink(pts, H, rLine, rGlow);  // half widths
  std::vector<float> buf(4 * size_t(H + 1), 0.f);
  float *step[2] = {buf.data(), buf.data() + (H + 1)};
  float *end[2] = {buf.data() + 2 * (H + 1), buf.data() + 3 * (H + 1)};
  auto *bits = layer.bits();
  const qsizetype stride = layer.bytesPerLine();
  // The glow laid on at its opacity, then the line over it; both of one colour.
  auto pixel = [&](double l, double g) -> QRgb {
    l = std::clamp(l, 0.0, 1.0);
    g = std::clamp(g, 0.0, 1.0);
    const double a = 1 - (1 - glowOpacity * ca * g) * (1 - ca * l);
    if (!(a > 0)) return 0;
    const double k = a / ca;
    return qRgba(int(cr * k * 255 + 0.5), int(cg * k * 255 + 0.5), int(cb * k * 255 + 0.5), int(a * 255 + 0.5));
  };
  std::vector<int> marks;
  marks.reserve(32);
  // Laid on in strips of columns, each only as tall as its ink, so that the flat stretches
  // of a trace cost no more than their few rows.
  constexpr int kStrip = 16;
  for (int x0s = 0; x0s < W; x0s += kStrip) {
    const int x1s = std::min(W, x0s + kStrip);
    int stripTop = H, stripBottom = -1;
    for (int X = x0s; X < x1s; ++X) {
      // A column where the trace passes wholly above or below the layer has no ink.
      if (!ink.mayInk(X, X + 1)) continue;
      marks.clear();
      ink.column(X, step, end, marks);
      std::sort(marks.begin(), marks.end());
      marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
      // Between the marked rows the coverage holds: one colour for the whole run.
      double runLine = 0, runGlow = 0;
      int prev = -1;
      for (const int row : marks) {
        if (prev >= 0 && row > prev + 1) {
          const QRgb c = pixel(runLine, runGlow);
          const int r1 = std::min(row, H);
          if (c && prev + 1 < r1) {
            for (int r = prev + 1; r < r1; ++r) reinterpret_cast<QRgb *>(bits + stride * r)[X] = c;
            stripTop = std::min(stripTop, prev + 1);
            stripBottom = std::max(stripBottom, r1 - 1);
          }
        }
        runLine += step[0][row];
        runGlow += step[1][row];
        const QRgb c = pixel(runLine + end[0][row], runGlow + end[1][row]);
        step[0][row] = step[1][row] = end[0][row] = end[1][row] = 0;
        prev = row;
        if (row >= H || !c) continue;
        reinterpret_cast<QRgb *>(bits + stride * row)[X] = c;
        stripTop = std::min(stripTop, row);
        stripBottom = std::max(stripBottom, row);
      }
    }
    if (stripBottom < stripTop) continue;
    const QRectF src(x0s, stripTop, x1s - x0s, stripBottom - stripTop + 1);
    p.drawImage(QRectF(at + src.topLeft() / dpr, src.size() / dpr), layer, src);
    for (int row = stripTop; row <= stripBottom; ++row)
      std::memset(bits + stride * row + x0s * qsizetype(sizeof(QRgb)), 0, size_t(x1s - x0s) * sizeof(QRgb));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------

double ScopePainter::text(QPainter &p, const QString &s, QPointF at, QColor color, double size, TextOpts o) {
  const QFont f = monoPx(size, o.weight);
  const double w = kit::textAdvance(f, s);
  const double h = size * 1.1;
  double x = at.x();
  if (o.center) x -= w / 2;
  if (o.right) x -= w;
  const QRectF box(x, at.y() - h / 2, w, h);
  if (o.bg) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(*o.bg);
    p.drawRoundedRect(box.adjusted(-3, -1.5, 3, 1.5), 3, 3);
    p.restore();
  }
  p.setFont(f);
  p.setPen(color);
  p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, s);
  return w;
}

double ScopePainter::yOf(const ScopeGeom &g, int ch, double volts) const {
  const auto &c = scope.channels[static_cast<size_t>(ch)];
  return g.cy() - (volts + c.offset) / c.voltsPerDiv() * g.dh;
}

void ScopePainter::graticule(QPainter &p, const ScopeGeom &g) {
  p.setPen(Qt::NoPen);
  p.setBrush(kBackground);
  p.drawRoundedRect(QRectF(0, 0, g.W, g.H), 8, 8);
  p.setBrush(kScreenFill);
  p.drawRect(g.screen());

  // Graticule dots, a fifth of a division apart along the inner division lines; at 1.4
  // pixels a square is a dot, and one call draws them all.
  QVector<QRectF> dots;
  dots.reserve(9 * 41 + 7 * 51);
  for (int j = 1; j <= 9; ++j)
    for (int k = 0; k <= 40; ++k) dots.append(QRectF(g.left + j * g.dw - 0.7, g.top + k * g.dh / 5 - 0.7, 1.4, 1.4));
  for (int j = 1; j <= 7; ++j)
    for (int k = 0; k <= 50; ++k) dots.append(QRectF(g.left + k * g.dw / 5 - 0.7, g.top + j * g.dh - 0.7, 1.4, 1.4));
  p.setBrush(kDots);
  p.drawRects(dots);

  // Centre axes with their ticks, then the frame.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(col(kScopeOff), 0.8));
  p.drawLine(QPointF(g.left, g.cy()), QPointF(g.right, g.cy()));
  p.drawLine(QPointF(g.cx(), g.top), QPointF(g.cx(), g.bottom));
  for (int k = 0; k <= 50; ++k) {
    const double x = g.left + k * g.dw / 5;
    p.drawLine(QPointF(x, g.cy() - 3), QPointF(x, g.cy() + 3));
  }
  for (int k = 0; k <= 40; ++k) {
    const double y = g.top + k * g.dh / 5;
    p.drawLine(QPointF(g.cx() - 3, y), QPointF(g.cx() + 3, y));
  }
  p.setPen(QPen(col(kScopeOff), 0));
  p.drawRect(g.screen());
}

void ScopePainter::sizeTraceLayer(QImage &layer, QSizeF size, qreal dpr) {
  const QRectF screen = scopeGeom(size.width(), size.height()).screen();
  const int W = int(std::ceil(screen.width() * dpr)), H = int(std::ceil(screen.height() * dpr));
  if (layer.width() >= W && layer.height() >= H && layer.format() == QImage::Format_ARGB32_Premultiplied) return;
  layer = QImage(QSize(std::max(W, layer.width()), std::max(H, layer.height())), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
}

void ScopePainter::paint(QPainter &p, QSizeF size) const {
  const ScopeGeom g = scopeGeom(size.width(), size.height());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (background) {
    // The ground and graticule change only with the size: drawn once into a layer.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize px(int(std::ceil(g.W * dpr)), int(std::ceil(g.H * dpr)));
    if (background->size() != px || background->devicePixelRatio() != dpr) {
      *background = QImage(px, QImage::Format_ARGB32_Premultiplied);
      background->setDevicePixelRatio(dpr);
      background->fill(Qt::transparent);
      QPainter bp(background);
      bp.setRenderHint(QPainter::Antialiasing);
      graticule(bp, g);
    }
    p.drawImage(QPointF(0, 0), *background);
  } else {
    graticule(p, g);
  }

  p.save();
  p.setClipRect(g.screen());
  // A screen scrolled out of sight needs nothing drawn on it.
  const bool seen = !visible || visible->intersects(g.screen());
  if (seen && scope.trace && scope.persist != sandbox::Persist::off && !scope.rolling()) persistence(p, g);
  if (!seen) {
  } else if (!scope.trace) {
    // On the screen's own fill, so that the centre axes do not run through the letters.
    text(p, qstr(SandboxL10n(lang).sbScopeEmpty()), QPointF(g.cx(), g.cy()), QColor(255, 255, 255, 138), 11,
         {.bg = kScreenFill, .center = true, .right = false, .weight = 400});
  } else {
    traces(p, g);
  }
  cursorsLayer(p, g);
  p.restore();

  // What lies wholly outside the part being painted is left out.
  const bool upper = !visible || visible->intersects(QRectF(0, 0, g.W, g.top));
  const bool lower = !visible || visible->intersects(QRectF(0, std::ceil(g.bottom), g.W, g.H - std::ceil(g.bottom)));
  if (lower) {
    if (scope.i2cDecode)
      i2cStrip(p, g);
    else if (scope.uartDecode)
      decodeStrip(p, g);
  }
  markers(p, g, upper);
  if (upper) statusLine(p, g);
  if (lower) labels(p, g);
  p.restore();
}

std::vector<QPointF> scopeTracePoints(const std::vector<double> &lo, const std::vector<double> &hi, const ScopeGeom &g,
                                      const std::function<double(double)> &yOf) {
  const size_t n = std::min(lo.size(), hi.size());
  std::vector<QPointF> pts;
  pts.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const double x = g.left + (double(i) + 0.5) / double(n) * g.width();
    const bool ok = std::isfinite(lo[i]) && std::isfinite(hi[i]);
    pts.emplace_back(x, ok ? yOf((lo[i] + hi[i]) / 2) : NAN);
  }
  return pts;
}

void ScopePainter::traces(QPainter &p, const ScopeGeom &g) const {
  const sandbox::ScopeTrace &t = *scope.trace;
  // The ink goes only where the screen is being painted: each row is inked on its own, so
  // rows outside that part would be worked out for nothing.
  QRectF area = g.screen();
  if (visible) area = area.intersected(*visible);
  if (area.isEmpty()) return;
  for (int ch : {1, 0}) {
    const auto &c = scope.channels[static_cast<size_t>(ch)];
    const auto &lo = t.lo[static_cast<size_t>(ch)];
    const auto &hi = t.hi[static_cast<size_t>(ch)];
    if (!c.on || !lo || !hi) continue;
    inkTrace(p, scopeTracePoints(*lo, *hi, g, [&](double v) { return yOf(g, ch, v); }), col(kScopeCh[ch]), 1.3, 4,
             0.16, area, traceLayer);
    // Peak columns wider than 1.5 pixels show their range as a bar.
    const size_t n = std::min(lo->size(), hi->size());
    if (n == 0) continue;
    const double colW = std::max(g.width() / double(n), 1.0);
    const double vpd = c.voltsPerDiv();
    QPen bar(col(kScopeCh[ch], 0.85), colW);
    bar.setCapStyle(Qt::FlatCap);
    p.setPen(bar);
    for (size_t i = 0; i < n; ++i) {
      const double l = (*lo)[i], h = (*hi)[i];
      if (!std::isfinite(l) || !std::isfinite(h)) continue;
      if (std::abs(h - l) / vpd * g.dh < 1.5) continue;
      const double x = g.left + (double(i) + 0.5) / double(n) * g.width();
      if (visible && (x + colW < visible->left() || x - colW > visible->right())) continue;
      p.drawLine(QPointF(x, yOf(g, ch, l)), QPointF(x, yOf(g, ch, h)));
    }
  }
}

void ScopePainter::persistence(QPainter &p, const ScopeGeom &g) const {
  if (scope.persist == sandbox::Persist::oneSec) {
    for (const auto &[ghost, tick] : scope.persistTraces) {
      if (!ghost || ghost == scope.trace) continue;
      const double a = std::clamp(1 - double(scope.lastTake - tick) / kTicksPerSecond, 0.0, 1.0);
      const double opacity = 0.5 * a;
      if (opacity <= 0.01) continue;
      for (int ch : {1, 0}) {
        const auto &c = scope.channels[static_cast<size_t>(ch)];
        const auto &lo = ghost->lo[static_cast<size_t>(ch)];
        const auto &hi = ghost->hi[static_cast<size_t>(ch)];
        if (!c.on || !lo || !hi) continue;
        QPen pen(col(kScopeCh[ch], opacity), 1.2);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLines(scopeTraceLines(*lo, *hi, g, [&](double v) { return yOf(g, ch, v); }));
      }
    }
    return;
  }
  // Infinite: hit counts in four brightness classes, one point call per class.
  const int cols = sandbox::kScopeSamples, rows = sandbox::kPersistRows;
  const double cw = g.width() / cols, rh = g.height() / rows;
  const double dot = 1.3 * std::max(cw, rh);
  static constexpr double kOpacity[4] = {0.28, 0.42, 0.6, 0.8};
  for (int ch : {1, 0}) {
    const auto &c = scope.channels[static_cast<size_t>(ch)];
    const auto &grid = scope.persistGrid[static_cast<size_t>(ch)];
    if (!c.on || grid.size() < size_t(cols) * size_t(rows)) continue;
    QVector<QRectF> cls[4];
    for (int x = 0; x < cols; ++x)
      for (int y = 0; y < rows; ++y) {
        const int n = grid[size_t(x) * rows + size_t(y)];
        if (n <= 0) continue;
        const int k = n == 1 ? 0 : n <= 3 ? 1 : n <= 15 ? 2 : 3;
        const QPointF c(g.left + (x + 0.5) * cw, g.bottom - (y + 0.5) * rh);
        cls[k].append(QRectF(c.x() - dot / 2, c.y() - dot / 2, dot, dot));
      }
    // Axis-aligned squares need no antialiasing, which keeps 100,000 cells cheap.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 4; ++k) {
      if (cls[k].isEmpty()) continue;
      p.setBrush(col(kScopeCh[ch], kOpacity[k]));
      p.drawRects(cls[k]);
    }
    p.restore();
  }
}

void ScopePainter::cursorsLayer(QPainter &p, const ScopeGeom &g) const {
  if (!scope.cursors) return;
  const QColor violet = col(kScopeCursor);
  for (int i = 0; i < 2; ++i) {
    const double x = g.left + (i == 0 ? scope.cursorA : scope.cursorB) * g.dw;
    p.setPen(QPen(violet, 1));
    for (double y = g.top; y < g.bottom; y += 6) p.drawLine(QPointF(x, y), QPointF(x, std::min(y + 3, g.bottom)));
    text(p, i == 0 ? QStringLiteral("A") : QStringLiteral("B"), QPointF(x + 3, g.top + 9), violet, 10,
         {.bg = std::nullopt, .center = false, .right = false, .weight = 700});
  }
  text(p, qstr(scopeCursorText(scope)), QPointF(g.left + 6, g.bottom - 10), violet, 10,
       {.bg = QColor(0, 0, 0, 200), .center = false, .right = false, .weight = 400});
}

namespace {

void hexagon(QPainter &p, double xs, double xe, double s, QColor c) {
  const double f = std::min((xe - xs) / 4, 4.0);
  QPolygonF poly;
  poly << QPointF(xs, s + 8) << QPointF(xs + f, s) << QPointF(xe - f, s) << QPointF(xe, s + 8)
       << QPointF(xe - f, s + 16) << QPointF(xs + f, s + 16);
  QColor fill = c;
  fill.setAlphaF(0.22f);
  p.setBrush(fill);
  p.setPen(QPen(c, 1));
  p.drawPolygon(poly);
}

// The label goes in the middle only when it fits between the bevels.
void hexLabel(QPainter &p, const QString &label, double xs, double xe, double s, QColor c) {
  const double f = std::min((xe - xs) / 4, 4.0);
  if (kit::textAdvance(monoPx(10, 700), label) < xe - xs - 2 * f)
    ScopePainter::text(p, label, QPointF((xs + xe) / 2, s + 8), c, 10,
                       {.bg = std::nullopt, .center = true, .right = false, .weight = 700});
}

}  // namespace

void ScopePainter::decodeStrip(QPainter &p, const ScopeGeom &g) const {
  const double s = g.stripTop();
  const int src = scope.uartSource == 0 ? 0 : 1;
  const QColor color = col(kScopeCh[src]);
  p.save();
  p.setClipRect(QRectF(g.left, s - 1, g.width(), 18));
  if (!scope.trace || scope.trace->uart.empty()) {
    const std::string idle = "UART" + std::to_string(src + 1) + " " + std::to_string(scope.baud) + " " +
                             (scope.msbFirst ? "MSB" : "LSB") + "  —";
    text(p, qstr(idle), QPointF(g.left + 4, s + 8), col(kScopeCh[src], 0.7), 9.5);
  } else {
    const auto &t = *scope.trace;
    for (const auto &f : t.uart) {
      const double xs = g.left + (f.start - t.start) / t.span * g.width();
      const double xe = g.left + (f.end - t.start) / t.span * g.width();
      if (xe < g.left || xs > g.right) continue;
      const QColor c = f.stopOk ? color : col(kScopeRed);
      hexagon(p, xs, xe, s, c);
      hexLabel(p, f.stopOk ? qstr(sandbox::uartByteText(f.value, scope.ascii)) : QStringLiteral("?"), xs, xe, s, c);
    }
  }
  p.restore();
}

void ScopePainter::i2cStrip(QPainter &p, const ScopeGeom &g) const {
  const double s = g.stripTop();
  p.save();
  p.setClipRect(QRectF(g.left, s - 1, g.width(), 18));
  if (!scope.trace || scope.trace->i2c.empty()) {
    text(p, QStringLiteral("I2C  —"), QPointF(g.left + 4, s + 8), col(0xB3FFB74Du), 9.5);
  } else {
    const auto &t = *scope.trace;
    for (const auto &f : t.i2c) {
      const double xs = g.left + (f.from - t.start) / t.span * g.width();
      const double xe = g.left + (f.to - t.start) / t.span * g.width();
      if (xe < g.left || xs > g.right) continue;
      if (f.kind == 0) {
        const QColor green = col(0xFF81C784u);
        const double x = (xs + xe) / 2;
        p.setPen(QPen(green, 1.5));
        p.drawLine(QPointF(x, s), QPointF(x, s + 16));
        text(p, qstr(f.label), QPointF(x + 2, s + 8), green, 9.5,
             {.bg = std::nullopt, .center = false, .right = false, .weight = 900});
        continue;
      }
      const QColor c = col(f.kind == 1 ? 0xFFFFB74Du : f.kind == 2 ? 0xFF64B5F6u : kScopeRed);
      hexagon(p, xs, xe, s, c);
      hexLabel(p, qstr(f.label), xs, xe, s, c);
    }
  }
  p.restore();
}

void ScopePainter::markers(QPainter &p, const ScopeGeom &g, bool above) const {
  const QColor orange = col(kScopeTrig);
  const TextOpts heavyCenter{.bg = std::nullopt, .center = true, .right = false, .weight = 900};
  // A mark wholly outside the part being painted is left out.
  auto unseen = [&](double x, double y) { return visible && !visible->intersects(QRectF(x - 2, y - 8, 23, 16)); };
  p.setPen(Qt::NoPen);
  for (int ch = 0; ch < 2; ++ch) {
    if (!scope.channels[static_cast<size_t>(ch)].on) continue;
    const double y = std::clamp(yOf(g, ch, 0), g.top + 6, g.bottom - 6);
    if (unseen(0, y)) continue;
    QPolygonF arrow;
    arrow << QPointF(0, y - 6) << QPointF(13, y - 6) << QPointF(19, y) << QPointF(13, y + 6) << QPointF(0, y + 6);
    p.setPen(Qt::NoPen);
    p.setBrush(col(kScopeCh[ch]));
    p.drawPolygon(arrow);
    text(p, QString::number(ch + 1), QPointF(9, y), Qt::black, 9.5, heavyCenter);
  }
  const int src = scope.trigSource == 0 ? 0 : 1;
  if (const double y = std::clamp(yOf(g, src, scope.level), g.top + 6, g.bottom - 6); !unseen(g.W - 19, y)) {
    QPolygonF arrow;
    arrow << QPointF(g.W, y - 6) << QPointF(g.W - 13, y - 6) << QPointF(g.W - 19, y) << QPointF(g.W - 13, y + 6)
          << QPointF(g.W, y + 6);
    p.setPen(Qt::NoPen);
    p.setBrush(orange);
    p.drawPolygon(arrow);
    text(p, QStringLiteral("T"), QPointF(g.W - 9, y), Qt::black, 9.5, heavyCenter);
  }
  if (scope.trigType == sandbox::TrigType::runt) {
    const double y = yOf(g, src, scope.runtLevel);
    p.setPen(QPen(col(kScopeTrig, 0.7), 1));
    for (double x = g.left; x < g.right; x += 8) p.drawLine(QPointF(x, y), QPointF(std::min(x + 4, g.right), y));
  }
  if (!above) return;
  const TrigPosMarker m = scopeTrigPos(scope, g);
  QPolygonF tri;
  tri << QPointF(m.x - 6, g.top - 9) << QPointF(m.x + 6, g.top - 9) << QPointF(m.x, g.top - 1);
  p.setPen(Qt::NoPen);
  p.setBrush(orange);
  p.drawPolygon(tri);
  if (m.arrow > 0) text(p, QStringLiteral("▶"), QPointF(m.x - 10, g.top - 9), orange, 8, heavyCenter);
  if (m.arrow < 0) text(p, QStringLiteral("◀"), QPointF(m.x + 10, g.top - 9), orange, 8, heavyCenter);
}

void ScopePainter::statusLine(QPainter &p, const ScopeGeom &g) const {
  theme::Argb box = 0xFF2ECC71u;
  switch (scope.status) {
    case sandbox::ScopeStatus::stop: box = 0xFFE53935u; break;
    case sandbox::ScopeStatus::wait: box = 0xFFFFB300u; break;
    default: break;
  }
  text(p, qstr(sandbox::statusText(scope.status)), QPointF(10, 13), Qt::black, 11,
       {.bg = col(box), .center = false, .right = false, .weight = 900});
  text(p, qstr("H " + si(secPerDiv(scope), "s")), QPointF(60, 13), Qt::white, 10.5);
  const QString right = qstr(scopeStatusRight(scope));
  const QColor orange = col(kScopeTrig);
  text(p, right, QPointF(g.W - 10, 13), orange, 10.5,
       {.bg = std::nullopt, .center = false, .right = true, .weight = 400});
  if (scope.position != 0 && !scope.rolling()) {
    const QString pos = qstr("◆" + si(scope.position, "s"));
    const double w = kit::textAdvance(monoPx(10, 400), pos);
    const double rw = kit::textAdvance(monoPx(10.5, 400), right);
    if (134 + w + 8 < g.W - 10 - rw) text(p, pos, QPointF(134, 13), orange, 10);
  }
}

void ScopePainter::labels(QPainter &p, const ScopeGeom &g) const {
  double x = 8;
  const QFont f = monoPx(10.5, 400);
  for (int ch = 0; ch < 2; ++ch) {
    const QString s = qstr(scopeChannelLabel(scope, board, ch));
    const QColor c = col(scope.channels[static_cast<size_t>(ch)].on ? kScopeCh[ch] : kScopeOff);
    const double w = kit::textAdvance(f, s);
    QColor fill = c;
    fill.setAlphaF(0.16f);
    p.setBrush(fill);
    p.setPen(QPen(c, 1));
    p.drawRoundedRect(QRectF(x, g.H - 21, w + 10, 16), 3, 3);
    text(p, s, QPointF(x + 5, g.H - 13), c, 10.5);
    x += w + 18;
  }
}

// ---------------------------------------------------------------------------------------

ScopeScreen::ScopeScreen(Scope &scope, Lang lang, std::function<void()> onChanged, sandbox::Board &board,
                         QWidget *parent)
    : QWidget(parent), scope_(scope), lang_(lang), onChanged_(std::move(onChanged)), board_(board) {
  setAccessibleName(qstr(SandboxL10n(lang).sbScope()));
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  setCursor(Qt::CrossCursor);
}

int ScopeScreen::heightForWidth(int w) const { return int(std::ceil(scopeHeightFor(scope_, w))); }
QSize ScopeScreen::sizeHint() const { return {480, heightForWidth(480)}; }
QSize ScopeScreen::minimumSizeHint() const { return {200, heightForWidth(200)}; }

namespace {

// Everything the picture draws outside the screen's band: the status line, the trigger
// position's mark above the screen and the channel labels under it, at the picture's size.
std::string frameKey(const Scope &s, sandbox::Board *board, QSize size) {
  const ScopeGeom g = scopeGeom(size.width(), size.height());
  const TrigPosMarker m = scopeTrigPos(s, g);
  std::string k = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "|" +
                  sandbox::statusText(s.status) + "|" + si(secPerDiv(s), "s") + "|" + scopeStatusRight(s) + "|";
  if (s.position != 0 && !s.rolling()) k += si(s.position, "s");
  k += "|" + std::to_string(m.x) + "," + std::to_string(m.arrow);
  for (int ch = 0; ch < 2; ++ch)
    k += "|" + std::to_string(int(s.channels[static_cast<size_t>(ch)].on)) + scopeChannelLabel(s, board, ch);
  return k;
}

// The rows from the screen's top to its bottom, the full width: the traces, the cursors
// and the level marks beside the screen all lie within it.
QRect screenBand(QSize size) {
  const ScopeGeom g = scopeGeom(size.width(), size.height());
  const int top = int(std::floor(g.top)), bottom = int(std::floor(g.bottom));
  return {0, top, size.width(), bottom - top + 1};
}

}  // namespace

void ScopeScreen::refresh() {
  const int h = heightForWidth(width());
  if (h != lastHeight_) {
    lastHeight_ = h;
    updateGeometry();
  }
  // A frame mostly moves the traces alone: what lies above and below the screen is
  // painted again only when it changes. The decode strip follows the traces.
  std::string key = frameKey(scope_, &board_, size());
  if (scope_.i2cDecode || scope_.uartDecode || key != shownFrame_) {
    shownFrame_ = std::move(key);
    update();
  } else {
    update(screenBand(size()));
  }
}

void ScopeScreen::paintEvent(QPaintEvent *e) {
  QPainter p(this);
  ScopePainter painter(scope_, lang_, &board_);
  painter.background = &background_;
  // Made at the first paint, with the screen, not at the first trace after Run.
  ScopePainter::sizeTraceLayer(traceLayer_, QSizeF(size()), devicePixelRatioF());
  painter.traceLayer = &traceLayer_;
  painter.visible = QRectF(e->rect());
  painter.paint(p, QSizeF(size()));
}

void ScopeScreen::drag(QPointF pos, bool start) {
  const ScopeGeom g = scopeGeom(width(), height());
  const double u = std::clamp((pos.x() - g.left) / g.width() * 10, 0.0, 10.0);
  if (!scope_.cursors) return;
  if (start) gDragB = std::abs(u - scope_.cursorA) > std::abs(u - scope_.cursorB);
  (gDragB ? scope_.cursorB : scope_.cursorA) = u;
  update();
  if (onChanged_) onChanged_();
}

void ScopeScreen::moveBy(QPointF pos, double dx) {
  if (scope_.cursors) {
    drag(pos);
    return;
  }
  const ScopeGeom g = scopeGeom(width(), height());
  scope_.position -= dx / g.width() * 10 * secPerDiv(scope_);
  scope_.changed();
  update();
  if (onChanged_) onChanged_();
}

void ScopeScreen::mousePressEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) return;
  lastX_ = e->position().x();
  drag(e->position(), true);
}

void ScopeScreen::mouseMoveEvent(QMouseEvent *e) {
  if (!lastX_ || !(e->buttons() & Qt::LeftButton)) return;
  const double dx = e->position().x() - *lastX_;
  if (dx == 0) return;
  lastX_ = e->position().x();
  moveBy(e->position(), dx);
}

void ScopeScreen::mouseReleaseEvent(QMouseEvent *) { lastX_.reset(); }

}  // namespace ui::sb
