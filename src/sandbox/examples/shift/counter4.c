// [[Счётчик 0000…9999: число растёт каждые 100 мс, разряды — динамической индикацией через два 74HC595||A 0000…9999 counter: the number grows every 100 ms, the digits are multiplexed through two 74HC595]]
// [[Время берём из HAL_GetTick(): развёртка не сбивает счёт, сколько бы ни длился обход||The time comes from HAL_GetTick(): the sweep does not disturb the count, however long it takes]]
// [[Ведущие нули гасим — у погашенного разряда сегментный байт 0x00||Leading zeros are blanked — a dark digit gets the segment byte 0x00]]
#include "stm32f10x.h"

const uint8_t font[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void spi_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_SPI1EN;
    GPIOA->CRL = (GPIOA->CRL & ~((0xFu << 16) | (0xFu << 20) | (0xFu << 28))) | (0x2u << 16) | (0xBu << 20) | (0xBu << 28);
    SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SSI | SPI_CR1_BR_1 | SPI_CR1_SPE;
}

void spi_send(uint8_t b) {
    while (!(SPI1->SR & SPI_SR_TXE)) {}
    SPI1->DR = b;
}

void show(uint8_t sel, uint8_t seg) {
    spi_send(sel);
    spi_send(seg);
    while (SPI1->SR & SPI_SR_BSY) {}
    GPIOA->BSRR = GPIO_BSRR_BS4;
    GPIOA->BSRR = GPIO_BSRR_BR4;
}

int main(void) {
    spi_init();
    uint8_t seg[4];
    while (1) {
        uint32_t n = (HAL_GetTick() / 100) % 10000;   // [[десятые доли секунды||tenths of a second]]
        uint32_t v = n;
        for (int d = 3; d >= 0; d--) {
            seg[d] = font[v % 10];
            v /= 10;
        }
        for (int d = 0; d < 3 && seg[d] == font[0]; d++) seg[d] = 0;   // [[гасим ведущие нули||blank the leading zeros]]
        for (int d = 0; d < 4; d++) {
            show(1 << d, seg[d]);
            delay_ms(2);
        }
    }
}
