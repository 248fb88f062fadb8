// [[Тот же мотор, ШИМ 10 кГц: пульсации тока вдесятеро меньше, и мотор пищит тише||The same motor at 10 kHz PWM: the current ripple is ten times smaller and the motor whines less]]
// [[Но каждый фронт стока длится единицы мкс (затвор 1 кОм), и фронтов вдесятеро больше: потери переключения растут||But every drain edge takes microseconds (a 1 kΩ gate resistor), and there are ten times more edges: the switching losses grow]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();                               // [[72 МГц: TIM1 на APB2 считает на 72 МГц||72 MHz: TIM1 on APB2 counts at 72 MHz]]
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;

    // [[PA8 — TIM1_CH1: выход альтернативной функции push-pull, 50 МГц (0xB)||PA8 is TIM1_CH1: alternate-function push-pull output, 50 MHz (0xB)]]
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;

    TIM1->PSC = 0;                                      // [[72 МГц без деления||72 MHz undivided]]
    TIM1->ARR = 7200 - 1;                               // [[7200 тактов = 100 мкс = 10 кГц||7200 cycles = 100 µs = 10 kHz]]
    TIM1->CCR1 = 3600;                                  // [[заполнение 50 %||50 % duty]]
    TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC1PE; // [[ШИМ режим 1 с предзагрузкой||PWM mode 1 with preload]]
    TIM1->CCER = TIM_CCER_CC1E;                         // [[выход канала 1 на ножку||channel 1 output onto the pin]]
    TIM1->BDTR = TIM_BDTR_MOE;                          // [[TIM1 — расширенный: без MOE выход молчит||TIM1 is advanced: without MOE the output stays off]]
    TIM1->EGR = TIM_EGR_UG;                             // [[загрузить PSC и CCR1 сразу||load PSC and CCR1 at once]]
    TIM1->CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;

    while (1) {
        __WFI();                                        // [[ШИМ идёт без участия процессора||the PWM runs without the core]]
    }
}
