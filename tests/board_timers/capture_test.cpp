#include <gtest/gtest.h>

#include "base/numtext.h"
#include "board/bench.h"
#include "rig.h"

using namespace rig;

namespace {

// A 1 kHz input on PA0, high for the first 30 % of each period.
std::optional<bool> pwm30(int port, int pin, int64_t t) {
  if (port != 0 || pin != 0) return std::nullopt;
  return base::floorMod(t, 72'000) < 21'600;
}

struct FakeQuad : QuadInput {
  int64_t n = 0;
  int64_t quadAt(int64_t, int64_t) override { return n; }
};

}  // namespace

TEST(Capture, TwoKilohertzGeneratorOnPb0) {
  Rig g(Stand::scope);
  GenChannel &c = g.gen.channels[0];
  c.on = true;
  c.wave = GenWave::square;
  c.freq = 2000;
  g.w(kApb2Enr, 8);  // port B; PB0 stays a floating input
  g.w(kApb1Enr, 2);
  g.w(kTim3 + CCMR2, 1);        // CC3S = 01: IC3 on TI3
  g.w(kTim3 + CCER, 1 << 8);    // CC3E, rising edges
  g.w(kTim3 + DIER, 1 << 3);    // CC3IE: the look-ahead wakes the board at each edge
  g.w(kTim3 + CR1, 1);
  std::vector<int64_t> ticks, counts;
  for (int i = 0; i < 100 && ticks.size() < 6; ++i) {
    g.to(g.board.nextEvent());
    if (g.r(kTim3 + SR) & 8) {
      ticks.push_back(g.board.time);
      counts.push_back(g.r(kTim3 + CCR3));
    }
  }
  ASSERT_EQ(ticks.size(), 6u);
  for (size_t i = 1; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i] - ticks[i - 1], 36'000);
    EXPECT_EQ(base::floorMod(counts[i] - counts[i - 1], 65536), 36'000);
    EXPECT_EQ(counts[i], ticks[i] % 65536);  // captured at the edge's own tick
  }
  EXPECT_EQ(g.board.timInput(1, 0, "TIM3", 2).step, 281);  // 36,000 ÷ 128
}

TEST(Capture, PwmInputWithSlaveReset) {
  Rig g;
  g.board.inputHook = pwm30;
  g.w(kApb2Enr, 4);
  g.w(kApb1Enr, 1);
  g.w(kTim2 + PSC, 71);
  g.w(kTim2 + EGR, 1);
  g.w(kTim2 + CCMR1, 0x0201);       // IC1 on TI1, IC2 on TI1
  g.w(kTim2 + CCER, 1 | 0x10 | 0x20);  // CC1E rising, CC2E falling
  g.w(kTim2 + SMCR, 0x54);          // reset mode on TI1FP1
  g.w(kTim2 + CR1, 1);
  g.to(5 * 72'000 + 100);
  EXPECT_EQ(g.r(kTim2 + CCR1), 1000u);
  EXPECT_EQ(g.r(kTim2 + CCR2), 300u);
  EXPECT_EQ(g.r(kTim2 + SR) & 0x40, 0x40u);  // TIF from the resets
}

TEST(Capture, FilterIgnoresAGlitch) {
  Rig g;
  g.board.inputHook = [](int port, int pin, int64_t t) -> std::optional<bool> {
    if (port != 0 || pin != 0) return std::nullopt;
    return (t >= 1000 && t < 1005) || t >= 2000;
  };
  g.w(kApb2Enr, 4);
  g.w(kApb1Enr, 1);
  g.w(kTim2 + CCMR1, 0x31);  // IC1F = 0011: 8 samples of the timer clock
  g.w(kTim2 + CCER, 1);
  g.w(kTim2 + CR1, 1);
  g.to(3000);
  EXPECT_EQ(g.tim(2).captures, 1);
  EXPECT_EQ(g.r(kTim2 + CCR1), 2008u);
}

TEST(Capture, PrescalerOvercaptureAndEnableReset) {
  Rig g;
  g.board.inputHook = pwm30;
  g.w(kApb2Enr, 4);
  g.w(kApb1Enr, 1);
  g.w(kTim2 + PSC, 71);
  g.w(kTim2 + EGR, 1);
  g.w(kTim2 + CCMR1, 0x05);  // IC1PSC = 01: every second edge
  g.w(kTim2 + CCER, 1);
  g.w(kTim2 + CR1, 1);
  g.to(4 * 72'000 + 10);  // rising edges at 1, 2, 3, 4 ms
  EXPECT_EQ(g.tim(2).captures, 2);
  EXPECT_EQ(g.r(kTim2 + SR) & ((1 << 9) | 2), (1u << 9) | 2);  // CC1IF and CC1OF
  g.r(kTim2 + CCR1);
  EXPECT_EQ(g.r(kTim2 + SR) & ((1 << 9) | 2), 1u << 9);  // the read clears only CC1IF
  g.to(5 * 72'000 + 10);
  g.w(kTim2 + CCER, 0);
  g.w(kTim2 + CCER, 1);
  EXPECT_EQ(g.tim(2).icCount[0], 0);
  g.to(6 * 72'000 + 10);
  EXPECT_EQ(g.tim(2).captures, 2);
  g.to(7 * 72'000 + 10);
  EXPECT_EQ(g.tim(2).captures, 3);
}

TEST(Capture, InputsThatCannotWork) {
  Rig unclocked;
  unclocked.w(kApb1Enr, 1);
  unclocked.w(kTim2 + CCMR1, 1);
  unclocked.w(kTim2 + CCER, 1);
  unclocked.w(kTim2 + CR1, 1);
  unclocked.to(72'000'000);
  EXPECT_EQ(unclocked.tim(2).captures, 0);
  EXPECT_EQ(unclocked.keys(), std::vector<std::string>{"tim-in-clk:TIM20"});

  Rig pulled(Stand::uart);
  pulled.w(kApb2Enr, 4);
  pulled.w(kApb1Enr, 1);
  pulled.w(kGpioaCrl, 0x44444448);
  pulled.w(0x4001080C, 1);  // ODR0 = 1: pull-up
  pulled.w(kTim2 + CCMR1, 1);
  pulled.w(kTim2 + CCER, 1 | 2);
  pulled.w(kTim2 + CR1, 1);
  pulled.to(72'000'000);
  EXPECT_EQ(pulled.tim(2).captures, 0);
  EXPECT_TRUE(pulled.keys().empty());

  Rig floating(Stand::uart);
  floating.w(kApb2Enr, 4);
  floating.w(kApb1Enr, 1);
  floating.w(kTim2 + CCMR1, 1);
  floating.w(kTim2 + CCER, 1);
  floating.w(kTim2 + CR1, 1);
  floating.to(2 * 72'000'000);
  EXPECT_GT(floating.tim(2).captures, 3);
  EXPECT_EQ(floating.keys(), std::vector<std::string>{"tim-in-float:TIM20"});
  TimInput in = floating.board.timInput(0, 0, "TIM2", 0);
  EXPECT_EQ(in.kind, TimInput::Kind::noise);
  EXPECT_EQ(in.step, 666'000);

  Rig analog;
  analog.w(kApb2Enr, 4);
  analog.w(kGpioaCrl, 0x44444440);
  analog.board.timInput(0, 0, "TIM2", 0);
  auto h = analog.board.takeHints();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].key, "tim-in-an:TIM20");
}

TEST(Capture, GeneratorPulseStepIsAQuarterOfThePulse) {
  Rig g(Stand::scope);
  GenChannel &c = g.gen.channels[0];
  c.on = true;
  c.wave = GenWave::pulse;
  c.freq = 10;
  c.width = 20e-6;
  g.w(kApb2Enr, 8);
  TimInput in = g.board.timInput(1, 0, "TIM3", 2);
  EXPECT_EQ(in.kind, TimInput::Kind::gen);
  EXPECT_EQ(in.step, 360);
  EXPECT_TRUE(in.lookAhead);
}

TEST(Encoder, CountsQuadratureWithWrapAndSign) {
  Rig g;
  FakeQuad q;
  g.tim(2).quad = &q;
  g.w(kApb2Enr, 4);
  g.w(kApb1Enr, 1);
  g.w(kTim2 + ARR, 99);
  g.w(kTim2 + CCMR1, 0x0101);
  g.w(kTim2 + SMCR, 3);
  g.w(kTim2 + CR1, 1);
  q.n = 101;
  EXPECT_EQ(g.r(kTim2 + CNT), 1u);
  EXPECT_EQ(g.r(kTim2 + CR1) & 0x10, 0u);
  g.w(kTim2 + CNT, 0);
  q.n = 100;
  EXPECT_EQ(g.r(kTim2 + CNT), 99u);
  EXPECT_EQ(g.r(kTim2 + CR1) & 0x10, 0x10u);  // counting down
  g.w(kTim2 + CCER, 2);                       // CC1P reverses the sign
  q.n = 102;
  EXPECT_EQ(g.r(kTim2 + CNT), 97u);
  EXPECT_TRUE(g.keys().empty());
}

TEST(Encoder, EnteredAt42AndHintsOnWrongSetup) {
  Rig g;
  FakeQuad q;
  q.n = 7;
  g.tim(2).quad = &q;
  g.w(kApb2Enr, 4);
  g.w(kApb1Enr, 1);
  g.w(kTim2 + CNT, 42);
  g.w(kTim2 + CCMR1, 0x0101);
  g.w(kTim2 + SMCR, 1);  // counts on TI2 edges only: every second transition
  g.w(kTim2 + CR1, 1);
  EXPECT_EQ(g.r(kTim2 + CNT), 42u);
  q.n = 11;
  EXPECT_EQ(g.r(kTim2 + CNT), 44u);

  g.w(kGpioaCrl, 0x44444443);  // PA0 as an output: the encoder stops seeing its inputs
  q.n = 20;
  EXPECT_EQ(g.r(kTim2 + CNT), 42u);  // not ready: the count of the last re-base
  EXPECT_EQ(g.keys(), std::vector<std::string>{"TIM2-encpins"});
  g.w(kTim2 + CCMR1, 0);
  g.r(kTim2 + CNT);
  EXPECT_EQ(g.keys(), std::vector<std::string>{"TIM2-cc1s"});
}

TEST(Capture, SlaveModeHints) {
  Rig g;
  g.w(kApb1Enr, 1);
  g.w(kTim2 + SMCR, 0x34);  // reset mode from ITR3
  g.w(kTim2 + SMCR, 0x07);
  g.w(kTim2 + CCMR2, 0x0300);
  auto h = g.board.takeHints();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].key, "TIM2-ts");
  EXPECT_EQ(h[0].en,
            "TIM2: a reset from the internal trigger ITR3 (timer chaining) is not modelled; for PWM input use TS = 101 "
            "(TI1FP1) or 110 (TI2FP2)");
  EXPECT_EQ(h[1].key, "TIM2-sms");
  EXPECT_EQ(h[2].key, "TIM2-trc3");
}

// TIM1 CH1 drives PWM on PA8 and CH2 captures that same pin (TI1) from its log.
TEST(Capture, OwnPwmFromThePinLog) {
  Rig g;
  g.board.enableCapture();
  g.w(kApb2Enr, 4 | (1 << 11));
  g.w(0x40010804, 0x4444444B);  // PA8 AF push-pull
  g.w(kTim1 + ARR, 999);
  g.w(kTim1 + CCR1, 250);
  g.w(kTim1 + CCMR1, (6 << 4) | (2 << 8));  // CH1 PWM mode 1, CC2S = 10: IC2 on TI1
  g.w(kTim1 + CCER, 1 | 0x10 | 0x20);       // CC1E, CC2E on falling edges
  g.w(kTim1 + BDTR, 1 << 15);
  g.w(kTim1 + CR1, 1);
  g.to(10'500);
  EXPECT_EQ(g.tim(1).captures, 11);  // falls at 250, 1250, …, 10250
  EXPECT_EQ(g.r(kTim1 + CCR2), 250u);
  g.w(kTim1 + CCER, 1 | 0x10);  // rising edges: the count at the wrap
  g.to(20'500);
  EXPECT_EQ(g.r(kTim1 + CCR2), 0u);
}
