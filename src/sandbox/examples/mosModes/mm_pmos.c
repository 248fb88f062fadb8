// [[P-канальный МОП: те же кривые с минусом. Исток — к плюсу питания, затвор ниже истока открывает канал||A P-channel MOSFET: the same curves with a minus. The source goes to the plus, a gate below the source opens the channel]]
// [[Vgs −3 В, Vds −6 В: насыщение, Id ≈ −5,3 А — ток вытекает из стока||Vgs −3 V, Vds −6 V: saturation, Id ≈ −5.3 A; the current flows out of the drain]]
#include "stm32f10x.h"

int main(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;           // [[PA8 — выход push-pull 2 МГц: затвор||PA8 is a 2 MHz push-pull output: the gate]]
    GPIOA->BSRR = GPIO_BSRR_BR8;                        // [[P-МОП открывает низкий затвор: 0 на выводе||a low gate turns a P-MOSFET on: 0 on the pin]]

    while (1) {
        __WFI();                                        // [[дальше смотрим панель: модель считает точку сама||from here on watch the panel: the model computes the point itself]]
    }
}
