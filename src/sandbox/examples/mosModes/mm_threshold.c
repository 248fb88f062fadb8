// [[Передаточная характеристика: ток стока от Vgs при Vds 5 В, ось тока логарифмическая||The transfer curve: drain current over Vgs at Vds 5 V, a logarithmic current axis]]
// [[При Vgs = Vth = 1,5 В течёт 250 мкА — так порог задают в паспорте. Ниже порога ток падает вдесятеро на каждые ≈ 89 мВ||At Vgs = Vth = 1.5 V only 250 µA flows: that is how a datasheet gives the threshold. Below it the current falls tenfold every ≈ 89 mV]]
#include "stm32f10x.h"

int main(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;           // [[PA8 — выход push-pull 2 МГц: затвор||PA8 is a 2 MHz push-pull output: the gate]]
    GPIOA->BSRR = GPIO_BSRR_BR8;                        // [[затвор пока в нуле: Vgs задаёт ползунок панели||the gate stays low: the panel slider sets Vgs]]

    while (1) {
        __WFI();                                        // [[дальше смотрим панель: модель считает точку сама||from here on watch the panel: the model computes the point itself]]
    }
}
