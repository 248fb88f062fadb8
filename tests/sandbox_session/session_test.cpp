#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <regex>

#include "analog/tr_switch_sim.h"
#include "base/numtext.h"
#include "board/pin_capture.h"
#include "sandbox/panels/panel_item.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;

namespace {

constexpr const char *kBusy = "int main(void) { volatile int n = 1; while (1) { n = n * 3 + 1; } }\n";
constexpr const char *kHints =
    "int main(void) { while (1) { GPIOC->ODR = 1; } }\n";  // ODR of an unclocked port: a keyed hint, once

// Frames 16.7 ms apart, as a 60 Hz display delivers them.
void frames(SandboxSession &s, int n, int64_t &clock) {
  for (int i = 0; i < n; ++i) {
    clock += 16'700;
    s.onTick(clock);
  }
}

}  // namespace

TEST(SandboxSession, OpensOnLedsWithFirstExampleAndWritesNothing) {
  base::MemoryPrefStore prefs;
  SandboxSession s(&prefs);
  s.restore();
  EXPECT_EQ(s.stand(), Stand::leds);
  ASSERT_TRUE(s.exampleId);
  EXPECT_EQ(*s.exampleId, examplesFor(Stand::leds).front().id);
  EXPECT_TRUE(prefs.keys().empty());
}

TEST(SandboxSession, StoredStandOutOfRangeMeansLeds) {
  for (int64_t idx : {int64_t{40}, int64_t{-1}, int64_t{2}}) {
    base::MemoryPrefStore prefs;
    prefs.setInt("sandbox.stand", idx);
    SandboxSession s(&prefs);
    s.restore();
    EXPECT_EQ(s.stand(), idx == 2 ? Stand::uart : Stand::leds) << idx;
  }
}

TEST(SandboxSession, ExampleOfAnotherStandOpensWithoutStoringTheStand) {
  base::MemoryPrefStore prefs;
  prefs.setInt("sandbox.stand", 0);
  const SandboxExample ex = examplesFor(Stand::uart).front();
  SandboxSession s(&prefs);
  s.restore(ex.id);
  EXPECT_EQ(s.stand(), Stand::uart);
  EXPECT_EQ(s.code(), ex.code(true));
  EXPECT_EQ(prefs.getInt("sandbox.stand", -5), 0);
}

TEST(SandboxSession, CodeIsKeptPerStandAndRestored) {
  base::MemoryPrefStore prefs;
  {
    SandboxSession s(&prefs);
    s.restore();
    s.edit("int main(void) { return 1; }\n");
    EXPECT_TRUE(s.saveDue());
    s.setStand(Stand::shift);  // the leds text is written at once
    EXPECT_EQ(prefs.getString("sandbox.code", ""), "int main(void) { return 1; }\n");
    EXPECT_EQ(prefs.getInt("sandbox.stand", -1), 1);
    s.flushSave();  // the stand change saved the example text under the new key
    s.edit("int main(void) { return 2; }\n");
  }  // closing within the save delay still stores the edit
  EXPECT_EQ(prefs.getString("sandbox.code.shift", ""), "int main(void) { return 2; }\n");
  SandboxSession again(&prefs);
  again.restore();
  EXPECT_EQ(again.stand(), Stand::shift);
  EXPECT_EQ(again.code(), "int main(void) { return 2; }\n");
  EXPECT_FALSE(again.exampleId);
  again.setStand(Stand::leds);
  EXPECT_EQ(again.code(), "int main(void) { return 1; }\n");
  // A blank stored text gives the stand's first example.
  prefs.setString("sandbox.code.uart", " \n\t\n");
  again.setStand(Stand::uart);
  EXPECT_EQ(*again.exampleId, examplesFor(Stand::uart).front().id);
}

// A stored text that is still an example's comes back with that example and its setup;
// the catalogue keeps that unambiguous, no two examples of a stand sharing a text.
TEST(SandboxSession, StoredExampleTextKeepsItsExample) {
  for (const SandboxExample &a : catalogue())
    for (const SandboxExample &b : catalogue())
      if (&a != &b && a.stand == b.stand)
        for (bool ru : {true, false}) {
          EXPECT_NE(a.code(ru), b.code(true)) << a.id << " " << b.id;
          EXPECT_NE(a.code(ru), b.code(false)) << a.id << " " << b.id;
        }
  base::MemoryPrefStore prefs;
  const SandboxExample second = examplesFor(Stand::uart).at(1);
  prefs.setInt("sandbox.stand", int(Stand::uart));
  prefs.setString("sandbox.code.uart", second.code(false));
  SandboxSession s(&prefs);
  s.restore();
  EXPECT_EQ(s.exampleId, std::optional<std::string>(second.id));
  s.setStand(Stand::leds);
  prefs.setString("sandbox.code.uart", second.code(false) + "// edited\n");
  s.setStand(Stand::uart);
  EXPECT_FALSE(s.exampleId);
}

TEST(SandboxSession, WithoutStoreNothingIsStored) {
  base::MemoryPrefStore prefs;
  prefs.setOpen(false);
  SandboxSession s(&prefs);
  s.restore();
  s.edit("x");
  s.setStand(Stand::uart);
  prefs.setOpen(true);
  EXPECT_TRUE(prefs.keys().empty());
}

TEST(SandboxSession, EditsBeforeRestoreAreKept) {
  base::MemoryPrefStore prefs;
  prefs.setString("sandbox.code", "int main(void) { return 7; }\n");
  SandboxSession s(&prefs);
  s.edit("int main(void) { return 8; }\n");
  s.restore();
  EXPECT_EQ(s.code(), "int main(void) { return 8; }\n");
  s.flushSave();
  EXPECT_EQ(prefs.getString("sandbox.code", ""), "int main(void) { return 8; }\n");
}

TEST(SandboxSession, LoadingAnExampleOverOwnTextCanBeUndone) {
  base::MemoryPrefStore prefs;
  SandboxSession s(&prefs);
  s.restore();
  const auto leds = examplesFor(Stand::leds);
  // Over an unchanged example: nothing to undo.
  EXPECT_FALSE(s.loadExample(leds.at(1)));
  s.edit("int main(void) { return 3; }\n");
  EXPECT_TRUE(s.loadExample(leds.at(0)));
  EXPECT_EQ(s.code(), leds.at(0).code(true));
  s.undoLoad();
  EXPECT_EQ(s.code(), "int main(void) { return 3; }\n");
  // Over another stand's stored own text.
  prefs.setString("sandbox.code.uart", "int main(void) { return 4; }\n");
  EXPECT_TRUE(s.loadExample(examplesFor(Stand::uart).front()));
  s.undoLoad();
  EXPECT_EQ(s.stand(), Stand::uart);
  EXPECT_EQ(s.code(), "int main(void) { return 4; }\n");
}

TEST(SandboxSession, RunPauseResumeAndRebuildAfterEdit) {
  SandboxSession s(nullptr);
  s.restore(std::string("blink_regs"));
  s.run();
  ASSERT_TRUE(s.running);
  Machine *m = s.machine.get();
  s.run();
  EXPECT_FALSE(s.running);
  s.run();
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.machine.get(), m);  // resumed without a build
  s.pause();
  s.edit(s.code() + "\n");
  EXPECT_TRUE(s.stale());
  s.run();
  EXPECT_NE(s.builtCode, std::nullopt);
  EXPECT_EQ(*s.builtCode, s.code());
}

TEST(SandboxSession, BuildErrorGivesOneMessageWithItsLine) {
  SandboxSession s(nullptr);
  s.restore();
  s.edit("int main(void) {\n  int x = ;\n}\n");
  s.run();
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(s.machine);
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0].kind, MsgKind::error);
  EXPECT_EQ(s.messages[0].line, 2);
}

TEST(SandboxSession, FrameTimeAccounting) {
  struct Case {
    int speed;
    std::vector<int64_t> clock;  // elapsed µs at each frame
    int64_t target;              // board cycles after the frames
  };
  const std::vector<Case> cases = {
      {3, {0}, 16 * 72'000},                            // first frame counts 16 ms
      {3, {0, 0}, 32 * 72'000},                         // a clock stuck at zero: 16 ms again
      {3, {5000, 21'700}, (16 * 72'000) + 1'202'400},  // 16.7 ms later
      {3, {5000, 1'005'000}, 116 * 72'000},             // at most 100 ms per frame
      {0, {5000, 21'700}, 115'200 + 120'240},           // ×0.1
      {6, {5000, 21'700}, 11'520'000 + 12'024'000},     // ×10
  };
  for (const Case &c : cases) {
    SandboxSession s(nullptr);
    s.restore(std::string("blink_regs"));
    s.setSpeed(c.speed);
    s.run();
    for (int64_t t : c.clock) s.onTick(t);
    EXPECT_NEAR(s.targetCycles, static_cast<double>(c.target), 1.0) << c.speed << " " << c.clock.size();
    EXPECT_FALSE(s.lagging);
  }
}

TEST(SandboxSession, BusyLoopAtTopSpeedRunsOutOfBudget) {
  SandboxSession s(nullptr);
  s.restore();
  s.edit(kBusy);
  s.setSpeed(6);
  s.run();
  int64_t clock = 0;
  frames(s, 3, clock);
  EXPECT_TRUE(s.lagging);
  EXPECT_TRUE(s.running);
  EXPECT_DOUBLE_EQ(s.targetCycles, static_cast<double>(s.machine->cycles));
  EXPECT_EQ(s.runWord(), RunWord::running);
  // Start clears it until the next frame says otherwise.
  s.pause();
  s.start();
  EXPECT_FALSE(s.lagging);
}

// The frames' time budget on a scripted clock that charges every tick of board time: a cheap
// frame runs whole; a dear one ends where its time ran out, with the switch circuit brought up
// to the board, the backlog dropped and the status line saying so.
TEST(SandboxSession, FrameTimeBudgetEndsADearFrameWhereTheBoardGot) {
  struct Case {
    double usPerTick;
    bool lags;
  };
  for (const Case c : {Case{0.0, false}, Case{0.001, false}, Case{0.1, true}, Case{5.0, true}}) {
    SCOPED_TRACE(c.usPerTick);
    SandboxSession s(nullptr);
    s.restore(std::string("tr_motor_10k"));
    s.run();
    ASSERT_TRUE(s.running);
    s.frameClock = [&s, &c] { return static_cast<int64_t>(static_cast<double>(s.board->time) * c.usPerTick); };
    int64_t clock = 0;
    for (int f = 0; f < 6; ++f) {
      const int64_t spentFrom = s.frameClock();
      const double due = s.targetCycles + 16.7 * 72'000;
      frames(s, 1, clock);
      const int64_t spent = s.frameClock() - spentFrom;
      if (f == 0) continue;  // the first slice is sized before a tick's cost is known
      EXPECT_EQ(s.lagging, c.lags) << f;
      EXPECT_EQ(s.status(SandboxL10n(Lang::en)).lagging, c.lags) << f;
      EXPECT_DOUBLE_EQ(tr_switch::TrSwitchSim::of(*s.board).t, static_cast<double>(s.board->time)) << f;
      if (c.lags) {
        EXPECT_LT(static_cast<double>(s.machine->cycles), due) << f;
        EXPECT_GT(s.machine->cycles, 0) << f;
        EXPECT_DOUBLE_EQ(s.targetCycles, static_cast<double>(s.machine->cycles)) << f;
        EXPECT_LE(spent, s.frameTimeUs + s.frameTimeUs / 2) << f;
      } else {
        EXPECT_GE(s.machine->cycles, static_cast<int64_t>(std::floor(due))) << f;
      }
    }
  }
}

// A circuit following a 6 MHz PWM on PA8 that costs nothing for a few frames, then turns dear
// at once (started again, its records given up on: 25 µs an edge on this clock): the frame
// that finds it out still ends within its time, and so do the next ones, the board moving on.
TEST(SandboxSession, FrameTimeBudgetHoldsWhenAFastPwmTurnsDear) {
  SandboxSession s(nullptr);
  s.restore(std::string("tr_motor_10k"));
  std::string code = s.code();
  for (auto [from, to] : {std::pair<std::string, std::string>{"TIM1->ARR = 7200 - 1;", "TIM1->ARR = 11;"},
                          {"TIM1->CCR1 = 3600;", "TIM1->CCR1 = 6;"}}) {
    const size_t at = code.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    code.replace(at, from.size(), to);
  }
  s.edit(code);
  s.setSpeed(0);  // ×0.1: the circuit's own cost stays small
  s.run();
  ASSERT_TRUE(s.running);
  ASSERT_TRUE(s.board->capture);
  const EdgeLog &pa8 = s.board->capture->logs[8];
  bool dear = false;
  int64_t charged = 0, seen = 0;
  s.frameClock = [&] {
    if (dear) charged += (pa8.changes() - seen) * 25;
    seen = pa8.changes();
    return charged;
  };
  int64_t clock = 0;
  for (int f = 0; f < 6; ++f) {
    dear = f >= 3;
    const int64_t from = s.frameClock(), cycles = s.machine->cycles;
    frames(s, 1, clock);
    EXPECT_GT(s.machine->cycles, cycles) << f;
    if (dear) EXPECT_LE(s.frameClock() - from, s.frameTimeUs + s.frameTimeUs / 2) << f;
  }
  EXPECT_TRUE(s.lagging);
}

// A board that turns eight times dearer a tick in the middle of a frame at ×10 (the machine
// asleep, its ticks charged on the clock): that frame ends little past its time, since the
// machine runs in calls sized at the dearest a tick has cost, and the frames after it keep
// their time.
TEST(SandboxSession, FrameTimeBudgetHoldsWhenTheBoardTurnsDearMidFrame) {
  SandboxSession s(nullptr);
  s.restore(std::nullopt);
  s.edit("int main(void) { while (1) { __WFI(); } }\n");
  s.setSpeed(6);
  s.run();
  ASSERT_TRUE(s.running);
  // One call of the machine into the sixth frame (board ticks).
  const double turn = (16 + 4 * 16.7) * 72'000 * 10 + double(kCallTicks);
  s.frameClock = [&s, turn] {
    const double t = static_cast<double>(s.board->time);
    return static_cast<int64_t>(std::min(t, turn) * 0.0005 + std::max(t - turn, 0.0) * 0.004);
  };
  int64_t clock = 0;
  for (int f = 0; f < 10; ++f) {
    const int64_t from = s.frameClock();
    frames(s, 1, clock);
    EXPECT_LE(s.frameClock() - from, s.frameTimeUs + s.frameTimeUs / 4) << f;
    if (f >= 6) EXPECT_TRUE(s.lagging) << f;
  }
}

// The screen's refresh between frames, on the CPU clock the screen gives: faster than real
// time, a frame that runs out of time leaves the refresh its room, so that the frame all told
// fits; the room follows the dearest recent refresh, and a hiccup takes at most kScreenMostUs
// from the board for kScreenKept frames. At ×1 a board that keeps pace in the whole frame
// keeps it, however dear the refresh.
TEST(SandboxSession, FrameTimeLeavesTheScreenItsRefresh) {
  struct Case {
    const char *name;
    int speed;
    double usPerTick;
    std::vector<int64_t> refresh;  // per frame, the last one repeated
    bool lags;
  };
  const Case cases[] = {
      {"x10 dear", 6, 0.1, {6'000}, true},
      {"x10 dear, refresh swings", 6, 0.1, {2'000, 7'000, 3'000, 2'000, 6'500, 2'000}, true},
      {"x10 hiccup", 6, 0.1, {40'000, 1'000}, true},
      {"x1 keeps pace", 3, 0.0125, {8'000}, false},
      {"x10 cheap", 6, 0.0004, {8'000}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SandboxSession s(nullptr);
    s.restore(std::string("tr_motor_10k"));
    s.setSpeed(c.speed);
    s.run();
    ASSERT_TRUE(s.running);
    int64_t screen = 0;  // what the screen has spent so far
    s.frameClock = [&] { return static_cast<int64_t>(static_cast<double>(s.board->time) * c.usPerTick) + screen; };
    s.cpuClock = s.frameClock;
    int64_t clock = 0;
    for (int f = 0; f < 20; ++f) {
      const int64_t refresh = c.refresh[std::min(size_t(f), c.refresh.size() - 1)];
      // A bench change: the first refresh after it is taken to cost at least the guess.
      const bool changed = f == 12;
      if (changed) s.benchChanged();
      const int64_t from = s.frameClock();
      const double due = s.targetCycles + (f == 0 ? 16 : 16.7) * 72'000 * kSpeedFactors[size_t(c.speed)];
      frames(s, 1, clock);
      const int64_t spent = s.frameClock() - from;
      screen += refresh;
      if (f == 0) {
        // The first slice is sized before a tick's cost is known. At real time the first frame
        // after Run leaves the screen the guess of its first refresh, and says nothing of a lag.
        if (kSpeedFactors[size_t(c.speed)] <= 1.0) {
          EXPECT_LE(spent, std::max(kRunUpFrameUs - kScreenGuessUs, s.frameTimeUs / 4) + s.frameTimeUs / 20);
          EXPECT_FALSE(s.status(SandboxL10n(Lang::en)).lagging);
        }
        continue;
      }
      EXPECT_EQ(s.lagging, c.lags) << f;
      // At real time the first frame after a bench change leaves the screen its refresh too.
      if (changed && kSpeedFactors[size_t(c.speed)] <= 1.0) {
        EXPECT_LE(spent, std::max(kRunUpFrameUs - kScreenGuessUs, s.frameTimeUs / 4) + s.frameTimeUs / 20);
        EXPECT_FALSE(s.status(SandboxL10n(Lang::en)).lagging);
        continue;
      }
      if (!c.lags) {
        EXPECT_GE(s.machine->cycles, static_cast<int64_t>(std::floor(due))) << f;
        continue;
      }
      // The dearest of the refreshes the board's share looked back over.
      int64_t seen = 0;
      for (int k = std::max(0, f - int(kScreenKept)); k < f; ++k)
        seen = std::max(seen, c.refresh[std::min(size_t(k), c.refresh.size() - 1)]);
      seen = std::min(seen, kScreenMostUs);
      if (changed) seen = std::max(seen, kScreenGuessUs);
      // The frame all told aims at kRunUpFrameUs; the board keeps a quarter of the frame.
      const int64_t aim = std::max(kRunUpFrameUs, seen + s.frameTimeUs / 4);
      EXPECT_LE(spent + seen, aim + s.frameTimeUs / 20) << f;
      EXPECT_GE(spent + seen, aim - s.frameTimeUs / 4) << f;
      // A refresh within the margin of the dearest seen keeps the frame within the aim and the
      // margin.
      if (refresh <= seen + kScreenMarginUs) EXPECT_LE(spent + refresh, aim + kScreenMarginUs) << f;
    }
  }
}

// A scripted frame clock that charges the instructions a machine runs, not the turns it
// passes over in idle loops: usPerInstr µs each.
std::function<int64_t()> instructionClock(SandboxSession &s, double usPerInstr) {
  return [&s, usPerInstr] {
    const Machine &m = *s.machine;
    return static_cast<int64_t>(static_cast<double>(m.instructions - m.spun) * usPerInstr);
  };
}

// The window's frames against the machine's own cost: a program that polls (an encoder, an
// I2C sensor, ADC conversions, a sonar echo) runs few instructions for its board time and keeps
// pace; a busy loop at ×10 truly needs more than the frame has and says so. What the timed
// frames did equals one run to the same tick, on everything the program and its pins show.
TEST(SandboxSession, TimedFramesLagOnlyWhereTheMachineRunsOut) {
  struct Case {
    const char *example;  // or the busy loop
    int speed;
    double usPerInstr;  // what the scripted machine takes an instruction
    bool lags;
  };
  const Case cases[] = {{"enc_poll", 3, 0.01, false}, {"i2c_temp", 3, 0.01, false},     {"adc_avg", 3, 0.01, false},
                        {"sr_no_timeout", 3, 0.01, false}, {"mb_read", 3, 0.01, false}, {"i2c_temp", 3, 0.05, false},
                        {nullptr, 0, 0.05, false},      {nullptr, 6, 0.05, true},       {"enc_poll", 3, 50.0, true},
                        // Timers' PWM at ×10, whose frames are longer than the 50 ms a timer logs at a time.
                        {"sc_square", 6, 0.01, false},  {"sc_two", 6, 0.01, false},     {"sv_1khz", 6, 0.01, false},
                        {"bz_tone", 6, 0.01, false},    {"tim_center", 6, 0.01, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.example ? c.example : "busy") + " x" + fmtSpeed(kSpeedFactors[size_t(c.speed)]) + " " +
                 std::to_string(c.usPerInstr));
    auto open = [&c](SandboxSession &s) {
      s.restore(c.example ? std::optional<std::string>(c.example) : std::nullopt);
      if (!c.example) s.edit(kBusy);
      s.setSpeed(c.speed);
      s.run();
    };
    SandboxSession s(nullptr);
    open(s);
    ASSERT_TRUE(s.running);
    s.frameClock = instructionClock(s, c.usPerInstr);
    int64_t clock = 0;
    for (int f = 0; f < 12; ++f) {
      const double due = s.targetCycles + (f == 0 ? 16 : 16.7) * 72'000 * kSpeedFactors[size_t(c.speed)];
      frames(s, 1, clock);
      ASSERT_TRUE(s.running) << f;
      EXPECT_EQ(s.status(SandboxL10n(Lang::en)).lagging, c.lags) << f;
      if (!c.lags) EXPECT_GE(s.machine->cycles, static_cast<int64_t>(std::floor(due))) << f;
      else EXPECT_LT(static_cast<double>(s.machine->cycles), due) << f;
    }
    SandboxSession w(nullptr);
    open(w);
    // As the headless tool runs it: in 16 ms frames.
    while (w.machine->cycles < s.machine->cycles && w.machine->state != VmState::error)
      w.machine->runUntil(std::min(s.machine->cycles, w.machine->cycles + 16 * kTicksPerMs), int64_t{1} << 40);
    EXPECT_EQ(w.machine->cycles, s.machine->cycles);
    EXPECT_EQ(w.machine->state, s.machine->state);
    EXPECT_EQ(w.machine->line, s.machine->line);
    EXPECT_EQ(w.machine->pc, s.machine->pc);
    EXPECT_EQ(w.machine->globals, s.machine->globals);
    EXPECT_EQ(w.machine->irqCount, s.machine->irqCount);
    ASSERT_EQ(bool(w.board->capture), bool(s.board->capture));
    if (s.board->capture)
      for (size_t pin = 0; pin < s.board->capture->logs.size(); ++pin) {
        EXPECT_EQ(w.board->capture->logs[pin].times, s.board->capture->logs[pin].times) << pin;
        EXPECT_EQ(w.board->capture->logs[pin].levels, s.board->capture->logs[pin].levels) << pin;
      }
  }
}

// A circuit that does not follow PA8 is asked only where whole frames ask it: slices of a
// timed frame that fits leave its record as whole frames do (the op-amp bench restarts past
// 60,000 samples where short slices would solve each), so it costs what it cost whole.
TEST(SandboxSession, TimedSlicesAskTheCircuitsAsWholeFramesDo) {
  struct Case {
    Stand stand;
    const char *example;
    const char *freq;  // channel 1's, Hz
  };
  for (const Case &c : {Case{Stand::analog, "an_schmitt", "100000"}, Case{Stand::analog, "an_inv", "300000"},
                        Case{Stand::trAmp, "tr_ce", "100000"}, Case{Stand::twoTr, "tt_diff", "15625"}}) {
    SCOPED_TRACE(c.example);
    auto open = [&c](SandboxSession &s) {
      s.restore(c.example);
      ASSERT_EQ(s.stand(), c.stand);
      ASSERT_FALSE(frame::set(s, "gen1.freq", c.freq));
      s.benchChanged();
      s.run();
    };
    SandboxSession timed(nullptr), whole(nullptr);
    open(timed);
    open(whole);
    // A frame of board time costs about two thirds of the frame's time: slices until that is
    // known, whole frames after.
    timed.frameClock = [&timed] { return static_cast<int64_t>(static_cast<double>(timed.board->time) * 0.011); };
    int64_t clockT = 0, clockW = 0;
    auto counts = [&c](SandboxSession &s) {
      switch (c.stand) {
        case Stand::analog: return std::pair{s.analog.steps, s.analog.restarts};
        case Stand::trAmp: return std::pair{s.amp.steps, s.amp.restarts};
        default: return std::pair{s.two.steps, s.two.restarts};
      }
    };
    for (int f = 0; f < 8; ++f) {
      frames(timed, 1, clockT);
      frames(whole, 1, clockW);
      ASSERT_FALSE(timed.lagging) << f;
      ASSERT_EQ(timed.machine->cycles, whole.machine->cycles) << f;
      EXPECT_EQ(counts(timed), counts(whole)) << f;
      EXPECT_EQ(timed.machine->globals, whole.machine->globals) << f;
    }
    // The records the scope and the readouts read, over the last frame.
    ASSERT_TRUE(timed.board->nodes && whole.board->nodes);
    for (int id : timed.board->nodes->probes()) {
      const auto a = timed.board->nodes->nodeSignal(*timed.board, id), b = whole.board->nodes->nodeSignal(*whole.board, id);
      ASSERT_TRUE(a && b) << id;
      for (int k = 0; k < 64; ++k) {
        const double t = static_cast<double>(timed.board->time) - k * 18'000.0;
        EXPECT_EQ(a(t), b(t)) << id << " " << t;
      }
    }
  }
}

// The oldest sample a circuit bench's record holds: the last 32768 samples since its start
// (the amplifier's longer ring all of its own, less a DC point that failed); the switch stage
// says where its ring and its periods replayed at once begin.
double recordStart(SandboxSession &s, int probe) {
  auto since = [](double t0, double dt, int64_t first) { return t0 + static_cast<double>(first) * dt; };
  switch (s.stand()) {
    case Stand::analog: return since(s.analog.t0, s.analog.dt, std::max<int64_t>(s.analog.count - 32768, 0));
    case Stand::trAmp: return since(s.amp.t0, s.amp.dt, std::max<int64_t>({s.amp.count - s.amp.ringLen(), s.amp.validFrom, 0}));
    case Stand::twoTr: return since(s.two.t0, s.two.dt, std::max<int64_t>(s.two.count - TwoTr::kRing, 0));
    default: return s.board->nodes->sampledFrom(probe);
  }
}

namespace {

struct SliceCase {
  std::string example;
  std::vector<std::pair<std::string, std::string>> sets;
  int arr = 0, ccr = 0;  // TIM1's PWM in place of the example's program; 0: its own
  bool anyEnds = false;  // frames that end anywhere
  // Sweeps longer than the record at a fast source: the scope's seconds a division, and the
  // sweeps compared at every time base the scope offers too.
  double tdiv = 0;
  // Turned in both two frames before the end: the stage starts afresh and is read while it
  // settles, as a timer searches PA0 ahead of the board.
  std::vector<std::pair<std::string, std::string>> midRun = {};
};
// One run asked in random slices and whole: every panel line, readout, scope figure and
// probe record alike.
void readAlikeInSlices(const SliceCase &c, std::mt19937 &rng) {
  testing::Message what;
  what << c.example << " arr " << c.arr << " ccr " << c.ccr;
  for (const auto &[path, value] : c.sets) what << " " << path << "=" << value;
  for (const auto &[path, value] : c.midRun) what << " then " << path << "=" << value;
  SCOPED_TRACE(what);
  auto open = [&c](SandboxSession &s) {
    s.restore(c.example);
    for (const auto &[path, value] : c.sets) ASSERT_FALSE(frame::set(s, path, value)) << path;
    if (c.arr > 0) {
      std::string code = findExample("tr_motor_10k")->code(false);
      for (auto [from, to] : {std::pair<std::string, std::string>{"TIM1->ARR = 7200 - 1;", "TIM1->ARR = " + std::to_string(c.arr) + ";"},
                              {"TIM1->CCR1 = 3600;", "TIM1->CCR1 = " + std::to_string(c.ccr) + ";"}}) {
        const size_t at = code.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        code.replace(at, from.size(), to);
      }
      s.edit(code);
    }
    if (c.tdiv > 0) s.scope.tdiv = tdivOf(c.tdiv);
    s.benchChanged();
    s.run();
    ASSERT_TRUE(s.running);
  };
  SandboxSession sliced(nullptr), whole(nullptr);
  open(sliced);
  open(whole);
  // A frame of board time costs about a third of the frame's time on this clock, the slices
  // until that is known and after a start in the frame's probe slices.
  // A frame of board time costs a third of the frame's time or so on this clock, each ask
  // charging the board time since the last at a rate that varies.
  std::uniform_real_distribution<double> rate(0.001, 0.009);
  int64_t seen = 0;
  double charged = 0;
  sliced.frameClock = [&] {
    charged += static_cast<double>(sliced.board->time - seen) * rate(rng);
    seen = sliced.board->time;
    return static_cast<int64_t>(charged);
  };
  // Whole frames on a clock that never moves: as the headless tool's, without their
  // instruction budget.
  whole.frameClock = [] { return int64_t{0}; };
  // The first frame counts 16 ms whenever it comes: both start alike.
  int64_t clock = 1'000;
  sliced.onTick(clock);
  whole.onTick(clock);
  for (int f = 0; f < 12; ++f) {
    if (f == 10)
      for (const auto &[path, value] : c.midRun) {
        ASSERT_FALSE(frame::set(sliced, path, value)) << path;
        ASSERT_FALSE(frame::set(whole, path, value)) << path;
      }
    // Frames ending anywhere between the headless tool's: a few ticks apart to most of one.
    std::uniform_int_distribution<int> extra(0, 3), at(1, 16'699);
    std::vector<int64_t> ends;
    for (int k = c.anyEnds ? extra(rng) : 0; k > 0; --k) ends.push_back(clock + at(rng));
    std::sort(ends.begin(), ends.end());
    for (int64_t e : ends) sliced.onTick(e);
    clock += 16'700;
    sliced.onTick(clock);
    whole.onTick(clock);
    ASSERT_FALSE(sliced.lagging) << f;
    ASSERT_FALSE(whole.lagging) << f;
    ASSERT_EQ(sliced.machine->cycles, whole.machine->cycles) << f;
  }
  // The panel as the window shows it, line for line.
  auto lines = [](SandboxSession &s) {
    std::vector<std::string> out;
    for (const PanelItem &p : frame::panel(s, false)) out.push_back(p.label + "|" + p.value + "|" + p.note);
    return out;
  };
  EXPECT_EQ(lines(sliced), lines(whole));
  // No figure a number cannot be: not a number, infinite, or minus nought.
  static const std::regex odd(R"((^|[^A-Za-z])(nan|NaN|inf|Inf)([^A-Za-z]|$)|(^|[^0-9])(-|−)0([.,]0+)?(?![0-9.,]))");
  for (const std::string &l : lines(whole)) EXPECT_FALSE(std::regex_search(l, odd)) << l;
  // The headless readouts print every digit: their numbers agree far below any shown digit.
  const std::vector<frame::Readout> ra = frame::readouts(sliced), rb = frame::readouts(whole);
  ASSERT_EQ(ra.size(), rb.size());
  auto near = [](const std::string &x, const std::string &y) {
    if (x == y) return true;
    char *ex = nullptr, *ey = nullptr;
    const double a = std::strtod(x.c_str(), &ex), b = std::strtod(y.c_str(), &ey);
    return *ex == 0 && *ey == 0 && ex != x.c_str() && std::abs(a - b) <= 1e-9 * std::max({std::abs(a), std::abs(b), 1e-6});
  };
  for (size_t i = 0; i < ra.size(); ++i) {
    ASSERT_EQ(ra[i].name, rb[i].name);
    ASSERT_EQ(ra[i].values.size(), rb[i].values.size()) << ra[i].name;
    for (size_t k = 0; k < ra[i].values.size(); ++k)
      EXPECT_PRED2(near, ra[i].values[k], rb[i].values[k]) << ra[i].name << " " << k;
  }
  // A sweep of each at the same tick: the scope's figures as its keys show them. A column
  // before the probe's record sampled nothing and is blank; every later one holds a value.
  auto sweep = [](SandboxSession &s, std::array<int, 2> &blank) {
    s.scope.force(*s.board);
    ASSERT_TRUE(s.scope.trace);
    const ScopeTrace &tr = *s.scope.trace;
    for (size_t ch = 0; ch < 2; ++ch) {
      blank[ch] = 0;
      if (!tr.lo[ch]) continue;
      double from = tr.start;
      if (s.scope.channels[ch].probe >= kProbeNode0) from = std::max(from, recordStart(s, s.scope.channels[ch].probe));
      int wrong = 0;
      for (int j = 0; j < kScopeSamples; ++j) {
        const bool none = tr.start + j * tr.span / kScopeSamples < from;
        wrong += std::isnan((*tr.lo[ch])[size_t(j)]) != none;
        blank[ch] += none;
      }
      EXPECT_EQ(wrong, 0) << ch << " of " << blank[ch] << " blank";
    }
  };
  auto compare = [&](const std::string &at) {
    SCOPED_TRACE(at);
    std::array<int, 2> blankA{}, blankB{};
    sweep(sliced, blankA);
    sweep(whole, blankB);
    for (size_t ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(blankA[ch], blankB[ch]) << ch;
      const auto &a = sliced.scope.trace->meas[ch], &b = whole.scope.trace->meas[ch];
      ASSERT_EQ(bool(a), bool(b)) << ch;
      if (!a) continue;
      auto shown = [](std::optional<double> v, const char *unit, int digits) {
        return v ? formatSi(unit, *v, digits) : std::string("****");
      };
      EXPECT_EQ(shown(a->freq, "Hz", 4), shown(b->freq, "Hz", 4)) << ch;
      EXPECT_EQ(shown(a->widthPos, "s", 4), shown(b->widthPos, "s", 4)) << ch;
      EXPECT_EQ(shown(a->widthNeg, "s", 4), shown(b->widthNeg, "s", 4)) << ch;
      EXPECT_EQ(shown(a->rise, "s", 4), shown(b->rise, "s", 4)) << ch;
      EXPECT_EQ(a->duty ? base::fixedReadout(*a->duty, 1) : "-", b->duty ? base::fixedReadout(*b->duty, 1) : "-") << ch;
      EXPECT_EQ(formatSi("V", a->vpp, 3), formatSi("V", b->vpp, 3)) << ch;
      EXPECT_EQ(formatSi("V", a->vavg, 3), formatSi("V", b->vavg, 3)) << ch;
    }
  };
  compare("");
  if (c.tdiv > 0)
    for (int d = 0; d < static_cast<int>(kScopeTimeBase.size()); ++d) {
      sliced.scope.tdiv = whole.scope.tdiv = d;
      compare(formatSi("s", kScopeTimeBase[size_t(d)]));
    }
  // The probes' records over the last frames where both hold samples, as the traces draw them
  // (the scope stand's generator is a function of time, with no record).
  if (sliced.stand() == Stand::scope) return;
  ASSERT_TRUE(sliced.board->nodes && whole.board->nodes);
  for (int id : whole.board->nodes->probes()) {
    const auto a = sliced.board->nodes->nodeSignal(*sliced.board, id), b = whole.board->nodes->nodeSignal(*whole.board, id);
    ASSERT_TRUE(a && b) << id;
    const double held = std::max(recordStart(sliced, id), recordStart(whole, id));
    for (int k = 0; k < 200; ++k) {
      const double t = static_cast<double>(whole.board->time) - k * 6'011.0;
      if (t < held) break;
      EXPECT_NEAR(a(t), b(t), 1e-9 * std::max(std::abs(b(t)), 1.0)) << id << " " << t;
    }
  }
}

}  // namespace

// The same run asked in random slices (a scripted clock whose charges vary cuts each timed
// frame into slices of any size) against it asked in the headless tool's frames of 16.7 ms:
// at the same tick every panel line, readout, scope figure and probe record reads alike, to
// the last digit shown. A circuit that follows PA8 (the switch stand's on TIM1's PWM at many
// rates and duties, the PWM filter, the pair's high-side switch) is asked between the slices
// and is also asked by frames ending anywhere, a few ticks to most of a frame apart; the
// amplifier's, the pair's and the op-amp bench's stages are asked at the frames' ends.
TEST(SandboxSession, AnalogBenchesReadAlikeInAnySlices) {
  const SliceCase cases[] = {
      {"tr_relay_diode", {{"trBench.clamp", "zener"}}, 1439, 720, true},
      {"tr_relay_diode", {{"trBench.clamp", "zener"}}, 35, 9, true},
      {"tr_relay_diode", {}, 71, 28, true},
      {"tr_relay_bare", {}, 35, 9, true},
      {"tr_relay_bare", {}, 143, 100, true},
      {"tr_motor_10k", {}, 17, 2, true},
      {"tr_motor_10k", {}, 7199, 3600, true},
      {"tr_motor_1k", {}, 0, 0, true},
      {"tr_npn_sat", {}, 71, 36, true},
      {"tr_od_shift", {}, 239, 72, true},
      {"tr_mos_std", {}, 11, 6, true},
      {"tr_ce", {}},
      {"tr_ce", {{"gen1.freq", "100000"}}},
      {"tr_ce_clip", {}},
      {"tr_classab", {{"gen1.freq", "20000"}}},
      {"tr_schmitt", {}},
      {"tr_schmitt", {{"gen1.freq", "30000"}}},
      {"tr_mos", {{"gen1.wave", "square"}}},
      {"tt_diff", {{"gen1.freq", "15625"}, {"gen1.amp", "2.03"}}},
      {"tt_darl", {}},
      {"tt_astable", {}},
      {"tt_mirror", {}},
      {"an_schmitt", {}},
      {"an_schmitt", {{"gen1.freq", "100000"}}},
      {"an_comp", {{"gen1.freq", "20000"}}},
      {"an_integr", {}},
      {"an_integr", {{"gen1.freq", "300000"}}},
      {"an_inv", {{"gen1.freq", "300000"}}},
      {"an_slew", {}},
      {"an_pwm", {}, 0, 0, true},
      {"an_pwm_sine", {}, 0, 0, true},
      {"tt_high", {}, 0, 0, true},
      {"an_comp", {{"gen1.freq", "20000"}}, 0, 0, false, 0.005},
      {"an_slew", {}, 0, 0, false, 0.005},
      {"an_inv", {{"gen1.freq", "300000"}}, 0, 0, false, 0.001},
      {"an_rc_low", {{"gen1.freq", "200000"}}, 0, 0, false, 0.02},
      {"an_schmitt", {{"gen1.freq", "100000"}}, 0, 0, false, 0.05},
      {"tr_ce", {{"gen1.freq", "100000"}}, 0, 0, false, 0.05},
      {"tt_diff", {{"gen1.freq", "100000"}}, 0, 0, false, 0.05},
      {"tr_relay_bare", {}, 35, 9, true, 0.005},
      {"an_pwm", {}, 0, 0, true, 1.0},
      {"an_inv", {{"gen1.freq", "1"}}, 0, 0, false, 1.0},
      {"tt_diff", {{"gen1.freq", "1"}}, 0, 0, false, 1.0},
      {"gen_sweep", {}, 0, 0, true, 1.0},
      {"gen_gated", {{"gen1.freq", "10000000"}}, 0, 0, true, 0.5},
      {"tr_ce", {}, 0, 0, false, 0, {{"gen1.wave", "square"}}},
      {"tr_classab", {}, 0, 0, false, 0, {{"gen1.freq", "5000"}}},
      {"tr_schmitt", {}, 0, 0, false, 0, {{"gen1.wave", "ramp"}}},
      {"tt_diff", {}, 0, 0, false, 0, {{"gen1.wave", "square"}}},
      {"an_inv", {}, 0, 0, false, 0, {{"gen1.freq", "10000"}}},
  };
  std::mt19937 rng(1005);
  for (const SliceCase &c : cases) readAlikeInSlices(c, rng);
}

// A circuit that starts afresh in the window's running frames (a chip or a waveform turned)
// runs its window up over several frames, none much over its time, the board waiting where
// the change was made; once there, its records and panel lines are those of the same change
// run whole (the records to the bit, but for the op-amp stepper's hand-over at the end of each
// run, which moves a value by its last bits). At real time the frames after make up the time
// the board waited, and the run never says it is slower than real time; faster, where the
// board has no time to make up, it does.
TEST(SandboxSession, ARestartInPiecesReadsAsTheRestartWhole) {
  struct Case {
    const char *example;
    std::vector<std::pair<const char *, const char *>> sets;
    int64_t usPerStep;  // what the scripted machine takes a step of the circuit, and nothing else
    int speed = 3;
  };
  const Case cases[] = {{"tr_classb", {{"amp.mode", "ce"}, {"gen1.wave", "noise"}}, 8},
                        {"tr_schmitt", {{"gen1.wave", "noise"}}, 2},
                        {"tt_darl", {{"gen1.wave", "noise"}}, 8},
                        {"an_schmitt", {{"gen1.freq", "100000"}, {"gen1.wave", "ramp"}}, 8},
                        {"an_inv", {{"analog.mode", "integrator"}}, 20},
                        {"tr_ce", {{"gen1.mode", "sweep"}}, 1},
                        {"tr_schmitt", {{"gen1.wave", "noise"}}, 8, 6},
                        {"an_schmitt", {{"gen1.freq", "100000"}, {"gen1.wave", "ramp"}}, 8, 6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.example) + " " + c.sets.back().first + "=" + c.sets.back().second + " x" +
                 fmtSpeed(kSpeedFactors[size_t(c.speed)]));
    const bool realTime = kSpeedFactors[size_t(c.speed)] <= 1.0;
    SandboxSession paced(nullptr), whole(nullptr);
    int64_t clockP = 0, clockW = 0;
    for (SandboxSession *s : {&paced, &whole}) {
      s->restore(std::string(c.example));
      s->setSpeed(c.speed);
      s->run();
      ASSERT_TRUE(s->running);
    }
    frames(paced, 3, clockP);
    frames(whole, 3, clockW);
    ASSERT_EQ(paced.board->time, whole.board->time);
    auto bench = [](SandboxSession &s) -> std::pair<PacedRecord *, const int64_t *> {
      switch (s.stand()) {
        case Stand::analog: return {&s.analog, &s.analog.steps};
        case Stand::trAmp: return {&s.amp, &s.amp.steps};
        default: return {&s.two, &s.two.steps};
      }
    };
    const int64_t *steps = bench(paced).second;
    // The steps the record runs up in pieces cost usPerStep each; those the board asks as it
    // goes, nothing, as a board that keeps pace at real time.
    // The amplifier's settling to its wave counts as steps too.
    const PacedRecord *rec = bench(paced).first;
    const int64_t *settle = paced.stand() == Stand::trAmp ? &paced.amp.settleSteps : steps;
    auto count = [steps, settle] { return *steps + (settle != steps ? *settle : 0); };
    paced.frameClock = [count, rec, us = c.usPerStep, last = count(), spent = int64_t{0}]() mutable {
      if (rec->paced()) spent += (count() - last) * us;
      last = count();
      return spent;
    };
    // The screen's refresh costs nothing here: a run-up frame keeps within kRunUpFrameUs all
    // the same, the margin left over.
    paced.cpuClock = paced.frameClock;
    // The change as the panels make it: the setting, benchChanged, the panel's lines read.
    for (SandboxSession *s : {&paced, &whole}) {
      for (const auto &[path, value] : c.sets) ASSERT_FALSE(frame::set(*s, path, value));
      s->benchChanged();
      frame::panel(*s, false);
    }
    const int64_t at = paced.board->time;
    std::vector<int64_t> asked;  // where the frames asked the circuit once the board moved on
    int held = 0;
    int runUp = 0;  // frames that ran the window up, the last of them perhaps moving the board too
    while (held < 100) {
      const int64_t from = paced.frameClock();
      runUp += rec->paced();
      frames(paced, 1, clockP);
      if (paced.board->time != at) {
        asked.push_back(paced.board->time);
        break;
      }
      // The first piece is sized before a sample's cost is known.
      EXPECT_LE(paced.frameClock() - from, held == 0 ? paced.frameTimeUs : kRunUpFrameUs - kScreenMarginUs / 2) << held;
      EXPECT_EQ(paced.status(SandboxL10n(Lang::en)).lagging, !realTime) << held;
      ++held;
    }
    EXPECT_GE(runUp, 2);
    // The frames after it at no cost run whole and bring the circuit up to the board, at real
    // time the board up to the frames' time as well: it owes nothing once made up.
    paced.frameClock = [] { return int64_t{0}; };
    paced.cpuClock = paced.frameClock;
    for (int f = 0; f < 2 || (realTime && f < 40 && paced.machine->cycles < std::floor(paced.targetCycles)); ++f) {
      frames(paced, 1, clockP);
      asked.push_back(paced.board->time);
      EXPECT_EQ(paced.status(SandboxL10n(Lang::en)).lagging, !realTime) << f;
    }
    if (realTime) {
      EXPECT_EQ(paced.machine->cycles, static_cast<int64_t>(std::floor(paced.targetCycles)));
      EXPECT_GE(paced.machine->cycles, clockP * 72 - 2 * 72'000);
    }
    ASSERT_FALSE(bench(paced).first->paced());
    ASSERT_TRUE(paced.board->nodes && whole.board->nodes);
    // The whole run goes on to the same ticks, its circuit asked there, and at real time no
    // further apart than a frame where a frame's time on runs it on, as the headless frames
    // ask it (where that starts it afresh, the restart at the frame's end is the one that shows).
    for (int64_t x : asked) {
      while (whole.machine->cycles < x && whole.machine->state != VmState::error) {
        const int64_t frame = whole.machine->cycles + 1'202'400;
        const bool runsOn = realTime && !bench(whole).first->restartDue(static_cast<double>(frame));
        whole.machine->runUntil(runsOn ? std::min(x, frame) : x, int64_t{1} << 40);
        whole.board->nodes->nodeSignal(*whole.board, whole.board->nodes->probes().front());
      }
      whole.board->nodes->nodeSignal(*whole.board, whole.board->nodes->probes().front());
    }
    ASSERT_EQ(whole.board->time, paced.board->time);
    for (int id : paced.board->nodes->probes()) {
      const auto a = paced.board->nodes->nodeSignal(*paced.board, id), b = whole.board->nodes->nodeSignal(*whole.board, id);
      ASSERT_TRUE(a && b) << id;
      for (int k = 0; k < 400; ++k) {
        const double t = static_cast<double>(paced.board->time) - k * 997.0;
        // To rounding: the integrator's trapezoidal capacitor meets the whole run within a few
        // parts in 1e15 where a piece ends; the time made up asks the record between slices too,
        // where the pair's long steps under noise end (parts in 1e11).
        ASSERT_NEAR(a(t), b(t), (realTime ? 1e-9 : 1e-13) * (1 + std::fabs(b(t)))) << id << " " << t;
      }
    }
    EXPECT_EQ(*bench(whole).second, *steps);
    const auto linesP = frame::panel(paced, false), linesW = frame::panel(whole, false);
    ASSERT_EQ(linesP.size(), linesW.size());
    for (size_t i = 0; i < linesP.size(); ++i) EXPECT_EQ(panelLine(linesP[i]), panelLine(linesW[i]));
  }
}

// The time a run-up held the board at real time is owed, not lost, only while the frames after
// can make it up: where the board's own time takes each frame whole (a dear program), or the
// hold outlasts kOwedMostMs, the run falls behind and says so.
TEST(SandboxSession, OwedTimeThatCannotBeMadeUpFallsBehind) {
  struct Case {
    const char *name;
    double usPerTick;   // what the board costs once the run-up is over
    double usPerStep;   // what a step of the circuit's record run up in pieces costs
    bool lags;
  };
  const Case cases[] = {{"made up", 0.001, 0.2, false},
                        {"the board takes each frame whole", 0.02, 0.2, true},
                        {"a hold past the most owed", 0.001, 40, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SandboxSession s(nullptr);
    s.restore(std::string("tt_darl"));
    s.run();
    ASSERT_TRUE(s.running);
    int64_t clock = 0;
    frames(s, 3, clock);
    const int64_t *steps = &s.two.steps;
    int64_t spent = 0, last = *steps, boardFrom = s.board->time;
    s.frameClock = [&] {
      if (s.two.paced()) spent += static_cast<int64_t>(static_cast<double>(*steps - last) * c.usPerStep);
      last = *steps;
      spent += static_cast<int64_t>(static_cast<double>(s.board->time - boardFrom) * c.usPerTick);
      boardFrom = s.board->time;
      return spent;
    };
    s.cpuClock = s.frameClock;
    ASSERT_FALSE(frame::set(s, "gen1.wave", "noise"));
    s.benchChanged();
    bool shown = false, caughtUp = false;
    for (int f = 0; f < 200 && !shown && !caughtUp; ++f) {
      frames(s, 1, clock);
      shown = s.status(SandboxL10n(Lang::en)).lagging;
      caughtUp = !s.two.paced() && s.machine->cycles >= static_cast<int64_t>(std::floor(s.targetCycles)) &&
                 s.machine->cycles > clock * 72 - 2 * 72'000;
    }
    EXPECT_EQ(shown, c.lags);
    EXPECT_EQ(caughtUp, !c.lags);
  }
}

// The astable runs from Run whatever the jump, and the board reads nothing from it: after a
// knob, the cycle it steps to again runs up after the board's share of each frame while the
// board keeps pace, each frame within its time. Meanwhile the panel says the frequency is not
// there yet (never the start's unsettled cycles, at a time that would depend on the frames'
// pace); once caught up, the records and every panel line are those of the change run whole.
TEST(SandboxSession, AnAstableCatchesUpWhileTheBoardKeepsPace) {
  struct Case {
    std::vector<std::pair<const char *, const char *>> sets;
    int speed;
  };
  const Case cases[] = {{{{"two.astR", "2"}, {"two.astC", "1"}, {"two.astVcc", "5"}}, 3},
                        {{{"two.astC", "3"}}, 6},
                        {{{"two.mode", "astable"}, {"two.astC", "1"}}, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.sets.back().first) + "=" + c.sets.back().second + " x" +
                 fmtSpeed(kSpeedFactors[size_t(c.speed)]));
    SandboxSession paced(nullptr), whole(nullptr);
    int64_t clockP = 0, clockW = 0;
    for (SandboxSession *s : {&paced, &whole}) {
      s->restore(std::string(c.sets.front().second == std::string("astable") ? "tt_darl" : "tt_astable"));
      s->setSpeed(c.speed);
      s->run();
      ASSERT_TRUE(s->running);
    }
    frames(paced, 3, clockP);
    frames(whole, 3, clockW);
    // Each stepped sample costs 0.5 µs, a replayed one 20 ns, and the screen 2 ms a frame.
    int64_t screen = 0;
    paced.frameClock = [&paced, &screen] {
      const TwoTr &b = paced.two;
      return (b.steps - b.copied) / 2 + b.copied / 50 + screen;
    };
    paced.cpuClock = paced.frameClock;
    for (SandboxSession *s : {&paced, &whole}) {
      for (const auto &[path, value] : c.sets) ASSERT_FALSE(frame::set(*s, path, value));
      s->benchChanged();
    }
    auto freq = [](SandboxSession &s) {
      for (const PanelItem &p : frame::panel(s, false))
        if (p.label == "Frequency") return p.value;
      return std::string("none");
    };
    std::vector<std::string> shown;
    int behind = 0;
    while (behind < 200) {
      const int64_t from = paced.frameClock(), at = paced.board->time;
      const double due = paced.targetCycles + 16.7 * 72'000 * kSpeedFactors[size_t(c.speed)];
      frames(paced, 1, clockP);
      EXPECT_LE(paced.frameClock() - from, kRunUpFrameUs) << behind;
      EXPECT_GE(paced.machine->cycles, static_cast<int64_t>(std::floor(due))) << behind;
      EXPECT_GT(paced.board->time, at) << behind;
      EXPECT_FALSE(paced.status(SandboxL10n(Lang::en)).lagging) << behind;
      shown.push_back(freq(paced));
      screen += 2'000;
      if (!paced.two.behind()) break;
      ++behind;
    }
    EXPECT_GE(behind, 2);
    ASSERT_FALSE(paced.two.paced()) << paced.two.reach << " " << paced.two.nextSampleT() << " " << paced.board->time << " " << behind;
    for (size_t i = 0; i + 1 < shown.size(); ++i) EXPECT_EQ(shown[i], "—") << i;
    while (whole.machine->cycles < paced.machine->cycles && whole.machine->state != VmState::error)
      whole.machine->runUntil(paced.machine->cycles, int64_t{1} << 40);
    ASSERT_EQ(whole.board->time, paced.board->time);
    whole.board->nodes->nodeSignal(*whole.board, whole.board->nodes->probes().front());
    EXPECT_EQ(shown.back(), freq(whole));
    EXPECT_NE(shown.back(), "—");
    for (int id : paced.board->nodes->probes()) {
      const auto a = paced.board->nodes->nodeSignal(*paced.board, id), b = whole.board->nodes->nodeSignal(*whole.board, id);
      ASSERT_TRUE(a && b) << id;
      for (int k = 0; k < 400; ++k) {
        const double t = static_cast<double>(paced.board->time) - k * 997.0;
        ASSERT_EQ(a(t), b(t)) << id << " " << t;
      }
    }
    const auto linesP = frame::panel(paced, false), linesW = frame::panel(whole, false);
    ASSERT_EQ(linesP.size(), linesW.size());
    for (size_t i = 0; i < linesP.size(); ++i) EXPECT_EQ(panelLine(linesP[i]), panelLine(linesW[i]));
  }
}

// "Slower than real time" is said while the run lags, not per frame: the frames between two
// that fell behind (a delay's) keep it, and half a second of frames that keep pace clears
// it; when the run falls behind again soon after, a few seconds.
TEST(SandboxSession, SlowerThanRealTimeHoldsWhileTheRunLags) {
  SandboxSession s(nullptr);
  s.restore(std::string("tr_motor_10k"));
  s.run();
  ASSERT_TRUE(s.running);
  double usPerTick = 5.0;
  s.frameClock = [&s, &usPerTick] { return static_cast<int64_t>(static_cast<double>(s.board->time) * usPerTick); };
  int64_t clock = 0;
  const SandboxL10n en(Lang::en);
  auto behind = [&] {
    usPerTick = 5.0;
    frames(s, 3, clock);
    ASSERT_TRUE(s.lagging);
    usPerTick = 0;  // frames that cost nothing, as those a delay spends
  };
  auto keepPace = [&](int n, int64_t hold) {
    for (int f = 1; f <= n; ++f) {
      frames(s, 1, clock);
      EXPECT_FALSE(s.lagging) << f;
      EXPECT_EQ(s.status(en).lagging, f * 16'700 < hold) << f;
    }
  };
  behind();
  keepPace(40, kLagShownUs);
  behind();  // falling behind again so soon holds the note longer
  keepPace(200, kLagRecurUs);
  s.pause();
  s.start();
  EXPECT_FALSE(s.status(en).lagging);
  // A speed turned while the note shows: the frames at the new speed alone say whether the run
  // keeps pace, from the turn on (the same speed set again changes nothing).
  for (int to : {6, 3, 0}) {
    SCOPED_TRACE(to);
    behind();
    behind();
    s.setSpeed(s.speed);
    EXPECT_TRUE(s.status(en).lagging);
    s.setSpeed(to);
    EXPECT_FALSE(s.status(en).lagging);
    keepPace(40, 0);
  }
  behind();  // and one that falls behind at the new speed says so at once
  EXPECT_TRUE(s.status(en).lagging);
}

TEST(SandboxSession, BlinkTogglesPc13) {
  SandboxSession s(nullptr);
  s.restore(std::string("blink_regs"));
  s.run();
  int64_t clock = 0;
  bool lit = false, dark = false;
  for (int i = 0; i < 120 && !(lit && dark); ++i) {
    frames(s, 1, clock);
    (s.duty[0] > 0.5 ? lit : dark) = true;
  }
  EXPECT_TRUE(lit);
  EXPECT_TRUE(dark);
  EXPECT_NE(s.secondsText(), "0.000");
}

TEST(SandboxSession, StepBuildsAndPauses) {
  SandboxSession s(nullptr);
  s.restore(std::string("blink_regs"));
  s.step();
  ASSERT_TRUE(s.machine);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.runWord(), RunWord::paused);
  s.stop();
  EXPECT_FALSE(s.machine);
  EXPECT_EQ(s.runWord(), RunWord::off);
  EXPECT_EQ(s.secondsText(), "0.000");
}

TEST(SandboxSession, HaltedProgramStopsTheLoopAndRebuildsOnRun) {
  SandboxSession s(nullptr);
  s.restore();
  s.edit("int main(void) { return 0; }\n");
  s.run();
  s.onTick(0);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.runWord(), RunWord::halted);
  EXPECT_TRUE(s.stale());
  s.run();
  EXPECT_TRUE(s.running);
}

TEST(SandboxSession, KeyedMessagesKeptOnceAndListCapped) {
  SandboxSession s(nullptr);
  s.restore();
  s.edit(kHints);
  s.run();
  int64_t clock = 0;
  frames(s, 5, clock);
  std::map<std::string, int> seen;
  for (const SbMessage &m : s.messages)
    if (m.key) {
      EXPECT_EQ(++seen[*m.key], 1) << *m.key;
    }
  EXPECT_FALSE(seen.empty());
  // Unkeyed messages: only the last 30 stay.
  SandboxSession t(nullptr);
  t.restore();
  std::string src = "int main(void) {\n";
  for (int i = 0; i < 40; ++i) src += "  int v" + std::to_string(i) + " = 1 / 0;\n";
  src += "}\n";
  t.edit(src);
  t.run();
  t.onTick(0);
  EXPECT_LE(t.messages.size(), kMessagesKept);
}

TEST(SandboxSession, ButtonAndSpeedText) {
  SandboxSession s(nullptr);
  s.setButton(true);
  EXPECT_TRUE(s.board->button);
  s.setButton(true);
  EXPECT_TRUE(s.board->button);
  EXPECT_EQ(fmtSpeed(1.0), "1");
  EXPECT_EQ(fmtSpeed(10.0), "10");
  EXPECT_EQ(fmtSpeed(0.1), "0.1");
  EXPECT_EQ(fmtSpeed(0.25), "0.25");
  EXPECT_EQ(prefCode(Stand::leds), "sandbox.code");
  EXPECT_EQ(prefCode(Stand::irNec), "sandbox.code.irNec");
}

TEST(SandboxSession, StatusLineFollowsTheMachine) {
  const SandboxL10n en(Lang::en);
  SandboxSession s(nullptr);
  s.restore(std::string("blink_regs"));
  StatusLine st = s.status(en);
  EXPECT_EQ(st.text, "⏱ 0.000 s  ·  board is off");
  EXPECT_EQ(st.dot, StatusLine::Dot::outline);
  EXPECT_FALSE(st.edited);
  EXPECT_FALSE(st.lagging);

  s.step();
  ASSERT_TRUE(s.machine);
  ASSERT_GE(s.machine->line, 1);
  st = s.status(en);
  EXPECT_NE(st.text.find("  ·  line " + std::to_string(s.machine->line) + "  ·  paused  ·  "), std::string::npos)
      << st.text;
  EXPECT_TRUE(st.text.find("MHz") != std::string::npos) << st.text;
  EXPECT_EQ(st.text.find("interrupts"), std::string::npos);
  // The machine time with three decimals, rounded: 1.25 s of board time.
  s.machine->cycles = 90'000'000;
  EXPECT_EQ(s.secondsText(), "1.250");
  s.machine->cycles = 71'999;  // 0.00099986 s
  EXPECT_EQ(s.secondsText(), "0.001");

  s.edit(s.code() + "// more\n");
  EXPECT_TRUE(s.status(en).edited);
  s.stop();
  EXPECT_FALSE(s.status(en).edited);  // no machine: nothing to reflash

  const SandboxL10n ru(Lang::ru);
  s.edit("int main(void) { return 0; }\n");
  s.run();
  s.onTick(0);
  st = s.status(ru);
  EXPECT_NE(st.text.find("main() завершилась"), std::string::npos) << st.text;
  EXPECT_EQ(st.dot, StatusLine::Dot::outline);
}

TEST(SandboxSession, RunMarksSmoothTheCurrentLineWhileRunning) {
  SandboxSession s(nullptr);
  s.restore(std::string("blink_regs"));
  s.messages.push_back({MsgKind::error, 3, "e", "e", std::nullopt});
  s.messages.push_back({MsgKind::warning, 4, "w", "w", std::nullopt});
  s.messages.push_back({MsgKind::hint, 5, "h", "h", std::string("k")});
  s.messages.push_back({MsgKind::info, 6, "i", "i", std::nullopt});
  s.messages.push_back({MsgKind::error, 0, "no line", "no line", std::nullopt});
  RunMarks m = s.runMarks();
  EXPECT_EQ(m.current, 0);  // no machine
  EXPECT_EQ(m.errors, std::vector<int>{3});
  EXPECT_EQ(m.warnings, (std::vector<int>{4, 5}));

  s.messages.clear();
  s.step();
  ASSERT_TRUE(s.machine);
  s.running = true;  // as the run loop sees it, without advancing the machine
  s.machine->line = 10;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s.runMarks().current, 10);
  s.machine->line = 20;
  EXPECT_EQ(s.runMarks().current, 10);  // one visit does not move the mark
  int frames = 1;
  while (s.runMarks().current == 10 && frames < 50) ++frames;
  EXPECT_GT(frames, 2);
  EXPECT_LT(frames, 50);
  EXPECT_EQ(s.shownLine, 20);
  // Paused: the raw line at once and no history.
  s.running = false;
  s.machine->line = 7;
  EXPECT_EQ(s.runMarks().current, 7);
  EXPECT_TRUE(s.lineHeat.empty());
  // An edit after the build removes the mark.
  s.edit(s.code() + "\n");
  EXPECT_EQ(s.runMarks().current, 0);
}

TEST(SandboxSession, ScopePresetOnExampleLoadAndSweepsOnAcquiringStands) {
  base::MemoryPrefStore prefs;
  SandboxSession s(&prefs, false);
  s.restore(std::string("sc_uart55"));
  ASSERT_EQ(s.stand(), Stand::scope);
  const ScopePreset &p = scopePresets().at("sc_uart55");
  EXPECT_EQ(s.scope.tdiv, p.tdiv);
  EXPECT_EQ(s.scope.channels[1].probe, p.probe2);
  EXPECT_TRUE(s.scope.channels[1].on);
  EXPECT_DOUBLE_EQ(s.scope.position, p.position);
  // Another example of the stand brings its own settings; user text keeps them.
  const SandboxExample *glitch = findExample("sc_glitch");
  ASSERT_NE(glitch, nullptr);
  s.loadExample(*glitch);
  EXPECT_EQ(s.scope.tdiv, scopePresets().at("sc_glitch").tdiv);
  EXPECT_EQ(s.scope.mode, TrigMode::normal);
  const int tdiv = s.scope.tdiv;
  s.edit("int main(void) { while (1) { } }\n");
  s.setStand(Stand::scope);  // reopened with the user's own text
  EXPECT_FALSE(s.exampleId);
  EXPECT_EQ(s.scope.tdiv, tdiv);

  // The scope stand sweeps after frames, steps and bench changes.
  s.loadExample(*findExample("sc_square"));
  EXPECT_FALSE(s.scope.trace);
  s.run();
  int64_t clock = 0;
  frames(s, 3, clock);
  ASSERT_TRUE(s.scope.trace);
  EXPECT_EQ(s.scope.lastAcquire, s.board->time);
  s.pause();
  s.step();
  EXPECT_EQ(s.scope.lastAcquire, s.board->time);
  s.stop();
  EXPECT_FALSE(s.scope.trace);  // stop clears the screen
  s.benchChanged();             // no machine: no sweep
  EXPECT_FALSE(s.scope.trace);

  // The leds stand keeps no scope running.
  SandboxSession leds(nullptr);
  leds.restore(std::string("blink_regs"));
  leds.run();
  clock = 0;
  frames(leds, 3, clock);
  EXPECT_FALSE(leds.scope.trace);
}

// Every Modbus example, loaded as the sandbox loads it, triggers on its frames and decodes
// them, however long the line idles between requests (half a second in "06").
TEST(SandboxSession, ModbusExamplesTriggerAndDecodeTheirFrames) {
  for (const char *id : {"mb_read", "mb_write06", "mb_write16", "mb_exception", "mb_bad_crc", "mb_no_de",
                         "mb_de_early", "mb_term"}) {
    SandboxSession s(nullptr);
    s.restore(std::string(id));
    ASSERT_EQ(s.stand(), Stand::modbus) << id;
    s.run();
    int64_t clock = 0;
    bool decoded = false;
    for (int i = 0; i < 200 && !decoded; ++i) {
      frames(s, 1, clock);
      decoded = s.scope.status == ScopeStatus::trigd && s.scope.trace && !s.scope.trace->uart.empty();
    }
    EXPECT_TRUE(decoded) << id << ' ' << statusText(s.scope.status);
  }
  // Function 06 writes a bit mask: the note says so rather than "relay N" for 0N.
  const ScopePreset &w06 = scopePresets().at("mb_write06");
  for (const std::string &note : {w06.ru, w06.en}) {
    EXPECT_NE(note.find("04 → K3"), std::string::npos) << note;
    EXPECT_EQ(note.find(" 0N"), std::string::npos) << note;
  }
}

// The encoder's knob drives PA0 and PA1: a pin probe there shows what a node probe on the
// same signal shows, though the stand keeps no capture of its own.
TEST(SandboxSession, DeviceDrivenInputPinsReachTheScope) {
  SandboxSession s(nullptr);
  const SandboxExample *ex = findExample("enc_timer");
  ASSERT_NE(ex, nullptr);
  s.loadExample(*ex);
  ASSERT_TRUE(s.board->capture);
  s.run();
  int64_t clock = 0;
  frames(s, 30, clock);
  s.board->syncCapture();
  const EdgeLog &a = s.board->capture->logs[0];
  EXPECT_GT(a.size(), 4u);
  // A stand whose device drives no inputs stays without one.
  SandboxSession leds(nullptr);
  leds.restore(std::string("blink_regs"));
  EXPECT_FALSE(leds.board->capture);
}

// The same at settings drawn at random over every analog bench's examples: the generator's
// rate from 10 Hz to 1 MHz, its level, wave and mode, the benches' own switches; the panel
// also never shows a figure a number cannot be.
TEST(SandboxSession, AnalogBenchesReadAlikeInAnySlicesAtRandomSettings) {
  std::mt19937 rng(7);
  const int count = 24;
  const std::vector<std::string> ex = {"tr_ce", "tr_ce_q", "tr_ce_clip", "tr_classb", "tr_classab", "tr_mos", "tr_follower", "tr_schmitt", "tr_ce_noce",
    "tt_diff", "tt_diff_cm", "tt_darl", "tt_sziklai", "tt_mirror", "tt_astable", "tt_limit", "tt_high",
    "an_schmitt", "an_comp", "an_inv", "an_noninv", "an_integr", "an_diff", "an_rc_low", "an_rc_high", "an_rc2", "an_band", "an_lc_ring", "an_tank", "an_clip", "an_slew",
    "an_pwm", "an_pwm_sine", "tr_relay_diode", "tr_relay_bare", "tr_motor_1k", "tr_motor_10k", "tr_npn_sat", "tr_npn_active", "tr_od_shift", "tr_mos_std", "tr_mos_logic", "tr_high_npn", "tr_high_direct", "tr_miller", "tt_high_direct"};
  const std::vector<std::string> sw = {"tr_relay_diode", "tr_relay_bare", "tr_motor_1k", "tr_motor_10k", "tr_npn_sat", "tr_npn_active", "tr_od_shift", "tr_mos_std", "tr_mos_logic", "tr_high_npn", "tr_high_direct", "tr_miller"};
  auto pick = [&](std::vector<std::string> v) { return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)]; };
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  for (int i = 0; i < count; ++i) {
    SliceCase c;
    c.example = pick(ex);
    char buf[64];
    snprintf(buf, sizeof buf, "%.6g", std::pow(10.0, uni(1, 6)));
    c.sets.push_back({"gen1.freq", buf});
    snprintf(buf, sizeof buf, "%.4g", uni(0.05, 10));
    c.sets.push_back({"gen1.amp", buf});
    c.sets.push_back({"gen1.wave", pick({"sine", "sine", "sine", "square", "ramp", "pulse", "noise"})});
    c.sets.push_back({"gen1.mode", pick({"cont", "cont", "cont", "cont", "burst", "mod", "sweep"})});
    const bool isSw = std::find(sw.begin(), sw.end(), c.example) != sw.end();
    c.anyEnds = isSw || c.example.rfind("an_pwm", 0) == 0 || c.example == "tt_high_direct";
    if (isSw) {
      c.sets.push_back({"trBench.clamp", pick({"none", "diode", "zener"})});
    } else if (c.example.rfind("tt_", 0) == 0) {
      c.sets.push_back({"two.drive", pick({"diff", "common", "single"})});
      c.sets.push_back({"two.tailSource", pick({"true", "false"})});
      c.sets.push_back({"two.att", pick({"0.01", "0.1", "1"})});
    } else if (c.example.rfind("tr_", 0) == 0) {
      c.sets.push_back({"amp.bypass", pick({"true", "false"})});
      c.sets.push_back({"amp.heavyLoad", pick({"true", "false"})});
    } else {
      c.sets.push_back({"analog.railToRail", pick({"true", "false"})});
      c.sets.push_back({"analog.noisei", pick({"0", "1", "2"})});
    }
    readAlikeInSlices(c, rng);
  }
}

// "slower than real time" holds half a second after a lone late frame, and stays on while
// late frames keep coming within a few seconds of each other (a run at ×9.4 of ×10 lags
// only now and then), going a few seconds after the last one.
TEST(SandboxSession, LagNoteHoldsWhileLagsRecur) {
  struct Step {
    int64_t atMs;
    bool lagged, shown;
  };
  const std::vector<std::vector<Step>> runs = {
      // A lone late frame: half a second.
      {{0, true, true}, {300, false, true}, {499, false, true}, {500, false, false}, {2000, false, false}},
      // Late frames 1.5 s apart: on throughout, off 3 s after the last.
      {{0, true, true},
       {600, false, false},
       {1500, true, true},
       {2200, false, true},
       {3000, true, true},
       {3900, false, true},
       {4500, true, true},
       {7400, false, true},
       {7500, false, false}},
      // Lags further apart than the window are lone ones again; a run of late frames is
      // one lag.
      {{0, true, true}, {4000, true, true}, {4600, false, false}},
      {{0, true, true}, {17, true, true}, {33, true, true}, {600, false, false}},
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    LagHold hold;
    for (const Step &st : runs[r])
      EXPECT_EQ(hold.frame(st.atMs * 1000, st.lagged), st.shown) << "run " << r << " at " << st.atMs << " ms";
  }
}
