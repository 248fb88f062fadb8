// [[Активный зуммер: у него свой генератор 2,4 кГц, его включают уровнем — PA8 обычный выход push-pull||An active buzzer: it has its own 2.4 kHz generator and is switched by a level — PA8 as a plain push-pull output]]
// [[Гудок 200 мс, пауза 300 мс; ШИМ ему не нужен||A 200 ms beep, a 300 ms pause; it needs no PWM]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u; // [[PA8 — выход push-pull 2 МГц||PA8: push-pull output at 2 MHz]]
    while (1) {
        GPIOA->BSRR = GPIO_BSRR_BS8;        // [[«1» — звучит||"1" sounds]]
        delay_ms(200);
        GPIOA->BSRR = GPIO_BSRR_BR8;        // [[«0» — тишина||"0" is silence]]
        delay_ms(300);
    }
}
