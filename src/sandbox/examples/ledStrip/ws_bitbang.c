// [[Ошибка: ногодрыг на PA7 через delay_us — шаг задержки целая микросекунда, а «0» WS2812B — импульс 0,4 мкс, «1» — 0,8 мкс||Error: bit-banging PA7 with delay_us — the delay step is a whole microsecond, while a WS2812B "0" is a 0.4 µs pulse and a "1" 0.8 µs]]
// [[Все импульсы не короче 1 мкс, длиннее порога 0,6 мкс: лента читает одни «1» и горит белым. Нужен SPI «100/110» (или таймер с DMA)||Every pulse is 1 µs or longer, over the 0.6 µs threshold: the strip reads only "1"s and glows white. Use SPI "100/110" (or a timer with DMA)]]
#include "stm32f10x.h"

#define N 8

void din_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRL = (GPIOA->CRL & ~(0xFu << 28)) | (0x3u << 28);   // [[PA7 — выход push-pull 50 МГц||PA7 push-pull output at 50 MHz]]
    GPIOA->BSRR = GPIO_BSRR_BR7;
}

void send_byte(uint8_t v) {
    for (int i = 7; i >= 0; i--) {
        GPIOA->BSRR = GPIO_BSRR_BS7;
        if (v & (1 << i)) delay_us(2);        // [[«1»: хотели 0,8 мкс||"1": 0.8 µs wanted]]
        else delay_us(1);                     // [[«0»: хотели 0,4 мкс — но меньше 1 мкс не выйдет||"0": 0.4 µs wanted — but 1 µs is the least we get]]
        GPIOA->BSRR = GPIO_BSRR_BR7;
        delay_us(1);
    }
}

int main(void) {
    SystemClock_Config();
    din_init();
    while (1) {
        for (int i = 0; i < N; i++) {
            send_byte(0);                     // G
            send_byte(40);                    // R
            send_byte(0);                     // B
        }
        delay_us(300);                        // [[защёлка||the latch]]
        delay_ms(50);
    }
}
