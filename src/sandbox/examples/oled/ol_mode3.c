// [[Ошибка: после обмена с датчиком в режиме 3 SPI1 так и остался в режиме 3, а контроллер дисплея этого стенда принимает только режим 0 (SCK в покое — 0)||Error: after an exchange with a mode-3 sensor SPI1 stays in mode 3, while this stand's display controller takes mode 0 only (SCK idling low)]]
// [[«MODE 0: OK» на странице 0 уходит в режиме 0 и видна; «MODE 3: GARBAGE?» на странице 3 — каждый байт сдвинут на разряд, мусор||“MODE 0: OK” on page 0 goes out in mode 0 and shows; “MODE 3: GARBAGE?” on page 3 — every byte shifted by one bit, garbage]]
// [[Исправление: после датчика дождаться BSY = 0, снять SPE, сбросить CPOL и CPHA, снова SPE — до второго oled_text()||The fix: after the sensor wait for BSY = 0, clear SPE, clear CPOL and CPHA, set SPE again — before the second oled_text()]]
#include "stm32f10x.h"

// [[Шрифт 5×7 для кодов 32…90 (пробел … Z): пять столбцов на символ, бит 0 — верхняя точка||A 5×7 font for codes 32…90 (space … Z): five columns per character, bit 0 is the top dot]]
const uint8_t font[59 * 5] = {
    0x00, 0x00, 0x00, 0x00, 0x00,   // space
    0x00, 0x00, 0x5F, 0x00, 0x00,   // !
    0x00, 0x07, 0x00, 0x07, 0x00,   // "
    0x14, 0x7F, 0x14, 0x7F, 0x14,   // #
    0x24, 0x2A, 0x7F, 0x2A, 0x12,   // $
    0x23, 0x13, 0x08, 0x64, 0x62,   // %
    0x36, 0x49, 0x55, 0x22, 0x50,   // &
    0x00, 0x05, 0x03, 0x00, 0x00,   // '
    0x00, 0x1C, 0x22, 0x41, 0x00,   // (
    0x00, 0x41, 0x22, 0x1C, 0x00,   // )
    0x08, 0x2A, 0x1C, 0x2A, 0x08,   // *
    0x08, 0x08, 0x3E, 0x08, 0x08,   // +
    0x00, 0x50, 0x30, 0x00, 0x00,   // ,
    0x08, 0x08, 0x08, 0x08, 0x08,   // -
    0x00, 0x60, 0x60, 0x00, 0x00,   // .
    0x20, 0x10, 0x08, 0x04, 0x02,   // /
    0x3E, 0x51, 0x49, 0x45, 0x3E,   // 0
    0x00, 0x42, 0x7F, 0x40, 0x00,   // 1
    0x42, 0x61, 0x51, 0x49, 0x46,   // 2
    0x21, 0x41, 0x45, 0x4B, 0x31,   // 3
    0x18, 0x14, 0x12, 0x7F, 0x10,   // 4
    0x27, 0x45, 0x45, 0x45, 0x39,   // 5
    0x3C, 0x4A, 0x49, 0x49, 0x30,   // 6
    0x01, 0x71, 0x09, 0x05, 0x03,   // 7
    0x36, 0x49, 0x49, 0x49, 0x36,   // 8
    0x06, 0x49, 0x49, 0x29, 0x1E,   // 9
    0x00, 0x36, 0x36, 0x00, 0x00,   // :
    0x00, 0x56, 0x36, 0x00, 0x00,   // ;
    0x08, 0x14, 0x22, 0x41, 0x00,   // <
    0x14, 0x14, 0x14, 0x14, 0x14,   // =
    0x00, 0x41, 0x22, 0x14, 0x08,   // >
    0x02, 0x01, 0x51, 0x09, 0x06,   // ?
    0x32, 0x49, 0x79, 0x41, 0x3E,   // @
    0x7E, 0x11, 0x11, 0x11, 0x7E,   // A
    0x7F, 0x49, 0x49, 0x49, 0x36,   // B
    0x3E, 0x41, 0x41, 0x41, 0x22,   // C
    0x7F, 0x41, 0x41, 0x22, 0x1C,   // D
    0x7F, 0x49, 0x49, 0x49, 0x41,   // E
    0x7F, 0x09, 0x09, 0x01, 0x01,   // F
    0x3E, 0x41, 0x41, 0x51, 0x32,   // G
    0x7F, 0x08, 0x08, 0x08, 0x7F,   // H
    0x00, 0x41, 0x7F, 0x41, 0x00,   // I
    0x20, 0x40, 0x41, 0x3F, 0x01,   // J
    0x7F, 0x08, 0x14, 0x22, 0x41,   // K
    0x7F, 0x40, 0x40, 0x40, 0x40,   // L
    0x7F, 0x02, 0x04, 0x02, 0x7F,   // M
    0x7F, 0x04, 0x08, 0x10, 0x7F,   // N
    0x3E, 0x41, 0x41, 0x41, 0x3E,   // O
    0x7F, 0x09, 0x09, 0x09, 0x06,   // P
    0x3E, 0x41, 0x51, 0x21, 0x5E,   // Q
    0x7F, 0x09, 0x19, 0x29, 0x46,   // R
    0x46, 0x49, 0x49, 0x49, 0x31,   // S
    0x01, 0x01, 0x7F, 0x01, 0x01,   // T
    0x3F, 0x40, 0x40, 0x40, 0x3F,   // U
    0x1F, 0x20, 0x40, 0x20, 0x1F,   // V
    0x7F, 0x20, 0x18, 0x20, 0x7F,   // W
    0x63, 0x14, 0x08, 0x14, 0x63,   // X
    0x03, 0x04, 0x78, 0x04, 0x03,   // Y
    0x61, 0x51, 0x49, 0x45, 0x43,   // Z
};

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

void oled_clear(void) {
    oled_window(0, 0, 7);
    data_begin();
    for (int i = 0; i < 1024; i++) spi_send(0);
    cs_high();
}

// [[Строка с (col, page) до конца строки экрана: шесть байт на символ, остаток строки — нули||A line from (col, page) to the end of the screen line: six bytes per character, zeros for the rest of the line]]
void oled_text(int col, int page, const char *s) {
    oled_window(col, page, 7);
    data_begin();
    int x = col;
    while (*s && x + 6 <= 128) {
        int c = *s;
        if (c < 32 || c > 90) c = 32;
        for (int j = 0; j < 5; j++) spi_send(font[(c - 32) * 5 + j]);
        spi_send(0);
        x += 6;
        s++;
    }
    while (x < 128) {                  // [[стираем старое справа||wipe what was left on the right]]
        spi_send(0);
        x++;
    }
    cs_high();
}

void spi_mode(uint32_t bits) {
    while (SPI1->SR & SPI_SR_BSY) {}
    SPI1->CR1 &= ~SPI_CR1_SPE;
    SPI1->CR1 = (SPI1->CR1 & ~(SPI_CR1_CPOL | SPI_CR1_CPHA)) | bits;
    SPI1->CR1 |= SPI_CR1_SPE;
}

int main(void) {
    SystemClock_Config();
    pins_init(SPI_CR1_BR_1);           // [[9 МГц, режим 0||9 MHz, mode 0]]
    oled_init();
    oled_clear();
    oled_text(0, 0, "MODE 0: OK");
    spi_mode(SPI_CR1_CPOL | SPI_CR1_CPHA);   // [[режим 3 для датчика||mode 3 for the sensor]]
    // [[здесь — обмен с датчиком на своей линии CS||the exchange with the sensor on its own CS line goes here]]
    // [[а обратно в режим 0 никто не переключил||and nobody switches back to mode 0]]
    oled_text(0, 3, "MODE 3: GARBAGE?");
    while (1) {
        delay_ms(100);
    }
}
