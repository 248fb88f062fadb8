#include <gtest/gtest.h>

#include "analog/tr_switch_sim.h"
#include "board/pin_capture.h"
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
                        {nullptr, 0, 0.05, false},      {nullptr, 6, 0.05, true},       {"enc_poll", 3, 5.0, true}};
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
    while (w.machine->cycles < s.machine->cycles && w.machine->state != VmState::error)
      w.machine->runUntil(s.machine->cycles, int64_t{1} << 40);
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
      s.restore(std::string(c.example));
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

// "Slower than real time" is said while the run lags, not per frame: the frames between two
// that fell behind (a delay's) keep it, and a second of frames that keep pace clears it.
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
  auto keepPace = [&](int n) {
    for (int f = 1; f <= n; ++f) {
      frames(s, 1, clock);
      EXPECT_FALSE(s.lagging) << f;
      EXPECT_EQ(s.status(en).lagging, f * 16'700 < kLagShownUs) << f;
    }
  };
  behind();
  keepPace(20);
  behind();  // falling behind again starts the second anew
  keepPace(62);
  s.pause();
  s.start();
  EXPECT_FALSE(s.status(en).lagging);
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
