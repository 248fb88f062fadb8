// [[Сирена: частота плавно ходит от 600 до 1400 Гц и обратно, шаг 10 Гц каждые 5 мс||A siren: the frequency sweeps from 600 to 1400 Hz and back, 10 Hz steps every 5 ms]]
// [[f — текущая частота; нот в журнале нет — тон нигде не держится 20 мс||f is the present frequency; the log stays empty — the tone never holds for 20 ms]]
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

int f = 600;

int main(void) {
    SystemClock_Config();
    bz_init();
    int step = 10;
    while (1) {
        tone(f);
        delay_ms(5);
        f += step;
        if (f >= 1400 || f <= 600) step = -step; // [[разворот на краях||turn at the ends]]
    }
}
