// [[Ключ в плюсе: PNP VT2 между +12 В и нагрузкой 100 Ом. R3 10 кОм держит его базу у +12 В, NPN VT1 от PA8 притягивает её вниз через 2,2 кОм||A high-side switch: PNP VT2 between +12 V and a 100 Ω load. R3 = 10 kΩ holds its base at +12 V, NPN VT1 on PA8 pulls it down through 2.2 kΩ]]
// [[PA8 = 1 — нагрузка под ≈ 11,9 В, ток ≈ 119 мА; PA8 = 0 — нагрузка обесточена. CH1 — PA8, CH2 — выход: логика прямая||PA8 = 1: the load gets ≈ 11.9 V, ≈ 119 mA; PA8 = 0: the load is off. CH1 is PA8, CH2 the output: the logic is direct]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x3u;           // [[PA8 — выход push-pull 50 МГц: база VT1 через 4,7 кОм||PA8 is a 50 MHz push-pull output: the VT1 base through 4.7 kΩ]]

    while (1) {
        GPIOA->BSRR = GPIO_BSRR_BS8;                    // [[VT1 открыт — нагрузка включена||VT1 on: the load is on]]
        delay_us(1000);
        GPIOA->BSRR = GPIO_BSRR_BR8;                    // [[VT1 заперт — нагрузка выключена||VT1 off: the load is off]]
        delay_us(1000);
    }
}
