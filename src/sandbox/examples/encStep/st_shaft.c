// [[Энкодер на валу (400 отсчётов на оборот, 2 на полный шаг) заведён на TIM2: программа видит, сколько шагов вал сделал на самом деле.||The shaft encoder (400 counts a turn, 2 a full step) feeds TIM2: the program sees how many steps the shaft really made.]]
// [[Оборот на 400 шагов/с доходит целиком; затем оборот рывком на 1600 шагов/с — lost покажет потерянные шаги.||A turn at 400 steps/s arrives whole; then a turn with an abrupt 1600 steps/s, and lost shows the missed steps.]]
#include "stm32f10x.h"

// [[PA8 — STEP, PB0 — DIR, PB1 — EN драйвера (активный низкий): все три — выходы 2 МГц||PA8 is STEP, PB0 is DIR, PB1 is the driver's EN (active low): all three are 2 MHz outputs]]
void stepper_init(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;
  GPIOB->CRL = (GPIOB->CRL & ~0xFFu) | 0x22u;
  GPIOB->BSRR = GPIO_BSRR_BR1;  // [[EN = 0: драйвер включён, обмотки держат вал||EN = 0: the driver is on and the windings hold the shaft]]
}

// [[Один шаг: импульс STEP 2 мкс — драйверу нужно не меньше 1 мкс||One step: a 2 µs STEP pulse; the driver needs at least 1 µs]]
void step(void) {
  GPIOA->BSRR = GPIO_BSRR_BS8;
  delay_us(2);
  GPIOA->BSRR = GPIO_BSRR_BR8;
}

int steps = 0;                  // [[выданные импульсы STEP||STEP pulses given]]
int seen = 0;                   // [[шаги, которые насчитал энкодер вала||steps the shaft encoder counted]]
int lost = 0;                   // [[steps − seen]]

void shaft_init(void) {
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0x44u;   // [[PA0, PA1 — входы энкодера вала||PA0, PA1: the shaft encoder inputs]]
  TIM2->CCMR1 = TIM_CCMR1_CC1S_0 | TIM_CCMR1_CC2S_0;
  TIM2->SMCR = TIM_SMCR_SMS_1 | TIM_SMCR_SMS_0;
  TIM2->ARR = 0xFFFF;
  TIM2->CNT = 0;
  TIM2->CR1 = TIM_CR1_CEN;
}

void turn(int period_us) {
  for (int i = 0; i < 200; i++) {
    step();
    steps++;
    delay_us(period_us - 2);
  }
  delay_ms(100);                  // [[вал успокоился||the shaft has settled]]
  seen = (int16_t)TIM2->CNT / 2;
  lost = steps - seen;
}

int main(void) {
  SystemClock_Config();
  stepper_init();
  shaft_init();
  GPIOB->BSRR = GPIO_BSRR_BS0;
  delay_ms(50);
  turn(2500);                     // [[400 шагов/с||400 steps/s]]
  turn(625);                      // [[1600 шагов/с — без разгона||1600 steps/s with no ramp]]
  while (1) {
    delay_ms(100);
  }
}
