// [[Ошибка: катушка реле (0,3 Гн, 400 Ом) в стоке MOSFET без обратного диода. Реле щёлкает раз в 20 мс||Bug: a relay coil (0.3 H, 400 Ω) in the MOSFET drain without a flyback diode. The relay clicks every 20 ms]]
// [[При выключении ток катушки некуда деть: сток взлетает до пробоя ключа ≈ 70 В, и лавина гасит энергию в самом транзисторе||At switch-off the coil current has nowhere to go: the drain flies up to the switch breakdown at ≈ 70 V, and the avalanche burns the energy in the transistor itself]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x3u;           // [[PA8 — выход push-pull 50 МГц||PA8 is a 50 MHz push-pull output]]

    while (1) {
        GPIOA->BSRR = GPIO_BSRR_BS8;                    // [[ключ открыт||the switch is on]]
        delay_ms(10);                                   // [[катушка набирает ток 30 мА (τ = L/R = 0,75 мс)||the coil builds up 30 mA (τ = L/R = 0.75 ms)]]
        GPIOA->BSRR = GPIO_BSRR_BR8;                    // [[ключ закрыт||the switch is off]]
        delay_ms(10);                                   // [[и отпускает||and releases]]
    }
}
