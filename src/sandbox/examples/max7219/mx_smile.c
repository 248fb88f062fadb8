// [[MAX7219: смайлик на матрице 8×8. SPI1 — 16-битный ведущий, режим 0, 72 МГц / 8 = 9 МГц (MAX7219 успевает до 10 МГц); DIN — PA7, CLK — PA5, LOAD — PA4||MAX7219: a smiley on the 8×8 matrix. SPI1 is a 16-bit master, mode 0, 72 MHz / 8 = 9 MHz (the MAX7219 takes up to 10 MHz); DIN on PA7, CLK on PA5, LOAD on PA4]]
// [[Слово — адрес регистра и данные; LOAD поднимается, когда слово целиком ушло (BSY = 0). Раз в 0,5 с смайлик подмигивает (frame)||A word is a register address and data; LOAD goes up once the whole word is out (BSY = 0). Every 0.5 s the smiley winks (frame)]]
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

// [[После включения всё в нуле: shutdown, scan limit 0 — задаём всё сами||After power-up everything is zero: shutdown, scan limit 0 — set everything ourselves]]
void mx_init(void) {
    mx_write(0x0F, 0);                      // [[тест индикатора выключен||display test off]]
    mx_write(0x09, 0);                      // [[без декодирования: байт — строка точек||no decoding: a byte is a row of dots]]
    mx_write(0x0A, 3);                      // [[яркость 3 из 15||brightness 3 of 15]]
    mx_write(0x0B, 7);                      // [[сканировать строки 0…7||scan rows 0…7]]
    mx_write(0x0C, 1);                      // [[из shutdown в работу||out of shutdown]]
}

const uint8_t smile[8] = {0x3C, 0x42, 0xA5, 0x81, 0xA5, 0x99, 0x42, 0x3C};
const uint8_t wink[8] = {0x3C, 0x42, 0xA1, 0x81, 0xA5, 0x99, 0x42, 0x3C};

void mx_show(const uint8_t *rows) {
    for (int r = 0; r < 8; r++) mx_write(r + 1, rows[r]);   // [[строки — регистры 1…8||the rows are registers 1…8]]
}

int frame = 0;

int main(void) {
    SystemClock_Config();
    spi_init();
    mx_init();
    while (1) {
        if (frame % 4 == 3) mx_show(wink);      // [[каждый четвёртый кадр — подмигивание||every fourth frame is a wink]]
        else mx_show(smile);
        frame++;
        delay_ms(500);
    }
}
