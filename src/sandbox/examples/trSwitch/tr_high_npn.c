// [[Ключ в плюсе: P-MOSFET между 12 В и нагрузкой 12 Ом. Затвор подтянут к 12 В через 10 кОм, NPN-драйвер от PA8 притягивает его к земле||A high-side switch: a P-MOSFET between 12 V and a 12 Ω load. The gate is pulled up to 12 V through 10 kΩ, an NPN driver on PA8 pulls it to ground]]
// [[PA8 = 1 — NPN открыт, затвор ≈ 0 В, Vgs ≈ −12 В: выход 12 В. PA8 = 0 — затвор 12 В, выход 0. Логика не инвертирована||PA8 = 1: the NPN is on, the gate is ≈ 0 V, Vgs ≈ −12 V: the output is 12 V. PA8 = 0: the gate is 12 V, the output 0. The logic is not inverted]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x3u;           // [[PA8 — выход push-pull 50 МГц||PA8 is a 50 MHz push-pull output]]

    while (1) {
        GPIOA->BSRR = GPIO_BSRR_BS8;                    // [[ключ открыт||the switch is on]]
        delay_us(500);                                  // [[нагрузка под 12 В||the load gets 12 V]]
        GPIOA->BSRR = GPIO_BSRR_BR8;                    // [[ключ закрыт||the switch is off]]
        delay_us(500);                                  // [[нагрузка обесточена||the load is off]]
    }
}
