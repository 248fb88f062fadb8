// [[Мотор постоянного тока через MOSFET, ШИМ 1 кГц с заполнением 50 % от TIM1, резистор затвора 1 кОм, обратный диод на моторе||A DC motor through a MOSFET, 1 kHz PWM at 50 % from TIM1, a 1 kΩ gate resistor, a flyback diode across the motor]]
// [[CH1 — ток мотора: пила, в паузах ток течёт через диод. Скорость — среднее напряжение: примерно половина от 12 В||CH1 is the motor current: a sawtooth, in the pauses the current flows through the diode. The speed follows the mean voltage: about half of 12 V]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();                               // [[72 МГц: TIM1 на APB2 считает на 72 МГц||72 MHz: TIM1 on APB2 counts at 72 MHz]]
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;

    // [[PA8 — TIM1_CH1: выход альтернативной функции push-pull, 50 МГц (0xB)||PA8 is TIM1_CH1: alternate-function push-pull output, 50 MHz (0xB)]]
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;

    TIM1->PSC = 72 - 1;                                 // [[1 МГц: один отсчёт — 1 мкс||1 MHz: one count is 1 µs]]
    TIM1->ARR = 1000 - 1;                               // [[период 1 мс = 1 кГц||a 1 ms period = 1 kHz]]
    TIM1->CCR1 = 500;                                   // [[заполнение 50 %||50 % duty]]
    TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC1PE; // [[ШИМ режим 1 с предзагрузкой||PWM mode 1 with preload]]
    TIM1->CCER = TIM_CCER_CC1E;                         // [[выход канала 1 на ножку||channel 1 output onto the pin]]
    TIM1->BDTR = TIM_BDTR_MOE;                          // [[TIM1 — расширенный: без MOE выход молчит||TIM1 is advanced: without MOE the output stays off]]
    TIM1->EGR = TIM_EGR_UG;                             // [[загрузить PSC и CCR1 сразу||load PSC and CCR1 at once]]
    TIM1->CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;

    while (1) {
        __WFI();                                        // [[ШИМ идёт без участия процессора||the PWM runs without the core]]
    }
}
