// The analog stand on the sandbox screen: panel and picture offscreen, a slider drag that
// survives a frame, literal texts, and the schematic's and plot's paint.
#include "ui/analog/analog_panel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QTest>

#include "../ui/qt_main.h"
#include "analog/analog_bench.h"
#include "base/prefs.h"
#include "board/board.h"
#include "sandbox/panels/analog_panel.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/session.h"
#include "ui/analog/analog_view.h"
#include "ui/kit/controls.h"
#include "ui/sandbox/sandbox_screen.h"
#include "ui/theme/style.h"

using sandbox::Stand;
namespace an = sandbox_analog;

namespace {

// Counts the pixels in r whose alpha is not zero, so it shows that something was drawn only if the
// image started out transparent. QRect's right() and bottom() are the last column and row inside
// the rectangle, hence <= in both loops. r must lie within img.
int painted(const QImage &img, QRect r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qAlpha(img.pixel(x, y)) != 0;
  return n;
}

// Loads an_rc_low on a screen of the size, runs it a few frames and checks the card.
void rcLowOn(int w, int h, Lang lang) {
  base::MemoryPrefStore prefs;
  ui::sb::SandboxScreen screen(&prefs, lang, false);
  screen.resize(w, h);
  screen.show();
  screen.setStand(Stand::analog);
  const sandbox::SandboxExample *ex = sandbox::findExample("an_rc_low");
  // A failed ASSERT returns from this helper only; the calling test still goes on to its next
  // window size.
  ASSERT_TRUE(ex);
  screen.loadExample(*ex);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  ASSERT_TRUE(screen.analogPanel());
  ASSERT_TRUE(screen.analogView());
  screen.runClicked();
  int64_t clock = 0;
  for (int i = 0; i < 12; ++i) {
    // frame() is given the running total, not the step: 16'700, 33'400 and so on up to 200'400 on
    // the twelfth pass.
    clock += 16'700;
    screen.frame(clock);
  }
  QApplication::processEvents();
  auto *panel = screen.analogPanel();
  // About ×0.707 at −45° at the generator frequency, in the language of the screen.
  bool atGen = false;
  // The match is on the exact string, including the two spaces, the ASCII hyphen as minus and the
  // decimal comma in Russian.
  for (const an::Row &r : panel->rows())
    if (r.style == an::Style::line && r.value == (lang == Lang::ru ? "×0,707  -45,0°" : "×0.707  -45.0°")) atGen = true;
  EXPECT_TRUE(atGen) << w;
  auto *view = screen.analogView();
  EXPECT_TRUE(view->bodeBox()->isVisible());
  const double cw = view->width();
  // The schematic keeps a 480:300 shape, so a view 960 wide gives a height of 600. The tolerance
  // of 1 absorbs rounding to whole pixels.
  EXPECT_NEAR(view->schemeBox()->height(), cw * 300 / 480, 1);
  EXPECT_NEAR(view->bodeBox()->height(), an::bodeHeight(cw), 1);
  const QImage img = view->grab().toImage();
  // The threshold scales with the width: the painted area must exceed the equivalent of twenty
  // full pixel rows.
  EXPECT_GT(painted(img, QRect(0, 0, img.width(), img.height())), img.width() * 20);
}

}  // namespace

TEST(AnalogPanelUi, RcLowOffscreenWideAndNarrow) {
  testApp();
  rcLowOn(1280, 720, Lang::en);
  rcLowOn(899, 720, Lang::ru);
}

TEST(AnalogPanelUi, SliderDragSurvivesAFrame) {
  testApp();
  base::MemoryPrefStore prefs;
  ui::sb::SandboxScreen screen(&prefs, Lang::en, false);
  screen.resize(1280, 720);
  screen.show();
  screen.setStand(Stand::analog);
  const sandbox::SandboxExample *ex = sandbox::findExample("an_rc_low");
  ASSERT_TRUE(ex);
  screen.loadExample(*ex);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  auto *panel = screen.analogPanel();
  ASSERT_TRUE(panel);
  auto *slider = panel->findChild<kit::ValueSlider *>("anSlider");
  ASSERT_TRUE(slider);
  // Marks the slider as held without any mouse events, so the setValue() calls below act as moves
  // within one drag.
  slider->slider()->setSliderDown(true);
  slider->slider()->setValue(5);
  EXPECT_EQ(screen.session().analog.fRi(), 5);
  screen.runClicked();
  screen.frame(16'700);
  screen.frame(33'400);
  // The same panel and slider, still held, still at the dragged value.
  EXPECT_EQ(screen.analogPanel(), panel);
  EXPECT_EQ(panel->findChild<kit::ValueSlider *>("anSlider"), slider);
  EXPECT_TRUE(slider->slider()->isSliderDown());
  EXPECT_EQ(slider->slider()->value(), 5);
  EXPECT_EQ(panel->findChild<QLabel *>("anSliderValue")->text(), QStringLiteral("470 Ω"));
  // A further move after the frames shows that the held slider still writes to the session.
  slider->slider()->setValue(6);
  EXPECT_EQ(screen.session().analog.fRi(), 6);
  slider->slider()->setSliderDown(false);
}

TEST(AnalogPanelUi, TextsWithAngleBracketsStayLiteral) {
  testApp();
  sandbox::SignalGen gen;
  sandbox::AnalogBench bench(gen);
  sandbox::Scope scope;
  sandbox::Board board(gen, Stand::analog);
  bench.attach(board, scope);
  an::AnalogPanel panel(bench, scope, board, L10n(Lang::en), [] {});
  // Every plain text of the panel is set as plain text.
  for (QLabel *l : panel.findChildren<QLabel *>())
    if (l->textFormat() != Qt::RichText) {
      EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    }
}

TEST(AnalogPanelUi, PicturesPaintInBothThemes) {
  testApp();
  sandbox::SignalGen gen;
  sandbox::AnalogBench bench(gen);
  gen.channels[0].on = true;
  gen.channels[0].freq = 1000;
  for (bool dark : {false, true})
    for (int m = 0; m < sandbox::kAnModeCount; ++m) {
      bench.mode = static_cast<sandbox::AnMode>(m);
      const auto th = theme::buildTheme(dark ? theme::Brightness::dark : theme::Brightness::light);
      QImage img(480, 300, QImage::Format_ARGB32);
      // A new QImage has undefined contents, and painted() relies on untouched pixels having zero
      // alpha.
      img.fill(Qt::transparent);
      {
        // The inner block destroys the painter, which ends painting before img is read below.
        QPainter p(&img);
        an::SchemePainter sp(bench, L10n(Lang::en), th.scheme, dark, {200, 203});
        sp.paint(p, QSizeF(480, 300));
        // Checked after paint() and while sp is still in scope, since spots belongs to the painter
        // object.
        EXPECT_FALSE(sp.spots.empty());
      }
      // The image has 480 × 300 = 144,000 pixels, so 2000 is roughly 1.4% of it.
      EXPECT_GT(painted(img, img.rect()), 2000) << m;
      if (bench.group() == sandbox::AnGroup::filter) {
        QImage bode(480, 278, QImage::Format_ARGB32);
        bode.fill(Qt::transparent);
        // Declared after bode, so it is destroyed first; a QPainter must not outlive the image it
        // paints on.
        QPainter p(&bode);
        an::BodePainter bp(bench, L10n(Lang::ru), th.scheme, dark);
        bp.paint(p, QSizeF(480, 278));
        EXPECT_EQ(bp.width, 480);
      }
    }
}
