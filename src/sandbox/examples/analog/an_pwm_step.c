// [[ШИМ-ЦАП и ступенька: каждые 20 мс скважность меняется 10 % ↔ 90 %, выход ходит 0,33 ↔ 2,97 В с τ = 1 мс||A PWM DAC and a step: every 20 ms the duty switches 10 % ↔ 90 %, the output moves 0.33 ↔ 2.97 V with τ = 1 ms]]
// [[До 1 % выход встаёт за ≈ 4,6τ. Пульсации на 10 % и на 90 % одинаковы: D·(1−D) симметрично||The output settles to 1 % in ≈ 4.6τ. The ripple at 10 % and at 90 % is the same: D·(1−D) is symmetric]]
#include "stm32f10x.h"

#define PERIOD_US 100                                   // [[ШИМ 10 кГц||10 kHz PWM]]
#define PERIODS   200                                   // [[200 периодов — 20 мс на каждой ступени||200 periods — 20 ms on each step]]

void pwm_for(int high_us, int periods) {
    for (int i = 0; i < periods; i++) {
        GPIOA->BSRR = GPIO_BSRR_BS8;
        delay_us(high_us);
        GPIOA->BSRR = GPIO_BSRR_BR8;
        delay_us(PERIOD_US - high_us);
    }
}

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x3u;           // [[PA8 — выход push-pull 50 МГц||PA8 is a 50 MHz push-pull output]]

    while (1) {
        pwm_for(10, PERIODS);                           // [[10 %: ≈ 0,33 В||10 %: ≈ 0.33 V]]
        pwm_for(90, PERIODS);                           // [[90 %: ≈ 2,97 В||90 %: ≈ 2.97 V]]
    }
}
