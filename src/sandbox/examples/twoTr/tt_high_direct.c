// [[Ошибка: база PNP на +12 В через 2,2 кОм прямо от PA8, без NPN-драйвера||Bug: the base of a +12 V PNP straight from PA8 through 2.2 kΩ, with no NPN driver]]
// [[Программа та же, что в tt_high, но нагрузка горит всегда: при PA8 = 0 и при 3,3 В на базе ≈ 11,2 В, Uэб ≈ 0,78 В. CH2 — база B2: она почти не двигается||The program is the same as in tt_high, but the load stays on: with PA8 at 0 and at 3.3 V the base sits at ≈ 11.2 V, Veb ≈ 0.78 V. CH2 is the base B2: it hardly moves]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x3u;           // [[PA8 — выход push-pull 50 МГц: база PNP через 2,2 кОм||PA8 is a 50 MHz push-pull output: the PNP base through 2.2 kΩ]]

    while (1) {
        GPIOA->BSRR = GPIO_BSRR_BS8;                    // [[3,3 В — для PNP на 12 В это всё равно «открыт»||3.3 V — for a 12 V PNP that still means on]]
        delay_us(1000);
        GPIOA->BSRR = GPIO_BSRR_BR8;                    // [[0 В — тем более открыт: выключить нечем||0 V — on all the more: nothing turns it off]]
        delay_us(1000);
    }
}
