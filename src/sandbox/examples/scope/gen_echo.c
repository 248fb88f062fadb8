// [[Повторитель опросом: PB0 (генератор, меандр 10 кГц) копируется на PA0 в бесконечном цикле, ядро на 8 МГц||A polling repeater: PB0 (the generator, a 10 kHz square wave) is copied to PA0 in an endless loop, the core at 8 MHz]]
// [[CH1 — вход PB0, CH2 — выход PA0: выход отстаёт на 1–2 мкс — столько длится проход цикла||CH1 is the input PB0, CH2 the output PA0: the output lags by 1–2 µs, the length of one loop pass]]
#include "stm32f10x.h"

int main(void) {
    // [[SystemClock_Config не вызываем: HSI 8 МГц, такт 125 нс||No SystemClock_Config: HSI at 8 MHz, 125 ns a cycle]]
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;           // [[PB0 — вход||PB0 is an input]]
    GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x3u;           // [[PA0 — выход 50 МГц||PA0 is a 50 MHz output]]

    while (1) {
        if (GPIOB->IDR & 1) GPIOA->BSRR = GPIO_BSRR_BS0; // [[вход 1 — выход 1||input 1, output 1]]
        else GPIOA->BSRR = GPIO_BSRR_BR0;               // [[вход 0 — выход 0||input 0, output 0]]
    }
}
