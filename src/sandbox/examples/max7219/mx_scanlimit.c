// [[Ошибка: смайлик записан целиком, а горит только верхняя строка. Регистры 2…8 хранят данные, но scan limit после включения — 0||Error: the whole smiley is written, yet only the top row lights. Registers 2…8 hold their data, but the scan limit is 0 after power-up]]
// [[Исправление — mx_write(0x0B, 7) в инициализации||The fix is mx_write(0x0B, 7) in the init]]
#include "stm32f10x.h"

// [[PA4 — выход push-pull (0x2), PA5 и PA7 — альтернативная функция push-pull (0xB), PA6 — вход||PA4 push-pull output (0x2), PA5 and PA7 alternate-function push-pull (0xB), PA6 input]]
void spi_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_SPI1EN;
    GPIOA->BSRR = GPIO_BSRR_BS4;
    GPIOA->CRL = (GPIOA->CRL & ~0xFFFF0000u) | 0xB4B20000u;
    SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SSI | SPI_CR1_DFF | SPI_CR1_BR_1 | SPI_CR1_SPE;
}

// [[Запись регистра: LOAD вниз, слово, ждать конца передачи, LOAD вверх — защёлка||A register write: LOAD down, the word, wait for the end of the transfer, LOAD up — the latch]]
void mx_write(int reg, int val) {
    GPIOA->BSRR = GPIO_BSRR_BR4;
    while (!(SPI1->SR & SPI_SR_TXE)) {}
    SPI1->DR = (reg << 8) | val;
    while (!(SPI1->SR & SPI_SR_TXE)) {}
    while (SPI1->SR & SPI_SR_BSY) {}        // [[TXE = 1 — слово только начало уходить||TXE = 1 only means the word has started going out]]
    GPIOA->BSRR = GPIO_BSRR_BS4;
}

// [[Инициализация без scan limit (0x0B) — ошибка: после включения он 0, сканируется одна строка||The init without the scan limit (0x0B) — the bug: it is 0 after power-up, one row is scanned]]
void mx_init(void) {
    mx_write(0x0F, 0);                      // [[тест индикатора выключен||display test off]]
    mx_write(0x09, 0);                      // [[без декодирования: байт — строка точек||no decoding: a byte is a row of dots]]
    mx_write(0x0A, 3);                      // [[яркость 3 из 15||brightness 3 of 15]]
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
