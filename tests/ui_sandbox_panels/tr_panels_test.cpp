// The amplifier and two-transistor side panels drawn offscreen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QSlider>

#include "../ui/qt_main.h"
#include "analog/tr_amp.h"
#include "analog/two_tr.h"
#include "board/board.h"
#include "board/scope.h"
#include "ui/analog/tr_panels.h"

using namespace sandbox;
using sandbox_analog_ui::TrAmpPanel;
using sandbox_analog_ui::TwoTrPanel;

namespace {

bool anyLabelHas(QWidget *w, const QString &text) {
  for (QLabel *l : w->findChildren<QLabel *>())
    if (l->text().contains(text)) return true;
  return false;
}

}  // namespace

TEST(TrPanels, AmplifierRendersInBothLanguages) {
  testApp();
  for (Lang lang : {Lang::en, Lang::ru}) {
    SignalGen gen;
    TrAmp amp{gen};
    Scope scope;
    Board board{gen, Stand::trAmp};
    amp.attach(board, scope);
    gen.channels[0].on = true;
    board.time = 72000 * 40;
    int changes = 0;
    TrAmpPanel panel(amp, scope, board, L10n(lang), [&] { ++changes; });
    panel.resize(420, 700);
    panel.show();
    EXPECT_FALSE(panel.grab().isNull());
    EXPECT_TRUE(anyLabelHas(&panel, lang == Lang::ru ? "Рабочая точка" : "Q point"));
    ASSERT_NE(panel.bars(), nullptr);
    EXPECT_TRUE(panel.bars()->toolTip().startsWith(lang == Lang::ru ? "Гармоники выхода: H2 " : "Output harmonics: H2 "));
  }
}

TEST(TrPanels, BiasDragSurvivesFrames) {
  testApp();
  SignalGen gen;
  TrAmp amp{gen};
  Scope scope;
  Board board{gen, Stand::trAmp};
  amp.attach(board, scope);
  int changes = 0;
  TrAmpPanel panel(amp, scope, board, L10n(Lang::en), [&] { ++changes; });
  QSlider *slider = panel.biasSlider();
  ASSERT_NE(slider, nullptr);
  slider->setSliderDown(true);
  slider->setValue(300);
  EXPECT_EQ(changes, 1);
  EXPECT_NEAR(amp.bias(), 0.3, 1e-9);
  // Frames of a run refresh the panel; the slider under the finger stays the same widget.
  for (int i = 1; i <= 3; ++i) {
    board.time = 72000 * 16 * i;
    panel.refresh();
  }
  EXPECT_EQ(panel.biasSlider(), slider);
  EXPECT_EQ(slider->value(), 300);
  slider->setValue(500);
  EXPECT_NEAR(amp.bias(), 0.5, 1e-9);
  slider->setSliderDown(false);
}

TEST(TrPanels, TwoTransistorsRenderInBothLanguages) {
  testApp();
  for (Lang lang : {Lang::en, Lang::ru}) {
    SignalGen gen;
    TwoTr two{gen};
    Scope scope;
    Board board{gen, Stand::twoTr};
    two.attach(board, scope);
    two.mode = TwoTrMode::diffPair;
    two.changed();
    TwoTrPanel panel(two, scope, board, L10n(lang), [] {});
    panel.resize(420, 700);
    panel.show();
    EXPECT_FALSE(panel.grab().isNull());
    EXPECT_TRUE(anyLabelHas(&panel, lang == Lang::ru ? "КОСС" : "CMRR"));
  }
}
