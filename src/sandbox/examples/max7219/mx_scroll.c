// [[Бегущая строка «STM32» на цепочке из четырёх MAX7219 (32×8). DOUT каждого модуля идёт на DIN следующего: под одной защёлкой LOAD — четыре слова, 64 бита||Scrolling "STM32" on a chain of four MAX7219 (32×8). Each module's DOUT feeds the next one's DIN: four words, 64 bits, under one LOAD latch]]
// [[Первое слово проталкивается дальше всех — в правый модуль; последнее остаётся в левом, ближнем к МК. Сдвиг на столбец раз в 60 мс (pos)||The first word is pushed furthest — into the right module; the last stays in the left one, next to the MCU. A shift by one column every 60 ms (pos)]]
#include "stm32f10x.h"

#define MODULES 4

void spi_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_SPI1EN;
    GPIOA->BSRR = GPIO_BSRR_BS4;
    GPIOA->CRL = (GPIOA->CRL & ~0xFFFF0000u) | 0xB4B20000u;   // [[PA4 — выход, PA5/PA7 — AF push-pull||PA4 output, PA5/PA7 AF push-pull]]
    SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SSI | SPI_CR1_DFF | SPI_CR1_BR_1 | SPI_CR1_SPE;  // [[16 бит, 9 МГц, режим 0||16 bits, 9 MHz, mode 0]]
}

void spi_send(int word) {
    while (!(SPI1->SR & SPI_SR_TXE)) {}
    SPI1->DR = word;
}

// [[Один и тот же регистр во всех модулях: четыре слова, ожидание BSY и одна защёлка||The same register in every module: four words, a wait for BSY and one latch]]
void mx_all(int reg, int val) {
    GPIOA->BSRR = GPIO_BSRR_BR4;
    for (int m = 0; m < MODULES; m++) spi_send((reg << 8) | val);
    while (SPI1->SR & SPI_SR_BSY) {}
    GPIOA->BSRR = GPIO_BSRR_BS4;
}

// [[Строка r всех модулей: правый модуль (3) уходит первым||Row r of every module: the right module (3) goes first]]
void mx_row(int r, const uint8_t *bytes) {
    GPIOA->BSRR = GPIO_BSRR_BR4;
    for (int m = MODULES - 1; m >= 0; m--) spi_send(((r + 1) << 8) | bytes[m]);
    while (SPI1->SR & SPI_SR_BSY) {}
    GPIOA->BSRR = GPIO_BSRR_BS4;
}

// [[Шрифт 5×7 по столбцам (бит 0 — верхняя точка) и пустые столбцы между буквами||A 5×7 font by columns (bit 0 is the top dot) with empty columns between the letters]]
#define COLS 40
const uint8_t text[COLS] = {
    0x46, 0x49, 0x49, 0x49, 0x31, 0x00,     // S
    0x01, 0x01, 0x7F, 0x01, 0x01, 0x00,     // T
    0x7F, 0x02, 0x0C, 0x02, 0x7F, 0x00,     // M
    0x21, 0x41, 0x45, 0x4B, 0x31, 0x00,     // 3
    0x42, 0x61, 0x51, 0x49, 0x46, 0x00,     // 2
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

int pos = 0;

// [[Столбец c экрана (0 — левый край) — столбец (pos + c) текста; в байте строки левая точка — бит 7||Screen column c (0 is the left edge) is text column (pos + c); in a row byte the left dot is bit 7]]
void draw(void) {
    uint8_t bytes[MODULES];
    for (int r = 0; r < 8; r++) {
        for (int m = 0; m < MODULES; m++) {
            int b = 0;
            for (int k = 0; k < 8; k++) {
                int col = text[(pos + m * 8 + k) % COLS];
                if ((col >> r) & 1) b |= 0x80 >> k;
            }
            bytes[m] = b;
        }
        mx_row(r, bytes);
    }
}

int main(void) {
    SystemClock_Config();
    spi_init();
    mx_all(0x0F, 0);
    mx_all(0x09, 0);
    mx_all(0x0A, 2);
    mx_all(0x0B, 7);
    mx_all(0x0C, 1);
    while (1) {
        draw();
        pos = (pos + 1) % COLS;
        delay_ms(60);
    }
}
