/*
 * Checks that clicks on the signal generator's controls change the channel settings, and that each
 * choice brings up the right knobs, texts and preview curve. The fixture's tests set channel
 * fields, build the panel, act on controls found by their label and read the same SignalGen back.
 * A field written directly after the build is followed by refresh() before the buttons that depend
 * on it are checked. The tests at the end need no fixture: they look at the preview points, the
 * summary box and the fonts under the application's style sheet.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "../ui/qt_main.h"
#include "board/board.h"
#include "board/signal_gen.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/theme/style.h"
#include "board/scope.h"
#include "ui/sandbox/gen_panel.h"
#include "ui/sandbox/scope_controls.h"
#include "ui/sandbox/scope_keys.h"
#include "ui/sandbox/scope_kit.h"

using sandbox::GenChannel;
using sandbox::GenMode;
using sandbox::GenWave;
using ui::sb::GenChannelView;
using ui::sb::Knob;

namespace {

class GenPanelTest : public ::testing::Test {
 protected:
  // The application object has to exist before any widget. The board time is an odd, recognisable
  // value, so that a trigger or gate time equal to it must have come from the board's clock.
  GenPanelTest() {
    testApp();
    board.time = 123'456;
  }
  // Called by each test after it has set its starting values. The callback counts the changes the
  // panel reports; direct writes to a channel don't count.
  void build() { panel = std::make_unique<ui::sb::GeneratorPanel>(gen, board, Lang::en, [this] { ++changes; }); }
  GenChannel &ch(int i = 0) { return gen.channels[static_cast<size_t>(i)]; }
  GenChannelView *view(int i = 0) { return panel->channel(i); }
  // Null when the channel doesn't show a knob of that label, which the tests use to check for
  // absence. minus() and plus() dereference the result, so they need a knob that is shown.
  Knob *knob(const char *label, int i = 0) { return view(i)->knob(QString::fromUtf8(label)); }
  void minus(const char *label, int i = 0) { knob(label, i)->minus()->click(); }
  void plus(const char *label, int i = 0) { knob(label, i)->plus()->click(); }
  // Finds a row of cells by the label of its first cell, whichever cell is selected; index counts
  // from 0. The mode row is thus "Cont", with 1 for modulation and 3 for burst.
  void pick(const char *firstLabel, int index, int i = 0) {
    view(i)->seg(QString::fromUtf8(firstLabel))->cell(index)->click();
  }

  // Members are destroyed in reverse order, so the panel goes first, while the generator and the
  // board it was built on still exist. Keep it last.
  sandbox::SignalGen gen;
  sandbox::Board board{gen, sandbox::Stand::scope};
  int changes = 0;
  std::unique_ptr<ui::sb::GeneratorPanel> panel;
};

}  // namespace

TEST_F(GenPanelTest, AmplitudeAndOffsetStepOnHundredths) {
  ch().amp = 0.15;
  ch().offset = 1.65;
  build();
  minus("Ampl");
  EXPECT_DOUBLE_EQ(ch().amp, 0.05);
  EXPECT_EQ(knob("Ampl")->value(), "0.05Vpp");
  // The step is 0.1, so 0.05 has no room for another one down. The same holds for 0.1 below, where
  // a full step would leave an amplitude of 0.
  EXPECT_FALSE(knob("Ampl")->minus()->isEnabled());
  EXPECT_TRUE(knob("Ampl")->plus()->isEnabled());
  plus("Ampl");
  EXPECT_DOUBLE_EQ(ch().amp, 0.15);
  ch().amp = 0.1;
  view()->refresh();
  EXPECT_FALSE(knob("Ampl")->minus()->isEnabled());

  plus("Offset");
  // The offset steps by 0.05 and is compared exactly, so rounding errors must not pile up: 40
  // steps down from 1.75 give 1.75 - 2 = -0.25.
  EXPECT_EQ(ch().offset, 1.7);
  plus("Offset");
  EXPECT_EQ(ch().offset, 1.75);
  EXPECT_EQ(knob("Offset")->value(), "1.75V");
  for (int i = 0; i < 40; ++i) minus("Offset");
  EXPECT_EQ(ch().offset, -0.25);  // no lower limit
  // One amplitude step each way, two offset steps up and 40 down: 44. Neither refresh() nor a
  // disabled button adds to it.
  EXPECT_EQ(changes, 44);
}

TEST_F(GenPanelTest, DutyAndPhaseStopExactlyAtTheirLimits) {
  // The Duty knob is shown for Square only, so this test relies on that being a new channel's
  // wave. A duty of 3 lies below the knob's limit of 5: it can be raised but not lowered.
  ch().duty = 3;  // as a preset may set it
  build();
  EXPECT_FALSE(knob("Duty")->minus()->isEnabled());
  EXPECT_TRUE(knob("Duty")->plus()->isEnabled());
  // The loops below click until the button is disabled, so they end only if the knob stops at its
  // limit.
  ch().duty = 50;
  view()->refresh();
  while (knob("Duty")->minus()->isEnabled()) minus("Duty");
  EXPECT_EQ(ch().duty, 5);
  while (knob("Duty")->plus()->isEnabled()) plus("Duty");
  EXPECT_EQ(ch().duty, 95);
  EXPECT_EQ(knob("Duty")->value(), "95%");

  while (knob("Phase")->minus()->isEnabled()) minus("Phase");
  EXPECT_EQ(ch().phase, -360);
  EXPECT_EQ(knob("Phase")->value(), "-360°");
  while (knob("Phase")->plus()->isEnabled()) plus("Phase");
  EXPECT_EQ(ch().phase, 360);
}

TEST_F(GenPanelTest, ControlsShownByWave) {
  build();
  struct Row {
    int wave;
    bool duty, width, symmetry, phase;
  };
  // The wave's cell index, then whether Duty, Width, Symmetry and Phase are shown. The last wave
  // has none of the four.
  const Row rows[] = {{0, false, false, false, true},
                      {1, true, false, false, true},
                      {2, false, false, true, true},
                      {3, false, true, false, true},
                      {4, false, false, false, false}};
  for (const Row &r : rows) {
    pick("Sine", r.wave);
    EXPECT_EQ(knob("Duty") != nullptr, r.duty) << r.wave;
    EXPECT_EQ(knob("Width") != nullptr, r.width) << r.wave;
    EXPECT_EQ(knob("Symmetry") != nullptr, r.symmetry) << r.wave;
    EXPECT_EQ(knob("Phase") != nullptr, r.phase) << r.wave;
  }
  // Gated bursts call the phase the start phase.
  pick("Sine", 0);
  pick("Cont", 3);
  pick("NCycle", 1);
  EXPECT_EQ(knob("Phase"), nullptr);
  ASSERT_NE(knob("Start Phase"), nullptr);
}

TEST_F(GenPanelTest, PwmOnlyWithPulseAndFallsBackToAm) {
  build();
  pick("Cont", 1);  // Mod
  EXPECT_EQ(view()->seg("AM")->count(), 2);
  pick("Sine", 3);  // Pulse
  ASSERT_EQ(view()->seg("AM")->count(), 3);
  pick("AM", 2);
  EXPECT_EQ(ch().modType, sandbox::ModType::pwm);
  ASSERT_NE(knob("Duty Dev"), nullptr);
  ASSERT_NE(knob("PWM Freq"), nullptr);
  pick("Sine", 1);  // Square
  // PWM is no longer on offer after leaving Pulse, so the channel itself must change its type, not
  // just the row of cells; the knobs then follow the new type.
  EXPECT_EQ(ch().modType, sandbox::ModType::am);
  EXPECT_EQ(view()->seg("AM")->count(), 2);
  ASSERT_NE(knob("AM Freq"), nullptr);
  ASSERT_NE(knob("Depth"), nullptr);
}

TEST_F(GenPanelTest, FmDeviationMayNotPassTheCarrier) {
  ch().mode = GenMode::mod;
  ch().modType = sandbox::ModType::fm;
  ch().freq = 1000;
  ch().fmDev = 500;
  build();
  EXPECT_TRUE(knob("Freq Dev")->plus()->isEnabled());
  plus("Freq Dev");
  // A deviation equal to the carrier is still allowed: 500 goes to 1000 at a carrier of 1000, and
  // only the next step is barred.
  EXPECT_EQ(ch().fmDev, 1000);
  EXPECT_FALSE(knob("Freq Dev")->plus()->isEnabled());
  EXPECT_EQ(knob("FM Freq")->value(), "100Hz");
}

TEST_F(GenPanelTest, FreqKnobRetunesAndAlignPhaseZeroesOnlyOffsets) {
  ch(0).phase = 90;
  build();
  plus("Freq");
  EXPECT_EQ(ch(0).freq, 2000);
  // Turning the frequency also shifts the channel's phase offset. This gives the align button
  // something to clear, while the Phase setting of 90 must survive it.
  EXPECT_NEAR(ch(0).phaseOffset, 0.381966, 1e-12);
  EXPECT_EQ(knob("Freq")->value(), "2kHz");
  ch(1).phaseOffset = 0.7;
  const int before = changes;
  panel->alignButton()->click();
  // Aligning clears both channels but reports a single change.
  EXPECT_EQ(changes, before + 1);
  EXPECT_EQ(ch(0).phaseOffset, 0);
  EXPECT_EQ(ch(1).phaseOffset, 0);
  EXPECT_EQ(ch(0).phase, 90);
  // Two continuous channels of equal frequency now differ by their Phase settings alone.
  ch(1).wave = ch(0).wave = GenWave::sine;
  ch(1).freq = ch(0).freq;
  ch(1).phase = 0;
  // Channel 0 is 90° ahead, so it has at t the value channel 1 reaches a quarter of a cycle later,
  // which is 9000 time units at 2000 Hz.
  for (double t : {0.0, 1234.0, 50'000.0}) EXPECT_NEAR(ch(0).shapeAt(t), ch(1).shapeAt(t + 9000), 1e-9) << t;
}

TEST_F(GenPanelTest, SweepHidesFreqAndMayRunDownwards) {
  ch().mode = GenMode::sweep;
  ch().wave = GenWave::sine;
  ch().sweepStart = 5000;
  ch().sweepStop = 100;
  build();
  EXPECT_EQ(knob("Freq"), nullptr);
  ASSERT_NE(knob("Start"), nullptr);
  ASSERT_NE(knob("Stop"), nullptr);
  EXPECT_EQ(knob("Sweep")->value(), "1s");
  // The preview falls from 24 to 4 Hz: more sign changes early than late.
  const auto pts = view()->preview()->points();
  ASSERT_EQ(pts.size(), 401u);
  const double mid = view()->preview()->height() / 2.0;
  // Counts how often the curve crosses the middle height between neighbouring points of [a, b).
  // The second range has 200 pairs against 199 in the first, so the uneven split can't favour the
  // expected result.
  auto changesIn = [&](size_t a, size_t b) {
    int n = 0;
    for (size_t i = a + 1; i < b; ++i) n += (pts[i - 1].y() < mid) != (pts[i].y() < mid);
    return n;
  };
  EXPECT_GT(changesIn(0, 200), changesIn(200, 401));
}

TEST_F(GenPanelTest, BurstControls) {
  ch().mode = GenMode::burst;
  ch().burstCycles = 2;
  build();
  minus("Cycles");
  EXPECT_EQ(ch().burstCycles, 1);
  EXPECT_FALSE(knob("Cycles")->minus()->isEnabled());
  for (int i = 0; i < 200; ++i) plus("Cycles");
  EXPECT_EQ(ch().burstCycles, 201);

  pick("Internal", 1);  // Manual
  EXPECT_EQ(knob("Burst Period"), nullptr);
  // isHidden() tells whether the button itself was hidden. isVisible() would be false in any case,
  // as the panel is never shown.
  ASSERT_FALSE(view()->triggerButton()->isHidden());
  EXPECT_FALSE(view()->triggerButton()->isEnabled());  // output off
  // click() does nothing on a disabled button, so the output has to be on before the trigger is
  // pressed.
  view()->outputButton()->click();
  EXPECT_TRUE(ch().on);
  EXPECT_EQ(view()->outputButton()->text(), "Output ON");
  view()->triggerButton()->click();
  ASSERT_TRUE(ch().trigAt.has_value());
  EXPECT_EQ(*ch().trigAt, 123'456);

  // The gate works whether the output is on or not.
  view()->outputButton()->click();
  pick("NCycle", 1);
  ASSERT_FALSE(view()->gateButton()->isHidden());
  EXPECT_EQ(view()->gateButton()->text(), "Gate: closed");
  view()->gateButton()->click();
  EXPECT_TRUE(ch().gateOpen);
  EXPECT_EQ(view()->gateButton()->text(), "Gate: open");
  ASSERT_EQ(ch().gateTimes.size(), 1u);
  EXPECT_EQ(ch().gateTimes[0], 123'456);
}

TEST(GenPreview, BurstDrawsTheContinuousWaveAndIgnoresLevels) {
  testApp();
  GenChannel cont;
  cont.wave = GenWave::sine;
  cont.amp = 0.4;
  cont.offset = 3;
  GenChannel burst = cont;
  burst.mode = GenMode::burst;
  burst.burstCycles = 1;
  const auto a = ui::sb::wavePreviewPoints(cont, 64, 22);
  const auto b = ui::sb::wavePreviewPoints(burst, 64, 22);
  ASSERT_EQ(a.size(), 121u);
  ASSERT_EQ(a.size(), b.size());
  // Both start at the opposite edge, so that the first point replaces them. y grows downwards,
  // which makes the smallest y the crest.
  double top = 22, bottom = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_DOUBLE_EQ(a[i].y(), b[i].y()) << i;
    top = std::min(top, a[i].y());
    bottom = std::max(bottom, a[i].y());
  }
  // Drawn at full height whatever amplitude and offset the channel has.
  EXPECT_NEAR(top, 2, 0.05);
  EXPECT_NEAR(bottom, 20, 0.05);
  EXPECT_DOUBLE_EQ(a.front().x(), 0);
  EXPECT_DOUBLE_EQ(a.back().x(), 64);
}

TEST(GenSummary, TextsAndOpening) {
  testApp();
  sandbox::SignalGen gen;
  gen.channels[0].on = true;
  gen.channels[0].wave = GenWave::square;
  gen.channels[0].freq = 1000;
  gen.channels[1].on = false;
  EXPECT_EQ(ui::sb::genSummaryText(gen.channels[0], 0), "CH1 Square 1kHz → PB0");
  EXPECT_EQ(ui::sb::genSummaryText(gen.channels[1], 1), "CH2 OFF");
  gen.channels[1].on = true;
  gen.channels[1].wave = GenWave::pulse;
  gen.channels[1].freq = 1500;
  gen.channels[1].mode = GenMode::sweep;  // the summary shows freq whatever the mode
  EXPECT_EQ(ui::sb::genSummaryText(gen.channels[1], 1), "CH2 Pulse 1.5kHz → PB1");

  int opened = 0;
  ui::sb::GenSummary s(gen, Lang::ru, [&] { ++opened; });
  s.resize(600, 80);
  EXPECT_EQ(s.setUp()->text(), "Настроить");
  // Only the button's text is translated; the wave's name stays English in the Russian view.
  EXPECT_TRUE(s.line(0)->text().contains("Square 1kHz → PB0"));
  s.setUp()->click();
  QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(5, 5));
  // The button and a click on the box's own area each open the panel exactly once.
  EXPECT_EQ(opened, 2);
}

// The application's style sheet sets every widget's font; the knobs' icons and values,
// the badges and the readout keep their own.
TEST(ScopeGenFonts, KeptUnderTheAppStyleSheet) {
  testApp();
  qApp->setStyleSheet(theme::styleSheetFor(theme::current(), 1.0));
  {
    sandbox::SignalGen gen;
    sandbox::Board board(gen, sandbox::Stand::scope);
    ui::sb::GeneratorPanel panel(gen, board, Lang::en, [] {});
    Knob *k = panel.channel(0)->knob("Ampl");
    ASSERT_NE(k, nullptr);
    // Style sheet fonts are applied when a widget is polished, normally on first show. Nothing is
    // shown here, so polishing is forced; otherwise the fonts would be read before the sheet could
    // override them.
    panel.ensurePolished();
    for (QWidget *w : panel.findChildren<QWidget *>()) w->ensurePolished();
    EXPECT_EQ(k->minus()->font().family(), kit::iconFamily());
    QLabel *value = nullptr;
    for (QLabel *l : k->findChildren<QLabel *>())
      if (l->text() == k->value()) value = l;
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->font().family().toStdString(), theme::kMonoFamily);
    bool iconKept = false;
    for (QLabel *l : panel.findChildren<QLabel *>())
      if (l->text() == kit::iconGlyph("waves")) iconKept = l->font().family() == kit::iconFamily();
    EXPECT_TRUE(iconKept);

    sandbox::Scope scope;
    ui::sb::ScopeMeasureView meas(scope);
    ui::sb::ScopeControls controls(scope, board, Lang::en, [] {});
    meas.reading(0, 0)->ensurePolished();
    controls.probeBox(0)->ensurePolished();
    EXPECT_EQ(meas.reading(0, 0)->font().family().toStdString(), theme::kMonoFamily);
    EXPECT_EQ(controls.probeBox(0)->font().family().toStdString(), theme::kMonoFamily);
  }
  // The sheet belongs to the shared application, so it is removed for the tests that run later,
  // after the widgets above are gone.
  qApp->setStyleSheet(QString());
}
