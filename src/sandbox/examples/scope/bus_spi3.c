// [[SPI1, режим 3: те же байты 0xA5 и 0x3C, но CPOL = 1 — SCK в покое 1, такт начинается спадом||SPI1 in mode 3: the same bytes 0xA5 and 0x3C, but CPOL = 1: SCK idles high and a clock starts with a fall]]
// [[CPHA = 1: MOSI меняется на спаде SCK, ведомый читает бит по подъёму. Сравните с примером режима 0||CPHA = 1: MOSI changes on the falling SCK edge, the slave samples the bit on the rise. Compare with the mode 0 example]]
#include "stm32f10x.h"

#define SPI_MODE (SPI_CR1_CPOL | SPI_CR1_CPHA)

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
