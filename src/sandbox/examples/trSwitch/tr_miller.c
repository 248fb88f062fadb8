// [[PA8 каждые 200 мкс открывает и закрывает MOSFET через резистор затвора 10 кОм: заряд затвора идёт медленно, и его видно||Every 200 µs PA8 turns a MOSFET on and off through a 10 kΩ gate resistor: the gate charges slowly enough to watch]]
// [[CH1 — затвор: подъём, полка Миллера ≈ 1,7 В, пока сток падает (ёмкость затвор-сток съедает ток), затем подъём до 3,3 В||CH1 is the gate: a rise, the Miller plateau at ≈ 1.7 V while the drain falls (the gate-drain capacitance eats the current), then a rise to 3.3 V]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x3u;           // [[PA8 — выход push-pull 50 МГц||PA8 is a 50 MHz push-pull output]]

    while (1) {
        GPIOA->BSRR = GPIO_BSRR_BS8;                    // [[ключ открыт||the switch is on]]
        delay_us(200);                                  // [[200 мкс открыт||200 µs on]]
        GPIOA->BSRR = GPIO_BSRR_BR8;                    // [[ключ закрыт||the switch is off]]
        delay_us(200);                                  // [[200 мкс закрыт||200 µs off]]
    }
}
