#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "../ui/qt_main.h"
#include "board/board.h"
#include "board/scope.h"
#include "ui/sandbox/scope_kit.h"
#include "ui/sandbox/scope_screen.h"

using sandbox::Scope;
using sandbox::ScopeTrace;
using ui::sb::scopeGeom;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::shared_ptr<ScopeTrace> flatTrace(double volts, double fromColumn = 0) {
  auto t = std::make_shared<ScopeTrace>();
  t->start = 0;
  t->span = 10 * 200e-6 * 72e6;
  std::vector<double> v(500, volts);
  for (int i = 0; i < fromColumn; ++i) v[static_cast<size_t>(i)] = kNaN;
  t->lo[0] = v;
  t->hi[0] = v;
  return t;
}

QImage render(const Scope &s, sandbox::Board *board, int w = 512) {
  const int h = int(std::ceil(ui::sb::scopeHeightFor(s, w)));
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  ui::sb::ScopePainter(s, Lang::en, board).paint(p, QSizeF(w, h));
  return img;
}

bool nearColour(QRgb px, QRgb want, int tol = 40) {
  return std::abs(qRed(px) - qRed(want)) < tol && std::abs(qGreen(px) - qGreen(want)) < tol &&
         std::abs(qBlue(px) - qBlue(want)) < tol;
}

// The line is antialiased: look one pixel either side of its centre.
bool traceAt(const QImage &img, int x, int y, QRgb want) {
  for (int dy = -1; dy <= 1; ++dy)
    if (nearColour(img.pixel(x, y + dy), want, 80)) return true;
  return false;
}

}  // namespace

TEST(ScopeKit, Step125Ladder) {
  struct Row {
    double x, up, down;
  };
  const Row rows[] = {{1000, 2000, 500}, {1500, 2000, 1000}, {1e-4, 2e-4, 5e-5}, {3e-4, 5e-4, 2e-4},
                      {2e-8, 5e-8, 1e-8}, {1, 2, 0.5},        {0.5, 1, 0.2},      {5e6, 1e7, 2e6}};
  for (const Row &r : rows) {
    EXPECT_NEAR(ui::sb::step125(true, r.x), r.up, r.up * 1e-12) << r.x;
    EXPECT_NEAR(ui::sb::step125(false, r.x), r.down, r.down * 1e-12) << r.x;
  }
}

TEST(ScopeTexts, TriggerAndStatusLine) {
  Scope s;
  EXPECT_EQ(ui::sb::scopeTrigText(s), "T CH1 ↑ 1.65V");
  EXPECT_EQ(ui::sb::scopeStatusRight(s), "Auto  T CH1 ↑ 1.65V");
  s.trigSource = 1;
  s.rising = false;
  s.trigType = sandbox::TrigType::pulse;
  s.pulseCond = sandbox::PulseCond::less;
  s.pulseWidth = 1e-5;
  EXPECT_EQ(ui::sb::scopeTrigText(s), "T CH2 −W<10µs 1.65V");
  s.trigType = sandbox::TrigType::timeout;
  EXPECT_EQ(ui::sb::scopeTrigText(s), "T CH2 Idle>1ms 1.65V");
  s.trigType = sandbox::TrigType::runt;
  s.rising = true;
  s.level = 0.5;
  EXPECT_EQ(ui::sb::scopeTrigText(s), "T CH2 Runt+ 500mV…2.5V");
  s.acqMode = sandbox::Acquire::peak;
  s.persist = sandbox::Persist::infinite;
  s.mode = sandbox::TrigMode::single;
  EXPECT_EQ(ui::sb::scopeStatusRight(s), "Peak  P∞  Single  T CH2 Runt+ 500mV…2.5V");
  s.tdiv = 20;  // 50 ms/div rolls
  EXPECT_EQ(ui::sb::scopeStatusRight(s), "Peak  P∞  Roll");
}

TEST(ScopeTexts, LabelsCursorsAndProbes) {
  sandbox::SignalGen gen;
  sandbox::Board board(gen, sandbox::Stand::scope);
  Scope s;
  EXPECT_EQ(ui::sb::scopeChannelLabel(s, &board, 0), "1 1V DC  PA0");
  s.channels[1].ac = true;
  s.channels[1].bw = true;
  s.channels[1].vdiv = 0;
  s.channels[1].probe = 203;  // a node probe without a provider keeps its plain name
  EXPECT_EQ(ui::sb::scopeChannelLabel(s, &board, 1), "2 10mV AC BW  N3");
  s.cursorA = s.cursorB = 4;
  EXPECT_EQ(ui::sb::scopeCursorText(s), "ΔX 0s  1/ΔX ****");
  s.cursorB = 9;  // 5 divisions of 200 µs
  EXPECT_EQ(ui::sb::scopeCursorText(s), "ΔX 1ms  1/ΔX 1kHz");
}

TEST(ScopeGeometry, HeightTriggerMarkerAndPath) {
  Scope s;
  EXPECT_DOUBLE_EQ(ui::sb::scopeHeightFor(s, 512), 26 + 400 + 26);
  s.uartDecode = true;
  EXPECT_DOUBLE_EQ(ui::sb::scopeHeightFor(s, 512), 26 + 400 + 26 + 22);

  const auto g = scopeGeom(512, 474);
  EXPECT_DOUBLE_EQ(g.dw, 50);
  EXPECT_DOUBLE_EQ(g.bottom, 426);
  s.position = -1;  // the trigger point lies far right of the screen
  auto m = ui::sb::scopeTrigPos(s, g);
  EXPECT_DOUBLE_EQ(m.x, g.right - 6);
  EXPECT_EQ(m.arrow, 1);
  s.position = 1;
  m = ui::sb::scopeTrigPos(s, g);
  EXPECT_DOUBLE_EQ(m.x, g.left + 6);
  EXPECT_EQ(m.arrow, -1);
  s.position = 200e-6;  // one division left of the centre
  m = ui::sb::scopeTrigPos(s, g);
  EXPECT_DOUBLE_EQ(m.x, g.cx() - 50);
  EXPECT_EQ(m.arrow, 0);

  std::vector<double> v(500, 1.0);
  v[100] = v[101] = kNaN;
  auto y = [](double) { return 10.0; };
  const QVector<QLineF> gap = ui::sb::scopeTraceLines(v, v, g, y);
  ASSERT_EQ(gap.size(), 99 + 397);  // columns 0..99 and 102..499, nothing across the gap
  EXPECT_DOUBLE_EQ(gap[98].p2().x(), g.left + 99.5 / 500 * g.width());
  EXPECT_DOUBLE_EQ(gap[99].p1().x(), g.left + 102.5 / 500 * g.width());
  const std::vector<double> none(500, kNaN);
  EXPECT_TRUE(ui::sb::scopeTraceLines(none, none, g, y).isEmpty());
}

// Before the first sweep the "Press Run" line sits on the screen's fill: the centre axes
// do not run through its letters.
TEST(ScopePainter, IdleTextIsNotCrossedByTheCentreAxes) {
  testApp();
  for (int w : {512, 360}) {
    Scope s;
    const QImage img = render(s, nullptr, w);
    const ui::sb::ScopeGeom g = ui::sb::scopeGeom(w, img.height());
    const int y = int(std::lround(g.cy()));
    int axis = 0;
    for (int x = int(g.cx()) - 90; x <= int(g.cx()) + 90; ++x)
      for (int dy = -1; dy <= 1; ++dy) axis += nearColour(img.pixel(x, y + dy), ui::sb::kScopeOff, 12);
    EXPECT_LT(axis, 6) << w;
    // Well away from the text the axis is drawn.
    int far = 0;
    for (int x = int(g.left) + 4; x < int(g.left) + 14; ++x)
      for (int dy = -1; dy <= 1; ++dy) far += nearColour(img.pixel(x, y + dy), ui::sb::kScopeOff, 40);
    EXPECT_GT(far, 0) << w;
  }
}

TEST(ScopePainter, DrawsTheTraceWhereTheScaleSaysAndNothingForAnOffChannel) {
  testApp();
  sandbox::SignalGen gen;
  sandbox::Board board(gen, sandbox::Stand::scope);
  Scope s;
  s.channels[0].offset = 0;
  s.trace = flatTrace(1.0, 250);  // the left half has no data
  const auto g = scopeGeom(512, 474);
  const int y = int(std::lround(g.cy() - 1.0 * g.dh));
  QImage img = render(s, &board);
  const QRgb yellow = ui::sb::kScopeCh[0];
  EXPECT_TRUE(traceAt(img, 400, y, yellow));
  EXPECT_FALSE(traceAt(img, 100, y, yellow));  // gap before the valid start

  s.channels[0].on = false;
  img = render(s, &board);
  EXPECT_FALSE(traceAt(img, 400, y, yellow));

  // Every layer at once must paint without trouble.
  s.channels[0].on = true;
  s.persist = sandbox::Persist::infinite;
  s.persistGrid[0].assign(sandbox::kPersistCells, 0);
  s.persistGrid[0][250 * 200 + 100] = 20;
  s.cursors = true;
  s.i2cDecode = true;
  auto t = std::make_shared<ScopeTrace>(*s.trace);
  t->i2c.push_back({1000, 5000, "S", 0});
  t->i2c.push_back({5000, 200000, "0x50 W A", 1});
  s.trace = t;
  s.position = 5e-4;
  img = render(s, &board);
  EXPECT_EQ(img.height(), int(std::ceil(ui::sb::scopeHeightFor(s, 512))));
}

TEST(ScopePainter, OneDecodeStripAndNoPersistenceWhileRolling) {
  testApp();
  sandbox::SignalGen gen;
  sandbox::Board board(gen, sandbox::Stand::scope);
  Scope s;
  auto t = std::make_shared<ScopeTrace>();
  t->span = 10 * 200e-6 * 72e6;
  t->uart.push_back({0.40 * t->span, 0.60 * t->span, 0x41, false});  // a framing error: red "?"
  s.trace = t;
  s.uartDecode = true;
  const auto g = scopeGeom(512, ui::sb::scopeHeightFor(s, 512));
  // The hexagon's top edge runs along the strip's top, antialiased over two rows.
  auto redInStrip = [&](const QImage &img) {
    for (int y = int(g.stripTop()) - 1; y <= int(g.stripTop()) + 1; ++y)
      for (int x = int(g.cx()) - 40; x < int(g.cx()) + 40; ++x) {
        const QRgb px = img.pixel(x, y);
        if (qRed(px) > 90 && qRed(px) > 2 * qGreen(px) && qRed(px) > 2 * qBlue(px)) return true;
      }
    return false;
  };
  EXPECT_TRUE(redInStrip(render(s, &board)));
  s.i2cDecode = true;  // both on: only the I2C strip
  EXPECT_FALSE(redInStrip(render(s, &board)));

  s.i2cDecode = s.uartDecode = false;
  s.persist = sandbox::Persist::infinite;
  s.channels[0].offset = 0;
  s.persistGrid[0].assign(sandbox::kPersistCells, 0);
  for (int row = 90; row < 110; ++row) s.persistGrid[0][size_t(250 * 200 + row)] = 30;
  const QPoint cell(int(g.left + 250.5 * g.width() / 500), int(g.bottom - 100.5 * g.height() / 200));
  EXPECT_TRUE(nearColour(render(s, &board).pixel(cell), ui::sb::kScopeCh[0], 90));
  s.tdiv = 20;  // 50 ms/div rolls
  EXPECT_FALSE(nearColour(render(s, &board).pixel(cell), ui::sb::kScopeCh[0], 90));
}

// The traces' ink against the same line stroked by the painter as separate square-ended
// segments (the glow in its own layer at 0.16, the 1.3 px line over it): a sine, a square
// wave with a gap in it, and a noisy flat line, at 1× and 2× pixel density.
TEST(ScopePainter, TraceInkLooksAsStrokedSegmentsDo) {
  testApp();
  sandbox::SignalGen gen;
  sandbox::Board board(gen, sandbox::Stand::scope);
  const std::vector<std::function<double(int)>> waves = {
      [](int i) { return 1.65 + 1.6 * std::sin(i * 0.05); },
      [](int i) { return i >= 240 && i < 260 ? kNaN : ((i / 40) % 2 ? 3.0 : 0.2) + 0.03 * std::sin(i * 2.0); },
      [](int i) { return 1.0 + 0.02 * std::sin(i * 1.7) + 0.01 * std::cos(i * 0.3); }};
  for (const double dpr : {1.0, 2.0})
    for (size_t w = 0; w < waves.size(); ++w) {
      SCOPED_TRACE(testing::Message() << "wave " << w << " dpr " << dpr);
      Scope s;
      s.channels[0].offset = -1.65;
      auto t = std::make_shared<ScopeTrace>();
      t->span = 10 * 200e-6 * 72e6;
      std::vector<double> v(500);
      for (int i = 0; i < 500; ++i) v[size_t(i)] = waves[w](i);
      t->lo[0] = t->hi[0] = v;
      s.trace = t;
      const int W = 512, H = int(std::ceil(ui::sb::scopeHeightFor(s, W)));
      auto paint = [&](bool withTrace) {
        QImage img(int(W * dpr), int(H * dpr), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        Scope bare = s;
        bare.channels[0].on = withTrace;
        ui::sb::ScopePainter(bare, Lang::en, &board).paint(p, QSizeF(W, H));
        return img;
      };
      const QImage ink = paint(true);
      // The reference: the screen without the trace, and the segments stroked over it.
      QImage ref = paint(false);
      {
        const auto g = scopeGeom(W, H);
        const auto yOf = [&](double volts) { return g.cy() - (volts + s.channels[0].offset) / 1.0 * g.dh; };
        ASSERT_DOUBLE_EQ(s.channels[0].voltsPerDiv(), 1.0);
        const QVector<QLineF> lines = ui::sb::scopeTraceLines(v, v, g, yOf);
        const QColor c = QColor::fromRgba(ui::sb::kScopeCh[0]);
        QImage glow(ref.size(), QImage::Format_ARGB32_Premultiplied);
        glow.setDevicePixelRatio(dpr);
        glow.fill(Qt::transparent);
        QPainter gp(&glow);
        gp.setRenderHint(QPainter::Antialiasing);
        QPen wide(c, 4);
        wide.setCapStyle(Qt::SquareCap);
        gp.setPen(wide);
        gp.drawLines(lines);
        gp.end();
        QPainter p(&ref);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(g.screen());
        p.setOpacity(0.16);
        p.drawImage(QPointF(0, 0), glow);
        p.setOpacity(1);
        QPen pen(c, 1.3);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawLines(lines);
      }
      const QImage bare = paint(false);
      // The ink each adds to the bare screen, in the red channel where the yellow shows;
      // clear of the level markers at the sides, which differ with the channel off.
      const auto g = scopeGeom(W, H);
      const QRect screen(int(20 * dpr), int(std::ceil(g.top * dpr)) + 1, int((W - 40) * dpr),
                         int(g.height() * dpr) - 2);
      double inkSum = 0, refSum = 0, diffSum = 0;
      int strongMissed = 0, strong = 0, strayed = 0;
      for (int y = screen.top(); y <= screen.bottom(); ++y)
        for (int x = screen.left(); x <= screen.right(); ++x) {
          const int b = qRed(bare.pixel(x, y)), a = qRed(ink.pixel(x, y)) - b, r = qRed(ref.pixel(x, y)) - b;
          inkSum += a;
          refSum += r;
          diffSum += std::abs(a - r);
          if (r > 120) {
            ++strong;
            // The line's core is inked too, give or take a pixel of antialiasing.
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
              for (int dx = -1; dx <= 1 && !near; ++dx) {
                const QPoint q(x + dx, y + dy);
                near = ink.rect().contains(q) && qRed(ink.pixel(q)) - qRed(bare.pixel(q)) > 120;
              }
            if (!near) ++strongMissed;
          }
          // No ink where the reference has none within two pixels.
          if (a > 40) {
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
              for (int dx = -2; dx <= 2 && !near; ++dx) {
                const QPoint q(x + dx, y + dy);
                near = ref.rect().contains(q) && qRed(ref.pixel(q)) - qRed(bare.pixel(q)) > 10;
              }
            if (!near) ++strayed;
          }
        }
      ASSERT_GT(strong, 100);
      EXPECT_EQ(strongMissed, 0);
      EXPECT_EQ(strayed, 0);
      EXPECT_NEAR(inkSum / refSum, 1.0, 0.12);
      EXPECT_LT(diffSum / refSum, 0.35);  // what differs is the antialiasing at the edges
    }
}

// A paint of part of the picture (a window scrolled so that only a strip of the scope
// shows) gives the whole picture's pixels there: the traces, their glow and the level
// marks near the strip's edges are not left out.
TEST(ScopePainter, APartPaintedMatchesTheWholePicture) {
  testApp();
  sandbox::SignalGen gen;
  sandbox::Board board(gen, sandbox::Stand::scope);
  const std::vector<std::function<double(int)>> waves = {
      [](int i) { return 1.65 + 1.6 * std::sin(i * 0.05); },
      [](int i) { return i >= 240 && i < 260 ? kNaN : ((i / 40) % 2 ? 3.0 : 0.2) + 0.03 * std::sin(i * 2.0); },
      [](int i) { return 2.6 + 0.4 * std::sin(i * 0.9); }};
  for (const double dpr : {1.0, 2.0})
    for (size_t w = 0; w < waves.size(); ++w) {
      Scope s;
      s.channels[0].offset = -1.65;
      s.channels[1].offset = -2.5;
      s.level = 0.4;
      auto t = std::make_shared<ScopeTrace>();
      t->span = 10 * 200e-6 * 72e6;
      std::vector<double> a(500), b(500);
      for (int i = 0; i < 500; ++i) {
        a[size_t(i)] = waves[w](i);
        b[size_t(i)] = waves[(w + 1) % waves.size()](499 - i);
      }
      t->lo[0] = t->hi[0] = a;
      t->lo[1] = t->hi[1] = b;
      s.trace = t;
      const int W = 512, H = int(std::ceil(ui::sb::scopeHeightFor(s, W)));
      QImage layer;  // kept between paints, as the screen keeps it
      auto paint = [&](std::optional<QRect> part) {
        QImage img(int(W * dpr), int(H * dpr), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::magenta);
        QPainter p(&img);
        if (part) p.setClipRect(*part);
        ui::sb::ScopePainter painter(s, Lang::en, &board);
        painter.traceLayer = &layer;
        if (part) painter.visible = QRectF(*part);
        painter.paint(p, QSizeF(W, H));
        return img;
      };
      const QImage full = paint(std::nullopt);
      for (int top = -4; top < H; top += 7) {
        SCOPED_TRACE(testing::Message() << "wave " << w << " dpr " << dpr << " strip at " << top);
        const QRect strip(0, top, W, 9);
        const QImage part = paint(strip);
        const QRect px(int(strip.x() * dpr), int(strip.y() * dpr), int(strip.width() * dpr),
                       int(strip.height() * dpr));
        int differ = 0;
        for (int y = std::max(px.top(), 0); y <= std::min(px.bottom(), full.height() - 1); ++y)
          for (int x = px.left(); x <= px.right(); ++x)
            if (part.pixel(x, y) != full.pixel(x, y)) ++differ;
        EXPECT_EQ(differ, 0);
      }
    }
}

// The screen's trace layer is made whole at its first paint: traces inked through it look as
// those inked through a layer of their own, and none grows it or leaves ink in it.
TEST(ScopePainter, ALayerMadeWholeBeforeTheTracesInksAsANewOne) {
  testApp();
  sandbox::SignalGen gen;
  sandbox::Board board(gen, sandbox::Stand::scope);
  for (const double dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    Scope s;
    s.channels[0].offset = -1.65;
    auto t = std::make_shared<ScopeTrace>();
    t->span = 10 * 200e-6 * 72e6;
    std::vector<double> a(500), b(500);
    for (int i = 0; i < 500; ++i) {
      a[size_t(i)] = 1.65 + 1.6 * std::sin(i * 0.05);
      b[size_t(i)] = (i / 40) % 2 ? 3.0 : 0.2;
    }
    t->lo[0] = t->hi[0] = a;
    t->lo[1] = t->hi[1] = b;
    const int W = 512, H = int(std::ceil(ui::sb::scopeHeightFor(s, W)));
    QImage layer;
    ui::sb::ScopePainter::sizeTraceLayer(layer, QSizeF(W, H), dpr);
    const QImage before = layer.copy();
    auto paint = [&](QImage *kept, bool traced) {
      s.trace = traced ? t : nullptr;
      QImage img(int(W * dpr), int(H * dpr), QImage::Format_ARGB32_Premultiplied);
      img.setDevicePixelRatio(dpr);
      img.fill(Qt::magenta);
      QPainter p(&img);
      ui::sb::ScopePainter painter(s, Lang::en, &board);
      painter.traceLayer = kept;
      painter.paint(p, QSizeF(W, H));
      return img;
    };
    EXPECT_TRUE(paint(&layer, false) == paint(nullptr, false));
    EXPECT_TRUE(paint(&layer, true) == paint(nullptr, true));
    EXPECT_EQ(layer.size(), before.size());
    EXPECT_TRUE(layer == before);
  }
}

TEST(ScopeScreenGestures, CursorDragsAndPositionDrag) {
  testApp();
  sandbox::SignalGen gen;
  sandbox::Board board(gen, sandbox::Stand::scope);
  Scope s;
  int changes = 0;
  ui::sb::ScopeScreen w(s, Lang::en, [&] { ++changes; }, board);
  w.resize(512, w.heightForWidth(512));
  const auto g = scopeGeom(512, w.height());

  // Without cursors a press changes nothing; a drag of one division moves the position.
  s.persist = sandbox::Persist::oneSec;
  s.persistTraces.push_back({flatTrace(0), 0});
  w.drag(QPointF(100, 100), true);
  EXPECT_EQ(changes, 0);
  QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(200, 100));
  QMouseEvent move(QEvent::MouseMove, QPointF(250, 100), w.mapToGlobal(QPointF(250, 100)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &move);
  QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(250, 100));
  EXPECT_NEAR(s.position, -200e-6, 1e-15);
  EXPECT_TRUE(s.persistTraces.empty());
  EXPECT_EQ(changes, 1);

  s.cursors = true;
  w.drag(QPointF(0, 50), true);  // left of the screen: the nearer cursor A goes to 0
  EXPECT_EQ(s.cursorA, 0);
  w.drag(QPointF(1000, 50), true);  // right of it: B to 10
  EXPECT_EQ(s.cursorB, 10);
  s.cursorA = 4;
  s.cursorB = 6;
  w.drag(QPointF(g.left + 5 * g.dw, 50), true);  // a tie chooses A
  EXPECT_DOUBLE_EQ(s.cursorA, 5);
  w.drag(QPointF(g.left + 7 * g.dw, 50));  // the move keeps moving A
  EXPECT_DOUBLE_EQ(s.cursorA, 7);
  EXPECT_EQ(s.cursorB, 6);
  EXPECT_EQ(s.position, -200e-6);  // cursor drags leave the position alone
}

namespace {

struct PaintRects : QObject {
  std::vector<QRect> rects;
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent *>(e)->rect());
    return false;
  }
};

}  // namespace

// A frame that moves only the traces repaints the screen's band; whatever changes the
// status line, the trigger position's mark or a channel label repaints the whole picture.
// The band painted alone comes out as the same rows of the whole picture.
TEST(ScopeScreenRepaint, OnlyTheScreenBandWhileNothingAroundItChanges) {
  testApp();
  sandbox::SignalGen gen;
  sandbox::Board board(gen, sandbox::Stand::scope);
  Scope s;
  s.trace = flatTrace(1.0);
  ui::sb::ScopeScreen w(s, Lang::en, {}, board);
  w.resize(512, w.heightForWidth(512));
  w.show();
  PaintRects seen;
  w.installEventFilter(&seen);
  auto frame = [&] {
    seen.rects.clear();
    w.refresh();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(seen.rects.size(), 1u);
    return seen.rects.empty() ? QRect() : seen.rects.back();
  };
  frame();
  const auto g = scopeGeom(w.width(), w.height());
  const QRect band(0, int(g.top), w.width(), int(std::floor(g.bottom)) - int(g.top) + 1);
  s.trace = flatTrace(2.0);
  EXPECT_EQ(frame(), band);
  const std::vector<std::pair<const char *, std::function<void()>>> changes = {
      {"time base", [&] { s.tdiv += 1; }},
      {"volts per division", [&] { s.channels[0].vdiv += 1; }},
      {"trigger level", [&] { s.level += 0.5; }},
      {"position", [&] { s.position = 1e-4; }},
      {"channel off", [&] { s.channels[1].on = !s.channels[1].on; }},
      {"status", [&] { s.status = sandbox::ScopeStatus::stop; }},
      {"decode", [&] { s.uartDecode = true; }},
  };
  for (const auto &[what, change] : changes) {
    SCOPED_TRACE(what);
    change();
    if (s.uartDecode) w.resize(512, w.heightForWidth(512));
    EXPECT_EQ(frame(), w.rect());
    if (!s.uartDecode) {
      EXPECT_EQ(frame(), band);
    }
  }

  // The band alone over a stale picture gives the whole picture's rows.
  s.uartDecode = false;
  s.cursors = true;
  const int W = 512, H = int(std::ceil(ui::sb::scopeHeightFor(s, W)));
  const auto gg = scopeGeom(W, H);
  const QRect rows(0, int(gg.top), W, int(std::floor(gg.bottom)) - int(gg.top) + 1);
  const QImage full = render(s, &board, W);
  QImage part = full.copy();
  {
    QPainter p(&part);
    p.fillRect(rows, Qt::magenta);
    p.setClipRect(rows);
    ui::sb::ScopePainter painter(s, Lang::en, &board);
    painter.visible = QRectF(rows);
    painter.paint(p, QSizeF(W, H));
  }
  EXPECT_TRUE(part == full);
}
