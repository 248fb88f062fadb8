// [[Опрос против таймера: контакты ручки дребезжат, и опрос вывода A считает лишние фронты, а TIM2 в режиме энкодера на иголке делает +1 и −1 и остаётся верным.||Polling versus the timer: the knob's contacts bounce, so polling pin A counts extra edges, while TIM2 in encoder mode goes +1 and −1 on a spike and stays right.]]
// [[Сравните count и timer: ручка крутится сама, 30 об/мин, с дребезгом.||Compare count and timer: the knob turns by itself at 30 rpm, with bounce.]]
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

int count = 0;                  // [[щелчки по опросу фронтов A||detents by polling the A edges]]
int timer = 0;                  // [[щелчки по TIM2||detents by TIM2]]

int main(void) {
  SystemClock_Config();
  encoder_init();
  int prev = GPIOA->IDR & 1;
  while (1) {
    int a = GPIOA->IDR & 1;
    if (a && !prev) {             // [[фронт A: направление — по B||a rising A edge: B gives the direction]]
      if (GPIOA->IDR & 2) count--;
      else count++;
    }
    prev = a;
    timer = (int16_t)TIM2->CNT / 4;
  }
}
