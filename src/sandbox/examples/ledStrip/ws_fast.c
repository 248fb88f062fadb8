// [[Ошибка: SPI1 при 72 МГц / 16 — бит SPI 0,22 мкс, и даже «110» даёт импульс 0,44 мкс, короче порога 0,6 мкс||Error: SPI1 at 72 MHz / 16 — a 0.22 µs SPI bit, so even "110" is a 0.44 µs pulse, under the 0.6 µs threshold]]
// [[Светодиоды видят одни нули и не горят. Исправление: spi_init(SPI_CR1_BR_2) — /32||The LEDs see only zeros and stay dark. The fix: spi_init(SPI_CR1_BR_2) — /32]]
#include "stm32f10x.h"

#define N 8                                 // [[светодиодов в ленте||LEDs on the strip]]

uint8_t buf[N * 4 * 3];                     // [[кадр в битах SPI: три байта SPI на байт цвета, до четырёх байт на светодиод||the frame in SPI bits: three SPI bytes per colour byte, up to four bytes per LED]]
int bp = 0;                                 // [[сколько байт кадра уже готово||how many frame bytes are ready]]

// [[SPI1 ведущий, только передача: PA5 — SCK, PA7 — MOSI (AF push-pull, 0xB); MOSI и есть DIN ленты||SPI1 master, transmit only: PA5 SCK, PA7 MOSI (AF push-pull, 0xB); MOSI is the strip's DIN]]
void spi_init(uint32_t br) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_SPI1EN;
    GPIOA->CRL = (GPIOA->CRL & ~((0xFu << 20) | (0xFu << 28))) | (0xBu << 20) | (0xBu << 28);
    SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SSI | br | SPI_CR1_SPE;   // [[режим 0, старший бит первым||mode 0, MSB first]]
}

// [[Бит ленты — три бита SPI: при /32 бит SPI 0,44 мкс, «0» = 100 — импульс 0,44 мкс, «1» = 110 — 0,89 мкс (порог 0,6)||A strip bit is three SPI bits: at /32 an SPI bit is 0.44 µs, "0" = 100 is a 0.44 µs pulse, "1" = 110 is 0.89 µs (threshold 0.6)]]
void put_byte(uint8_t v) {
    uint32_t x = 0;
    for (int i = 7; i >= 0; i--) {
        if (v & (1 << i)) x = (x << 3) | 6;    // [[«1» — 110||"1" is 110]]
        else x = (x << 3) | 4;                 // [[«0» — 100||"0" is 100]]
    }
    buf[bp++] = x >> 16;                        // [[24 бита SPI — три байта, старший первым||24 SPI bits are three bytes, the high one first]]
    buf[bp++] = x >> 8;
    buf[bp++] = x;
}

// [[Кадр целиком: следующий байт в DR сразу по TXE, без пауз; потом низкий уровень дольше сброса — защёлка||The whole frame: the next byte goes to DR on TXE without gaps; then a low longer than the reset — the latch]]
void show(void) {
    for (int i = 0; i < bp; i++) {
        while (!(SPI1->SR & SPI_SR_TXE)) {}
        SPI1->DR = buf[i];
    }
    while (SPI1->SR & SPI_SR_BSY) {}
    delay_us(300);                              // [[WS2812B хватает 50 мкс, новым партиям — 280: берём 300||a WS2812B needs 50 µs, newer batches 280: take 300]]
    bp = 0;
}

void led(uint8_t r, uint8_t g, uint8_t b) {  // [[WS2812B принимает байты в порядке G, R, B||a WS2812B takes the bytes as G, R, B]]
    put_byte(g);
    put_byte(r);
    put_byte(b);
}

int main(void) {
    SystemClock_Config();
    spi_init(SPI_CR1_BR_1 | SPI_CR1_BR_0);  // [[BR = 011: 72 МГц / 16 — слишком быстро||BR = 011: 72 MHz / 16 — too fast]]
    while (1) {
        for (int i = 0; i < N; i++) led(60, 0, 60);
        show();
        delay_ms(50);
    }
}
