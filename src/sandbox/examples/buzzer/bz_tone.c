// [[Пассивный пьезо на PA8: TIM1 считает 1 МГц, период ARR + 1 = 1000 мкс — тон 1 кГц, скважность 50 % — самый громкий||A passive piezo on PA8: TIM1 counts at 1 MHz, a period of ARR + 1 = 1000 µs gives 1 kHz, a 50 % duty is the loudest]]
// [[На панели — частота, нота, громкость и журнал сыгранных нот||The panel shows the frequency, the note, the loudness and the log of notes played]]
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
    tone(1000);
    while (1) {
        delay_ms(100);
    }
}
