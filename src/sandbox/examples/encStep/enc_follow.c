// [[Вал следует за ручкой: щелчок ручки — 10 полных шагов (18°). Пока вал не догнал ручку, программа шлёт импульсы STEP в нужную сторону.||The shaft follows the knob: one detent is 10 full steps (18°). Until the shaft has caught up, the program sends STEP pulses the right way.]]
// [[Ручка крутится сама, 15 об/мин; щёлкайте её на панели в обе стороны.||The knob turns by itself at 15 rpm; click it both ways in the panel.]]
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

// [[PA0, PA1 — контакты A и B ручки, входы с подтяжкой вверх; TIM2 в режиме энкодера (SMS = 011) считает оба фронта A и B: 4 отсчёта на щелчок||PA0, PA1: the knob's A and B contacts, inputs with pull-ups; TIM2 in encoder mode (SMS = 011) counts both edges of A and B: 4 counts a detent]]
void encoder_init(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0x88u;
  GPIOA->BSRR = GPIO_BSRR_BS0 | GPIO_BSRR_BS1;
  TIM2->CCMR1 = TIM_CCMR1_CC1S_0 | TIM_CCMR1_CC2S_0;
  TIM2->SMCR = TIM_SMCR_SMS_1 | TIM_SMCR_SMS_0;
  TIM2->ARR = 0xFFFF;
  TIM2->CNT = 0;
  TIM2->CR1 = TIM_CR1_CEN;
}

int target = 0;                 // [[куда надо, полных шагов||where to go, full steps]]
int pos = 0;                    // [[где вал, полных шагов||where the shaft is, full steps]]

int main(void) {
  SystemClock_Config();
  stepper_init();
  encoder_init();
  while (1) {
    target = (int16_t)TIM2->CNT / 4 * 10;
    if (pos < target) {
      GPIOB->BSRR = GPIO_BSRR_BS0;  // [[DIR = 1 — вперёд||DIR = 1: forward]]
      step();
      pos++;
      delay_us(2000);               // [[500 шаг/с — вал трогается без разгона||500 steps/s: the shaft starts without a ramp]]
    } else if (pos > target) {
      GPIOB->BSRR = GPIO_BSRR_BR0;
      step();
      pos--;
      delay_us(2000);
    }
  }
}
