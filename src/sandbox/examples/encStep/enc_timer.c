// [[Энкодер на TIM2: таймер сам считает переходы A и B и знает направление — программа только читает CNT.||An encoder on TIM2: the timer counts the A and B transitions itself and knows the direction; the program only reads CNT.]]
// [[Ручка крутится сама (30 об/мин); щёлкните её на панели назад — pos пойдёт вниз, dir станет −1.||The knob turns by itself (30 rpm); click it back in the panel and pos goes down, dir becomes −1.]]
#include "stm32f10x.h"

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

int pos = 0;                    // [[положение ручки в щелчках||the knob position in detents]]
int dir = 0;                    // [[1 — вперёд, −1 — назад (бит DIR в CR1)||1 forward, −1 back (the DIR bit of CR1)]]

int main(void) {
  SystemClock_Config();
  encoder_init();
  while (1) {
    pos = (int16_t)TIM2->CNT / 4;   // [[int16_t: поворот назад от нуля даёт отрицательное число||int16_t: turning back from zero gives a negative number]]
    dir = (TIM2->CR1 & TIM_CR1_DIR) ? -1 : 1;
    delay_ms(10);
  }
}
