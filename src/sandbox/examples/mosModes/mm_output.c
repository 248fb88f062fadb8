// [[Выходные характеристики логического МОП (Vth 1,5 В): ток стока от Vds при четырёх Vgs||The output curves of a logic-level MOSFET (Vth 1.5 V): drain current over Vds at four Vgs]]
// [[Точка Vgs 2,5 В, Vds 6 В — насыщение: ток ≈ 10,6 А почти не зависит от Vds. Двигайте Vds и Vgs на панели: линейный режим и отсечка||The point Vgs 2.5 V, Vds 6 V is in saturation: ≈ 10.6 A, almost independent of Vds. Move Vds and Vgs on the panel: the linear region and cutoff]]
#include "stm32f10x.h"

int main(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;           // [[PA8 — выход push-pull 2 МГц: затвор||PA8 is a 2 MHz push-pull output: the gate]]
    GPIOA->BSRR = GPIO_BSRR_BS8;                        // [[1 на затворе — транзистор открыт||1 on the gate: the transistor is on]]

    while (1) {
        __WFI();                                        // [[дальше смотрим панель: модель считает точку сама||from here on watch the panel: the model computes the point itself]]
    }
}
