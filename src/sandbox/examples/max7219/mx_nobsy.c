// [[Ошибка: SPI на 72 МГц / 64 = 1,1 МГц, а LOAD поднимается сразу после записи в DR, не дождавшись BSY = 0||Error: SPI at 72 MHz / 64 = 1.1 MHz, and LOAD goes up right after the DR write without waiting for BSY = 0]]
// [[16 бит идут 14 мкс: защёлка берёт предыдущее слово, всё отстаёт на одну запись, нижней строки нет. Исправление — while (SPI1->SR & SPI_SR_BSY); перед LOAD||16 bits take 14 µs: the latch takes the previous word, everything lags one write behind, the bottom row is missing. The fix is while (SPI1->SR & SPI_SR_BSY); before LOAD]]
#include "stm32f10x.h"

// [[PA4 — выход push-pull (0x2), PA5 и PA7 — альтернативная функция push-pull (0xB), PA6 — вход||PA4 push-pull output (0x2), PA5 and PA7 alternate-function push-pull (0xB), PA6 input]]
void spi_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_SPI1EN;
    GPIOA->BSRR = GPIO_BSRR_BS4;
    GPIOA->CRL = (GPIOA->CRL & ~0xFFFF0000u) | 0xB4B20000u;
    SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SSI | SPI_CR1_DFF | SPI_CR1_BR_2 | SPI_CR1_BR_0 | SPI_CR1_SPE;
}

// [[Запись регистра: LOAD вниз, слово — и сразу LOAD вверх. Ошибка: слово ещё идёт по линии, защёлкнется предыдущее||A register write: LOAD down, the word — and LOAD up at once. The bug: the word is still on the wire, the previous one gets latched]]
void mx_write(int reg, int val) {
    GPIOA->BSRR = GPIO_BSRR_BR4;
    while (!(SPI1->SR & SPI_SR_TXE)) {}
    SPI1->DR = (reg << 8) | val;
    GPIOA->BSRR = GPIO_BSRR_BS4;
}

// [[После включения всё в нуле: shutdown, scan limit 0 — задаём всё сами||After power-up everything is zero: shutdown, scan limit 0 — set everything ourselves]]
void mx_init(void) {
    mx_write(0x0F, 0);                      // [[тест индикатора выключен||display test off]]
    mx_write(0x09, 0);                      // [[без декодирования: байт — строка точек||no decoding: a byte is a row of dots]]
    mx_write(0x0A, 3);                      // [[яркость 3 из 15||brightness 3 of 15]]
    mx_write(0x0B, 7);                      // [[сканировать строки 0…7||scan rows 0…7]]
    mx_write(0x0C, 1);                      // [[из shutdown в работу||out of shutdown]]
}

const uint8_t smile[8] = {0x3C, 0x42, 0xA5, 0x81, 0xA5, 0x99, 0x42, 0x3C};

void mx_show(const uint8_t *rows) {
    for (int r = 0; r < 8; r++) mx_write(r + 1, rows[r]);   // [[строки — регистры 1…8||the rows are registers 1…8]]
}

int main(void) {
    SystemClock_Config();
    spi_init();
    mx_init();
    mx_show(smile);
    while (1) {
        __WFI();                            // [[картинка нарисована один раз||the picture is drawn once]]
    }
}
