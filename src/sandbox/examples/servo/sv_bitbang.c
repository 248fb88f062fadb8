// [[Импульсы для привода без таймера: PA8 — обычный выход, высокий уровень pulse мкс, затем пауза до 20 мс||Servo pulses without a timer: PA8 as a plain output, high for pulse µs, then low for the rest of 20 ms]]
// [[Раз в секунду pulse меняется 1250 ↔ 1750 (45° ↔ 135°). Процессор всё время занят ожиданием — потому и берут таймер||Once a second pulse switches 1250 ↔ 1750 (45° ↔ 135°). The CPU is busy waiting all the time — which is why a timer is used]]
#include "stm32f10x.h"

int pulse = 1250;

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;   // [[PA8 — выход push-pull 2 МГц||PA8 push-pull output at 2 MHz]]
    int n = 0;
    while (1) {
        GPIOA->BSRR = GPIO_BSRR_BS8;
        delay_us(pulse);
        GPIOA->BSRR = GPIO_BSRR_BR8;
        delay_us(20000 - pulse);            // [[период 20 мс||a 20 ms period]]
        n++;
        if (n == 50) {                      // [[50 периодов — секунда||50 periods are a second]]
            n = 0;
            pulse = pulse == 1250 ? 1750 : 1250;
        }
    }
}
