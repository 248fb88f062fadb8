// [[Ошибка: байты старшим битом вперёд. Каждый байт получает ACK (он значит лишь «восемь тактов приняты»), но 0x40 задом наперёд — 0x02, такой команды нет||Error: bytes MSB first. Every byte gets its ACK (which only means "eight clocks received"), but 0x40 backwards is 0x02, no such command]]
// [[Дисплей так и не включается. Исправление — младший бит первым: v & 1 и v >>= 1||The display never switches on. The fix is the LSB first: v & 1 and v >>= 1]]
#include "stm32f10x.h"

#define HALF_US 3
#define CLK_HI GPIO_BSRR_BS6                // [[отпустить CLK: поднимет подтяжка||release CLK: the pull-up raises it]]
#define CLK_LO GPIO_BSRR_BR6
#define DIO_HI GPIO_BSRR_BS7
#define DIO_LO GPIO_BSRR_BR7

// [[Сегменты цифр 0…9: бит 0 — A, … бит 6 — G, бит 7 второй цифры — двоеточие||Digit segments 0…9: bit 0 is A, … bit 6 is G, bit 7 of the second digit is the colon]]
const uint8_t seg[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// [[PB6 и PB7 — выходы с открытым стоком 2 МГц (полубайт 0x6), сначала отпущены||PB6 and PB7 are open-drain outputs at 2 MHz (nibble 0x6), released first]]
void tm_pins(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
    GPIOB->BSRR = CLK_HI | DIO_HI;
    GPIOB->CRL = (GPIOB->CRL & ~0xFF000000u) | 0x66000000u;
    delay_us(10);
}

// [[Старт: DIO падает, пока CLK = 1||Start: DIO falls while CLK = 1]]
void tm_start(void) {
    GPIOB->BSRR = CLK_HI | DIO_HI;
    delay_us(HALF_US);
    GPIOB->BSRR = DIO_LO;
    delay_us(HALF_US);
    GPIOB->BSRR = CLK_LO;
}

// [[Стоп: DIO поднимается, пока CLK = 1||Stop: DIO rises while CLK = 1]]
void tm_stop(void) {
    GPIOB->BSRR = DIO_LO;
    delay_us(HALF_US);
    GPIOB->BSRR = CLK_HI;
    delay_us(HALF_US);
    GPIOB->BSRR = DIO_HI;
    delay_us(HALF_US);
}

// [[Байт старшим битом вперёд, как в SPI и I²C; на девятом такте DIO отпущен, и TM1637 прижимает его (ACK)||A byte MSB first, as in SPI and I²C; on the ninth clock DIO is released and the TM1637 pulls it low (ACK)]]
int tm_byte(int v) {
    for (int i = 0; i < 8; i++) {
        GPIOB->BSRR = (v & 0x80) ? DIO_HI : DIO_LO;   // [[ошибка: TM1637 ждёт младший бит первым||the bug: the TM1637 expects the LSB first]]
        v <<= 1;
        delay_us(HALF_US);
        GPIOB->BSRR = CLK_HI;
        delay_us(HALF_US);
        GPIOB->BSRR = CLK_LO;
    }
    GPIOB->BSRR = DIO_HI;
    delay_us(HALF_US);
    GPIOB->BSRR = CLK_HI;
    delay_us(HALF_US);
    int ack = (GPIOB->IDR & GPIO_IDR_IDR7) == 0;
    GPIOB->BSRR = CLK_LO;
    delay_us(HALF_US);
    return ack;
}

int acks = 0;                               // [[байтов, на которые пришёл ACK||bytes that got an ACK]]

// [[Три кадра: запись с автоинкрементом (0x40), адрес 0xC0 и четыре байта, дисплей включён с яркостью 4 (0x88 | 4)||Three frames: a write with auto-increment (0x40), address 0xC0 and four bytes, the display on at brightness 4 (0x88 | 4)]]
void tm_show(const uint8_t *d) {
    tm_start();
    acks += tm_byte(0x40);
    tm_stop();
    tm_start();
    acks += tm_byte(0xC0);
    for (int i = 0; i < 4; i++) acks += tm_byte(d[i]);
    tm_stop();
    tm_start();
    acks += tm_byte(0x88 | 4);
    tm_stop();
}

// [[«1234»: цифры 1, 2, 3, 4||"1234": the digits 1, 2, 3, 4]]
const uint8_t text1234[4] = {0x06, 0x5B, 0x4F, 0x66};

int main(void) {
    SystemClock_Config();
    tm_pins();
    while (1) {
        tm_show(text1234);
        delay_ms(200);
    }
}
