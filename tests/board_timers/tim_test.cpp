#include <gtest/gtest.h>

#include "board/machine.h"
#include "rig.h"
#include "toolchain/program.h"

using namespace rig;

namespace {

// TIM2 counting with its clock, PA0 as an alternate-function output.
void tim2Pwm(Rig &g, uint32_t psc, uint32_t arr, uint32_t ccr, uint32_t cr1 = 1) {
  g.w(kApb1Enr, 1);
  g.w(kApb2Enr, 4);
  g.w(kGpioaCrl, 0x4444444B);
  g.w(kTim2 + PSC, psc);
  g.w(kTim2 + ARR, arr);
  g.w(kTim2 + CCR1, ccr);
  g.w(kTim2 + CCMR1, 6 << 4);
  g.w(kTim2 + CCER, 1);
  g.w(kTim2 + EGR, 1);
  g.w(kTim2 + SR, 0);
  g.w(kTim2 + CR1, cr1);
}

}  // namespace

TEST(Timers, UpdatePeriodFollowsTheCoreClock) {
  for (auto [mhz, period] : {std::pair{8, 72'000}, std::pair{72, 8'000}}) {
    Rig g(Stand::leds, mhz);
    g.w(kApb1Enr, 1);
    g.w(kTim2 + PSC, 7);
    g.w(kTim2 + ARR, 999);
    g.w(kTim2 + EGR, 1);  // loads PSC
    g.w(kTim2 + DIER, 1);
    g.w(kTim2 + CR1, 1);
    EXPECT_EQ(g.tim(2).countT(), period / 1000);
    EXPECT_EQ(g.tim(2).nextEvent(), period);
    g.to(1000 * int64_t{period} + 5);
    EXPECT_EQ(g.tim(2).updates, 1001);  // the UG and 1000 overflows
    EXPECT_EQ(g.r(kTim2 + CNT), 5u * 1000 / period);
  }
}

TEST(Timers, Tim2PwmOnPa0At72MHz) {
  const char *src = R"(#include "stm32f10x.h"
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0xBu;
  TIM2->PSC = 71;
  TIM2->ARR = 999;
  TIM2->CCR1 = 250;
  TIM2->CCMR1 = 6 << 4;
  TIM2->CCER = TIM_CCER_CC1E;
  TIM2->EGR = TIM_EGR_UG;
  TIM2->CR1 = TIM_CR1_CEN;
  while (1) __WFI();
}
)";
  Program p = compileC(src);
  SignalGen gen;
  Board board(gen, Stand::leds);
  board.enableCapture();
  Machine m(p, board);
  for (int ms = 5; ms <= 40; ms += 5) m.runUntil(ms * 72'000, 150'000);
  ASSERT_EQ(m.state, VmState::sleep);
  const EdgeLog &pa0 = board.capture->logs[0];
  std::vector<int64_t> rises, highs;
  for (size_t i = 0; i + 1 < pa0.size(); ++i)
    if (pa0.levels[i]) {
      rises.push_back(pa0.times[i]);
      highs.push_back(pa0.times[i + 1] - pa0.times[i]);
    }
  ASSERT_GE(rises.size(), 30u);
  for (size_t i = 1; i < rises.size(); ++i) EXPECT_EQ(rises[i] - rises[i - 1], 72'000);
  for (int64_t h : highs) EXPECT_EQ(h, 18'000);
  EXPECT_DOUBLE_EQ(*timOf(board, 2)->duty(), 0.25);
  EXPECT_DOUBLE_EQ(timOf(board, 2)->pwmHz(), 1000);
}

TEST(Timers, PreloadsWaitForTheUpdateEvent) {
  Rig g;
  g.w(kApb1Enr, 1);
  g.w(kTim2 + ARR, 999);
  g.w(kTim2 + CR1, 1);  // ARR without ARPE is taken at once
  g.to(500);
  g.w(kTim2 + PSC, 9);
  EXPECT_EQ(g.r(kTim2 + PSC), 9u);
  EXPECT_EQ(g.tim(2).countT(), 1);
  EXPECT_EQ(g.tim(2).nextUpdateT, 1000);
  g.to(11'500);  // update at 1000 loads PSC: counts of 10 ticks
  EXPECT_EQ(g.tim(2).countT(), 10);
  EXPECT_EQ(g.r(kTim2 + CNT), 50u);
  g.w(kTim2 + ARR, 2000);  // ARPE = 0: at once, the count stays
  EXPECT_EQ(g.r(kTim2 + CNT), 50u);
  EXPECT_EQ(g.tim(2).nextUpdateT, 11'500 + (2000 - 50 + 1) * 10);

  // A CCR with OC1PE reads back at once but is used from the next update.
  g.w(kTim2 + CCMR1, 0x68);
  g.w(kTim2 + CCR1, 500);
  EXPECT_EQ(g.r(kTim2 + CCR1), 500u);
  EXPECT_EQ(g.tim(2).ccrActive[0], 0u);
  g.to(g.tim(2).nextUpdateT);
  EXPECT_EQ(g.tim(2).ccrActive[0], 500u);
}

TEST(Timers, UgWithAndWithoutUrsAndOnePulse) {
  Rig g;
  g.w(kApb1Enr, 1);
  g.w(kTim2 + ARR, 99);
  g.w(kTim2 + CR1, 1);
  g.to(40);
  g.w(kTim2 + EGR, 1);
  EXPECT_EQ(g.r(kTim2 + CNT), 0u);
  EXPECT_EQ(g.r(kTim2 + SR) & 1, 1u);
  g.w(kTim2 + SR, 0);
  g.w(kTim2 + CR1, 1 | 4);  // URS
  g.to(70);
  g.w(kTim2 + EGR, 1);
  EXPECT_EQ(g.r(kTim2 + SR) & 1, 0u);
  EXPECT_EQ(g.r(kTim2 + CNT), 0u);

  g.w(kTim2 + CR1, 1 | 8);  // one-pulse mode
  g.to(1000);
  EXPECT_EQ(g.r(kTim2 + CR1) & 1, 0u);
  EXPECT_FALSE(g.tim(2).running);
  EXPECT_EQ(g.r(kTim2 + SR) & 1, 1u);
  int64_t u = g.tim(2).updates;
  g.to(5000);
  EXPECT_EQ(g.tim(2).updates, u);
}

// pulseT is the time PA0 stays high in a period, as the pin log shows it, whatever turns the
// active part over: PWM mode 2, CC1P, counting down or centre-aligned.
TEST(Timers, PulseIsThePinsHighTime) {
  struct Case {
    const char *what;
    uint32_t cr1, ocm, ccer;
    int64_t high;  // ticks of 1 µs counts
  } cases[] = {
      {"mode 1", 1, 6, 1, 250'000},
      {"mode 2", 1, 7, 1, 1'000'000 - 250'000},
      {"mode 1, CC1P", 1, 6, 3, 1'000'000 - 250'000},
      {"mode 2, CC1P", 1, 7, 3, 250'000},
      {"mode 2, down", 1 | 0x10, 7, 1, 1'000'000 - 251'000},
      {"mode 2, centre", 1 | 0x20, 7, 1, 2 * 999'000 - 2 * 250'000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.board.enableCapture();
    tim2Pwm(g, 71, 999, 250, c.cr1);
    g.w(kTim2 + CCMR1, c.ocm << 4);
    g.w(kTim2 + CCER, c.ccer);
    g.to(10 * 72'000);
    EXPECT_EQ(g.tim(2).pulseT(), c.high / 1000 * 72);
    const EdgeLog &pa0 = g.board.capture->logs[0];
    std::vector<int64_t> highs;
    for (size_t i = 1; i + 1 < pa0.size(); ++i)
      if (pa0.levels[i]) highs.push_back(pa0.times[i + 1] - pa0.times[i]);
    ASSERT_GE(highs.size(), 3u);
    for (int64_t h : highs) EXPECT_EQ(h, g.tim(2).pulseT());
    EXPECT_DOUBLE_EQ(*g.tim(2).duty(), double(g.tim(2).pulseT()) / double(g.tim(2).periodT()));
  }
}

// With UDIS the counter wraps without an update event: no UIF, no interrupt wake-up, the
// preloads wait, one-pulse mode runs on and UG only restarts the count. Clearing UDIS brings
// the events back at the next wrap.
TEST(Timers, UdisWrapsWithoutUpdateEvents) {
  Rig g;
  g.w(kApb1Enr, 1);
  g.w(kTim2 + ARR, 99);
  g.w(kTim2 + DIER, 1);
  g.w(kTim2 + CR1, 1 | 2 | 8);  // CEN, UDIS, OPM
  g.w(kTim2 + PSC, 4);
  TimPeriph &t = g.tim(2);
  EXPECT_EQ(t.nextEvent(), kNever);
  g.to(1050);
  EXPECT_EQ(g.r(kTim2 + SR) & 1, 0u);
  EXPECT_EQ(t.updates, 0);
  EXPECT_TRUE(t.running);  // one-pulse mode needs an update event to stop
  EXPECT_EQ(g.r(kTim2 + CNT), 50u);
  EXPECT_EQ(t.countT(), 1);  // PSC still waits
  EXPECT_FALSE(t.irq());
  g.w(kTim2 + EGR, 1);  // restarts the count only
  EXPECT_EQ(g.r(kTim2 + CNT), 0u);
  EXPECT_EQ(g.r(kTim2 + SR) & 1, 0u);
  EXPECT_EQ(t.countT(), 1);
  g.to(72'000);
  EXPECT_EQ(t.updates, 0);
  g.w(kTim2 + CR1, 1);  // UDIS and OPM off
  const int64_t wrap = t.nextUpdateT;
  EXPECT_EQ(t.nextEvent(), wrap);
  g.to(wrap);
  EXPECT_EQ(g.r(kTim2 + SR) & 1, 1u);
  EXPECT_EQ(t.updates, 1);
  EXPECT_EQ(t.countT(), 5);
  EXPECT_EQ(t.irq(), std::optional<int>(28));
  // In encoder mode UG still restarts the count only.
  g.w(kTim2 + CR1, 2);
  g.w(kTim2 + SMCR, 3);
  g.w(kTim2 + PSC, 9);
  g.w(kTim2 + EGR, 1);
  EXPECT_EQ(t.pscActive, 4u);
  g.w(kTim2 + CR1, 0);
  g.w(kTim2 + EGR, 1);
  EXPECT_EQ(t.pscActive, 9u);

  // Whole periods skipped at once (a PSC left waiting does not hold that back) read as
  // periods stepped one by one.
  Rig once, often;
  for (Rig *r : {&once, &often}) {
    r->w(kApb1Enr, 1);
    r->w(kTim2 + ARR, 99);
    r->w(kTim2 + CR1, 1 | 2 | 8);
    r->w(kTim2 + PSC, 4);
  }
  once.to(100'011);
  for (int64_t at = 37; at <= 100'011; at += 37) often.to(at);
  for (uint32_t reg : {CNT, SR, CR1}) EXPECT_EQ(once.r(kTim2 + reg), often.r(kTim2 + reg)) << reg;
  EXPECT_EQ(once.tim(2).updates, often.tim(2).updates);
  EXPECT_EQ(once.tim(2).countT(), often.tim(2).countT());
}

// One-pulse mode on PA0: the counter stops at the update event and the pin keeps the level
// of the stopped count, the pulse of PWM mode 2 ending there and mode 1's rising again.
TEST(Timers, OnePulseLeavesThePinAtTheStoppedCount) {
  for (uint32_t ocm : {6u, 7u}) {
    SCOPED_TRACE(ocm);
    Rig g;
    g.board.enableCapture();
    tim2Pwm(g, 0, 999, 300, 0);
    g.w(kTim2 + CCMR1, ocm << 4);
    g.w(kTim2 + CR1, 1 | 8);
    g.to(500);
    g.to(5000);
    EXPECT_FALSE(g.tim(2).running);
    const EdgeLog &pa0 = g.board.capture->logs[0];
    ASSERT_GE(pa0.size(), 2u);
    EXPECT_EQ(pa0.times.back(), 1000);
    EXPECT_EQ(pa0.last(), ocm == 6);
    EXPECT_EQ(pa0.levelAt(350.0), ocm == 7);
    g.to(20'000);
    EXPECT_EQ(pa0.times.back(), 1000);
  }
}

TEST(Timers, CompareEdgesOfTheRange) {
  Rig zero;
  tim2Pwm(zero, 0, 999, 0);
  for (int64_t t : {0, 1, 500, 999, 1000, 1999}) EXPECT_EQ(zero.tim(2).pwmLevel(t), false) << t;
  EXPECT_DOUBLE_EQ(*zero.tim(2).duty(), 0.0);

  Rig over;
  tim2Pwm(over, 0, 999, 1200);
  over.to(10'000);
  for (int64_t t : {0, 500, 999, 1000, 5000}) EXPECT_EQ(over.tim(2).pwmLevel(t), true) << t;
  EXPECT_EQ(over.r(kTim2 + SR) & 2, 0u);
  EXPECT_DOUBLE_EQ(*over.tim(2).duty(), 1.0);
}

TEST(Timers, CentreAlignedCountsUpAndDown) {
  for (uint32_t cms : {1u, 2u, 3u}) {
    Rig g;
    tim2Pwm(g, 0, 100, 25, 1 | (cms << 5));
    TimPeriph &t = g.tim(2);
    EXPECT_EQ(t.cycle(), 200);
    EXPECT_DOUBLE_EQ(*t.duty(), 0.25);
    g.to(30);
    EXPECT_EQ((g.r(kTim2 + SR) >> 1) & 1, cms & 2 ? 1u : 0u) << cms;  // up-counting match at 25
    EXPECT_EQ((g.r(kTim2 + CR1) >> 4) & 1, 0u);
    g.to(150);
    EXPECT_EQ((g.r(kTim2 + CR1) >> 4) & 1, 1u);  // DIR reads 1 while counting down
    EXPECT_EQ(g.r(kTim2 + CNT), 50u);
    g.w(kTim2 + SR, 0);
    g.to(180);
    EXPECT_EQ((g.r(kTim2 + SR) >> 1) & 1, cms & 1 ? 1u : 0u) << cms;  // down-counting match at 175
    int64_t before = t.updates;
    g.to(1000);
    EXPECT_EQ(t.updates - before, 9);  // top and bottom: 200, 300, …, 1000
  }
}

TEST(Timers, PwmLogKeepsTheLast50msAndRestarts) {
  Rig g;
  g.board.enableCapture();
  tim2Pwm(g, 71, 999, 500);
  g.to(200 * 72'000);
  const EdgeLog &pa0 = g.board.capture->logs[0];
  ASSERT_GT(pa0.size(), 90u);
  // Nothing between the start and the 50 ms window before the end.
  for (size_t i = 1; i < pa0.size(); ++i)
    if (pa0.times[i] > 100) {
      EXPECT_GE(pa0.times[i], 150 * 72'000);
    }
  EXPECT_LE(pa0.size(), 105u);

  g.w(kTim2 + CCER, 0);  // not PWM-active: logging stops
  EXPECT_FALSE(g.tim(2).pwmLogT[0].has_value());
  size_t n = pa0.size();
  g.to(210 * 72'000);
  EXPECT_EQ(pa0.size(), n);
  g.w(kTim2 + CCER, 1);
  EXPECT_EQ(g.tim(2).pwmLogT[0], g.board.time);
}

// A fast PWM caught up in one long stretch (whose log keeps only its last changes, made alone)
// logs every edge, the same log as when the board is caught up a hundred times a millisecond:
// 2 MHz edge-aligned and centre-aligned, 6 MHz at a quarter on, 40 ms. Preloaded values
// written at 38 ms move the period and duty from the next update event on, in either log.
TEST(Timers, PwmLogOfALongCatchUpMissesNoEdge) {
  struct Case {
    uint32_t cr1, arr, ccr;
    int64_t period;  // ticks
    uint32_t arr2 = 0, ccr2 = 0;  // written with preload at 38 ms; 0: nothing
    int64_t period2 = 0;          // ticks, from then on
  } cases[] = {{1u, 35, 9, 36},
               {1u | (1u << 5), 18, 9, 36},
               {1u, 11, 3, 12},
               {1u | (1u << 7), 35, 9, 36, 71, 30, 72},
               {1u | (1u << 5) | (1u << 7), 18, 9, 36, 11, 2, 22}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.cr1 << " " << k.arr << " " << k.ccr << " " << k.arr2 << " " << k.ccr2);
    Rig once, often;
    for (Rig *g : {&once, &often}) {
      g->board.enableCapture();
      tim2Pwm(*g, 0, k.arr, k.ccr, k.cr1);
    }
    const int64_t end = 40 * 72'000, at = 38 * 72'000;  // the load within what the log keeps
    if (k.arr2) {
      once.to(at);
      for (int64_t t = 720; t <= at; t += 720) often.to(t);
      for (Rig *g : {&once, &often}) {
        g->w(kTim2 + CCMR1, (6 << 4) | 8);  // OC1PE
        g->w(kTim2 + CCR1, k.ccr2);
        g->w(kTim2 + ARR, k.arr2);
      }
    }
    once.to(end);
    // Around the load, tick by tick: the log in place before the update event.
    if (k.arr2)
      for (int64_t t = at + 1; t < at + 720; ++t) often.to(t);
    for (int64_t t = k.arr2 ? at + 720 : 720; t <= end; t += 720) often.to(t);
    const EdgeLog &a = once.board.capture->logs[0], &b = often.board.capture->logs[0];
    const double due = k.arr2 ? 2.0 * double(at) / double(k.period) + 2.0 * double(end - at) / double(k.period2)
                              : 2.0 * double(end) / double(k.period);
    EXPECT_NEAR(double(a.changes()), due, 4);
    EXPECT_EQ(a.changes(), b.changes());
    EXPECT_EQ(a.dropped, b.dropped);
    EXPECT_EQ(a.initial, b.initial);
    EXPECT_EQ(a.times, b.times);
    EXPECT_EQ(a.levels, b.levels);
    EXPECT_EQ(a.drives, b.drives);
    // And on from there, caught up in one stretch again.
    once.to(end + 30 * 72'000);
    for (int64_t t = end + 720; t <= end + 30 * 72'000; t += 720) often.to(t);
    EXPECT_EQ(a.changes(), b.changes());
    EXPECT_EQ(a.initial, b.initial);
    EXPECT_EQ(a.times, b.times);
    EXPECT_EQ(a.levels, b.levels);
  }
}

TEST(Timers, Tim1NeedsMoeAndHintsOnce) {
  Rig g;
  g.w(kApb2Enr, 4 | (1 << 11));
  g.w(0x40010804, 0x4444444B);  // PA8 AF push-pull
  g.w(kTim1 + ARR, 99);
  g.w(kTim1 + CCR1, 50);
  g.w(kTim1 + CCMR1, 6 << 4);
  g.w(kTim1 + CCER, 1);
  g.w(kTim1 + CR1, 1);
  EXPECT_FALSE(g.tim(1).pwmActive(0, true));
  EXPECT_FALSE(g.tim(1).pwmActive(0, true));
  EXPECT_EQ(g.keys(), std::vector<std::string>{"TIM1-moe"});
  g.w(kTim1 + BDTR, 1 << 15);
  EXPECT_TRUE(g.tim(1).pwmActive(0, true));

  // Other hints of the output side.
  g.w(kTim1 + 0x30, 3);
  g.w(kTim1 + CCMR1, 3 << 4);  // toggle mode
  EXPECT_FALSE(g.tim(1).pwmActive(0, true));
  EXPECT_EQ(g.keys(), (std::vector<std::string>{"TIM1-rcr", "TIM1-ocm0"}));
  g.w(kTim2 + 0, 0);
  Rig h;
  h.w(kApb1Enr, 1);
  h.w(kApb2Enr, 4);
  h.w(kTim2 + CCMR1, 6 << 4);
  h.w(kTim2 + CCER, 1);
  EXPECT_FALSE(h.tim(2).pwmActive(0, true));
  auto hints = h.board.takeHints();
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].key, "TIM2-af0");
  EXPECT_EQ(hints[0].en,
            "TIM2 CH1 is enabled but PA0 is not in alternate-function mode — the PWM never reaches the pin. Use nibble "
            "0xB (AF push-pull 50 MHz)");
}

TEST(Timers, InterruptLines) {
  Rig g;
  g.w(kApb1Enr, 7);
  g.w(kApb2Enr, 1 << 11);
  for (uint32_t base : {kTim1, kTim2, kTim3}) {
    g.w(base + DIER, 0x5F);
    g.w(base + EGR, 1 | 2 | 64);
  }
  IrqList l;
  g.tim(1).irqs(l);
  g.tim(2).irqs(l);
  g.tim(3).irqs(l);
  std::vector<int> got(l.v.begin(), l.v.begin() + l.n);
  EXPECT_EQ(got, (std::vector<int>{25, 26, 27, 28, 29}));  // TIM1 update, trigger, compare; TIM2; TIM3
}
