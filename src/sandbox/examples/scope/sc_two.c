// [[Два канала TIM2: PA0 поднимается в начале периода, PA1 — на 250 мкс позже; период 1 мс||Two TIM2 channels: PA0 rises at the start of the period, PA1 250 µs later; the period is 1 ms]]
// [[Курсоры осциллографа: поставьте A на фронт CH1, B на фронт CH2 — Δt ≈ 250 мкс||Scope cursors: put A on the CH1 edge, B on the CH2 edge — Δt ≈ 250 µs]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
    GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0xBBu;         // [[PA0 и PA1 — выходы TIM2_CH1 и TIM2_CH2||PA0 and PA1 are the TIM2_CH1 and TIM2_CH2 outputs]]

    TIM2->PSC = 72 - 1;                                 // [[1 мкс на отсчёт||1 µs a count]]
    TIM2->ARR = 1000 - 1;
    TIM2->CCR1 = 500;                                   // [[CH1: 1 на отсчётах 0…499||CH1: high on counts 0…499]]
    TIM2->CCR2 = 250;                                   // [[CH2: 1 с отсчёта 250 до конца периода||CH2: high from count 250 to the end of the period]]
    TIM2->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1   // [[CH1 — ШИМ режим 1||CH1 in PWM mode 1]]
                | TIM_CCMR1_OC2M_2 | TIM_CCMR1_OC2M_1 | TIM_CCMR1_OC2M_0; // [[CH2 — ШИМ режим 2 (инверсный)||CH2 in PWM mode 2 (inverted)]]
    TIM2->CCER = TIM_CCER_CC1E | TIM_CCER_CC2E;
    TIM2->EGR = TIM_EGR_UG;
    TIM2->CR1 = TIM_CR1_CEN;

    while (1) {
        __WFI();
    }
}
