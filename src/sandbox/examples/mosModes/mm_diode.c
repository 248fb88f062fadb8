// [[Отрицательное Vds при закрытом затворе: ток идёт через паразитный (body) диод исток → сток||A negative Vds with the gate off: current flows through the body diode from source to drain]]
// [[При −0,7 В уже ≈ 0,69 А, при −0,5 В — ≈ 4 мА. С Vgs выше порога ток пойдёт по каналу — так работает синхронный выпрямитель||≈ 0.69 A at −0.7 V, ≈ 4 mA at −0.5 V. With Vgs above the threshold the current takes the channel: that is how a synchronous rectifier works]]
#include "stm32f10x.h"

int main(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;           // [[PA8 — выход push-pull 2 МГц: затвор||PA8 is a 2 MHz push-pull output: the gate]]
    GPIOA->BSRR = GPIO_BSRR_BR8;                        // [[затвор в нуле — канал закрыт||the gate is low: the channel is off]]

    while (1) {
        __WFI();                                        // [[дальше смотрим панель: модель считает точку сама||from here on watch the panel: the model computes the point itself]]
    }
}
