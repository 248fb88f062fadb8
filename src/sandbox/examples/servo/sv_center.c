// [[Сервопривод на TIM1: 50 Гц (период 20 мс) и импульс 1,5 мс — вал в середине хода, 90°||A servo on TIM1: 50 Hz (a 20 ms period) and a 1.5 ms pulse — the shaft in the middle of its travel, 90°]]
// [[Поменяйте pulse (1000…2000) — вал поворачивается со скоростью 60° за 0,1 с; на панели угол, импульс, период и ток||Change pulse (1000…2000) — the shaft turns at 60° per 0.1 s; the panel shows the angle, pulse, period and current]]
#include "stm32f10x.h"

int pulse = 1500;                           // [[ширина импульса, мкс: 1000 — 0°, 1500 — 90°, 2000 — 180°||the pulse width in µs: 1000 is 0°, 1500 is 90°, 2000 is 180°]]

// [[TIM1 CH1 на PA8 (AF push-pull, 0xB): PSC = 71 — отсчёт 1 мкс, период ARR + 1 мкс, ШИМ 1 с предзагрузкой, MOE||TIM1 CH1 on PA8 (AF push-pull, 0xB): PSC = 71 gives 1 µs counts, the period is ARR + 1 µs, PWM mode 1 with preload, MOE]]
void servo_init(int arr) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;
    TIM1->PSC = 71;
    TIM1->ARR = arr;
    TIM1->CCR1 = pulse;
    TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC1PE;
    TIM1->CCER = TIM_CCER_CC1E;
    TIM1->BDTR = TIM_BDTR_MOE;              // [[TIM1 — расширенный таймер: без MOE выход молчит||TIM1 is an advanced timer: without MOE the output is silent]]
    TIM1->EGR = TIM_EGR_UG;                 // [[загрузить PSC и ARR сразу||load PSC and ARR at once]]
    TIM1->CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;
}

int main(void) {
    SystemClock_Config();
    servo_init(20000 - 1);                  // [[20 000 мкс — 50 Гц||20,000 µs — 50 Hz]]
    while (1) {
        TIM1->CCR1 = pulse;                 // [[новая ширина — со следующего периода||a new width takes effect from the next period]]
        delay_ms(20);
    }
}
