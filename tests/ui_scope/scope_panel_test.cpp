/*
 * Exercises the oscilloscope panel's key row, control knobs, measurement view and readout texts
 * against a plain Scope object. The tests work in two directions: they change the Scope directly
 * and call refresh() so that a widget reads it again, or they click a widget's button and look at
 * what the Scope became. A direct change shows up in a widget only after refresh(), so the order
 * of those two steps matters. Clicks also report through a callback, which the fixture counts in
 * `changes`.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "../ui/qt_main.h"
#include "board/board.h"
#include "board/scope.h"
#include "ui/kit/controls.h"
#include "ui/sandbox/scope_controls.h"
#include "ui/sandbox/scope_keys.h"
#include "ui/sandbox/scope_kit.h"
#include "ui/theme/style.h"

using sandbox::Scope;
using sandbox::ScopeTrace;
using ui::sb::Knob;

namespace {

// GoogleTest builds a new fixture for each test, so the scope starts from its defaults and
// `changes` from 0. Widgets are made inside the test bodies, after the constructor has run
// testApp(), and they are destroyed before the members they refer to.
class ScopeViewTest : public ::testing::Test {
 protected:
  ScopeViewTest() {
    testApp();
    // Not zero, so that the armAt checks mean something: the tests stop the scope with runStop(0),
    // and an armAt of 720'000 after a click can then only come from the board's clock.
    board.time = 720'000;
  }
  sandbox::SignalGen gen;
  // Must stay below `gen`: members are initialised in declaration order, and the board is
  // constructed from the generator.
  sandbox::Board board{gen, sandbox::Stand::scope};
  Scope scope;
  int changes = 0;
  std::function<void()> counter() {
    return [this] { ++changes; };
  }
};

// Lays the bytes back to back, 100 time units each, so the second one runs from 100 to 200. The
// flag beside each value says whether it was received properly; the readout shows a question mark
// for false. The longest list used here, 49 bytes, ends at 4900, well inside the span.
std::shared_ptr<ScopeTrace> traceWithUart(const std::vector<std::pair<int, bool>> &bytes) {
  auto t = std::make_shared<ScopeTrace>();
  t->span = 1e6;
  double at = 0;
  for (auto [v, ok] : bytes) {
    t->uart.push_back({at, at + 100, v, ok});
    at += 100;
  }
  return t;
}

}  // namespace

TEST_F(ScopeViewTest, KeysRunStopSingleForceCursor) {
  ui::sb::ScopeKeys keys(scope, board, Lang::en, counter());
  EXPECT_EQ(keys.settings(), nullptr);  // the full bench has no settings button
  // Stops the scope behind the widget's back, so the red stop colour can be expected only after
  // refresh(). The later click needs no refresh() from the test: the keys restyle themselves.
  scope.runStop(0);
  keys.refresh();
  EXPECT_FALSE(scope.running);
  EXPECT_TRUE(keys.runStop()->styleSheet().contains("#e53935", Qt::CaseInsensitive));
  keys.runStop()->click();
  EXPECT_TRUE(scope.running);
  EXPECT_EQ(scope.armAt, 720'000);
  EXPECT_TRUE(keys.runStop()->styleSheet().contains("#2ecc71", Qt::CaseInsensitive));

  EXPECT_TRUE(keys.single()->styleSheet().contains("rgba"));  // dim unless Single
  keys.single()->click();
  EXPECT_EQ(scope.mode, sandbox::TrigMode::single);
  EXPECT_TRUE(scope.running);
  EXPECT_EQ(scope.status, sandbox::ScopeStatus::wait);
  EXPECT_FALSE(keys.single()->styleSheet().contains("rgba"));

  scope.runStop(0);  // stopped: FORCE takes nothing but still reports
  // Keeps the pointer, so the check after FORCE asks whether the very same trace object is still
  // in place, not whether a new one has equal contents.
  const auto before = scope.trace;
  keys.force()->click();
  EXPECT_EQ(scope.trace, before);
  keys.cursor()->click();
  EXPECT_TRUE(scope.cursors);
  // One report each for the Run/Stop, Single, Force and Cursor clicks. The direct runStop() calls
  // and refresh() add nothing.
  EXPECT_EQ(changes, 4);

  int opened = 0;
  // The extra callback is what brings the settings button into being; the row built without it
  // returned null above. The click goes to this callback, counted apart from `changes`.
  ui::sb::ScopeKeys compact(scope, board, Lang::ru, counter(), [&] { ++opened; });
  ASSERT_NE(compact.settings(), nullptr);
  EXPECT_EQ(compact.settings()->text(), "Все настройки");
  compact.settings()->click();
  EXPECT_EQ(opened, 1);
}

// The keys are styled again only when what they show moves: the scope's state or the
// text scale; frames that leave both leave the style sheets as they are.
TEST_F(ScopeViewTest, KeysRestyleOnlyOnAChange) {
  // Theme and scale are global, so they are saved here and put back below for the tests that
  // follow. The checks in between are EXPECTs, which do not leave the test early and skip the
  // restoring.
  const theme::Theme theme = theme::current();
  const double scale = theme::currentScale();
  ui::sb::ScopeKeys keys(scope, board, Lang::en, counter());
  keys.refresh();
  const QString sheet = keys.force()->styleSheet();
  const QString px = QStringLiteral("font-size: %1px").arg(theme::scaled(12.5, scale));
  EXPECT_TRUE(sheet.contains(px)) << sheet.toStdString();
  keys.refresh();
  EXPECT_EQ(keys.force()->styleSheet(), sheet);
  theme::setCurrent(theme, scale * 1.5);
  keys.refresh();
  const QString bigger = QStringLiteral("font-size: %1px").arg(theme::scaled(12.5, scale * 1.5));
  EXPECT_TRUE(keys.force()->styleSheet().contains(bigger)) << keys.force()->styleSheet().toStdString();
  theme::setCurrent(theme, scale);
  keys.refresh();
  EXPECT_TRUE(keys.force()->styleSheet().contains(px));
  scope.cursors = !scope.cursors;
  // Read after the flag is flipped but before refresh(), so it is still the old style that the new
  // one is compared with.
  const QString cursorSheet = keys.cursor()->styleSheet();
  keys.refresh();
  EXPECT_NE(keys.cursor()->styleSheet(), cursorSheet);
}

TEST_F(ScopeViewTest, ReadingsShowStarsForWhatCannotBeMeasured) {
  for (const auto &[name, value] : ui::sb::scopeReadings(scope, 0)) EXPECT_EQ(value, "****") << name;
  auto t = std::make_shared<ScopeTrace>();
  // Only Vpp and Vavg are filled in; the fields left at their defaults must read as stars, as the
  // duty entry at index 4 does.
  sandbox::ScopeMeas flat;
  flat.vpp = 0.03;
  flat.vavg = 1.2;
  t->meas[0] = flat;
  sandbox::ScopeMeas sq;
  // The figures fit one square wave: 1000 Hz is a 1 ms period, 250 µs high is 25% of it, and 25%
  // of 3.3 V averages 0.825 V. Each also makes the formatter pick a unit, such as 825mV or 25.2ns.
  sq.freq = 1000;
  sq.period = 1e-3;
  sq.widthPos = 2.5e-4;
  sq.widthNeg = 7.5e-4;
  sq.duty = 25;
  sq.vpp = 3.3;
  sq.vavg = 0.825;
  sq.rise = 2.52e-8;
  t->meas[1] = sq;
  scope.trace = t;
  const auto a = ui::sb::scopeReadings(scope, 0);
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a[0].first, "Freq");
  EXPECT_EQ(a[4].second, "****");
  EXPECT_EQ(a[5].second, "30mV");
  EXPECT_EQ(a[6].second, "1.2V");
  const std::vector<std::pair<std::string, std::string>> b = {
      {"Freq", "1kHz"},     {"Period", "1ms"}, {"+Width", "250µs"}, {"-Width", "750µs"},
      {"+Duty", "25.0%"},   {"Vpp", "3.3V"},   {"Vavg", "825mV"},   {"Rise", "25.2ns"}};
  EXPECT_EQ(ui::sb::scopeReadings(scope, 1), b);

  ui::sb::ScopeMeasureView view(scope);
  EXPECT_EQ(view.channelRows(), 2);
  EXPECT_TRUE(view.reading(1, 0)->text().contains("1kHz"));
  scope.channels[0].on = scope.channels[1].on = false;
  scope.uartDecode = true;
  view.refresh();
  EXPECT_EQ(view.channelRows(), 0);
  // The view is never shown, so isVisible() would be false here whatever the panel's state;
  // isHidden() tells whether the panel itself is hidden. The trace holds no UART bytes, hence the
  // dash below.
  EXPECT_FALSE(view.uartText()->parentWidget()->isHidden());
  EXPECT_EQ(view.uartText()->text(), "—");
}

// Readings that change in place, longer or shorter, sit where a view built anew for the
// same sweep puts them.
TEST_F(ScopeViewTest, ReadingsChangedInPlaceLookAsAFreshView) {
  // Built while there is no trace, so it starts out with stars and has to change its labels in
  // place later.
  ui::sb::ScopeMeasureView view(scope);
  view.resize(460, 120);
  view.show();
  // Delivers the pending layout requests, so that the sizes read next are settled ones.
  QCoreApplication::sendPostedEvents();
  const QSize stars = view.reading(0, 0)->size();
  auto t = std::make_shared<ScopeTrace>();
  sandbox::ScopeMeas m;
  m.freq = 12345.6;
  m.period = 1 / 12345.6;
  m.vpp = 3.3;
  m.vavg = 1.65;
  t->meas[0] = m;
  // The second channel reuses the same record with short values, so one channel gets long readings
  // and the other short ones.
  m.freq = 5;
  m.period = 0.2;
  t->meas[1] = m;
  scope.trace = t;
  view.refresh();
  QCoreApplication::sendPostedEvents();
  // A reading keeps its place: it was already as wide as its longest value.
  EXPECT_EQ(view.reading(0, 0)->size(), stars);
  ui::sb::ScopeMeasureView fresh(scope);
  fresh.resize(view.size());
  fresh.show();
  QCoreApplication::sendPostedEvents();
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(view.reading(ch, i)->text(), fresh.reading(ch, i)->text());
  // The text comparison above names the reading that differs; the images then catch differences in
  // position or styling.
  EXPECT_EQ(view.grab().toImage(), fresh.grab().toImage());
}

TEST_F(ScopeViewTest, DecodedTrafficReadout) {
  scope.uartDecode = true;
  scope.trace = traceWithUart({{' ', true}});
  EXPECT_EQ(ui::sb::scopeUartText(scope), " ");  // a plain space, not the open-box sign
  // Covers each form of the text readout: printable characters as they are, 13 and 10 as escapes,
  // a badly received byte as "?" whatever its value, and the unprintable 7 as two hex digits.
  scope.trace = traceWithUart({{'O', true}, {'K', true}, {13, true}, {10, true}, {0xA5, false}, {7, true}});
  EXPECT_EQ(ui::sb::scopeUartText(scope), "OK\\r\\n?07");
  scope.ascii = false;
  EXPECT_EQ(ui::sb::scopeUartText(scope), "4F 4B 0D 0A ?? 07");

  std::vector<std::pair<int, bool>> many;
  // The values run from 0x10 to 0x40. The readout keeps the last 48, so 0x10 drops out and 0x11
  // leads; 48 pairs of digits with 47 spaces between them make 143 characters.
  for (int i = 0; i < 49; ++i) many.push_back({0x10 + i, true});
  scope.trace = traceWithUart(many);
  const std::string hex = ui::sb::scopeUartText(scope);
  EXPECT_EQ(hex.substr(0, 2), "11");  // the 49th byte pushed the first out
  EXPECT_EQ(hex.size(), 48u * 3 - 1);

  auto t = std::make_shared<ScopeTrace>();
  for (int i = 0; i < 41; ++i) t->i2c.push_back({0, 1, "D" + std::to_string(i), 2});
  scope.trace = t;
  const std::string i2c = ui::sb::scopeI2cText(scope);
  // Of the 41 items, D0 to D40, the last 40 remain. The trailing space matters: without it D10
  // would match as well.
  EXPECT_EQ(i2c.substr(0, 3), "D1 ");
  EXPECT_EQ(i2c.substr(i2c.size() - 3), "D40");
  // The scope shares this trace object, so emptying it here is seen without assigning it again.
  t->i2c.clear();
  EXPECT_EQ(ui::sb::scopeI2cText(scope), "—");
}

TEST_F(ScopeViewTest, ControlsKnobLimits) {
  ui::sb::ScopeControls c(scope, board, Lang::en, counter());
  Knob *vdiv = c.knob("V/div", 0);
  ASSERT_NE(vdiv, nullptr);
  EXPECT_EQ(vdiv->value(), "1V");
  // `vdiv` and `tdiv` are positions on a ladder of scales, not volts or seconds: for `vdiv` 0 is
  // 10 mV, 3 is 0.1 V and 9 is 10 V. At either end refresh() must disable the button that would
  // step off the ladder.
  scope.channels[0].vdiv = 9;
  scope.tdiv = 24;
  c.refresh();
  EXPECT_FALSE(vdiv->plus()->isEnabled());
  EXPECT_TRUE(vdiv->minus()->isEnabled());
  EXPECT_EQ(vdiv->value(), "10V");
  EXPECT_FALSE(c.knob("Time/div")->plus()->isEnabled());
  scope.channels[0].vdiv = 0;
  scope.tdiv = 0;
  c.refresh();
  EXPECT_FALSE(vdiv->minus()->isEnabled());
  EXPECT_FALSE(c.knob("Time/div")->minus()->isEnabled());
  EXPECT_EQ(c.knob("Time/div")->value(), "10ns");

  EXPECT_EQ(c.knob("Offset", 1)->value(), "-3.70V");
  scope.channels[1].offset = 0;
  c.refresh();
  EXPECT_EQ(c.knob("Offset", 1)->value(), "+0.00V");
  scope.channels[0].vdiv = 3;  // 0.1 V/div: steps of 0.02 V from +0.2 V
  scope.channels[0].offset = 0.2;
  c.refresh();
  for (int i = 0; i < 10; ++i) c.knob("Offset", 0)->minus()->click();
  // Ten steps of 0.02 V cancel the 0.2 V only to within floating-point rounding, hence the
  // tolerance. The readout must still say "+0.00V", not show a minus sign for a tiny negative
  // remainder.
  EXPECT_NEAR(scope.channels[0].offset, 0, 1e-12);
  EXPECT_EQ(c.knob("Offset", 0)->value(), "+0.00V");
  c.knob("Offset", 0)->minus()->click();
  EXPECT_EQ(c.knob("Offset", 0)->value(), "-0.02V");
  scope.channels[0].vdiv = 0;

  c.knob("Level")->plus()->click();
  // The level moves by 0.1 V a click, even with channel 0 at 10 mV/div. The comparisons are exact,
  // so rounding errors must not pile up over the twenty clicks that take 1.55 to -0.45.
  EXPECT_EQ(scope.level, 1.75);
  c.knob("Level")->minus()->click();
  c.knob("Level")->minus()->click();
  EXPECT_EQ(scope.level, 1.55);
  for (int i = 0; i < 20; ++i) c.knob("Level")->minus()->click();
  EXPECT_EQ(scope.level, -0.45);  // no bounds

  c.seg("Edge")->cell(1)->click();  // Pulse
  // Looked up only after the click, because the Width knob exists only for the Pulse type. The
  // loops below end only if its buttons get disabled at the limits, 20 ns and 1 s.
  Knob *width = c.knob("Width");
  ASSERT_NE(width, nullptr);
  while (width->minus()->isEnabled()) width->minus()->click();
  EXPECT_NEAR(scope.pulseWidth, 2e-8, 1e-20);
  while (width->plus()->isEnabled()) width->plus()->click();
  EXPECT_NEAR(scope.pulseWidth, 1, 1e-12);
  c.seg("Edge")->cell(2)->click();  // Timeout
  Knob *to = c.knob("Timeout");
  ASSERT_NE(to, nullptr);
  while (to->minus()->isEnabled()) to->minus()->click();
  EXPECT_NEAR(scope.timeout, 1e-6, 1e-18);
}

TEST_F(ScopeViewTest, ControlsShownByTriggerTypeAndSettings) {
  ui::sb::ScopeControls c(scope, board, Lang::en, counter());
  // What one trigger type puts on the panel: `type` is the cell to click, the flags say which
  // extra controls exist, and the two strings are the first slope label and the name of the level
  // knob.
  struct Row {
    int type;
    bool cond, width, timeout, high;
    const char *slope0, *level;
  };
  const Row rows[] = {{0, false, false, false, false, "Rising ↑", "Level"},
                      {1, true, true, false, false, "Positive ⊓", "Level"},
                      {2, false, false, true, false, "Rising ↑", "Level"},
                      {3, false, false, false, true, "Positive ⊓", "Level Low"}};
  // The rows run on one panel, so a click must also remove what the previous type showed: Width
  // appears for type 1 and has to be gone for type 2.
  for (const Row &r : rows) {
    c.seg("Edge")->cell(r.type)->click();
    EXPECT_EQ(c.seg(">") != nullptr, r.cond) << r.type;
    EXPECT_EQ(c.knob("Width") != nullptr, r.width) << r.type;
    EXPECT_EQ(c.knob("Timeout") != nullptr, r.timeout) << r.type;
    EXPECT_EQ(c.knob("Level High") != nullptr, r.high) << r.type;
    EXPECT_EQ(c.seg("slope")->labels().value(0), QString::fromUtf8(r.slope0)) << r.type;
    // The slope marks are drawn by the bundled face, not as missing-glyph boxes.
    const QFontMetrics fm(QFont(QStringLiteral("DejaVu Sans")));
    for (const QString &label : c.seg("slope")->labels())
      for (char32_t u : label.toUcs4()) EXPECT_TRUE(fm.inFontUcs4(u)) << label.toStdString();
    EXPECT_NE(c.knob(QString::fromUtf8(r.level)), nullptr) << r.type;
  }

  EXPECT_EQ(c.button("Position → 0"), nullptr);
  c.knob("Position")->plus()->click();
  // The button exists only while the position is not 0, so it is looked up afresh each time, and
  // the ASSERT stops the test before a null pointer is used.
  ASSERT_NE(c.button("Position → 0"), nullptr);
  c.button("Position → 0")->click();
  EXPECT_EQ(scope.position, 0);
  EXPECT_EQ(c.button("Position → 0"), nullptr);

  // Persistence: Clear shows only while it is on; a tap on the selected segment still clears.
  EXPECT_EQ(c.button("Clear"), nullptr);
  c.seg("Persist Off")->cell(1)->click();
  ASSERT_NE(c.button("Clear"), nullptr);
  // Planted by hand together with the average count, so that Clear has something to remove from
  // both.
  scope.persistTraces.push_back({std::make_shared<ScopeTrace>(), 0});
  scope.avgCount = 3;
  c.button("Clear")->click();
  EXPECT_TRUE(scope.persistTraces.empty());
  EXPECT_EQ(scope.avgCount, 0);
  scope.persistTraces.push_back({std::make_shared<ScopeTrace>(), 0});
  const int before = changes;
  c.seg("Persist Off")->cell(1)->click();
  EXPECT_EQ(changes, before + 1);
  EXPECT_TRUE(scope.persistTraces.empty());
}

TEST_F(ScopeViewTest, TriggerModesRestartAStoppedScope) {
  ui::sb::ScopeControls c(scope, board, Lang::en, counter());
  scope.runStop(0);
  c.seg("Auto")->cell(2)->click();  // Single arms and runs
  EXPECT_EQ(scope.mode, sandbox::TrigMode::single);
  EXPECT_TRUE(scope.running);
  EXPECT_EQ(scope.status, sandbox::ScopeStatus::wait);
  EXPECT_EQ(scope.armAt, 720'000);
  // Single left the scope running, so it is stopped again to show that Normal starts it too.
  scope.runStop(0);
  c.seg("Auto")->cell(1)->click();  // Normal starts a stopped scope
  EXPECT_EQ(scope.mode, sandbox::TrigMode::normal);
  EXPECT_TRUE(scope.running);
  c.seg("Auto")->cell(0)->click();  // while running only the mode changes
  EXPECT_EQ(scope.mode, sandbox::TrigMode::auto_);
  EXPECT_TRUE(scope.running);
  EXPECT_EQ(changes, 3);
}

TEST_F(ScopeViewTest, DecodeGroupsAndProbes) {
  ui::sb::ScopeControls c(scope, board, Lang::en, counter());
  // The board's stand decides which decode groups exist: the scope stand offers UART only, while
  // the I²C stand used further down has the I²C group.
  EXPECT_EQ(c.group("Decode I²C"), nullptr);
  ASSERT_NE(c.group("Decode UART"), nullptr);
  EXPECT_TRUE(c.baudBox()->isHidden());
  c.group("Decode UART")->trailing()->click();
  EXPECT_TRUE(scope.uartDecode);
  EXPECT_FALSE(c.baudBox()->isHidden());
  c.baudBox()->setCurrentIndex(c.baudBox()->findData(115200));
  // QComboBox emits activated() only for a choice made by the user, not for setCurrentIndex(), so
  // the test emits it by hand.
  emit c.baudBox()->activated(c.baudBox()->currentIndex());
  EXPECT_EQ(scope.baud, 115200);

  // The probe list: PA0–PA12, PA15, PB0–PB15, PC13–PC15, SYNC1, SYNC2.
  QComboBox *probes = c.probeBox(0);
  // 13 + 1 + 16 + 3 + 2 = 35 entries. PA13 and PA14 are left out, so PA15 sits at index 13 and PB0
  // at 14.
  ASSERT_EQ(probes->count(), 35);
  EXPECT_EQ(probes->itemText(0), "PA0");
  EXPECT_EQ(probes->itemText(13), "PA15");
  EXPECT_EQ(probes->itemText(34), "SYNC2");
  EXPECT_EQ(probes->currentText(), "PA0");
  probes->setCurrentIndex(14);
  emit probes->activated(14);
  // The entry's index and the probe's number differ: PB0 is entry 14 but probe 16.
  EXPECT_EQ(scope.channels[0].probe, 16);

  sandbox::Board i2cBoard(gen, sandbox::Stand::i2c);
  Scope s2;
  ui::sb::ScopeControls c2(s2, i2cBoard, Lang::en, counter());
  ASSERT_NE(c2.group("Decode I²C"), nullptr);
  c2.group("Decode I²C")->trailing()->click();
  EXPECT_TRUE(s2.i2cDecode);
  // The bus nodes come first in the probe list.
  EXPECT_EQ(c2.probeBox(0)->itemData(0).toInt(), 200);
}
