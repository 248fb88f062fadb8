// The flag-wait pattern: an interrupt handler sets a flag and the main loop spins on it
// without touching a register. Every interrupt must be taken when its event comes, so
// the main loop counts each one, headless and in the sandbox's frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/board.h"
#include "board/machine.h"
#include "board/periph_adc.h"
#include "board/periph_terminal.h"
#include "board/periph_tim.h"
#include "sandbox/session/session.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

constexpr int64_t kMs = kTicksPerMs;

// TIM3 update every 1 ms.
const char *kTim = R"(#include "stm32f10x.h"
volatile uint32_t flag = 0;
uint32_t count = 0;
void TIM3_IRQHandler(void) {
  TIM3->SR = 0;
  flag = 1;
}
int main(void) {
  SystemClock_Config();
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  TIM3->PSC = 71;
  TIM3->ARR = 999;
  TIM3->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM3_IRQn);
  TIM3->CR1 = TIM_CR1_CEN;
  while (1) {
    while (!flag) {}
    flag = 0;
    count++;
  }
}
)";

// ADC1 converting continuously, one EOC interrupt per conversion (21 µs each).
const char *kAdc = R"(#include "stm32f10x.h"
volatile uint32_t flag = 0;
uint32_t count = 0;
uint32_t last = 0;
void ADC1_2_IRQHandler(void) {
  last = ADC1->DR;
  flag = 1;
}
int main(void) {
  SystemClock_Config();
  RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6;
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_ADC1EN;
  GPIOA->CRL &= ~0xFu;
  ADC1->SMPR2 = 7;
  ADC1->SQR3 = 0;
  ADC1->CR1 = ADC_CR1_EOCIE;
  ADC1->CR2 = ADC_CR2_ADON | ADC_CR2_CONT;
  delay_us(10);
  ADC1->CR2 |= ADC_CR2_CAL;
  while (ADC1->CR2 & ADC_CR2_CAL) {}
  NVIC_EnableIRQ(ADC1_2_IRQn);
  ADC1->CR2 |= ADC_CR2_ADON;
  while (1) {
    while (!flag) {}
    flag = 0;
    count++;
  }
}
)";

// USART1 receiving what the terminal types, one RXNE interrupt per byte.
const char *kUart = R"(#include "stm32f10x.h"
volatile uint32_t flag = 0;
volatile uint32_t byte = 0;
uint32_t count = 0;
uint32_t sum = 0;
void USART1_IRQHandler(void) {
  if (USART1->SR & USART_SR_RXNE) {
    byte = USART1->DR;
    flag = 1;
  }
}
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
  GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0xBu << 4) | (0x4u << 8);
  USART1->BRR = 72000000 / 9600;
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE | USART_CR1_RXNEIE;
  NVIC_EnableIRQ(USART1_IRQn);
  while (1) {
    while (!flag) {}
    flag = 0;
    count++;
    sum += byte;
  }
}
)";

const std::string kTyped = "hello, world";  // 12 bytes, about 1.04 ms each at 9600 baud

int64_t typedSum() {
  int64_t s = 0;
  for (unsigned char c : kTyped) s += c;
  return s;
}

// The events the board itself produced so far.
int64_t events(const Board &b, Stand stand) {
  if (stand == Stand::adc) return static_cast<AdcPeriph *>(b.periph(Periph::adc))->conversions;
  if (stand == Stand::uart) return static_cast<int64_t>(terminalOf(b) ? 0 : 0);
  return timOf(b, 3)->updates;
}

}  // namespace

TEST(IrqTiming, HeadlessFlagWaitCountsEveryInterrupt) {
  struct Case {
    const char *name;
    Stand stand;
    const char *code;
    int64_t ms;
    int64_t want;
  };
  const Case cases[] = {
      // The first update comes 1000 counts after the start, before the prescaler is
      // loaded (at the first update), then one every 1 ms.
      {"tim", Stand::leds, kTim, 20, 21},
      {"adc", Stand::adc, kAdc, 20, 975},
      {"uart", Stand::uart, kUart, 20, 12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SignalGen gen;
    Board board(gen, c.stand);
    Program program = compileC(c.code);
    Machine m(program, board);
    // The terminal types once the receiver is on.
    m.runUntil(kMs, int64_t{1} << 40);
    if (c.stand == Stand::uart) {
      ASSERT_NE(terminalOf(board), nullptr);
      terminalOf(board)->send(kTyped);
    }
    m.runUntil(c.ms * kMs + kMs / 2, int64_t{1} << 40);
    EXPECT_EQ(m.state, VmState::ready);
    EXPECT_EQ(m.global("count").value(), c.want);
    EXPECT_EQ(m.irqCount, c.want);
    if (c.stand == Stand::uart) EXPECT_EQ(m.global("sum").value(), typedSum());
    else EXPECT_EQ(events(board, c.stand), c.want);
  }
}

namespace {

struct Framed {
  SandboxSession s{nullptr};
  int64_t clock = 0;
  Framed(Stand stand, const char *code, int speed) {
    s.restore();
    s.setStand(stand, nullptr, false);
    s.edit(code);
    s.setSpeed(speed);
    s.run();
  }
  // One frame 16.7 ms after the last, as a 60 Hz display delivers them; the first
  // after Run counts 16 ms.
  void frame() {
    s.onTick(clock);
    clock += 16'700;
  }
  int64_t count() const { return s.machine->global("count").value(); }
};

}  // namespace

// At ×0.1 a frame is about 1.6 ms of board time, well inside the frame's budget: the
// machine reaches every frame's target and has counted every event before it.
TEST(IrqTiming, SandboxFramesCountEveryInterrupt) {
  for (Stand stand : {Stand::leds, Stand::adc}) {
    SCOPED_TRACE(std::string(standName(stand)));
    Framed f(stand, stand == Stand::adc ? kAdc : kTim, 0);
    for (int i = 0; i < 12; ++i) {
      f.frame();
      ASSERT_EQ(f.s.machine->state, VmState::ready);
      EXPECT_FALSE(f.s.lagging) << "frame " << i;
      EXPECT_EQ(f.count(), events(*f.s.board, stand)) << "frame " << i;
      EXPECT_EQ(f.s.machine->irqCount, f.count()) << "frame " << i;
    }
    // (16 + 16 + 10 × 16.7) ms × 0.1 = 19.9 ms of board time (the clock starts at 0,
    // which counts as a first frame twice).
    EXPECT_EQ(f.s.machine->cycles, 1'432'800);
    EXPECT_EQ(f.count(), stand == Stand::adc ? 946 : 20);
  }
  Framed u(Stand::uart, kUart, 0);
  u.frame();
  terminalOf(*u.s.board)->send(kTyped);
  for (int i = 0; i < 10; ++i) u.frame();
  EXPECT_EQ(u.count(), 12);
  EXPECT_EQ(u.s.machine->global("sum").value(), typedSum());
}

// At ×1 the spinning main loop spends the frame's budget before the frame's time, and
// still every event up to where the machine got has had its interrupt.
TEST(IrqTiming, SandboxFramesAtRealSpeedTakeManyInterruptsPerFrame) {
  Framed f(Stand::adc, kAdc, 3);
  int64_t before = 0;
  for (int i = 0; i < 4; ++i) {
    f.frame();
    const int64_t n = events(*f.s.board, Stand::adc);
    EXPECT_GE(f.count(), n - 1) << "frame " << i;
    EXPECT_LE(f.count(), n) << "frame " << i;
    EXPECT_GT(f.count() - before, 20) << "frame " << i;
    before = f.count();
  }
}
