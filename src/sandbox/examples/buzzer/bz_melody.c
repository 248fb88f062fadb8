// [[Мелодия из таблицы: частота и длительность каждой ноты, 0 Гц — пауза||A melody from a table: the frequency and length of every note, 0 Hz is a rest]]
// [[«Ода к радости»; i — номер ноты, журнал на панели показывает сыгранные ноты||"Ode to Joy"; i is the note number, the log in the panel shows the notes played]]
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

#define E4 330
#define F4 349
#define G4 392
#define D4 294
#define C4 262

const int melody[15] = {E4, E4, F4, G4, G4, F4, E4, D4, C4, C4, D4, E4, E4, D4, D4};
const int beats[15] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 1, 4}; // [[в восьмых, восьмая — 150 мс||in eighths, an eighth is 150 ms]]
int i = 0;

int main(void) {
    SystemClock_Config();
    bz_init();
    while (1) {
        for (i = 0; i < 15; i++) {
            tone(melody[i]);
            delay_ms(beats[i] * 150 - 20);
            tone(0);                        // [[20 мс тишины: две одинаковые ноты подряд не сливаются||20 ms of silence: two equal notes in a row do not merge]]
            delay_ms(20);
        }
        delay_ms(600);
    }
}
