// [[ШИМ-ЦАП и синус: скважность 5…95 % по таблице из 32 точек, каждая на 8 периодов ШИМ — 256 × 100 мкс, синус ≈ 39 Гц||A PWM DAC and a sine: the duty follows a 32-point table from 5 to 95 %, each point for 8 PWM periods — 256 × 100 µs, a ≈ 39 Hz sine]]
// [[Фильтр из двух звеньев 10 кОм / 100 нФ: CH1 — после первого (синус с пилой), CH2 — после второго (гладкий синус, чуть меньше таблицы)||A two-section filter of 10 kΩ / 100 nF: CH1 is after the first (a sine with a sawtooth), CH2 after the second (a smooth sine, a little below the table)]]
#include "stm32f10x.h"

#define PERIOD_US 100                                   // [[ШИМ 10 кГц||10 kHz PWM]]
#define REPEAT    8                                     // [[периодов ШИМ на точку таблицы||PWM periods per table point]]

// [[Мкс единицы на период: 50 + 45·sin(2πk/32)||Microseconds high per period: 50 + 45·sin(2πk/32)]]
const uint8_t table[32] = {
    50, 59, 67, 75, 82, 87, 92, 94,
    95, 94, 92, 87, 82, 75, 67, 59,
    50, 41, 33, 25, 18, 13, 8, 6,
    5, 6, 8, 13, 18, 25, 33, 41
};

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x3u;           // [[PA8 — выход push-pull 50 МГц||PA8 is a 50 MHz push-pull output]]

    int k = 0;
    while (1) {
        int high = table[k];
        for (int i = 0; i < REPEAT; i++) {
            GPIOA->BSRR = GPIO_BSRR_BS8;
            delay_us(high);
            GPIOA->BSRR = GPIO_BSRR_BR8;
            delay_us(PERIOD_US - high);
        }
        k = (k + 1) & 31;                               // [[следующая точка, по кругу||the next point, round and round]]
    }
}
