// [[Ошибка: обычный MOSFET с порогом ≈ 3 В (полностью открыт от 10 В) от вывода 3,3 В. Перенапряжение затвора всего ≈ 0,3 В||Bug: a standard MOSFET with a ≈ 3 V threshold (fully on at 10 V) driven from a 3.3 V pin. The gate overdrive is only ≈ 0.3 V]]
// [[Сток опускается лишь до ≈ 7,5 В: ключ полуоткрыт и греется ваттами. Нужен логический MOSFET или драйвер затвора на 10–12 В||The drain only gets down to ≈ 7.5 V: the switch is half-open and burns watts. Use a logic-level MOSFET or a 10–12 V gate driver]]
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
