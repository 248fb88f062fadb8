// [[Линия нагрузки: сток питается от 12 В через 12 Ом, рабочая точка — пересечение с кривой при Vgs||A load line: the drain is fed from 12 V through 12 Ω; the operating point is where it meets the curve at Vgs]]
// [[Обычный МОП при 3,3 В застревает в насыщении: Vds ≈ 7,4 В и ≈ 2,8 Вт на корпусе. При Vgs 10 В точка уходит к нулю||A standard MOSFET at 3.3 V gets stuck in saturation: Vds ≈ 7.4 V and ≈ 2.8 W in the package. At Vgs 10 V the point moves to zero]]
#include "stm32f10x.h"

int main(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;           // [[PA8 — выход push-pull 2 МГц: затвор||PA8 is a 2 MHz push-pull output: the gate]]
    GPIOA->BSRR = GPIO_BSRR_BS8;                        // [[затвор 3,3 В||the gate at 3.3 V]]

    while (1) {
        __WFI();                                        // [[дальше смотрим панель: модель считает точку сама||from here on watch the panel: the model computes the point itself]]
    }
}
