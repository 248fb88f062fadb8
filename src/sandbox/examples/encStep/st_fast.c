// [[Резкий пуск: сразу 1600 шагов/с без разгона. Ротор не успевает за полем за первый шаг, отстаёт больше чем на два шага — и поле проскакивает: вал стоит и дрожит.||An abrupt start: 1600 steps/s straight away, no ramp. The rotor cannot keep up with the field within the first step, falls more than two steps behind and the field slips past: the shaft stands and shakes.]]
// [[Сравните с примером разгона: та же частота достигается плавно.||Compare with the ramp example: the same rate is reached smoothly.]]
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

int main(void) {
  SystemClock_Config();
  stepper_init();
  GPIOB->BSRR = GPIO_BSRR_BS0;      // [[DIR = 1||DIR = 1]]
  delay_ms(100);
  for (int i = 0; i < 400; i++) {
    step();
    steps++;
    delay_us(623);                  // [[625 мкс на шаг — 1600 Гц||625 µs a step: 1600 Hz]]
  }
  while (1) {
    delay_ms(100);
  }
}
