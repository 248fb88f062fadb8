// The amplifier and two-transistor panels' rows, number texts and set path, and the
// transistor benches' texts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "analog/mos_modes.h"
#include "analog/tr_amp.h"
#include "analog/tr_switch.h"
#include "analog/two_tr.h"
#include "board/board.h"
#include "board/scope.h"
#include "sandbox/texts/mos_modes_texts.h"
#include "sandbox/texts/tr_amp_texts.h"
#include "sandbox/texts/tr_switch_texts.h"
#include "sandbox/texts/two_tr_texts.h"
#include "sandbox/panels/tr_amp_panel.h"
#include "sandbox/panels/two_tr_panel.h"
#include "sandbox/presets/scope_presets.h"

using namespace sandbox;
using sandbox_analog::Row;
using sandbox_analog::Style;

namespace {

const Row *find(const std::vector<Row> &rows, Style st, const std::string &label = {}) {
  for (const Row &r : rows)
    if (r.style == st && (label.empty() || r.label == label)) return &r;
  return nullptr;
}

std::vector<std::string> controlRows(const std::vector<Row> &rows) {
  std::vector<std::string> out;
  for (const Row &r : rows)
    if (r.style == Style::chips || r.style == Style::slider) out.push_back(r.label);
  return out;
}

struct AmpRig {
  SignalGen gen;
  TrAmp amp{gen};
  Scope scope;
  Board board{gen, Stand::trAmp};
  int changes = 0;
  AmpRig() { amp.attach(board, scope); }
  sandbox_tr_amp::Panel panel(bool ru = false) {
    return sandbox_tr_amp::panel(amp, scope, board.time, ru, [this](const std::function<void()> &c) {
      sandbox_tr_amp::set(amp, scope, c, [this] { ++changes; });
    });
  }
};

// The most two rigs' traces differ over the scope's ten divisions before `end`.
double mostTraceGap(AmpRig &a, AmpRig &b, int64_t end) {
  double most = 0;
  for (const int id : a.amp.probes()) {
    auto x = a.amp.nodeSignal(a.board, id), y = b.amp.nodeSignal(b.board, id);
    EXPECT_TRUE(x && y);
    if (!x || !y) return INFINITY;
    for (int i = 0; i <= 200; ++i) {
      const double t = static_cast<double>(end) - 10 * a.scope.divT() * i / 200;
      most = std::max(most, std::fabs(x(t) - y(t)));
    }
  }
  return most;
}

// The sandbox session's frame on a paced record: the restart at the board's time first, its
// DC point alone, then the record run up in pieces of at most `piece` samples' work, as frames
// with their budget would (the board held at t meanwhile). The most work one piece took.
int64_t pacedAdvance(TrAmp &a, int64_t t, double piece = 2048) {
  const double at = static_cast<double>(t);
  int64_t most = 0;
  auto work = [&a] { return a.steps + a.settleSteps; };
  if (a.restartDue(at)) {
    a.reach = -INFINITY;
    const int64_t before = work();
    a.advance(t);
    most = work() - before;
  }
  while (a.nextSampleT() <= at) {
    const double from = a.nextSampleT();
    a.reach = std::min(from + piece * a.sampleT(), at);
    const int64_t before = work();
    a.advance(t);
    most = std::max(most, work() - before);
    if (!(a.nextSampleT() > from)) break;
  }
  a.reach = INFINITY;
  a.advance(t);
  return most;
}

struct TwoRig {
  SignalGen gen;
  TwoTr two{gen};
  Scope scope;
  Board board{gen, Stand::twoTr};
  int changes = 0;
  TwoRig() { two.attach(board, scope); }
  std::vector<Row> rows(bool ru = false) {
    return sandbox_two_tr::panelRows(two, scope, board.time, ru, [this](const std::function<void()> &c) {
      sandbox_two_tr::set(two, scope, c, [this] { ++changes; });
    });
  }
};

}  // namespace

TEST(TrAmpPanel, RowsPerMode) {
  struct Case {
    TrAmpMode mode;
    std::vector<std::string> controls;
    std::vector<std::string> supply;
    std::vector<std::string> load;
    const char *readout;  // the line under the divider that must be there, or none
  };
  const std::vector<Case> cases{
      {TrAmpMode::ce, {"Supply", "Ce", "Load", "Attenuator", "Bias"}, {"5 V", "9 V", "12 V"}, {"100 kΩ", "1 kΩ"}, "Q point"},
      {TrAmpMode::follower, {"Supply", "Load", "Attenuator", "Bias"}, {"5 V", "9 V", "12 V"}, {"100 kΩ", "1 kΩ"}, "Q point"},
      {TrAmpMode::classB, {"Supply", "Load", "Attenuator"}, {"±5 V", "±9 V", "±12 V"}, {"1 kΩ", "100 Ω"},
       "Pair quiescent current"},
      {TrAmpMode::classAB, {"Supply", "Load", "Attenuator"}, {"±5 V", "±9 V", "±12 V"}, {"1 kΩ", "100 Ω"},
       "Pair quiescent current"},
      {TrAmpMode::mosfet, {"Supply", "Cs", "Load", "Attenuator", "Bias"}, {"5 V", "9 V", "12 V"}, {"100 kΩ", "1 kΩ"}, "Q point"},
      {TrAmpMode::schmitt, {"Supply", "Attenuator"}, {"5 V", "9 V", "12 V"}, {}, nullptr},
  };
  for (const Case &c : cases) {
    AmpRig r;
    r.amp.setMode(c.mode);
    const auto p = r.panel();
    SCOPED_TRACE(trAmpModeName(c.mode));
    EXPECT_EQ(controlRows(p.rows), c.controls);
    EXPECT_EQ(find(p.rows, Style::chips, "Supply")->choices, c.supply);
    if (!c.load.empty()) {
      EXPECT_EQ(find(p.rows, Style::chips, "Load")->choices, c.load);
    }
    EXPECT_EQ(p.hasBias, find(p.rows, Style::slider) != nullptr);
    if (c.readout) {
      EXPECT_NE(find(p.rows, Style::line, c.readout), nullptr);
    }
    if (c.mode == TrAmpMode::schmitt) {
      EXPECT_EQ(find(p.rows, Style::line, "Q point"), nullptr);
    }
    if (c.mode == TrAmpMode::mosfet) {
      const std::string q = find(p.rows, Style::line, "Q point")->value;
      EXPECT_EQ(q.rfind("Id ", 0), 0u) << q;
      EXPECT_NE(q.find(" · Vds "), std::string::npos);
      EXPECT_NE(q.find(" · Vgs "), std::string::npos);
    }
  }
}

TEST(TrAmpPanel, NumberTexts) {
  using namespace sandbox_tr_amp;
  EXPECT_FALSE(invertedAt(90));
  EXPECT_FALSE(invertedAt(-90));
  EXPECT_TRUE(invertedAt(90.1));
  EXPECT_TRUE(invertedAt(-179));
  EXPECT_EQ(gainText(false, 9.996), "10.00");
  EXPECT_EQ(gainText(false, 10.0), "10.0");
  EXPECT_EQ(gainText(true, -9.85), "-9,85");
  EXPECT_EQ(pairCurrent(false, 0.00005), "0.050 mA");
  EXPECT_EQ(pairCurrent(false, 0.0001), "0.10 mA");
  EXPECT_EQ(pairCurrent(true, 0), "0,000 мА");
  struct O {
    double x;
    const char *en, *ru;
  };
  for (const O &o : std::vector<O>{{33000, "33k", "33к"},   {1.5e6, "1.5M", "1,5М"}, {2200, "2.2k", "2,2к"},
                                   {1000, "1k", "1к"},       {9960, "10k", "10к"},    {12345, "12k", "12к"},
                                   {430, "430", "430"},      {999.96, "1000", "1000"}, {6800, "6.8k", "6,8к"}}) {
    EXPECT_EQ(ohm(false, o.x), o.en) << o.x;
    EXPECT_EQ(ohm(true, o.x), o.ru) << o.x;
  }
  EXPECT_EQ(ohmUnit(false, 2200), "2.2 kΩ");
  EXPECT_EQ(ohmUnit(true, 2200), "2,2 кОм");
  EXPECT_EQ(ohmUnit(false, 31.4), "31 Ω");
  EXPECT_EQ(ohmUnit(false, 4.7), "4.7 Ω");
}

TEST(TrAmpPanel, HarmBars) {
  using namespace sandbox_tr_amp;
  EXPECT_DOUBLE_EQ(harmBarHeight(50), 18);
  EXPECT_DOUBLE_EQ(harmBarHeight(80), 18);
  EXPECT_DOUBLE_EQ(harmBarHeight(0), 1.5);
  EXPECT_NEAR(harmBarHeight(12.5), 9, 1e-12);
  // The tooltip keeps a decimal point in Russian too.
  EXPECT_EQ(harmTooltip("Гармоники выхода", {80, 0.04, std::nan("")}), "Гармоники выхода: H2 80.0%, H3 0.0%, H4 NaN%");
}

TEST(TrAmpPanel, RunningCeShowsGainTheoryAndThd) {
  AmpRig r;
  GenChannel &g = r.gen.channels[0];
  g.on = true;
  r.board.time = 72000 * 60;
  const auto p = r.panel();
  const Row *gain = find(p.rows, Style::line, "Gain");
  ASSERT_NE(gain, nullptr);
  EXPECT_EQ(gain->value.rfind("K = -", 0), 0u) << gain->value;
  EXPECT_NE(gain->note.find("inverted"), std::string::npos);
  EXPECT_NE(gain->note.find("theory"), std::string::npos);
  const Row *thd = find(p.rows, Style::line, "THD ≈");
  ASSERT_NE(thd, nullptr);
  EXPECT_FALSE(p.harmonics.empty());
  EXPECT_NE(thd->note.find("Output harmonics: H2 "), std::string::npos);
}

// A sine of 500 kHz is 4 steps a period: the panel says the bench cannot show it, in
// either language, and prints no gain or THD.
TEST(TrAmpPanel, AboveTheBandwidthNoGain) {
  for (bool ru : {false, true}) {
    AmpRig r;
    GenChannel &g = r.gen.channels[0];
    g.on = true;
    g.freq = 500e3;
    r.board.time = 72000 * 20;
    const auto p = r.panel(ru);
    const Row *note = find(p.rows, Style::noteLine, SandboxTrAmpL10n(ru ? Lang::ru : Lang::en).trBandwidth(ru ? "0,50" : "0.50"));
    ASSERT_NE(note, nullptr) << ru;
    EXPECT_NE(note->label.find(ru ? "Выше полосы стенда" : "Above the bench's bandwidth"), std::string::npos);
    // The gain and THD rows keep their place, with no value.
    EXPECT_EQ(find(p.rows, Style::line, ru ? "Усиление" : "Gain")->value, "—");
    EXPECT_EQ(find(p.rows, Style::line, "THD ≈")->value, "—");
    EXPECT_EQ(find(p.rows, Style::noteLine, SandboxTrAmpL10n(ru ? Lang::ru : Lang::en).trNoSignal()), nullptr);
  }
}

// Every mode's panel has the same rows before Run, while it runs and with the generator
// off: the readouts below the controls (and the probe chips under them) keep their place.
TEST(TrAmpPanel, RowsStayWhenTheMeasurementShows) {
  auto shape = [](const std::vector<Row> &rows) {
    std::vector<std::pair<int, std::string>> out;
    for (const Row &x : rows) out.emplace_back(int(x.style), x.style == Style::noteLine ? "" : x.label);
    return out;
  };
  for (int mode = 0; mode < 6; ++mode)
    for (bool ru : {false, true}) {
      SCOPED_TRACE(std::to_string(mode) + (ru ? " ru" : " en"));
      AmpRig r;
      r.amp.setMode(static_cast<TrAmpMode>(mode));
      GenChannel &g = r.gen.channels[0];
      g.on = true;
      const bool schmitt = static_cast<TrAmpMode>(mode) == TrAmpMode::schmitt;
      if (schmitt) {
        // A sine: a square's edges jump far past the thresholds' gap while the output
        // switches, and give none.
        g.wave = GenWave::sine;
        g.amp = 2;
        g.offset = 1.2;
        g.freq = 50;
        r.amp.setVcc(5);
        r.amp.setAtt(1);
      }
      const auto before = r.panel(ru);
      EXPECT_NE(find(before.rows, Style::noteLine, SandboxTrAmpL10n(ru ? Lang::ru : Lang::en).trNoSignal()), nullptr);
      r.board.time = 72000 * (schmitt ? 1000 : 80);
      const auto after = r.panel(ru);
      EXPECT_EQ(find(after.rows, Style::noteLine, SandboxTrAmpL10n(ru ? Lang::ru : Lang::en).trNoSignal()), nullptr);
      EXPECT_EQ(shape(after.rows), shape(before.rows));
      g.on = false;
      r.board.time += 72000 * 10;
      EXPECT_EQ(shape(r.panel(ru).rows), shape(before.rows));
    }
}

// The trigger's thresholds keep no digit finer than the input moves over a step at the
// crossings they are read at: the example's 50 Hz sine moves about 8 mV a step and shows tenths,
// the same after any run; 5 Hz moves under 1 mV and shows hundredths. Δ is the difference of the
// figures shown.
TEST(TrAmpPanel, ThresholdsShowTheDigitsTheStepResolves) {
  struct Case {
    double freq;
    int64_t ms;
    const char *line;
  } cases[] = {{50, 100, "↑ 1.1 V   ↓ 0.9 V (Δ 0.2 V)"},  {50, 800, "↑ 1.1 V   ↓ 0.9 V (Δ 0.2 V)"},
               {50, 1500, "↑ 1.1 V   ↓ 0.9 V (Δ 0.2 V)"}, {50, 3000, "↑ 1.1 V   ↓ 0.9 V (Δ 0.2 V)"},
               {5, 1500, "↑ 1.10 V   ↓ 0.87 V (Δ 0.23 V)"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.freq << " Hz " << c.ms << " ms");
    AmpRig r;
    scopePresets().at("tr_schmitt").apply(r.scope, r.gen);
    TrAmpPreset::preset(r.amp, std::string("tr_schmitt"));
    r.gen.channels[0].freq = c.freq;
    r.amp.attach(r.board, r.scope);
    for (int64_t t = 72000 * 16; t < 72000 * c.ms; t += 72000 * 16) {
      r.board.time = t;
      r.amp.advance(t);
    }
    r.board.time = 72000 * c.ms;
    const auto panel = r.panel();
    const Row *th = find(panel.rows, Style::line, "Thresholds");
    ASSERT_TRUE(th);
    EXPECT_EQ(th->value + " " + th->note, c.line);
  }
}

// At 12 steps a period (166.7 kHz) THD gives way to a dash and a note in red that says why,
// while the gain, read alike from input and output, stays; at 48 (41.7 kHz) THD is back.
TEST(TrAmpPanel, GainAndThdGiveWayToANoteAtCoarseSteps) {
  for (bool ru : {false, true}) {
    AmpRig r;
    GenChannel &g = r.gen.channels[0];
    g.on = true;
    g.amp = 0.6;
    g.wave = GenWave::sine;  // a square's own harmonics fold onto its fundamental at 12 steps
    g.freq = 72e6 / (36 * 12);
    r.board.time = 72000 * 20;
    const SandboxTrAmpL10n t(ru ? Lang::ru : Lang::en);
    auto p = r.panel(ru);
    const Row *note = find(p.rows, Style::noteLine, t.trHarmBandwidth(ru ? "0,50" : "0.50", "12"));
    ASSERT_NE(note, nullptr) << ru;
    EXPECT_EQ(note->role, Role::error);
    const Row *gain = find(p.rows, Style::line, ru ? "Усиление" : "Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->value.rfind("K = ", 0), 0u);
    const Row *thd = find(p.rows, Style::line, "THD ≈");
    ASSERT_NE(thd, nullptr);
    EXPECT_EQ(thd->value, "—");
    EXPECT_TRUE(p.harmonics.empty());
    g.freq = 72e6 / (36 * 48);
    r.board.time += 72000;
    p = r.panel(ru);
    ASSERT_NE(find(p.rows, Style::line, "THD ≈"), nullptr) << ru;
    EXPECT_NE(find(p.rows, Style::line, "THD ≈")->value, "—");
    EXPECT_EQ(find(p.rows, Style::line, ru ? "Усиление" : "Gain")->value.rfind("K = ", 0), 0u);
    EXPECT_FALSE(p.harmonics.empty());
    EXPECT_NE(find(p.rows, Style::noteLine, t.trMeasuredOn()), nullptr);
  }
}

TEST(TrAmpPanel, NoSignalNoteKeepsTheQPoint) {
  AmpRig r;
  const auto p = r.panel(true);
  EXPECT_NE(find(p.rows, Style::noteLine, SandboxTrAmpL10n(Lang::ru).trNoSignal()), nullptr);
  const Row *q = find(p.rows, Style::line, "Рабочая точка");
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q->value.find("Uкэ"), std::string::npos);
  EXPECT_EQ(q->role, Role::accent);
}

// Noise has no fundamental at the Freq setting: the CE stage and class AB (at ±20 mV,
// where it is linear) show dashes and the no-signal note, as for a burst, in either
// language, never a THD in the thousands of percent.
TEST(TrAmpPanel, NoiseGetsDashesAndTheNote) {
  for (bool ru : {false, true}) {
    for (TrAmpMode m : {TrAmpMode::ce, TrAmpMode::classAB}) {
      AmpRig r;
      r.amp.setMode(m);
      GenChannel &g = r.gen.channels[0];
      g.on = true;
      g.wave = GenWave::noise;
      g.amp = m == TrAmpMode::ce ? 0.6 : 0.04;
      if (m == TrAmpMode::classAB) r.amp.setAtt(1);
      r.board.time = 72000 * 20;
      const auto p = r.panel(ru);
      const SandboxTrAmpL10n t(ru ? Lang::ru : Lang::en);
      EXPECT_NE(find(p.rows, Style::noteLine, t.trNoSignal()), nullptr) << ru;
      for (const char *label : {ru ? "Усиление" : "Gain", "THD ≈"}) {
        const Row *row = find(p.rows, Style::line, label);
        ASSERT_NE(row, nullptr) << label;
        EXPECT_EQ(row->value, "—") << label;
      }
      EXPECT_TRUE(p.harmonics.empty());
    }
  }
}

TEST(TrAmpPanel, SetPathAndProbeFixUp) {
  AmpRig r;
  r.scope.channels[0].probe = 203;  // E
  r.scope.channels[1].probe = 202;  // C
  auto p = r.panel();
  r.amp.advance(r.board.time);
  r.amp.dirty = false;
  // Class B has neither C nor E: CH1 goes to IN, CH2 to OUT.
  find(p.rows, Style::modes)->choose(static_cast<int>(TrAmpMode::classB));
  EXPECT_EQ(r.amp.mode, TrAmpMode::classB);
  EXPECT_TRUE(r.amp.dirty);
  EXPECT_EQ(r.changes, 1);
  EXPECT_EQ(r.scope.channels[0].probe, kProbeIn);
  EXPECT_EQ(r.scope.channels[1].probe, kProbeOut);
  // A probe chip turns its channel on.
  r.scope.channels[1].on = false;
  p = r.panel();
  const Row *ch2 = find(p.rows, Style::probes, "CH2");
  ch2->choose(0);
  EXPECT_TRUE(r.scope.channels[1].on);
  EXPECT_EQ(r.scope.channels[1].probe, kProbeIn);
  // The slider keeps each mode's bias.
  r.amp.setMode(TrAmpMode::ce);
  p = r.panel();
  ASSERT_TRUE(p.slide);
  p.slide(0.25);
  EXPECT_DOUBLE_EQ(r.amp.bias(), 0.25);
  r.amp.setMode(TrAmpMode::follower);
  r.amp.setMode(TrAmpMode::ce);
  EXPECT_DOUBLE_EQ(r.panel().bias, 0.25);
}

TEST(TrAmpPanel, UnconvergedDcInErrorColour) {
  AmpRig r;
  r.amp.advance(r.board.time);
  r.amp.dcOk = false;
  const auto p = r.panel();
  EXPECT_EQ(find(p.rows, Style::line, "Q point")->role, Role::error);
}

TEST(TwoTrPanel, InputsWithGeneratorOff) {
  struct Case {
    TwoTrMode mode;
    const char *input;
  };
  for (const Case &c : std::vector<Case>{{TwoTrMode::darlington, "at an input of 5.0 V"},
                                         {TwoTrMode::mirror, "at an input of 10.0 V"},
                                         {TwoTrMode::limiter, "at an input of 12.0 V"}}) {
    TwoRig r;
    r.two.mode = c.mode;
    r.two.changed();
    EXPECT_NE(find(r.rows(), Style::inputNote, c.input), nullptr) << c.input;
  }
}

TEST(TwoTrPanel, MirrorAtTenVolts) {
  TwoRig r;
  r.two.mode = TwoTrMode::mirror;
  r.two.changed();
  const auto rows = r.rows(true);
  const Row *both = find(rows, Style::line, "Iref / Iout");
  ASSERT_NE(both, nullptr);
  EXPECT_NE(both->value.find(" мА / "), std::string::npos);
  const Row *ratio = find(rows, Style::line, "Iвых/Iоп");
  ASSERT_NE(ratio, nullptr);
  EXPECT_NE(ratio->value.find(','), std::string::npos);
  EXPECT_EQ(ratio->note.rfind("Uкэ2 ", 0), 0u);
  // The panel and the picture share one solve per key.
  EXPECT_EQ(r.two.memoValues.count("mirTop"), 1u);
  EXPECT_EQ(r.two.memoValues.size(), 1u);
}

TEST(TwoTrPanel, SingleNpnMovesProbes) {
  TwoRig r;
  r.scope.channels[0].probe = 202;  // E1
  r.scope.channels[1].probe = 202;
  auto rows = r.rows();
  find(rows, Style::chips, "Variant")->choose(1);
  EXPECT_TRUE(r.two.single);
  EXPECT_EQ(r.scope.channels[0].probe, 200);
  EXPECT_EQ(r.scope.channels[1].probe, 203);
  EXPECT_EQ(r.changes, 1);
  // A probe still in the list stays.
  r.scope.channels[0].probe = 201;
  rows = r.rows();
  find(rows, Style::chips, "Variant")->choose(0);
  EXPECT_EQ(r.scope.channels[0].probe, 201);
}

TEST(TwoTrPanel, NumberTexts) {
  using namespace sandbox_two_tr;
  EXPECT_EQ(astableNote(false, 154.2, 154.2), "1/(1.38·R·C) = 154.2 Hz (+0.0 %)");
  EXPECT_EQ(astableNote(true, 149.0, 154.2), "1/(1,38·R·C) = 154,2 Гц (-3,4 %)");
  EXPECT_EQ(astableNote(false, std::nullopt, 154.2), "1/(1.38·R·C) = 154.2 Hz");
  EXPECT_EQ(kcmText(false, -0.6042), "0.604");
  EXPECT_EQ(kcmText(false, 0.1), "0.100");
  EXPECT_EQ(kcmText(false, 0.01234), "0.0123");
  EXPECT_EQ(ohm(false, 3.3e6), "3.3M");
  EXPECT_EQ(ohm(true, 3.3e6), "3,3М");
  EXPECT_EQ(ohm(true, 6.8), "6,8");
  EXPECT_EQ(ohm(false, 8200), "8.2k");
  EXPECT_EQ(ma(false, 0.65 / 6.8), "95.6 mA");
  EXPECT_EQ(farad(true, 2.2e-8), "22н");
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(cmrrText(false, inf), "∞");
  EXPECT_EQ(cmrrDb(false, inf), "∞ dB");
  EXPECT_EQ(cmrrDb(true, 155), "44 дБ");
  EXPECT_EQ(ratioText(false, 1e-3, 0), "—");
  EXPECT_EQ(ratioText(false, 1.056e-3, 1e-3), "1.056");
}

TEST(TwoTrPanel, ChipLabels) {
  TwoRig r;
  auto rows = r.rows(true);
  EXPECT_EQ(find(rows, Style::chips, "Rб")->choices, (std::vector<std::string>{"33кОм", "330кОм", "3,3МОм"}));
  r.two.mode = TwoTrMode::limiter;
  rows = r.rows();
  EXPECT_EQ(find(rows, Style::chips, "Rs")->choices, (std::vector<std::string>{"6.8 Ω", "10 Ω", "22 Ω", "68 Ω"}));
  r.two.rsIdx = 0;
  r.two.changed();
  rows = r.rows();
  const Row *load = find(rows, Style::line, "load current");
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->note, "estimate 0.65/Rs 95.6 mA");
  r.two.mode = TwoTrMode::astable;
  rows = r.rows();
  EXPECT_EQ(find(rows, Style::chips, "C")->choices, (std::vector<std::string>{"22nF", "47nF", "100nF", "220nF"}));
  EXPECT_EQ(find(rows, Style::line, "Frequency")->value, "—");
}

// The pair at 300 kHz: the amplifier's bandwidth note in red, in either language, and no
// figure read from the signal; the DC gains stay.
TEST(TwoTrPanel, DiffPairAboveTheBandwidth) {
  for (bool ru : {false, true}) {
    TwoRig r;
    r.two.mode = TwoTrMode::diffPair;
    r.two.changed();
    GenChannel &g = r.gen.channels[0];
    g.on = true;
    g.freq = 300e3;
    r.board.time = 20 * 72000;
    const auto rows = r.rows(ru);
    const Lang lang = ru ? Lang::ru : Lang::en;
    const Row *note = find(rows, Style::noteLine, SandboxTrAmpL10n(lang).trBandwidth(ru ? "0,50" : "0.50"));
    ASSERT_NE(note, nullptr) << ru;
    EXPECT_EQ(note->role, Role::error);
    const SandboxTwoTrL10n t(lang);
    EXPECT_EQ(find(rows, Style::line, t.ttMeasured()), nullptr);
    EXPECT_EQ(find(rows, Style::noteLine, t.ttNeedGen()), nullptr);
    EXPECT_NE(find(rows, Style::line, t.ttAd()), nullptr);
    // 8 steps a period: measured, but what folds from harmonics 7 and 9 of a collector that
    // clips may move its last digit (a square's fold onto the source's alike: it has a gain).
    g.freq = 250e3;
    g.wave = GenWave::sine;
    r.two.att = 0.1;
    r.board.time += 72000;
    const auto rows20 = r.rows(ru);
    const TwoTrSignal sig = r.two.analyze();
    EXPECT_TRUE(sig.gainCut);
    EXPECT_GT(sig.gainSteps, 8);
    const Row *gainNote =
        find(rows20, Style::noteLine,
             SandboxTrAmpL10n(lang).trGainBandwidth(ru ? "0,50" : "0.50", "8", std::to_string(sig.gainSteps)));
    ASSERT_NE(gainNote, nullptr) << ru;
    EXPECT_EQ(gainNote->role, Role::error);
    EXPECT_EQ(find(rows20, Style::line, t.ttMeasured()), nullptr);
    g.freq = 20e3;  // 100 steps a period: within the bandwidth again
    r.board.time += 72000;
    EXPECT_EQ(find(r.rows(ru), Style::noteLine, SandboxTrAmpL10n(lang).trBandwidth(ru ? "0,50" : "0.50")), nullptr);
  }
}

// The high-side switch steps 5 µs at a time: a PWM on PA8 whose high or low time is under two
// steps is mixed within them (150 kHz: OUT between 4 and 8 V), and the panel says why OUT's
// trace may stand between the levels.
TEST(TwoTrPanel, HighSideNotesAPwmWithinItsSteps) {
  struct Case {
    uint32_t arr, ccr;
    bool note;
  } cases[] = {{7199, 3600, false}, {1439, 720, false}, {719, 360, true}, {479, 240, true}, {7199, 700, true}};
  for (const Case &k : cases) {
    TwoRig r;
    r.two.mode = TwoTrMode::highSide;
    r.two.changed();
    r.board.clockMhz = 72;
    r.board.write(0x40021018, (1u << 2) | (1u << 11));  // RCC APB2ENR: GPIOA, TIM1
    r.board.write(0x40010804, 0x4444444Bu);              // GPIOA CRH: PA8 alternate push-pull
    const uint32_t tim1 = 0x40012C00;
    r.board.write(tim1 + 0x2C, k.arr);
    r.board.write(tim1 + 0x34, k.ccr);
    r.board.write(tim1 + 0x18, 0x60);      // PWM mode 1
    r.board.write(tim1 + 0x20, 1);         // CC1E
    r.board.write(tim1 + 0x44, 1u << 15);  // MOE
    r.board.write(tim1 + 0x00, 1);         // CEN
    r.board.advanceTo(2 * 72000);
    for (bool ru : {false, true}) {
      bool found = false;
      for (const Row &x : r.rows(ru))
        found = found || (x.style == Style::noteLine && x.label.find("PA8") != std::string::npos &&
                          x.label.find('5') != std::string::npos);
      EXPECT_EQ(found, k.note) << k.arr << " " << k.ccr << " " << ru;
    }
  }
}

// The astable's panel has the same rows before the frequency shows and after: Run adds
// no row under the pointer.
TEST(TwoTrPanel, AstableKeepsItsRowsWhenTheFrequencyShows) {
  TwoRig r;
  r.two.mode = TwoTrMode::astable;
  r.two.changed();
  auto shape = [](const std::vector<Row> &rows) {
    std::vector<std::pair<int, std::string>> out;
    for (const Row &x : rows) out.emplace_back(int(x.style), x.style == Style::noteLine ? "" : x.label);
    return out;
  };
  const auto before = r.rows();
  EXPECT_EQ(find(before, Style::line, "Frequency")->value, "—");
  r.board.time = 200 * 72000;
  const auto after = r.rows();
  EXPECT_NE(find(after, Style::line, "Frequency")->value, "—");
  EXPECT_EQ(shape(after), shape(before));
}

TEST(TransistorTexts, EveryModeInBothLanguages) {
  for (Lang lang : {Lang::ru, Lang::en}) {
    const SandboxTrAmpL10n a(lang);
    for (int i = 0; i < 6; ++i) {
      EXPECT_FALSE(a.trModeTitle(static_cast<TrAmpMode>(i)).empty());
      EXPECT_FALSE(a.trModeShort(static_cast<TrAmpMode>(i)).empty());
    }
    const SandboxTrSwitchL10n sw(lang);
    for (int i = 0; i < 6; ++i) {
      EXPECT_FALSE(sw.trMode(static_cast<tr_switch::TrMode>(i)).empty());
      EXPECT_FALSE(sw.trModeNote(static_cast<tr_switch::TrMode>(i)).empty());
    }
    const SandboxTwoTrL10n tt(lang);
    for (int i = 0; i < 7; ++i) {
      EXPECT_FALSE(tt.ttModeTitle(static_cast<TwoTrMode>(i)).empty());
      EXPECT_FALSE(tt.ttModeShort(static_cast<TwoTrMode>(i)).empty());
      EXPECT_FALSE(tt.ttModeAbout(static_cast<TwoTrMode>(i)).empty());
    }
  }
  const SandboxTrAmpL10n en(Lang::en), ru(Lang::ru);
  EXPECT_EQ(en.trAmpName(), "Transistor amplifier");
  for (bool mos : {false, true}) {
    EXPECT_EQ(ru.trAmpRegion(TrAmpRegion::cutoff, mos), "отсечка");
    EXPECT_EQ(en.trAmpRegion(TrAmpRegion::cutoff, mos), "cutoff");
  }
  EXPECT_EQ(en.trAmpRegion(TrAmpRegion::saturation, true), "linear (triode)");
  EXPECT_EQ(ru.trAmpRegion(TrAmpRegion::saturation, false), "насыщение");
  EXPECT_EQ(en.trAmpRegion(TrAmpRegion::active, true), "saturation (amplifying)");
  const SandboxTrSwitchL10n swEn(Lang::en), swRu(Lang::ru);
  for (bool bip : {false, true}) EXPECT_EQ(swRu.trRegion(tr_switch::TrRegion::avalanche, bip), "лавина");
  EXPECT_EQ(swEn.trRegion(tr_switch::TrRegion::on, false), "ohmic (fully on)");
  EXPECT_EQ(swEn.trRegion(tr_switch::TrRegion::on, true), "saturation");
  const SandboxMosModesL10n mm(Lang::en), mmRu(Lang::ru);
  EXPECT_EQ(mm.mmRegionName(mos_modes::MmRegion::diode), "body diode");
  EXPECT_EQ(mm.mmRegionName(mos_modes::MmRegion::reverse), "reverse current through the open channel");
  EXPECT_NE(mm.mmRegionWhat(mos_modes::MmRegion::reverse).find("\"ideal diode\""), std::string::npos);
  EXPECT_EQ(mm.mmDevShort(mos_modes::MmDev::std), "N standard");
  EXPECT_EQ(mmRu.mmDevShort(mos_modes::MmDev::logic), "N логический");
  EXPECT_EQ(SandboxTwoTrL10n(Lang::ru).ttAtInput("5,0 В"), "при входе 5,0 В");
}

// One setting run to its end in one framing (numbered as below; 10: every step solved): the
// panel's lines and every probe's trace over the screen.
namespace {
struct SweepCase {
  std::string id;
  std::function<void(TrAmp &, GenChannel &)> setup;
  int64_t endMs;
  std::string name;
};
struct Seen {
  std::vector<std::string> lines;
  std::vector<double> tr;
};
Seen runFraming(const SweepCase &k, int framing) {
  AmpRig r;
  auto settings = [&] {
    scopePresets().at(k.id).apply(r.scope, r.gen);
    TrAmpPreset::preset(r.amp, k.id);
    k.setup(r.amp, r.gen.channels[0]);
    r.amp.attach(r.board, r.scope);
  };
  settings();
  const int64_t end = 72000 * k.endMs;
  // Framings 7–9 are 5, 6 and 1 in the sandbox's timed frames: a restart alone, then its
  // record run up in pieces of a frame's budget, the board held at its time meanwhile.
  const bool timed = framing >= 7;
  auto advance = [&](int64_t t) {
    if (timed) pacedAdvance(r.amp, t);
    else r.amp.advance(t);
  };
  const int64_t every = framing == 0 ? 72000 * 16 : framing == 1 || framing == 9 ? 72000 * 160 : end;
  if (framing == 5 || framing == 7) {
    // Run on other settings first, then switched to these mid-run.
    r.gen.channels[0].amp *= 0.5;
    r.amp.setBias(0.3);
    int64_t t = 0;
    for (; t < 72000 * 400; t += 72000 * 16) advance(t);
    settings();
    for (; t < end; t += 72000 * 16) advance(t);
  } else if (framing == 6 || framing == 8) {
    // An edit mid-run (the load), undone 200 ms later.
    for (int64_t t = 72000 * 16; t < end; t += 72000 * 16) {
      if (t == 72000 * 304 || t == 72000 * 512) r.amp.setHeavyLoad(!r.amp.heavyLoad);
      advance(t);
    }
  } else if (framing == 3) {
    for (double x = 0; x < static_cast<double>(end); x += 50000 * r.amp.dt) r.amp.advance(static_cast<int64_t>(x));
  } else if (framing == 4) {
    for (int64_t t = 0; t < end;) {
      t = std::min(end, t + (t < 72000 * 200 || t > 72000 * 520 ? 72000 * 16 : 72000 * 160));
      r.amp.advance(t);
    }
  } else if (framing == 10) {
    r.amp.plainSteps = true;
    for (double x = 0; x < static_cast<double>(end); x += 50000 * r.amp.dt) r.amp.advance(static_cast<int64_t>(x));
  } else {
    for (int64_t t = every; t < end; t += every) advance(t);
  }
  r.board.time = end;
  Seen s;
  for (const Row &row : r.panel().rows)
    if (row.style == Style::line || row.style == Style::noteLine) s.lines.push_back(row.label + ": " + row.value + " " + row.note);
  for (const int id : r.amp.probes()) {
    auto signal = r.amp.nodeSignal(r.board, id);
    if (!signal) {
      ADD_FAILURE() << "no signal for probe " << id;
      continue;
    }
    for (int i = 0; i <= 200; ++i) s.tr.push_back(signal(static_cast<double>(end) - 10 * r.scope.divT() * i / 200));
  }
  return s;
}
}  // namespace

// The amplifier's panel lines are the circuit's whatever the framing: asked every 16 ms (×1),
// every 160 ms (×10), once at the end, run on in pieces that never restart from the power-up,
// ×1 → ×10 → ×1, switched to these settings mid-run, and edited mid-run then undone. The
// coupling capacitors take up to a second to settle, and a clipped wave pumps them away from
// the bias point of a mean input.
TEST(TrAmpPanel, FiguresAreTheSameInEveryFraming) {
  struct Case {
    const char *id;
    std::function<void(TrAmp &, GenChannel &)> setup;
    // Also the scope's traces over the screen; the end, ms.
    bool traces = false;
    int64_t endMs = 1200;
  } cases[] = {
      {"tr_ce", [](TrAmp &, GenChannel &) {}},
      {"tr_ce", [](TrAmp &, GenChannel &c) { c.amp = 2; }},
      {"tr_ce", [](TrAmp &, GenChannel &c) { c.freq = 12300; }},
      {"tr_ce_clip", [](TrAmp &, GenChannel &) {}},
      {"tr_ce_clip", [](TrAmp &a, GenChannel &) { a.setBias(0.2); }},
      {"tr_ce_clip", [](TrAmp &, GenChannel &c) { c.freq = 300; c.wave = GenWave::square; }},
      {"tr_ce_q", [](TrAmp &, GenChannel &) {}},
      {"tr_ce_q", [](TrAmp &a, GenChannel &) { a.setBias(0.9); a.setHeavyLoad(true); }},
      {"tr_follower", [](TrAmp &, GenChannel &) {}},
      {"tr_follower", [](TrAmp &, GenChannel &c) { c.amp = 8; }},
      {"tr_follower", [](TrAmp &a, GenChannel &c) { c.amp = 6; a.setHeavyLoad(true); }},
      {"tr_ce_noce", [](TrAmp &, GenChannel &c) { c.amp = 4; }},
      {"tr_mos", [](TrAmp &, GenChannel &) {}},
      {"tr_mos", [](TrAmp &a, GenChannel &c) { c.amp = 3; a.setBypass(false); }},
      {"tr_classb", [](TrAmp &, GenChannel &) {}},
      {"tr_classab", [](TrAmp &, GenChannel &) {}},
      {"tr_schmitt", [](TrAmp &, GenChannel &) {}},
      // A modulated input crosses at other levels from period to period: the thresholds read
      // over the samples a run from Run holds ("↓ 0.8 V"), not over a shorter window ("↓ 0.9 V").
      {"tr_schmitt",
       [](TrAmp &, GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::fm;
         c.freq = 20;
       },
       false, 1100},
      // Sources that repeat only every 3k–80k steps: bursts, sweeps, slow modulations, a
      // sine of 2 Hz (whose window reaches back to Run until 1.6 s). The 1 kΩ load settles
      // the output capacitor within 35 ms, so the run from Run has settled by the end too.
      {"tr_ce_clip", [](TrAmp &a, GenChannel &c) { c.mode = GenMode::burst; a.setHeavyLoad(true); }, true, 800},
      {"tr_ce_q",
       [](TrAmp &a, GenChannel &c) {
         c.mode = GenMode::burst;
         c.burstCycles = 3;
         c.burstPeriod = 0.05;
         a.setHeavyLoad(true);
       },
       true, 800},
      {"tr_ce_noce",
       [](TrAmp &a, GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::pwm;
         c.wave = GenWave::pulse;
         c.modFreq = 4;
         c.amp = 4;
         a.setHeavyLoad(true);
       },
       true, 800},
      {"tr_ce_clip",
       [](TrAmp &a, GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::am;
         c.modFreq = 10;
         a.setHeavyLoad(true);
       },
       true, 800},
      {"tr_follower",
       [](TrAmp &a, GenChannel &c) {
         c.mode = GenMode::sweep;
         c.freq = c.sweepStart = 100;
         c.sweepStop = 300;
         c.sweepTime = 0.2;
         c.amp = 8;
         a.setHeavyLoad(true);
       },
       true, 800},
      {"tr_follower",
       [](TrAmp &a, GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::fm;
         c.modFreq = 10;
         c.amp = 8;
         a.setHeavyLoad(true);
       },
       true, 800},
      {"tr_ce_clip", [](TrAmp &a, GenChannel &c) { c.freq = 2; a.setHeavyLoad(true); }, true, 2500},
      // Bursts that idle at their bottom: a mean the DC point does not see. The MOSFET's gate
      // settles through 600 kΩ over half a minute, and every framing is still on its way there
      // from the run from Run's start.
      {"tr_mos", [](TrAmp &a, GenChannel &c) { c.mode = GenMode::burst; c.amp = 2; a.setHeavyLoad(true); }, true, 800},
      {"tr_mos",
       [](TrAmp &a, GenChannel &c) {
         c.mode = GenMode::burst;
         c.amp = 4;
         a.setBypass(false);
         a.setHeavyLoad(true);
       },
       true, 800},
      // A sweep of 100 Hz to 1 kHz in 0.4 s: 80,000 steps a period, more than a timed frame
      // affords to settle, and settled where none is timed.
      {"tr_ce_q",
       [](TrAmp &a, GenChannel &c) {
         c.mode = GenMode::sweep;
         c.sweepTime = 0.4;
         a.setHeavyLoad(true);
       },
       true, 800},
      // A 3 kHz carrier: 96,000 steps a ×10 frame outrun the record, and each such frame
      // starts again from the settled orbit the first one found.
      {"tr_ce_clip",
       [](TrAmp &a, GenChannel &c) {
         c.mode = GenMode::burst;
         c.freq = 3000;
         c.burstCycles = 15;
         a.setHeavyLoad(true);
       },
       true, 800},
      // Periods of 120,000 and 200,000 steps, ended 88 ms after the edit undone (framings 6 and
      // 8), within the restart's few time constants: a start from the bias point still shows.
      {"tr_ce_clip", [](TrAmp &a, GenChannel &c) { c.mode = GenMode::sweep; a.setHeavyLoad(true); }, true, 600},
      {"tr_ce_q",
       [](TrAmp &a, GenChannel &c) {
         c.mode = GenMode::burst;
         c.burstCycles = 3;
         c.burstPeriod = 0.6;
         a.setHeavyLoad(true);
       },
       true, 600},
      // Noise never repeats: the capacitors carry its whole history since Run, which a
      // restart (one call, ×10 outrunning the record, an edit undone) carries up to its
      // window. Clipped, a stage pumps them away from the bias point (17.7 mV on OUT, here
      // past two of the noise's 0.5 s cycles); the follower at 8 V into 1 kΩ wanders furthest.
      {"tr_ce_clip", [](TrAmp &, GenChannel &c) { c.wave = GenWave::noise; }, true, 1100},
      {"tr_follower", [](TrAmp &a, GenChannel &c) { c.wave = GenWave::noise; c.amp = 8; a.setHeavyLoad(true); }, true, 600},
      // Bursts of it: the capacitors jump at each burst's edges.
      {"tr_follower",
       [](TrAmp &a, GenChannel &c) {
         c.wave = GenWave::noise;
         c.mode = GenMode::burst;
         c.burstPeriod = 0.01;
         c.burstCycles = 5;
         c.freq = 1000;
         c.amp = 8;
         a.setHeavyLoad(true);
       },
       true, 600},
      {"tr_mos",
       [](TrAmp &a, GenChannel &c) {
         c.wave = GenWave::noise;
         c.amp = 3;
         a.setHeavyLoad(true);
       },
       true, 600},
      // The 100 kΩ load: the output capacitor settles over seconds, and the run from Run is
      // still on its way from the DC point at tick 0 (a clipped PWM pumps it 0.5 V away from
      // the settled wave, a modulated one 70 mV). A restart carries its start from there, or
      // from the last sample on these settings, as the run steps through the gap.
      {"tr_ce_clip",
       [](TrAmp &, GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::pwm;
         c.wave = GenWave::pulse;
         c.freq = 50;
       },
       true, 800},
      {"tr_ce_clip",
       [](TrAmp &, GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::fm;
         c.freq = 5000;
       },
       true, 600},
      {"tr_ce_q", [](TrAmp &, GenChannel &c) { c.mode = GenMode::burst; c.freq = 5000; c.amp = 3.5; }, true, 600},
      // Past a million steps (1.1 s at 5 kHz), the run from Run not settled yet: the burst's
      // period map carries the start on from the steps taken (0.1 V off from its orbit).
      {"tr_ce_q", [](TrAmp &, GenChannel &c) { c.mode = GenMode::burst; c.freq = 5000; c.amp = 4; }, true, 1100},
      // Past a million steps at 10 kHz, still far from its orbit: the steps left are taken
      // (the period map's line over that deviation left the traces 2.7 mV off).
      {"tr_mos",
       [](TrAmp &, GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::pwm;
         c.wave = GenWave::pulse;
         c.freq = 10000;
         c.amp = 2;
       },
       true, 600},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.id);
    const SweepCase sc{k.id, k.setup, k.endMs, k.id};
    std::vector<std::vector<std::string>> seen;
    std::vector<std::vector<double>> traces;
    for (int framing = 0; framing < 10; ++framing) {
      Seen one = runFraming(sc, framing);
      seen.push_back(std::move(one.lines));
      if (k.traces) traces.push_back(std::move(one.tr));
    }
    for (size_t f = 1; f < seen.size(); ++f) EXPECT_EQ(seen[f], seen[0]) << "framing " << f;
    for (size_t f = 1; f < traces.size(); ++f) {
      double most = 0;
      for (size_t i = 0; i < traces[f].size(); ++i) most = std::max(most, std::fabs(traces[f][i] - traces[0][i]));
      EXPECT_LT(most, 1e-3) << "framing " << f;
    }
  }
}

// In the sandbox's timed frames a restart's settling and window run up over several frames,
// the board held at its time. Meanwhile the panel keeps the figures it showed, as the scope
// keeps its last sweep, with the Q point of the new DC point; once the record is there it shows
// what a call asked whole shows. Never a part of the window read as a measurement, nor "Needs
// a sine" for a run that has one.
// The Freq keys move channel 1's phase, so the same settings reached by other keys run the
// same wave at another phase: a settled circuit shows the same lines at every one. The record's
// samples and the readouts' points lie at the same places in the wave's period whatever the
// phase (a saw's or a pulse's edge between the samples at other places gave other harmonics).
TEST(TrAmpPanel, FiguresAreTheSameAtEveryPhase) {
  struct Case {
    const char *id;
    std::function<void(TrAmp &, GenChannel &)> setup;
    int64_t endMs;
  } cases[] = {
      {"tr_classab",
       [](TrAmp &a, GenChannel &c) {
         a.setAtt(1);
         c.wave = GenWave::ramp, c.symmetry = 50, c.freq = 649.4, c.amp = 10.91;
       },
       60},
      {"tr_classab",
       [](TrAmp &a, GenChannel &c) {
         a.setVcc(12), a.setHeavyLoad(true);
         c.wave = GenWave::pulse, c.freq = 24696.2, c.amp = 0.99, c.width = 2.5702e-05;
       },
       30},
      {"tr_classab", [](TrAmp &, GenChannel &c) { c.wave = GenWave::ramp, c.symmetry = 18, c.freq = 164491.4, c.amp = 5.07; },
       30},
      {"tr_classb", [](TrAmp &, GenChannel &c) { c.wave = GenWave::pulse, c.freq = 108.2, c.amp = 4.53, c.width = 0.002066182; },
       100},
      {"tr_follower",
       [](TrAmp &a, GenChannel &c) {
         a.setHeavyLoad(true);
         c.wave = GenWave::ramp, c.symmetry = 100, c.freq = 1680.4, c.amp = 6;
       },
       150},
  };
  for (const Case &k : cases) {
    std::vector<std::string> first;
    for (double phase : {0.0, 137.5, 275.0, -61.0}) {
      AmpRig r;
      scopePresets().at(k.id).apply(r.scope, r.gen);
      TrAmpPreset::preset(r.amp, k.id);
      k.setup(r.amp, r.gen.channels[0]);
      r.gen.channels[0].phase = phase;
      r.amp.attach(r.board, r.scope);
      r.board.time = 72000 * k.endMs;
      r.amp.advance(r.board.time);
      std::vector<std::string> lines;
      for (const Row &row : r.panel().rows)
        if (row.style == Style::line || row.style == Style::noteLine) lines.push_back(row.label + ": " + row.value + " " + row.note);
      if (first.empty()) first = lines;
      EXPECT_EQ(lines, first) << k.id << " at " << phase << "°";
    }
  }
}

TEST(TrAmpPanel, RunningUpKeepsTheFiguresShown) {
  auto lines = [](AmpRig &r) {
    std::vector<std::string> out;
    for (const Row &row : r.panel().rows)
      if (row.style == Style::line || row.style == Style::noteLine) out.push_back(row.label + ": " + row.value + " " + row.note);
    return out;
  };
  const int64_t t = 72000 * 2400;
  std::vector<std::string> whole;
  {
    AmpRig r;
    scopePresets().at("tr_ce_clip").apply(r.scope, r.gen);
    TrAmpPreset::preset(r.amp, std::string("tr_ce_clip"));
    r.amp.setHeavyLoad(true);
    r.gen.channels[0].freq = 2;
    r.amp.attach(r.board, r.scope);
    r.board.time = t;
    whole = lines(r);
  }
  AmpRig r;
  scopePresets().at("tr_ce_clip").apply(r.scope, r.gen);
  TrAmpPreset::preset(r.amp, std::string("tr_ce_clip"));
  r.amp.setHeavyLoad(true);
  r.amp.attach(r.board, r.scope);
  for (r.board.time = 72000 * 16; r.board.time < t; r.board.time += 72000 * 16) pacedAdvance(r.amp, r.board.time);
  const std::vector<std::string> before = lines(r);
  ASSERT_NE(before, whole);
  // A sine of 2 Hz: 10,000 steps a period to settle, the restart alone first.
  r.gen.channels[0].freq = 2;
  r.amp.reach = -INFINITY;
  r.amp.advance(r.board.time);
  int frames = 0;
  while (r.amp.nextSampleT() <= static_cast<double>(r.board.time)) {
    r.amp.reach = std::min(r.amp.nextSampleT() + 2000 * r.amp.sampleT(), static_cast<double>(r.board.time));
    r.amp.advance(r.board.time);
    if (r.amp.nextSampleT() <= static_cast<double>(r.board.time)) {
      EXPECT_EQ(lines(r), before) << frames;
    }
    ++frames;
  }
  EXPECT_GT(frames, 10);
  ASSERT_GE(whole.size(), 2u);
  EXPECT_NE(whole[1].find("K = "), std::string::npos) << whole[1];
  r.amp.reach = INFINITY;
  EXPECT_EQ(lines(r), whole);
}

// Noise never repeats, so a ×10 frame that outruns the record (160 ms at its 0.5 µs step)
// restarts; the coupling capacitors go on from where the record left them, carried over the
// gap as the run at ×1 takes them through it (1.2 mV off where they were only carried over,
// 5.6 mV from the bias point, on the clipped stage's traces).
// A time base of 2 ms/div spans 28 ms, 56,000 of noise's steps: the record holds the screen,
// and a restart's window fills it, where it used to end at 32,766 steps and show its oldest
// sample held flat over the screen's first 4 ms. Turned to a wide time base mid-run (5 ms/div:
// 70 ms, more than the timers' reach keeps), the record grows to hold the screen from then
// on, as a restart's would, where it used to show its oldest sample held over 37 ms of it.
TEST(TrAmpPanel, NoiseAtTimes10GoesOnFromTheRecord) {
  const int64_t end = 72000 * 480;
  for (const double tdiv : {0.0, 2e-3, 5e-3}) {
  SCOPED_TRACE(tdiv);
  std::vector<std::vector<double>> traces;
  struct Framing {
    int64_t every;
    int64_t turnAt;  // the time base turned to tdiv then (0: from the start)
  };
  for (const Framing fr : {Framing{72000 * 16, 0}, Framing{72000 * 160, 0}, Framing{72000 * 16, 72000 * 304}}) {
    const int64_t every = fr.every;
    AmpRig r;
    scopePresets().at("tr_ce_clip").apply(r.scope, r.gen);
    if (tdiv > 0 && fr.turnAt == 0) r.scope.tdiv = tdivOf(tdiv);
    TrAmpPreset::preset(r.amp, std::string("tr_ce_clip"));
    r.gen.channels[0].wave = GenWave::noise;
    r.amp.setHeavyLoad(true);
    r.amp.attach(r.board, r.scope);
    for (int64_t t = every; t <= end; t += every) {
      if (tdiv > 0 && t == fr.turnAt) r.scope.tdiv = tdivOf(tdiv);
      r.amp.advance(t);
    }
    r.board.time = end;
    if (every > 72000 * 16) {
      EXPECT_GE(r.amp.restarts, 3);
    }
    std::vector<double> tr;
    for (const int id : r.amp.probes()) {
      auto signal = r.amp.nodeSignal(r.board, id);
      ASSERT_TRUE(signal);
      for (int i = 0; i <= 200; ++i) tr.push_back(signal(static_cast<double>(end) - 10 * r.scope.divT() * i / 200));
    }
    traces.push_back(tr);
  }
  for (size_t f = 1; f < traces.size(); ++f) {
    double most = 0;
    for (size_t i = 0; i < traces[0].size(); ++i) most = std::max(most, std::fabs(traces[f][i] - traces[0][i]));
    EXPECT_LT(most, 1e-4) << "framing " << f;
  }
  }
}

// A read asked in one call long after Run carries the run from Run's start over the gap: a
// period at a time until the period map's line from the settled orbit holds (what a period's
// run misses it by, times the periods left, under 10 nV), then along that line. The figures
// and traces are those of the circuit run at ×1 since Run, for a fraction of the gap's steps
// (all 2 M of them at 10 kHz before: the output capacitor stayed 1.7 mV off its orbit).
TEST(TrAmpPanel, LateOneCallTakesTheLineOnceItHolds) {
  struct Case {
    const char *id;
    std::function<void(GenChannel &)> set;
    int64_t endMs;
    // At most this share of the gap's steps in the carry.
    double share;
  } cases[] = {
      {"tr_ce", [](GenChannel &c) { c.freq = 10e3; }, 1000, 0.05},
      {"tr_ce", [](GenChannel &c) { c.freq = 150e3; }, 700, 0.05},
      // Biased near cut-off: 0.58 V off its orbit, the map no line at first.
      {"tr_ce_q", [](GenChannel &) {}, 2400, 0.5},
      {"tr_ce_clip", [](GenChannel &) {}, 2400, 0.25},
      // A modulation's long period (20,000 steps): the orbit, found to microvolts, left a
      // standing miss of 5 nV a period that the line's test never passed, and the carry
      // stepped its whole budget (0.56 and 1.09 of the gap); its moves hold the line.
      {"tr_ce", [](GenChannel &c) {
         c.freq = 10e3;
         c.mode = GenMode::mod;
         c.modType = ModType::fm;
         c.fmDev = 5e3;
       }, 1000, 0.35},
      {"tr_ce_clip", [](GenChannel &c) {
         c.freq = 10e3;
         c.wave = GenWave::square;
         c.mode = GenMode::mod;
         c.modType = ModType::pwm;
       }, 1000, 0.65},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.id) + " " + std::to_string(k.endMs));
    auto rig = [&k](AmpRig &r) {
      scopePresets().at(k.id).apply(r.scope, r.gen);
      TrAmpPreset::preset(r.amp, std::string(k.id));
      k.set(r.gen.channels[0]);
      r.amp.attach(r.board, r.scope);
    };
    const int64_t end = 72000 * k.endMs;
    AmpRig run, once;
    rig(run);
    rig(once);
    for (int64_t t = 72000 * 16; t <= end; t += 72000 * 16) run.amp.advance(t);
    once.amp.advance(end);
    EXPECT_EQ(once.amp.restarts, 1);
    EXPECT_LE(static_cast<double>(once.amp.settleSteps), k.share * static_cast<double>(end) / once.amp.dt);
    run.board.time = once.board.time = end;
    auto lines = [](AmpRig &r) {
      std::vector<std::string> out;
      for (const Row &row : r.panel().rows)
        if (row.style == Style::line || row.style == Style::noteLine) out.push_back(row.label + ": " + row.value + " " + row.note);
      return out;
    };
    EXPECT_EQ(lines(once), lines(run));
    EXPECT_LT(mostTraceGap(run, once, end), 1e-4);
  }
}

// Past the noise's second 0.5 s cycle a restart starts from the state the cycle brings back,
// moved by what is left of Run's start: the MOSFET's gate settles over seconds, and 2.6 s on
// the start still shows. Asked in one call, the traces are the circuit's run at ×1 since Run,
// and a restart later on the same settings costs no more than its window.
TEST(TrAmpPanel, NoiseLateInOneCallIsTheContinuousCircuits) {
  auto rig = [](AmpRig &r) {
    scopePresets().at("tr_mos").apply(r.scope, r.gen);
    TrAmpPreset::preset(r.amp, std::string("tr_mos"));
    r.gen.channels[0].wave = GenWave::noise;
    r.gen.channels[0].amp = 3;
    r.amp.attach(r.board, r.scope);
  };
  const int64_t end = 72000 * 2600;
  AmpRig run, once;
  rig(run);
  rig(once);
  for (int64_t t = 72000 * 16; t <= end; t += 72000 * 16) run.amp.advance(t);
  once.amp.advance(end);
  // Once more later on, and back: from the cycle's states, a window's worth of steps.
  once.amp.changed();
  const int64_t before = once.amp.settleSteps;
  once.amp.advance(end + 72000 * 700);
  EXPECT_LE(once.amp.settleSteps - before, 8192);
  once.amp.changed();
  once.amp.advance(end);
  run.board.time = once.board.time = end;
  EXPECT_LT(mostTraceGap(run, once, end), 1e-4);
}

namespace {
// A sweep's setting: the source's mode (0 running, 1 burst, 2 sweep, 3 AM, 4 FM, 5 PWM), its
// frequency and amplitude, and the load.
std::function<void(TrAmp &, GenChannel &)> sweepSetup(int mode, double f, double lv, bool heavy) {
  return [=](TrAmp &a, GenChannel &c) {
    c.freq = f;
    c.amp = lv;
    a.setHeavyLoad(heavy);
    if (mode == 1) c.mode = GenMode::burst;
    if (mode == 2) { c.mode = GenMode::sweep; c.sweepTime = 0.2; }
    if (mode == 3) { c.mode = GenMode::mod; c.modType = ModType::am; c.modFreq = 10; }
    if (mode == 4) { c.mode = GenMode::mod; c.modType = ModType::fm; }
    if (mode == 5) { c.mode = GenMode::mod; c.modType = ModType::pwm; c.wave = GenWave::pulse; }
  };
}
}  // namespace

// A sweep of random settings (SEED, N) in the framings above, against the circuit run
// continuously (and every step solved, framing 10): what differs is printed. A diagnostic,
// run by hand.
TEST(TrAmpPanel, DISABLED_SweepFramings) {
  std::vector<SweepCase> cases;
  const char *ids[] = {"tr_ce", "tr_ce_clip", "tr_ce_q", "tr_ce_noce", "tr_follower", "tr_mos", "tr_classab", "tr_schmitt"};
  const int seed = getenv("SEED") ? atoi(getenv("SEED")) : 1;
  std::srand(static_cast<unsigned>(seed));
  const int n = getenv("N") ? atoi(getenv("N")) : 12;
  for (int i = 0; i < n; ++i) {
    const std::string id = ids[std::rand() % 8];
    const int mode = std::rand() % 6;
    const double freqs[] = {50, 300, 1000, 5000, 20};
    const double f = freqs[std::rand() % 5];
    const double lv = 0.5 + (std::rand() % 8) * 0.5;
    const bool heavy = std::rand() % 2;
    const int64_t endMs = 600 + (std::rand() % 6) * 100;
    char name[200];
    snprintf(name, sizeof name, "%s mode%d f%g amp%g heavy%d end%lld", id.c_str(), mode, f, lv, heavy ? 1 : 0, (long long)endMs);
    cases.push_back({id, sweepSetup(mode, f, lv, heavy), endMs, name});
  }
  // CASE="id mode f amp heavy endMs": that one setting alone.
  if (const char *e = getenv("CASE")) {
    char id[64];
    int mode = 0, heavy = 0;
    double f = 0, lv = 0;
    long long endMs = 0;
    if (sscanf(e, "%63s %d %lf %lf %d %lld", id, &mode, &f, &lv, &heavy, &endMs) == 6) {
      SweepCase one = cases.front();
      one.id = id;
      one.endMs = endMs;
      one.name = e;
      one.setup = sweepSetup(mode, f, lv, heavy != 0);
      cases = {one};
    }
  }
  std::vector<int> framings = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10};
  if (const char *e = getenv("FR")) framings = {3, atoi(e)};
  for (const auto &k : cases) {
    std::vector<Seen> all;
    for (int f : framings) {
      auto t1 = std::chrono::steady_clock::now();
      all.push_back(runFraming(k, f));
      if (getenv("TIMES")) printf("%s f%d %.1f ms\n", k.name.c_str(), f, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
    }
    for (size_t i = 1; i < all.size(); ++i) {
      double most = 0;
      size_t at = 0;
      for (size_t j = 0; j < all[i].tr.size(); ++j)
        if (std::fabs(all[i].tr[j] - all[0].tr[j]) > most) {
          most = std::fabs(all[i].tr[j] - all[0].tr[j]);
          at = j;
        }
      if (most > 1e-4) printf("  at probe %zu point %zu: %.6f vs %.6f\n", at / 201, at % 201, all[i].tr[at], all[0].tr[at]);
      std::string diff;
      for (size_t j = 0; j < all[i].lines.size() && j < all[0].lines.size(); ++j)
        if (all[i].lines[j] != all[0].lines[j]) diff += " [" + all[i].lines[j] + " | " + all[0].lines[j] + "]";
      if (most > 1e-4 || !diff.empty()) printf("%s f%d trace %.3g%s\n", k.name.c_str(), framings[i], most, diff.c_str());
    }
  }
}
