/*
 * Checks the drawn pictures and the settings panel of four stands: LED strip, character LCD, servo
 * and sonar. Picture tests prepare a session, paint the board into a transparent 600 px wide image
 * and probe pixels at points taken from the geometry helpers or in fixed boxes, often after
 * writing the bench state directly. Panel tests click chips or move sliders, then read the shared
 * session config, the change counter and the labels. Simulated time moves only when a test runs
 * the session or sets the clock itself, and the panel catches up with the board at refresh(), so
 * the order is change, run, refresh, read.
 */
#include "ui/lab/lab5_panel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <set>

#include "../ui/qt_main.h"
#include "base/prefs.h"
#include "board/board.h"
#include "lab/lab4_bench.h"
#include "lab/lcd1602.h"
#include "lab/led_strip.h"
#include "lab/servo.h"
#include "lab/sonar.h"
#include "sandbox/examples/examples.h"
#include "sandbox/panels/lab5_panel.h"
#include "sandbox/texts/lab5_texts.h"
#include "sandbox/session/stand_frame.h"
#include "ui/kit/controls.h"
#include "ui/lab/lab4_panel.h"
#include "ui/lab/lab4_view.h"
#include "ui/lab/lab5_pictures.h"
#include "ui/sandbox/sandbox_screen.h"
#include "ui/theme/style.h"

using sandbox::Stand;
namespace l4 = sandbox_lab4;
namespace l5 = sandbox_lab5;

namespace {

// Prepares the session but does not run it; tests that need a running program call frame::run
// afterwards. The error text is dropped, so a caller learns of a failure only from the returned
// pointer.
std::unique_ptr<sandbox::SandboxSession> stand(Stand s, std::optional<std::string> example = std::nullopt) {
  sandbox::frame::Options o;
  o.stand = s;
  o.example = std::move(example);
  std::string err;
  return sandbox::frame::prepare(o, err);
}

// Picture width shared by render() and the geometry calls. The heights written in the tests (168,
// 204, 300, 216) belong to this width, so changing it means changing them too.
constexpr int kW = 600;

// The height follows from the stand: a factor of 0.28, for example, gives 600 × 0.28 = 168. The
// image starts fully transparent, which is what lets painted() tell drawn pixels from untouched
// ones.
QImage render(sandbox::Board &board, bool dark = false, Lang lang = Lang::en) {
  const auto th = theme::buildTheme(dark ? theme::Brightness::dark : theme::Brightness::light);
  const int h = int(std::lround(kW * l4::heightFactor(board.stand)));
  QImage img(kW, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  l4::paintLab4Picture(p, QSizeF(kW, h), board, L10n(lang), th.scheme, dark);
  p.end();
  return img;
}

// Matches the default of render(), so expected colours come from the same scheme the picture was
// painted with.
theme::ColorScheme light() { return theme::buildTheme(theme::Brightness::light).scheme; }

// Pixels within a box close to a colour.
int near(const QImage &img, QRect box, QColor c, int tol = 24) {
  // The tolerance is inclusive and applies to each channel separately: with 24, a red of 100
  // accepts 76 to 124. Pixels with alpha of 200 or less are left out, so faint antialiased edges
  // do not count.
  int n = 0;
  // Clipping keeps pixelColor() inside the image. A box wholly outside becomes empty, its bottom
  // lies above its top, and the count is 0.
  box = box.intersected(img.rect());
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      n += std::abs(p.red() - c.red()) <= tol && std::abs(p.green() - c.green()) <= tol &&
           std::abs(p.blue() - c.blue()) <= tol && p.alpha() > 200;
    }
  return n;
}

// Counts pixels with any opacity at all, whatever their colour, so it relies on the transparent
// background that render() leaves.
int painted(const QImage &img, QRect box) {
  int n = 0;
  box = box.intersected(img.rect());
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) n += qAlpha(img.pixel(x, y)) != 0;
  return n;
}

// Geometry is in fractional pixels; rounding picks the nearest one, so 41.6 probes pixel 42.
QPoint at(l5::Pt p) { return {int(std::lround(p.x)), int(std::lround(p.y))}; }

// Casts by reference, so a session on another stand throws std::bad_cast at once instead of
// handing the test a null pointer.
template <class T>
T &dev(sandbox::SandboxSession &s) {
  return dynamic_cast<T &>(*s.board->ext);
}

}  // namespace

TEST(Lab5View, PicturesRenderOffscreenAtTheirHeights) {
  testApp();
  // Each height is the stand's factor times 600. The paint check below asks for more than 600 × 20
  // = 12000 drawn pixels, enough to tell a real picture from a nearly blank one.
  const std::pair<Stand, int> cases[] = {
      {Stand::ledStrip, 168}, {Stand::lcd1602, 204}, {Stand::servo, 300}, {Stand::sonar, 216}};
  for (const auto &[st, h] : cases)
    for (bool dark : {false, true}) {
      auto s = stand(st);
      ASSERT_TRUE(s);
      const QImage img = render(*s->board, dark);
      EXPECT_EQ(img.height(), h);
      EXPECT_GT(painted(img, img.rect()), kW * 20) << int(st);
      l4::Lab4View view(*s->board, L10n(Lang::en));
      EXPECT_EQ(view.accessibleName().toStdString(), SandboxL10n(Lang::en).standHint(st));
    }
}

TEST(Lab5View, StripLedsLightInTheirColoursAndTheCurrentWarns) {
  testApp();
  auto s = stand(Stand::ledStrip);
  auto &b = dev<sandbox::LedStripBench>(*s);
  const auto cs = light();
  // Has to be given the same size as the rendered image, otherwise led(i) would point beside the
  // drawn LEDs.
  const l5::StripGeom g = l5::stripGeom(kW, 168);
  QImage img = render(*s->board);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(img.pixelColor(at(g.led(i))), QColor::fromRgba(cs.surfaceContainerHighest)) << i;
  // The top right corner, x 480 to 589 and y 10 to 37, where the current readout turns to the
  // error colour. It must hold none of that colour while the LEDs are dark.
  const QRect current(kW - 120, 10, 110, 28);
  EXPECT_EQ(near(img, current, QColor::fromRgba(cs.error)), 0);
  s->lab4.cfg->lab5.stripType = sandbox::StripType::sk6812rgbw;
  // All four channels at full on seven LEDs drive the current up to the warning. LED 0 is then set
  // to red alone, so one frame checks both a pure colour and the mix that ledColor() makes of
  // colour and white.
  b.leds.fill({255, 255, 255, 255});
  b.leds[0] = {255, 0, 0, 0};
  img = render(*s->board);
  EXPECT_EQ(img.pixelColor(at(g.led(0))), QColor(255, 0, 0));
  const l5::Rgb white = l5::ledColor({255, 255, 255, 255}, sandbox::StripType::sk6812rgbw);
  EXPECT_EQ(img.pixelColor(at(g.led(5))), QColor(white.r, white.g, white.b));
  EXPECT_GT(near(img, current, QColor::fromRgba(cs.error)), 5);
}

TEST(Lab5View, LcdGlassFollowsTextContrastAndPower) {
  testApp();
  auto s = stand(Stand::lcd1602);
  const l5::LcdColors green = l5::lcdColors(false);
  const QRect glass(int(0.07 * kW), int(0.18 * 204), int(0.86 * kW), int(0.64 * 204));
  // Cold: an empty glass.
  EXPECT_EQ(near(render(*s->board), glass, QColor::fromRgba(green.lit), 10), 0);
  // Nothing is run here: the prepared example already has text on the glass. Its pixel count is
  // the yardstick for the contrast checks that follow.
  s = stand(Stand::lcd1602, "lcd_warm_reset");
  const int text = near(render(*s->board), glass, QColor::fromRgba(green.lit), 10);
  EXPECT_GT(text, 100);
  s->lab4.cfg->lab5.lcdContrast = 0.2;
  EXPECT_EQ(near(render(*s->board), glass, QColor::fromRgba(green.lit), 10), 0);
  s->lab4.cfg->lab5.lcdContrast = 0.9;
  // The wider tolerance of 40 takes in shades further from the lit colour. At contrast 0.9 they
  // must cover over four times the area the text alone did.
  EXPECT_GT(near(render(*s->board), glass, QColor::fromRgba(green.lit), 40), 4 * text);
  // Blue backlight: the blue glass.
  s->lab4.cfg->lab5.lcdContrast = 0.55;
  s->lab4.cfg->lab5.lcdBacklight = true;
  EXPECT_GT(near(render(*s->board), glass, QColor::fromRgba(l5::lcdColors(true).glass), 4), 1000);
}

TEST(Lab5View, ServoHornTurnsRedAtTheStop) {
  testApp();
  auto s = stand(Stand::servo);
  auto &b = dev<sandbox::ServoBench>(*s);
  const auto cs = light();
  const l5::ServoGeom g = l5::servoGeom(kW, 300);
  // A point 70 % of the way along the horn at a given angle. It lies on the horn only when the
  // horn really points there, so one pixel checks both angle and colour.
  auto tip = [&](double deg) {
    const l5::Pt d = l5::servoDir(deg);
    return QPoint(int(g.o.x + 0.7 * g.r * d.x), int(g.o.y + 0.7 * g.r * d.y));
  };
  EXPECT_EQ(render(*s->board).pixelColor(tip(90)), QColor::fromRgba(0xFFE65100));
  // The bench state is written by hand, with no program run: the red comes from the picture
  // reading these fields, not from the servo simulation.
  b.hasSignal = b.stop = true;
  b.angle = b.target = 180;
  b.pulseUs = 2600;
  b.periodMs = 20;
  EXPECT_EQ(render(*s->board).pixelColor(tip(180)), QColor::fromRgba(cs.error));
}

TEST(Lab5View, SonarTargetArcsAndSoftBar) {
  testApp();
  auto s = stand(Stand::sonar);
  const auto cs = light();
  const l5::SonarGeom g = l5::sonarGeom(kW, 216);
  // The column where a target at 50 cm is drawn. The probe at x + 4 finds the bar only while the
  // configured distance is still the initial 50.
  const int x = int(l5::targetX(g, 50));
  QImage img = render(*s->board);
  EXPECT_EQ(img.pixelColor(x + 4, 40), QColor::fromRgba(cs.outline));
  // Arcs while the echo is fresh.
  const QRect arcs(int(g.x0) + 2, 60, x - int(g.x0) - 6, 100);
  EXPECT_EQ(painted(img, arcs), 0);
  auto &b = dev<sandbox::SonarBench>(*s);
  b.echoEndT = s->board->time;
  EXPECT_GT(painted(render(*s->board), arcs), 50);
  // Only the board clock moves, while echoEndT stays. The arcs must vanish because the echo has
  // aged, with no other state changed.
  s->board->time += 1'440'000;
  EXPECT_EQ(painted(render(*s->board), arcs), 0);
  // A soft target leans: the upright bar's top is gone.
  s->lab4.cfg->lab5.noEcho = true;
  img = render(*s->board);
  EXPECT_NE(img.pixelColor(x + 4, 40), QColor::fromRgba(cs.outline));
}

// The "done" runs: the rainbow moves, the LCD says hello, the horn swings.
TEST(Lab5View, ExamplesMoveThePictures) {
  testApp();
  {
    auto s = stand(Stand::ledStrip, "ws_rainbow");
    sandbox::frame::run(*s, sandbox::findExample("ws_rainbow")->code(false), 200);
    const QImage first = render(*s->board);
    // No program text this time, so the strip goes on from the first picture and the two can be
    // compared LED by LED.
    sandbox::frame::run(*s, std::nullopt, 400);
    const QImage second = render(*s->board);
    const l5::StripGeom g = l5::stripGeom(kW, 168);
    std::set<QRgb> colours;
    for (int i = 0; i < 8; ++i) colours.insert(first.pixel(at(g.led(i))));
    // At least 6 distinct colours among 8 LEDs, and below at least 6 that changed, leave room for
    // two that happen to coincide.
    EXPECT_GE(colours.size(), 6u);
    int moved = 0;
    for (int i = 0; i < 8; ++i) moved += first.pixel(at(g.led(i))) != second.pixel(at(g.led(i)));
    EXPECT_GE(moved, 6);
  }
  {
    auto s = stand(Stand::lcd1602, "lcd_hello");
    sandbox::frame::run(*s, sandbox::findExample("lcd_hello")->code(false), 300);
    const l5::LcdCells cells = l5::lcdCells(dev<sandbox::Lcd1602Bench>(*s), s->board->time);
    // Compares the dot pattern of the first cell with the bench's own glyph for H, so the check
    // does not depend on how the picture draws it.
    EXPECT_EQ(cells[0][0], dev<sandbox::Lcd1602Bench>(*s).rows('H'));
    EXPECT_GT(near(render(*s->board), QRect(0, 0, kW, 204), QColor::fromRgba(l5::lcdColors(false).lit), 10), 200);
  }
}

TEST(Lab5Panel, SectionsUseTheSetPathAndKeepTheirWidgets) {
  testApp();
  auto s = stand(Stand::ledStrip);
  int changed = 0;
  l4::Lab4Panel panel(
      s->lab4, *s->board, s->scope, L10n(Lang::en), [&] { ++changed; }, {}, std::nullopt);
  panel.resize(420, 900);
  auto *section = dynamic_cast<l5::Lab5Section *>(panel.findChild<QWidget *>("lab5Section"));
  ASSERT_TRUE(section);
  auto *mono = section->findChild<QWidget *>("lab5Mono");
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->findChildren<QLabel *>().size(), 8);
  // The supply chips: 5 V adds the misread line, through the panel's set.
  auto chips = section->findChildren<kit::Chip *>("lab4Chip");
  ASSERT_EQ(chips.size(), 5);
  chips[4]->click();
  EXPECT_TRUE(s->lab4.cfg->lab5.strip5v);
  EXPECT_EQ(changed, 1);
  // The click has changed the config, but the rows are rebuilt only by refresh(): still 8 here, 9
  // after it.
  EXPECT_EQ(section->rows().size(), 8u);
  panel.refresh();
  EXPECT_EQ(section->rows().size(), 9u);
  // Widgets released with deleteLater() stay children until this event is handled. Without it, the
  // lookup below could return the old row and the test for kept widgets would compare the wrong
  // one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the rows before the new shape
  // A refresh of the same shape keeps the widgets and shows new values.
  auto *kept = section->findChild<QWidget *>("lab5Mono");
  dynamic_cast<sandbox::LedStripBench &>(*s->board->ext).leds[2] = {255, 0, 40, 0};
  panel.refresh();
  EXPECT_EQ(section->findChild<QWidget *>("lab5Mono"), kept);
  // Labels count from 1, so leds[2] reads "3:". The fourth channel is not shown for this strip
  // type.
  EXPECT_EQ(kept->findChildren<QLabel *>()[2]->text(), QStringLiteral("3: 255/0/40"));
}

// Readouts that come at Run and rows a setting adds or drops leave the other rows their
// widgets: after each refresh the panel looks as one built afresh on the same board, and what
// is on screen is what a full repaint draws.
TEST(Lab5Panel, RowsThatKeepTheirShapeKeepTheirWidgetsAndThePanelLooksAsAFreshOne) {
  testApp();
  // Handling one event can post others, such as a layout that asks for a paint, so several passes
  // are made before pixels are compared.
  auto settle = [] {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  };
  struct Case {
    const char *id;
    const char *path, *value;  // a setting that changes the rows, then the example's again
  };
  for (const Case &c : std::vector<Case>{{"sr_no_timeout", "lab.lab5.noEcho", "true"},
                                         {"sr_poll", "lab.lab5.airC", "35"},
                                         {"sr_capture", "lab.lab5.cloneStuck", "true"},
                                         {"ws_rainbow", "lab.lab5.strip5v", "true"},
                                         {"lcd_warm_reset", "lab.lab5.lcdWarm", "true"},
                                         {"sv_sweep", "lab.lab5.servoWide", "true"}}) {
    SCOPED_TRACE(c.id);
    const sandbox::SandboxExample *ex = sandbox::findExample(c.id);
    if (!ex) {
      ADD_FAILURE() << "no example " << c.id;
      continue;
    }
    // A new session and panel for each case, so a setting changed in one cannot leak into the
    // next.
    sandbox::SandboxSession s(nullptr);
    s.loadExample(*ex);
    l4::Lab4Panel panel(
        s.lab4, *s.board, s.scope, L10n(Lang::en), [] {}, {}, s.exampleId);
    panel.resize(kW, 1400);
    panel.show();
    settle();
    // An ASSERT inside this lambda leaves only the lambda: the step is marked failed and the loop
    // goes on. The step number serves just to name the frame in the message.
    auto sameAsFresh = [&](int step) {
      l4::Lab4Panel fresh(
          s.lab4, *s.board, s.scope, L10n(Lang::en), [] {}, {}, s.exampleId);
      fresh.resize(kW, 1400);
      fresh.show();
      settle();
      settle();
      auto *a = panel.findChild<l5::Lab5Section *>("lab5Section");
      auto *b = fresh.findChild<l5::Lab5Section *>("lab5Section");
      ASSERT_TRUE(a && b) << step;
      ASSERT_EQ(a->rows().size(), b->rows().size()) << step;
      // grab() makes the panel paint itself anew, while grabWindow() further down reads what is
      // already on screen. A widget that missed its update differs between the two. One common
      // format keeps the comparison to colours.
      const QImage now = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
      EXPECT_TRUE(now == fresh.grab().toImage().convertToFormat(QImage::Format_RGB32)) << step;
      EXPECT_TRUE(panel.screen()->grabWindow(panel.winId()).toImage().convertToFormat(QImage::Format_RGB32) == now)
          << step;
    };
    // The first chip, or the first slider on a section without chips. Its address is remembered,
    // so a rebuilt widget shows up as a different pointer after the run.
    const QWidget *firstControl = panel.findChild<QWidget *>("lab4Chip");
    if (!firstControl) firstControl = panel.findChild<kit::ValueSlider *>("lab5Slider");
    ASSERT_TRUE(firstControl);
    s.setSpeed(6);
    s.run();
    int64_t clock = 0;
    for (int step = 0; step < 8; ++step) {
      s.onTick(clock += 16'667);
      panel.refresh();
      settle();
      sameAsFresh(step);
    }
    const QWidget *now = panel.findChild<QWidget *>("lab4Chip");
    if (!now) now = panel.findChild<kit::ValueSlider *>("lab5Slider");
    EXPECT_EQ(now, firstControl);  // the controls above the readouts stayed
    if (auto err = sandbox::frame::set(s, c.path, c.value)) {
      ADD_FAILURE() << *err;
      continue;
    }
    // Starts at 100 so that failure messages tell these frames from those before the setting
    // changed. The clock is not reset and the run goes on.
    for (int step = 100; step < 104; ++step) {
      s.onTick(clock += 16'667);
      panel.refresh();
      settle();
      sameAsFresh(step);
    }
  }
}

TEST(Lab5Panel, LcdLinesAndContrastSlider) {
  testApp();
  auto s = stand(Stand::lcd1602, "lcd_warm_reset");
  int changed = 0;
  l4::Lab4Panel panel(
      s->lab4, *s->board, s->scope, L10n(Lang::ru), [&] { ++changed; }, {}, std::nullopt);
  auto *mono = panel.findChild<QWidget *>("lab5Mono");
  ASSERT_TRUE(mono);
  // Each LCD row is shown between quotes at its full 16 characters, so the empty second row
  // appears as 16 spaces rather than being left out.
  EXPECT_EQ(mono->findChild<QLabel *>()->text(), QString::fromUtf8("«before MCU reset»\n«                »"));
  auto *slider = panel.findChild<kit::ValueSlider *>("lab5Slider");
  ASSERT_TRUE(slider);
  // Slider positions are steps, not the value itself: position 4 gives a contrast of 0.2, which
  // the label shows as 20 % after a refresh.
  slider->slider()->setValue(4);
  EXPECT_NEAR(s->lab4.cfg->lab5.lcdContrast, 0.2, 1e-9);
  EXPECT_GE(changed, 1);
  panel.refresh();
  EXPECT_EQ(panel.findChild<QLabel *>("lab5SliderValue")->text(), QStringLiteral("20 %"));
}

// sr_poll's watched cm follows the distance slider.
TEST(Lab5Panel, SonarWatchFollowsTheDistanceSlider) {
  testApp();
  auto s = stand(Stand::sonar, "sr_poll");
  l4::Lab4Panel panel(
      s->lab4, *s->board, s->scope, L10n(Lang::en), [] {}, {}, s->exampleId);
  sandbox::frame::run(*s, sandbox::findExample("sr_poll")->code(false), 300);
  panel.refresh();
  auto values = panel.findChildren<QLabel *>("lab4WatchValue");
  ASSERT_EQ(values.size(), 2);
  EXPECT_EQ(values[1]->text(), QStringLiteral("50"));
  auto *slider = panel.findChild<kit::ValueSlider *>("lab5Slider");
  ASSERT_TRUE(slider);
  // Position 59 stands for 120 cm. Moving the slider changes only the config; the watched value
  // follows once the program has run on and measured again.
  slider->slider()->setValue(59);
  EXPECT_EQ(s->lab4.cfg->lab5.sonarCm, 120);
  sandbox::frame::run(*s, std::nullopt, 600);
  panel.refresh();
  // Looked up again because a refresh may replace the labels, which would leave the earlier
  // pointers stale.
  values = panel.findChildren<QLabel *>("lab4WatchValue");
  EXPECT_EQ(values[1]->text(), QStringLiteral("120"));
  EXPECT_EQ(panel.findChildren<QLabel *>("lab5SliderValue")[0]->text(), QStringLiteral("120 cm"));
}

// sv_sweep swings the horn.
TEST(Lab5Panel, ServoSweepSwingsTheHorn) {
  testApp();
  auto s = stand(Stand::servo, "sv_sweep");
  l4::Lab4Panel panel(
      s->lab4, *s->board, s->scope, L10n(Lang::en), [] {}, {}, s->exampleId);
  std::set<int> angles;
  sandbox::frame::run(*s, sandbox::findExample("sv_sweep")->code(false), 100);
  // Eleven samples, from 200 to 1200 in steps of 100. Rounding to whole degrees keeps tiny jitter
  // from counting as movement, and 5 distinct angles are enough to prove a swing.
  for (int ms = 200; ms <= 1200; ms += 100) {
    sandbox::frame::run(*s, std::nullopt, ms);
    angles.insert(int(std::lround(dynamic_cast<sandbox::ServoBench &>(*s->board->ext).angle)));
  }
  EXPECT_GE(angles.size(), 5u);
  // The only refresh in this test, made after the whole run, so the plot's data must have been
  // gathered without the panel's help.
  panel.refresh();
  auto *section = dynamic_cast<l5::Lab5Section *>(panel.findChild<QWidget *>("lab5Section"));
  ASSERT_TRUE(section);
  const l4::Row *plot = nullptr;
  for (const l4::Row &r : section->rows())
    if (r.kind == sandbox::PanelKind::plot) plot = &r;
  ASSERT_TRUE(plot);
  EXPECT_TRUE(l4::trendHasData(plot->series));
}

TEST(Lab5Panel, SandboxScreenShowsTheLab5Section) {
  testApp();
  base::MemoryPrefStore prefs;
  ui::sb::SandboxScreen screen(&prefs, Lang::en, false);
  screen.resize(1280, 720);
  screen.show();
  // Both stands go through the same screen, so the second pass also checks that the section and
  // the view's description follow a change of stand.
  for (Stand st : {Stand::ledStrip, Stand::sonar}) {
    screen.setStand(st);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ASSERT_TRUE(screen.lab4Panel());
    EXPECT_TRUE(screen.lab4Panel()->findChild<QWidget *>("lab5Section")) << int(st);
    ASSERT_TRUE(screen.lab4View());
    EXPECT_EQ(screen.lab4View()->accessibleName().toStdString(), SandboxL10n(Lang::en).standHint(st));
  }
}
