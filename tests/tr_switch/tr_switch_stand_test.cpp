#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "analog/tr_switch_sim.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/presets/tr_switch_presets.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;
using namespace sandbox::tr_switch;

namespace {

class TrSwitchStand : public ::testing::Test {};

const char *kIds[] = {"tr_npn_sat",   "tr_npn_active", "tr_mos_logic", "tr_mos_std",  "tr_miller",      "tr_relay_bare",
                      "tr_relay_diode", "tr_motor_1k", "tr_motor_10k", "tr_high_npn", "tr_high_direct", "tr_od_shift"};

std::unique_ptr<SandboxSession> standWith(const std::string &id) {
  frame::Options o;
  o.stand = Stand::trSwitch;
  o.example = id;
  std::string err;
  auto s = frame::prepare(o, err);
  EXPECT_TRUE(s) << err;
  return s;
}

// The panel's shown lines, without its settings' rows.
std::vector<std::string> shownLines(SandboxSession &s) {
  std::vector<std::string> out;
  for (const PanelItem &p : frame::panel(s, false))
    if (p.path.empty()) out.push_back(p.label + "\t" + p.value + "\t" + p.note);
  return out;
}

}  // namespace

TEST_F(TrSwitchStand, PresetsPutTheirCircuitOnTheBench) {
  struct Case {
    const char *id;
    TrMode mode;
    std::function<bool(const TrBench &)> changed;
    int probe1, probe2;
    double off1, off2;  // volts
  } cases[] = {
      {"tr_npn_sat", TrMode::npnLed, [](const TrBench &b) { return b.rb == 1000; }, 200, 201, 0.5, -7},
      {"tr_npn_active", TrMode::npnLed, [](const TrBench &b) { return b.rb == 100e3 && b.beta == 100; }, 200, 201, 0.5,
       -7},
      {"tr_mos_std", TrMode::nmos, [](const TrBench &b) { return !b.logicLevel; }, 200, 201, 0.5, -17.5},
      {"tr_miller", TrMode::nmos, [](const TrBench &b) { return b.rg == 10e3; }, 200, 201, 0.5, -17.5},
      {"tr_relay_bare", TrMode::relay, [](const TrBench &b) { return b.clamp == TrClamp::none; }, 8, 201, 1, -38},
      {"tr_relay_diode", TrMode::relay, [](const TrBench &b) { return b.clamp == TrClamp::diode; }, 202, 201, 0.5,
       -17.5},
      {"tr_motor_1k", TrMode::motor, [](const TrBench &b) { return b.rg == 1000; }, 202, 201, -0.5, -17.5},
      {"tr_motor_10k", TrMode::motor, [](const TrBench &b) { return b.rg == 1000; }, 202, 201, -0.5, -17.5},
      {"tr_high_direct", TrMode::highSide, [](const TrBench &b) { return !b.npnDriver; }, 200, 201, 0, -17.5},
      {"tr_od_shift", TrMode::openDrain, [](const TrBench &b) { return b.rPull == 10000; }, 8, 201, 1, -7},
  };
  Scope scope;
  SignalGen gen;
  TrBench trBench;
  auto apply = [&](const std::string &id) {
    TrSwitchPreset::preset(trBench, id);
    scopePresets().at(id).apply(scope, gen);
  };
  for (const Case &k : cases) {
    const int before = trBench.revision;
    apply(k.id);
    EXPECT_EQ(trBench.revision, before + 2) << k.id;
    EXPECT_EQ(trBench.mode, k.mode) << k.id;
    EXPECT_TRUE(k.changed(trBench)) << k.id;
    EXPECT_EQ(scope.channels[0].probe, k.probe1) << k.id;
    EXPECT_EQ(scope.channels[1].probe, k.probe2) << k.id;
    EXPECT_TRUE(scope.channels[1].on) << k.id;
    EXPECT_NEAR(scope.channels[0].offset, k.off1, 1e-9) << k.id;
    EXPECT_NEAR(scope.channels[1].offset, k.off2, 1e-9) << k.id;
  }
  // Back to the defaults through select.
  apply("tr_npn_active");
  apply("tr_npn_sat");
  EXPECT_EQ(trBench.rb, 1000);
  const ScopePreset &bare = scopePresets().at("tr_relay_bare");
  EXPECT_FALSE(bare.rising);
  EXPECT_EQ(bare.trigSource, 0);
  EXPECT_EQ(bare.mode, TrigMode::normal);
  EXPECT_EQ(bare.tdiv, tdivOf(5e-5));
  const ScopePreset &diode = scopePresets().at("tr_relay_diode");
  EXPECT_EQ(diode.trigSource, 1);
  EXPECT_EQ(diode.level, 6);
  EXPECT_EQ(trSwitchPresets().size(), 12u);
  for (const char *id : kIds) {
    EXPECT_TRUE(trSwitchPresets().count(id)) << id;
    EXPECT_FALSE(scopePresets().at(id).ru.empty()) << id;
    const int before = trBench.revision;
    apply(id);
    EXPECT_EQ(trBench.revision, before + 2) << id;
    for (const ScopeChannel &c : scope.channels) EXPECT_GE(c.vdiv, 0) << id;  // every volts/div is a listed one
  }
}

TEST_F(TrSwitchStand, ExamplesAreCatalogued) {
  auto list = examplesFor(Stand::trSwitch);
  ASSERT_EQ(list.size(), 12u);
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].id, kIds[i]);
  EXPECT_EQ(list[0].titleRu, "Светодиод через NPN: насыщение");
  EXPECT_EQ(list[0].titleEn, "An LED through an NPN: saturation");
}

TEST_F(TrSwitchStand, TheBoardOwnsItsSimulationAsNodeSource) {
  SandboxSession s(nullptr);
  s.prepareStand(Stand::trSwitch);
  ASSERT_TRUE(s.board->benchNodes);
  EXPECT_EQ(s.board->nodes, s.board->benchNodes.get());
  auto *first = s.board->benchNodes.get();
  s.prepareStand(Stand::trSwitch);  // a new board gets a new simulation
  EXPECT_EQ(s.board->nodes, s.board->benchNodes.get());
  (void)first;
  s.prepareStand(Stand::scope);
  EXPECT_FALSE(s.board->benchNodes);
}

// Every example runs a simulated second with its preset and the simulation followed.
TEST_F(TrSwitchStand, ExamplesRunWithTheirCircuit) {
  for (const char *id : kIds) {
    auto s = standWith(id);
    ASSERT_TRUE(s);
    const SandboxExample *e = findExample(id);
    frame::RunResult r = frame::run(*s, e->code(true), 1000);
    EXPECT_EQ(s->machine->state == VmState::error, false) << id;
    EXPECT_EQ(s->board->time, 1000 * kTicksPerMs) << id;
    TrSwitchSim &sim = TrSwitchSim::of(*s->board);
    EXPECT_EQ(sim.t, double(s->board->time)) << id;
    EXPECT_GT(sim.steps, 100) << id;
    auto reads = frame::readouts(*s);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front().name, "op");
    // The notes quote the average switch power the model gives with the example's program.
    static const std::map<std::string, std::pair<double, double>> kNotePower{
        {"tr_npn_sat", {1.4e-3, 0.05e-3}},
        {"tr_npn_active", {4e-3, 0.5e-3}},
        {"tr_mos_logic", {15e-3, 0.5e-3}},
        {"tr_mos_std", {1.4, 0.05}}};
    if (auto p = kNotePower.find(id); p != kNotePower.end()) {
      EXPECT_NEAR(sim.stats().pAvg, p->second.first, p->second.second) << id;
    }
    if (std::string(id) == "tr_high_direct") {
      // The output stays up whatever PA8 does.
      const EdgeLog &pa8 = s->board->capture->logs[8];
      EXPECT_GT(pa8.changes(), 100);
      for (double t = 990 * 72000.0; t < 1000 * 72000.0; t += 7200) EXPECT_NEAR(sim.nodeVolts(201, t), 12, 0.1);
    }
    if (std::string(id) == "tr_relay_bare") {
      s->acquire();
      ASSERT_TRUE(s->scope.trace);
      ASSERT_TRUE(s->scope.trace->hi[1]);
      double peak = 0;
      for (double v : *s->scope.trace->hi[1])
        if (std::isfinite(v)) peak = std::max(peak, v);
      EXPECT_NEAR(peak, 69, 2);
      EXPECT_GT(sim.stats().eAval, 0);
      std::vector<std::string> names;
      for (auto &rd : reads) names.push_back(rd.name);
      EXPECT_EQ(names, (std::vector<std::string>{"op", "stats", "loadCurrent", "clampPower", "motorSpeed", "ledCurrent",
                                                 "probe", "probe", "probe", "steps"}));
      const frame::Readout &st = reads[1];
      ASSERT_EQ(st.values.size(), 10u);
      EXPECT_NEAR(std::stod(st.values[7]), 69, 1.5);  // vPeak
      EXPECT_EQ(reads[6].values[0], "200");
      EXPECT_EQ(reads[7].values[1], "D");
    }
  }
}

TEST_F(TrSwitchStand, FrameSettingsBumpTheRevision) {
  auto s = standWith("tr_relay_bare");
  ASSERT_TRUE(s);
  const TrBench &trBench = s->trBench;
  const int before = trBench.revision;
  EXPECT_FALSE(frame::set(*s, "trBench.clamp", "zener"));
  EXPECT_EQ(trBench.clamp, TrClamp::zener);
  EXPECT_EQ(trBench.revision, before + 1);
  EXPECT_TRUE(frame::set(*s, "trBench.rb", "-5"));
  EXPECT_TRUE(frame::set(*s, "trBench.clamp", "fuse"));
  EXPECT_FALSE(frame::set(*s, "trBench.mode", "motor"));
  EXPECT_EQ(trBench.mode, TrMode::motor);
  EXPECT_EQ(trBench.rg, 1000);
  EXPECT_EQ(trBench.clamp, TrClamp::diode);
  auto cfg = frame::cfg(*s);
  ASSERT_GE(cfg.size(), 8u);
  EXPECT_EQ(cfg[0], (std::pair<std::string, std::string>{"trBench.mode", "motor"}));
}

TEST_F(TrSwitchStand, ReadoutsDescribeTheBoardAtTheRunsEnd) {
  // tr_relay_bare switches off about 10 ms in; the drain then avalanches near 69 V. A
  // run that ends at any later moment, inside the first frame or not, has seen it.
  for (int64_t ms : {12, 14, 16, 17, 40}) {
    auto s = standWith("tr_relay_bare");
    frame::run(*s, findExample("tr_relay_bare")->code(true), ms);
    TrSwitchSim &sim = TrSwitchSim::of(*s->board);
    sim.sync(*s->board);
    EXPECT_EQ(sim.t, static_cast<double>(ms * kTicksPerMs)) << ms;
    EXPECT_NEAR(sim.stats().vPeak, 69, 2) << ms;
    EXPECT_GT(sim.stats().eAval, 0) << ms;
  }
}

// A 2 MHz PWM puts 64,000 PA8 edges into a 16 ms frame, four times what the pin's log keeps:
// followed frame by frame, the switch reads what it reads when asked every millisecond,
// where the log never fills, and PA8's log ends the same.
TEST_F(TrSwitchStand, FastPwmEveryEdgeReachesTheSwitch) {
  const std::string code =
      "#include \"stm32f10x.h\"\nint main(void) {\n  SystemClock_Config();\n"
      "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;\n  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;\n"
      "  TIM1->PSC = 0;\n  TIM1->ARR = 35;\n  TIM1->CCR1 = 9;\n  TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1;\n"
      "  TIM1->CCER = TIM_CCER_CC1E;\n  TIM1->BDTR = TIM_BDTR_MOE;\n  TIM1->CR1 = TIM_CR1_CEN;\n  while (1) __WFI();\n}\n";
  EdgeLog logs[2];
  auto runFor = [&](bool everyMs) {
    auto s = standWith("tr_mos_logic");
    std::vector<int64_t> stops;
    if (everyMs)
      for (int64_t ms = 1; ms < 64; ++ms) stops.push_back(ms);
    auto follow = [&](SandboxSession &x) { TrSwitchSim::of(*x.board).sync(*x.board); };
    frame::run(*s, code, 64, {}, everyMs ? std::function<void(SandboxSession &)>(follow) : nullptr, stops);
    logs[everyMs ? 1 : 0] = s->board->capture->logs[8];
    return TrSwitchSim::of(*s->board).stats();
  };
  const TrStats framed = runFor(false), fine = runFor(true);
  EXPECT_EQ(logs[0].changes(), logs[1].changes());
  EXPECT_EQ(logs[0].initial, logs[1].initial);
  EXPECT_EQ(logs[0].times, logs[1].times);
  EXPECT_EQ(logs[0].levels, logs[1].levels);
  for (size_t r = 0; r < 4; ++r) EXPECT_NEAR(framed.shares[r], fine.shares[r], 0.01) << r;
  EXPECT_NEAR(framed.pAvg, fine.pAvg, 0.01 * fine.pAvg);
  EXPECT_NEAR(framed.iAvg, fine.iAvg, 0.01 * fine.iAvg);
}

// Each session has its own switch settings: another session's presets, edits and runs leave a
// session's circuit, panel, readouts and work as those of a session run alone.
TEST_F(TrSwitchStand, SessionsKeepTheirOwnSettings) {
  const std::string code = findExample("tr_relay_bare")->code(false);
  auto alone = standWith("tr_relay_bare"), shared = standWith("tr_relay_bare"), other = standWith("tr_relay_bare");
  ASSERT_TRUE(alone && shared && other);
  frame::run(*alone, code, 120);
  frame::run(*shared, code, 120);
  // The other session edits a chip, runs, loads another example, picks a circuit and runs again.
  EXPECT_FALSE(frame::set(*other, "trBench.clamp", "zener"));
  frame::run(*other, code, 40);
  other->loadExample(*findExample("tr_mos_std"));
  EXPECT_EQ(other->trBench.mode, TrMode::nmos);
  EXPECT_FALSE(frame::set(*other, "trBench.mode", "motor"));
  frame::run(*other, code, 30);
  EXPECT_EQ(shared->trBench.mode, TrMode::relay);
  EXPECT_EQ(shared->trBench.clamp, TrClamp::none);
  for (auto *s : {alone.get(), shared.get()}) frame::run(*s, std::nullopt, 300);
  const TrSwitchSim &a = TrSwitchSim::of(*alone->board), &b = TrSwitchSim::of(*shared->board);
  EXPECT_EQ(a.steps, b.steps);
  EXPECT_EQ(a.replayed, b.replayed);
  EXPECT_EQ(frame::cfg(*alone), frame::cfg(*shared));
  auto lines = [](SandboxSession &s) {
    std::vector<std::string> out;
    for (const PanelItem &p : frame::panel(s, false)) out.push_back(p.label + "\t" + p.value + "\t" + p.note);
    for (const frame::Readout &r : frame::readouts(s))
      for (const std::string &v : r.values) out.push_back(r.name + "\t" + v);
    return out;
  };
  EXPECT_EQ(lines(*alone), lines(*shared));
}

namespace {

// TIM1's PWM on PA8 at 72 MHz / (psc + 1) / (arr + 1), high for ccr ticks of it.
std::string timPwm(int arr, int ccr, int psc = 0) {
  return "#include \"stm32f10x.h\"\nint main(void) {\n  SystemClock_Config();\n"
         "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;\n  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;\n"
         "  TIM1->PSC = " + std::to_string(psc) + ";\n  TIM1->ARR = " +
         std::to_string(arr) + ";\n  TIM1->CCR1 = " + std::to_string(ccr) +
         ";\n  TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1;\n"
         "  TIM1->CCER = TIM_CCER_CC1E;\n  TIM1->BDTR = TIM_BDTR_MOE;\n  TIM1->CR1 = TIM_CR1_CEN;\n"
         "  while (1) __WFI();\n}\n";
}

// Runs the session's program to tick `end` in calls of at most the window's, the benches'
// frame hooks every `cadence` ticks (16 ms at ×1, 160 ms at ×10).
void runTo(SandboxSession &s, int64_t end, int64_t cadence) {
  while (s.board->time < end) {
    const int64_t e = std::min(end, (s.board->time / cadence + 1) * cadence);
    while (s.machine && s.board->time < e)
      s.machine->runUntil(std::min(e, s.board->time + kCallTicks), std::numeric_limits<int64_t>::max());
    frame::benchFrame(s);
  }
}

}  // namespace

// A chip turned away and back restarts the circuit at whatever tick the frame syncs it, with
// PA8 high or low there, at ×1 or ×10; so do Stop and Run, another circuit picked and this
// one picked back with its chips, and a stretch at ×10 in the window's timed frames: once
// settled it shows the panel of the run from Run, at the same cost.
TEST_F(TrSwitchStand, ClicksThatEndOnTheSameSettingsShowTheRunFromRun) {
  struct Case {
    const char *example;
    std::string code;  // empty: the example's
    const char *field, *away;
    int64_t untilMs;
    int64_t awayMs = 100;  // when the clicks come
    int64_t holdMs = 0;    // how long the chip stays away (0: a few ticks)
  };
  const Case cases[] = {
      {"tr_relay_bare", timPwm(239, 120), "clamp", "diode", 400},
      {"tr_relay_diode", "", "clamp", "zener", 400},
      {"tr_relay_diode", timPwm(1439, 1000), "clamp", "none", 400},
      {"tr_mos_std", timPwm(7199, 2000), "rg", "10000", 400},
      {"tr_od_shift", timPwm(239, 120), "rPull", "1000", 400},
      {"tr_npn_sat", "", "rb", "47000", 400},
      {"tr_high_npn", timPwm(1439, 1000), "npnDriver", "false", 400},
      {"tr_motor_10k", "", "rg", "100", 2200},
      // Other PWM frequencies and duties, other chips.
      {"tr_relay_bare", timPwm(3599, 1800), "clamp", "zener", 400},
      {"tr_relay_bare", timPwm(719, 600), "clamp", "diode", 400},
      {"tr_relay_diode", timPwm(239, 200), "clamp", "none", 400},
      {"tr_mos_logic", timPwm(143, 72), "logicLevel", "false", 400},
      {"tr_high_direct", timPwm(719, 500), "npnDriver", "true", 400},
      // A 3.6 Hz PWM: the on-stretch from the restart, shorter than the PWM's, was replayed
      // whole at the next rising edge, its last step cut to land on the edge that had ended
      // it, and every later step sat elsewhere (362 against 363 or 364 mA over the last 20 ms).
      {"tr_high_npn", timPwm(65535, 32767, 305), "npnDriver", "false", 710},
      // A 2.4 Hz PWM: restarted at the click, its long stretch was stepped on another grid
      // than Run's, and the last 20 ms read another share of the fall (562 against 564 mA).
      {"tr_high_npn", timPwm(65535, 41121, 465), "npnDriver", "false", 700, 450},
      // A motor clicked late started again from rest: at 0.9 s it was younger than Run's.
      {"tr_motor_10k", "", "clamp", "zener", 900, 500},
      // A chip held away for 0.8 s: turned back, the motor started again from rest, and at
      // 1.7 s was 0.8 s old (rpm and current off Run's). Brought back, the run catches up: at
      // once here, over a few frames in the window's (below).
      {"tr_motor_10k", "", "rg", "10", 1700, 100, 800},
  };
  constexpr int64_t kMs = kTicksPerMs;
  const auto lines = shownLines;
  for (const Case &k : cases) {
    std::vector<std::string> fromRun;
    double runCost = 0;
    // 0: Run alone; 1–3: the chip turned away at an odd tick and back at another, frames of
    // 16 ms or 160 ms; 4: Stop and Run; 5: another circuit and back; 6: a frame or more at
    // ×10 in timed frames.
    for (int seq = 0; seq < 7; ++seq) {
      SCOPED_TRACE(testing::Message() << k.example << " " << k.field << " seq " << seq);
      auto s = standWith(k.example);
      ASSERT_TRUE(s);
      s->edit(k.code.empty() ? findExample(k.example)->code(false) : k.code);
      ASSERT_TRUE(s->buildProgram());
      const std::string path = std::string("trBench.") + k.field;
      std::string was;
      for (const auto &[p, v] : frame::cfg(*s))
        if (p == path) was = v;
      const int64_t cadence = (seq == 3 ? 160 : 16) * kMs, end = k.untilMs * kMs;
      const int64_t away = k.awayMs * kMs + seq * 7919 + (seq % 2) * 36;
      if (seq > 0) runTo(*s, away, cadence);
      if (seq >= 1 && seq <= 3) {
        ASSERT_FALSE(frame::set(*s, path, k.away));
        runTo(*s, away + k.holdMs * kMs + 500 + seq * 1000, cadence);
        ASSERT_FALSE(frame::set(*s, path, was));
      } else if (seq == 4) {
        s->stop();
        ASSERT_TRUE(s->buildProgram());
      } else if (seq == 5) {
        ASSERT_FALSE(frame::set(*s, "trBench.mode", s->trBench.mode == TrMode::nmos ? "relay" : "nmos"));
        runTo(*s, away + 5000, cadence);
        TrSwitchPreset::preset(s->trBench, std::string(k.example));
        ASSERT_FALSE(frame::set(*s, path, was));
      } else if (seq == 6) {
        // The frame fits whole (a clock that costs nothing): one slice and a follow a frame.
        s->frameClock = [] { return int64_t{0}; };
        s->start();
        s->setSpeed(6);
        int64_t clock = 0;
        while (s->board->time < away + 100 * kMs) s->onTick(clock += 16'667);
        s->running = false;
      }
      runTo(*s, end - 100 * kMs, cadence);
      const TrSwitchSim &sim = TrSwitchSim::of(*s->board);
      const int64_t solved = sim.steps - sim.replayed;
      runTo(*s, end, 16 * kMs);
      const double cost = double(sim.steps - sim.replayed - solved);
      if (seq == 0) {
        fromRun = lines(*s);
        runCost = cost;
        continue;
      }
      EXPECT_EQ(lines(*s), fromRun);
      EXPECT_LE(cost, 1.5 * runCost + 1000);
    }
  }
}

// A chip held away and turned back in the window's timed frames, the frames' time running out:
// the run kept aside catches up a share a frame while the board waits where the click found it.
// Meanwhile the scope keeps its last sweep (a trace past where the run has got to would be
// none) and the panel says at which time its figures are; once there, the board goes on and
// the run is the run from Run.
TEST_F(TrSwitchStand, ARunTurnedBackToCatchesUpWhileTheBoardWaits) {
  struct Case {
    const char *example;
    std::string code;
    const char *field, *away;
    int speed;  // 3: ×1, 6: ×10
    int64_t holdMs, untilMs;
  };
  const Case cases[] = {
      {"tr_motor_10k", "", "rg", "100", 3, 700, 1700},
      {"tr_motor_10k", "", "rg", "100", 6, 900, 2600},
      {"tr_relay_bare", timPwm(239, 120), "clamp", "diode", 3, 500, 1000},
  };
  constexpr int64_t kMs = kTicksPerMs;
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.example << " speed " << k.speed);
    const std::string code = k.code.empty() ? findExample(k.example)->code(false) : k.code;
    const std::string path = std::string("trBench.") + k.field;
    auto run = standWith(k.example);
    run->edit(code);
    ASSERT_TRUE(run->buildProgram());
    runTo(*run, k.untilMs * kMs, 16 * kMs);
    const auto fromRun = shownLines(*run);

    auto s = standWith(k.example);
    s->edit(code);
    ASSERT_TRUE(s->buildProgram());
    std::string was;
    for (const auto &[p, v] : frame::cfg(*s))
      if (p == path) was = v;
    // A clock that moves on at every look: a frame runs out of time after a few stretches.
    int64_t us = 0;
    s->frameClock = [&us] { return us += 50; };
    s->start();
    s->setSpeed(k.speed);
    int64_t clock = 0;
    while (s->board->time < 100 * kMs) s->onTick(clock += 16'667);
    ASSERT_FALSE(frame::set(*s, path, k.away));
    while (s->board->time < (100 + k.holdMs) * kMs) s->onTick(clock += 16'667);
    ASSERT_FALSE(frame::set(*s, path, was));
    const TrSwitchSim &sim = TrSwitchSim::of(*s->board);
    const int64_t at0 = s->board->time;
    const auto trace = s->scope.trace;
    int behind = 0;
    for (; sim.behind() && behind < 2000; ++behind) {
      ASSERT_LT(sim.t, double(at0));
      // The figures name the time the run has reached, not the board's.
      char at[64];
      std::snprintf(at, sizeof at, "the figures are at %.3f s, the board waits at %.3f s", sim.t / (1000.0 * kMs),
                    double(at0) / (1000.0 * kMs));
      const auto lines = shownLines(*s);
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&at](const std::string &l) { return l.find(at) != std::string::npos; }))
          << at;
      s->onTick(clock += 16'667);
      if (sim.behind()) {
        ASSERT_EQ(s->board->time, at0);
        ASSERT_EQ(s->scope.trace, trace);
      }
    }
    EXPECT_FALSE(sim.behind());
    EXPECT_GT(behind, 1);
    EXPECT_EQ(sim.t, double(s->board->time));
    const auto lines = shownLines(*s);
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string &l) { return l.find("catching up") != std::string::npos; }));
    while (s->board->time < (k.untilMs - 200) * kMs) s->onTick(clock += 16'667);
    s->running = false;
    s->frameClock = nullptr;
    runTo(*s, k.untilMs * kMs, 16 * kMs);
    EXPECT_EQ(shownLines(*s), fromRun);
  }
}

// A chip clicked between the window's frames restarts the circuit at the click, whether or
// not anything reads the circuit before the next frame: at ×1 and ×10 the frame after it shows
// the circuit run from the click, as one whose panel was read at the click, and not one that
// starts at the frame's end with nothing run (cutoff, no power).
TEST_F(TrSwitchStand, AClickRestartsTheCircuitAtTheClick) {
  constexpr int64_t kMs = kTicksPerMs;
  const auto lines = shownLines;
  for (int speed : {3, 6}) {
    std::vector<std::string> seen[2];
    double restartAt[2] = {};
    for (int readAtClick = 0; readAtClick < 2; ++readAtClick) {
      SCOPED_TRACE(testing::Message() << "speed " << speed << " read " << readAtClick);
      auto s = standWith("tr_relay_bare");
      s->edit(timPwm(239, 120));
      ASSERT_TRUE(s->buildProgram());
      s->frameClock = [] { return int64_t{0}; };
      s->start();
      s->setSpeed(speed);
      int64_t clock = 0;
      while (s->board->time < 150 * kMs) s->onTick(clock += 16'667);
      ASSERT_FALSE(frame::set(*s, "trBench.clamp", "zener"));
      if (readAtClick) lines(*s);
      s->benchChanged();
      const TrSwitchSim &sim = TrSwitchSim::of(*s->board);
      restartAt[readAtClick] = sim.steps == 0 ? sim.t : -1;
      s->onTick(clock += 16'667);
      EXPECT_GT(sim.steps, 1000);
      seen[readAtClick] = lines(*s);
    }
    EXPECT_EQ(restartAt[0], restartAt[1]);
    EXPECT_EQ(seen[0], seen[1]);
  }
}

namespace {

// TIM1's PWM with a prescaler; after `afterMs` (0: never) the program moves to arr2/ccr2.
std::string timPwm2(int psc, int arr, int ccr, int afterMs = 0, int arr2 = 0, int ccr2 = 0) {
  std::string c = "#include \"stm32f10x.h\"\nint main(void) {\n  SystemClock_Config();\n"
                  "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;\n  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;\n"
                  "  TIM1->PSC = " + std::to_string(psc) + ";\n  TIM1->ARR = " + std::to_string(arr) +
                  ";\n  TIM1->CCR1 = " + std::to_string(ccr) +
                  ";\n  TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1;\n"
                  "  TIM1->EGR = TIM_EGR_UG;\n  TIM1->CCER = TIM_CCER_CC1E;\n  TIM1->BDTR = TIM_BDTR_MOE;\n  TIM1->CR1 = TIM_CR1_CEN;\n";
  if (afterMs > 0)
    c += "  delay_ms(" + std::to_string(afterMs) + ");\n  TIM1->ARR = " + std::to_string(arr2) + ";\n  TIM1->CCR1 = " +
         std::to_string(ccr2) + ";\n";
  return c + "  while (1) __WFI();\n}\n";
}

}  // namespace

// Stop and Run, or another example loaded and this one back, set the board back to tick 0:
// the circuit starts there from rest, as on a new board, and runs the run from Run step for
// step (a motor under a 200 kHz PWM started at the first frame's end instead ran 1.4 % faster
// five seconds on).
TEST_F(TrSwitchStand, StopAndRunStartTheCircuitAsRunDoes) {
  constexpr int64_t kMs = kTicksPerMs;
  struct Case {
    const char *example;
    std::string code;
  } cases[] = {{"tr_motor_10k", timPwm2(0, 359, 180)}, {"tr_relay_bare", timPwm(239, 120)}, {"tr_npn_sat", ""}};
  for (const Case &k : cases) {
    const std::string code = k.code.empty() ? findExample(k.example)->code(false) : k.code;
    std::vector<std::string> seen[3];
    int64_t steps[3] = {}, replayed[3] = {};
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(testing::Message() << k.example << " way " << way);
      auto s = standWith(k.example);
      s->edit(code);
      ASSERT_TRUE(s->buildProgram());
      if (way > 0) {
        runTo(*s, 77 * kMs + 4321, 16 * kMs);
        if (way == 1) {
          s->stop();
        } else {
          s->loadExample(*findExample("tr_mos_std"));
          s->loadExample(*findExample(k.example));
          s->edit(code);
        }
        ASSERT_TRUE(s->buildProgram());
      }
      runTo(*s, 300 * kMs, 16 * kMs);
      const TrSwitchSim &sim = TrSwitchSim::of(*s->board);
      steps[way] = sim.steps;
      replayed[way] = sim.replayed;
      for (const PanelItem &p : frame::panel(*s, false))
        if (p.path.empty()) seen[way].push_back(p.label + "\t" + p.value + "\t" + p.note);
    }
    for (int way = 1; way < 3; ++way) {
      EXPECT_EQ(steps[way], steps[0]) << k.example << " " << way;
      EXPECT_EQ(replayed[way], replayed[0]) << k.example << " " << way;
      EXPECT_EQ(seen[way], seen[0]) << k.example << " " << way;
    }
  }
}

// A wide audit of click sequences (not run by default): every switch example at PWMs from
// 10 Hz to 6 MHz, duties of one tick to all but one, every chip, each setting reached in eleven
// ways (×10 → ×1, ×1 → ×10 → ×1, a chip clicked at ×10 in timed frames, Stop and Run at an
// odd tick, another stand and back, another example and back, a second session edited beside
// it, the headless frames, a chip turned late, twice, ×10 throughout). It prints every
// sequence whose settled panel differs from the run from Run or costs more than 1.5 times its
// solved steps. Three more hold the chip away for a while (0.3-3 s, as long as the run allows;
// AUDIT_HOLD sets it) and turn it back: through another circuit on the way, or twice, away
// again a frame after the first return, or in the window's frames whose time runs out.
// AUDIT_CASE runs one setting; AUDIT_MOTOR_MS sets the motors' run (2200 ms); AUDIT_SEED
// draws AUDIT_N (20) random settings instead of the listed ones, run AUDIT_MS long (700 ms;
// the motors AUDIT_MOTOR_MS); AUDIT_STATS prints each sequence's figures in full
// (AUDIT_BUCKETS its milliseconds too), AUDIT_NOREPLAY solves every step, AUDIT_FULL compares
// every readout and the scope's traces too.
TEST_F(TrSwitchStand, DISABLED_ClickSequencesAudit) {
  struct Case {
    const char *example;
    std::string code;
    std::vector<std::pair<std::string, std::string>> sets;
    const char *field, *away;
    int64_t untilMs;
    int64_t holdMs = 1500;
  };
  const int64_t motorMs = getenv("AUDIT_MOTOR_MS") ? atoi(getenv("AUDIT_MOTOR_MS")) : 2200;
  std::vector<Case> cases = {
      {"tr_relay_bare", timPwm2(0, 239, 120), {}, "clamp", "diode", 700},
      {"tr_relay_bare", timPwm2(0, 23, 12), {}, "clamp", "diode", 700},
      {"tr_relay_bare", timPwm2(0, 71, 1), {}, "clamp", "zener", 700},
      {"tr_relay_bare", timPwm2(0, 71, 71), {}, "clamp", "zener", 700},
      {"tr_relay_bare", timPwm2(719, 9999, 5000), {}, "clamp", "diode", 700},
      {"tr_relay_bare", timPwm2(0, 4999, 4998), {{"rg", "10"}}, "clamp", "diode", 700},
      {"tr_relay_diode", timPwm2(0, 1110, 3), {}, "rg", "10000", 700},
      {"tr_relay_diode", timPwm2(0, 35, 18), {{"rg", "10000"}}, "clamp", "none", 700},
      {"tr_relay_diode", timPwm2(0, 65535, 65000), {{"clamp", "zener"}}, "rg", "10", 700},
      {"tr_relay_diode", timPwm2(0, 479, 240, 150, 1439, 700), {}, "clamp", "none", 700},
      {"tr_motor_1k", "", {{"clamp", "zener"}}, "rg", "10", motorMs},
      {"tr_motor_1k", timPwm2(71, 999, 1), {}, "clamp", "none", motorMs},
      {"tr_motor_1k", timPwm2(71, 999, 999), {}, "rg", "10000", motorMs},
      {"tr_motor_1k", timPwm2(0, 7199, 0), {}, "rg", "100", 1200},
      {"tr_motor_10k", timPwm2(0, 359, 180), {}, "clamp", "zener", motorMs},
      {"tr_motor_10k", timPwm2(0, 7199, 3600, 300, 3599, 3000), {}, "rg", "10", motorMs},
      {"tr_motor_10k", timPwm2(0, 71, 36), {{"rg", "100"}}, "clamp", "none", motorMs},
      {"tr_mos_std", timPwm2(0, 23, 11), {}, "rg", "10000", 700},
      {"tr_mos_logic", timPwm2(0, 11, 6), {{"rg", "10"}}, "logicLevel", "false", 700},
      {"tr_miller", "", {}, "rg", "100", 700},
      {"tr_miller", timPwm2(0, 1439, 1438), {}, "rg", "10", 700},
      {"tr_npn_sat", timPwm2(0, 143, 1), {{"beta", "400"}}, "rb", "100000", 700},
      {"tr_npn_active", "", {{"beta", "50"}}, "rb", "4700", 700},
      {"tr_npn_sat", timPwm2(0, 35, 30), {{"rb", "10000"}, {"beta", "200"}}, "beta", "50", 700},
      {"tr_high_npn", timPwm2(0, 71, 36), {}, "npnDriver", "false", 700},
      {"tr_high_direct", "", {}, "npnDriver", "true", 700},
      {"tr_od_shift", timPwm2(0, 35, 18), {{"rPull", "100000"}}, "rPull", "1000", 700},
      {"tr_od_shift", timPwm2(0, 65535, 1), {{"rPull", "1000"}}, "rPull", "10000", 700},
  };
  if (const char *seedText = getenv("AUDIT_SEED")) {
    // Random settings instead: any example, a TIM1 PWM of any rate and duty (now and then the
    // example's own program, or one that changes its rate at 150 ms), chips at random, and a
    // chip the clicks turn away and back.
    std::mt19937 rng(static_cast<unsigned>(atoi(seedText)));
    auto pick = [&rng](int k) { return std::uniform_int_distribution<int>(0, k - 1)(rng); };
    const std::map<std::string, std::vector<std::string>> chips = {
        {"rb", {"1000", "4700", "10000", "47000", "100000"}}, {"beta", {"50", "100", "200", "400"}},
        {"logicLevel", {"false", "true"}},  {"rg", {"10", "100", "1000", "10000"}},
        {"clamp", {"none", "diode", "zener"}}, {"npnDriver", {"false", "true"}},
        {"rPull", {"1000", "10000", "100000"}}};
    // The chips each circuit's panel offers.
    const std::map<std::string, std::vector<std::string>> offered = {
        {"npnLed", {"rb", "beta"}},          {"nmos", {"logicLevel", "rg"}}, {"relay", {"rg", "clamp"}},
        {"motor", {"rg", "clamp"}},          {"highSide", {"npnDriver"}},   {"openDrain", {"rPull"}}};
    const int n = getenv("AUDIT_N") ? atoi(getenv("AUDIT_N")) : 20;
    cases.clear();
    for (int i = 0; i < n; ++i) {
      const char *id = kIds[pick(12)];
      auto s = standWith(id);
      std::string mode;
      for (const auto &[p, v] : frame::cfg(*s))
        if (p == "trBench.mode") mode = v;
      const std::vector<std::string> &mine = offered.at(mode);
      Case k{id, "", {}, nullptr, nullptr, getenv("AUDIT_MS") ? atoi(getenv("AUDIT_MS")) : 700};
      const int psc = pick(4) == 0 ? pick(720) : 0;
      const int arr0 = std::array<int, 6>{11, 35, 239, 1439, 7199, 65535}[static_cast<size_t>(pick(6))];
      const int arr = std::min(65535, arr0 + pick(3));
      const int ccr = std::array<int, 4>{1, arr, arr / 2, 1 + pick(arr)}[static_cast<size_t>(pick(4))];
      if (pick(5) != 0) k.code = pick(5) == 0 ? timPwm2(psc, arr, ccr, 150, arr * 2 + 1, ccr) : timPwm2(psc, arr, ccr);
      for (const std::string &c : mine)
        if (pick(2)) k.sets.emplace_back(c, chips.at(c)[static_cast<size_t>(pick(int(chips.at(c).size())))]);
      static std::deque<std::string> keep;  // the names the cases point to, kept in place
      keep.push_back(mine[static_cast<size_t>(pick(int(mine.size())))]);
      const std::vector<std::string> &vals = chips.at(keep.back());
      std::string was;
      for (const auto &[p, v] : frame::cfg(*s))
        if (p == "trBench." + keep.back()) was = v;
      for (const auto &[c, v] : k.sets)
        if (c == keep.back()) was = v;
      std::string away = was;
      while (away == was) away = vals[static_cast<size_t>(pick(int(vals.size())))];
      keep.push_back(away);
      k.field = keep[keep.size() - 2].c_str();
      k.away = keep.back().c_str();
      if (mode == "motor") k.untilMs = motorMs;
      k.holdMs = 300 + pick(2701);
      std::printf("case %d: %s psc %d arr %d ccr %d%s", i, id, psc, arr, ccr, k.code.empty() ? " (own program)" : "");
      for (const auto &[c, v] : k.sets) std::printf(" %s=%s", c.c_str(), v.c_str());
      std::printf(" clicks %s -> %s, held %lld ms\n", k.field, k.away, (long long)k.holdMs);
      cases.push_back(std::move(k));
    }
  }
  constexpr int64_t kMs = kTicksPerMs;
  const auto lines = shownLines;
  auto settle = [](SandboxSession &s, const Case &k) {
    for (const auto &[f, v] : k.sets) ASSERT_FALSE(frame::set(s, std::string("trBench.") + f, v));
  };
  auto timed = [](SandboxSession &s, int64_t until, std::vector<std::pair<int64_t, int>> speeds) {
    s.frameClock = [] { return int64_t{0}; };
    s.start();
    int64_t clock = 0;
    size_t i = 0;
    while (s.board->time < until) {
      if (i < speeds.size() && s.board->time >= speeds[i].first) s.setSpeed(speeds[i++].second);
      s.onTick(clock += 16'667);
    }
    s.running = false;
    s.frameClock = nullptr;
  };
  const char *seqNames[] = {"run",          "x10->x1",     "x1->x10->x1", "chip@x10timed", "stop/run@odd",
                            "stand&back",   "example&back", "two sessions", "frame::run",  "chip late",
                            "away twice",   "x10 all",      "held",         "held+circuit", "held twice",
                            "held@window"};
  int bad = 0, total = 0;
  const int only = getenv("AUDIT_CASE") ? atoi(getenv("AUDIT_CASE")) : -1;
  for (size_t ci = 0; ci < cases.size(); ++ci) {
    if (only >= 0 && int(ci) != only) continue;
    const Case &k = cases[ci];
    const std::string code = k.code.empty() ? findExample(k.example)->code(false) : k.code;
    std::vector<std::string> fromRun;
    double runCost = 0;
    for (int seq = 0; seq < 16; ++seq) {
      const int64_t end = k.untilMs * kMs, away = 90 * kMs + seq * 7919 + 13;
      // Held as long as the case asks, within the run, 0.7 s left after it for the run to catch
      // up and settle.
      const int64_t hold =
          std::min((getenv("AUDIT_HOLD") ? atoi(getenv("AUDIT_HOLD")) : k.holdMs) * kMs, end - away - 700 * kMs);
      if (seq >= 12 && hold < 260 * kMs) continue;
      auto s = standWith(k.example);
      std::unique_ptr<SandboxSession> other;
      settle(*s, k);
      s->edit(code);
      ASSERT_TRUE(s->buildProgram());
      if (getenv("AUDIT_NOREPLAY")) {
        TrSwitchSim &sm = TrSwitchSim::of(*s->board, s->trBench);
        sm.replay = sm.bulkPeriods = false;
      }
      const std::string path = std::string("trBench.") + k.field;
      std::string was;
      for (const auto &[p, v] : frame::cfg(*s))
        if (p == path) was = v;
      const int64_t late = (k.untilMs > 1000 ? k.untilMs - 700 : 250) * kMs;
      switch (seq) {
        case 1: timed(*s, away + 200 * kMs, {{0, 6}, {away, 3}}); break;
        case 2: timed(*s, away + 200 * kMs, {{0, 3}, {away / 2, 6}, {away, 3}}); break;
        case 3: {
          s->frameClock = [] { return int64_t{0}; };
          s->start();
          s->setSpeed(6);
          int64_t clock = 0;
          while (s->board->time < away) s->onTick(clock += 16'667);
          ASSERT_FALSE(frame::set(*s, path, k.away));
          s->benchChanged();
          s->onTick(clock += 16'667);
          ASSERT_FALSE(frame::set(*s, path, was));
          s->benchChanged();
          while (s->board->time < away + 150 * kMs) s->onTick(clock += 16'667);
          s->running = false;
          s->frameClock = nullptr;
          break;
        }
        case 4:
          runTo(*s, away, 16 * kMs);
          s->stop();
          ASSERT_TRUE(s->buildProgram());
          break;
        case 5:
          runTo(*s, away, 16 * kMs);
          s->setStand(Stand::scope);
          s->setStand(Stand::trSwitch, findExample(k.example));
          settle(*s, k);
          s->edit(code);
          ASSERT_TRUE(s->buildProgram());
          break;
        case 6:
          runTo(*s, away, 16 * kMs);
          s->loadExample(*findExample(std::string(k.example) == "tr_mos_std" ? "tr_relay_bare" : "tr_mos_std"));
          ASSERT_TRUE(s->buildProgram());
          runTo(*s, 20 * kMs, 16 * kMs);
          s->loadExample(*findExample(k.example));
          settle(*s, k);
          s->edit(code);
          ASSERT_TRUE(s->buildProgram());
          break;
        case 7:
          other = standWith(k.example);
          settle(*other, k);
          other->edit(code);
          ASSERT_TRUE(other->buildProgram());
          for (int64_t t = 16 * kMs; t < away; t += 16 * kMs) {
            runTo(*s, t, 16 * kMs);
            runTo(*other, t, 16 * kMs);
          }
          ASSERT_FALSE(frame::set(*other, path, k.away));
          runTo(*other, away + 50 * kMs, 16 * kMs);
          break;
        case 8: break;
        case 9:
          runTo(*s, end - late + 3333, 16 * kMs);
          ASSERT_FALSE(frame::set(*s, path, k.away));
          runTo(*s, end - late + 9999, 16 * kMs);
          ASSERT_FALSE(frame::set(*s, path, was));
          break;
        case 10:
          runTo(*s, away, 16 * kMs);
          ASSERT_FALSE(frame::set(*s, path, k.away));
          ASSERT_FALSE(frame::set(*s, path, was));
          runTo(*s, away + 1, 16 * kMs);
          ASSERT_FALSE(frame::set(*s, path, k.away));
          runTo(*s, away + 30 * kMs, 16 * kMs);
          ASSERT_FALSE(frame::set(*s, path, was));
          break;
        case 11: timed(*s, end - 150 * kMs, {{0, 6}}); break;
        case 12:
          runTo(*s, away, 16 * kMs);
          ASSERT_FALSE(frame::set(*s, path, k.away));
          runTo(*s, away + hold, 16 * kMs);
          {
            const std::clock_t c0 = std::clock();
            ASSERT_FALSE(frame::set(*s, path, was));
            if (getenv("AUDIT_STATS")) std::printf("turned back after %lld ms: %.1f ms of CPU\n", (long long)(hold / kMs),
                                                   1e3 * double(std::clock() - c0) / CLOCKS_PER_SEC);
          }
          break;
        case 13:
          runTo(*s, away, 16 * kMs);
          ASSERT_FALSE(frame::set(*s, path, k.away));
          runTo(*s, away + hold / 2, 16 * kMs);
          ASSERT_FALSE(frame::set(*s, "trBench.mode", s->trBench.mode == TrMode::nmos ? "relay" : "nmos"));
          runTo(*s, away + hold, 16 * kMs);
          TrSwitchPreset::preset(s->trBench, std::string(k.example));
          settle(*s, k);
          ASSERT_FALSE(frame::set(*s, path, was));
          break;
        case 14:
          // Away again a frame after the first return, while the run still catches up.
          runTo(*s, away, 16 * kMs);
          ASSERT_FALSE(frame::set(*s, path, k.away));
          runTo(*s, away + hold / 2, 16 * kMs);
          ASSERT_FALSE(frame::set(*s, path, was));
          runTo(*s, away + hold / 2 + 16 * kMs, 16 * kMs);
          ASSERT_FALSE(frame::set(*s, path, k.away));
          runTo(*s, away + hold, 16 * kMs);
          ASSERT_FALSE(frame::set(*s, path, was));
          break;
        case 15: {
          // Held in the window's timed frames at ×1 or ×10, whose clock runs out after a few
          // stretches: the run turned back to catches up over many frames.
          int64_t us = 0;
          s->frameClock = [&us] { return us += 50; };
          s->start();
          s->setSpeed(ci % 2 ? 6 : 3);
          int64_t clock = 0;
          while (s->board->time < away) s->onTick(clock += 16'667);
          ASSERT_FALSE(frame::set(*s, path, k.away));
          while (s->board->time < away + hold) s->onTick(clock += 16'667);
          ASSERT_FALSE(frame::set(*s, path, was));
          for (int f = 0; f < 100000 && TrSwitchSim::of(*s->board).behind(); ++f) s->onTick(clock += 16'667);
          s->running = false;
          s->frameClock = nullptr;
          break;
        }
      }
      int64_t solved0 = 0;
      if (seq == 8) {
        frame::run(*s, std::nullopt, k.untilMs - 100);
        const TrSwitchSim &sim = TrSwitchSim::of(*s->board);
        solved0 = sim.steps - sim.replayed;
        frame::run(*s, std::nullopt, k.untilMs);
      } else {
        runTo(*s, end - 100 * kMs, 16 * kMs);
        const TrSwitchSim &sim = TrSwitchSim::of(*s->board);
        solved0 = sim.steps - sim.replayed;
        runTo(*s, end, 16 * kMs);
      }
      const TrSwitchSim &sim = TrSwitchSim::of(*s->board);
      const double cost = double(sim.steps - sim.replayed - solved0);
      auto l = lines(*s);
      if (getenv("AUDIT_FULL")) {
        // Every readout to its full figures (the step count since the run started among them),
        // and the scope's probes over the last 2 ms.
        for (const frame::Readout &r : frame::readouts(*s))
          for (const std::string &v : r.values) l.push_back(r.name + "\t" + v);
        TrSwitchSim &sm = TrSwitchSim::of(*s->board, s->trBench);
        for (int id : sm.probes())
          for (int i = 0; i <= 200; ++i) {
            char text[64];
            std::snprintf(text, sizeof text, "probe %d at %d: %.9g", id, i,
                          sm.nodeVolts(id, double(end) - 2 * kMs + i * 720.0));
            l.push_back(text);
          }
      }
      if (getenv("AUDIT_STATS")) {
        const TrStats st = sim.stats();
        std::printf("seq %d p %.9g i %.9g pk %.9g vpk %.9g solved %lld of %lld\n", seq, st.pAvg, st.iAvg, st.iPeak, st.vPeak,
                    (long long)(sim.steps - sim.replayed), (long long)sim.steps);
        if (getenv("AUDIT_BUCKETS"))
          for (const Bucket &b : sim.bucketsNow()) std::printf("  B %.9g %.9g %.9g\n", b.time, b.charge, b.energy);
      }
      if (seq == 0) {
        fromRun = l;
        runCost = cost;
        continue;
      }
      ++total;
      const bool same = l == fromRun, cheap = cost <= 1.5 * runCost + 1000;
      if (!same || !cheap) {
        ++bad;
        std::fflush(stdout);
        std::printf("case %zu %s %s seq %s: cost %.0f vs %.0f\n", ci, k.example, k.field, seqNames[seq], cost, runCost);
        for (size_t i = 0; i < std::max(l.size(), fromRun.size()); ++i) {
          const std::string a = i < l.size() ? l[i] : "", b = i < fromRun.size() ? fromRun[i] : "";
          if (a != b) std::printf("   got  %s\n   run  %s\n", a.c_str(), b.c_str());
        }
      }
    }
  }
  std::printf("%d of %d sequences differ\n", bad, total);
}


// The fast path against every step solved (not run by default): a TIM1 PWM (ARR, CCR) on an
// example's circuit (EX) with chips set (SET, "rg=100,clamp=zener"), its panel figures every
// 250 ms up to UNTIL ms, replayed and plain; without ARR, the example's own program. ONLYREPLAY skips the plain run, BULKOFF takes
// whole periods one by one.
TEST_F(TrSwitchStand, DISABLED_PlainAgainstReplay) {
  constexpr int64_t kMs = kTicksPerMs;
  const int64_t T = (getenv("UNTIL") ? atoi(getenv("UNTIL")) : 1000) * kMs;
  const int arr = getenv("ARR") ? atoi(getenv("ARR")) : 7199, ccr = getenv("CCR") ? atoi(getenv("CCR")) : 3600;
  std::vector<std::vector<std::string>> seen[2];
  for (int plain = 0; plain < 2; ++plain) {
    auto s = standWith(getenv("EX") ? getenv("EX") : "tr_motor_10k");
    for (std::string sets = getenv("SET") ? getenv("SET") : ""; !sets.empty();) {
      const size_t comma = sets.find(','), eq = sets.find('=');
      ASSERT_NE(eq, std::string::npos);
      ASSERT_FALSE(frame::set(*s, "trBench." + sets.substr(0, eq), sets.substr(eq + 1, comma - eq - 1)));
      sets = comma == std::string::npos ? "" : sets.substr(comma + 1);
    }
    s->edit(getenv("ARR") ? timPwm2(getenv("PSC") ? atoi(getenv("PSC")) : 0, arr, ccr) : findExample(getenv("EX") ? getenv("EX") : "tr_motor_10k")->code(false));
    ASSERT_TRUE(s->buildProgram());
    TrSwitchSim &sim = TrSwitchSim::of(*s->board);
    if (plain) sim.replay = sim.bulkPeriods = false;
    if (getenv("ONLYPLAIN") && !plain) continue;
    if (!plain && getenv("BULKOFF")) sim.bulkPeriods = false;
    if (getenv("ONLYREPLAY") && plain) continue;
    const int64_t every = (getenv("EVERY") ? atoi(getenv("EVERY")) : 250) * kMs;
    for (int64_t t = every; t <= T; t += every) {
      runTo(*s, t, 16 * kMs);
      const TrStats st = sim.stats();
      seen[plain].push_back(shownLines(*s));
      if (getenv("BUCKETS"))
        for (const Bucket &b : sim.bucketsNow()) std::printf("B %s %lld %.9g %.9g %.9g\n", plain ? "plain" : "replay", (long long)(t / kMs), b.time, b.energy, b.charge);
      if (getenv("DUMP"))
        for (const std::string &l : seen[plain].back()) std::printf("L %s %lld %s\n", plain ? "plain" : "replay", (long long)(t / kMs), l.c_str());
      std::printf("%s t %lld p %.5g i %.5g pk %.5g vpk %.5g speed %.6g solved %lld of %lld\n", plain ? "plain " : "replay", (long long)(t / kMs),
                  st.pAvg, st.iAvg, st.iPeak, st.vPeak, sim.circuit->motorSpeed(), (long long)(sim.steps - sim.replayed), (long long)sim.steps);
    }
  }
  int differ = 0;
  for (size_t i = 0; i < std::min(seen[0].size(), seen[1].size()); ++i)
    for (size_t j = 0; j < std::max(seen[0][i].size(), seen[1][i].size()); ++j) {
      const std::string a = j < seen[0][i].size() ? seen[0][i][j] : "", b = j < seen[1][i].size() ? seen[1][i][j] : "";
      if (a == b) continue;
      ++differ;
      std::printf("row %zu\n   replay %s\n   plain  %s\n", i, a.c_str(), b.c_str());
    }
  std::printf("%d lines differ\n", differ);
}
