// [[Микрошаг: 100 полных шагов в секунду. На ×1 скорость на графике пилит — вал прыгает от шага к шагу; переключите драйвер на ×8 на панели и поставьте MICRO 8.||Microstepping: 100 full steps a second. At ×1 the speed plot saws, the shaft jumping from step to step; switch the driver to ×8 in the panel and set MICRO 8.]]
// [[MICRO — как выставлено на драйвере: 1, 2 или 8 импульсов на полный шаг.||MICRO is what the driver is set to: 1, 2 or 8 pulses a full step.]]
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

#define MICRO 1

int steps = 0;                  // [[выданные импульсы STEP||STEP pulses given]]

int main(void) {
  SystemClock_Config();
  stepper_init();
  GPIOB->BSRR = GPIO_BSRR_BS0;
  while (1) {
    step();
    steps++;
    delay_us(10000 / MICRO - 2);
  }
}
