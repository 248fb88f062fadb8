/*
 * Draws the circuit schematic and, for the filter group, a plot of gain and phase over frequency
 * below it. AnalogView holds two Box widgets whose paint callbacks create a SchemePainter or a
 * BodePainter that reads the bench at that moment. The first walks a list of shapes in design
 * units scaled to the width; the second maps frequency, decibels and degrees to pixels through a
 * BodeFrame. refresh() lays the boxes out and then compares new shapes and settings with those
 * last shown to decide which box to repaint. place() does the layout for the constructor,
 * refresh() and resizes alike.
 */
#include "ui/analog/analog_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "analog/analog_bench.h"
#include "board/signal_gen.h"
#include "sandbox/panels/analog_panel.h"
#include "sandbox/panels/analog_scheme.h"
#include "sandbox/texts/analog_texts.h"
#include "ui/analog/analog_common.h"
#include "ui/theme/style.h"

namespace sandbox_analog {

namespace {

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
QColor rgba(uint32_t c) { return QColor::fromRgba(c); }
QColor withAlpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// The colours of one paint, fixed when it starts. muted falls back to onSurface when the scheme's
// onSurfaceVariant is 0, and of() gives onSurface to an ink without a case.
struct Inks {
  QColor wire, outline, accent, supply, muted, onSurface, surface, error;
  Inks(const theme::ColorScheme &s, bool dark)
      : wire(rgba(dark ? 0xFF8A919E : 0xFF5F6673)),
        outline(rgba(dark ? 0xFFE6E9EF : 0xFF263238)),
        accent(rgba(accentOf(dark))),
        supply(rgba(dark ? 0xFFFF8A65 : 0xFFD84315)),
        muted(rgba(s.onSurfaceVariant ? s.onSurfaceVariant : s.onSurface)),
        onSurface(rgba(s.onSurface)),
        surface(rgba(s.surface)),
        error(rgba(s.error)) {}
  QColor of(Ink i) const {
    switch (i) {
      case Ink::wire:
        return wire;
      case Ink::outline:
        return outline;
      case Ink::accent:
        return accent;
      case Ink::supply:
        return supply;
      case Ink::muted:
        return muted;
      default:
        return onSurface;
    }
  }
};

// A text vertically centred on y, left-aligned on x, centred or ending there.
void text(QPainter &p, QPointF at, const QString &s, const QFont &f, const QColor &c, Align a) {
  p.setFont(f);
  p.setPen(c);
  const QFontMetricsF fm(f);
  // Alignment is done by moving x, and the text is then drawn from the left: a text 40 wide placed
  // at 100 starts at 60 when right-aligned and at 80 when centred. The extra unit of width leaves
  // slack for rounding.
  const double w = fm.horizontalAdvance(s), h = fm.height() * 1.1;
  double x = at.x();
  if (a == Align::centre) x -= w / 2;
  if (a == Align::right) x -= w;
  p.drawText(QRectF(x, at.y() - h / 2, w + 1, h), Qt::AlignLeft | Qt::AlignVCenter, s);
}

// Draws a two-terminal part between pts[0] and pts[1], both of which must exist: a box for R, two
// plates for C and four arcs for any other letter. Parts lie along an axis; whatever is not
// vertical within half a unit is drawn as horizontal.
void drawPart(QPainter &p, const Shape &s, const Inks &k) {
  const QPointF a(s.pts[0].x, s.pts[0].y), b(s.pts[1].x, s.pts[1].y);
  const bool vertical = std::fabs(a.x() - b.x()) < 0.5;
  const QPointF mid = (a + b) / 2;
  const QPointF d = vertical ? QPointF(0, b.y() > a.y() ? 1 : -1) : QPointF(b.x() > a.x() ? 1 : -1, 0);
  // d points from the first terminal to the second and n is d turned a quarter, so one set of
  // formulas serves both orientations: d (1, 0) gives n (0, 1).
  const QPointF n(-d.y(), d.x());
  // Distance from the middle at which the leads stop; it has to match the bodies below. With
  // terminals at x 0 and 60, a resistor's leads end at 15 and 45, the two ends of its box.
  const double half = s.letter == 'R' ? 15 : s.letter == 'C' ? 3.5 : 18;
  QPen wire(k.wire, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(wire);
  p.drawLine(a, mid - d * half);
  p.drawLine(mid + d * half, b);
  if (s.letter == 'R') {
    QPolygonF body{mid - d * 15 - n * 5, mid + d * 15 - n * 5, mid + d * 15 + n * 5, mid - d * 15 + n * 5};
    p.setPen(QPen(k.outline, 1.5));
    p.setBrush(k.surface);
    p.drawPolygon(body);
  } else if (s.letter == 'C') {
    p.setPen(QPen(k.outline, 2.2));
    for (double side : {-3.5, 3.5}) p.drawLine(mid + d * side - n * 10, mid + d * side + n * 10);
  } else {
    p.setPen(QPen(k.outline, 1.8));
    p.setBrush(Qt::NoBrush);
    QPainterPath path(mid - d * 18);
    for (int i = 0; i < 4; ++i) {
      // The centres lie at -13.5, -4.5, 4.5 and 13.5 along d, so four arcs 9 wide fill the 36
      // units between the leads.
      const QPointF c = mid - d * (18 - 4.5 - 9 * i);
      const QRectF r(c.x() - 4.5, c.y() - 4.5, 9, 9);
      // Half circles bulging to one side of the axis.
      const double start = vertical ? (d.y() > 0 ? 90 : -90) : (d.x() > 0 ? 180 : 0);
      // Each arc starts where the last one ended, so the path gains no joining lines. Qt counts
      // angles counter-clockwise from three o'clock: a part running right starts at 180 and sweeps
      // -180 through the top, one running left starts at 0 and sweeps 180 through the top. The
      // bulge is thus upward, or to the right on vertical parts, whichever terminal comes first.
      path.arcTo(r, start, vertical ? (d.y() > 0 ? -180 : 180) : (d.x() > 0 ? -180 : 180));
    }
    p.drawPath(path);
  }
  p.setBrush(Qt::NoBrush);
  // Clearance between axis and label. A horizontal resistor has its label centred 16 units above
  // the axis; a vertical one has it 13 units to the right, or to the left when flag is set.
  const double gap = s.letter == 'R' ? 9 : s.letter == 'C' ? 11 : 10;
  const QFont f = pictureFont(10);
  if (vertical)
    text(p, s.flag ? QPointF(mid.x() - gap - 4, mid.y()) : QPointF(mid.x() + gap + 4, mid.y()), q(s.text), f,
         k.onSurface, s.flag ? Align::right : Align::left);
  else
    text(p, QPointF(mid.x(), mid.y() - gap - 7), q(s.text), f, k.onSurface, Align::centre);
}

}  // namespace

SchemePainter::SchemePainter(const sandbox::AnalogBench &bench, const L10n &t, const theme::ColorScheme &scheme,
                             bool dark, std::vector<int> probes)
    : bench_(bench), t_(t), scheme_(scheme), dark_(dark), probes_(std::move(probes)) {}

// Besides drawing, this fills spots with the node positions in design units, not in widget pixels.
void SchemePainter::paint(QPainter &p, QSizeF size) {
  spots.clear();
  const Inks k(scheme_, dark_);
  const Scheme sc = analogScheme(bench_, t_.lang == Lang::ru);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double s = designScale(size.width());
  // From here on coordinates, pen widths and font sizes are in design units.
  p.scale(s, s);
  // A named object, so that it lasts until the end of the paint; an unnamed temporary would be
  // gone after this line.
  const sandbox_analog::PictureScale readable(s);
  for (const Shape &x : sc.shapes) {
    // A shape without points gets the origin, which avoids reading the first element of an empty
    // vector.
    const QPointF at = x.pts.empty() ? QPointF() : QPointF(x.pts[0].x, x.pts[0].y);
    switch (x.kind) {
      case Shape::wire: {
        p.setPen(QPen(k.of(x.ink), x.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPolygonF poly;
        for (const Pt &pt : x.pts) poly << QPointF(pt.x, pt.y);
        p.drawPolyline(poly);
        break;
      }
      case Shape::dot:
        p.setPen(Qt::NoPen);
        p.setBrush(k.wire);
        p.drawEllipse(at, 2.6, 2.6);
        break;
      case Shape::ground: {
        p.setPen(QPen(k.outline, 1.5));
        // Half widths of the three bars, drawn 3.5 units apart from the connection point downward.
        const double hw[3] = {9, 6, 3};
        for (int i = 0; i < 3; ++i)
          p.drawLine(QPointF(at.x() - hw[i], at.y() + 3.5 * i), QPointF(at.x() + hw[i], at.y() + 3.5 * i));
        break;
      }
      case Shape::part:
        drawPart(p, x, k);
        break;
      case Shape::port:
        p.setPen(QPen(k.accent, 1.8));
        p.setBrush(k.surface);
        p.drawEllipse(at, 4, 4);
        // The name stands to the right of the circle when flag is set, otherwise centred above it.
        text(p, x.flag ? at + QPointF(8, 0) : at + QPointF(0, -13), q(x.text), pictureFont(10, QFont::ExtraBold),
             k.accent, x.flag ? Align::left : Align::centre);
        break;
      case Shape::node:
        p.setPen(Qt::NoPen);
        p.setBrush(k.accent);
        p.drawEllipse(at, 2.6, 2.6);
        // A flagged node keeps its dot but shows no name.
        if (!x.flag)
          text(p, at + QPointF(x.offset.x, x.offset.y), q(x.text), pictureFont(9.5, QFont::Bold, true), k.accent,
               x.right ? Align::right : Align::left);
        break;
      case Shape::caption:
        text(p, at, q(x.text), pictureFont(x.size, x.weight, x.mono), k.of(x.ink), x.align);
        break;
      case Shape::opamp: {
        QPolygonF tri;
        for (const Pt &pt : x.pts) tri << QPointF(pt.x, pt.y);
        p.setPen(QPen(k.outline, 1.8));
        p.setBrush(k.surface);
        p.drawPolygon(tri);
        break;
      }
    }
    p.setBrush(Qt::NoBrush);
  }
  spots = sc.spots;
  // Drawn after the shapes so the marks lie on top of them, and before restore() because the spots
  // need the same scale.
  drawProbeMarks(p, spots, probes_);
  p.restore();
}

BodePainter::BodePainter(sandbox::AnalogBench &bench, const L10n &t, const theme::ColorScheme &scheme, bool dark)
    : bench_(bench), t_(t), scheme_(scheme), dark_(dark) {}

// Unlike text() above, y is the top edge here and not the middle.
void BodePainter::txt(QPainter &p, double x, double y, const QString &s, const QColor &c, Qt::Alignment align,
                      double size, bool bold, bool box) {
  const QFont f = pictureFont(size, bold ? QFont::Bold : QFont::Normal, true);
  const QFontMetricsF fm(f);
  const double w = fm.horizontalAdvance(s), h = fm.height();
  if (align & Qt::AlignHCenter) x -= w / 2;
  if (align & Qt::AlignRight) x -= w;
  // Keeps the text two pixels inside the plot: at width 300, a text 40 wide starts at 258 at the
  // latest. If it is too wide to fit, the outer max wins and the left end stays visible.
  x = std::max(2.0, std::min(x, width - w - 2));
  const QRectF r(x, y, w, h);
  if (box) {
    p.setPen(Qt::NoPen);
    // A backing in the plot's background colour, mostly opaque, keeps the text readable over
    // curves and grid lines.
    p.setBrush(withAlpha(rgba(dark_ ? 0xFF101418 : 0xFFF7F9FA), 0.85));
    p.drawRect(r.adjusted(-2, -2, 2, 2));
    p.setBrush(Qt::NoBrush);
  }
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, Qt::AlignLeft | Qt::AlignTop, s);
}

void BodePainter::paint(QPainter &p, QSizeF size) {
  const double W = size.width(), H = size.height();
  // Has to be set before the first txt() call, which uses it as the right limit.
  width = W;
  const bool ru = t_.lang == Lang::ru;
  const Inks k(scheme_, dark_);
  const QColor bg = rgba(dark_ ? 0xFF101418 : 0xFFF7F9FA), grid = rgba(dark_ ? 0xFF2A3238 : 0xFFDCE2E6);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(QRectF(0, 0, W, H), 8, 8);
  p.setBrush(Qt::NoBrush);

  const auto pts = bench_.memo<std::vector<sandbox::AnBode>>("bode", [this] { return bench_.bode(); });
  double maxDb = -1e300, minDb = 1e300;
  for (const auto &b : pts) {
    maxDb = std::max(maxDb, dbOf(b.mag));
    minDb = std::min(minDb, dbOf(b.mag));
  }
  // Without points the extremes would still hold their huge starting values and reach the axis
  // calculation.
  if (pts.empty()) maxDb = minDb = 0;
  BodeFrame fr{W, H, bodeAxis(maxDb, minDb)};
  const double L = fr.left(), R = fr.right(), yM = fr.yM();

  // Frequency grid.
  const char *labels[6] = {
      "10", "100", ru ? "1к" : "1k", ru ? "10к" : "10k", ru ? "100к" : "100k", ru ? "1 МГц" : "1 MHz"};
  QList<QLineF> minor;
  // Six decade lines, from 10 for i = 0 to 1,000,000 for i = 5.
  for (int i = 0; i < 6; ++i) {
    const double f = std::pow(10.0, i + 1), x = fr.x(f);
    p.setPen(QPen(grid, 1));
    p.drawLine(QPointF(x, 22), QPointF(x, H - 20));
    // The last label ends at the right edge of the axis, as a centred one would reach past it.
    txt(p, i == 5 ? x + 2 : x, H - 17, QString::fromUtf8(labels[i]), k.muted,
        i == 5 ? Qt::AlignRight : Qt::AlignHCenter);
    // Lines at 2 to 9 times each decade, such as 200 to 900 for i = 1. The last decade line closes
    // the axis, so nothing follows it.
    if (i < 5)
      for (int m = 2; m <= 9; ++m) {
        // Hairlines on whole pixels: antialiased ones cost more than the rest of the plot.
        const double xm = std::floor(fr.x(f * m)) + 0.5;
        minor.push_back(QLineF(xm, 22, xm, yM));
      }
  }
  // Switched off just for the minor lines, which go out in one call; the slanted curves below need
  // it on again.
  p.setRenderHint(QPainter::Antialiasing, false);
  // The grid at 40 % over the plain background, mixed once: blended lines cost far more.
  const QColor faint =
      QColor::fromRgbF(0.4f * grid.redF() + 0.6f * bg.redF(), 0.4f * grid.greenF() + 0.6f * bg.greenF(),
                       0.4f * grid.blueF() + 0.6f * bg.blueF());
  p.setPen(QPen(faint, 1));
  p.drawLines(minor);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Steps down in 20 dB: a top of 20 and a bottom of -60 give lines at 20, 0, -20, -40 and -60.
  for (double v = fr.axis.top; v >= fr.axis.bottom; v -= 20) {
    const double y = fr.yDb(v);
    p.setPen(QPen(grid, 1));
    p.drawLine(QPointF(L, y), QPointF(R, y));
    txt(p, 40, y - 6, q(num(0, ru, v)), k.muted, Qt::AlignRight);
  }
  for (double ph : {90.0, 0.0, -90.0, -180.0}) {
    const double y = fr.yPhase(ph);
    p.setPen(QPen(grid, 1));
    p.drawLine(QPointF(L, y), QPointF(R, y));
    txt(p, 40, y - 6, q(num(0, ru, ph)) + QStringLiteral("°"), k.muted, Qt::AlignRight, 8.5);
  }
  txt(p, 6, 4, ru ? QStringLiteral("дБ") : QStringLiteral("dB"), k.muted, Qt::AlignLeft);
  txt(p, R, 4, q(SandboxAnalogL10n(t_).anBode()), k.muted, Qt::AlignRight);

  // Draws with the pen set by the caller, in steps of 5 pixels of line and 4 of gap. The last dash
  // is cut at the end point: a length of 20 gives 0 to 5, 9 to 14 and 18 to 20. A zero length
  // returns early because the direction divides by it.
  auto dashed = [&p](QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0) return;
    const QPointF u = d / len;
    for (double s = 0; s < len; s += 9) p.drawLine(a + u * s, a + u * std::min(s + 5, len));
  };
  const double fChar = bench_.fChar();
  // The marker is left out when the frequency is not strictly inside the plotted range.
  if (fChar > 10 && fChar < 1e6) {
    const double x = fr.x(fChar);
    p.setPen(QPen(withAlpha(k.error, 0.8), 1.2));
    dashed(QPointF(x, 22), QPointF(x, H - 20));
    txt(p, x + 4, 24, q(std::string(bench_.q() ? "f0 " : "fc ") + hz(ru, fChar)), k.error, Qt::AlignLeft, 9.5, false,
        true);
  }
  // The reference for this level is the highest gain among the sampled points, in a way that
  // depends on the circuit mode.
  const double level = minus3Level(bench_.mode, maxDb);
  p.setPen(QPen(withAlpha(k.muted, 0.7), 1));
  dashed(QPointF(L, fr.yDb(level)), QPointF(R, fr.yDb(level)));
  txt(p, R - 2, fr.yDb(level) - 13, QStringLiteral("−3"), k.muted, Qt::AlignRight, 8.5);

  p.save();
  // Curves may run past the plot, so they are clipped to it. The clip ends with the restore()
  // below, leaving the generator's dot and label uncut.
  p.setClipRect(QRectF(QPointF(L, 22), QPointF(R, H - 20)));
  QPolygonF phase, mag;
  for (const auto &b : pts) {
    phase << QPointF(fr.x(b.f), fr.yPhase(b.phase));
    // Gains are held within 20 dB beyond the axis ends, which keeps extreme values from producing
    // huge coordinates: with a top of 20, a gain of 70 dB is placed at 40.
    mag << QPointF(fr.x(b.f), fr.yDb(std::clamp(dbOf(b.mag), fr.axis.bottom - 20, fr.axis.top + 20)));
  }
  p.setPen(QPen(rgba(dark_ ? 0xFF80CBC4 : 0xFF00897B), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Drawn first so the gain curve lies over it where they cross.
  p.drawPolyline(phase);
  p.setPen(QPen(k.accent, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(mag);
  p.restore();

  const sandbox::GenChannel &g = bench_.gen.channels[0];
  // Marks the operating point of the first generator channel. It is skipped while the channel is
  // off or its frequency is off the axis; both ends of the range count as inside.
  if (g.on && g.freq >= 10 && g.freq <= 1e6) {
    // Computed for the generator's own frequency instead of taking the nearest sampled point.
    const sandbox::AnBode b = bench_.bodeAt(g.freq);
    const double x = fr.x(g.freq), db = dbOf(b.mag);
    // The dot stops at the edge of the axis, while the label below still states the real gain.
    const double y = fr.yDb(std::clamp(db, fr.axis.bottom, fr.axis.top));
    const QColor dot = rgba(0xFF22D3EE);
    p.setPen(QPen(dark_ ? Qt::black : Qt::white, 1.4));
    p.setBrush(dot);
    p.drawEllipse(QPointF(x, y), 5.5, 5.5);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(x, fr.yPhase(b.phase)), 4, 4);
    p.setBrush(Qt::NoBrush);
    // The gain factor gets one decimal from 10 upward and three below that: 12.34 reads 12.3 and
    // 0.7071 reads 0.707.
    const std::string label = hz(ru, g.freq) + ": " + num(1, ru, db) + " " + (ru ? "дБ" : "dB") + " (×" +
                              num(b.mag >= 10 ? 1 : 3, ru, b.mag) + "), " + num(0, ru, b.phase) + "°";
    // The label goes to the side with more room: it starts 9 pixels right of a dot in the left
    // half and ends 9 pixels left of one in the right half.
    const bool leftHalf = x < (L + R) / 2;
    txt(p, leftHalf ? x + 9 : x - 9, y + 6, q(label), rgba(dark_ ? 0xFF22D3EE : 0xFF00788A),
        leftHalf ? Qt::AlignLeft : Qt::AlignRight, 9.5, true, true);
  }
  p.restore();
}

namespace {

// Leaves its painting to a function, which gets an open painter and the current size. The function
// is called unchecked, so it must not be empty.
class Box : public QWidget {
 public:
  explicit Box(std::function<void(QPainter &, QSizeF)> fn, QWidget *parent) : QWidget(parent), fn_(std::move(fn)) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    fn_(p, QSizeF(size()));
  }

 private:
  std::function<void(QPainter &, QSizeF)> fn_;
};

}  // namespace

AnalogView::AnalogView(sandbox::AnalogBench &bench, const L10n &t, std::vector<int> probes, QWidget *parent)
    : QWidget(parent), bench_(bench), t_(t), probes_(std::move(probes)) {
  setObjectName("anView");
  // Both painters are made anew at every paint.
  scheme_ = new Box(
      [this](QPainter &p, QSizeF s) {
        // Theme and probes are read at paint time, so an update() is enough to show a new theme or
        // moved probes.
        const auto &th = theme::current();
        SchemePainter(bench_, t_, th.scheme, th.dark(), probes_).paint(p, s);
      },
      this);
  scheme_->setObjectName("anScheme");
  bode_ = new Box(
      [this](QPainter &p, QSizeF s) {
        const auto &th = theme::current();
        BodePainter(bench_, t_, th.scheme, th.dark()).paint(p, s);
      },
      this);
  bode_->setObjectName("anBode");
  bode_->setAccessibleName(q(SandboxAnalogL10n(t_).anBode()));
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  // Needs both boxes, so it follows their creation.
  place();
}

namespace {

// Compares the shapes in order, field by field and with exact numbers, so the smallest move or a
// changed part value counts. A field added to Shape that affects the picture has to be added here
// too, or its change would not trigger a repaint.
bool sameShapes(const std::vector<Shape> &a, const std::vector<Shape> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Shape &x = a[i], &y = b[i];
    if (x.kind != y.kind || x.pts != y.pts || x.text != y.text || x.letter != y.letter || x.flag != y.flag ||
        x.right != y.right || !(x.offset == y.offset) || x.id != y.id || x.size != y.size || x.weight != y.weight ||
        x.ink != y.ink || x.align != y.align || x.mono != y.mono || x.width != y.width)
      return false;
  }
  return true;
}

}  // namespace

void AnalogView::refresh(std::vector<int> probes) {
  // Has to be worked out before the next line moves the new list into probes_.
  const bool probesMoved = probes != probes_;
  probes_ = std::move(probes);
  // Runs before the comparisons because a change of circuit can show or hide the plot, and its
  // visibility is tested below.
  place();
  // Each picture is painted again only when what it shows has changed; a new size or
  // theme repaints it anyway.
  Scheme sc = analogScheme(bench_, t_.lang == Lang::ru);
  // shownScheme_ is empty until the first refresh, which therefore requests a paint. The shapes
  // are moved only after the comparison has read them.
  if (probesMoved || !shownScheme_ || !sameShapes(sc.shapes, *shownScheme_)) {
    shownScheme_ = std::move(sc.shapes);
    scheme_->update();
  }
  // While the plot is hidden its key stays as it was, and the next refresh that finds it visible
  // compares against that.
  if (bode_->isVisible()) {
    const sandbox::GenChannel &g = bench_.gen.channels[0];
    BodeKey key{bench_.cfg(), g.on, g.freq};
    // An empty optional differs from any key, so the first visible refresh repaints. After that a
    // change in the circuit's settings or in the generator's state or frequency is needed.
    if (key != shownBode_) {
      shownBode_ = key;
      bode_->update();
    }
  }
}

// Depends on the bench as well as on w, so the result can change at the same width when the
// circuit changes.
int AnalogView::heightForWidth(int w) const { return int(std::lround(pictureHeight(bench_, w))); }
QSize AnalogView::sizeHint() const { return {480, heightForWidth(480)}; }

void AnalogView::resizeEvent(QResizeEvent *) { place(); }

void AnalogView::place() {
  const SandboxAnalogL10n t(t_);
  // Set on each layout because the name contains the current mode's title.
  scheme_->setAccessibleName(q(t.anName() + ": " + t.anModeTitle(bench_.mode)));
  const double W = width();
  const double sh = designHeight(W, kSchemeUnits);
  scheme_->setGeometry(0, 0, int(W), int(std::lround(sh)));
  const bool filter = bench_.group() == sandbox::AnGroup::filter;
  bode_->setVisible(filter);
  // The offset is rounded after the sum, so the rounding of the schematic's height does not add to
  // it.
  if (filter) bode_->setGeometry(0, int(std::lround(sh + kBodeGap)), int(W), int(std::lround(bodeHeight(W))));
  const int h = heightForWidth(int(W));
  // The minimum height follows the width so that the parent layout leaves room for the pictures.
  // It is touched only when it differs, since this method also runs from resizeEvent and a new
  // minimum can cause another layout pass.
  if (minimumHeight() != h) setMinimumHeight(h);
}

}  // namespace sandbox_analog
