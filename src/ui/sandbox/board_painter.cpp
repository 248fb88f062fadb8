#include "ui/sandbox/board_painter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "base/numtext.h"
#include "ui/theme/style.h"

namespace ui::sb {

using sandbox::Stand;

namespace {

constexpr std::array<std::string_view, 20> kTopRow{"B12", "B13", "B14", "B15", "A8", "A9", "A10",
                                                   "A11", "A12", "A15", "B3",  "B4", "B5", "B6",
                                                   "B7",  "B8",  "B9",  "5V",  "G",  "3.3"};
constexpr std::array<std::string_view, 20> kBottomRow{"VB", "C13", "C14", "C15", "A0", "A1",  "A2",
                                                      "A3", "A4",  "A5",  "A6",  "A7", "B0",  "B1",
                                                      "B10", "B11", "R",  "3.3", "G",  "G"};

constexpr QRgb kAmber = 0xFFFFA000;
constexpr QRgb kViolet = 0xFFB388FF;
constexpr QRgb kClockOn = 0xFF26A65B;
constexpr QRgb kClockOff = 0x33FFFFFF;
constexpr QRgb kSegOn = 0xFFFF3B1F, kSegOff = 0xFF3A1D19;

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A six-sided bar with pointed ends from a to b (horizontal or vertical), t thick.
QPainterPath segmentBar(QPointF a, QPointF b, double t) {
  const double h = t / 2;
  QPainterPath path;
  if (std::abs(a.y() - b.y()) < 1e-9) {
    path.moveTo(a);
    path.lineTo(a.x() + h, a.y() - h);
    path.lineTo(b.x() - h, b.y() - h);
    path.lineTo(b);
    path.lineTo(b.x() - h, b.y() + h);
    path.lineTo(a.x() + h, a.y() + h);
  } else {
    path.moveTo(a);
    path.lineTo(a.x() + h, a.y() + h);
    path.lineTo(b.x() + h, b.y() - h);
    path.lineTo(b);
    path.lineTo(b.x() - h, b.y() - h);
    path.lineTo(a.x() - h, a.y() + h);
  }
  path.closeSubpath();
  return path;
}

// A soft halo standing in for a Gaussian blur of the given sigma around a shape.
void softHalo(QPainter &p, const QPainterPath &shape, QColor color, double sigma) {
  p.save();
  p.setBrush(Qt::NoBrush);
  const double base = color.alphaF();
  for (int i = 3; i >= 1; --i) {
    QColor c = color;
    c.setAlphaF(float(base * 0.28));
    QPen pen(c, sigma * 0.9 * i, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawPath(shape);
  }
  p.setPen(Qt::NoPen);
  QColor c = color;
  c.setAlphaF(float(base * 0.5));
  p.setBrush(c);
  p.drawPath(shape);
  p.restore();
}

// Stroking the halos of 32 lit segments every frame costs more than the rest of the
// picture, so each segment's halo is drawn once per device scale into an image and
// then blended at the segment's brightness.
struct HaloSprite {
  QImage image;
  QRectF rect;  // where it goes, in units relative to the digit's top-left corner
};

const HaloSprite &haloSprite(const QPainterPath &bar, bool large, int segment, double sigma, double scale) {
  static std::map<std::tuple<bool, int, int>, HaloSprite> cache;
  const auto key = std::make_tuple(large, segment, int(std::lround(scale * 64)));
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() > 256) cache.clear();
  HaloSprite s;
  s.rect = bar.boundingRect().adjusted(-3 * sigma, -3 * sigma, 3 * sigma, 3 * sigma);
  const QSize px(int(std::ceil(s.rect.width() * scale)), int(std::ceil(s.rect.height() * scale)));
  s.rect.setSize(QSizeF(px.width() / scale, px.height() / scale));
  s.image = QImage(px, QImage::Format_ARGB32_Premultiplied);
  s.image.fill(Qt::transparent);
  QPainter q(&s.image);
  q.setRenderHint(QPainter::Antialiasing);
  q.scale(scale, scale);
  q.translate(-s.rect.topLeft());
  softHalo(q, bar, QColor::fromRgba(kSegOn), sigma);
  q.end();
  return cache.emplace(key, std::move(s)).first->second;
}

}  // namespace

QColor argb(QRgb c) { return QColor::fromRgba(c); }

QColor white(double opacity) {
  QColor c(Qt::white);
  c.setAlphaF(float(opacity));
  return c;
}

QColor mix(QColor a, QColor b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

std::optional<StandBlock> standBlock(Stand stand) {
  switch (stand) {
    case Stand::shift: return StandBlock{"SPI1", 2, 12};
    case Stand::uart:
    case Stand::scope: return StandBlock{"USART1", 2, 14};
    case Stand::bt: return StandBlock{"USART2", 1, 17};
    case Stand::can: return StandBlock{"CAN1", 1, 25};
    default: return std::nullopt;
  }
}

std::optional<HeaderPin> headerPin(std::string_view label) {
  for (int i = 0; i < 20; ++i)
    if (kTopRow[size_t(i)] == label) return HeaderPin{{headerPinX(i), kTopRowY}, true};
  for (int i = 0; i < 20; ++i)
    if (kBottomRow[size_t(i)] == label) return HeaderPin{{headerPinX(i), kBottomRowY}, false};
  return std::nullopt;
}

bool isUsedPin(Stand stand, std::string_view label) {
  auto in = [&](std::initializer_list<std::string_view> pins) {
    return std::find(pins.begin(), pins.end(), label) != pins.end();
  };
  switch (stand) {
    case Stand::leds: return in({"B12", "A8", "C13", "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"});
    case Stand::shift: return in({"C13", "A4", "A5", "A7"});
    case Stand::uart: return in({"C13", "A9", "A10"});
    case Stand::bt: return in({"C13", "A1", "A2", "A3"});
    case Stand::can: return in({"C13", "A11", "A12", "A4", "A5", "A7"});
    case Stand::scope: return in({"C13", "A9", "A10", "B0", "B1"});
    default: return false;
  }
}

QRectF boardButtonRect() { return QRectF(QPointF(10, 34), QPointF(72, 108)); }

BoardPainter::BoardPainter(sandbox::Board &board, const Duty &duty, Lang lang, const theme::ColorScheme &scheme,
                           bool dark, bool hover, const std::vector<int> &probes)
    : board(board), duty(duty), l10n(lang), scheme(scheme), dark(dark), hover(hover), probes(probes) {}

PinState BoardPainter::state(std::string_view name) const {
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'C') return PinState::off;
  const int port = name[0] - 'A';
  const auto pin = base::parseInt(name.substr(1));
  if (!pin || *pin < 0 || *pin > 15) return PinState::off;
  if (!board.clocked(port)) return PinState::off;
  const auto &g = board.ports[size_t(port)];
  const int n = int(*pin);
  if (g.mode(n) == 0) return PinState::input;
  if (g.cnf(n) & 2) return PinState::af;
  return g.odrBit(n) ? PinState::high : PinState::low;
}

std::optional<QColor> BoardPainter::pinWire(std::string_view name) const {
  switch (state(name)) {
    case PinState::af: return argb(kViolet);
    case PinState::high: return argb(kAmber);
    default: return std::nullopt;
  }
}

int BoardPainter::buttonLevel() const {
  if (!board.clocked(1)) return 0;
  return int((board.idr(1) >> 12) & 1);
}

ButtonNote BoardPainter::buttonNote() const {
  if (!board.clocked(1)) return ButtonNote::press;
  const auto &g = board.ports[1];
  if (g.mode(12) != 0) return ButtonNote::press;
  if (g.cnf(12) == 1) return ButtonNote::floating;
  if (g.cnf(12) == 2) return g.odrBit(12) ? ButtonNote::pullUp : ButtonNote::pullDown;
  return ButtonNote::press;
}

int BoardPainter::legendRows() const {
  switch (board.stand) {
    case Stand::leds: return 3;
    case Stand::shift:
    case Stand::uart:
    case Stand::bt:
    case Stand::scope: return 4;
    default: return 0;
  }
}

QColor BoardPainter::muted() const { return theme::qcolor(scheme.onSurfaceVariant); }
QColor BoardPainter::idleWire() const { return argb(dark ? 0xFF8A919E : 0xFF5F6673); }
QColor BoardPainter::lowColor() const { return argb(dark ? 0xFF7FA7FF : 0xFF2E5BFF); }

void BoardPainter::wirePath(QPainter &p, const std::vector<QPointF> &points, bool active,
                            std::optional<QColor> color) const {
  if (points.size() < 2) return;
  QColor c = color ? *color : active ? argb(kAmber) : idleWire();
  const double w = (color || active) ? 2.2 : 1.6;
  QPainterPath path(points.front());
  for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  p.save();
  p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.restore();
}

namespace {

QFont labelFont(const QPainter &p, double size, int weight) {
  QFont f(QString::fromLatin1(theme::kSansFamily));
  const double dpi = p.device() ? p.device()->logicalDpiY() : 96.0;
  f.setPointSizeF(size * 72.0 / dpi);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// Everything a label line's width depends on: the family is always the labels' own, and the
// metrics take the device's vertical resolution alone.
struct WidthKey {
  QString line;
  double size = 0;
  int weight = 0, dpi = 0;
  bool operator==(const WidthKey &) const = default;
};

size_t qHash(const WidthKey &k, size_t seed = 0) { return qHashMulti(seed, k.line, k.size, k.weight, k.dpi); }

// The width of a line of a label set at size s (already raised), as the label's metrics on
// the painter's device measure it; shaping the same few dozen labels again each frame cost a
// quarter of the picture's paint.
double lineWidth(const QPainter &p, double s, int weight, const QString &line) {
  auto measure = [&] { return QFontMetricsF(labelFont(p, s, weight), p.device()).horizontalAdvance(line); };
  if (!BoardPainter::keepWidths) return measure();
  // Never freed: a few thousand numbers, kept past the application's end.
  static auto *kept = new QHash<WidthKey, double>;
  WidthKey key{line, s, weight, p.device() ? p.device()->logicalDpiY() : -1};
  if (auto it = kept->constFind(key); it != kept->cend()) return *it;
  if (kept->size() >= 4096) kept->clear();
  const double w = measure();
  kept->insert(std::move(key), w);
  return w;
}

}  // namespace

bool BoardPainter::keepWidths = true;

double BoardPainter::textSize(const QPainter &p, double size) const {
  const QTransform t = p.worldTransform();
  const double k = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
  return k > 0 ? std::max(size, kMinBoardTextPx / k) : size;
}

double BoardPainter::textWidth(const QPainter &p, std::string_view text, double size, int weight) const {
  const double s = textSize(p, size);
  double w = 0;
  for (const auto &l : qs(text).split(QLatin1Char('\n'))) w = std::max(w, lineWidth(p, s, weight, l));
  return w;
}

QRectF BoardPainter::labelBox(const QPainter &p, std::string_view text, QPointF pos, double size,
                              const LabelStyle &style) const {
  const double w = textWidth(p, text, size, style.weight);
  const double h = lineHeight(p, size) * double(qs(text).count(QLatin1Char('\n')) + 1);
  double left = pos.x(), top = pos.y();
  if (style.center) {
    left -= w / 2;
    top -= h / 2;
  } else if (style.right) {
    left -= w;
    top -= h / 2;
  }
  // A label grown for a small picture stays inside the frame.
  left = std::clamp(left, 1.0, std::max(1.0, kFrameW - 1 - w));
  return {left, top, w, h};
}

void BoardPainter::label(QPainter &p, std::string_view text, QPointF pos, double size, const LabelStyle &style) const {
  if (style.maxWidth > 0 && textWidth(p, text, size, style.weight) > style.maxWidth) return;
  if (style.optional > 0) {
    pending_.push_back({std::string(text), pos, size, style});
    return;
  }
  drawLabel(p, text, pos, size, style);
}

void BoardPainter::drawLabel(QPainter &p, std::string_view text, QPointF pos, double size, const LabelStyle &style) const {
  const double s = textSize(p, size);
  const QFont f = labelFont(p, s, style.weight);
  const QFontMetricsF fm(f, p.device());
  const QStringList lines = qs(text).split(QLatin1Char('\n'));
  const QRectF box = labelBox(p, text, pos, size, style);
  placed_.push_back(box);
  const double lineH = s * 1.1;
  p.save();
  p.setFont(f);
  p.setPen(style.color ? *style.color : theme::qcolor(scheme.onSurface));
  // Baseline of each line: the glyphs' ascent centred in the 1.1 line box.
  const double pad = (lineH - (fm.ascent() + fm.descent())) / 2;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const double lw = lineWidth(p, s, style.weight, lines[i]);
    const double x = style.center ? box.left() + (box.width() - lw) / 2
                     : style.right ? box.right() - lw
                                   : box.left();
    p.drawText(QPointF(x, box.top() + lineH * double(i) + pad + fm.ascent()), lines[i]);
  }
  p.restore();
}

void BoardPainter::flushLabels(QPainter &p) const {
  for (int level = 1; level <= 2; ++level)
    for (const Pending &l : pending_) {
      if (l.style.optional != level) continue;
      // Neighbours closer than a sliver of their text size count as touching; the stand's
      // own pins, placed first, may stand closer than the rest.
      const double gap = (level == 1 ? 0.1 : 0.3) * textSize(p, l.size);
      const QRectF box = labelBox(p, l.text, l.pos, l.size, l.style).adjusted(-gap, 0, gap, 0);
      if (std::any_of(placed_.begin(), placed_.end(), [&](const QRectF &r) { return r.intersects(box); })) continue;
      drawLabel(p, l.text, l.pos, l.size, l.style);
    }
  pending_.clear();
  placed_.clear();
}

void BoardPainter::glow(QPainter &p, QPointF centre, QColor color, double radius, double level) const {
  if (level <= 0.02) return;
  // A disc blurred with sigma 7: flat to r − σ, falling to nothing at r + 2σ.
  constexpr double sigma = 7;
  const double outer = radius + 2 * sigma;
  QRadialGradient g(centre, outer);
  QColor c = color;
  const double a = 0.55 * std::min(level, 1.0);
  auto at = [&](double r, double alpha) {
    QColor s = c;
    s.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    g.setColorAt(std::clamp(r / outer, 0.0, 1.0), s);
  };
  at(0, a);
  at(std::max(0.0, radius - sigma), a * 0.92);
  at(radius, a * 0.5);
  at(radius + sigma, a * 0.08);
  at(outer, 0);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(centre, outer, outer);
  p.restore();
}

void BoardPainter::sevenSeg(QPainter &p, QPointF o, bool large, const double *seg) const {
  const double w = large ? 40 : 24, h = large ? 60 : 46, t = large ? 7 : 5, sigma = large ? 4 : 3;
  const double g = large ? 1.2 : 0.9, m = h / 2, x0 = o.x(), y0 = o.y();
  // Bars relative to the digit's corner.
  const QPainterPath bars[7] = {
      segmentBar({g, t / 2}, {w - g, t / 2}, t),                    // a
      segmentBar({w - t / 2, t / 2 + g}, {w - t / 2, m - g}, t),    // b
      segmentBar({w - t / 2, m + g}, {w - t / 2, h - t / 2 - g}, t),  // c
      segmentBar({g, h - t / 2}, {w - g, h - t / 2}, t),            // d
      segmentBar({t / 2, m + g}, {t / 2, h - t / 2 - g}, t),        // e
      segmentBar({t / 2, t / 2 + g}, {t / 2, m - g}, t),            // f
      segmentBar({g, m}, {w - g, m}, t),                            // g
  };
  const double scale = std::abs(p.combinedTransform().m11()) * (p.device() ? p.device()->devicePixelRatioF() : 1.0);
  p.save();
  p.translate(x0, y0);
  for (int i = 0; i < 7; ++i) {
    const double v = std::clamp(seg[i], 0.0, 1.0);
    if (v > 0.02 && scale > 0) {
      const HaloSprite &halo = haloSprite(bars[i], large, i, sigma, scale);
      p.setOpacity(0.6 * v);
      p.drawImage(halo.rect, halo.image);
      p.setOpacity(1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(mix(argb(kSegOff), argb(kSegOn), v));
    p.drawPath(bars[i]);
  }
  p.translate(-x0, -y0);
  const double dp = std::clamp(seg[7], 0.0, 1.0);
  const QPointF dot(x0 + w + t * 0.9, y0 + h - t / 2);
  if (large) glow(p, dot, argb(kSegOn), 8, dp);
  p.setPen(Qt::NoPen);
  p.setBrush(mix(argb(kSegOff), argb(kSegOn), dp));
  p.drawEllipse(dot, t / 2, t / 2);
  p.restore();
}

void BoardPainter::drawPin(QPainter &p, std::string_view name, QPointF pos, bool top) const {
  const QRectF sq(pos.x() - 4.5, pos.y() - 4.5, 9, 9);
  const bool used = isUsedPin(board.stand, name);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(argb(0xFF15181C));
  p.drawRect(sq);
  const QColor gold = argb(0xFFD4AF37);
  p.setBrush(gold);
  p.drawEllipse(pos, 2.6, 2.6);
  if (used) {
    const PinState st = state(name);
    QColor c;
    switch (st) {
      case PinState::off: c = white(0.38); break;
      case PinState::high: c = argb(kAmber); break;
      case PinState::low: c = lowColor(); break;
      case PinState::input: c = Qt::white; break;
      case PinState::af: c = argb(kViolet); break;
    }
    if (st == PinState::high || st == PinState::low) {
      p.setBrush(c);
      p.drawRect(sq.adjusted(-1, -1, 1, 1));
      p.setBrush(gold);
      p.drawEllipse(pos, 2.6, 2.6);
    } else {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(c, 1.4));
      p.drawRect(sq.adjusted(-1.5, -1.5, 1.5, 1.5));
    }
  }
  p.restore();
  const QPointF at(pos.x(), pos.y() + (top ? 13 : -13));
  // Where a small picture has no room for every name at a readable size, a name that would
  // touch its neighbour is left out, the stand's own pins first to be kept.
  if (used)
    label(p, name, at, 8.5, {.center = true, .color = QColor(Qt::white), .weight = QFont::Bold, .optional = 1});
  else
    label(p, name, at, 7, {.center = true, .color = white(0.6), .optional = 2});
}

void BoardPainter::drawPcb(QPainter &p) const {
  p.save();
  // Board body.
  p.setPen(QPen(argb(dark ? 0xFF2A5A98 : 0xFF14457F), 1.5));
  p.setBrush(argb(dark ? 0xFF173A68 : 0xFF1D5AA6));
  p.drawRoundedRect(QRectF(QPointF(20, 112), QPointF(460, 244)), 10, 10);
  // USB connector.
  p.setPen(QPen(argb(0xFF7D848D), 1));
  p.setBrush(argb(0xFFB8BEC6));
  p.drawRect(QRectF(QPointF(6, 160), QPointF(34, 196)));
  p.restore();
  label(p, "USB", {20, 178}, 7, {.center = true, .color = argb(0xFF3C4148), .weight = QFont::Bold, .maxWidth = 30});

  // The microcontroller, turned by 45°: legs first, then the package over them.
  p.save();
  p.translate(220, 178);
  p.rotate(45);
  p.setPen(Qt::NoPen);
  p.setBrush(argb(0xFFB0B4BA));
  for (int side = 0; side < 4; ++side) {
    for (int i = 0; i < 7; ++i) {
      const double along = -15 + 5.0 * i;
      p.drawRect(QRectF(along - 1, -24, 2, 5));
    }
    p.rotate(90);
  }
  p.setBrush(argb(0xFF1E1F22));
  p.drawRect(QRectF(-20, -20, 40, 40));
  p.restore();
  label(p, "STM32\nF103C8", {220, 178}, 7,
        {.center = true, .color = white(0.7), .weight = QFont::Bold, .optional = 2, .maxWidth = 46});

  // Headers.
  for (int i = 0; i < 20; ++i) {
    drawPin(p, kTopRow[size_t(i)], {headerPinX(i), kTopRowY}, true);
    drawPin(p, kBottomRow[size_t(i)], {headerPinX(i), kBottomRowY}, false);
  }

  // PC13 LED.
  const double v = std::clamp(duty[0], 0.0, 1.0);
  glow(p, {318, 168}, argb(0xFF2BD15A), 13, v);
  p.save();
  p.setPen(QPen(white(0.3), 0.8));
  p.setBrush(mix(argb(0xFF214A2E), argb(0xFF2BD15A), v));
  p.drawRoundedRect(QRectF(311, 164, 14, 8), 1.5, 1.5);
  p.restore();
  // The two lines beside the LED, centred on it.
  const double ledTop = std::min(159.0, 168 - (lineHeight(p, 8.5) + lineHeight(p, 7)) / 2);
  label(p, "PC13", {330, ledTop}, 8.5, {.color = QColor(Qt::white), .weight = QFont::Bold});
  label(p, l10n.sbLedLow(), {330, std::max(170.0, ledTop + lineHeight(p, 8.5))}, 7, {.color = white(0.7)});

  // Port clocks.
  const std::string clockWord = l10n.sbClock() + ":";
  label(p, clockWord, {372, 196}, 8, {.right = true, .color = white(0.7)});
  const char *letters[] = {"A", "B", "C"};
  const double discR = std::clamp(lineHeight(p, 8.5) / 2 + 0.5, 8.0, 10.0);
  for (int port = 0; port < 3; ++port) {
    const bool on = board.clocked(port);
    const QPointF c(386 + 22.0 * port, 196);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(argb(on ? kClockOn : kClockOff));
    p.drawEllipse(c, discR, discR);
    p.restore();
    label(p, letters[port], c, 8.5, {.center = true, .color = on ? QColor(Qt::white) : white(0.54), .weight = QFont::Bold});
  }

  // The stand's peripheral clock.
  if (auto b = standBlock(board.stand)) {
    const uint32_t enr = board.rcc[b->bus == 2 ? sandbox::rccAPB2ENR : sandbox::rccAPB1ENR];
    const bool on = (enr >> b->bit) & 1;
    // The pill holds its name and ends short of the clock word, both grown in a small picture.
    const double w = std::max(46.0, textWidth(p, b->name, 7.5, QFont::Bold) + 10);
    const double h = std::max(15.0, lineHeight(p, 7.5) + 1);
    const double right = std::min(318 + 23.0, 372 - textWidth(p, clockWord, 8) - 6);
    const QRectF pill(right - w, 196 - h / 2, w, h);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(argb(on ? kClockOn : kClockOff));
    p.drawRoundedRect(pill, h / 2, h / 2);
    p.restore();
    label(p, b->name, pill.center(), 7.5, {.center = true, .color = on ? QColor(Qt::white) : white(0.54), .weight = QFont::Bold});
  }
}

void BoardPainter::drawGndRail(QPainter &p) const {
  wirePath(p, {{40, 18}, {418, 18}, {418, 130}}, false);
  label(p, "GND", {424, 18}, 9, {.right = false, .color = muted(), .weight = QFont::DemiBold});
}

void BoardPainter::drawButton(QPainter &p) const {
  const int level = buttonLevel();
  wirePath(p, {{40, 130}, {40, 92}}, level == 1);
  wirePath(p, {{40, 50}, {40, 18}}, false);
  p.save();
  const QRectF body(24, 55, 32, 32);
  p.setPen(Qt::NoPen);
  p.setBrush(argb(dark ? 0xFF3A3F47 : 0xFF4A505A));
  p.drawRoundedRect(body, 4, 4);
  p.setBrush(argb(0xFF9AA1AB));
  for (double dx : {-11.5, 11.5})
    for (double dy : {-11.5, 11.5}) p.drawEllipse(QPointF(40 + dx, 71 + dy), 1.6, 1.6);
  if (hover) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme::qcolor(scheme.primary), 1.5));
    p.drawRoundedRect(body.adjusted(-3, -3, 3, 3), 6, 6);
  }
  p.setPen(QPen(QColor(0, 0, 0, 140), 1));
  if (board.button) {
    p.setBrush(theme::qcolor(scheme.primary));
    p.drawEllipse(QPointF(40, 71), 9, 9);
  } else {
    p.setBrush(argb(dark ? 0xFF15171A : 0xFF22252A));
    p.drawEllipse(QPointF(40, 71), 10, 10);
  }
  p.restore();

  // Three lines, their spacing growing with their text in a small picture.
  const double y1 = 40 + std::max(16.0, lineHeight(p, 10) + 1), y2 = y1 + std::max(15.0, lineHeight(p, 9) + 1);
  label(p, "PB12 · " + l10n.sbButton(), {64, 40}, 10, {.color = std::nullopt, .weight = QFont::Bold});
  switch (buttonNote()) {
    case ButtonNote::floating:
      label(p, l10n.sbFloating(), {64, y1}, 9, {.color = argb(dark ? 0xFFFF8A80 : 0xFFC62828), .weight = QFont::DemiBold});
      break;
    case ButtonNote::pullUp:
    case ButtonNote::pullDown:
      label(p, buttonNote() == ButtonNote::pullUp ? l10n.sbPullUp() : l10n.sbPullDown(), {64, y1}, 9,
            {.color = argb(dark ? 0xFF81C784 : 0xFF2E7D32), .weight = QFont::DemiBold});
      break;
    case ButtonNote::press: label(p, l10n.sbPressHint(), {64, y1}, 9, {.color = muted()}); break;
  }
  label(p, "IDR12 = " + std::to_string(level), {64, y2}, 9, {.color = muted()});
}

void BoardPainter::drawLedPa8(QPainter &p) const {
  const bool on = state("A8") == PinState::high;
  wirePath(p, {{124, 130}, {124, 104}, {210, 104}, {210, 96}}, on);
  wirePath(p, {{210, 76}, {210, 70}}, on);
  wirePath(p, {{210, 50}, {210, 18}}, false);
  // Resistor.
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(argb(0xFFD9C29A));
  p.drawRoundedRect(QRectF(205.5, 76, 9, 20), 2, 2);
  p.setBrush(argb(0xFF8D5524));
  for (double y : {80.0, 84.5, 89.0}) p.drawRect(QRectF(205.5, y, 9, 2));
  p.restore();
  label(p, "330 Ω", {219, 86}, 8, {.right = false, .color = muted()});
  // LED.
  const double v = std::clamp(duty[1], 0.0, 1.0);
  glow(p, {210, 60}, argb(0xFFFF2D1A), 18, v);
  p.save();
  p.setPen(QPen(QColor(0, 0, 0, 150), 1));
  p.setBrush(mix(argb(dark ? 0xFF5A2320 : 0xFF8E3B35), argb(0xFFFF2D1A), v));
  p.drawEllipse(QPointF(210, 60), 10, 10);
  p.setPen(Qt::NoPen);
  p.setBrush(white(0.35 + 0.4 * v));
  p.drawEllipse(QPointF(206.5, 56.5), 2.6, 2.6);
  p.restore();
  label(p, "PA8 · " + l10n.sbLedHigh(), {226, 54}, 10, {.color = std::nullopt, .weight = QFont::Bold});
}

void BoardPainter::drawDisplay(QPainter &p) const {
  static constexpr std::array<std::string_view, 8> kSegNames{"a", "b", "c", "d", "e", "f", "g", "dp"};
  for (int i = 0; i < 8; ++i) {
    const double x = headerPinX(4 + i);
    wirePath(p, {{x, kBottomRowY}, {x, 266}}, state("A" + std::to_string(i)) == PinState::high);
  }
  const QRectF box(QPointF(108, 266), QPointF(287, 354));
  // Out of the box's right edge to ground.
  wirePath(p, {{287, 310}, {300, 310}, {300, 322}}, false);
  p.save();
  p.setPen(QPen(idleWire(), 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(293, 322), QPointF(307, 322));
  p.drawLine(QPointF(295.5, 326), QPointF(304.5, 326));
  p.drawLine(QPointF(298, 330), QPointF(302, 330));
  p.setPen(QPen(dark ? argb(0xFF3A3A3A) : QColor(Qt::black), 1));
  p.setBrush(argb(0xFF151515));
  p.drawRoundedRect(box, 6, 6);
  p.restore();
  for (int i = 0; i < 8; ++i) label(p, kSegNames[size_t(i)], {headerPinX(4 + i), 274}, 7, {.center = true, .color = white(0.54)});
  const double seg[8] = {duty[2], duty[3], duty[4], duty[5], duty[6], duty[7], duty[8], duty[9]};
  sevenSeg(p, {box.center().x() - 26, 284}, true, seg);
  label(p, "PA0…PA7", {293, 258}, 9, {.color = std::nullopt, .weight = QFont::Bold});
  label(p, l10n.sbDisplay(), {293, 258 + std::max(12.0, lineHeight(p, 9) + 1)}, 8, {.color = muted()});
}

void BoardPainter::drawLegend(QPainter &p, bool top) const {
  const int rows = legendRows();
  if (rows == 0) return;
  const QPointF first = top ? QPointF(40, 40) : QPointF(372, 300);
  struct Row {
    QColor color;
    bool filled;
    std::string text;
  };
  const Row all[4] = {{argb(kAmber), true, l10n.sbLegendHigh()},
                      {lowColor(), true, l10n.sbLegendLow()},
                      {muted(), false, l10n.sbLegendIn()},
                      {argb(kViolet), true, "AF"}};
  const double step = std::max(16.0, lineHeight(p, 9) + 1);
  for (int i = 0; i < rows; ++i) {
    const QPointF c(first.x(), first.y() + step * i);
    const QRectF sq(c.x() - 4.5, c.y() - 4.5, 9, 9);
    p.save();
    if (all[i].filled) {
      p.setPen(Qt::NoPen);
      p.setBrush(all[i].color);
      p.drawRect(sq);
    } else {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(all[i].color, 1.4));
      p.drawRect(sq.adjusted(0.7, 0.7, -0.7, -0.7));
    }
    p.restore();
    label(p, all[i].text, {c.x() + 9, c.y() - lineHeight(p, 9) / 2}, 9, {.color = muted()});
  }
}

void BoardPainter::paint(QPainter &p, QSizeF size) const {
  const double k = size.width() / kFrameW;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(k, k);
  switch (board.stand) {
    case Stand::leds:
      drawGndRail(p);
      drawPcb(p);
      drawButton(p);
      drawLedPa8(p);
      drawDisplay(p);
      drawLegend(p, false);
      break;
    case Stand::shift:
      drawPcb(p);
      drawShiftZone(p);
      drawLegend(p, true);
      break;
    case Stand::uart:
      drawPcb(p);
      drawUartZone(p);
      drawLegend(p, false);
      break;
    case Stand::bt:
      drawPcb(p);
      drawBtZone(p);
      drawLegend(p, false);
      break;
    case Stand::can:
      drawPcb(p);
      drawCanZone(p);
      drawShiftZone(p);
      break;
    case Stand::scope:
      drawPcb(p);
      drawUartZone(p);
      drawGenZone(p);
      drawProbes(p);
      drawLegend(p, true);
      break;
    default: drawPcb(p); break;
  }
  flushLabels(p);
  p.restore();
}

}  // namespace ui::sb
