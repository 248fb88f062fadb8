// [[Иголка: на PA0 меандр 1 кГц, и раз в 50 периодов в середине нуля проскакивает импульс около 2 мкс||A glitch: PA0 carries a 1 kHz square wave, and once in 50 periods a pulse of about 2 µs slips into the middle of a low half]]
// [[Запуск по фронту иголку почти не показывает; запуск Pulse с +Width < 10 мкс ловит только её||An edge trigger hardly ever shows the glitch; a Pulse trigger with +Width < 10 µs catches only it]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x3u;           // [[PA0 — выход 50 МГц||PA0 is a 50 MHz output]]

    uint32_t n = 0;
    while (1) {
        GPIOA->BSRR = GPIO_BSRR_BS0;
        delay_us(500);
        GPIOA->BSRR = GPIO_BSRR_BR0;
        if (++n == 50) {                                // [[каждый 50-й период — с иголкой||every 50th period has the glitch]]
            n = 0;
            delay_us(249);
            GPIOA->BSRR = GPIO_BSRR_BS0;
            delay_us(2);                                // [[иголка ≈ 2 мкс||the glitch, ≈ 2 µs]]
            GPIOA->BSRR = GPIO_BSRR_BR0;
            delay_us(249);
        } else {
            delay_us(500);
        }
    }
}
