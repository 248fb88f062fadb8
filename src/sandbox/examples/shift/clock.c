// [[Часы 12:34 на четырёх разрядах: два 74HC595 на SPI1, динамическая индикация||Clock 12:34 on four digits: two 74HC595 on SPI1, multiplexed]]
// [[Первый байт уходит во второй 595 (Q0…Q3 — выбор разряда, Q7 — двоеточие), второй — в первый (сегменты a…g в битах 0…6, точка — бит 7)||The first byte ends in the second 595 (Q0…Q3 pick the digit, Q7 is the colon), the second in the first (segments a…g in bits 0…6, the point in bit 7)]]
// [[Выходы 595 меняются только по фронту STCP (PA4). Разряд горит 2 мс, полный обход — 8 мс; двоеточие мигает раз в 500 мс||The 595 outputs change only on an STCP (PA4) edge. A digit is lit for 2 ms, a full sweep takes 8 ms; the colon blinks every 500 ms]]
#include "stm32f10x.h"

const uint8_t font[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
uint8_t digits[4] = {1, 2, 3, 4};     // [[слева направо||left to right]]
int colon = 1;

void spi_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_SPI1EN;
    // [[PA4 — выход 2 МГц (STCP), PA5 (SCK) и PA7 (MOSI) — AF push-pull 50 МГц; PA6 не трогаем||PA4 is a 2 MHz output (STCP), PA5 (SCK) and PA7 (MOSI) are AF push-pull at 50 MHz; PA6 stays as it is]]
    GPIOA->CRL = (GPIOA->CRL & ~((0xFu << 16) | (0xFu << 20) | (0xFu << 28))) | (0x2u << 16) | (0xBu << 20) | (0xBu << 28);
    // [[мастер, программный NSS, fPCLK2/8, режим 0||master, software NSS, fPCLK2/8, mode 0]]
    SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SSI | SPI_CR1_BR_1 | SPI_CR1_SPE;
}

void spi_send(uint8_t b) {
    while (!(SPI1->SR & SPI_SR_TXE)) {}
    SPI1->DR = b;
}

void show(uint8_t sel, uint8_t seg) {
    spi_send(sel);
    spi_send(seg);
    while (SPI1->SR & SPI_SR_BSY) {}   // [[последний бит должен уйти до защёлки||the last bit must be out before the latch]]
    GPIOA->BSRR = GPIO_BSRR_BS4;       // [[фронт STCP: сдвиговый регистр — на выходы||STCP edge: the shift register goes to the outputs]]
    GPIOA->BSRR = GPIO_BSRR_BR4;
}

int main(void) {
    spi_init();
    int ms = 0;
    while (1) {
        for (int d = 0; d < 4; d++) {
            show((1 << d) | (colon ? 0x80 : 0), font[digits[d]]);
            delay_ms(2);
        }
        ms += 8;
        if (ms >= 500) {
            ms = 0;
            colon = !colon;
        }
    }
}
