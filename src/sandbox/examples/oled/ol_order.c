// [[Ошибка: 0xAF (включить) пришла раньше 0x8D 0x14 (накачка) — байты доходят, память заполнена, а стекло тёмное||Error: 0xAF (display on) came before 0x8D 0x14 (charge pump) — the bytes arrive, the memory is full, yet the glass is dark]]
// [[Накачка запускается в момент 0xAF, только если она уже включена. Сравните с oled_init() ниже и переставьте cmd(0xAF) в конец||The pump starts at the 0xAF command only if it is already enabled. Compare with oled_init() below and move cmd(0xAF) to the end]]
#include "stm32f10x.h"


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


int main(void) {
    SystemClock_Config();
    pins_init(SPI_CR1_BR_1);           // [[9 МГц||9 MHz]]
    oled_reset();
    cmd(0xAE);
    cmd(0x20); cmd(0x00);              // [[горизонтальная адресация||horizontal addressing]]
    cmd(0xA1); cmd(0xC8);              // [[зеркала||mirrors]]
    cmd(0xAF);                         // [[включить — слишком рано||display on — too early]]
    cmd(0x8D); cmd(0x14);              // [[накачка после 0xAF не запустится||the pump after 0xAF does not start]]
    cmd(0x21); cmd(0); cmd(127);
    cmd(0x22); cmd(0); cmd(7);
    data_begin();
    for (int i = 0; i < 1024; i++) spi_send((i & 1) ? 0xAA : 0x55);   // [[шахматка||a checkerboard]]
    cs_high();
    while (1) {
        delay_ms(100);
    }
}
