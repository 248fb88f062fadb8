// [[Меандр 1 кГц на PA0: TIM2, канал 1, ШИМ с заполнением 50 %. Процессор после настройки спит, сигнал делает таймер||A 1 kHz square wave on PA0: TIM2 channel 1, PWM at 50 % duty. After the setup the core sleeps, the timer makes the signal]]
// [[Осциллограф: CH1 на PA0, 500 мкс/дел. Измерения — Freq ≈ 1 кГц, Duty ≈ 50 %, Vpp ≈ 3,3 В||Scope: CH1 on PA0, 500 µs/div. The measurements read Freq ≈ 1 kHz, Duty ≈ 50 %, Vpp ≈ 3.3 V]]
// [[Поменяйте скорость вывода в CRL (0xB → 0xA или 0x9) и посмотрите на фронт при 50 нс/дел||Change the pin speed in CRL (0xB → 0xA or 0x9) and look at the edge at 50 ns/div]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();                               // [[72 МГц: TIM2 на APB1 ×2 тоже считает на 72 МГц||72 MHz: TIM2 on APB1 ×2 counts at 72 MHz as well]]
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;

    // [[PA0 — TIM2_CH1: выход альтернативной функции push-pull, 50 МГц (0xB)||PA0 is TIM2_CH1: alternate-function push-pull output, 50 MHz (0xB)]]
    GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0xBu;

    TIM2->PSC = 72 - 1;                                 // [[1 МГц: один отсчёт — 1 мкс||1 MHz: one count is 1 µs]]
    TIM2->ARR = 1000 - 1;                               // [[период 1000 мкс = 1 кГц||a 1000 µs period = 1 kHz]]
    TIM2->CCR1 = 500;                                   // [[500 мкс единицы — 50 %||500 µs high — 50 %]]
    TIM2->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC1PE; // [[ШИМ режим 1 с предзагрузкой||PWM mode 1 with preload]]
    TIM2->CCER = TIM_CCER_CC1E;                         // [[выход канала 1 на ножку||channel 1 output onto the pin]]
    TIM2->EGR = TIM_EGR_UG;                             // [[загрузить PSC и CCR1 сразу||load PSC and CCR1 at once]]
    TIM2->CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;

    while (1) {
        __WFI();                                        // [[меандр идёт без участия процессора||the square wave runs without the core]]
    }
}
