// [[Ошибка: байты уходят по SPI, но импульса STCP (PA4) нет — выходы 595 не меняются, индикатор тёмный||Bug: the bytes go out over SPI, but there is no STCP (PA4) pulse — the 595 outputs never change, the display is dark]]
// [[Смотрите подсказку о защёлке. Исправление: после второго байта дождаться BSY = 0, затем PA4 в 1 и снова в 0||Watch for the latch hint. The fix: after the second byte wait for BSY = 0, then PA4 high and low again]]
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

int main(void) {
    spi_init();
    while (1) {
        for (int d = 0; d < 4; d++) {
            spi_send(1 << d);          // [[выбор разряда||the digit select]]
            spi_send(font[d + 1]);     // [[цифры 1, 2, 3, 4||the digits 1, 2, 3, 4]]
            // [[здесь не хватает фронта STCP||an STCP edge is missing here]]
            delay_ms(2);
        }
    }
}
