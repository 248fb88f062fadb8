// [[Свои символы: знак градуса и термометр записаны в CGRAM (коды 0 и 1) и показаны рядом с текстом||Custom characters: a degree sign and a thermometer written to CGRAM (codes 0 and 1) and shown next to the text]]
// [[Символ — 8 строк по 5 бит, бит 4 — левая точка; адрес CGRAM = 0x40 + код × 8||A character is 8 rows of 5 bits, bit 4 the left dot; the CGRAM address is 0x40 + code × 8]]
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
    lcd_pins();
    delay_ms(40);                           // [[после включения контроллер готов через 15 мс — ждём с запасом||after power-up the controller is ready after 15 ms — wait with a margin]]
    lcd_nibble(0, 0x3);                     // [[три раза 0x3: из любого состояния — 8-битный режим||0x3 three times: 8-bit mode from any state]]
    delay_ms(5);
    lcd_nibble(0, 0x3);
    delay_us(150);
    lcd_nibble(0, 0x3);
    delay_us(50);
    lcd_nibble(0, 0x2);                     // [[и только теперь 4-битный||and only now 4-bit mode]]
    delay_us(50);
    lcd_cmd(0x28);                          // [[4 бита, две строки, 5×8||4 bits, two lines, 5×8]]
    lcd_cmd(0x0C);                          // [[дисплей включён, курсора нет||display on, no cursor]]
    lcd_cmd(0x01);                          // [[очистка||clear]]
    lcd_cmd(0x06);                          // [[адрес растёт, экран стоит||the address increments, the display stands]]
}

const uint8_t degree[8] = {0x0C, 0x12, 0x12, 0x0C, 0x00, 0x00, 0x00, 0x00};
const uint8_t thermo[8] = {0x04, 0x0A, 0x0A, 0x0E, 0x0E, 0x1F, 0x1F, 0x0E};

void lcd_char(int code, const uint8_t *rows) {
    lcd_cmd(0x40 + code * 8);               // [[адрес в CGRAM||the CGRAM address]]
    for (int i = 0; i < 8; i++) lcd_byte(1, rows[i]);
    lcd_cmd(0x80);                          // [[назад в DDRAM, иначе текст уйдёт в CGRAM||back to DDRAM, or the text goes into CGRAM]]
}

int main(void) {
    SystemClock_Config();
    lcd_init();
    lcd_char(0, degree);
    lcd_char(1, thermo);
    lcd_goto(0, 0);
    lcd_puts("T = 23");
    lcd_byte(1, 0);                         // [[код 0 — наш градус||code 0 is our degree sign]]
    lcd_puts("C");
    lcd_goto(1, 0);
    lcd_byte(1, 1);                         // [[код 1 — термометр||code 1 is the thermometer]]
    lcd_puts(" indoor");
    while (1) {
        delay_ms(100);
    }
}
