// [[Ошибка: каждый разряд горит 150 мс — обход длится 600 мс, и глаз видит бегущую цифру вместо «1234»||Bug: each digit is lit for 150 ms — a sweep takes 600 ms, and the eye sees a running digit instead of “1234”]]
// [[Чтобы картинка стояла, весь обход должен укладываться в 20 мс (50 кадров в секунду): 2 мс на разряд||For a steady picture the whole sweep must fit into 20 ms (50 frames a second): 2 ms per digit]]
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
    while (1) {
        for (int d = 0; d < 4; d++) {
            show(1 << d, font[d + 1]);
            delay_ms(150);             // [[слишком долго: нужно 2 мс||far too long: 2 ms is needed]]
        }
    }
}
