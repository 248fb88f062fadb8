// [[Ошибка: затвор P-MOSFET на 12 В прямо на PA8. Вывод даёт только 0 или 3,3 В, а исток сидит на 12 В||Bug: the gate of a 12 V P-MOSFET straight on PA8. The pin gives only 0 or 3.3 V while the source sits at 12 V]]
// [[Vgs = −12 В или −8,7 В — транзистор открыт всегда, выход не выключается. Нужен NPN-драйвер (или другой сдвиг уровня до 12 В)||Vgs = −12 V or −8.7 V: the transistor is always on, the output never turns off. It needs an NPN driver (or a level shifter to 12 V)]]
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
