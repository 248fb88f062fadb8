// [[Шаговый двигатель ногодрыгом: 200 шагов (оборот) на 400 Гц вперёд, пауза, столько же назад. DIR выставляется до первого импульса.||A stepper by bit-banging: 200 steps (one turn) forward at 400 Hz, a pause, as many back. DIR is set before the first pulse.]]
// [[Импульс STEP — 2 мкс, период — 2500 мкс.||A 2 µs STEP pulse, a 2500 µs period.]]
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

int steps = 0;                  // [[положение вала в шагах||the shaft position in steps]]

int main(void) {
  SystemClock_Config();
  stepper_init();
  while (1) {
    GPIOB->BSRR = GPIO_BSRR_BS0;    // [[DIR = 1 — вперёд||DIR = 1: forward]]
    for (int i = 0; i < 200; i++) {
      step();
      steps++;
      delay_us(2498);
    }
    delay_ms(300);
    GPIOB->BSRR = GPIO_BSRR_BR0;    // [[DIR = 0 — назад||DIR = 0: back]]
    for (int i = 0; i < 200; i++) {
      step();
      steps--;
      delay_us(2498);
    }
    delay_ms(300);
  }
}
