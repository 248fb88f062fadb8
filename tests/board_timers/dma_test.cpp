#include <gtest/gtest.h>

#include <limits>

#include "board/machine.h"
#include "rig.h"
#include "toolchain/program.h"

using namespace rig;

namespace {

enum : uint32_t { ISR = 0, IFCR = 4, CCR = 8, CNDTR = 12, CPAR = 16, CMAR = 20 };
constexpr uint32_t EN = 1, TCIE = 2, HTIE = 4, CIRC = 32, PINC = 64, MINC = 128, P16 = 1 << 8, M16 = 1 << 10;
constexpr uint32_t kAdcDr = 0x4001244C;

// A board whose program has one array of n elements (array 1).
struct Mem {
  std::vector<int64_t> a;
  explicit Mem(Board &b, size_t n) : a(n, -1) {
    b.memWrite = [this](int64_t p, int64_t v) {
      if (p / 65536 != 1 || p % 65536 >= static_cast<int64_t>(a.size())) return false;
      a[static_cast<size_t>(p % 65536)] = v;
      return true;
    };
  }
};

void channel1(Rig &g, uint32_t ndt, uint32_t ccr, uint32_t cpar = kAdcDr) {
  g.w(kAhbEnr, 0x15);
  g.w(kDma + CPAR, cpar);
  g.w(kDma + CMAR, 65536);
  g.w(kDma + CNDTR, ndt);
  g.w(kDma + CCR, ccr);
}

uint32_t fixedValue(uint32_t) { return 0x1234; }

}  // namespace

TEST(Dma, ScanOfThreeIntoACircularBufferOfEight) {
  Rig g(Stand::adc);
  g.board.adcCfg->noise = 0;
  Mem mem(g.board, 8);
  channel1(g, 8, MINC | CIRC | P16 | M16 | EN);
  g.w(kApb2Enr, 4 | (1 << 9));
  g.w(kGpioaCrl, 0x44444400);
  g.w(kCfgr, 2 << 14);
  g.w(kAdc + 0x2C, 2 << 20);
  g.w(kAdc + 0x34, 0 | (1 << 5) | (17 << 10));
  g.w(kAdc + 0x04, 1 << 8);
  uint32_t cr2 = 1 | 2 | (1 << 8) | (1 << 23);
  g.w(kAdc + 0x08, cr2);
  g.w(kAdc + 0x08, cr2);
  const int expect[3] = {2047 + 6, 620 + 6, 1489 + 6};  // not calibrated
  for (int n = 1; n <= 9; ++n) {
    g.to(g.adc().convEndT);
    EXPECT_EQ(g.dma().transfers, n);
    uint32_t isr = g.r(kDma + ISR);
    EXPECT_EQ((isr >> 2) & 1, n >= 4 ? 1u : 0u) << n;  // HTIF1 after 4 of 8
    EXPECT_EQ((isr >> 1) & 1, n >= 8 ? 1u : 0u) << n;  // TCIF1 after 8
  }
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(mem.a[static_cast<size_t>(i)], expect[(i == 0 ? 8 : i) % 3], 2) << i;
  EXPECT_NEAR(mem.a[0], expect[8 % 3], 2);  // the 9th result went back to element 0
  EXPECT_EQ(g.r(kDma + CNDTR), 7u);
  EXPECT_TRUE(g.keys().empty() || g.hinted("adc-cal"));
}

TEST(Dma, HalfTransferOfSevenAndTransferError) {
  Rig g;
  Mem mem(g.board, 4);
  channel1(g, 7, MINC | HTIE | TCIE | EN);
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(g.dma().request(fixedValue));
  EXPECT_EQ(g.dma().isr, 0x5u);  // GIF1 | HTIF1 after the third
  IrqList l;
  g.dma().irqs(l);
  ASSERT_EQ(l.n, 1);
  EXPECT_EQ(l.v[0], 11);
  g.w(kDma + IFCR, 1);  // CGIF1 clears all four
  EXPECT_EQ(g.dma().isr, 0u);

  Rig h;
  Mem four(h.board, 4);
  channel1(h, 8, MINC | EN);
  for (int n = 1; n <= 4; ++n) ASSERT_TRUE(h.dma().request(fixedValue));
  EXPECT_FALSE(h.dma().request(fixedValue));
  EXPECT_EQ(h.dma().isr & 0x9, 0x9u);  // GIF1 | TEIF1
  EXPECT_EQ(h.r(kDma + CCR) & EN, 0u);
  EXPECT_EQ(h.dma().transfers, 4);
  EXPECT_EQ(h.keys(), std::vector<std::string>{"dma-te"});
  EXPECT_EQ(four.a, (std::vector<int64_t>{0x34, 0x34, 0x34, 0x34}));  // PSIZE 8-bit
}

TEST(Dma, SizesAndRegisterRules) {
  Rig g;
  Mem mem(g.board, 2);
  channel1(g, 2, MINC | M16 | EN);  // PSIZE 8-bit
  ASSERT_TRUE(g.dma().request(fixedValue));
  EXPECT_EQ(mem.a[0], 0x34);
  g.w(kDma + CMAR, 5 * 65536);
  EXPECT_EQ(g.r(kDma + CMAR), 65536u);
  auto h = g.board.takeHints();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].key, "dma-en-CMAR");
  EXPECT_EQ(h[0].en,
            "DMA1_Channel1->CMAR must be written with the channel off (EN = 0) — the write is ignored while it runs. "
            "First CCR &= ~DMA_CCR_EN");

  Rig z;
  Mem zm(z.board, 2);
  channel1(z, 0, PINC | EN, 0x40013804);
  EXPECT_FALSE(z.dma().request(fixedValue));
  EXPECT_EQ(z.dma().transfers, 0);
  auto zh = z.board.takeHints();
  ASSERT_EQ(zh.size(), 4u);
  EXPECT_EQ(zh[0].key, "dma-ndt0");
  EXPECT_EQ(zh[1].key, "dma-cpar");
  EXPECT_EQ(zh[1].en,
            "DMA1_Channel1->CPAR = 0x40013804: on this bench channel 1 serves ADC1 — its DR address is "
            "(uint32_t)&ADC1->DR (0x4001244C)");
  EXPECT_EQ(zh[2].key, "dma-pinc");
  EXPECT_EQ(zh[3].key, "dma-minc");

  Rig off;
  Mem om(off.board, 2);
  channel1(off, 2, MINC | EN);
  off.w(kAhbEnr, 0x14);
  EXPECT_FALSE(off.dma().request(fixedValue));
  EXPECT_TRUE(off.hinted("dma-clk"));
}

// The figure of the stand: ADC channel 1 through DMA in circular mode into an
// 8-element array, with and without calibration.
TEST(Dma, ProgramFillsItsArrayCircularly) {
  for (bool cal : {true, false}) {
    std::string src = R"(#include "stm32f10x.h"
volatile uint16_t buf[8];
int main(void) {
  SystemClock_Config();
  RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6;
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_ADC1EN;
  RCC->AHBENR |= RCC_AHBENR_DMA1EN;
  GPIOA->CRL &= ~0xFFu;
  DMA1_Channel1->CPAR = (uint32_t)&ADC1->DR;
  DMA1_Channel1->CMAR = (uint32_t)buf;
  DMA1_Channel1->CNDTR = 8;
  DMA1_Channel1->CCR = DMA_CCR1_MINC | DMA_CCR1_CIRC | DMA_CCR1_PSIZE_0 | DMA_CCR1_MSIZE_0 | DMA_CCR1_EN;
  ADC1->SMPR2 = 7 << 3;
  ADC1->SQR3 = 1;
  ADC1->CR2 = ADC_CR2_ADON | ADC_CR2_CONT | ADC_CR2_DMA;
  delay_us(10);
)" + std::string(cal ? "  ADC1->CR2 |= ADC_CR2_CAL;\n  while (ADC1->CR2 & ADC_CR2_CAL) {}\n" : "") +
                      R"(  ADC1->CR2 |= ADC_CR2_ADON;
  while (1) __WFI();
}
)";
    Program p = compileC(src);
    SignalGen gen;
    Board board(gen, Stand::adc);
    Machine m(p, board);
    m.runUntil(5 * 72'000, 1'000'000);
    auto buf = m.globalArray();
    ASSERT_TRUE(buf);
    EXPECT_EQ(*buf, std::vector<int64_t>(8, cal ? 620 : 626)) << cal;
    auto *dma = static_cast<DmaPeriph *>(board.periph(Periph::dma));
    EXPECT_GT(dma->transfers, 200);
    EXPECT_EQ(dma->transfers, static_cast<AdcPeriph *>(board.periph(Periph::adc))->conversions);
  }
}

// While channel 1 moves results into the program's memory the board wakes at every
// conversion, so the buffer is current at each tick; the flags come with their transfer.
TEST(Dma, BoardWakesAtEveryTransferAndTheFlagsWithTheirs) {
  Rig g(Stand::adc);
  Mem mem(g.board, 8);
  channel1(g, 8, MINC | CIRC | P16 | M16 | HTIE | TCIE | EN);
  g.w(kApb2Enr, 4 | (1 << 9));
  g.w(kGpioaCrl, 0x44444400);
  g.w(kCfgr, 2 << 14);
  uint32_t cr2 = 1 | 2 | (1 << 8);
  g.w(kAdc + 0x08, cr2);
  g.w(kAdc + 0x08, cr2);
  const int64_t s = g.board.time;
  for (int64_t n = 1; n <= 16; ++n) {
    const int64_t e = g.board.nextEvent();
    EXPECT_EQ(e, s + 84 * n) << n;
    g.to(e - 1);
    EXPECT_EQ(g.dma().transfers, n - 1);
    EXPECT_EQ(g.dma().isr & 6, 0u);
    g.to(e);
    EXPECT_EQ(g.dma().transfers, n);
    EXPECT_EQ(g.dma().isr & 6, n % 8 == 4 ? 4u : n % 8 == 0 ? 2u : 0u) << n;
    g.w(kDma + IFCR, 0xF);
  }
}

// A program that spins on its DMA buffer without touching a register sees the first
// result at the conversion's own tick, not up to a millisecond late.
TEST(Dma, SpinningProgramSeesTheBufferAtOnce) {
  Program p = compileC(R"(#include "stm32f10x.h"
volatile uint16_t buf[4];
volatile uint32_t start = 0, seen = 0;
int main(void) {
  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_ADC1EN;
  RCC->AHBENR |= RCC_AHBENR_DMA1EN;
  GPIOA->CRL &= ~0xFFu;
  DMA1_Channel1->CPAR = (uint32_t)&ADC1->DR;
  DMA1_Channel1->CMAR = (uint32_t)buf;
  DMA1_Channel1->CNDTR = 4;
  DMA1_Channel1->CCR = DMA_CCR1_MINC | DMA_CCR1_PSIZE_0 | DMA_CCR1_MSIZE_0 | DMA_CCR1_EN;
  ADC1->SMPR2 = 7 << 3;
  ADC1->SQR3 = 1;
  ADC1->CR2 = ADC_CR2_ADON | ADC_CR2_CONT | ADC_CR2_DMA;
  start = DWT->CYCCNT;
  ADC1->CR2 |= ADC_CR2_ADON;
  while (buf[0] == 0) {}
  seen = DWT->CYCCNT;
  while (1) {}
}
)");
  SignalGen gen;
  Board board(gen, Stand::adc);
  Machine m(p, board);
  m.runUntil(3 * kTicksPerMs, std::numeric_limits<int64_t>::max());
  auto *adc = static_cast<AdcPeriph *>(board.periph(Periph::adc));
  ASSERT_NE(adc, nullptr);
  ASSERT_FALSE(adc->log.empty());
  const auto start = m.global("start"), seen = m.global("seen");
  ASSERT_TRUE(start && seen && *seen > 0);
  // CYCCNT counts core cycles at 8 MHz: 9 ticks each. The first conversion takes 252 ADC
  // cycles at 4 MHz (4536 ticks); the loop leaves within a few instructions of its end,
  // where a wake-up only every millisecond would have kept it spinning far longer.
  const int64_t elapsed = (*seen - *start) * 9;
  EXPECT_GE(elapsed, 4536);
  EXPECT_LT(elapsed, 4536 + 1000);
}
