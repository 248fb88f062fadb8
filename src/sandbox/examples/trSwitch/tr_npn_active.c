// [[Ошибка: базовый резистор 100 кОм. Ток базы ≈ 26 мкА, β·Iб ≈ 2,6 мА — меньше, чем просит светодиод, и транзистор остаётся в активном режиме||Bug: a 100 kΩ base resistor. The base current is ≈ 26 µA, β·Ib ≈ 2.6 mA, less than the LED asks for, so the transistor stays in the active region]]
// [[На коллекторе ≈ 2,8 В вместо 0,05 В, светодиод тусклый, транзистор греется. Ключу нужен ток базы с запасом: Iб ≥ Iк / β × 2…5||The collector sits at ≈ 2.8 V instead of 0.05 V, the LED is dim and the transistor warms up. A switch needs base current to spare: Ib ≥ Ic / β × 2…5]]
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
