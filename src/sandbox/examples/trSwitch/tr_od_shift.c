// [[Сдвиг уровня 3,3 → 5 В: PA8 открывает маленький N-MOSFET, сток подтянут к 5 В через 10 кОм и идёт на 5-вольтовый вход (100 пФ)||A 3.3 → 5 V level shift: PA8 drives a small N-MOSFET whose drain is pulled up to 5 V through 10 kΩ and feeds a 5 V input (100 pF)]]
// [[Меандр 10 кГц от TIM1. Выход инвертирован: спад быстрый (ключ), подъём — RC от подтяжки и ёмкости входа||A 10 kHz square wave from TIM1. The output is inverted: the fall is fast (the switch), the rise is the RC of the pull-up and the input capacitance]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();                               // [[72 МГц: TIM1 на APB2 считает на 72 МГц||72 MHz: TIM1 on APB2 counts at 72 MHz]]
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;

    // [[PA8 — TIM1_CH1: выход альтернативной функции push-pull, 50 МГц (0xB)||PA8 is TIM1_CH1: alternate-function push-pull output, 50 MHz (0xB)]]
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;

    TIM1->PSC = 0;                                      // [[72 МГц без деления||72 MHz undivided]]
    TIM1->ARR = 7200 - 1;                               // [[7200 тактов = 100 мкс = 10 кГц||7200 cycles = 100 µs = 10 kHz]]
    TIM1->CCR1 = 3600;                                  // [[половина периода — 50 мкс||half a period is 50 µs]]
    TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC1PE; // [[ШИМ режим 1 с предзагрузкой||PWM mode 1 with preload]]
    TIM1->CCER = TIM_CCER_CC1E;                         // [[выход канала 1 на ножку||channel 1 output onto the pin]]
    TIM1->BDTR = TIM_BDTR_MOE;                          // [[TIM1 — расширенный: без MOE выход молчит||TIM1 is advanced: without MOE the output stays off]]
    TIM1->EGR = TIM_EGR_UG;                             // [[загрузить PSC и CCR1 сразу||load PSC and CCR1 at once]]
    TIM1->CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;

    while (1) {
        __WFI();                                        // [[меандр идёт без участия процессора||the square wave runs without the core]]
    }
}
