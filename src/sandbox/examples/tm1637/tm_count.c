// [[TM1637: счётчик 0…9999 раз в 100 мс. CLK — PB6, DIO — PB7, свой двухпроводный протокол (не I²C): старт, байт младшим битом вперёд, ACK на девятом такте, стоп||TM1637: a 0…9999 counter every 100 ms. CLK on PB6, DIO on PB7, a two-wire protocol of its own (not I²C): start, a byte LSB first, the ACK on the ninth clock, stop]]
// [[Линии — открытый сток с подтяжкой 10 кОм и 100 пФ на модуле: «1» наступает через ≈ 1,2 мкс после отпускания, поэтому полупериод 3 мкс||The lines are open drain with 10 kΩ pull-ups and 100 pF on the module: "1" comes ≈ 1.2 µs after the release, hence the 3 µs half period]]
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

// [[Байт младшим битом вперёд; данные меняются при CLK = 0. На девятом такте DIO отпущен, и TM1637 прижимает его (ACK)||A byte LSB first; data changes while CLK = 0. On the ninth clock DIO is released and the TM1637 pulls it low (ACK)]]
int tm_byte(int v) {
    for (int i = 0; i < 8; i++) {
        GPIOB->BSRR = (v & 1) ? DIO_HI : DIO_LO;
        v >>= 1;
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

// [[Три кадра: запись с автоинкрементом (0x40), адрес 0xC0 и четыре байта, дисплей включён с яркостью 4 (0x88 | 4)||Three frames: a write with auto-increment (0x40), address 0xC0 and four bytes, the display on at brightness 4 (0x88 | 4)]]
void tm_show(const uint8_t *d) {
    tm_start();
    tm_byte(0x40);
    tm_stop();
    tm_start();
    tm_byte(0xC0);
    for (int i = 0; i < 4; i++) tm_byte(d[i]);
    tm_stop();
    tm_start();
    tm_byte(0x88 | 4);
    tm_stop();
}

int n = 0;

int main(void) {
    SystemClock_Config();
    tm_pins();
    uint8_t d[4];
    while (1) {
        d[0] = seg[n / 1000 % 10];
        d[1] = seg[n / 100 % 10];
        d[2] = seg[n / 10 % 10];
        d[3] = seg[n % 10];
        tm_show(d);
        n = (n + 1) % 10000;
        delay_ms(100);
    }
}
