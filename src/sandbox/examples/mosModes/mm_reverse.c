// [[Защита от переполюсовки: P-МОП в плюсовом проводе вместо диода. Затвор на земле, исток — к нагрузке||Reverse-polarity protection: a P-MOSFET in the plus line instead of a diode. The gate is at ground, the source goes to the load]]
// [[Падение ≈ 10 мВ против ≈ 0,71 В у диода. Переверните аккумулятор на панели — ток нагрузки пропадёт||A ≈ 10 mV drop against ≈ 0.71 V for a diode. Reverse the battery on the panel and the load current is gone]]
#include "stm32f10x.h"

int main(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;           // [[PA8 — выход push-pull 2 МГц: затвор||PA8 is a 2 MHz push-pull output: the gate]]
    GPIOA->BSRR = GPIO_BSRR_BR8;                        // [[схеме защиты вывод не нужен||the protection needs no pin]]

    while (1) {
        __WFI();                                        // [[дальше смотрим панель: модель считает точку сама||from here on watch the panel: the model computes the point itself]]
    }
}
