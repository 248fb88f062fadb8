#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "board/periph_tim.h"
#include "lab/buzzer.h"
#include "lab/enc_step.h"
#include "lab/led_strip.h"
#include "lab/pid_bench.h"
#include "lab/rng.h"
#include "lab/servo.h"
#include "lab/sonar.h"
#include "rig.h"

using namespace lab_test;

namespace {

constexpr double kPi = 3.14159265358979323846;

bool aOf(int64_t s) {
  int64_t m = ((s % 4) + 4) % 4;
  return m == 1 || m == 2;
}
bool bOf(int64_t s) {
  int64_t m = ((s % 4) + 4) % 4;
  return m == 2 || m == 3;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared pieces

TEST(Lab4Models, HistInterpolatesAndHoldsItsEnds) {
  lab4_models::Hist h(720, 16);
  h.clear();
  h.add(1);
  h.add(2);
  EXPECT_DOUBLE_EQ(h.at(360), 0.5);
  EXPECT_DOUBLE_EQ(h.at(1080), 1.5);
  for (double t : {1440.0, 2000.0, 1e9}) EXPECT_DOUBLE_EQ(h.at(t), 2) << t;
  for (double t : {-1.0, -1e6}) EXPECT_DOUBLE_EQ(h.at(t), 0) << t;
  // Once the ring wraps, the oldest sample still held answers for earlier ticks.
  for (int i = 0; i < 20; ++i) h.add(10 + i);
  EXPECT_DOUBLE_EQ(h.at(0), h.data[static_cast<size_t>((h.count - 16) % 16)]);
}

TEST(Lab4Models, NoteOf) {
  struct Case {
    double hz;
    const char *name;
    int octave;
    double cents, tol;
  };
  for (const Case &c : {Case{440, "A", 4, 0, 1e-9}, Case{261.63, "C", 4, 0, 0.1}, Case{16, "C", 0, -38, 1},
                        Case{466.16, "A#", 4, 0, 0.1}, Case{30.87, "B", 0, 0, 0.2}}) {
    auto n = noteOf(c.hz);
    ASSERT_TRUE(n) << c.hz;
    EXPECT_EQ(n->name, c.name) << c.hz;
    EXPECT_EQ(n->octave, c.octave) << c.hz;
    EXPECT_NEAR(n->cents, c.cents, c.tol) << c.hz;
  }
  for (double hz : {15.9, 0.0, -440.0, std::numeric_limits<double>::quiet_NaN(),
                    std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(noteOf(hz)) << hz;
}

TEST(Lab4Models, RngIsThe31BitLcg) {
  Rng r(1);
  // (1 × 1103515245 + 12345) mod 2^31, then the same from there: 64-bit products.
  EXPECT_DOUBLE_EQ(r.next(), 1103527590.0 / 2147483648.0);
  EXPECT_EQ(r.state, 1103527590);
  r.next();
  EXPECT_EQ(r.state, (int64_t{1103527590} * 1103515245 + 12345) & 0x7FFFFFFF);
  Rng a(7), b(7);
  for (int i = 0; i < 100; ++i) {
    const double x = a.next();
    EXPECT_EQ(x, b.next());
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 1);
  }
}

// ---------------------------------------------------------------------------
// The stepper

TEST(EncStep, ShortBitBangedPulseIsMissed) {
  Rig rig(Stand::encStep);
  rig.stepperPins();
  rig.dir(true);
  rig.pulse(10 * kMs, 40);
  rig.at(20 * kMs);
  auto &b = rig.ext<EncStepBench>();
  EXPECT_TRUE(rig.hinted("step-short"));
  EXPECT_EQ(b.stepCount, 0);
  rig.pulse(30 * kMs, 72);
  rig.at(40 * kMs);
  EXPECT_EQ(b.stepCount, 1);
  EXPECT_DOUBLE_EQ(b.cmdSteps, 1);
}

TEST(EncStep, DisabledDriverLosesTheSteps) {
  {
    Rig rig(Stand::encStep);
    rig.stepperPins();
    rig.w(kGpiobBsrr, 1u << 1);  // EN high: off
    rig.train(kMs, 10, 400);
    rig.at(100 * kMs);
    auto &b = rig.ext<EncStepBench>();
    EXPECT_FALSE(b.enabled());
    EXPECT_TRUE(rig.hinted("step-en"));
    EXPECT_DOUBLE_EQ(b.cmdSteps, 0);
  }
  {
    Rig rig(Stand::encStep);
    rig.stepperPins(false);  // EN left an input
    rig.dir(true);
    rig.train(kMs, 10, 400);
    rig.at(100 * kMs);
    auto &b = rig.ext<EncStepBench>();
    EXPECT_TRUE(b.enabled());
    EXPECT_FALSE(rig.hinted("step-en"));
    EXPECT_DOUBLE_EQ(b.cmdSteps, 10);
  }
}

TEST(EncStep, StartRateDecidesLostSteps) {
  struct Case {
    double hz;
    bool lost;
  };
  for (Case c : {Case{400, false}, Case{1600, true}}) {
    Rig rig(Stand::encStep);
    rig.stepperPins();
    rig.dir(true);
    int64_t end = rig.train(kMs, 400, c.hz);
    rig.at(end + 100 * kMs);
    auto &b = rig.ext<EncStepBench>();
    EXPECT_EQ(rig.hinted("step-lost"), c.lost) << c.hz;
    EXPECT_EQ(b.lostSteps() % 4, 0);
    if (c.lost) EXPECT_NE(b.lostSteps(), 0) << c.hz;
    else EXPECT_EQ(b.lostSteps(), 0) << c.hz;
    EXPECT_DOUBLE_EQ(b.cmdSteps, 400);
  }
}

TEST(EncStep, StepRateFollowsThePulsesAndGoesStale) {
  for (int idx : {0, 1, 2}) {
    Rig rig(Stand::encStep, [idx](Lab4Cfg &c) { c.microIdx = idx; });
    rig.stepperPins();
    rig.dir(true);
    int64_t end = rig.train(kMs, 20, 500);
    rig.at(end);
    auto &b = rig.ext<EncStepBench>();
    const int micro = b.micro();
    const std::array<int, 3> factors{1, 2, 8};
    EXPECT_EQ(micro, factors[static_cast<size_t>(idx)]);
    EXPECT_NEAR(b.stepRate, 500.0 / micro, 0.01);
    EXPECT_NEAR(b.cmdSteps, 20.0 / micro, 1e-9);
    rig.at(end + 60 * kMs);
    EXPECT_EQ(b.stepRate, 0);
  }
}

TEST(EncStep, ShaftEncoderCounts400ATurn) {
  Rig rig(Stand::encStep, [](Lab4Cfg &c) { c.encSrc = EncSrc::shaft; });
  rig.stepperPins();
  rig.encoder();
  rig.dir(true);
  const int64_t before = rig.ext<EncStepBench>().quadAt(rig.board->time, 0);
  int64_t end = rig.train(kMs, 200, 400);
  rig.at(end + 100 * kMs);
  auto &b = rig.ext<EncStepBench>();
  EXPECT_EQ(b.lostSteps(), 0);
  EXPECT_NEAR(static_cast<double>(b.quadAt(rig.board->time, 0) - before), 400, 1);
  EXPECT_NEAR(static_cast<double>(rig.cnt2()), 400, 1);
}

// The shaft's encoder while the rotor moves and EN goes off and on mid-train: asked at
// every few ticks (the board stepping every part, or not), in random slices, or only at
// the end, the states read, the pin edges and the motion are the same.
TEST(EncStep, ShaftReadsAlikeHoweverOftenAsked) {
  struct Run {
    std::vector<std::pair<int64_t, int64_t>> reads;  // (tick, state) as read live
    std::vector<std::pair<int64_t, bool>> edges[2];
    std::vector<double> hist;
    double theta = 0, omega = 0, cmd = 0;
  };
  // mode 0: asked at the end; 1: random slices; 2: every 53 ticks, every part stepped.
  auto run = [](int mode) {
    Run r;
    Rig rig(Stand::encStep, [](Lab4Cfg &c) { c.encSrc = EncSrc::shaft; });
    rig.board->exactSteps = mode == 2;
    auto &b = rig.ext<EncStepBench>();
    rig.stepperPins();
    rig.dir(true);
    Rng rng(7);
    int64_t from = rig.board->time;
    auto ask = [&](int64_t until) {
      while (mode != 0 && rig.board->time < until) {
        const int64_t step = mode == 2 ? 53 : 1 + static_cast<int64_t>(rng.next() * 1500);
        rig.at(std::min(until, rig.board->time + step));
        r.reads.emplace_back(rig.board->time, b.quadAt(rig.board->time, 0));
        for (int pin : {0, 1}) b.pinEdges(0, pin, from, rig.board->time, r.edges[pin]);
        from = rig.board->time;
      }
      rig.at(until);
    };
    const int64_t period = 72'000'000 / 600;
    for (int i = 0; i < 40; ++i) {
      const int64_t t0 = kMs + i * period;
      ask(t0);
      rig.pulse(t0, 144);
      if (i == 12) {
        ask(t0 + 30'011);
        rig.w(kGpiobBsrr, 1u << 1);  // EN off while the rotor runs
      }
      if (i == 18) {
        ask(t0 + 20'003);
        rig.w(kRccApb2, 0x4);  // port B's clock off: DIR low, EN not driven, the driver on
      }
      if (i == 22) {
        ask(t0 + 9'001);
        rig.w(kRccApb2, 0xC);
      }
      if (i == 25) {
        ask(t0 + 50'001);
        rig.w(kGpiobBsrr, 1u << 17);
      }
    }
    ask(40 * kMs);
    b.advance(rig.board->time);
    for (int pin : {0, 1}) b.pinEdges(0, pin, from, rig.board->time, r.edges[pin]);
    for (int64_t t = 0; t <= b.simT; t += 720) r.hist.push_back(b.hist.at(static_cast<double>(t)));
    r.theta = b.theta;
    r.omega = b.omega;
    r.cmd = b.cmdSteps;
    if (mode == 0) {
      // What the history holds at the ticks the others read.
      for (int64_t t = kMs; t < 40 * kMs; t += 97) r.reads.emplace_back(t, b.shaftState(t));
    }
    return r;
  };
  const Run whole = run(0);
  EXPECT_GT(whole.edges[0].size(), 20u);
  // 0 to 12 and 26 to 38 taken (39's is not due yet), 13 to 25 lost while EN was off, but
  // 19 to 22 taken backwards while port B's clock was off.
  EXPECT_DOUBLE_EQ(whole.cmd, 22);
  auto inHistory = [&whole](int64_t t) -> int64_t {
    // The whole run's history at t: recompute from its samples as the bench would.
    const double x = static_cast<double>(t) / 720;
    const auto k = static_cast<size_t>(x);
    const double f = x - static_cast<double>(k);
    const double angle = whole.hist[k] * (1 - f) + whole.hist[std::min(k + 1, whole.hist.size() - 1)] * f;
    return static_cast<int64_t>(std::floor(angle / (2 * kPi) * 400));
  };
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    const Run r = run(mode);
    EXPECT_EQ(r.hist, whole.hist);
    EXPECT_EQ(r.theta, whole.theta);
    EXPECT_EQ(r.omega, whole.omega);
    EXPECT_EQ(r.cmd, whole.cmd);
    for (int pin : {0, 1}) EXPECT_EQ(r.edges[pin], whole.edges[pin]) << pin;
    int wrong = 0;
    for (const auto &[t, state] : r.reads) wrong += state != inHistory(t);
    EXPECT_EQ(wrong, 0);
  }
}

// One STEP pulse per PWM period of 2.5 ms, edge-aligned or centre-aligned (whose counter
// wraps at the top as well as at the bottom).
TEST(EncStep, TimerPwmGivesSteps) {
  struct Case {
    const char *what;
    uint32_t cr1, arr;
  } cases[] = {{"edge-aligned", 1, 2499}, {"centre-aligned", 1 | 0x20, 1250}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(Stand::encStep);
    rig.w(kRccApb2, 0x80C);  // ports A, B and TIM1
    rig.w(kGpioaCrh, 0x4444444B);
    rig.w(kGpiobCrl, 0x44444422);
    rig.w(kGpiobBsrr, (1u << 17) | 1u);
    rig.w(kTim1 + PSC, 71);
    rig.w(kTim1 + ARR, c.arr);  // 2.5 ms at 1 count per µs of the 72 MHz clock / 72
    rig.w(kTim1 + CCR1, 2);
    rig.w(kTim1 + CCMR1, 0x68);
    rig.w(kTim1 + CCER, 1);
    rig.w(kTim1 + BDTR, 0x8000);
    rig.w(kTim1 + EGR, 1);
    rig.w(kTim1 + CR1, c.cr1);
    rig.at(500 * kMs);
    auto &b = rig.ext<EncStepBench>();
    EXPECT_NEAR(b.stepCount, 200, 2);
    EXPECT_GT(b.stepLog.size(), 20u);
    EXPECT_EQ(b.lostSteps(), 0);
    EXPECT_FALSE(rig.hinted("step-short"));
  }
}

// The driver steps on STEP's rising edges as the pin log shows them, whatever TIM1's
// settings: a period held at one level (CCR1 past ARR, CCR1 = 0, mode 2 or CC1P turning
// it over, centre-aligned with CCR1 at ARR) gives none, and a preloaded change between
// such periods and pulsing ones moves the edges to where OC1 makes them.
TEST(EncStep, TimerStepsAreThePinLogsRises) {
  struct Case {
    const char *what;
    uint32_t cr1, ccmr1, ccer;
    std::vector<uint32_t> ccr;  // CCR1 from the start, then at 6, 12 and 18 ms (preloaded)
  } cases[] = {
      {"mode 1 up, in range", 0x81, 0x68, 1, {300, 300, 300, 300}},
      {"mode 1 up, held high between pulses", 0x81, 0x68, 1, {300, 1200, 300, 1200}},
      {"mode 1 up, held high from the start", 0x81, 0x68, 1, {1200, 1200, 300, 300}},
      {"mode 1 up, CCR1 = 0 then pulses", 0x81, 0x68, 1, {0, 0, 400, 0}},
      {"mode 2 up, CCR1 = 0 held high", 0x81, 0x78, 1, {0, 300, 0, 300}},
      {"mode 1 up with CC1P", 0x81, 0x68, 3, {300, 1200, 0, 300}},
      {"mode 1 down", 0x91, 0x68, 1, {300, 1200, 300, 0}},
      {"centre-aligned, CCR1 at ARR", 0xA1, 0x68, 1, {300, 1000, 300, 1000}},
      {"centre-aligned, mode 2", 0xA1, 0x78, 1, {300, 0, 300, 1000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(Stand::encStep);
    rig.board->enableCapture();
    rig.w(kRccApb2, 0x80C);
    rig.w(kGpioaCrh, 0x4444444B);
    rig.w(kGpiobCrl, 0x44444422);
    rig.w(kGpiobBsrr, (1u << 17) | 1u);
    rig.w(kTim1 + PSC, 71);
    rig.w(kTim1 + ARR, 999);  // 1 ms a period, 2 ms centre-aligned
    rig.w(kTim1 + CCR1, c.ccr[0]);
    rig.w(kTim1 + CCMR1, c.ccmr1);
    rig.w(kTim1 + CCER, c.ccer);
    rig.w(kTim1 + BDTR, 0x8000);
    rig.at(kMs / 2);
    rig.w(kTim1 + CR1, c.cr1);
    for (size_t k = 1; k < c.ccr.size(); ++k) {
      rig.at(static_cast<int64_t>(k) * 6 * kMs + kMs / 3);
      rig.w(kTim1 + CCR1, c.ccr[k]);
    }
    rig.at(24 * kMs + kMs / 3);
    rig.w(kTim1 + CR1, 0);
    rig.at(30 * kMs);
    rig.board->syncCapture();
    const EdgeLog &pa8 = rig.board->capture->logs[8];
    auto &b = rig.ext<EncStepBench>();
    std::vector<int64_t> rises, steps;
    for (size_t i = 0; i < pa8.size(); ++i)
      if (pa8.levels[i]) rises.push_back(pa8.times[i]);
    for (size_t i = 0; i < b.stepLog.size(); ++i)
      if (b.stepLog.levels[i]) steps.push_back(b.stepLog.times[i]);
    EXPECT_EQ(steps, rises);
    EXPECT_EQ(b.stepCount, static_cast<int64_t>(rises.size()));
  }
}

// ---------------------------------------------------------------------------
// The knob

TEST(EncKnob, SteadyKnobMakesQuadratureAt10Hz) {
  Rig rig(Stand::encStep, [](Lab4Cfg &c) { c.knobRpm = 30; });
  auto &b = rig.ext<EncStepBench>();
  rig.at(1000 * kMs);
  EncKnob &k = b.knob;
  EXPECT_EQ(static_cast<int64_t>(std::floor(k.position())), 40);
  ASSERT_EQ(k.times.size(), 40u);
  for (size_t i = 1; i < k.times.size(); ++i) EXPECT_NEAR(static_cast<double>(k.times[i] - k.times[i - 1]), 25 * kMs, 1);
  // A leads B: A rises at 0 → 1, B follows a quarter period later.
  EXPECT_FALSE(aOf(0));
  EXPECT_TRUE(aOf(1));
  EXPECT_FALSE(bOf(1));
  EXPECT_TRUE(bOf(2));
  EXPECT_EQ(k.glitches, 0);
  // 10 Hz: A rises every 100 ms.
  int rises = 0;
  bool last = false;
  for (int64_t t = 0; t <= 1000 * kMs; t += kMs / 4) {
    bool a = aOf(k.quadAt(t, 0));
    if (a && !last) ++rises;
    last = a;
  }
  EXPECT_EQ(rises, 10);
}

TEST(EncKnob, ClickPlaysFourTransitions3msApart) {
  Rig rig(Stand::encStep);
  auto &b = rig.ext<EncStepBench>();
  rig.at(10 * kMs);
  b.knob.click(1);
  rig.at(100 * kMs);
  EncKnob &k = b.knob;
  EXPECT_EQ(static_cast<int64_t>(std::floor(k.position())), 4);
  ASSERT_EQ(k.times.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(static_cast<double>(k.times[i]), 10 * kMs + 1.5 * kMs + 3.0 * kMs * static_cast<double>(i), 1) << i;
    EXPECT_EQ(k.states[i], static_cast<int64_t>(i) + 1);
  }
  // And back past zero: states below zero keep their quadrature (floor modulo).
  b.knob.click(-2);
  rig.at(200 * kMs);
  EXPECT_EQ(static_cast<int64_t>(std::floor(k.position())), -4);
  EXPECT_EQ(k.states.back(), -4);
  EXPECT_FALSE(*b.pinLevel(0, 0));
  EXPECT_FALSE(*b.pinLevel(0, 1));
}

// TIM2's DIR in encoder mode is the direction of the last count, read once at the end or
// polled, however far the knob went the other way before.
TEST(EncKnob, DirShowsTheLastCount) {
  struct Case {
    const char *what;
    std::vector<int> clicks;
    bool bounce;
    uint32_t filter, dir;
    int64_t cnt;
  } cases[] = {
      {"on, then back", {2, -1}, false, 0, 0x10, 4},
      {"there and back to the start", {1, -1}, false, 0, 0x10, 0},
      {"back and on to the start", {-1, 1}, false, 0, 0, 0},
      {"on, then back, bouncing, filtered", {2, -1}, true, 0xF, 0x10, 4},
      {"back, then on, bouncing, filtered", {-2, 1}, true, 0xF, 0, 0xFFFC},
      {"back, then on, bouncing", {-2, 1}, true, 0, 0, 0xFFFC},
  };
  for (const Case &k : cases)
    for (bool poll : {false, true}) {
      Rig rig(Stand::encStep, [&](Lab4Cfg &c) { c.knobBounce = k.bounce; });
      rig.encoder(k.filter);
      auto &b = rig.ext<EncStepBench>();
      int64_t t = 10 * kMs, polled = 0;
      auto upTo = [&](int64_t end) {
        if (poll)
          for (; polled < end; polled += kMs / 2) {
            rig.at(polled);
            rig.r(kTim2 + CR1);
          }
        rig.at(end);
      };
      for (int n : k.clicks) {
        upTo(t);
        b.knob.click(n);
        t += 100 * kMs;
      }
      upTo(t);
      EXPECT_EQ(rig.r(kTim2 + CR1) & 0x10, k.dir) << k.what << (poll ? ", polled" : ", read once");
      EXPECT_EQ(rig.cnt2(), k.cnt) << k.what << (poll ? ", polled" : ", read once");
    }
  // The shaft, stepped 40 steps on and 30 back, four times: the same DIR whether read once
  // in a while or polled.
  auto dirOf = [](bool poll) {
    Rig rig(Stand::encStep, [](Lab4Cfg &c) { c.encSrc = EncSrc::shaft; });
    rig.stepperPins();
    rig.encoder();
    std::vector<uint32_t> seen;
    const int64_t grid = kMs / 4, period = 5 * grid;  // 800 steps/s
    for (int64_t t = grid; t <= 800 * kMs; t += grid) {
      const int64_t phase = t % (200 * kMs);
      if (phase == grid) rig.dir(true);
      if (phase == 100 * kMs) rig.dir(false);
      const int64_t k = phase % (100 * kMs) / period;
      const int steps = phase < 100 * kMs ? 40 : 30;
      if (phase % (100 * kMs) % period == 0 && k >= 1 && k <= steps) {
        rig.pulse(t, 144);
      } else if (poll || t % (50 * kMs) == 2 * grid) {
        rig.at(t);
        const uint32_t d = rig.r(kTim2 + CR1) & 0x10;
        if (t % (50 * kMs) == 2 * grid) seen.push_back(d);
      }
    }
    return seen;
  };
  const std::vector<uint32_t> once = dirOf(false);
  EXPECT_EQ(once, dirOf(true));
  ASSERT_EQ(once.size(), 16u);
  // The rotor overshoots and settles back: the last count of a run is often the other way.
  EXPECT_NE(std::count(once.begin(), once.end(), 0x10u), 0);
  EXPECT_NE(std::count(once.begin(), once.end(), 0u), 0);
}

TEST(EncKnob, FilteredTimerIgnoresTheBounce) {
  Rig clean(Stand::encStep, [](Lab4Cfg &c) { c.knobRpm = 30; });
  Rig bouncy(Stand::encStep, [](Lab4Cfg &c) {
    c.knobRpm = 30;
    c.knobBounce = true;
  });
  clean.at(1000 * kMs);
  bouncy.at(1000 * kMs);
  EncKnob &kc = clean.ext<EncStepBench>().knob;
  EncKnob &kb = bouncy.ext<EncStepBench>().knob;
  EXPECT_GT(kb.glitches, 80);
  EXPECT_LE(kb.glitches, 160);
  const int64_t filter = 300;  // longer than any spike (3 µs = 216 ticks)
  int polledEdgesClean = 0, polledEdgesBouncy = 0;
  for (int64_t t = 0; t < 1000 * kMs; t += 20) {
    const int64_t ref = kc.quadAt(t, 0);
    if (t > 0 && kc.quadAt(t - filter, 0) == ref) {
      EXPECT_EQ(kb.quadAt(t, filter), ref) << t;
    }
    if (t > 0 && aOf(kc.quadAt(t, 0)) != aOf(kc.quadAt(t - 20, 0))) ++polledEdgesClean;
    if (t > 0 && aOf(kb.quadAt(t, 0)) != aOf(kb.quadAt(t - 20, 0))) ++polledEdgesBouncy;
  }
  EXPECT_EQ(polledEdgesClean, 20);
  EXPECT_GT(polledEdgesBouncy, polledEdgesClean);
  // TIM2 with a long input filter counts the same on both boards.
  Rig c2(Stand::encStep, [](Lab4Cfg &c) { c.knobRpm = 30; });
  Rig b2(Stand::encStep, [](Lab4Cfg &c) {
    c.knobRpm = 30;
    c.knobBounce = true;
  });
  c2.encoder(0xF);
  b2.encoder(0xF);
  c2.at(1000 * kMs);
  b2.at(1000 * kMs);
  EXPECT_EQ(c2.cnt2(), b2.cnt2());
  EXPECT_NEAR(static_cast<double>(c2.cnt2()), 40, 1);
}

// A loop polling the knob's pins waits only up to the next change the knob has logged:
// a bouncing crossing logs its spikes ahead of the knob's time, before it is next due.
TEST(EncKnob, NextChangeCountsTheBounceSpikes) {
  Rig rig(Stand::encStep, [](Lab4Cfg &c) {
    c.knobRpm = 30;
    c.knobBounce = true;
  });
  rig.at(200 * kMs);
  auto &b = rig.ext<EncStepBench>();
  const std::vector<int64_t> times = b.knob.times;
  ASSERT_GT(times.size(), 8u);
  for (size_t i = 0; i + 1 < times.size(); ++i) {
    const int64_t until = b.pinQuietUntil(0, 0, times[i], kNever);
    EXPECT_GT(until, times[i]);
    EXPECT_LE(until, times[i + 1]) << i;
  }
}

// ---------------------------------------------------------------------------
// The motor

namespace {

// PA8 as a plain output held high: full drive.
void fullDrive(Rig &rig) {
  rig.w(kRccApb2, 0x4);
  rig.w(kGpioaCrh, 0x44444442);
  rig.w(kGpioaBsrr, 1u << 8);
}

}  // namespace

TEST(PidMotor, FullDriveSteadyState) {
  struct Case {
    int load;
    double rpm, amps;
  };
  for (Case c : {Case{0, 3737, 0.13}, Case{3, 2076, 2.74}}) {
    Rig rig(Stand::pid, [&](Lab4Cfg &x) { x.pidLoadIdx = c.load; });
    fullDrive(rig);
    rig.at(1000 * kMs);
    auto &b = rig.ext<PidBench>();
    EXPECT_NEAR(b.rpm(), c.rpm, 5) << c.load;
    EXPECT_NEAR(b.current, c.amps, 0.01) << c.load;
    if (c.load == 0) {
      auto fn = b.nodeSignal(*rig.board, 203);
      EXPECT_NEAR(fn(static_cast<double>(rig.board->time)), 0.13, 0.005);
      EXPECT_EQ(b.nodeName(203), "I×1Ω");
    }
  }
}

TEST(PidMotor, LowDutyDoesNotStartAgainstLoad) {
  Rig rig(Stand::pid, [](Lab4Cfg &c) { c.pidLoadIdx = 1; });
  rig.w(kRccApb2, 0x804);
  rig.w(kGpioaCrh, 0x4444444B);
  rig.w(kTim1 + ARR, 3599);
  rig.w(kTim1 + CCR1, 72);  // 2 %
  rig.w(kTim1 + CCMR1, 0x68);
  rig.w(kTim1 + CCER, 1);
  rig.w(kTim1 + BDTR, 0x8000);
  rig.w(kTim1 + EGR, 1);
  rig.w(kTim1 + CR1, 1);
  rig.at(300 * kMs);
  auto &b = rig.ext<PidBench>();
  EXPECT_NEAR(b.duty(), 0.02, 1e-9);
  EXPECT_EQ(b.omega, 0);
  EXPECT_GT(b.current, 0.1);
}

// A duty written with preload, which TIM1's next update event loads: the motor reads alike
// whether it is asked once at the end or every few microseconds in between, as a frame's
// slices and the panel ask it.
TEST(PidMotor, APreloadedDutyReadsAlikeHoweverOftenTheMotorIsAsked) {
  auto start = [](Rig &rig) {
    rig.w(kRccApb2, 0x804);
    rig.w(kGpioaCrh, 0x4444444B);
    rig.w(kTim1 + ARR, 3599);
    rig.w(kTim1 + CCMR1, 0x68);  // PWM mode 1, CCR1 preloaded
    rig.w(kTim1 + CCER, 1);
    rig.w(kTim1 + BDTR, 0x8000);
    rig.w(kTim1 + EGR, 1);
    rig.w(kTim1 + CR1, 1);
  };
  for (int64_t every : {int64_t{7}, int64_t{500}, int64_t{1439}, int64_t{2000}}) {
    Rig once(Stand::pid), often(Stand::pid);
    start(once);
    start(often);
    // Duties written a little after an update each time, moving only at the next one.
    int64_t t = 0;
    for (uint32_t ccr : {3600u, 900u, 2700u, 0u, 3600u}) {
      t += kMs + 1'000;
      once.at(t);
      once.w(kTim1 + CCR1, ccr);
      while (often.board->time + every < t) often.at(often.board->time + every);
      often.at(t);
      often.w(kTim1 + CCR1, ccr);
    }
    once.at(t + kMs);
    often.at(t + kMs);
    auto &a = once.ext<PidBench>(), &b = often.ext<PidBench>();
    a.advance(once.board->time);
    b.advance(often.board->time);
    EXPECT_EQ(a.current, b.current) << every;
    EXPECT_EQ(a.omega, b.omega) << every;
    EXPECT_GT(a.omega, 0);
  }
}

TEST(PidMotor, EncoderMakes2000CountsATurn) {
  Rig rig(Stand::pid);
  rig.encoder();
  fullDrive(rig);
  rig.at(200 * kMs);
  auto &b = rig.ext<PidBench>();
  const double counts = b.theta / (2 * kPi) * 2000;
  EXPECT_NEAR(static_cast<double>(rig.cnt2() & 0xFFFF), std::fmod(std::floor(counts), 65536), 2);
  EXPECT_GT(counts, 2000);
}

TEST(PidMotor, MetricsOfASetpointStep) {
  Rig rig(Stand::pid);
  auto &b = rig.ext<PidBench>();
  Board &board = *rig.board;
  b.globalReader = [&board](std::string_view name) -> std::optional<double> {
    if (name != "setpoint") return std::nullopt;
    return board.time >= 100 * kMs ? 1000.0 : 0.0;
  };
  // The reader looks at the board's clock: move it a millisecond at a time.
  auto runTo = [&](int64_t ms) {
    while (board.time < ms * kMs) rig.at(board.time + kMs);
  };
  runTo(200);
  EXPECT_FALSE(b.metrics());  // 100 samples after the step
  runTo(260);
  auto m = b.metrics();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 0);
  EXPECT_EQ(m->target, 1000);
  EXPECT_FALSE(m->settle);  // the motor never moves: outside the band to the end
  EXPECT_NEAR(m->error, 1000, 1e-9);
  EXPECT_FALSE(m->rise);
  // Without a reader the samples carry no setpoint and there is nothing to measure.
  b.globalReader = nullptr;
  b.reset();
  runTo(600);
  EXPECT_FALSE(b.metrics());
}

TEST(PidMotor, LoadStepEndsTheWindow) {
  Rig rig(Stand::pid, [](Lab4Cfg &c) {
    c.pidStepAt = 0.6;
    c.pidStepIdx = 2;
  });
  auto &b = rig.ext<PidBench>();
  Board &board = *rig.board;
  b.globalReader = [&board](std::string_view) -> std::optional<double> {
    return board.time >= 200 * kMs ? 3737.0 : 0.0;
  };
  // Full drive from 0.2 s: the speed reaches the "setpoint" and stays until the load comes.
  auto runTo = [&](int64_t ms) {
    while (board.time < ms * kMs) rig.at(board.time + kMs);
  };
  runTo(200);
  fullDrive(rig);
  runTo(1000);
  EXPECT_DOUBLE_EQ(b.loadAt(599 * kMs), 0);
  EXPECT_DOUBLE_EQ(b.loadAt(600 * kMs), 0.05);
  auto m = b.metrics();
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->settle);
  EXPECT_LT(*m->settle, 0.4);
  EXPECT_LT(std::fabs(m->error), 20);
  EXPECT_LT(b.rpm(), 3000);  // the load step slowed it after the window
}

// ---------------------------------------------------------------------------
// Pins the devices only listen to

// The program's pin set high, let go as a floating input, taken back, its port's clock
// switched off and on, made a pull-up and then a pull-down input: after every step each
// device sees the level the pin log shows, but for a pulled-up input, which these devices
// count as low as they count every pin that is not an output; the stepper's STEP log holds
// what it saw, at the pin log's ticks.
TEST(ListenedPins, EveryDeviceSeesWhatThePinLogShows) {
  struct Case {
    Stand stand;
    int pin;  // on port A
    std::function<bool(Board &)> level;
  };
  const std::vector<Case> cases = {
      {Stand::encStep, 8, [](Board &b) { return dynamic_cast<EncStepBench &>(*b.ext).stepLevel; }},
      {Stand::servo, 8, [](Board &b) { return dynamic_cast<ServoBench &>(*b.ext).level; }},
      {Stand::buzzer, 8, [](Board &b) { return dynamic_cast<BuzzerBench &>(*b.ext).pinHigh; }},
      {Stand::sonar, 0, [](Board &b) { return dynamic_cast<SonarBench &>(*b.ext).trigLevel; }},
      {Stand::ledStrip, 7, [](Board &b) { return dynamic_cast<LedStripBench &>(*b.ext).level; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(standName(c.stand));
    Rig rig(c.stand);
    rig.board->enableCapture();
    const uint32_t cr = c.pin < 8 ? kGpioaCrl : kGpioaCrh, shift = 4 * (c.pin % 8);
    const uint32_t others = 0x44444444u & ~(0xFu << shift);
    const uint32_t out = others | 0x2u << shift, floating = others | 0x4u << shift, pull = others | 0x8u << shift;
    const std::vector<std::pair<uint32_t, uint32_t>> steps = {
        {kRccApb2, 0x4}, {cr, out}, {kGpioaBsrr, 1u << c.pin}, {cr, floating}, {cr, out}, {kRccApb2, 0},
        {kRccApb2, 0x4}, {cr, pull}, {kGpioaBsrr, 1u << (c.pin + 16)}, {kGpioaBsrr, 1u << c.pin}, {cr, out}};
    const EdgeLog &log = rig.board->capture->logs[static_cast<size_t>(c.pin)];
    int64_t t = kMs;
    std::vector<int64_t> seenAt;
    std::vector<bool> seen;
    for (const auto &[a, v] : steps) {
      rig.at(t);
      rig.w(a, v);
      const GpioPort &pa = rig.board->ports[0];
      const bool pulledUp = pa.nibble(c.pin) == 0x8 && pa.odrBit(c.pin);
      const bool want = log.last() && !pulledUp;
      EXPECT_EQ(c.level(*rig.board), want) << "at " << t / 72 << " µs";
      if (seen.empty() ? want : seen.back() != want) {
        seenAt.push_back(t);
        seen.push_back(want);
      }
      t += 300 * 72;
    }
    EXPECT_EQ(log.size(), 7u);
    if (c.stand == Stand::encStep) {
      const EdgeLog &step = rig.ext<EncStepBench>().stepLog;
      EXPECT_EQ(step.times, seenAt);
      EXPECT_EQ(step.levels, seen);
    }
  }
}
