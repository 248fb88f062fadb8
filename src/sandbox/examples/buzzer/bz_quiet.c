// [[Ошибка: CCR1 = 50 при ARR = 999 — скважность 5 %: тон 1 кГц есть, но тихий||Error: CCR1 = 50 with ARR = 999 — a 5 % duty: the 1 kHz tone is there, but quiet]]
// [[Громкость пьезо ∝ sin(π·D): при 5 % — 0,16 от наибольшей; наибольшая при 50 %||The piezo loudness is ∝ sin(π·D): 0.16 of the largest at 5 %; the largest at 50 %]]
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
    TIM1->ARR = 999;                        // [[1 кГц||1 kHz]]
    TIM1->CCR1 = 50;                        // [[ошибка: 5 % вместо 50 %||the mistake: 5 % instead of 50 %]]
    while (1) {
        delay_ms(100);
    }
}
