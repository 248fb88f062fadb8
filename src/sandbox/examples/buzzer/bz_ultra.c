// [[Ошибка: ARR = 39 — ШИМ 25 кГц: выше слуха, пьезо молчит||Error: ARR = 39 — a 25 kHz PWM: above hearing, the piezo is silent]]
// [[Нота — это период: для A4 (440 Гц) нужен ARR = 2272||A note is a period: A4 (440 Hz) needs ARR = 2272]]
#include "stm32f10x.h"

// [[TIM1 CH1 на PA8 (AF push-pull, 0xB): счёт 1 МГц, ШИМ 1 с предзагрузкой, MOE||TIM1 CH1 on PA8 (AF push-pull, 0xB): a 1 MHz count, PWM mode 1 with preload, MOE]]
void bz_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;
    TIM1->PSC = 72 - 1;
    TIM1->ARR = 999;
    TIM1->CCR1 = 0;
    TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC1PE;
    TIM1->CCER = TIM_CCER_CC1E;
    TIM1->BDTR = TIM_BDTR_MOE;              // [[без MOE выход TIM1 молчит||without MOE the TIM1 output is silent]]
    TIM1->EGR = TIM_EGR_UG;
    TIM1->CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;
}

// [[Тон hz Гц меандром 50 %; 0 — тишина||A hz Hz tone as a 50 % square; 0 is silence]]
void tone(int hz) {
    if (hz == 0) {
        TIM1->CCR1 = 0;
        return;
    }
    TIM1->ARR = 1000000 / hz - 1;
    TIM1->CCR1 = 1000000 / hz / 2;
}

int main(void) {
    SystemClock_Config();
    bz_init();
    TIM1->ARR = 39;                         // [[ошибка: 1 МГц / 40 = 25 кГц||the mistake: 1 MHz / 40 = 25 kHz]]
    TIM1->CCR1 = 20;
    while (1) {
        delay_ms(100);
    }
}
