// [[Реле с обратным диодом: после выключения ток катушки идёт по кругу через диод, сток поднимается лишь до 12 В + 0,7 В||A relay with a flyback diode: after switch-off the coil current circulates through the diode, the drain only rises to 12 V + 0.7 V]]
// [[CH1 — ток катушки (×100 Ом) спадает экспонентой, CH2 — сток. Цена — медленное отпускание реле||CH1 is the coil current (×100 Ω) decaying exponentially, CH2 the drain. The price is a slow release of the relay]]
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
