#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "board/machine.h"
#include "board/periph_i2c.h"
#include "board/periph_tim.h"
#include "board/scope.h"
#include "lab/buzzer.h"
#include "lab/dht22.h"
#include "lab/keypad.h"
#include "lab/lab4_bench.h"
#include "lab/mpu6050.h"
#include "lab6_rig.h"
#include "../board_i2c/helpers.h"

using namespace lab6_test;

namespace {

// ---- Keypad ----

struct Keypad : Rig {
  KeypadBench &kp;
  Keypad() : Rig(Stand::keypad), kp(ext<KeypadBench>()) { w(kRccApb2, 0x0C); }
  // Columns PA0..PA3 as inputs with pull-up; rows as the given nibble, all released.
  void pins(uint32_t rowNibble = 0x6) {
    w(kGpioaCrl, 0x44448888);
    w(kGpioaOdr, 0x000F);
    w(kGpiobCrh, 0x4444 | rowNibble * 0x11110000u);
    w(kGpiobBsrr, 0xF000);
    at(board->time + 1000);  // past the rows' release
  }
  bool col(int c) { return (r(kGpioaIdr) >> c) & 1; }
};

TEST(Lab6Keypad, TapWithoutBounceIsTwoEntries) {
  Keypad k;
  k.c6().bounce = false;
  k.at(5 * kMs);
  k.kp.tap(3);
  using Timeline = std::vector<std::pair<int64_t, bool>>;
  const Timeline want{{5 * kMs, true}, {5 * kMs + 10'800'000, false}};
  EXPECT_EQ(k.kp.timelines[3], Timeline{want[0]});
  k.at(200 * kMs);
  EXPECT_EQ(k.kp.timelines[3], want);
  EXPECT_EQ(k.kp.presses, 1);
  EXPECT_FALSE(k.kp.down[3]);
}

TEST(Lab6Keypad, BounceAlternatesWithinItsWindowAndRepeats) {
  auto edges = [] {
    Keypad k;
    k.at(10 * kMs);
    k.kp.toggle(6);
    k.at(50 * kMs);
    k.kp.toggle(6);
    return std::make_pair(k.kp.timelines[6], k.kp.bounceEdges);
  };
  auto [tl, n] = edges();
  EXPECT_GT(n, 0);
  for (int64_t start : {10 * kMs, 50 * kMs}) {
    const bool closed = start == 10 * kMs;
    std::vector<std::pair<int64_t, bool>> run;
    for (auto &e : tl)
      if (e.first >= start && e.first <= start + 5 * kMs) run.push_back(e);
    ASSERT_GE(run.size(), 1u);
    EXPECT_EQ(run.front(), std::make_pair(start, closed));
    EXPECT_EQ(run.back().second, closed);  // ends in the requested state
    EXPECT_LE(run.back().first, start + 5 * kMs);
    for (size_t i = 1; i < run.size(); ++i) {
      EXPECT_NE(run[i].second, run[i - 1].second);
      if (i + 1 < run.size() || run[i].first - run[0].first < 2 * kMs) {
        EXPECT_GE(run[i].first - run[i - 1].first, 7);  // never two edges at one tick
        EXPECT_LE(run[i].first - run[i - 1].first, std::llround(0.8 * kMs));
      }
    }
  }
  EXPECT_EQ(edges(), std::make_pair(tl, n));  // seed 7 after every reset
}

TEST(Lab6Keypad, TapsTogglesAndLatches) {
  Keypad k;
  k.c6().bounce = false;
  k.at(10 * kMs);
  k.kp.tap(1);
  k.at(100 * kMs);
  k.kp.tap(1);  // still down: no longer press
  k.at(160 * kMs - 1);
  EXPECT_TRUE(k.kp.contact(1, k.board->time));
  k.at(160 * kMs);
  EXPECT_FALSE(k.kp.down[1]);
  EXPECT_EQ(k.kp.presses, 1);

  k.kp.tap(2);
  k.at(170 * kMs);
  k.kp.toggle(2);  // cancels the tap's release and latches it
  k.at(400 * kMs);
  EXPECT_TRUE(k.kp.down[2]);
  EXPECT_TRUE(k.kp.latched[2]);
  const int64_t before = k.kp.presses;
  k.kp.tap(2);  // a latched key ignores taps
  EXPECT_EQ(k.kp.presses, before);
  k.kp.toggle(2);
  EXPECT_FALSE(k.kp.down[2]);
}

TEST(Lab6Keypad, ColumnsFollowTheKeyNet) {
  Keypad k;
  k.c6().bounce = false;
  k.pins();
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(k.col(c)) << c;
  k.kp.toggle(6);  // (1, 2)
  k.w(kGpiobBsrr, 1u << (16 + 13));
  EXPECT_FALSE(k.col(2));
  EXPECT_TRUE(k.col(1));
}

TEST(Lab6Keypad, GhostWithoutDiodesOnly) {
  for (bool diodes : {false, true}) {
    Keypad k;
    k.c6().bounce = false;
    k.c6().diodes = diodes;
    k.pins();
    for (int key : {0, 1, 4}) k.kp.toggle(key);
    k.w(kGpiobBsrr, 1u << (16 + 13));  // row 1 low
    EXPECT_EQ(k.col(1), diodes) << diodes;
    EXPECT_EQ(k.kp.scanView()[5], !diodes) << diodes;
    EXPECT_TRUE(k.kp.scanView()[4]);
    EXPECT_FALSE(k.kp.down[5]);
  }
}

TEST(Lab6Keypad, PushPullRowsShort) {
  Keypad k;
  k.c6().bounce = false;
  k.pins(0x2);
  k.kp.toggle(0);
  k.kp.toggle(4);
  k.w(kGpiobBsrr, 1u << 12);
  k.w(kGpiobBsrr, 1u << (16 + 13));
  EXPECT_FALSE(k.col(0));
  EXPECT_FALSE(k.col(0));
  EXPECT_GE(k.kp.shorts, 2);
  EXPECT_TRUE(k.hinted("kp-short"));
  EXPECT_EQ(std::count_if(k.board->hints.begin(), k.board->hints.end(), [](auto &h) { return h.key == "kp-short"; }), 1);
  // The panel's read does not count.
  const int64_t n = k.kp.shorts;
  KeypadColArgs quiet;
  quiet.report = false;
  EXPECT_EQ(k.kp.colLevel(0, k.board->time, quiet), false);
  EXPECT_EQ(k.kp.shorts, n);
}

TEST(Lab6Keypad, FloatingColumnReadsSlotNoise) {
  Keypad k;
  k.w(kGpioaCrl, 0x44444444);
  for (int64_t t : {int64_t{0}, 36 * kMs, 37 * kMs, 500 * kMs, 1234 * kMs}) {
    k.at(t);
    const uint64_t slot = static_cast<uint64_t>(t / 2'664'000) % 1'000'003;
    const bool want = (((slot * 1103515245 + 12345) & 0x7FFFFFFF) >> 16) & 1;
    EXPECT_EQ(k.col(0), want) << t;
  }
  EXPECT_TRUE(k.hinted("kp-float"));
  EXPECT_NE(k.hintEn("kp-float").find("Column PA0"), std::string::npos);
}

// A column's next change, asked as the idle pass asks it (up to never), is the first
// moment its listing gives, found without listing up to the horizon.
TEST(Lab6Keypad, NextChangeIsTheFirstMomentHoweverFarAsked) {
  struct Case {
    const char *name;
    std::function<void(Keypad &)> setup;
    int col;
    int64_t want;  // kNever: nothing ever moves the column
  };
  constexpr int64_t kSlot = KeypadBench::kNoiseSlotT;
  const Case cases[] = {
      {"a floating column mid-slot", [](Keypad &k) { k.at(40 * kMs); }, 0, 2 * kSlot},
      {"a floating column at a slot's start", [](Keypad &k) { k.at(3 * kSlot); }, 2, 4 * kSlot},
      {"a floating column an hour on", [](Keypad &k) { k.at(3600'000 * kMs + 5); }, 3,
       (3600'000 * kMs / kSlot + 1) * kSlot},
      {"pulled columns, every key open", [](Keypad &k) { k.pins(); }, 1, kNever},
      {"pulled columns, a key bouncing",
       [](Keypad &k) {
         k.pins();
         k.w(kGpiobBsrr, 1u << (16 + 12));
         k.kp.toggle(0);
         k.at(k.board->time + 2);
       },
       0, -1},
      {"a row released a moment ago",
       [](Keypad &k) {
         k.c6().bounce = false;
         k.pins();
         k.kp.toggle(0);
         k.at(10'000);
         k.w(kGpiobBsrr, 1u << (16 + 12));
         k.at(20'000);
         k.w(kGpiobBsrr, 1u << 12);
         k.at(20'010);
       },
       0, 20'086},
      {"PA0 floating beside pulled columns, its key held to a low row",
       [](Keypad &k) {
         k.c6().bounce = false;
         k.pins();
         k.w(kGpioaCrl, 0x44448884);
         k.w(kGpiobBsrr, 1u << (16 + 12));
         k.kp.toggle(0);
         k.at(k.board->time + 100);
       },
       0, -2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Keypad k;
    c.setup(k);
    const int64_t from = k.board->time;
    int64_t want = c.want;
    if (want < 0) {
      // The first moment the listing gives over the next 100 ms.
      std::vector<std::pair<int64_t, bool>> edges;
      k.kp.pinEdges(0, c.col, from, from + 100 * kMs, edges);
      ASSERT_FALSE(edges.empty());
      want = edges.front().first;
      // Held low by its key, the floating column still counts the noise's slots.
      if (c.want == -2) {
        EXPECT_EQ(want, (from / kSlot + 1) * kSlot);
      }
    }
    EXPECT_EQ(k.kp.pinQuietUntil(0, c.col, from, kNever), want);
    EXPECT_EQ(k.kp.pinQuietUntil(0, c.col, from, from + 7), std::min(want, from + 7));
    // The board's answer for a read of IDR there, made just now.
    const uint32_t idr = k.r(kGpioaIdr);
    EXPECT_LE(k.board->readQuietUntil(kGpioaIdr, from, idr, kNever), want);
  }
}

// A program waiting for a floating column to change, under the idle pass for ten minutes
// of board time: every change of the noise ends a wait, and the run keeps to the logs'
// fixed sizes (asked with a far horizon, the noise must not be listed up to it).
TEST(Lab6Keypad, FloatingColumnWaitedForOverMinutes) {
  Keypad k;
  k.board->enableCapture();
  const Program program = compileC(R"(#include "stm32f10x.h"
volatile int changes, stamp;
int main(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  int last = GPIOA->IDR & 1;
  while (1) {
    while ((GPIOA->IDR & 1) == last) {}
    last = GPIOA->IDR & 1;
    changes++;
    stamp = HAL_GetTick();
  }
}
)");
  Machine m(program, *k.board);
  constexpr int64_t kEnd = 600'000 * kMs;
  while (m.state == VmState::ready && m.cycles < kEnd) m.runUntil(std::min(kEnd, m.cycles + 16 * kMs), int64_t{1} << 40);
  ASSERT_EQ(m.cycles, kEnd);
  auto noise = [](int64_t slot) {
    const uint64_t x = (static_cast<uint64_t>(slot) % 1'000'003u * 1103515245u + 12345u) & 0x7FFFFFFFu;
    return ((x >> 16) & 1) != 0;
  };
  int64_t changes = 0, last = 0;
  for (int64_t s = 1; s * KeypadBench::kNoiseSlotT < kEnd; ++s)
    if (noise(s) != noise(s - 1)) {
      ++changes;
      last = s * KeypadBench::kNoiseSlotT / kMs;
    }
  EXPECT_EQ(m.global("changes").value_or(-1), changes);
  EXPECT_EQ(m.global("stamp").value_or(-1), last);
  EXPECT_GT(m.spun, 0);
  for (const EdgeLog &l : k.board->capture->logs) EXPECT_LE(l.size(), EdgeLog::kCap);
}

TEST(Lab6Keypad, ReleasedRowStaysLowFor86Ticks) {
  Keypad k;
  k.c6().bounce = false;
  k.pins();
  k.kp.toggle(0);
  k.at(10'000);
  k.w(kGpiobBsrr, 1u << (16 + 12));
  k.at(20'000);
  k.w(kGpiobBsrr, 1u << 12);  // open drain released at tick 20000
  k.at(20'085);
  EXPECT_FALSE(k.col(0));
  k.at(20'086);
  EXPECT_TRUE(k.col(0));
}

TEST(Lab6Keypad, ScriptPressesAndReleases) {
  Keypad k;
  k.c6().bounce = false;
  k.c6().keyScript = {{400, 0, 150}};
  EXPECT_EQ(k.kp.nextEvent(), 28'800'000);
  k.at(28'800'000 - 1);
  EXPECT_FALSE(k.kp.down[0]);
  k.at(28'800'000);
  EXPECT_TRUE(k.kp.down[0]);
  EXPECT_EQ(k.kp.nextEvent(), 39'600'000);
  k.at(39'600'000);
  EXPECT_FALSE(k.kp.down[0]);
  EXPECT_EQ(k.kp.timelines[0].back(), std::make_pair(int64_t{39'600'000}, false));
}

// ---- DHT22 ----

struct Dht : Rig {
  Dht22Bench &d;
  explicit Dht(const char *setup = nullptr) : Rig(Stand::dht22, setup), d(ext<Dht22Bench>()) {
    w(kRccApb2, 0x04);
    w(kGpioaBsrr, 1u << 1);
    w(kGpioaCrl, 0x44444474);  // PA1 open drain
  }
  // A start pulse from t0 lasting us microseconds.
  void start(int64_t t0, double us) {
    at(t0);
    w(kGpioaBsrr, 1u << 17);
    at(t0 + std::llround(us * kUs));
    w(kGpioaBsrr, 1u << 1);
  }
  bool pa1() { return (r(kGpioaIdr) >> 1) & 1; }
};

TEST(Lab6Dht22, AnswersWithTheFrameBytes) {
  struct Case {
    double temp;
    std::vector<int> bytes;
    double decodedT;
  };
  for (const Case &c : {Case{23.4, {0x02, 0x26, 0x00, 0xEA, 0x12}, 23.4}, Case{-12.3, {0x02, 0x26, 0x80, 0x7B, 0x23}, -12.3}}) {
    for (double us : {1000.0, 18000.0}) {
      Dht h;
      h.c6().temp = c.temp;
      h.start(1100 * kMs, us);
      EXPECT_EQ(h.d.bytes, c.bytes) << c.temp;
      EXPECT_EQ(h.d.frames, 1);
      ASSERT_TRUE(h.d.decoded());
      EXPECT_DOUBLE_EQ(h.d.decoded()->first, 55.0);
      EXPECT_DOUBLE_EQ(h.d.decoded()->second, c.decodedT);
    }
  }
}

TEST(Lab6Dht22, AnswerTiming) {
  Dht h;
  h.start(1100 * kMs, 1000);
  const int64_t t = h.board->time;
  EXPECT_FALSE(h.d.sensorLowAt(t + 30 * kUs - 1));
  EXPECT_TRUE(h.d.sensorLowAt(t + 30 * kUs));
  EXPECT_TRUE(h.d.sensorLowAt(t + 110 * kUs - 1));
  EXPECT_FALSE(h.d.sensorLowAt(t + 110 * kUs));
  EXPECT_FALSE(h.d.sensorLowAt(t + 190 * kUs - 1));
  EXPECT_TRUE(h.d.sensorLowAt(t + 190 * kUs));
  h.at(t + 50 * kUs);
  EXPECT_FALSE(h.pa1());
  h.at(t + 150 * kUs);
  EXPECT_TRUE(h.pa1());
  EXPECT_FALSE(h.d.sensorLowAt(h.d.replyEnd));
  EXPECT_TRUE(h.d.sensorLowAt(h.d.replyEnd - 1));
}

TEST(Lab6Dht22, BadStarts) {
  struct Case {
    double us;
    int64_t at;
    const char *hint;
    const char *text;
    int bad;
  };
  for (const Case &c : {Case{500, 1100 * kMs, "dht-short", "A 500 µs start", 1},
                        Case{7.5, 1100 * kMs, "dht-short", "A 7.5 µs start", 1}, Case{3, 1100 * kMs, nullptr, "", 0},
                        Case{1000, 500 * kMs, "dht-boot", "first second", 1}}) {
    Dht h;
    h.start(c.at, c.us);
    EXPECT_DOUBLE_EQ(h.d.startUs, std::llround(c.us * kUs) / 72.0) << c.us;
    EXPECT_EQ(h.d.startBegin, c.at);
    EXPECT_EQ(h.d.badStarts, c.bad) << c.us;
    EXPECT_EQ(h.d.frames, 0);
    if (c.hint) {
      EXPECT_NE(h.hintEn(c.hint).find(c.text), std::string::npos) << c.us;
    } else {
      EXPECT_FALSE(h.board->hasHints());
    }
    for (int k = 0; k < 50; ++k) {
      h.at(h.board->time + 20 * kUs);
      EXPECT_TRUE(h.pa1());
    }
  }
}

TEST(Lab6Dht22, FastPollRepeatsTheMeasurement) {
  Dht h;
  h.start(1100 * kMs, 1000);
  h.c6().temp = 30;  // the sensor will not measure again this soon
  h.start(2100 * kMs, 1000);
  EXPECT_EQ(h.d.frames, 2);
  EXPECT_EQ(h.d.fastPolls, 1);
  EXPECT_TRUE(h.d.stale);
  EXPECT_TRUE(h.hinted("dht-fast"));
  EXPECT_EQ(h.d.bytes, std::vector<int>({0x02, 0x26, 0x00, 0xEA, 0x12}));
  EXPECT_NEAR(h.d.intervalS, 1.0, 1e-9);
}

TEST(Lab6Dht22, CuttingTheAnswer) {
  Dht h;
  h.start(1100 * kMs, 1000);
  const int64_t t = h.board->time;
  h.start(t + 400 * kUs, 3);  // a 3 µs glitch in the middle of the bits
  EXPECT_EQ(h.d.frames, 1);
  for (int64_t x = t + 410 * kUs; x < t + 6 * kMs; x += 5 * kUs) EXPECT_FALSE(h.d.sensorLowAt(x)) << x - t;
}

// The program holds PA1 while the sensor answers: a push-pull "1" wins the line, so the
// sensor's lows never reach the pin; open drain or an input lets them through quietly.
TEST(Lab6Dht22, PushPullHighAgainstTheAnswer) {
  struct Case {
    const char *what;
    uint32_t nibble;    // PA1 during the answer
    int64_t switchUs;   // when the program sets that nibble after the release (−1: at once)
    bool hint, held;
    bool lost;          // the line never went low at the pin: the panel marks the exchange failed
    int64_t holdUs = 0;  // push-pull "1" kept this long after the release, before switchUs counts
  };
  const Case cases[] = {
      {"push-pull high all along (nibble 0x3)", 0x3, -1, true, true, true},
      {"push-pull, then an input at the release", 0x4, -1, false, false, false},
      {"open drain all along (nibble 0x7)", 0x7, -1, false, false, false},
      {"floating input", 0x4, -1, false, false, false},
      {"push-pull high turned on mid-answer", 0x3, 1000, true, true, false},
      // A late listener: the first low of the answer meets the output, the rest reach the pin.
      {"push-pull high for 60 µs, then an input", 0x4, -1, true, true, false, 60},
      {"push-pull high for 60 µs, then open drain", 0x7, -1, true, true, false, 60},
  };
  for (const Case &c : cases) {
    Dht h;
    h.at(1100 * kMs);
    h.w(kGpioaCrl, 0x44444434);  // push-pull for the start pulse
    h.w(kGpioaBsrr, 1u << 17);
    h.at(1101 * kMs);
    h.w(kGpioaBsrr, 1u << 1);  // released: push-pull "1"
    const int64_t t = h.board->time;
    if (c.holdUs > 0) {
      h.at(t + c.holdUs * kUs);
      (void)h.pa1();  // the reader's first look, still against its own output
    }
    if (c.switchUs < 0) {
      h.w(kGpioaCrl, 0x44444404 | (c.nibble << 4));
    } else {
      h.w(kGpioaCrl, 0x44444444);
      h.at(t + c.switchUs * kUs);
      h.w(kGpioaCrl, 0x44444404 | (c.nibble << 4));
    }
    // The program polls the line through the whole answer, as a reader does.
    int lows = 0;
    for (int64_t x = h.board->time; x < t + 6 * kMs; x += 5 * kUs) {
      h.at(x);
      if (!h.pa1()) ++lows;
    }
    EXPECT_EQ(h.d.frames, 1) << c.what;
    EXPECT_EQ(h.hinted("dht-pp"), c.hint) << c.what;
    EXPECT_EQ(h.d.heldLows() > 0, c.held) << c.what;
    EXPECT_EQ(h.d.answerLost(), c.lost) << c.what;
    if (c.held && c.switchUs < 0 && c.holdUs == 0) {
      EXPECT_EQ(lows, 0) << c.what;
      // The panel's trace shows the line as it was at the pin: high through the answer.
      for (int64_t x = t; x < h.d.replyEnd; x += 10 * kUs) EXPECT_TRUE(h.d.lineAt(x)) << c.what;
    } else if (!c.held) {
      EXPECT_GT(lows, 40) << c.what;
      EXPECT_EQ(h.d.heldLows(), 0) << c.what;
    } else if (c.holdUs > 0) {
      EXPECT_GT(lows, 40) << c.what;  // the 40 bits' lows reached the reader
      EXPECT_EQ(h.d.heldLows(), 1) << c.what;
    }
  }
}

TEST(Lab6Dht22, TemperatureStep) {
  Dht h("dht_fast");
  h.start(2000 * kMs - 1000 * kUs, 1000);
  EXPECT_EQ(h.d.tempX10, 234);
  h.start(4500 * kMs - 1000 * kUs, 1000);
  EXPECT_EQ(h.d.tempX10, 300);
  EXPECT_FALSE(h.d.stale);
}

// ---- MPU6050 ----

struct Mpu : Rig {
  Mpu6050Bench &b;
  Mpu6050 &dev;
  explicit Mpu(const char *setup = nullptr)
      : Rig(Stand::mpu6050, setup), b(ext<Mpu6050Bench>()), dev(*ext<Mpu6050Bench>().dev) {}
  // One bus transfer as the bus engine makes it.
  void writeRegs(int reg, std::vector<int> v) {
    dev.ackAddress(static_cast<double>(board->time));
    dev.write(reg, true);
    for (int x : v) dev.write(x, false);
  }
  std::vector<int> readRegs(int reg, int n) {
    dev.ackAddress(static_cast<double>(board->time));
    dev.write(reg, true);
    dev.ackAddress(static_cast<double>(board->time));
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(dev.read());
    return out;
  }
};

TEST(Lab6Mpu6050, WhoAmIAndSleep) {
  Mpu m;
  EXPECT_EQ(m.readRegs(117, 1), std::vector<int>{0x68});
  m.writeRegs(117, {0x12});
  EXPECT_EQ(m.readRegs(117, 1), std::vector<int>{0x68});
  EXPECT_EQ(m.readRegs(107, 1), std::vector<int>{0x40});
  m.at(50 * kMs);
  EXPECT_EQ(m.readRegs(59, 14), std::vector<int>(14, 0));
  EXPECT_TRUE(m.hinted("mpu-sleep"));
  EXPECT_EQ(m.b.sampleNo, 0);
  // Woken, then put back to sleep by the program: the data stay at the last sample, and
  // the hint says so rather than blaming the power-up.
  for (bool wokenFirst : {false, true}) {
    Mpu w;
    if (wokenFirst) {
      w.writeRegs(107, {0x00});
      w.at(50 * kMs);
      w.writeRegs(107, {0x40});
    }
    w.at(100 * kMs);
    const std::vector<int> data = w.readRegs(59, 14);
    EXPECT_EQ(data != std::vector<int>(14, 0), wokenFirst);
    auto hint = std::find_if(w.board->hints.begin(), w.board->hints.end(), [](auto &h) { return h.key == "mpu-sleep"; });
    ASSERT_NE(hint, w.board->hints.end());
    EXPECT_EQ(hint->en.find("the program set the SLEEP bit again") != std::string::npos, wokenFirst) << hint->en;
    EXPECT_EQ(hint->ru.find("программа сама снова поставила бит SLEEP") != std::string::npos, wokenFirst) << hint->ru;
  }
}

TEST(Lab6Mpu6050, SampleRateFromTheRegisters) {
  struct Case {
    int div, dlpf;
    int64_t samplesIn100ms;
  };
  for (const Case &c : {Case{0, 0, 100}, Case{9, 3, 10}, Case{7, 0, 100}, Case{4, 1, 20}}) {
    Mpu m;
    m.writeRegs(107, {0});
    m.writeRegs(25, {c.div, c.dlpf});
    m.at(100 * kMs);
    EXPECT_EQ(m.b.sampleNo, c.samplesIn100ms) << c.div << " " << c.dlpf;
  }
}

TEST(Lab6Mpu6050, FlatAndStill) {
  Mpu m;
  m.writeRegs(107, {0});
  m.at(20 * kMs);
  auto d = m.readRegs(59, 14);
  const int az = static_cast<int16_t>(d[4] << 8 | d[5]);
  EXPECT_NEAR(az, 16384, 400);
  EXPECT_EQ(d[6], 0xF0);
  EXPECT_EQ(d[7], 0xB0);
  const auto g = Mpu6050Bench::gravity(30, -15);
  EXPECT_NEAR(g[0], 0.2588, 5e-5);
  EXPECT_NEAR(g[1], 0.4830, 5e-5);
  EXPECT_NEAR(g[2], 0.8365, 5e-5);
}

TEST(Lab6Mpu6050, TornReads) {
  Mpu m("mpu_bytes");
  m.writeRegs(107, {0});
  for (int i = 1; i <= 50; ++i) {
    m.at(i * kMs + 500);
    m.readRegs(59, 14);
  }
  EXPECT_EQ(m.dev.tornReads, 0);
  EXPECT_EQ(m.dev.dataReads, 50);
  // The high byte, then the low byte after new samples until the high byte differs.
  int tries = 0;
  while (m.dev.tornReads == 0 && tries++ < 200) {
    m.at(m.board->time + kMs);
    const int hi = m.readRegs(59, 1)[0];
    int64_t t = m.board->time;
    do {
      t += kMs;
      m.at(t);
    } while (m.b.data[0] == hi && t < m.board->time + 100 * kMs);
    m.readRegs(60, 1);
    if (m.b.data[0] != hi) break;
  }
  EXPECT_EQ(m.dev.tornReads, 1);
}

TEST(Lab6Mpu6050, DeviceResetAndPointerWrap) {
  Mpu m;
  m.writeRegs(107, {0});
  m.writeRegs(27, {0x18, 0x08});
  m.at(5 * kMs);
  EXPECT_NE(m.b.data[4], 0);
  m.writeRegs(107, {0x80});
  for (int r = 0; r < 128; ++r) {
    if (r != 107 && r != 117) {
      EXPECT_EQ(m.dev.regs[static_cast<size_t>(r)], 0) << r;
    }
  }
  EXPECT_EQ(m.dev.regs[107], 0x40);
  EXPECT_EQ(m.b.data, (std::array<int, 14>{}));
  m.writeRegs(127, {0x11, 0x22});
  EXPECT_EQ(m.dev.regs[127], 0x11);
  EXPECT_EQ(m.dev.regs[0], 0x22);
}

// DATA_RDY sets at every sample while INT_ENABLE has it, and the INT_STATUS read clears
// it: at 100 samples/s a poll finds it once per 10 ms, never twice for one sample.
TEST(Lab6Mpu6050, DataReadyEverySampleClearedByItsRead) {
  for (int enable : {0x01, 0x00}) {
    Mpu m;
    m.writeRegs(107, {0});
    m.writeRegs(25, {9, 3});  // 1 kHz / 10
    m.writeRegs(56, {enable});
    int ready = 0, polls = 0;
    int64_t lastSample = -1;
    for (int64_t t = kMs / 3; t < 200 * kMs; t += 133 * kUs, ++polls) {
      m.at(t);
      if (m.readRegs(58, 1)[0] & 1) {
        ++ready;
        EXPECT_NE(m.b.sampleNo, lastSample) << t;
        lastSample = m.b.sampleNo;
      }
    }
    EXPECT_EQ(m.b.sampleNo, 19);  // at 10, 20, … 190 ms
    EXPECT_EQ(ready, enable ? 19 : 0) << enable;
    EXPECT_GT(polls, 1400);
  }
  // INT_RD_CLEAR: any read clears it.
  Mpu m;
  m.writeRegs(107, {0});
  m.writeRegs(55, {0x10, 0x01});
  m.at(5 * kMs);
  m.readRegs(59, 2);
  EXPECT_EQ(m.readRegs(58, 1)[0], 0);
}

// The FIFO takes the selected sensors in register order at the sample rate; FIFO_COUNT
// tells its fill, a burst read of FIFO_R_W empties it, FIFO_RESET clears it, and when full
// the oldest bytes go with FIFO_OFLOW set.
TEST(Lab6Mpu6050, FifoOfAccelerometerAndGyroscope) {
  Mpu m;
  m.writeRegs(107, {0});
  m.writeRegs(25, {9, 3});   // 100 samples/s
  m.writeRegs(35, {0x78});   // XG, YG, ZG, ACCEL
  m.writeRegs(106, {0x40});  // FIFO_EN
  m.at(50 * kMs + kUs);
  auto cnt = [&] {
    auto c = m.readRegs(114, 2);
    return c[0] << 8 | c[1];
  };
  EXPECT_EQ(cnt(), 5 * 12);
  const auto last = m.b.data;
  auto bytes = m.readRegs(116, 60);
  EXPECT_EQ(cnt(), 0);
  const std::vector<int> tail(bytes.end() - 12, bytes.end());
  const std::vector<int> want{last[0], last[1], last[2], last[3],  last[4],  last[5],
                              last[8], last[9], last[10], last[11], last[12], last[13]};
  EXPECT_EQ(tail, want);
  EXPECT_EQ(m.readRegs(116, 2), (std::vector<int>{want[11], want[11]}));  // empty: the last byte again
  m.at(80 * kMs + kUs);
  EXPECT_EQ(cnt(), 36);
  m.writeRegs(106, {0x44});  // FIFO_RESET clears itself
  EXPECT_EQ(cnt(), 0);
  EXPECT_EQ(m.readRegs(106, 1)[0], 0x40);
  m.writeRegs(56, {0x10});
  m.writeRegs(25, {0, 0});  // 1 kHz: 12 bytes a millisecond fill 1024 in 86 ms
  m.at(200 * kMs);
  EXPECT_EQ(cnt(), 1024);
  EXPECT_EQ(m.readRegs(58, 1)[0], 0x10);
  const auto newest = m.b.data;
  bytes = m.readRegs(116, 1024);
  EXPECT_EQ(bytes[1023], newest[13]);
  EXPECT_EQ(bytes[1012], newest[0]);
}

// After DEVICE_RESET the chip sleeps as at power-up and reads zeros; the hint says the reset
// did it, not the program's own SLEEP bit.
TEST(Lab6Mpu6050, SleepAfterDeviceResetIsTheResets) {
  Mpu m;
  m.writeRegs(107, {0});
  m.at(20 * kMs);
  m.writeRegs(107, {0x80});
  m.at(150 * kMs);
  EXPECT_EQ(m.readRegs(59, 14), std::vector<int>(14, 0));
  EXPECT_NE(m.hintEn("mpu-sleep").find("DEVICE_RESET"), std::string::npos) << m.hintEn("mpu-sleep");
  EXPECT_EQ(m.hintEn("mpu-sleep").find("set the SLEEP bit again itself"), std::string::npos);
  auto ru = std::find_if(m.board->hints.begin(), m.board->hints.end(), [](auto &h) { return h.key == "mpu-sleep"; });
  ASSERT_NE(ru, m.board->hints.end());
  EXPECT_NE(ru->ru.find("DEVICE_RESET"), std::string::npos);
}

TEST(Lab6Mpu6050, TiltFollowsTheSettingAndTheGyroShowsTheRate) {
  Mpu m;
  m.writeRegs(107, {0});
  m.writeRegs(26, {6});  // 5 Hz corner: little noise in the rate
  m.c6().roll = 30;
  m.at(250 * kMs);
  EXPECT_NEAR(m.b.roll, 30 * (1 - std::exp(-1.0)), 0.1);
  const int gx = static_cast<int16_t>(m.b.data[8] << 8 | m.b.data[9]);
  EXPECT_NEAR(gx / 131.0, m.b.rollRate + 1.3, 0.5);
}

TEST(Lab6Mpu6050, OnlySlaveThroughControllerResets) {
  Mpu m;
  auto *i2c = dynamic_cast<I2cPeriph *>(m.board->periph(Periph::i2c));
  ASSERT_NE(i2c, nullptr);
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(i2c->slaves.devices.size(), 1u);
    EXPECT_EQ(i2c->slaves.devices[0], &m.dev);
    i2c->reset();
    m.board->reset();
  }
}

TEST(Lab6Mpu6050, AcknowledgedLastByteKeepsTheBusBusy) {
  // WHO_AM_I and the register after it read with ACK left on: the MPU6050 already drives
  // the next register's first bit (0), so the STOP never forms; clocks on PB6 as GPIO free
  // the bus.
  registerLab4Factory();
  i2c_test::Rig g(Stand::mpu6050);
  ASSERT_EQ(g.i2c().slaves.devices.size(), 1u);
  g.init();
  ASSERT_TRUE(g.start(0xD0));
  g.clearAddr();
  g.send(0x75);
  g.waitSr1(i2c_test::BTF);
  g.w(i2c_test::kCr1, g.r(i2c_test::kCr1) | i2c_test::ACK | i2c_test::STOP);
  ASSERT_TRUE(g.start(0xD1));
  g.clearAddr();
  ASSERT_TRUE(g.waitSr1(i2c_test::RXNE));
  g.w(i2c_test::kCr1, g.r(i2c_test::kCr1) | i2c_test::STOP);  // ACK still on
  EXPECT_EQ(g.r(i2c_test::kDr), 0x68u);
  ASSERT_TRUE(g.waitSr1(i2c_test::RXNE));
  g.r(i2c_test::kDr);
  g.wait(3000);
  EXPECT_FALSE(g.i2c().msl);
  EXPECT_TRUE(g.i2c().busy());
  EXPECT_TRUE(g.hinted("i2c-stuck"));
  g.w(i2c_test::kGpiobBsrr, 0xC0);
  g.w(i2c_test::kGpiobCrl, 0x77444444u);
  for (int i = 0; i < 9 && !((g.r(i2c_test::kGpiobIdr) >> 7) & 1); ++i) {
    g.w(i2c_test::kGpiobBsrr, 1u << 22), g.wait(360);
    g.w(i2c_test::kGpiobBsrr, 1u << 6), g.wait(360);
  }
  EXPECT_TRUE((g.r(i2c_test::kGpiobIdr) >> 7) & 1);
  EXPECT_FALSE(g.i2c().busy());
}

// ---- Buzzer ----

struct Buzz : Rig {
  BuzzerBench &bz;
  explicit Buzz(const char *setup = nullptr) : Rig(Stand::buzzer, setup), bz(ext<BuzzerBench>()) {
    w(kRccApb2, 0x04 | (1u << 11));
    board->clockMhz = 72;
  }
  // TIM1 CH1 PWM at a 1 MHz count on PA8.
  void pwm(int arr, int ccr) {
    w(kGpioaCrh, 0x4444444B);
    w(kTim1 + 0x28, 71);
    w(kTim1 + 0x2C, static_cast<uint32_t>(arr));
    w(kTim1 + 0x34, static_cast<uint32_t>(ccr));
    w(kTim1 + 0x18, 0x68);
    w(kTim1 + 0x20, 1);
    w(kTim1 + 0x44, 0x8000);
    w(kTim1 + 0x14, 1);
    w(kTim1 + 0x00, 0x81);
  }
  void stopTim() { w(kTim1 + 0x00, 0); }
};

TEST(Lab6Buzzer, PwmOnPassiveAndActive) {
  struct Case {
    BuzzType type;
    int arr, ccr;
    double sound, loud;
    const char *hint;
    const char *text;
  };
  for (const Case &c : {Case{BuzzType::passive, 2272, 1136, 1e6 / 2273, 1, nullptr, ""},
                        Case{BuzzType::active, 2272, 1136, 2400, 1136.0 / 2273, "buz-active-pwm", ""},
                        Case{BuzzType::passive, 39, 20, 0, 0, "buz-ultra", "PWM at 25.0 kHz"},
                        Case{BuzzType::passive, 999, 50, 1000, std::sin(M_PI * 0.05), "buz-quiet", "A 5 % duty"}}) {
    Buzz b;
    b.c6().buzzType = c.type;
    b.pwm(c.arr, c.ccr);
    b.at(50 * kMs);
    EXPECT_EQ(b.bz.source, "TIM1 CH1");
    EXPECT_NEAR(b.bz.soundHz, c.sound, 1e-6) << c.arr;
    EXPECT_NEAR(b.bz.loudness, c.loud, 1e-3) << c.arr;
    if (c.hint) {
      EXPECT_NE(b.hintEn(c.hint).find(c.text), std::string::npos) << c.hint;
    }
  }
}

// ARR and CCR1 preloaded, each new note written just after an update, which loads it a whole
// period later: the piezo asked once after that, or every few microseconds between as a frame's
// slices and the panel ask it, logs the same milliseconds.
TEST(Lab6Buzzer, APreloadedNoteReadsAlikeHoweverOftenAsked) {
  for (int64_t every : {int64_t{7}, int64_t{5'000}, int64_t{71'999}}) {
    Buzz once, often;
    once.pwm(2272, 1136);
    often.pwm(2272, 1136);
    int64_t t = 0;
    for (auto [arr, ccr] : {std::pair<uint32_t, uint32_t>{2023, 1012}, {3821, 1911}, {2272, 1136}}) {
      once.at(t + 20 * kMs);
      t = dynamic_cast<TimPeriph *>(once.board->periph(Periph::tim1))->nextUpdateT + 10;
      once.at(t);
      once.w(kTim1 + 0x2C, arr);
      once.w(kTim1 + 0x34, ccr);
      while (often.board->time + every < t) often.at(often.board->time + every);
      often.at(t);
      often.w(kTim1 + 0x2C, arr);
      often.w(kTim1 + 0x34, ccr);
    }
    once.at(t + 5 * kMs);
    often.at(t + 5 * kMs);
    ASSERT_EQ(once.bz.samples.size(), often.bz.samples.size()) << every;
    for (size_t i = 0; i < once.bz.samples.size(); ++i)
      EXPECT_EQ(once.bz.samples[i].hz, often.bz.samples[i].hz) << every << " ms " << i;
    EXPECT_EQ(once.bz.freq, often.bz.freq) << every;
  }
}

TEST(Lab6Buzzer, NotesLog) {
  Buzz b;
  b.pwm(2272, 1136);
  b.at(200 * kMs);
  b.pwm(2023, 1012);  // 494 Hz
  b.at(400 * kMs);
  b.w(kTim1 + 0x34, 0);  // silence
  b.at(410 * kMs);
  b.pwm(999, 500);  // 10 ms only
  b.at(420 * kMs);
  b.w(kTim1 + 0x34, 0);
  b.at(450 * kMs);
  ASSERT_EQ(b.bz.notes.size(), 2u);
  EXPECT_NEAR(b.bz.notes[0].hz, 439.9, 0.1);
  EXPECT_NEAR(b.bz.notes[0].ms, 200, 2);
  EXPECT_NEAR(b.bz.notes[1].hz, 494.0, 0.1);
  EXPECT_NEAR(b.bz.notes[1].ms, 200, 2);
  // A pitch wandering within 0.3 % stays one note.
  b.pwm(999, 500);
  b.at(500 * kMs);
  b.pwm(1001, 500);
  b.at(550 * kMs);
  b.w(kTim1 + 0x34, 0);
  b.at(560 * kMs);
  ASSERT_EQ(b.bz.notes.size(), 3u);
  EXPECT_NEAR(b.bz.notes[2].ms, 100, 2);
}

TEST(Lab6Buzzer, PlainOutput) {
  Buzz b("bz_active");
  b.w(kGpioaCrh, 0x44444442);
  b.w(kGpioaBsrr, 1u << 8);
  b.at(10 * kMs);
  EXPECT_EQ(b.bz.source, "GPIO");
  EXPECT_EQ(b.bz.freq, 0);
  EXPECT_EQ(b.bz.duty, 1);
  EXPECT_EQ(b.bz.soundHz, 2400);
  EXPECT_EQ(b.bz.loudness, 1);
  b.w(kGpioaBsrr, 1u << 24);
  b.at(50 * kMs);
  EXPECT_EQ(b.bz.soundHz, 0);

  Buzz p;
  p.w(kGpioaCrh, 0x44444442);
  int64_t t = 10 * kMs;
  for (int i = 0; i < 100; ++i) {
    p.at(t);
    p.w(kGpioaBsrr, i % 2 ? 1u << 24 : 1u << 8);
    t += 1136 * kUs;
  }
  p.at(t);
  EXPECT_EQ(p.bz.source, "GPIO");
  EXPECT_NEAR(p.bz.freq, 440, 1);
  EXPECT_NEAR(p.bz.duty, 0.5, 1e-3);
  EXPECT_NEAR(p.bz.soundHz, 440, 1);
  // The note lasts as long as the toggling (113.6 ms, heard from its first whole period) and
  // at most a period more.
  p.at(t + 3 * kMs);
  EXPECT_EQ(p.bz.soundHz, 0);
  ASSERT_FALSE(p.bz.notes.empty());
  EXPECT_NEAR(p.bz.notes.back().hz, 440, 1);
  EXPECT_GE(p.bz.notes.back().ms, 110);
  EXPECT_LE(p.bz.notes.back().ms, 116);
  p.at(t + 31 * kMs);
  EXPECT_EQ(p.bz.soundHz, 0);
}

TEST(Lab6Buzzer, InputAndLevelBeforeTheLastRise) {
  Buzz b;
  b.at(20 * kMs);
  EXPECT_EQ(b.bz.source, "");
  EXPECT_EQ(b.bz.soundHz, 0);
  for (int64_t t = 0; t < 20 * kMs; t += 777) EXPECT_FALSE(b.bz.levelAt(t));
  // A toggled tone: ticks before the last rising edge keep the square's phase.
  b.bz.freq = 1000;
  b.bz.duty = 0.5;
  b.bz.lastRiseAt = 10 * kMs;
  EXPECT_TRUE(b.bz.levelAt(10 * kMs - 72'000 + 100));
  EXPECT_FALSE(b.bz.levelAt(10 * kMs - 100));
  EXPECT_TRUE(b.bz.levelAt(10 * kMs + 100));
}

// ---- Settings and setups ----

TEST(Lab6Setups, DefaultsAndTable) {
  Lab6Cfg c;
  c.bounce = false;
  c.keyScript = {{1, 2, 3}};
  c.temp = 0;
  c.buzzType = BuzzType::active;
  c.vibIdx = 2;
  c.defaults();
  EXPECT_TRUE(c.bounce);
  EXPECT_FALSE(c.diodes);
  EXPECT_TRUE(c.keyScript.empty());
  EXPECT_EQ(c.temp, 23.4);
  EXPECT_EQ(c.humidity, 55);
  EXPECT_EQ(c.tempStepAt, -1);
  EXPECT_EQ(c.tempStep, 30);
  EXPECT_EQ(c.roll, 0);
  EXPECT_EQ(c.pitch, 0);
  EXPECT_EQ(c.yawRate, 0);
  EXPECT_EQ(c.vibIdx, 0);
  EXPECT_EQ(c.buzzType, BuzzType::passive);
  EXPECT_EQ(buzzTypeText(BuzzType::active), "BuzzType.active");
  EXPECT_EQ(lab6Setups().size(), 26u);

  Lab4Cfg all;
  lab6Setups().at("dht_sign").apply(all);
  EXPECT_EQ(all.lab6.temp, -12.3);
  lab6Setups().at("mpu_comp").apply(all);
  EXPECT_EQ(all.lab6.temp, 23.4);
  EXPECT_EQ(all.lab6.roll, 30);
  EXPECT_EQ(all.lab6.vibIdx, 2);
  EXPECT_EQ(lab6Setups().at("kp_lock").watch, (std::vector<std::string>{"len", "opened"}));
  EXPECT_EQ(lab6Setups().at("kp_lock").apply ? 9u : 0u, [&] {
    lab6Setups().at("kp_lock").apply(all);
    return all.lab6.keyScript.size();
  }());
}

TEST(Lab6Setups, UnknownIdLeavesTheSettings) {
  Rig r(Stand::keypad);
  Lab4Bench lab;
  Scope scope;
  lab.attach(*r.board, scope);
  lab.cfg->lab6.temp = 5;
  lab.preset(std::string("no_such_example"), *r.board);
  EXPECT_EQ(lab.cfg->lab6.temp, 5);
  lab.preset(std::string("bz_active"), *r.board);
  EXPECT_EQ(lab.cfg->lab6.temp, 23.4);
  EXPECT_EQ(lab.cfg->lab6.buzzType, BuzzType::active);
}

}  // namespace
