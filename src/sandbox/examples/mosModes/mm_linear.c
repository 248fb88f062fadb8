// [[Открытый ключ в линейном (омическом) режиме: Vgs 3,3 В, Vds 50 мВ, шкала 0,2 В||An on switch in the linear (ohmic) region: Vgs 3.3 V, Vds 50 mV, a 0.2 V axis]]
// [[Кривые у нуля — прямые: канал ведёт себя как резистор Rds ≈ 1/(K·(Vgs − Vth)) ≈ 28 мОм||Near zero the curves are straight lines: the channel acts as a resistor Rds ≈ 1/(K·(Vgs − Vth)) ≈ 28 mΩ]]
#include "stm32f10x.h"

int main(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;           // [[PA8 — выход push-pull 2 МГц: затвор||PA8 is a 2 MHz push-pull output: the gate]]
    GPIOA->BSRR = GPIO_BSRR_BS8;                        // [[3,3 В на затворе||3.3 V on the gate]]

    while (1) {
        __WFI();                                        // [[дальше смотрим панель: модель считает точку сама||from here on watch the panel: the model computes the point itself]]
    }
}
