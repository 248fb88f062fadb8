// [[Программный ШИМ 25 % на PA0: 100 проходов цикла по 10 мкс, первые 25 — единица||Software PWM at 25 % on PA0: 100 loop passes of 10 µs, the first 25 high]]
// [[Осциллограф: Duty ≈ 25 %, Vavg ≈ 0,8 В. Частота чуть ниже 1 кГц: сам цикл тоже тратит такты||Scope: Duty ≈ 25 %, Vavg ≈ 0.8 V. The frequency is a little under 1 kHz: the loop itself costs cycles too]]
#include "stm32f10x.h"

#define STEPS 100
#define DUTY  25

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x3u;           // [[PA0 — выход push-pull 50 МГц||PA0 is a 50 MHz push-pull output]]

    while (1) {
        for (int i = 0; i < STEPS; i++) {
            if (i < DUTY) GPIOA->BSRR = GPIO_BSRR_BS0;  // [[первая четверть периода — 1||the first quarter of the period is 1]]
            else GPIOA->BSRR = GPIO_BSRR_BR0;           // [[остальное — 0||the rest is 0]]
            delay_us(10);                               // [[10 мкс + время самого прохода||10 µs plus the pass itself]]
        }
    }
}
