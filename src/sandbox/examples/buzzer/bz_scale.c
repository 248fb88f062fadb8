// [[Гамма до мажор от C4 до C5: по 280 мс на ноту и 20 мс тишины между нотами||The C major scale from C4 to C5: 280 ms per note and 20 ms of silence between the notes]]
// [[Частота задаётся периодом: ARR = 1 000 000 / f − 1; i — номер звучащей ноты||The period sets the pitch: ARR = 1,000,000 / f − 1; i is the note sounding]]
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

const int scale[8] = {262, 294, 330, 349, 392, 440, 494, 523}; // [[C4 D4 E4 F4 G4 A4 B4 C5, Гц||C4 D4 E4 F4 G4 A4 B4 C5, Hz]]
int i = 0;

int main(void) {
    SystemClock_Config();
    bz_init();
    while (1) {
        for (i = 0; i < 8; i++) {
            tone(scale[i]);
            delay_ms(280);
            tone(0);                        // [[пауза отделяет ноты в журнале||the gap keeps the notes apart in the log]]
            delay_ms(20);
        }
        delay_ms(500);
    }
}
