// [[SK6812 WWA: три канала — тёплый белый, холодный белый и янтарный, 24 бита на светодиод в порядке провода||SK6812 WWA: three channels — warm white, cold white and amber, 24 bits per LED in wire order]]
// [[k плавно переводит ленту от тёплого света к холодному, сумма двух белых постоянна — ровная яркость||k moves the strip smoothly from warm to cold light, the two whites add up to a constant — an even brightness]]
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

// [[Бит ленты — три бита SPI: при /32 бит SPI 0,44 мкс, «0» = 100 — импульс 0,44 мкс, «1» = 110 — 0,89 мкс (порог SK6812 — 0,45)||A strip bit is three SPI bits: at /32 an SPI bit is 0.44 µs, "0" = 100 is a 0.44 µs pulse, "1" = 110 is 0.89 µs (the SK6812 threshold is 0.45)]]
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

int k = 0;

void led3(uint8_t warm, uint8_t cold, uint8_t amber) {   // [[каналы в порядке провода||the channels in wire order]]
    put_byte(warm);
    put_byte(cold);
    put_byte(amber);
}

int main(void) {
    SystemClock_Config();
    spi_init(SPI_CR1_BR_2);
    while (1) {
        for (int i = 0; i < N; i++) led3(200 - k, k, i == 0 ? 40 : 0);   // [[№0 ещё и с янтарным||#0 with some amber too]]
        show();
        k = (k + 2) % 200;
        delay_ms(20);
    }
}
