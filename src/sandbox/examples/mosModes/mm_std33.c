// [[Обычный МОП (Vth 3 В, полностью открыт от 10 В) с затвором от вывода 3,3 В||A standard MOSFET (Vth 3 V, fully on at 10 V) with its gate on a 3.3 V pin]]
// [[Перенапряжение всего 0,3 В: в насыщении ≈ 0,38 А, Rds ≈ 0,42 Ом. Сравните с логическим в таблице Rds на панели||The overdrive is only 0.3 V: ≈ 0.38 A in saturation, Rds ≈ 0.42 Ω. Compare with the logic-level device in the panel's Rds table]]
#include "stm32f10x.h"

int main(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;           // [[PA8 — выход push-pull 2 МГц: затвор||PA8 is a 2 MHz push-pull output: the gate]]
    GPIOA->BSRR = GPIO_BSRR_BS8;                        // [[3,3 В — всё, что даёт вывод||3.3 V is all the pin gives]]

    while (1) {
        __WFI();                                        // [[дальше смотрим панель: модель считает точку сама||from here on watch the panel: the model computes the point itself]]
    }
}
