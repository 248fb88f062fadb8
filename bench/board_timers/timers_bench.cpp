// Simulated time per wall time for the timer and ADC programs that matter most: PWM with
// an update interrupt while the core sleeps, ADC + DMA circular sampling at the shortest
// sample time while the core sleeps, and a polling ADC program in instructions per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "../common/board_session.h"
#include "board/machine.h"
#include "sandbox/examples/examples.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

// TIM2: PWM on CH1 (PA0, 25 %) and CH2 (PA1, 75 %) at 10 kHz with the update interrupt.
const char *kPwmIrq = R"(#include "stm32f10x.h"
volatile uint32_t ticks = 0;
void TIM2_IRQHandler(void) {
  TIM2->SR = ~TIM_SR_UIF;
  ticks++;
}
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0xBBu;
  TIM2->PSC = 0;
  TIM2->ARR = 7199;
  TIM2->CCR1 = 1800;
  TIM2->CCR2 = 5400;
  TIM2->CCMR1 = (6 << 4) | (6 << 12) | TIM_CCMR1_OC1PE | TIM_CCMR1_OC2PE;
  TIM2->CCER = TIM_CCER_CC1E | TIM_CCER_CC2E;
  TIM2->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM2_IRQn);
  TIM2->CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;
  while (1) __WFI();
}
)";

// ADC1 channel 0 at 1.5 cycles and 12 MHz (84 ticks a conversion), continuous, DMA1
// channel 1 circular into 64 elements with half and full interrupts.
const char *kAdcDma = R"(#include "stm32f10x.h"
#define N 64
volatile uint16_t buf[N];
volatile uint32_t halves = 0;
void DMA1_Channel1_IRQHandler(void) {
  DMA1->IFCR = DMA_IFCR_CGIF1;
  halves++;
}
int main(void) {
  SystemClock_Config();
  RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6;
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_ADC1EN;
  RCC->AHBENR |= RCC_AHBENR_DMA1EN;
  GPIOA->CRL &= ~0xFu;
  DMA1_Channel1->CPAR = (uint32_t)&ADC1->DR;
  DMA1_Channel1->CMAR = (uint32_t)buf;
  DMA1_Channel1->CNDTR = N;
  DMA1_Channel1->CCR = DMA_CCR1_MINC | DMA_CCR1_CIRC | DMA_CCR1_PSIZE_0 | DMA_CCR1_MSIZE_0
                     | DMA_CCR1_HTIE | DMA_CCR1_TCIE | DMA_CCR1_EN;
  NVIC_EnableIRQ(DMA1_Channel1_IRQn);
  ADC1->SMPR2 = 0;
  ADC1->SQR3 = 0;
  ADC1->CR2 = ADC_CR2_ADON | ADC_CR2_CONT | ADC_CR2_DMA;
  delay_us(10);
  ADC1->CR2 |= ADC_CR2_CAL;
  while (ADC1->CR2 & ADC_CR2_CAL) {}
  ADC1->CR2 |= ADC_CR2_ADON;
  while (1) __WFI();
}
)";

using Session = bench_common::BoardSession;

struct Figure {
  double rate = 0;          // simulated ms per wall ms
  double instrPerSec = 0;   // instructions per wall second
};
std::map<std::string, Figure> gFigures;

// Frames of 1/60 s of simulated time with the sandbox's budget of 150,000 instructions.
void simRate(benchmark::State &state, const std::string &name, std::string_view src, Stand stand, bool capture) {
  Session s(src, stand, capture);
  int64_t t = 0, instr = 0;
  const int64_t frame = 72'000'000 / 60;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t += frame;
    instr += s.machine.runUntil(t, 150'000);
    if (s.machine.cycles < t) t = s.machine.cycles;
    if (s.machine.state == VmState::error) {
      state.SkipWithError("the program failed");
      return;
    }
  }
  double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  double simMs = static_cast<double>(s.machine.cycles) / 72'000.0;
  state.counters["sim_ms/wall_ms"] = benchmark::Counter(simMs / 1000.0, benchmark::Counter::kIsRate);
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instr), benchmark::Counter::kIsRate);
  if (wallMs > 0) gFigures[name] = {simMs / wallMs, static_cast<double>(instr) / wallMs * 1000};
}

void BM_Tim2PwmIrqWfi(benchmark::State &state) {
  simRate(state, "TIM2 PWM x2 + 10 kHz IRQ, WFI", kPwmIrq, Stand::leds, false);
}
BENCHMARK(BM_Tim2PwmIrqWfi)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// The same with pin capture, as on the scope stands: both PWM pins logged.
void BM_Tim2PwmIrqWfiCaptured(benchmark::State &state) {
  simRate(state, "  the same with pin capture", kPwmIrq, Stand::scope, true);
}
BENCHMARK(BM_Tim2PwmIrqWfiCaptured)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_AdcDmaCircularWfi(benchmark::State &state) {
  simRate(state, "ADC 1.5 cyc + DMA circular, WFI", kAdcDma, Stand::adc, false);
}
BENCHMARK(BM_AdcDmaCircularWfi)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// A program that busy-polls EOC and TXE: bound by the instruction rate.
void BM_AdcSinglePolling(benchmark::State &state) {
  simRate(state, "adc_single (polls EOC and TXE)", findExample("adc_single")->code(false), Stand::adc, false);
}
BENCHMARK(BM_AdcSinglePolling)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!gFigures.empty()) {
    std::printf("\nSimulated ms per wall ms (target above 10, the sandbox's top speed), frames of 1/60 s:\n");
    for (auto &[name, f] : gFigures)
      std::printf("  %-34s %8.3g x real time   %10.3g instructions/s\n", name.c_str(), f.rate, f.instrPerSec);
  }
  return 0;
}
