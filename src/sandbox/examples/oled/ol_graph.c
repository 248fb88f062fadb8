// [[График синуса на весь экран: кадр 1024 байта в горизонтальной адресации, волна сдвигается каждые 40 мс||A sine plot over the whole screen: a 1024-byte frame in horizontal addressing, the wave moves every 40 ms]]
// [[Байт страницы p и столбца x — восемь точек по вертикали: точка y лежит в странице y / 8, бит y % 8||The byte of page p and column x holds eight dots vertically: dot y is in page y / 8, bit y % 8]]
// [[На осциллографе: CH1 — SCK, CH2 — D/C (PB0): короткий ноль на командах окна, дальше единица на весь кадр||On the scope: CH1 is SCK, CH2 is D/C (PB0): a short zero for the window commands, then high for the whole frame]]
#include "stm32f10x.h"

// [[Синус × 24, 64 точки на период||Sine × 24, 64 points per period]]
const int8_t sine[64] = {0, 2, 5, 7, 9, 11, 13, 15, 17, 19, 20, 21, 22, 23, 24, 24, 24, 24, 24, 23, 22, 21, 20, 19,
                         17, 15, 13, 11, 9, 7, 5, 2, 0, -2, -5, -7, -9, -11, -13, -15, -17, -19, -20, -21, -22, -23,
                         -24, -24, -24, -24, -24, -23, -22, -21, -20, -19, -17, -15, -13, -11, -9, -7, -5, -2};

// [[SPI1: PA5 — SCK, PA7 — MOSI (AF push-pull); PA4 — CS, PB0 — D/C, PB1 — RES (обычные выходы)||SPI1: PA5 SCK, PA7 MOSI (AF push-pull); PA4 CS, PB0 D/C, PB1 RES (plain outputs)]]
void pins_init(uint32_t br) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN | RCC_APB2ENR_SPI1EN;
    GPIOA->BSRR = GPIO_BSRR_BS4;       // [[CS в 1 ещё до того, как вывод станет выходом||CS high before the pin becomes an output]]
    GPIOB->BSRR = GPIO_BSRR_BS1;       // [[RES тоже в 1: короткий «импульс» при настройке не нужен||RES high too: no stray pulse while configuring]]
    GPIOA->CRL = (GPIOA->CRL & ~((0xFu << 16) | (0xFu << 20) | (0xFu << 28))) | (0x2u << 16) | (0xBu << 20) | (0xBu << 28);
    GPIOB->CRL = (GPIOB->CRL & ~0xFFu) | 0x22u;
    SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SSI | br | SPI_CR1_SPE;   // [[режим 0, старший бит первым||mode 0, MSB first]]
}

void spi_send(uint8_t b) {
    while (!(SPI1->SR & SPI_SR_TXE)) {}
    SPI1->DR = b;
}

void cs_low(void) {
    GPIOA->BSRR = GPIO_BSRR_BR4;
}

void cs_high(void) {
    while (SPI1->SR & SPI_SR_BSY) {}   // [[CS поднимаем только после последнего бита||raise CS only after the last bit]]
    GPIOA->BSRR = GPIO_BSRR_BS4;
}

void cmd(uint8_t b) {                  // [[один байт команды: D/C = 0||one command byte: D/C = 0]]
    GPIOB->BSRR = GPIO_BSRR_BR0;
    cs_low();
    spi_send(b);
    cs_high();
}

void data_begin(void) {                // [[дальше — данные картинки: D/C = 1||picture data follow: D/C = 1]]
    GPIOB->BSRR = GPIO_BSRR_BS0;
    cs_low();
}

void oled_reset(void) {
    GPIOB->BSRR = GPIO_BSRR_BR1;       // [[RES в 0 на 10 мкс||RES low for 10 µs]]
    delay_us(10);
    GPIOB->BSRR = GPIO_BSRR_BS1;
    delay_us(10);
}

void oled_init(void) {
    oled_reset();
    cmd(0xAE);                         // [[дисплей выключен||display off]]
    cmd(0xD5); cmd(0x80);              // [[тактовый генератор||clock divider]]
    cmd(0xA8); cmd(0x3F);              // [[64 строки||64 rows]]
    cmd(0xD3); cmd(0x00);              // [[смещение 0||offset 0]]
    cmd(0x40);                         // [[начальная строка 0||start line 0]]
    cmd(0x8D); cmd(0x14);              // [[накачка — до включения!||charge pump — before display on!]]
    cmd(0x20); cmd(0x00);              // [[горизонтальная адресация||horizontal addressing]]
    cmd(0xA1);                         // [[столбец 0 — слева||column 0 on the left]]
    cmd(0xC8);                         // [[страница 0 — сверху||page 0 at the top]]
    cmd(0xDA); cmd(0x12);              // [[выводы COM||COM pins]]
    cmd(0x81); cmd(0xCF);              // [[контраст||contrast]]
    cmd(0xD9); cmd(0xF1);              // [[предзаряд||pre-charge]]
    cmd(0xDB); cmd(0x40);              // [[VCOMH||VCOMH]]
    cmd(0xA4);                         // [[показывать память кадра||show the frame memory]]
    cmd(0xA6);                         // [[без инверсии||not inverted]]
    cmd(0xAF);                         // [[дисплей включён||display on]]
}
void oled_window(int col, int page0, int page1) {
    cmd(0x21); cmd(col); cmd(127);     // [[столбцы col…127||columns col…127]]
    cmd(0x22); cmd(page0); cmd(page1); // [[страницы||pages]]
}

// [[Один кадр: страницы 0…7, в каждой столбцы 0…127||One frame: pages 0…7, columns 0…127 in each]]
void draw(int phase) {
    oled_window(0, 0, 7);
    data_begin();
    for (int p = 0; p < 8; p++) {
        for (int x = 0; x < 128; x++) {
            int y = 32 - sine[(x + phase) & 63];     // [[0 — верх экрана||0 is the top of the screen]]
            uint8_t b = 0;
            if (y / 8 == p) b = 1 << (y % 8);
            if (p == 4 && (x & 3) == 0) b |= 1;      // [[ось y = 32 пунктиром||the axis y = 32, dotted]]
            spi_send(b);
        }
    }
    cs_high();
}

int main(void) {
    SystemClock_Config();
    pins_init(SPI_CR1_BR_1);           // [[9 МГц||9 MHz]]
    oled_init();
    int phase = 0;
    while (1) {
        draw(phase);
        phase = (phase + 2) & 63;
        delay_ms(40);
    }
}
