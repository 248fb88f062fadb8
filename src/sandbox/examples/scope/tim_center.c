// [[Выравнивание по центру: TIM2 считает 0 → 1000 → 0, период 2·ARR = 2000 тактов = 27,8 мкс (36 кГц)||Centre-aligned PWM: TIM2 counts 0 → 1000 → 0, a period of 2·ARR = 2000 cycles = 27.8 µs (36 kHz)]]
// [[CH1 — PA0 (25 %, 6,9 мкс), CH2 — PA1 (50 %, 13,9 мкс): оба импульса симметричны вокруг нуля счётчика и имеют общую середину||CH1 is PA0 (25 %, 6.9 µs), CH2 is PA1 (50 %, 13.9 µs): both pulses are symmetric around counter zero and share a middle]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
    GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0xBBu;         // [[PA0, PA1 — выходы TIM2_CH1, TIM2_CH2||PA0, PA1 are the TIM2_CH1, TIM2_CH2 outputs]]

    TIM2->PSC = 0;                                      // [[72 МГц без деления||72 MHz undivided]]
    TIM2->ARR = 1000;
    TIM2->CCR1 = 250;                                   // [[1, пока CNT < 250 — на подъёме и на спуске: 500 тактов||1 while CNT < 250, counting up and down: 500 cycles]]
    TIM2->CCR2 = 500;                                   // [[1000 тактов — половина периода||1000 cycles, half the period]]
    TIM2->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC2M_2 | TIM_CCMR1_OC2M_1; // [[оба — ШИМ режим 1||both in PWM mode 1]]
    TIM2->CCER = TIM_CCER_CC1E | TIM_CCER_CC2E;
    TIM2->EGR = TIM_EGR_UG;
    TIM2->CR1 = TIM_CR1_CMS_0 | TIM_CR1_CEN;            // [[CMS = 01: счёт вверх-вниз||CMS = 01: counting up and down]]

    while (1) {
        __WFI();
    }
}
