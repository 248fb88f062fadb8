// The analog stand's panel rows, number texts, set path and the picture's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "framing_diff.h"
#include "analog/analog_bench.h"
#include "board/board.h"
#include "board/scope.h"
#include "sandbox/panels/analog_panel.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/texts/analog_texts.h"

using namespace sandbox;
using namespace sandbox_analog;

namespace {

struct Rig {
  SignalGen gen;
  AnalogBench bench{gen};
  Scope scope;
  Board board{gen, Stand::analog};
  int changes = 0;
  Rig() { bench.attach(board, scope); }
  std::vector<Row> rows(bool ru = false) {
    return panelRows(bench, scope, board.time, ru,
                     [this](const std::function<void()> &c) { set(bench, scope, c, [this] { ++changes; }); });
  }
  const Row *find(const std::vector<Row> &rows, Style st, const std::string &label = {}) {
    for (const Row &r : rows)
      if (r.style == st && (label.empty() || r.label == label)) return &r;
    return nullptr;
  }
};

// The labels of the setting rows under the mode chips.
std::vector<std::string> settingRows(const std::vector<Row> &rows) {
  std::vector<std::string> out;
  for (const Row &r : rows)
    if (r.style == Style::chips || r.style == Style::slider) out.push_back(r.label);
  return out;
}

}  // namespace

TEST(AnalogPanel, RowsPerCircuit) {
  struct Case {
    AnMode mode;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases{
      {AnMode::nonInv, {"Supply", "Output", "Rf"}},
      {AnMode::inv, {"Supply", "Output", "Rf"}},
      {AnMode::follower, {"Supply", "Output"}},
      {AnMode::comparator, {"Supply", "Output", "Noise"}},
      {AnMode::schmitt, {"Supply", "Output", "Noise", "R2"}},
      {AnMode::integrator, {"Supply", "Output", "C", "Leak Rf"}},
      {AnMode::differentiator, {"Supply", "Output", "C"}},
      {AnMode::rcLow, {"R", "C"}},
      {AnMode::rc2, {"R", "C"}},
      {AnMode::lcSeries, {"R", "C", "L"}},
      {AnMode::lcParallel, {"R", "C", "L"}},
      {AnMode::bandPass, {"R", "C", "L"}},
      {AnMode::pwmDac, {"R", "C", "Sections"}},
  };
  for (const Case &c : cases) {
    Rig r;
    r.bench.mode = c.mode;
    EXPECT_EQ(settingRows(r.rows()), c.rows) << anModeName(c.mode);
  }
}

TEST(AnalogPanel, GroupsAndPerCircuitResistors) {
  Rig r;
  auto pickGroup = [&r](int g) { r.find(r.rows(), Style::groups)->choose(g); };
  pickGroup(1);
  EXPECT_EQ(r.bench.mode, AnMode::rcLow);
  pickGroup(2);
  EXPECT_EQ(r.bench.mode, AnMode::pwmDac);
  pickGroup(1);
  EXPECT_EQ(r.bench.mode, AnMode::rcLow);
  r.bench.mode = AnMode::rcHigh;
  pickGroup(1);  // the group shown keeps the circuit
  EXPECT_EQ(r.bench.mode, AnMode::rcHigh);
  pickGroup(0);
  EXPECT_EQ(r.bench.mode, AnMode::nonInv);
  EXPECT_EQ(r.changes, 5);

  r.bench.defaults();
  const std::vector<std::pair<AnMode, std::string>> fresh{{AnMode::lcParallel, "2.20 kΩ"},
                                                          {AnMode::lcSeries, "100 Ω"},
                                                          {AnMode::bandPass, "100 Ω"},
                                                          {AnMode::rcLow, "10 kΩ"},
                                                          {AnMode::rc2, "10 kΩ"}};
  for (const auto &[m, text] : fresh) {
    r.bench.mode = m;
    EXPECT_EQ(r.find(r.rows(), Style::slider)->value, text) << anModeName(m);
  }
  r.bench.mode = AnMode::rcLow;
  r.find(r.rows(), Style::slider)->choose(7);
  EXPECT_EQ(r.find(r.rows(true), Style::slider)->value, "2,20 кОм");
  r.bench.mode = AnMode::rcHigh;
  EXPECT_EQ(r.find(r.rows(), Style::slider)->value, "10 kΩ");
  r.bench.mode = AnMode::rcLow;
  r.find(r.rows(), Style::slider)->choose(11);
  EXPECT_EQ(r.find(r.rows(), Style::slider)->value, "47 kΩ");
}

TEST(AnalogPanel, NumberTexts) {
  struct Case {
    std::string unit;
    bool ru;
    double x;
    std::string want;
  };
  const std::vector<Case> cases{
      {"Ω", false, 10000, "10 kΩ"},     {"Ом", true, 10000, "10 кОм"},   {"s", false, 0.0047, "4.70 ms"},
      {"Hz", false, 158.4, "158 Hz"},   {"Гц", true, 1591, "1,59 кГц"},  {"V", false, 0.05, "50 mV"},
      {"V", false, 0, "0 V"},           {"Ω", false, 2200, "2.20 kΩ"},   {"F", false, 1e-6, "1 µF"},
      {"Ф", true, 1e-6, "1 мкФ"},       {"Ω", false, 2.2e6, "2.20 MΩ"},  {"V", false, -1.2, "-1.20 V"},
      {"F", false, 4.7e-12, "4.70 pF"}, {"V", false, std::nan(""), "—"},
  };
  for (const Case &c : cases) EXPECT_EQ(si(c.unit, c.ru, c.x), c.want) << c.x;
  EXPECT_EQ(num(2, false, 2.5), "2.50");
  EXPECT_EQ(num(2, true, 2.5), "2,50");
  EXPECT_EQ(num(0, false, 2.5), "3");
  EXPECT_EQ(num(0, false, -2.5), "-3");
  EXPECT_EQ(num(2, false, -0.001), "0.00");
  EXPECT_EQ(num(1, false, -0.0), "0.0");
  EXPECT_EQ(num(1, false, std::numeric_limits<double>::infinity()), "—");
  EXPECT_EQ(num(3, false, -1.5), "-1.500");
  // A phase that rounds to −180 shows as 180, whatever side of the wrap its last bits fell on.
  EXPECT_EQ(phaseText(1, false, -179.97), "180.0");
  EXPECT_EQ(phaseText(1, false, 179.97), "180.0");
  EXPECT_EQ(phaseText(1, false, -179.94), "-179.9");
  EXPECT_EQ(phaseText(0, false, -179.6), "180");
  EXPECT_EQ(phaseText(1, true, -45.04), "-45,0");
  EXPECT_EQ(shortSi(false, 4700), "4.70k");
  EXPECT_EQ(shortSi(false, 22000), "22k");
  EXPECT_EQ(shortSi(false, 1e6), "1M");
  EXPECT_EQ(shortSi(true, 1e-6), "1мк");
  EXPECT_EQ(shortSi(false, 1e-8), "10n");
}

TEST(AnalogPanel, ChipTexts) {
  Rig r;
  r.bench.mode = AnMode::schmitt;
  const auto rows = r.rows();
  EXPECT_EQ(r.find(rows, Style::chips, "Noise")->choices, (std::vector<std::string>{"0", "±50 mV", "±200 mV"}));
  EXPECT_EQ(r.find(rows, Style::chips, "Supply")->choices, (std::vector<std::string>{"±5 V", "±12 V", "±15 V"}));
  r.bench.mode = AnMode::inv;
  EXPECT_EQ(r.find(r.rows(), Style::chips, "Rf")->choices,
            (std::vector<std::string>{"10 kΩ", "22 kΩ", "47 kΩ", "100 kΩ", "220 kΩ"}));
}

TEST(AnalogPanel, ErrorColours) {
  {
    // An integrator without its leak resistor drifts into a rail on the op-amp's offset.
    Rig r;
    r.bench.mode = AnMode::integrator;
    r.bench.leak = false;
    r.bench.ci = 0;
    r.gen.channels[0].on = false;
    r.board.time = 72000 * 200;
    const auto rows = r.rows();
    const Row *out = r.find(rows, Style::line, "OUT");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->role, Role::error);
    EXPECT_EQ(out->note, "at a rail!");
    EXPECT_NE(r.find(rows, Style::noteLine), nullptr);
  }
  {
    // A quiet comparator flips once per period.
    Rig r;
    r.bench.mode = AnMode::comparator;
    GenChannel &c = r.gen.channels[0];
    c.on = true;
    c.wave = GenWave::sine;
    c.freq = 1000;
    c.amp = 2;
    c.offset = 0;
    r.board.time = 72000 * 20;
    const auto rows = r.rows();
    const Row *flips = r.find(rows, Style::line, "Upward flips per period");
    ASSERT_NE(flips, nullptr);
    EXPECT_EQ(flips->role, Role::accent);
    EXPECT_EQ(flips->value, "1");
  }
}

TEST(AnalogPanel, FilterAtGenerator) {
  Rig r;
  r.bench.mode = AnMode::rcLow;  // 10 kΩ, 10 nF
  GenChannel &c = r.gen.channels[0];
  c.on = true;
  c.wave = GenWave::sine;
  c.freq = r.bench.fChar();
  c.amp = 2;
  c.offset = 0;
  r.board.time = 72000 * 100;
  const auto rows = r.rows();
  const Row *at = nullptr;
  for (const Row &x : rows)
    if (x.label.rfind("At the generator frequency", 0) == 0) at = &x;
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->value, "×0.707  -45.0°");
  // Before the first measurement the measured line stands already, with a dash.
  {
    Rig fresh;
    fresh.bench.mode = AnMode::rcLow;
    fresh.gen.channels[0] = c;
    const auto idle = fresh.rows();
    ASSERT_EQ(idle.size(), rows.size());
    const Row *measured = fresh.find(idle, Style::line, "OUT / IN");
    ASSERT_NE(measured, nullptr);
    EXPECT_EQ(measured->value, "—");
    EXPECT_NE(r.find(rows, Style::line, "OUT / IN")->value, "—");
  }
  // CH1 off: the need-generator note stands in place of these lines.
  r.gen.channels[0].on = false;
  const auto off = r.rows();
  EXPECT_EQ(r.find(off, Style::line, "OUT / IN"), nullptr);
  ASSERT_NE(r.find(off, Style::noteLine), nullptr);
  EXPECT_EQ(r.find(off, Style::noteLine)->label, SandboxAnalogL10n(Lang::en).anNeedGen());
}

TEST(AnalogPanel, ProbeChipsTurnTheChannelOn) {
  Rig r;
  r.scope.channels[1].on = false;
  const auto rows = r.rows();
  const Row *ch2 = nullptr;
  for (const Row &x : rows)
    if (x.style == Style::probes && x.channel == 1) ch2 = &x;
  ASSERT_NE(ch2, nullptr);
  EXPECT_EQ(ch2->choices, (std::vector<std::string>{"IN", "V−", "OUT"}));
  ch2->choose(1);
  EXPECT_TRUE(r.scope.channels[1].on);
  EXPECT_EQ(r.scope.channels[1].probe, 201);
  // A probe that the new circuit lacks moves to its last node.
  r.find(r.rows(), Style::modes)->choose(2);  // follower
  EXPECT_EQ(r.scope.channels[1].probe, 203);
}

namespace {

struct Recorder {
  std::vector<std::string> &log;
  void changed() { log.push_back("bench.changed"); }
  void fixProbes(Recorder &) { log.push_back("bench.fixProbes"); }
};

}  // namespace

TEST(AnalogPanel, SetPathOrder) {
  std::vector<std::string> log;
  Recorder bench{log};
  struct FakeScope {
    std::vector<std::string> &log;
    void changed() { log.push_back("scope.changed"); }
  };
  struct FakeBench {
    std::vector<std::string> &log;
    void changed() { log.push_back("bench.changed"); }
    void fixProbes(FakeScope &) { log.push_back("bench.fixProbes"); }
  } fb{log};
  FakeScope fs{log};
  setPath(
      fb, fs, [&log] { log.push_back("change"); }, [&log] { log.push_back("onChanged"); });
  EXPECT_EQ(log,
            (std::vector<std::string>{"change", "bench.changed", "bench.fixProbes", "scope.changed", "onChanged"}));
  (void)bench;
}

TEST(AnalogPicture, BodeAxisAndHeight) {
  struct Case {
    double maxDb, minDb, top, bottom;
  };
  const std::vector<Case> cases{
      {0, -60, 10, -60},    {1, -60, 10, -60}, {15, -30, 20, -40}, {0, -200, 10, -90},
      {-0.5, -10, 10, -30}, {-3, -12, 0, -40}, {40, 0, 40, 0},
  };
  for (const Case &c : cases) {
    const BodeAxis a = bodeAxis(c.maxDb, c.minDb);
    EXPECT_EQ(a.top, c.top) << c.maxDb;
    EXPECT_EQ(a.bottom, c.bottom) << c.maxDb << " " << c.minDb;
  }
  EXPECT_EQ(bodeHeight(300), 210);
  EXPECT_EQ(bodeHeight(362), 210);
  EXPECT_DOUBLE_EQ(bodeHeight(500), 290);
  EXPECT_EQ(bodeHeight(621), 360);
  EXPECT_EQ(bodeHeight(2000), 360);
  BodeFrame f{556, 300, {10, -60}};
  EXPECT_DOUBLE_EQ(f.x(10), 44);
  EXPECT_DOUBLE_EQ(f.x(1e6), 544);
  EXPECT_DOUBLE_EQ(f.yDb(10), 22);
  EXPECT_DOUBLE_EQ(f.yDb(-60), f.yM());
  EXPECT_DOUBLE_EQ(f.yPhase(90), f.yP());
  EXPECT_DOUBLE_EQ(f.yPhase(-180), 280);
  EXPECT_EQ(minus3Level(AnMode::lcSeries, 15), -3);
  EXPECT_EQ(minus3Level(AnMode::rcLow, 0), -3);
  EXPECT_EQ(minus3Level(AnMode::lcParallel, -0.5), -3.5);
}

TEST(AnalogPicture, ProbeMarks) {
  const std::map<int, Pt> spots{{200, {80, 143}}, {203, {400, 160}}};
  auto marks = probeMarks(spots, {203, 203});
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].tag, (Pt{396, 136}));
  EXPECT_EQ(marks[1].tag, (Pt{426, 136}));
  marks = probeMarks(spots, {200, 203});
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[1].tag, (Pt{396, 136}));
  EXPECT_TRUE(probeMarks(spots, {-1, 201}).empty());
  marks = probeMarks(spots, {201, 200});
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].channel, 1);
  EXPECT_EQ(marks[0].tag, (Pt{76, 119}));
}

TEST(AnalogTexts, ModesAndReferences) {
  const std::regex ref(R"(\((\d{1,3}[а-я]?\.\d{1,2}(, \d{1,3}[а-я]?\.\d{1,2})*)\))");
  for (int i = 0; i < kAnModeCount; ++i) {
    const auto m = static_cast<AnMode>(i);
    for (Lang l : {Lang::ru, Lang::en}) {
      const SandboxAnalogL10n t(l);
      EXPECT_FALSE(t.anModeTitle(m).empty());
      EXPECT_FALSE(t.anModeShort(m).empty());
      EXPECT_FALSE(t.anModeAbout(m).empty());
    }
  }
  auto refs = [&ref](AnMode m) {
    const std::string s = SandboxAnalogL10n(Lang::ru).anModeAbout(m);
    std::smatch mt;
    return std::regex_search(s, mt, ref) ? mt[1].str() : std::string();
  };
  EXPECT_EQ(refs(AnMode::pwmDac), "50.5, 13.5");
  EXPECT_EQ(refs(AnMode::lcSeries), "168.2, 178.3");
  EXPECT_EQ(refs(AnMode::differentiator), "");
  EXPECT_NE(SandboxAnalogL10n(Lang::en).anModeAbout(AnMode::inv).find("\"virtual ground\""), std::string::npos);
}

#include "sandbox/panels/analog_scheme.h"

TEST(AnalogPicture, SchemeNodesAndBadges) {
  struct Case {
    AnMode mode;
    std::vector<int> ids;
  };
  const std::vector<Case> cases{
      {AnMode::nonInv, {200, 201, 203}},  {AnMode::follower, {200, 203}}, {AnMode::comparator, {200, 203}},
      {AnMode::schmitt, {200, 202, 203}}, {AnMode::rc2, {200, 203, 204}}, {AnMode::rcLow, {200, 203}},
      {AnMode::pwmDac, {205, 206}},
  };
  SignalGen g;
  AnalogBench b(g);
  for (const Case &c : cases) {
    b.mode = c.mode;
    std::vector<int> ids;
    for (const auto &[id, p] : analogScheme(b, false).spots) ids.push_back(id);
    EXPECT_EQ(ids, c.ids) << anModeName(c.mode);
  }
  b.mode = AnMode::nonInv;
  EXPECT_EQ(analogScheme(b, false).spots.at(201), (Pt{196, 177}));
  b.mode = AnMode::pwmDac;
  b.stages = 2;
  EXPECT_EQ(analogScheme(b, false).spots.count(207), 1u);
  // The badge of two RC sections gives one section's cut-off; part labels in short form.
  b.defaults();
  b.mode = AnMode::rc2;
  const Scheme s = analogScheme(b, true);
  bool badge = false, label = false;
  for (const Shape &x : s.shapes) {
    if (x.kind == Shape::caption && x.text.rfind("fc = 1/(2πRC) = 1,59 кГц", 0) == 0) badge = true;
    if (x.kind == Shape::part && x.text == "C 10н") label = true;
  }
  EXPECT_TRUE(badge);
  EXPECT_TRUE(label);
  // Noise note only while the noise is above zero.
  b.mode = AnMode::comparator;
  auto hasNoise = [&b] {
    for (const Shape &x : analogScheme(b, false).shapes)
      if (x.kind == Shape::caption && x.text.rfind("Noise", 0) == 0) return true;
    return false;
  };
  b.noisei = 0;
  EXPECT_FALSE(hasNoise());
  b.noisei = 1;
  EXPECT_TRUE(hasNoise());
  // The picture: the schematic alone, or with the plot under a gap of 6.
  EXPECT_DOUBLE_EQ(pictureHeight(b, 480), 300);
  b.mode = AnMode::rcLow;
  EXPECT_DOUBLE_EQ(pictureHeight(b, 480), 300 + 6 + 0.58 * 480);
}

// The panel's figures are the circuit's whatever the framing: asked every 16 ms (×1), every
// 160 ms (×10, jumps that restart or skip periods), once at the end, run on in pieces that
// never restart, and ×1 → ×10 → ×1. The integrator without Rf drifts for seconds (only the
// op-amp's gain bleeds it), and its slope is read over the same periods however much record
// there is; with Rf its 10 ms leak outlasts a window of fine steps (a ramp at 47 kHz), and a
// restart starts from the state the wave settles it to.
TEST(AnalogPanel, FiguresAreTheSameInEveryFraming) {
  auto sine = [](double f, double amp) {
    return [f, amp](AnalogBench &, GenChannel &c) {
      c.wave = GenWave::sine;
      c.freq = f;
      c.amp = amp;
    };
  };
  // The trigger without noise at 15 V with R2 47 kΩ (thresholds ±3.18 V), under a 709 Hz sine.
  auto trigger = [](double vpp) {
    return [vpp](AnalogBench &b, GenChannel &c) {
      b.noisei = 0;
      b.supply = 15;
      b.r2i = 0;
      c.wave = GenWave::sine;
      c.freq = 709;
      c.amp = vpp;
      c.offset = 0;
    };
  };
  struct Case {
    const char *id;
    std::function<void(AnalogBench &, GenChannel &)> setup;
    int64_t end = 72000 * 640;
  } cases[] = {
      {"an_comp", [](AnalogBench &, GenChannel &c) { c.freq = 9500; }},
      {"an_rc_high", [](AnalogBench &, GenChannel &) {}},
      {"an_lc_ring", [](AnalogBench &, GenChannel &) {}},
      {"an_tank", [](AnalogBench &, GenChannel &) {}},
      {"an_clip", [](AnalogBench &, GenChannel &) {}},
      {"an_integr", [](AnalogBench &, GenChannel &c) { c.freq = 20000; }},
      {"an_inv", [](AnalogBench &, GenChannel &c) { c.mode = GenMode::burst; }},
      {"an_integr_drift", [](AnalogBench &, GenChannel &) {}},
      {"an_integr_drift", [](AnalogBench &, GenChannel &c) { c.wave = GenWave::square; c.freq = 730; }},
      {"an_integr", sine(170, 3.3)},
      {"an_noninv", [](AnalogBench &, GenChannel &c) { c.wave = GenWave::square; c.freq = 730; }},
      {"an_slew", [](AnalogBench &, GenChannel &c) { c.wave = GenWave::ramp; c.freq = 12345; }},
      {"an_schmitt", [](AnalogBench &b, GenChannel &) { b.noisei = b.noisei ? 0 : 1; }},
      {"an_diff", [](AnalogBench &, GenChannel &c) { c.mode = GenMode::burst; }},
      {"an_band", sine(3713, 1.37)},
      // A band-pass whose C charges over R in 0.1 s while L/R sets 10 ns steps, 75,483 a period
      // of a lopsided square: a restart starts where the run from Run has charged it to.
      {"an_band",
       [](AnalogBench &b, GenChannel &c) {
         b.setFRi(12);
         b.fCi = 3;
         b.fLi = 0;
         c.wave = GenWave::square;
         c.freq = 1324.8;
         c.amp = 5.48;
         c.offset = 0.52;
         c.duty = 62;
         c.highZ = false;
       },
       72000 * 60},
      {"an_rc2", [](AnalogBench &, GenChannel &c) { c.wave = GenWave::square; c.freq = 730; }},
      // A response that rounds to nothing (a stage held at its rail by the offset, a filter far
      // past its corner) shows no phase: what is left of it is the steps' error.
      {"an_noninv",
       [](AnalogBench &b, GenChannel &c) {
         b.rfi = 1;
         b.supply = 5;
         c.wave = GenWave::square;
         c.freq = 126995.1;
         c.amp = 1.52;
         c.offset = -1.87;
         c.duty = 45;
         c.highZ = false;
       },
       72000 * 300},
      {"an_rc2",
       [](AnalogBench &b, GenChannel &c) {
         b.setFRi(6);
         b.fCi = 3;
         c.wave = GenWave::square;
         c.freq = 762181.9;
         c.amp = 5.56;
       },
       72000 * 120},
      {"an_comp", [](AnalogBench &, GenChannel &c) { c.wave = GenWave::ramp; c.freq = 12345; }},
      {"an_inv", sine(47000, 1.37)},
      {"an_integr", [](AnalogBench &, GenChannel &c) { c.freq = 12300; c.wave = GenWave::ramp; }},
      {"an_integr", [](AnalogBench &, GenChannel &c) { c.freq = 47000; c.wave = GenWave::ramp; }},
      // The comparator's and the trigger's readouts walk the whole record: a restart's swing
      // from the DC point must have left it, as a run from Run's has (thresholds −61 mV and a
      // flip per period the circuit never makes, where the run reads −17 mV).
      {"an_comp", [](AnalogBench &, GenChannel &c) { c.freq = 2; }},
      {"an_comp", [](AnalogBench &, GenChannel &c) { c.mode = GenMode::mod; c.modType = ModType::am; c.modFreq = 10; }},
      {"an_schmitt", [](AnalogBench &, GenChannel &c) { c.freq = 1; }},
      // Under a slow AM the trigger's input stays between its thresholds for a while: a
      // restart takes the state the input last drove it to, not the one its DC point picks.
      {"an_schmitt", [](AnalogBench &, GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::am;
         c.freq = 5000;
         c.modFreq = 3;
         c.amDepth = 50;
       }},
      // The trigger's DC point is its balance, which its backward step holds: every start
      // leaves it for the rail the input drives it to, a run from Run's and a restart's alike
      // ("0.55 V / -0.55 V measured, flips 1" at ×1, the rail elsewhere).
      {"an_schmitt", trigger(1.15)},
      {"an_schmitt", trigger(6.30)},
      {"an_schmitt", [trigger](AnalogBench &b, GenChannel &c) {
         trigger(1.15)(b, c);
         c.on = false;
       }},
      // The differentiator at 50 µs steps, twenty times its time constant: the backward step
      // lets its start fade by a factor of 5.8 a step, not e^20, and the window must run those
      // steps before the look-back ("0 V … 0 V" in one call, ±80 mV in a run).
      {"an_diff", [](AnalogBench &b, GenChannel &c) {
         b.supply = 5;
         b.railToRail = false;
         c.wave = GenWave::sine;
         c.freq = 31.5;
         c.amp = 8.07;
       }},
      // The differentiator's spikes on a square slew: the period's map bends, and Newton for
      // the settled start takes more than eight steps (-8 V … 9 V at ×1, ±9 V in a run).
      {"an_diff", [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.ci = 2;
         c.wave = GenWave::square;
         c.freq = 14485;
         c.amp = 1.51;
         c.offset = 1;
         c.highZ = false;
       }},
      // Without Rf the integrator holds the whole run's integral: a square of duty 71 % drives
      // it off the rail its DC point starts on to the other within 6 ms, which no window of
      // 10 ns steps covers (0.7 V … 0.8 V at ×1, the rail in a run).
      {"an_integr_drift", [](AnalogBench &b, GenChannel &c) {
         b.supply = 5;
         b.ci = 2;
         c.wave = GenWave::square;
         c.freq = 356579.7;
         c.amp = 7.78;
         c.duty = 71;
       },
       72000 * 40},
      // A trigger under a wave too fast for its output to finish a swing: the op-amp's own
      // pole (16 ms) sets where the swing sits (flips 1 in a run, 0 after a restart).
      {"an_schmitt", [](AnalogBench &b, GenChannel &c) {
         b.noisei = 0;
         b.supply = 5;
         c.wave = GenWave::square;
         c.freq = 124952;
         c.amp = 6.32;
         c.offset = 0.32;
       },
       72000 * 250},
      // The same with noise on the wave: noise never repeats, but the wave, far larger, sets
      // where the swing sits, and the start settles to it without the noise.
      {"an_schmitt", [](AnalogBench &b, GenChannel &c) {
         b.supply = 5;
         c.wave = GenWave::square;
         c.freq = 81511.8;
         c.amp = 8.41;
         c.offset = 0;
       },
       72000 * 250},
      // The inverting stage at 50 µs steps: its output slews to the wave within a step, yet the
      // start's jump must leave the eight periods V− is read over (± 903 µV in one call).
      {"an_inv", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::sine;
         c.freq = 30.8;
         c.amp = 2.2;
         c.highZ = false;
       },
       72000 * 423},
      // The tank behind 10 kΩ settles over 2·R·C = 20 ms at steps of 25 ns (L/R 0.1 µs), a period
      // of 4906.8 of them: three periods come within a third of a step of a whole number
      // (-81.9° at ×1, -89.8° in a run).
      {"an_tank", [](AnalogBench &b, GenChannel &c) {
         b.setFRi(9);
         b.fCi = 3;
         b.fLi = 0;
         c.wave = GenWave::sine;
         c.freq = 8152;
         c.amp = 1.9;
       },
       72000 * 250},
      // A band-pass ringing at 5 kHz for 0.74 ms under a 1.04 MHz square: its 10 ns steps fit
      // no whole period, and a window of them leaves 3 % of the ring its start sets off
      // (-89.9° at ×1, -90.0° in a run).
      {"an_band", [](AnalogBench &b, GenChannel &c) {
         b.setFRi(4);
         b.fCi = 1;
         b.fLi = 2;
         c.wave = GenWave::square;
         c.freq = 1042957.3;
         c.amp = 6.09;
       },
       72000 * 83},
      // The integrator's leak at 100 nF holds a start's offset for 0.1 s: Run starts it settled
      // as every restart does, whether the first look comes at tick 0 or a frame later
      // (-0.09 V … 0.18 V run on from tick 0, -0.08 V … 0.18 V elsewhere).
      {"an_integr", [](AnalogBench &b, GenChannel &c) {
         b.ci = 2;
         b.supply = 15;
         c.wave = GenWave::square;
         c.freq = 2492.6;
         c.amp = 2.47;
       },
       72000 * 415},
      // A lopsided ramp: its phase 0.25 is not where the integral crosses its mean, and the
      // start aligned there is off the wave too (18.4 mV … 93.0 mV at ×1, 18.6 … 93.2 at ×10).
      {"an_integr", [](AnalogBench &b, GenChannel &c) {
         b.ci = 2;
         b.supply = 5;
         b.railToRail = false;
         c.wave = GenWave::ramp;
         c.freq = 26307.1;
         c.amp = 7.73;
         c.symmetry = 28;
         c.highZ = false;
       },
       72000 * 507},
      // At the step's floor (10 ns, a period under 400 of them) a period is a whole number of
      // steps: a fraction left over shifts the wave against the steps period after period, and a
      // stage that slews carries the beat into the op-amp's 16 ms pole, whose wander no restart
      // repeats (-0.2 V … 0.6 V after a restart, ±0.4 V run on; ± 2.04 V and ± 2.02 V).
      {"an_diff", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::square;
         c.freq = 356286.8;
         c.amp = 8.69;
       },
       72000 * 120},
      {"an_inv", [](AnalogBench &b, GenChannel &c) {
         b.rfi = 2;
         b.supply = 5;
         c.wave = GenWave::square;
         c.freq = 446444;
         c.amp = 4.79;
       },
       72000 * 120},
      // Without Rf the integrator holds the whole run's integral, into the rail's depth: a first
      // look whose window reaches back to Run starts at Run, not a quarter period later under
      // the wave's mean ("-11.9 V … 11.9 V" asked once at the end, "-12 V … 12 V" in a run).
      {"an_integr_drift", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::ramp;
         c.freq = 6.8;
         c.amp = 3.77;
         c.offset = 0.93;
       },
       72000 * 583},
      {"an_integr_drift", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::ramp;
         c.freq = 21.3;
         c.amp = 3.77;
         c.offset = 0.93;
       },
       72000 * 300},
      // At 22.6 Hz the period is no whole number of 50 µs steps and the leak (10 ms) is far
      // shorter than it: the output's settled wave is nowhere near the DC point at phase 0.25,
      // and the eight periods read still hold Run's start, at phase 0.25 from every first look
      // (7.8 V), not at phase 0 from a look at tick 0 or a frame later (7.6 V).
      {"an_integr", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::square;
         c.freq = 22.6;
         c.amp = 0.19;
       },
       72000 * 377},
      // A comparator under a square too fast to follow drifts onto its low rail at some 6 mV a
      // period: Newton for the settled start stepped past the rail and backed off along the
      // drift to +10 V, where the run sits at -11.8 V (the same lines, another trace).
      {"an_comp", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::square;
         c.freq = 771787.8;
         c.amp = 9.03;
         c.highZ = false;
       },
       72000 * 40},
      // A follower slewing under a square as far up as down each period: its level moves by a
      // millivolt a period, the same everywhere, and Newton's slope is that drift's noise
      // (a trace at -3.9 V … 2.9 V after a restart, ±3.4 V in a run).
      {"an_slew", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::square;
         c.freq = 36603.2;
         c.amp = 8.84;
       },
       72000 * 753},
      // A trigger under a ramp too fast for its output to finish a swing holds either rail: the
      // input past a threshold decides nothing, and a restart stays on the side Run left it on
      // (+4.3 V after a restart, the low rail in a run from Run).
      {"an_schmitt", [](AnalogBench &b, GenChannel &c) {
         b.noisei = 0;
         b.r2i = 2;
         b.supply = 5;
         c.wave = GenWave::ramp;
         c.freq = 229061.4;
         c.amp = 1.36;
         c.symmetry = 92;
       },
       72000 * 120},
      // A sine under an envelope that repeats whole over a carrier cycle or over its own
      // periods, the stage slewing: the record copies those once the stage repeats them.
      {"an_inv", [](AnalogBench &, GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::am;
         c.freq = 1000;
         c.modFreq = 2e4;
         c.amDepth = 100;
       }},
      {"an_slew", [](AnalogBench &, GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::am;
         c.modShape = ModShape::triangle;
         c.modFreq = 5e4;
         c.amDepth = 60;
       }},
      // Filters that settle over tens of ms at steps of tens of ns (L/R): no window of them
      // covers the settling, and the net runs there from the DC point in coarser steps (a
      // band-pass 84 mV off at ×10, a tank 0.33 V off, a ring whose 11th harmonic meets its
      // resonance 0.8 V off, the phase of a ×0.001 response 89.8° against 89.9°).
      {"an_band", [](AnalogBench &b, GenChannel &c) {
         b.setFRi(10);
         b.fCi = 3;
         b.fLi = 1;
         c.wave = GenWave::sine;
         c.freq = 26;
         c.amp = 2.14;
         c.offset = -0.58;
       },
       72000 * 411},
      {"an_tank", [](AnalogBench &b, GenChannel &c) {
         b.setFRi(0);
         b.fCi = 0;
         b.fLi = 2;
         c.wave = GenWave::ramp;
         c.freq = 135.1;
         c.amp = 4.46;
         c.highZ = false;
       },
       72000 * 300},
      {"an_lc_ring", [](AnalogBench &b, GenChannel &c) {
         b.setFRi(1);
         b.fCi = 0;
         b.fLi = 2;
         c.wave = GenWave::ramp;
         c.freq = 1437.8;
         c.amp = 5.03;
         c.offset = 1.95;
         c.symmetry = 52;
       },
       72000 * 200},
      {"an_band", [](AnalogBench &b, GenChannel &c) {
         b.setFRi(1);
         b.fCi = 1;
         b.fLi = 2;
         c.wave = GenWave::square;
         c.freq = 951.6;
         c.amp = 4.92;
         c.offset = 0.42;
       },
       72000 * 400},
      // A ring of Q 166 at 15.9 kHz, stepped at 10 ns, under a 1124.1 Hz square (88,968.5 steps a
      // period) whose 14th harmonic meets it: every ×1 frame restarted it from a coarse settle,
      // which came only near the run (its trace 2 mV off); its period is now whole and settles.
      {"an_lc_ring", [](AnalogBench &b, GenChannel &c) {
         b.setFRi(0);
         b.fCi = 0;
         b.fLi = 2;
         c.wave = GenWave::square;
         c.freq = 1124.1;
         c.amp = 1.48;
         c.offset = 0.08;
       },
       72000 * 60},
      // A noisy comparator under a ramp too fast for its output's swing: where the swing sits is
      // the noise's history over the op-amp's 16 ms pole (its trace is the run's own), and whether
      // it crosses 0 in the last period with it (flips 1 in a run from Run, 0 after a restart).
      {"an_comp", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::ramp;
         c.freq = 119826.1;
         c.amp = 5.69;
       },
       72000 * 801},
      // Filters whose own time constant sets a step that is a whole share of CH1's period: a
      // restart settles the period itself, and a frame's jump copies on from it. A tank of Q 696
      // at 3.6 kHz, far below its resonance (×0.002, its phase 48.2° after a restart settled in
      // coarse steps, 89.9° run on); a tank of Q 1000 beside its resonance, its trace 1–2 mV off.
      {"an_tank", [](AnalogBench &b, GenChannel &c) {
         b.setFRi(10);
         b.fCi = 3;
         b.fLi = 0;
         c.wave = GenWave::ramp;
         c.freq = 3618.1;
         c.amp = 7.69;
         c.offset = -0.83;
       },
       72000 * 805},
      {"an_tank", [](AnalogBench &b, GenChannel &c) {
         b.setFRi(12);
         b.fCi = 2;
         b.fLi = 0;
         c.wave = GenWave::sine;
         c.freq = 15850;
         c.amp = 2;
       },
       72000 * 700},
      // A ring at 50 kHz under its 500 Hz square, stepped at 25 ns (80,000 steps a period, more
      // than the rings hold): its window is the rings' worth and its settling, not four periods.
      {"an_lc_ring", [](AnalogBench &b, GenChannel &) { b.fCi = 0; }, 72000 * 500},
      // A differentiator under lopsided squares too fast for its output's slew: the search for
      // its period finds none (its Newton steps thrown past a rail, V− at 34 V), and its restart
      // starts from the DC point as Run's does: a rail held at ×1 and ×10, 0.4 … 0.8 V run on.
      {"an_diff", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::square;
         c.freq = 150000;
         c.duty = 10;
         c.amp = 8;
       },
       72000 * 400},
      {"an_diff", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::square;
         c.freq = 300000;
         c.duty = 20;
         c.amp = 3;
       },
       72000 * 400},
      {"an_diff", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::square;
         c.freq = 230000;
         c.duty = 70;
         c.amp = 9;
         c.offset = -1;
       },
       72000 * 400},
      // The differentiator under waves without edges, its grid steps to second order where its
      // output comes off its slew: a triangle, and a lopsided one too fast for the output to
      // finish its swing.
      {"an_diff", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::ramp;
         c.freq = 6580;
         c.amp = 4.17;
       },
       72000 * 433},
      // A triangle's output levels off at its tops: which flat sample is highest is rounding's
      // choice, and the digits are not.
      {"an_diff", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::ramp;
         c.freq = 1803.5;
         c.amp = 1.06;
       },
       72000 * 678},
      {"an_diff", [](AnalogBench &b, GenChannel &c) {
         b.ci = 0;
         c.wave = GenWave::ramp;
         c.symmetry = 30;
         c.freq = 123456;
         c.amp = 5;
         c.offset = 0.3;
       },
       72000 * 433},
      // Stages that slew to and fro, whose period's map is flat over a stretch of near-fixed
      // states: the run from Run stops on the first it reaches, where Newton for a restart's
      // settled start found another (traces 1.3 and 2.6 mV off the run's).
      {"an_diff", [](AnalogBench &b, GenChannel &c) {
         b.ci = 2;
         b.railToRail = false;
         c.wave = GenWave::sine;
         c.freq = 62817.5;
         c.amp = 3.27;
       },
       72000 * 40},
      {"an_inv", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::ramp;
         c.freq = 198570.3;
         c.amp = 4.61;
         c.symmetry = 59;
       },
       72000 * 40},
      // A trigger under a lopsided square too fast for a swing within a period: its long side,
      // past a threshold with the noise, drives the output there over some periods, which the
      // short side cannot undo (a restart held the rail its first motion picks).
      {"an_schmitt", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::square;
         c.freq = 1591822;
         c.amp = 2.21;
         c.duty = 9;
       },
       72000 * 40},
      // The slope by formula reads IN at OUT's crossings, and a fast triangle's IN moves on by
      // volts a microsecond there: the output's level a few µV apart (a run on against a
      // settled restart) moved it by 0.01 V/ms (301.58 against 301.59, 127.93 against 127.92).
      {"an_integr", [](AnalogBench &b, GenChannel &c) {
         b.rfi = 1;
         b.ci = 0;
         b.supply = 5;
         b.railToRail = false;
         c.wave = GenWave::ramp;
         c.freq = 921997.2;
         c.amp = 6.54;
         c.highZ = false;
       },
       72000 * 40},
      {"an_integr", [](AnalogBench &b, GenChannel &c) {
         b.rfi = 1;
         b.ci = 0;
         b.supply = 12;
         b.railToRail = false;
         c.wave = GenWave::ramp;
         c.freq = 170204.7;
         c.amp = 4.94;
         c.symmetry = 16;
       },
       72000 * 40},
      // Stages that slew from rail to rail of their swing every half period, whose level the
      // input stage's short straight stretch between the slews settles: stepped to first order
      // there and to second order on the curve either side, the period's map jumped by
      // millivolts, and each restart settled on another false level (an inverting stage 45 mV
      // apart, ngspice's level is the one the settled restart now shows everywhere); a
      // differentiator's settle took its slope from another start than its period's and fell
      // back to the DC point, whose slow ring the window still showed.
      {"an_inv", [](AnalogBench &b, GenChannel &c) {
         b.rfi = 4;
         b.supply = 15;
         c.wave = GenWave::sine;
         c.freq = 53958.5;
         c.amp = 4.91;
       },
       72000 * 40},
      {"an_diff", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::sine;
         c.freq = 1101861;
         c.amp = 8.75;
       },
       72000 * 40},
      {"an_diff", [](AnalogBench &b, GenChannel &c) {
         b.ci = 0;
         b.supply = 5;
         c.wave = GenWave::ramp;
         c.freq = 38634.4;
         c.amp = 7.49;
         c.symmetry = 37;
       },
       72000 * 40},
      // The leaky integrator under a lopsided fast square sits at its rail (the mean over the
      // leak's gain of 100 is 41 V): the settle's Newton step landed far past the rail and
      // backed off along the slope from below it, so a restart showed the window's climb from
      // the DC point (9 V) where the run sits at the rail.
      {"an_integr", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::square;
         c.freq = 474302.8;
         c.amp = 2.27;
         c.duty = 32;
       },
       72000 * 40},
      // The same from a DC point at the rail whose mean lies within the swing (3.1 V): the
      // plain step after Newton's overshoot left the output still slewing back, no point to
      // take a slope at (4.5 V, the window's fall from the rail, after every restart).
      {"an_integr", [](AnalogBench &b, GenChannel &c) {
         b.supply = 5;
         c.wave = GenWave::square;
         c.freq = 488506.5;
         c.amp = 0.84;
         c.offset = -0.19;
         c.duty = 69;
       },
       72000 * 40},
  };
  auto lines = [](Rig &r) {
    std::vector<std::string> out;
    for (const Row &row : r.rows())
      if (row.style == Style::line) out.push_back(row.label + ": " + row.value + " " + row.note);
    return out;
  };
  // FRAMING_ONLY=i: that row alone.
  const int only = std::getenv("FRAMING_ONLY") ? std::atoi(std::getenv("FRAMING_ONLY")) : -1;
  int row = -1;
  for (const Case &k : cases) {
    if (++row, only >= 0 && row != only) continue;
    SCOPED_TRACE(k.id);
    const int64_t end = k.end;
    std::vector<std::vector<std::string>> seen;
    std::vector<std::vector<double>> traces;
    bool noiseHeld = false;
    for (int framing = 0; framing < 5; ++framing) {
      Rig r;
      scopePresets().at(k.id).apply(r.scope, r.gen);
      AnalogPreset::preset(r.bench, k.id);
      k.setup(r.bench, r.gen.channels[0]);
      r.bench.attach(r.board, r.scope);
      const int64_t every = framing == 0 ? 72000 * 16 : framing == 1 ? 72000 * 160 : end;
      if (framing == 3) {
        for (double x = 0; x < static_cast<double>(end); x += 50000 * r.bench.dt) r.bench.advance(static_cast<int64_t>(x));
      } else if (framing == 4) {
        for (int64_t t = 0; t < end;) {
          t = std::min(end, t + (t < 72000 * 200 || t > 72000 * 520 ? 72000 * 16 : 72000 * 160));
          r.bench.advance(t);
        }
      } else {
        for (int64_t t = every; t < end; t += every) r.bench.advance(t);
      }
      r.board.time = end;
      seen.push_back(lines(r));
      // FRAMING_SHOW=1: every framing's lines.
      if (std::getenv("FRAMING_SHOW"))
        for (const std::string &l : seen.back()) std::cout << framing << " " << l << "\n";
      noiseHeld = r.bench.noiseSetsSwing();
      // And the scope's OUT over the last two periods, as the screen draws it.
      std::vector<double> trace;
      const double T = r.bench.periodT();
      for (int i = 0; i <= 64; ++i) trace.push_back(r.bench.voltsAt(203, static_cast<double>(end) - 2 * T * i / 64));
      traces.push_back(trace);
    }
    for (size_t f = 1; f < seen.size(); ++f) {
      EXPECT_EQ(seen[f], seen[0]) << "framing " << f;
      for (size_t i = 0; i < traces[0].size() && !noiseHeld; ++i)
        EXPECT_NEAR(traces[f][i], traces[0][i], 1e-3 + 1e-3 * std::fabs(traces[0][i])) << "framing " << f << " point " << i << " end " << end;
    }
  }
}

// The same settings at other phases of CH1 (the Freq keys move it) show the same lines: a run
// shorter than the record a restart keeps reads the same span of the wave at every phase.
TEST(AnalogPanel, FiguresAreTheSameAtEveryPhase) {
  struct Case {
    const char *id;
    std::function<void(AnalogBench &, GenChannel &)> setup;
    int64_t end;
  } cases[] = {
      // The leaky integrator's record started at the wave's phase 0.25 after Run: 450 ms of a
      // 2.8 Hz sine held a whole period at phase 0 and a third of one at 137.5°, "-2.40 V … 1.66 V"
      // against "… 2.50 V"; a 100 % square's short level fell out of it.
      {"an_integr", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::sine;
         c.freq = 2.8;
         c.amp = 0.05;
       },
       72000 * 450},
      {"an_integr", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::square;
         c.duty = 100;
         c.freq = 2.8;
         c.amp = 0.05;
       },
       72000 * 450},
      // A saw into the leaky integrator whose output crosses 0 only within its answer to each
      // drop: the slope read there was 4.52 or 5.39 V/ms by where the drop fell within its step
      // (the circuit 5.30), and the answer, a spike of V− through the input stage's curve taken
      // in pieces a sixteenth of the loop's time, placed the level 25 µV either way.
      {"an_integr", [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.railToRail = false;
         c.wave = GenWave::ramp;
         c.symmetry = 100;
         c.freq = 60000;
         c.amp = 3;
       },
       72000 * 400},
      // A 100 % square's short level (0.2 ticks) far within a 5-tick step: its share of the
      // fundamental is what the samples happen to catch, ×0.042 to ×0.052 at phase 0 where the
      // circuit gives ×0.044. Beyond the step, by the amplifier's rule, the row shows a dash and
      // the note says why.
      {"an_rc_low", [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::square;
         c.duty = 100;
         c.freq = 36080;
       },
       72000 * 800},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.id);
    std::vector<std::vector<std::string>> seen;
    for (const double phase : {0.0, 137.5, 275.0, -61.0}) {
      Rig r;
      scopePresets().at(k.id).apply(r.scope, r.gen);
      AnalogPreset::preset(r.bench, k.id);
      k.setup(r.bench, r.gen.channels[0]);
      r.gen.channels[0].phase = phase;
      r.bench.attach(r.board, r.scope);
      for (int64_t t = 0; t <= k.end; t += 72000 * 16) r.bench.advance(t);
      r.bench.advance(k.end);
      r.board.time = k.end;
      std::vector<std::string> lines;
      for (const Row &row : r.rows())
        if (row.style == Style::line) lines.push_back(row.label + " " + row.value + " " + row.note);
      seen.push_back(std::move(lines));
    }
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[0]) << "phase " << i;
  }
}

// The measured gain shows only the digits its step resolves: the op-amp's pole stepped at
// T/400 answers off the circuit's by about ω²·dt/(2·ωc), 0.1 % for the inverting stage at
// 20 kHz, where the circuit gives 4.468 and the steps 4.464; at the example's 2 kHz all three.
// At 20 kHz (and at 5 kHz with Rf 220 kΩ) the output moves at over 0.3 of the slew rate: the
// input stage leaves its straight stretch between steps, and a quarter of ω·dt/2 more is
// allowed for (the circuit 4.662 and 21.80, shown -4.7 and -22).
TEST(AnalogPanel, MeasuredGainShowsTheDigitsTheStepResolves) {
  struct Case {
    double freq;
    int rfi;
    const char *shape;  // the measured note, digits as #
  } cases[] = {{2000, 2, "measured -#.### (###.#°)"},
               {20000, 2, "measured -#.# (###°)"},
               {5000, 4, "measured -## (###°)"}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.freq);
    Rig r;
    r.bench.mode = AnMode::inv;
    r.bench.rfi = k.rfi;
    GenChannel &c = r.gen.channels[0];
    c.on = true;
    c.wave = GenWave::sine;
    c.freq = k.freq;
    c.amp = 1;
    c.offset = 0;
    r.bench.changed();
    r.board.time = 72000 * 40;
    const Row *gain = nullptr;
    const std::vector<Row> rows = r.rows();
    for (const Row &row : rows)
      if (row.style == Style::line && row.label == "Gain") gain = &row;
    ASSERT_TRUE(gain);
    EXPECT_EQ(std::regex_replace(gain->note, std::regex("[0-9]"), "#"), k.shape);
  }
}

// An AM envelope whose sidebands span fewer than 8 of the steps the carrier sets: the record
// cannot show it, so the measured rows show dashes, the note says why, and the steps are taken
// whole. Cut at every move of a 10 MHz envelope, each step of a 1 kHz carrier took some 4,000
// Newton passes (seconds of CPU a frame); one within the bandwidth is measured as before.
TEST(AnalogPanel, AnEnvelopeBeyondTheStepIsNotMeasured) {
  struct Case {
    const char *id;
    double modFreq;
    bool above;
  } cases[] = {{"an_inv", 1e7, true},    {"an_inv", 60000, true},   {"an_inv", 2000, false},
               {"an_noninv", 1e7, true}, {"an_integr", 1e7, true},  {"an_diff", 5e6, true},
               {"an_schmitt", 1e7, true}, {"an_rc_low", 1e7, true}, {"an_rc_low", 1000, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.id) + " " + std::to_string(k.modFreq));
    Rig r;
    scopePresets().at(k.id).apply(r.scope, r.gen);
    AnalogPreset::preset(r.bench, k.id);
    GenChannel &c = r.gen.channels[0];
    c.freq = 1000;
    c.mode = GenMode::mod;
    c.modType = ModType::am;
    c.modFreq = k.modFreq;
    c.amDepth = 100;
    r.bench.changed();
    r.board.time = 72000 * 8;
    const std::vector<Row> rows = r.rows();
    EXPECT_EQ(r.bench.aboveBandwidth(), k.above);
    bool noted = false;
    for (const Row &row : rows)
      noted = noted || (row.style == Style::noteLine && row.role == Role::error &&
                        row.label.find("Above the bench's bandwidth") != std::string::npos);
    EXPECT_EQ(noted, k.above);
    if (k.above) {
      EXPECT_LE(r.bench.passes, 4 * r.bench.steps);  // whole steps, some taken in halves; cut, thousands
    }
    if (std::string(k.id) == "an_inv") {
      const Row *vg = r.find(rows, Style::line, "V− (virtual ground)");
      ASSERT_TRUE(vg);
      EXPECT_EQ(vg->value == "—", k.above) << vg->value;
    }
  }
}

// The integrator's rows keep the digits its stepping resolves: from about 7.9 kHz its pole and
// its capacitor step trapezoidally, off the circuit by some (ωh)²/12 rather than the backward
// pole's ω²·h/(2·ωc) (a 31.2 kHz sine on 1 nF: 180.0 V/ms where the circuit gives 180.013,
// shown 180 before). The slope is read where OUT crosses 0, which lies no finer than OUT's level
// and than the stage's answer to an edge between two samples allow: a saw whose output crosses 0
// only within its answer to the drop read 4.52 V/ms at phase 0 and 5.39 at 0.1° (the circuit
// 5.30), which no digit of holds.
TEST(AnalogPanel, IntegratorShowsTheDigitsItsSteppingResolves) {
  struct Case {
    std::function<void(AnalogBench &, GenChannel &)> setup;
    const char *label;
    const char *shape;  // the value, digits as #
  } cases[] = {
      {[](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.railToRail = false;
         b.ci = 0;
         c.wave = GenWave::sine;
         c.freq = 31200;
         c.amp = 3.7;
       },
       "Output slope", "###.# V/ms"},
      {[](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.railToRail = false;
         c.freq = 92700;
         c.amp = 5.03;
       },
       "OUT", "-##.# mV … ### mV"},
      {[](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.railToRail = false;
         c.wave = GenWave::ramp;
         c.symmetry = 100;
         c.freq = 60000;
         c.amp = 3;
       },
       "Output slope", "—"},
      {[](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.railToRail = false;
         c.wave = GenWave::ramp;
         c.symmetry = 100;
         c.freq = 60000;
         c.amp = 3;
         c.phase = 0.1;
       },
       "Output slope", "—"},
      // A saw's bend at the crossing: the slope read moves with the level, 40 µV off the
      // circuit's (122.2 where the circuit gives 122.29; 122.14 with pieces four times longer).
      {[](AnalogBench &b, GenChannel &c) {
         b.ci = 0;
         c.wave = GenWave::ramp;
         c.symmetry = 0;
         c.freq = 208000;
         c.amp = 5.51;
       },
       "Output slope", "###.# V/ms"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case &k = cases[i];
    Rig r;
    scopePresets().at("an_integr").apply(r.scope, r.gen);
    AnalogPreset::preset(r.bench, "an_integr");
    k.setup(r.bench, r.gen.channels[0]);
    r.bench.attach(r.board, r.scope);
    r.bench.advance(72000 * 400);
    r.board.time = 72000 * 400;
    const std::vector<Row> rows = r.rows();
    const Row *line = r.find(rows, Style::line, k.label);
    ASSERT_TRUE(line);
    EXPECT_EQ(std::regex_replace(line->value, std::regex("[0-9]"), "#"), k.shape);
  }
}

// The trigger's measured thresholds keep no digit finer than IN moves over a step at the
// crossings: 1.21 V at 500 Hz, where the circuit switches at 1.219 V, is shown as 1.2 V.
TEST(AnalogPanel, ThresholdsShowTheDigitsTheStepResolves) {
  struct Case {
    double freq;
    const char *shape;
  } cases[] = {{500, "#.# V / -#.# V"}, {20, "#.## V / -#.## V"}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.freq);
    Rig r;
    scopePresets().at("an_schmitt").apply(r.scope, r.gen);
    AnalogPreset::preset(r.bench, "an_schmitt");
    r.bench.noisei = 0;
    r.gen.channels[0].freq = k.freq;
    r.bench.attach(r.board, r.scope);
    r.board.time = 72000 * 400;
    const Row *measured = nullptr;
    const std::vector<Row> rows = r.rows();
    for (const Row &row : rows)
      if (row.style == Style::line && row.note == "measured") measured = &row;
    ASSERT_TRUE(measured);
    EXPECT_EQ(std::regex_replace(measured->value, std::regex("[0-9]"), "#"), k.shape);
  }
}

// A wide sweep of random settings over every op-amp and filter example with a repeating CH1,
// each framed six ways (×1, ×10, one call, run on without a restart, ×1 → ×10 → ×1, frames
// of 15–25 ms), every panel line compared. Minutes long: run it by hand with
// --gtest_also_run_disabled_tests; SWEEP_N cases (200) from SWEEP_SEED (1).
TEST(AnalogPanel, DISABLED_RandomSettingsAreTheSameInEveryFraming) {
  const char *ids[] = {"an_noninv", "an_inv",    "an_slew",   "an_clip",         "an_comp",
                       "an_schmitt", "an_integr", "an_diff",   "an_integr_drift", "an_rc_low",
                       "an_rc_high", "an_rc2",    "an_lc_ring", "an_tank",        "an_band"};
  const int n = std::getenv("SWEEP_N") ? std::atoi(std::getenv("SWEEP_N")) : 200;
  const unsigned seed = std::getenv("SWEEP_SEED") ? static_cast<unsigned>(std::atoi(std::getenv("SWEEP_SEED"))) : 1;
  std::mt19937 rng(seed);
  auto uni = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto pick = [&rng](int k) { return std::uniform_int_distribution<int>(0, k - 1)(rng); };
  auto lines = [](Rig &r) {
    std::vector<std::string> out;
    for (const Row &row : r.rows())
      if (row.style == Style::line) out.push_back(row.label + ": " + row.value + " " + row.note);
    return out;
  };
  int differ = 0, ran = 0;
  for (int i = 0; i < n; ++i) {
    const std::string id = ids[pick(15)];
    // The settings, drawn once and applied to every framing's rig.
    const int rfi = pick(5), r2i = pick(3), ci = pick(3), noisei = pick(3), fri = pick(13), fci = pick(4), fli = pick(3);
    const double supply = std::array<double, 3>{5, 12, 15}[static_cast<size_t>(pick(3))];
    const bool rr = pick(4) != 0;
    const auto wave = std::array<GenWave, 3>{GenWave::sine, GenWave::square, GenWave::ramp}[static_cast<size_t>(pick(3))];
    const double freq = std::round(std::pow(10.0, uni(0, 6.3)) * 10) / 10;
    const double amp = std::round(uni(0.1, 10) * 100) / 100;
    const double offset = pick(3) == 0 ? std::round(uni(-2, 2) * 100) / 100 : 0;
    const double duty = pick(3) == 0 ? std::round(uni(5, 95)) : 50;
    const bool highZ = pick(5) != 0;
    const int64_t end = 72000 * static_cast<int64_t>(300 + pick(600));
    const bool knobs = pick(4) != 0;
    std::ostringstream what;
    what.precision(10);
    what << id << (knobs ? "" : " (as preset)") << " rfi " << rfi << " r2i " << r2i << " ci " << ci << " noisei "
         << noisei << " fRi " << fri << " fCi " << fci << " fLi " << fli << " supply " << supply << " rr " << rr
         << " wave " << static_cast<int>(wave) << " freq " << freq << " amp " << amp << " offset " << offset
         << " duty " << duty << " highZ " << highZ << " end " << end / 72000 << " ms";
    // SWEEP_ONLY=i: that case alone, every framing's lines shown. SWEEP_IDS=a,b: those examples'
    // cases alone (the same draws).
    const int only = std::getenv("SWEEP_ONLY") ? std::atoi(std::getenv("SWEEP_ONLY")) : -1;
    if (only >= 0 && i != only) continue;
    if (const char *ids = std::getenv("SWEEP_IDS"); ids && ("," + std::string(ids) + ",").find("," + id + ",") == std::string::npos)
      continue;
    std::vector<std::vector<std::string>> seen;
    std::vector<std::vector<double>> traces;
    // A noisy comparator's unfinished swing sits where the noise's history put it: its trace is
    // the run's own (the panel shows nothing it decides).
    bool noiseHeld = false;
    for (int framing = 0; framing < 6; ++framing) {
      Rig r;
      scopePresets().at(id).apply(r.scope, r.gen);
      AnalogPreset::preset(r.bench, id);
      if (knobs) {
        r.bench.rfi = rfi;
        r.bench.r2i = r2i;
        r.bench.ci = ci;
        r.bench.noisei = noisei;
        r.bench.setFRi(fri);
        r.bench.fCi = fci;
        r.bench.fLi = fli;
        r.bench.supply = supply;
        r.bench.railToRail = rr;
      }
      GenChannel &c = r.gen.channels[0];
      c.wave = wave;
      c.freq = freq;
      c.amp = amp;
      c.offset = offset;
      c.duty = duty;
      c.symmetry = duty;
      c.highZ = highZ;
      r.bench.attach(r.board, r.scope);
      std::mt19937 jitter(seed + static_cast<unsigned>(i));
      switch (framing) {
        case 0:
        case 1: {
          const int64_t every = framing == 0 ? 72000 * 16 : 72000 * 160;
          for (int64_t t = every; t < end; t += every) r.bench.advance(t);
          break;
        }
        case 2: break;
        case 3:
          r.bench.advance(0);
          for (double x = 0; x < static_cast<double>(end); x += 50000 * r.bench.dt)
            r.bench.advance(static_cast<int64_t>(x));
          break;
        case 4:
          for (int64_t t = 0; t < end;) {
            t = std::min(end, t + (t < end / 3 || t > 2 * end / 3 ? 72000 * 16 : 72000 * 160));
            r.bench.advance(t);
          }
          break;
        case 5:
          for (int64_t t = 0; t < end;) {
            t = std::min(end, t + 72000 * 15 + static_cast<int64_t>(jitter() % 720000));
            r.bench.advance(t);
          }
          break;
      }
      r.board.time = end;
      seen.push_back(lines(r));
      noiseHeld = r.bench.noiseSetsSwing();
      // And the scope's OUT over the last two periods.
      std::vector<double> trace;
      const double T = r.bench.periodT();
      for (int j = 0; j <= 32; ++j) trace.push_back(r.bench.voltsAt(203, static_cast<double>(end) - 2 * T * j / 32));
      traces.push_back(trace);
    }
    if (only >= 0) {
      std::cout << "case " << i << ": " << what.str() << "\n";
      for (size_t f = 0; f < seen.size(); ++f)
        for (const std::string &l : seen[f]) std::cout << "  framing " << f << ": " << l << "\n";
    }
    bool same = true;
    // The traces within a millivolt or 0.1 %: a line that shows the difference names it.
    for (size_t f = 1; f < seen.size() && !noiseHeld; ++f) {
      double worst = 0;
      size_t at = 0;
      for (size_t j = 0; j < traces[0].size(); ++j) {
        const double d = std::fabs(traces[f][j] - traces[0][j]) / (1e-3 + 1e-3 * std::fabs(traces[0][j]));
        if (d > worst) worst = d, at = j;
      }
      if (worst > 1) {
        std::ostringstream o;
        o << "OUT trace off by " << worst << " units at point " << at << ": " << traces[f][at] << " V against "
          << traces[0][at] << " V";
        seen[f].push_back(o.str());
      }
    }
    same = reportFramings(i, what.str(), seen, "×1", same);
    differ += same ? 0 : 1;
    ++ran;
    std::cout.flush();
  }
  std::cout << differ << " of " << ran << " settings differ between framings\n";
  EXPECT_EQ(differ, 0);
}

namespace {

// The numbers of a text in order, each with a unit of its last digit, a milli or micro
// prefix applied ("-4.46" → -4.46, 0.01; "13 mV" → 0.013, 0.001).
std::vector<std::pair<double, double>> shownNumbers(const std::string &text) {
  std::vector<std::pair<double, double>> out;
  const std::regex num(R"((-?\d+(?:\.(\d+))?)( ?(m|µ)V)?)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), num); it != std::sregex_iterator(); ++it) {
    const int dec = (*it)[2].matched ? static_cast<int>((*it)[2].length()) : 0;
    const double scale = !(*it)[4].matched ? 1 : (*it)[4].str() == "m" ? 1e-3 : 1e-6;
    out.emplace_back(std::stod((*it)[1].str()) * scale, std::pow(10.0, -dec) * scale);
  }
  return out;
}

// The panel's lines of an example with a setup, brought to `end` in one of six framings:
// ×1 (16 ms), ×10 (160 ms), one call, run on in pieces that never restart, ×1 → ×10 → ×1,
// and frames of 15–25 ms.
std::vector<std::string> framedLines(const char *id, const std::function<void(AnalogBench &, GenChannel &)> &setup,
                                     int64_t end, int framing) {
  Rig r;
  scopePresets().at(id).apply(r.scope, r.gen);
  AnalogPreset::preset(r.bench, id);
  setup(r.bench, r.gen.channels[0]);
  r.bench.attach(r.board, r.scope);
  std::mt19937 jitter(7);
  switch (framing) {
    case 0:
    case 1: {
      const int64_t every = framing == 0 ? 72000 * 16 : 72000 * 160;
      for (int64_t t = every; t < end; t += every) r.bench.advance(t);
      break;
    }
    case 3:
      r.bench.advance(0);
      for (double x = 0; x < static_cast<double>(end); x += 50000 * r.bench.dt) r.bench.advance(static_cast<int64_t>(x));
      break;
    case 4:
      for (int64_t t = 0; t < end;) {
        t = std::min(end, t + (t < end / 3 || t > 2 * end / 3 ? 72000 * 16 : 72000 * 160));
        r.bench.advance(t);
      }
      break;
    case 5:
      for (int64_t t = 0; t < end;) {
        t = std::min(end, t + 72000 * 15 + static_cast<int64_t>(jitter() % 720000));
        r.bench.advance(t);
      }
      break;
    default: break;
  }
  r.board.time = end;
  std::vector<std::string> out;
  for (const Row &row : r.rows())
    if (row.style == Style::line) out.push_back(row.label + ": " + row.value + " " + row.note);
  return out;
}

}  // namespace

// Every measured figure is the circuit's to its last shown digit: ngspice's figures for the
// same circuit with the bench's own element equations (tools/analog-spice/check.py), run to
// the settled state and read the way each readout defines it. Each row is a setting where
// the bench once showed a digit the circuit does not have.
TEST(AnalogPanel, MeasuredFiguresAreTheCircuitsToTheirLastDigit) {
  struct Case {
    const char *id;
    std::function<void(AnalogBench &, GenChannel &)> setup;
    const char *label;
    bool inNote;  // the figures are in the note (else the value)
    std::vector<double> spice;  // in the units shown
  } cases[] = {
      // A square wave's edge between two of the 256 points read per period aliased into the
      // bin unlike IN's: ×0.127 and -2.0°.
      {"an_rc_high", [](AnalogBench &, GenChannel &) {}, "OUT / IN", false, {0.124683, 82.8381}},
      {"an_lc_ring", [](AnalogBench &, GenChannel &) {}, "OUT / IN", false, {1.00946, -1.81732}},
      // IN moves some 5 mV a step under the noise at the crossings: "13 mV / -12 mV" gave a
      // millivolt the steps do not place.
      {"an_comp", [](AnalogBench &, GenChannel &) {}, "Thresholds up / down", false, {0.0141532, -0.0147164}},
      // A jump of CH1 between steps reaches the op-amp half a step after IN's record has it:
      // -6.9° where the circuit gives -7.36°.
      {"an_slew",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         c.wave = GenWave::square;
         c.freq = 5484;
         c.amp = 3.73;
       },
       "Gain", true, {0.997227, -7.36089}},
      // The triangle's peaks fall between samples 25 mV apart: -2.43 V … 2.53 V where the
      // circuit reaches -2.441 V … 2.541 V.
      {"an_integr", [](AnalogBench &, GenChannel &) {}, "OUT", false, {-2.44104, 2.54143}},
      // V− spikes at each jump of a square wave for less than a step: ± 2.03 V where the
      // circuit reaches 2.34 V.
      {"an_inv",
       [](AnalogBench &b, GenChannel &c) {
         b.rfi = 4;
         b.supply = 5;
         c.wave = GenWave::square;
         c.freq = 173.3;
         c.amp = 4.44;
       },
       "V− (virtual ground)", false, {2.33903777}},
      // The integrator's loop, its bandwidth cut by the noise gain, is stepped as the
      // amplifier's is: 237.45 V/ms where the circuit gives 237.52.
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 5;
         b.ci = 0;
         c.wave = GenWave::sine;
         c.freq = 23281.1;
         c.amp = 4.88;
       },
       "Output slope", false, {237.519}},
      // IN read between samples across the square wave's jump was a blend of its two
      // levels: -157 mV / 200 mV where the circuit switches at 1.197 V / -1.153 V.
      {"an_comp",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 5;
         b.railToRail = false;
         c.wave = GenWave::square;
         c.freq = 254.4;
         c.amp = 2.29;
       },
       "Thresholds up / down", false, {1.19712, -1.15318}},
      // A triangle at 0.4 V/µs takes the input stage off its straight stretch: 5.63 where
      // the circuit gives 5.640.
      {"an_noninv",
       [](AnalogBench &b, GenChannel &c) {
         b.rfi = 2;
         c.wave = GenWave::ramp;
         c.freq = 15475.8;
         c.amp = 2.33;
       },
       "Gain", true, {5.64001, -7.05092}},
      // The differentiator's input capacitor, a backward step with its 1 kΩ, moves the
      // response by δ·τ / (1 + (ωτ)²), δ = ω²·dt/2: ±5.67 V where the circuit reaches 5.684 V.
      {"an_diff",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.ci = 2;
         c.wave = GenWave::sine;
         c.freq = 413.6;
         c.amp = 4.53;
       },
       "OUT", false, {-5.6836441, 5.68464411}},
      // The spike after each edge of a square wave, its time constant 1.05 µs and its top
      // where the op-amp comes off its slew, is over within the 50 µs step: "-1 V … 1 V".
      {"an_diff",
       [](AnalogBench &b, GenChannel &c) {
         b.ci = 0;
         c.wave = GenWave::square;
         c.freq = 20;
       },
       "OUT", false, {-3.13603, 3.13709}},
      // A saw's drop: the spike and the undershoot as the op-amp slews back.
      {"an_diff",
       [](AnalogBench &b, GenChannel &c) {
         b.ci = 0;
         b.supply = 15;
         c.wave = GenWave::ramp;
         c.symmetry = 100;
         c.freq = 300;
         c.amp = 3;
       },
       "OUT", false, {-1.75918, 3.78303}},
      // The wave comes on at tick 0 from the DC point of its mean: the first step's jump
      // within eight periods of a slow triangle.
      {"an_inv",
       [](AnalogBench &b, GenChannel &c) {
         b.rfi = 1;
         c.wave = GenWave::ramp;
         c.freq = 4.66;
         c.amp = 1.8;
       },
       "V− (virtual ground)", false, {0.617723}},
      // A triangle too fast for the slew: the backward step placed each turn of the output half a
      // step late, -83° where the circuit gives -84.44°.
      {"an_noninv",
       [](AnalogBench &b, GenChannel &c) {
         b.rfi = 0;
         b.supply = 15;
         b.railToRail = false;
         c.wave = GenWave::ramp;
         c.symmetry = 50;
         c.freq = 673000;
         c.amp = 2.83;
         c.offset = -0.18;
       },
       "Gain", true, {0.130514, -84.4382}},
      // A sine too fast for the slew: V− at its extremes half a step behind as well, 985 mV.
      {"an_inv",
       [](AnalogBench &b, GenChannel &c) {
         b.rfi = 0;
         b.supply = 15;
         b.railToRail = false;
         c.freq = 61600;
         c.amp = 5.37;
       },
       "V− (virtual ground)", false, {0.98888}},
      // A saw's drop drives the differentiator onto its rail; it slews back and undershoots as the
      // loop takes over, a turn that pieces graded by the time since the drop alone stepped over in
      // 1.8 µs leaps: "-2.50 V" where the circuit reaches -2.5114 V. (Where the drop fell on a
      // sample's tick within rounding, the answer to it was not cut at all: 14.42 V past the rail.)
      {"an_diff",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.railToRail = false;
         c.wave = GenWave::ramp;
         c.symmetry = 100;
         c.freq = 85.3;
         c.amp = 5.11;
       },
       "OUT", false, {-2.51137, 13.42817}},
      // The leaky integrator on a slow square, its 0.1 s leak settled: "-3.93 V … 4.03 V".
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 5;
         b.ci = 2;
         c.freq = 89.3;
         c.amp = 2.86;
       },
       "OUT", false, {-3.94514, 4.04551}},
      // A saw into the leaky integrator: a backward step took each step's end value, a 400th
      // of the swing above the saw's mean, which the leak's gain of 100 showed as DC
      // ("-0.8 V … 0.1 V"), and the slope read where that moved the crossing ("3.57 V/ms").
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 5;
         c.wave = GenWave::ramp;
         c.symmetry = 100;
         c.freq = 2650;
         c.amp = 1.99;
       },
       "OUT", false, {-0.579772, 0.361262}},
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 5;
         c.wave = GenWave::ramp;
         c.symmetry = 100;
         c.freq = 2650;
         c.amp = 1.99;
       },
       "Output slope", false, {6.15119}},
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.ci = 0;
         c.wave = GenWave::ramp;
         c.symmetry = 100;
         c.freq = 3200;
         c.amp = 5.01;
       },
       "Output slope", false, {142.061}},
      // A triangle into the differentiator, its output slewing from one level to the other each
      // half period: where the loop takes over again it overshoots, which first-order steps
      // damped, "-5.9 V … 5.9 V".
      {"an_diff",
       [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::ramp;
         c.symmetry = 50;
         c.freq = 6580;
         c.amp = 4.17;
       },
       "OUT", false, {-6.10886, 6.10983}},
      // And on 1 nF at 20 kHz, where what is left of that damping is in the second decimal:
      // "-1.23 V … 1.24 V".
      {"an_diff",
       [](AnalogBench &b, GenChannel &c) {
         b.ci = 0;
         c.freq = 20000;
       },
       "OUT", false, {-1.30164, 1.30263}},
      // A leaky integrator whose period (361 ms, no whole number of its 50 µs steps) is about
      // as long as the run: no window reaches back past Run, which started it at its DC point,
      // not at its settled wave (the 0.1 s leak): "-12.8 V … 9.61 V".
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.ci = 2;
         c.wave = GenWave::square;
         c.duty = 72;
         c.freq = 2.77;
         c.amp = 0.39;
         c.offset = -0.03;
       },
       "OUT", false, {-14.4707, 9.00409}},
      // A saw into the leaky integrator at 98.9 kHz: the loop's answer to each drop, a spike of
      // V− through the input stage's curve, moves the level, which the leak's gain shows:
      // "37.8 mV … 53.9 mV" where it was taken whole within the step.
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.railToRail = false;
         c.wave = GenWave::ramp;
         c.symmetry = 100;
         c.freq = 98900;
         c.amp = 0.96;
       },
       "OUT", false, {0.0381753, 0.054232}},
      // A saw into the leaky integrator on 1 nF: the op-amp's pole stepped backward left V− half
      // a step behind along the ramp, a steady offset the leak's gain of 100 showed as 10 mV,
      // and the drop was placed 1e-3 ticks early: "-1.58 V … 0.86 V". (The circuit's figures by
      // fine fixed steps and the period's shooting; ngspice gives -1.5756 V … 0.8702 V.)
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.ci = 0;
         c.wave = GenWave::ramp;
         c.symmetry = 100;
         c.freq = 26600;
         c.amp = 5.35;
       },
       "OUT", false, {-1.5742633, 0.8710205}},
      // And on 10 nF at 43.8 kHz, where the drop placed 1e-3 ticks before its tick moved the level
      // by a third of a shown unit on top: "12.0 mV … 65.6 mV".
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 5;
         c.wave = GenWave::ramp;
         c.symmetry = 100;
         c.freq = 43800;
         c.amp = 1.65;
       },
       "OUT", false, {0.0121912, 0.0658373}},
      // A fast saw falling at once between steps: "0.6 V … 0.8 V". (The circuit's figures by
      // fine fourth-order steps and the period's shooting: ngspice's, 14.94 mV … 144.3 mV, are
      // 0.6 mV off them.)
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 5;
         c.wave = GenWave::ramp;
         c.symmetry = 0;
         c.freq = 60500;
         c.amp = 5.24;
       },
       "OUT", false, {0.0143499, 0.1437252}},

      // Fast pulses into stages that slew to and fro: the input stage flips within each edge's
      // 8 ns ramp, and where it does sets how long the output slews either way, so the level it
      // settles at (a volt per ns of the flip). A ramp taken in a few long pieces placed the
      // flips ns off: V− "± 1.96 V" and "-84°".
      {"an_inv",
       [](AnalogBench &b, GenChannel &c) {
         b.rfi = 0;
         c.wave = GenWave::pulse;
         c.width = 6.19e-7;
         c.freq = 808000;
         c.amp = 5.78;
       },
       "V− (virtual ground)", false, {1.55374}},
      {"an_noninv",
       [](AnalogBench &b, GenChannel &c) {
         b.rfi = 2;
         b.supply = 5;
         c.wave = GenWave::pulse;
         c.width = 6.47e-7;
         c.freq = 815000;
         c.amp = 2.31;
         c.offset = 0.69;
       },
       "Gain", true, {0.0695433, -85.3238}},
      // A triangle's corner is a jump of the differentiator's output, which its loop answers with
      // an overshoot some 2 µs long: 13 µs steps left it out, "-12.4 mV … 13.4 mV".
      {"an_diff",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.ci = 0;
         c.wave = GenWave::ramp;
         c.symmetry = 50;
         c.freq = 193;
         c.amp = 3.34;
       },
       "OUT", false, {-0.0175771, 0.0185773}},
      // A lopsided triangle into the leaky integrator: the trapezoidal step took each corner on
      // its chord, the two corners at other places within their steps, and the mean that left
      // the leak's gain of 100 showed: "48.7 mV … 53.3 mV".
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.ci = 2;
         c.wave = GenWave::ramp;
         c.symmetry = 26.1;
         c.freq = 28000;
         c.amp = 1.02;
       },
       "OUT", false, {0.04824009, 0.05288563}},
      // A square into the leaky integrator on 100 nF: OUT's extremes are V−'s spike at each
      // edge, which rises within the edge's 8 ns ramp while the loop already answers. The ramp
      // taken as one backward piece answered it at its top all through: the spike 0.32 mV low
      // (26.57 against 26.89 mV), "-74.2 mV … 175 mV".
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.ci = 2;
         c.freq = 7020;
         c.amp = 5.55;
       },
       "OUT", false, {-0.07449069, 0.1748913}},
      // A leaky integrator whose period (826 ms, 16,529 steps) is longer than any settled at Run
      // before: it started from its DC point where every other starts at its settled wave,
      // "-3.50 V … 52 mV". Its record starts at Run, where the settled wave is, not at the
      // wave's phase 0.25 some 200 ms on: what 400 ms show hung on CH1's phase.
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 5;
         b.railToRail = false;
         b.ci = 2;
         c.wave = GenWave::ramp;
         c.symmetry = 0;
         c.freq = 1.21;
         c.amp = 1.35;
       },
       "OUT", false, {-3.495759, 3.502409}},
      // And one whose period is a whole number of steps over 4,096 (2 Hz, 10,000): a repeating
      // wave settled only up to those, "-1.18 V … 50 mV".
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.ci = 2;
         c.wave = GenWave::ramp;
         c.symmetry = 30;
         c.freq = 2;
         c.amp = 0.05;
       },
       "OUT", false, {-1.074782, 1.433316}},
      // The integrator from about 7.9 kHz, its pole and capacitor trapezoidal: the digits that
      // stepping resolves ("180 V/ms", "-38 mV … 138 mV" and "25.4 V/ms" before). (These and the
      // saws below: the circuit by fourth-order steps between the source's kinks and the period's
      // shooting; ngspice's own figures for the saws are 0.1–0.3 V/ms off it.)
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.railToRail = false;
         b.ci = 0;
         c.wave = GenWave::sine;
         c.freq = 31200;
         c.amp = 3.7;
       },
       "Output slope", false, {180.0128}},
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.railToRail = false;
         c.freq = 92700;
         c.amp = 5.03;
       },
       "OUT", false, {-0.0375773, 0.1379785}},
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.railToRail = false;
         c.freq = 92700;
         c.amp = 5.03;
       },
       "Output slope", false, {25.3939}},
      // A saw whose output crosses 0 only within its answer to the drop: its OUT.
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.supply = 15;
         b.railToRail = false;
         c.wave = GenWave::ramp;
         c.symmetry = 100;
         c.freq = 60000;
         c.amp = 3;
       },
       "OUT", false, {-0.0036068, 0.0709777}},
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.ci = 0;
         c.wave = GenWave::ramp;
         c.symmetry = 0;
         c.freq = 208000;
         c.amp = 5.51;
       },
       "Output slope", false, {122.286}},
      // A differentiator slewing under a lopsided square swings lower every other period: the
      // one-period wave that the settle found repeats but does not keep, and copied on it
      // showed "-2.7 V … 1.3 V".
      {"an_diff",
       [](AnalogBench &b, GenChannel &c) {
         b.ci = 0;
         b.railToRail = false;
         c.wave = GenWave::square;
         c.duty = 65.5;
         c.freq = 67400;
         c.amp = 4.97;
       },
       "OUT", false, {-2.79512, 1.87546}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.id);
    Rig r;
    scopePresets().at(k.id).apply(r.scope, r.gen);
    AnalogPreset::preset(r.bench, k.id);
    k.setup(r.bench, r.gen.channels[0]);
    r.bench.attach(r.board, r.scope);
    for (int64_t t = 0; t <= 72000 * 400; t += 72000 * 16) r.bench.advance(t);
    r.board.time = 72000 * 400;
    const std::vector<Row> rows = r.rows();
    const Row *line = r.find(rows, Style::line, k.label);
    ASSERT_TRUE(line);
    const std::string text = k.inNote ? line->note : line->value;
    const auto shown = shownNumbers(text);
    ASSERT_EQ(shown.size(), k.spice.size()) << text;
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_LE(std::fabs(shown[i].first - k.spice[i]), shown[i].second) << text << " against " << k.spice[i];
  }
}

// A drop at once that falls on a sample's tick (a saw whose period is a whole number of steps)
// is followed in pieces in every period: the answer to it was stepped whole wherever the tick's
// rounding put the drop after the step's start, and the scope showed 12.43 V one period and
// 13.43 V the next at the same place. Every period of the record is the one before.
TEST(AnalogPanel, EveryPeriodAnswersItsDropAlike) {
  for (const double sym : {100.0, 0.0}) {
    SCOPED_TRACE(sym);
    Rig r;
    scopePresets().at("an_diff").apply(r.scope, r.gen);
    AnalogPreset::preset(r.bench, "an_diff");
    r.bench.supply = 15;
    r.bench.railToRail = false;
    GenChannel &c = r.gen.channels[0];
    c.wave = GenWave::ramp;
    c.symmetry = sym;
    c.freq = 85.3;
    c.amp = 5.11;
    r.bench.attach(r.board, r.scope);
    for (int64_t t = 0; t <= 72000 * 400; t += 72000 * 16) r.bench.advance(t);
    const double E = r.bench.recEnd(), T = c.periodT(), dt = r.bench.dt;
    ASSERT_NEAR(T / dt, 400, 1e-9);
    double apart = 0;
    for (double t = E - 8 * T; t <= E - T; t += dt)
      apart = std::max(apart, std::fabs(r.bench.voltsAt(203, t) - r.bench.voltsAt(203, t + T)));
    EXPECT_LT(apart, 1e-6);
  }
}

// The readouts that average over the record read the same whole periods in every framing: a
// lopsided ramp's rising and falling slopes (the integrator's average took whichever the
// window's start let in: 11.52 against 11.53 V/ms), and the trigger's crossings, whose
// sub-step places differ from period to period (247 against 248 mV).
TEST(AnalogPanel, ReadoutSpansAreTheSameInEveryFraming) {
  struct Case {
    const char *id;
    std::function<void(AnalogBench &, GenChannel &)> setup;
    int64_t end;
  } cases[] = {
      {"an_integr",
       [](AnalogBench &b, GenChannel &c) {
         b.ci = 0;
         c.wave = GenWave::ramp;
         c.freq = 24.9;
         c.amp = 4.73;
         c.symmetry = 61;
       },
       72000 * 826},
      {"an_schmitt",
       [](AnalogBench &b, GenChannel &c) {
         b.noisei = 0;
         b.r2i = 2;
         b.supply = 5;
         c.freq = 495.2;
         c.amp = 8.1;
         c.highZ = false;
       },
       72000 * 428},
      // Noise takes the trigger across now and then: whether a swing was cut short is judged
      // over the span a restart's window holds, not over however much the run recorded.
      {"an_schmitt",
       [](AnalogBench &, GenChannel &c) {
         c.wave = GenWave::square;
         c.freq = 941.2;
         c.amp = 2.27;
       },
       72000 * 377},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.id);
    const std::vector<std::string> x1 = framedLines(k.id, k.setup, k.end, 0);
    for (int f = 1; f < 6; ++f) EXPECT_EQ(framedLines(k.id, k.setup, k.end, f), x1) << "framing " << f;
  }
}
