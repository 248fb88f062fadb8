// [[Джиттер опроса: PB0 (генератор, 10 кГц) копируется на PA0, но в цикле есть ещё работа — проход длится около 2 мкс||Polling jitter: PB0 (the generator, 10 kHz) is copied to PA0, but the loop does other work too — a pass takes about 2 µs]]
// [[Послесвечение Infinite: запуск по CH1, а фронт CH2 размазан на ширину прохода — фронт входа приходит в случайный момент цикла||Infinite persistence: the trigger is on CH1 and the CH2 edge is smeared over one pass — the input edge arrives at a random point of the loop]]
#include "stm32f10x.h"

volatile uint32_t work = 0;

int main(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;           // [[PB0 — вход||PB0 is an input]]
    GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x3u;           // [[PA0 — выход 50 МГц||PA0 is a 50 MHz output]]

    while (1) {
        if (GPIOB->IDR & 1) GPIOA->BSRR = GPIO_BSRR_BS0;
        else GPIOA->BSRR = GPIO_BSRR_BR0;
        work = work * 3 + 1;                            // [[«полезная работа» удлиняет проход цикла||"useful work" makes the pass longer]]
        work ^= work >> 7;
    }
}
