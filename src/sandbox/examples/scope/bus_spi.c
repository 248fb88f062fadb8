// [[SPI1, режим 0: мастер шлёт 0xA5 и 0x3C старшим битом вперёд; SCK — PA5, MOSI — PA7, NSS — PA4 (программный)||SPI1 in mode 0: the master sends 0xA5 and 0x3C MSB first; SCK on PA5, MOSI on PA7, NSS on PA4 (driven by software)]]
// [[Ядро на 8 МГц, делитель SPI /8: бит — 1 мкс. CPOL = 0 — SCK в покое 0, CPHA = 0 — бит читают по подъёму SCK||The core at 8 MHz, SPI divider /8: a bit is 1 µs. CPOL = 0: SCK idles low, CPHA = 0: bits are sampled on the rising SCK edge]]
#include "stm32f10x.h"

#define SPI_MODE 0

void spi_send(uint8_t b) {
    while (!(SPI1->SR & SPI_SR_TXE)) {}                 // [[буфер передачи свободен||the transmit buffer is free]]
    SPI1->DR = b;
}

int main(void) {
    // [[SystemClock_Config не вызываем: APB2 = 8 МГц, SPI1 на 8 / 8 = 1 МГц||No SystemClock_Config: APB2 = 8 MHz, SPI1 at 8 / 8 = 1 MHz]]
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_SPI1EN;
    // [[PA4 — обычный выход (NSS), PA5 и PA7 — AF push-pull, PA6 (MISO) — вход||PA4 is a plain output (NSS), PA5 and PA7 AF push-pull, PA6 (MISO) an input]]
    GPIOA->CRL = (GPIOA->CRL & ~(0xFFFFu << 16)) | (0xB4B3u << 16);
    GPIOA->BSRR = GPIO_BSRR_BS4;                        // [[ведомый не выбран||no slave selected]]

    SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SSI | SPI_CR1_BR_1 | SPI_MODE; // [[BR = 010: fPCLK2 / 8||BR = 010: fPCLK2 / 8]]
    SPI1->CR1 |= SPI_CR1_SPE;

    while (1) {
        GPIOA->BSRR = GPIO_BSRR_BR4;                    // [[NSS = 0: начало посылки||NSS = 0: the transfer starts]]
        spi_send(0xA5);
        spi_send(0x3C);
        while (!(SPI1->SR & SPI_SR_TXE)) {}
        while (SPI1->SR & SPI_SR_BSY) {}                // [[последний бит ушёл||the last bit is out]]
        GPIOA->BSRR = GPIO_BSRR_BS4;
        delay_us(200);
    }
}
