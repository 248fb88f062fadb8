// [[ШИМ-ЦАП: программный ШИМ 10 кГц, 25 % на PA8, за ним RC-фильтр 10 кОм / 100 нФ (τ = 1 мс)||A PWM DAC: software PWM at 10 kHz, 25 % on PA8, followed by an RC filter of 10 kΩ / 100 nF (τ = 1 ms)]]
// [[CH1 — PA8, CH2 — выход фильтра (20 мВ/дел): среднее ≈ 0,83 В = D·3,3 В и пила ≈ 60 мВ. Панель сравнивает её с оценкой||CH1 is PA8, CH2 the filter output (20 mV/div): an average of ≈ 0.83 V = D·3.3 V and a ≈ 60 mV sawtooth. The panel compares it with the estimate]]
#include "stm32f10x.h"

#define PERIOD_US 100                                   // [[период ШИМ 100 мкс — 10 кГц||a 100 µs PWM period — 10 kHz]]
#define HIGH_US   25                                    // [[25 % периода — единица||25 % of the period is high]]

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x3u;           // [[PA8 — выход push-pull 50 МГц||PA8 is a 50 MHz push-pull output]]

    while (1) {
        GPIOA->BSRR = GPIO_BSRR_BS8;                    // [[PA8 = 1 одной записью, без чтения ODR||PA8 = 1 in one write, no ODR read]]
        delay_us(HIGH_US);
        GPIOA->BSRR = GPIO_BSRR_BR8;                    // [[PA8 = 0||PA8 = 0]]
        delay_us(PERIOD_US - HIGH_US);                  // [[остаток периода; такты цикла добавят чуть-чуть||the rest of the period; the loop adds a little]]
    }
}
