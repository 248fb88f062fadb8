// [[Ошибка: концы хода взяты от «широкого» привода — 500 и 2500 мкс, а стандартный ходит на 1000…2000||Error: the end points come from a "wide" servo — 500 and 2500 µs, while a standard one travels 1000…2000]]
// [[На концах вал в упоре: гудит, греется и тянет ток ≈ 0,65 А. Исправление: 1000 и 2000||At the ends the shaft is at its stop: it hums, heats and draws ≈ 0.65 A. The fix: 1000 and 2000]]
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
    servo_init(20000 - 1);
    while (1) {
        pulse = 500;                        // [[0°?||0°?]]
        TIM1->CCR1 = pulse;
        delay_ms(1000);
        pulse = 1500;                       // 90°
        TIM1->CCR1 = pulse;
        delay_ms(1000);
        pulse = 2500;                       // [[180°?||180°?]]
        TIM1->CCR1 = pulse;
        delay_ms(1000);
    }
}
