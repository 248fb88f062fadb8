// [[Разгон и торможение на TIM1: каждый импульс STEP — событие обновления, а в его прерывании ARR (период в мкс) пересчитывается по c = c − 2c / (4n + 1) — ускорение 10 000 шагов/с².||A ramp up and down on TIM1: each STEP pulse is an update event, and its interrupt recomputes ARR (the period in µs) by c = c − 2c / (4n + 1): an acceleration of 10 000 steps/s².]]
// [[2000 шагов: разгон до 1600 шагов/с, ход, торможение столько же шагов, сколько длился разгон; пауза — и обратно.||2000 steps: up to 1600 steps/s, a run, braking for as many steps as the ramp took; a pause, and back.]]
#include "stm32f10x.h"

#define TOTAL 2000              // [[шагов за проход||steps a run]]
#define CMIN 625                // [[мкс: 1600 шагов/с||µs: 1600 steps/s]]
#define C0 9560                 // [[первый период: 0,676 · √(2 / 10 000) с||the first period: 0.676 · √(2 / 10 000) s]]

volatile int n = 0;             // [[шагов разгона||ramp steps]]
volatile int c = C0;            // [[текущий период, мкс||the present period, µs]]
volatile int done = 0;          // [[начатых импульсов||pulses started]]

void TIM1_UP_IRQHandler(void) {
  TIM1->SR = 0;
  done++;
  if (done > TOTAL) {           // [[последний импульс закончился — стоп||the last pulse is over: stop]]
    TIM1->CR1 = 0;
    return;
  }
  if (done == TOTAL) {          // [[начался последний импульс: со следующего обновления CCR1 = 0||the last pulse has begun: CCR1 = 0 from the next update]]
    TIM1->CCR1 = 0;
    return;
  }
  int left = TOTAL - done;
  if (left <= n) {              // [[тормозим столько же шагов, сколько разгонялись||brake for as many steps as the ramp took]]
    c = c + 2 * c / (4 * n - 1);
    n--;
  } else if (c > CMIN) {
    n++;
    c = c - 2 * c / (4 * n + 1);
    if (c < CMIN) c = CMIN;
  }
  TIM1->ARR = c - 1;
}

void run(void) {
  n = 0;
  c = C0;
  done = 1;                     // [[первый импульс идёт сразу после UG||the first pulse comes right after UG]]
  TIM1->ARR = C0 - 1;
  TIM1->CCR1 = 2;               // [[импульс 2 мкс||a 2 µs pulse]]
  TIM1->EGR = TIM_EGR_UG;       // [[загрузить PSC и CCR1||load PSC and CCR1]]
  TIM1->SR = 0;
  TIM1->DIER = TIM_DIER_UIE;
  TIM1->CR1 = TIM_CR1_CEN;
}

int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN | RCC_APB2ENR_TIM1EN;
  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;   // [[PA8 — TIM1_CH1 (STEP), AF push-pull||PA8: TIM1_CH1 (STEP), AF push-pull]]
  GPIOB->CRL = (GPIOB->CRL & ~0xFFu) | 0x22u; // [[PB0 — DIR, PB1 — EN||PB0: DIR, PB1: EN]]
  GPIOB->BSRR = GPIO_BSRR_BR1;
  TIM1->PSC = 71;                             // [[1 МГц: отсчёт — 1 мкс||1 MHz: a count is 1 µs]]
  TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC1PE;
  TIM1->CCER = TIM_CCER_CC1E;
  TIM1->BDTR = TIM_BDTR_MOE;
  NVIC_EnableIRQ(TIM1_UP_IRQn);
  while (1) {
    GPIOB->BSRR = GPIO_BSRR_BS0;    // [[вперёд||forward]]
    run();
    while (TIM1->CR1 & TIM_CR1_CEN) delay_ms(1);  // [[импульсы идут сами, по прерываниям||the pulses run by themselves, on interrupts]]
    delay_ms(300);
    GPIOB->BSRR = GPIO_BSRR_BR0;    // [[назад||back]]
    run();
    while (TIM1->CR1 & TIM_CR1_CEN) delay_ms(1);
    delay_ms(300);
  }
}
