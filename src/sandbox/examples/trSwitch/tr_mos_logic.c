// [[Логический N-MOSFET (Vth ≈ 1,5 В) через 100 Ом в затворе включает нагрузку 12 Ом от 12 В — ток 1 А прямо от PA8||A logic-level N-MOSFET (Vth ≈ 1.5 V) with 100 Ω in the gate switches a 12 Ω load from 12 V: 1 A straight from PA8]]
// [[Меандр 1 кГц от TIM1. CH1 — затвор (0 ↔ 3,3 В), CH2 — сток (12 В ↔ ≈ 0,03 В): ключ открыт полностью, потери мизерные||A 1 kHz square wave from TIM1. CH1 is the gate (0 ↔ 3.3 V), CH2 the drain (12 V ↔ ≈ 0.03 V): the switch is fully on, the losses are tiny]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();                               // [[72 МГц: TIM1 на APB2 считает на 72 МГц||72 MHz: TIM1 on APB2 counts at 72 MHz]]
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;

    // [[PA8 — TIM1_CH1: выход альтернативной функции push-pull, 50 МГц (0xB)||PA8 is TIM1_CH1: alternate-function push-pull output, 50 MHz (0xB)]]
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;

    TIM1->PSC = 72 - 1;                                 // [[1 МГц: один отсчёт — 1 мкс||1 MHz: one count is 1 µs]]
    TIM1->ARR = 1000 - 1;                               // [[период 1000 мкс = 1 кГц||a 1000 µs period = 1 kHz]]
    TIM1->CCR1 = 500;                                   // [[500 мкс открыт, 500 мкс закрыт||500 µs on, 500 µs off]]
    TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC1PE; // [[ШИМ режим 1 с предзагрузкой||PWM mode 1 with preload]]
    TIM1->CCER = TIM_CCER_CC1E;                         // [[выход канала 1 на ножку||channel 1 output onto the pin]]
    TIM1->BDTR = TIM_BDTR_MOE;                          // [[TIM1 — расширенный: без MOE выход молчит||TIM1 is advanced: without MOE the output stays off]]
    TIM1->EGR = TIM_EGR_UG;                             // [[загрузить PSC и CCR1 сразу||load PSC and CCR1 at once]]
    TIM1->CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;

    while (1) {
        __WFI();                                        // [[меандр идёт без участия процессора||the square wave runs without the core]]
    }
}
