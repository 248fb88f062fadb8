/*
 * Draws the bench pictures offscreen and counts or samples their pixels, then drives the side
 * panel with simulated input and reads the bench state back. Each test prepares its own session
 * through stand(); render() turns that session's board into an image, and painted() reduces the
 * image to a pixel count. The session owns the board that views and panels refer to, so it has to
 * outlive them. testApp() comes first in each test, because Qt painting and widgets need an
 * application object.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "../ui/qt_main.h"
#include "board/board.h"
#include "lab/keypad.h"
#include "lab/lab4_bench.h"
#include "lab/mpu6050.h"
#include "sandbox/panels/lab6_panel.h"
#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/examples/examples.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/session/stand_frame.h"
#include "ui/kit/controls.h"
#include "ui/lab/lab4_panel.h"
#include "ui/lab/lab4_view.h"
#include "ui/lab/lab6_panel.h"
#include "ui/lab/lab6_pictures.h"
#include "ui/theme/style.h"

using sandbox::Stand;
namespace l4 = sandbox_lab4;

namespace {

// Sets are path and value pairs, handed to prepare() along with the stand. A failed prepare is
// reported with its error text, but the null session is still returned.
std::unique_ptr<sandbox::SandboxSession> stand(Stand s, std::optional<std::string> example = std::nullopt,
                                               std::vector<std::pair<std::string, std::string>> sets = {}) {
  sandbox::frame::Options o;
  o.stand = s;
  o.example = std::move(example);
  o.sets = std::move(sets);
  std::string err;
  auto session = sandbox::frame::prepare(o, err);
  EXPECT_TRUE(session) << err;
  return session;
}

QImage render(sandbox::Board &board, bool dark, int w = 480) {
  const auto th = theme::buildTheme(dark ? theme::Brightness::dark : theme::Brightness::light);
  const auto pic = l4::lab6View(board, L10n(Lang::en), th.scheme, dark, w);
  // The image takes the picture's height rounded to a whole pixel, so a test can compare it with
  // an integer; the paint call still gets the exact height.
  QImage img(w, int(std::lround(pic.height)), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  pic.paint(p, QSizeF(w, pic.height));
  // Ends painting before the image is handed back, since a painter must not stay active on an
  // image that leaves the function.
  p.end();
  return img;
}

// Without a colour it counts pixels that are not fully transparent. With one, the red, green and
// blue differences must add up to less than 40 and the pixel must be nearly opaque: differences of
// 10, 10 and 15 make 35 and count, 20, 10 and 10 make 40 and do not.
int painted(const QImage &img, std::optional<QColor> near = std::nullopt, QRect area = {}) {
  if (area.isNull()) area = img.rect();
  int n = 0;
  // QRect's bottom() and right() are the last row and column inside the area, hence the inclusive
  // bounds.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (!near) n += c.alpha() != 0;
      else
        n += std::abs(c.red() - near->red()) + std::abs(c.green() - near->green()) + std::abs(c.blue() - near->blue()) <
                 40 &&
             c.alpha() > 200;
    }
  return n;
}

}  // namespace

TEST(Lab6View, FourPicturesRenderOffscreenAtTheirHeights) {
  testApp();
  struct Case {
    Stand stand;
    // Heights hold for render()'s default width of 480.
    int height;
  } cases[] = {{Stand::keypad, 307}, {Stand::dht22, 173}, {Stand::mpu6050, 211}, {Stand::buzzer, 163}};
  for (const Case &c : cases)
    for (bool dark : {false, true}) {
      auto s = stand(c.stand);
      const QImage img = render(*s->board, dark);
      EXPECT_EQ(img.height(), c.height) << int(c.stand);
      // More than 9600 pixels, twenty full rows' worth, so a blank or almost blank picture fails.
      EXPECT_GT(painted(img), 480 * 20) << int(c.stand);
      // The frame's view paints the same picture and describes it with the stand's hint.
      l4::Lab4View view(*s->board, L10n(Lang::en));
      EXPECT_EQ(view.description(), SandboxL10n(Lang::en).standHint(c.stand));
    }
}

TEST(Lab6View, GhostKeyIsMarkedInThePicture) {
  testApp();
  const QColor err = QColor::fromRgba(theme::buildTheme(theme::Brightness::light).scheme.error);
  // A 44 by 44 square centred on (263, 123), which keeps error-coloured pixels elsewhere in the
  // picture out of the count.
  const QRect key5(263 - 22, 123 - 22, 44, 44);
  int marks[2];
  for (bool diodes : {false, true}) {
    auto s = stand(Stand::keypad, std::nullopt, {{"lab.lab6.diodes", diodes ? "true" : "false"}});
    // With four keys to a row, 0, 1 and 4 are three corners of a rectangle and 5 is the fourth.
    // Key 5 is not tapped, so a mark on it can only come from current finding its way through the
    // other three.
    for (int k : {0, 1, 4}) sandbox_lab6::tapKey(s->lab4, *s->board, s->scope, k, true, {});
    sandbox::frame::run(*s, std::nullopt, 50);
    // The bool serves as the index: marks[0] is the run without diodes, marks[1] the one with
    // them.
    marks[diodes] = painted(render(*s->board, false), err, key5);
  }
  EXPECT_GT(marks[0], 100);
  EXPECT_EQ(marks[1], 0);
}

TEST(Lab6View, BubbleMovesRightAtAPitchOfNinety) {
  testApp();
  auto s = stand(Stand::mpu6050);
  auto &d = dynamic_cast<sandbox::Mpu6050Bench &>(*s->board->ext);
  const auto th = theme::buildTheme(theme::Brightness::light);
  // Samples the bubble's colour at its level position. After the pitch change the same colour has
  // to appear 34 pixels to the right and be gone from here.
  const QColor acc = render(*s->board, false).pixelColor(420, 90);
  d.pitch = 90;
  const QImage img = render(*s->board, false);
  EXPECT_EQ(img.pixelColor(454, 90), acc);
  EXPECT_NE(img.pixelColor(420, 90), acc);
  (void)th;
}

TEST(Lab6Panel, TilesTapLatchAndAnimate) {
  testApp();
  auto s = stand(Stand::keypad);
  int changed = 0;
  l4::Lab4Panel panel(s->lab4, *s->board, s->scope, L10n(Lang::en), [&] { ++changed; }, {}, std::nullopt);
  panel.resize(420, 900);
  auto &d = dynamic_cast<sandbox::KeypadBench &>(*s->board->ext);
  auto *tile = panel.findChild<l4::KeyTile *>("lab6Key5");
  ASSERT_TRUE(tile);
  const QColor idle = tile->fill();
  QTest::mousePress(tile, Qt::LeftButton);
  // Released at once, well before the long-press time, so the key goes down without latching.
  QTest::mouseRelease(tile, Qt::LeftButton);
  EXPECT_TRUE(d.down[5]);
  EXPECT_FALSE(d.latched[5]);
  EXPECT_EQ(changed, 1);
  panel.refresh();
  // The fill eases from the idle colour to the accent over 200 ms.
  EXPECT_EQ(tile->fill(), idle);
  // Waited for by its end, not a fixed time: a loaded machine runs the animation late.
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(tile->fill().alphaF() - 0.85) < 0.01; }, 5000));
  EXPECT_NE(tile->fill(), idle);
  // A long press latches.
  auto *tile9 = panel.findChild<l4::KeyTile *>("lab6Key9");
  QTest::mousePress(tile9, Qt::LeftButton);
  // Waits 100 ms past the threshold while running the event loop, without which a timer could not
  // fire.
  QTest::qWait(l4::KeyTile::kLongPressMs + 100);
  QTest::mouseRelease(tile9, Qt::LeftButton);
  EXPECT_TRUE(d.latched[9] && d.down[9]);
  panel.refresh();
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(tile9->borderWidth() - 2.4) < 1e-9; }, 5000));
  // From the keyboard: every key is a Tab stop; Space taps, Shift+Enter latches.
  const auto tiles = panel.findChildren<QWidget *>(QRegularExpression("^lab6Key[0-9A-F]+$"));
  EXPECT_EQ(tiles.size(), 16);
  for (auto *t : tiles) EXPECT_EQ(t->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  auto *tile2 = panel.findChild<l4::KeyTile *>("lab6Key2");
  ASSERT_TRUE(tile2);
  // Later counts are taken from here, because the number of notifications from the long press is
  // not pinned.
  const int before = changed;
  QTest::keyClick(tile2, Qt::Key_Space);
  EXPECT_TRUE(d.down[2]);
  EXPECT_FALSE(d.latched[2]);
  EXPECT_EQ(changed, before + 1);
  auto *tile3 = panel.findChild<l4::KeyTile *>("lab6Key3");
  ASSERT_TRUE(tile3);
  QTest::keyClick(tile3, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_TRUE(d.latched[3] && d.down[3]);
}

TEST(Lab6Panel, DhtSlidersRoundAndTheTraceShows) {
  testApp();
  auto s = stand(Stand::dht22, "dht_read");
  // Runs the example before the panel is built, so that there is bus traffic for the trace to
  // show.
  sandbox::frame::run(*s, sandbox::findExample("dht_read")->code(false), 3000);
  l4::Lab4Panel panel(s->lab4, *s->board, s->scope, L10n(Lang::ru), [] {}, {}, s->exampleId);
  panel.resize(420, 900);
  const auto sliders = panel.findChildren<kit::ValueSlider *>("lab6Slider");
  ASSERT_EQ(sliders.size(), 2);
  // Emits the signal directly, with a value finer than the setting keeps: -12.34 is stored as
  // -12.3, then shown with the Russian decimal comma.
  emit sliders[0]->valueChanged(-12.34);
  EXPECT_DOUBLE_EQ(s->lab4.cfg->lab6.temp, -12.3);
  panel.refresh();
  EXPECT_EQ(panel.findChildren<QLabel *>("lab6SliderValue")[0]->text(), QStringLiteral("-12,3 °C"));
  EXPECT_TRUE(panel.findChild<QWidget *>("lab6Trace"));
}
