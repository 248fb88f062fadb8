// [[Ошибка: инициализация сразу после старта, без паузы — первые 15 мс после включения контроллер не слышит стробы||Error: the init right after start-up without a pause — for 15 ms after power-up the controller ignores strobes]]
// [[Три 0x3 и 0x2 теряются, дисплей остаётся в 8-битном режиме, и каждая половина байта становится командой. Исправление: delay_ms(40) перед инициализацией||The three 0x3 and the 0x2 are lost, the display stays in 8-bit mode and every half-byte becomes a command. The fix: delay_ms(40) before the init]]
#include "stm32f10x.h"

// [[RS — PA0, E — PA1, D4…D7 — PA4…PA7: выходы push-pull 2 МГц (0x2); R/W на земле — только запись||RS on PA0, E on PA1, D4…D7 on PA4…PA7: push-pull outputs at 2 MHz (0x2); R/W is grounded — write only]]
void lcd_pins(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRL = (GPIOA->CRL & ~0xFFFF00FFu) | 0x22220022u;
    GPIOA->BSRR = GPIO_BSRR_BR1;            // [[E в покое — 0||E idles low]]
}

// [[Полубайт на D4…D7 и строб E 1 мкс: контроллер берёт данные по спаду E||A nibble on D4…D7 and a 1 µs E strobe: the controller takes the data on the falling edge of E]]
void lcd_nibble(int rs, int n) {
    uint32_t set = (uint32_t)(n & 0xF) << 4;
    uint32_t clr = (uint32_t)(~n & 0xF) << 20;
    if (rs) set = set | GPIO_BSRR_BS0;
    else clr = clr | GPIO_BSRR_BR0;
    GPIOA->BSRR = set | clr;
    GPIOA->BSRR = GPIO_BSRR_BS1;
    delay_us(1);
    GPIOA->BSRR = GPIO_BSRR_BR1;
}

// [[Байт — два полубайта, старший первым; потом 50 мкс: команде нужно 37 мкс, записи данных — 41||A byte is two nibbles, the high one first; then 50 µs: a command needs 37 µs, a data write 41]]
void lcd_byte(int rs, int v) {
    lcd_nibble(rs, v >> 4);
    lcd_nibble(rs, v);
    delay_us(50);
}

void lcd_cmd(int c) {
    lcd_byte(0, c);
    if (c <= 0x03) delay_ms(2);             // [[clear (0x01) и home (0x02) выполняются 1,52 мс||clear (0x01) and home (0x02) take 1.52 ms]]
}

void lcd_goto(int row, int col) {
    lcd_cmd(0x80 | (row ? 0x40 : 0) | col); // [[строка 2 начинается с адреса 0x40||line 2 starts at address 0x40]]
}

void lcd_puts(const char *s) {
    while (*s) lcd_byte(1, *s++);
}

void lcd_init(void) {
    lcd_pins();                             // [[а паузы после включения нет||and no power-up pause]]
    lcd_nibble(0, 0x3);
    delay_ms(5);
    lcd_nibble(0, 0x3);
    delay_us(150);
    lcd_nibble(0, 0x3);
    delay_us(50);
    lcd_nibble(0, 0x2);
    delay_us(50);
    lcd_cmd(0x28);
    lcd_cmd(0x0C);
    lcd_cmd(0x01);
    lcd_cmd(0x06);
}

int main(void) {
    SystemClock_Config();
    lcd_init();
    lcd_puts("Hello, STM32!");
    lcd_goto(1, 0);
    lcd_puts("HD44780 4-bit");
    while (1) {
        delay_ms(100);
    }
}
