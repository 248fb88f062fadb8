/*
 * Checks how four lab stands are drawn and driven, without hardware. Each test prepares a session
 * for one stand, sets device registers, configuration or board time directly, then paints the
 * board into an image and compares single pixels with exact colours. Sample points are coordinates
 * in a picture 480 wide, so they hold only at the default render width. The panel tests instead
 * work real widgets and read the result back from the device or the session's configuration.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "../ui/qt_main.h"
#include "board/board.h"
#include "lab/hx711.h"
#include "lab/ir_nec.h"
#include "lab/lab4_bench.h"
#include "lab/max7219.h"
#include "lab/tm1637.h"
#include "sandbox/panels/lab7_panel.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "ui/kit/controls.h"
#include "ui/lab/lab4_panel.h"
#include "ui/lab/lab4_view.h"
#include "ui/lab/lab7_panel.h"
#include "ui/lab/lab7_pictures.h"
#include "ui/sandbox/stand_look.h"
#include "ui/theme/style.h"

using sandbox::Stand;
namespace l4 = sandbox_lab4;

namespace {

std::unique_ptr<sandbox::SandboxSession> stand(Stand s) {
  sandbox::frame::Options o;
  o.stand = s;
  std::string err;
  return sandbox::frame::prepare(o, err);
}

// The image starts fully transparent, so whatever has alpha afterwards was drawn by the picture;
// painted() and the zero-alpha check in the HX711 test rely on that.
QImage render(sandbox::Board &board, bool dark = false, int w = 480) {
  l4::installLab7Pictures();
  const auto th = theme::buildTheme(dark ? theme::Brightness::dark : theme::Brightness::light);
  const int h = int(std::lround(w * l4::heightFactor(board.stand)));
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  l4::paintLab4Picture(p, QSizeF(w, h), board, L10n(Lang::en), th.scheme, dark);
  p.end();
  return img;
}

int painted(const QImage &img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) != 0;
  return n;
}

// Fractions are cut off, so 212.5 reads pixel column 212.
QRgb at(const QImage &img, double x, double y) { return img.pixel(int(x), int(y)); }

QRgb accentOf(Stand s) { return ui::sb::standLook(s, theme::Brightness::light).color; }

// Casting to a reference means a stand with another device type throws std::bad_cast instead of
// yielding a null pointer.
template <class T>
T &device(sandbox::SandboxSession &s) {
  return dynamic_cast<T &>(*s.board->ext);
}

}  // namespace

TEST(Lab7View, FourPicturesRenderOffscreenAtTheirHeights) {
  testApp();
  struct Case {
    Stand stand;
    int height;
  } cases[] = {{Stand::tm1637, 173}, {Stand::max7219, 173}, {Stand::hx711, 182}, {Stand::irNec, 182}};
  for (const Case &c : cases)
    for (bool dark : {false, true}) {
      auto s = stand(c.stand);
      ASSERT_TRUE(s);
      const QImage img = render(*s->board, dark);
      EXPECT_EQ(img.height(), c.height);
      // 480 * 30 is 14400 pixels, about a sixth of the picture: enough to tell a drawn picture
      // from a blank one.
      EXPECT_GT(painted(img), 480 * 30) << int(c.stand);
      const auto v = l4::lab7View(*s->board, L10n(Lang::ru), theme::buildTheme(theme::Brightness::light).scheme,
                                  dark, 1000);
      // The expected heights are whole pixels at width 480; half a pixel there grows to about 1.04
      // at width 1000, hence the tolerance of 2.
      EXPECT_NEAR(v.height, c.height / 480.0 * 1000, 2);
      EXPECT_FALSE(v.description.empty());
    }
}

TEST(Lab7View, TmDigitsColonAndTheOffState) {
  testApp();
  auto s = stand(Stand::tm1637);
  QImage img = render(*s->board);
  EXPECT_EQ(at(img, 318, 70), 0xFF2A1515u);       // colon unlit
  EXPECT_EQ(at(img, 271, 44), 0xFF2A1515u);       // digit 1, segment a unlit
  auto &d = device<sandbox::Tm1637Bench>(*s);
  // Bit 0 is segment a, bit 1 is b. 0x06 lights b and c ("1"); 0xDB is 0x5B ("2") plus the top
  // bit, which goes with the colon. The display reads 12:34.
  d.grid = {0x06, 0xDB, 0x4F, 0x66, 0, 0};
  d.displayOn = true;
  d.brightness = 7;
  img = render(*s->board);
  EXPECT_EQ(at(img, 318, 70), 0xFFFF3D2Eu);  // colon lit
  EXPECT_EQ(at(img, 271, 44), 0xFFFF3D2Eu);  // "2": segment a
  EXPECT_EQ(at(img, 205, 44), 0xFF2A1515u);  // "1": no segment a
  EXPECT_EQ(at(img, 228, 60), 0xFFFF3D2Eu);  // "1": segment b
}

TEST(Lab7View, MxDotsOpacityAndFourModules) {
  testApp();
  auto s = stand(Stand::max7219);
  QImage img = render(*s->board);
  EXPECT_EQ(at(img, 212.5, 46.5), 0xFF4A2A2Au);  // row 0, column 0 unlit
  auto &d = device<sandbox::Max7219Bench>(*s);
  // Register 1 is the first row, with 0x80 its leftmost dot. Register 12 leaves shutdown, 10 is
  // the intensity, and 11 set to 7 scans all eight rows.
  d.regs[0][1] = 0x80;
  d.regs[0][12] = 1;
  d.regs[0][10] = 15;
  d.regs[0][11] = 7;
  img = render(*s->board);
  EXPECT_EQ(at(img, 212.5, 46.5), 0xFFFF3B30u);  // intensity 15: opaque
  d.regs[0][10] = 0;
  img = render(*s->board);
  // Opacity ≈ 0.40 over the module's near-black: 0.40 · 255 + 0.60 · 20 in red.
  EXPECT_NEAR(qRed(at(img, 212.5, 46.5)), 0.4008 * 255 + 0.5992 * 20, 3);
  s->lab4.cfg->lab7.cascade = true;
  img = render(*s->board);
  // A module is 86.8 wide and the next starts 4 further on, so the samples fall at x = 98.5,
  // 189.3, 280.1 and 370.9, on the body beside the dots.
  const double side = 8 * 9.6 + 10;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(at(img, 96 + i * (side + 4) + 2.5, 74), 0xFF141414u) << i;
}

TEST(Lab7View, HxWeightFollowsTheScriptedStep) {
  testApp();
  auto s = stand(Stand::hx711);
  s->lab4.cfg->lab7.gramsStepAt = 2;
  QImage img = render(*s->board);
  EXPECT_EQ(qAlpha(at(img, 385, 100)), 0);
  // The clock runs at 72,000,000 ticks a second, so this is exactly 2 s: the step already counts
  // at its own instant.
  s->board->time = 2 * 72'000'000;
  img = render(*s->board);
  // Alpha is masked off, so only the colour is pinned, not the opacity.
  EXPECT_EQ(at(img, 385, 100) & 0xFFFFFF, accentOf(Stand::hx711) & 0xFFFFFF);
}

TEST(Lab7View, IrKeyLitFor200msAndTheDrawnRemoteTaps) {
  testApp();
  auto s = stand(Stand::irNec);
  auto &d = device<sandbox::IrNecBench>(*s);
  EXPECT_EQ(at(render(*s->board), 357.5, 39.5), 0xFF424242u);
  d.tap(0);
  s->board->advanceTo(s->board->time + 144'000);  // the frame begins 2 ms after the tap
  // 72,000 ticks are 1 ms into the frame; the 14,400,000 below are exactly 200 ms, when the key is
  // already dark again.
  s->board->time = d.lastFrameAt + 72'000;
  EXPECT_EQ(at(render(*s->board), 357.5, 39.5), accentOf(Stand::irNec));
  s->board->time = d.lastFrameAt + 14'400'000;
  EXPECT_EQ(at(render(*s->board), 357.5, 39.5), 0xFF424242u);

  // A click on the drawn "PLAY" (key 5) of a 240-wide picture.
  auto s2 = stand(Stand::irNec);
  l4::installLab7Pictures();
  l4::Lab4View view(*s2->board, L10n(Lang::en));
  view.resize(240, view.heightForWidth(240));
  view.show();
  // Keys sit three to a row, 25 apart across and 18 down, so key 5 is column 2 of row 1. Halved
  // for the 240-wide view, the click lands at (208, 31).
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint((366 + 2 * 25) / 2, (44 + 18) / 2));
  auto &d2 = device<sandbox::IrNecBench>(*s2);
  EXPECT_EQ(d2.frames, 0);  // sent once the board gets there
  s2->board->advanceTo(s2->board->time + 144'000);
  EXPECT_EQ(d2.frames, 1);
  EXPECT_EQ(d2.lastKey, 5);
}

TEST(Lab7Panel, RemoteKeysTapThroughTheSetPathAndLight) {
  testApp();
  auto s = stand(Stand::irNec);
  int changed = 0;
  l4::Lab4Panel panel(s->lab4, *s->board, s->scope, L10n(Lang::en), [&] { ++changed; },
                      [](const std::string &) { return std::function<void()>(); }, std::nullopt);
  panel.resize(420, 1200);
  auto keys = panel.findChildren<QPushButton *>("lab7Key");
  // Buttons come back in child order, so the index here is taken as the key number; lastKey below
  // confirms it for key 0.
  ASSERT_EQ(keys.size(), 21);
  EXPECT_EQ(keys[0]->text(), QStringLiteral("CH-"));
  keys[0]->click();
  auto &d = device<sandbox::IrNecBench>(*s);
  EXPECT_EQ(d.frames, 0);  // sent once the board gets there
  s->board->advanceTo(s->board->time + 144'000);
  EXPECT_EQ(d.frames, 1);
  EXPECT_EQ(d.lastKey, 0);
  // Counted after the board has advanced: the click reports one change and sending the frame adds
  // none.
  EXPECT_EQ(changed, 1);
  panel.refresh();
  auto *section = panel.findChild<l4::Lab4Section *>("lab7Section");
  ASSERT_TRUE(section);
  const auto looks = Lab7Panels::remoteKeys(section);
  ASSERT_EQ(looks.size(), 21u);
  EXPECT_TRUE(looks[0].lit);
  EXPECT_FALSE(looks[1].lit);
  // One trace of the receiver output after the frame.
  EXPECT_EQ(panel.findChildren<QWidget *>("lab7Trace").size(), 1);
}

TEST(Lab7Panel, MassSliderStoresWholeTens) {
  testApp();
  auto s = stand(Stand::hx711);
  l4::Lab4Panel panel(s->lab4, *s->board, s->scope, L10n(Lang::ru), [] {}, {}, std::nullopt);
  panel.resize(420, 1200);
  auto *slider = panel.findChild<kit::ValueSlider *>("lab7Slider");
  ASSERT_TRUE(slider);
  // setValue emits the slider's change signal just as a drag does, so the handler that stores the
  // grams runs without mouse events.
  slider->slider()->setValue(123);  // step 123 of 500 → 1230 g
  EXPECT_EQ(s->lab4.cfg->lab7.grams, 1230);
  panel.refresh();
  EXPECT_EQ(panel.findChild<QLabel *>("lab7SliderValue")->text(), QStringLiteral("1230 г"));
}
