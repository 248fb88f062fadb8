// [[Ошибка: те же весы, но hx_read() возвращает 24 бита как есть. Пустая платформа (−128 849) превращается в 16 648 367, тара тоже — и разность пока верна: 0.0 g||Error: the same scales, but hx_read() returns the 24 bits as they are. An empty platform (−128 849) becomes 16 648 367, so does the tare — and the difference still looks right: 0.0 g]]
// [[Со 2-й секунды 500 г дают +85 901 — число перешло через ноль, и весы показывают минус 38 кг. Исправление — if (v & 0x800000) v |= 0xFF000000;||From the 2nd second 500 g give +85 901 — the number crossed zero and the scales show minus 38 kg. The fix is if (v & 0x800000) v |= 0xFF000000;]]
#include "stm32f10x.h"

#define PULSE_US 1                          // [[PD_SCK в «1»: 0,2…50 мкс, дольше 60 — отключение||PD_SCK high: 0.2…50 µs, over 60 powers the chip down]]

void uart_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
    GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0x4Bu << 4); // [[PA9 — AF push-pull, PA10 — вход||PA9 AF push-pull, PA10 input]]
    USART1->BRR = 625;                      // [[72 МГц / 115200||72 MHz / 115200]]
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
}

void uart_putc(char c) {
    while (!(USART1->SR & USART_SR_TXE)) {}
    USART1->DR = c;
}

void uart_puts(const char *s) {
    while (*s) uart_putc(*s++);
}

void uart_putint(int v) {
    char d[12];
    int n = 0;
    if (v < 0) {
        uart_putc('-');
        v = -v;
    }
    do {
        d[n++] = '0' + v % 10;
        v /= 10;
    } while (v);
    while (n > 0) uart_putc(d[--n]);
}

// [[PB0 — вход без подтяжки (0x4), PB1 — выход push-pull (0x2) в нуле: HX711 работает||PB0 floating input (0x4), PB1 push-pull output (0x2) at zero: the HX711 runs]]
void hx_pins(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
    GPIOB->BSRR = GPIO_BSRR_BR1;
    GPIOB->CRL = (GPIOB->CRL & ~0xFFu) | 0x24u;
}

// [[Чтение: ждать DOUT = 0, 24 бита читаются, пока PD_SCK = 1, и 25-й импульс. Прерывания запрещены: лишние 60 мкс в «1» усыпят чип||A read: wait for DOUT = 0, 24 bits read while PD_SCK = 1, and a 25th pulse. Interrupts are off: an extra 60 µs high would put the chip to sleep]]
uint32_t hx_read(void) {
    while (GPIOB->IDR & GPIO_IDR_IDR0) delay_us(100);   // [[DOUT раз в 100 мкс: готовое число ждёт до следующего преобразования||DOUT every 100 µs: a ready number waits until the next conversion]]
    uint32_t v = 0;
    __disable_irq();
    for (int i = 0; i < 24; i++) {
        GPIOB->BSRR = GPIO_BSRR_BS1;
        delay_us(PULSE_US);
        v = (v << 1) | ((GPIOB->IDR & GPIO_IDR_IDR0) ? 1 : 0);
        GPIOB->BSRR = GPIO_BSRR_BR1;
        delay_us(1);
    }
    GPIOB->BSRR = GPIO_BSRR_BS1;            // [[25-й импульс: следующее — канал A ×128||the 25th pulse: next is channel A ×128]]
    delay_us(PULSE_US);
    GPIOB->BSRR = GPIO_BSRR_BR1;
    __enable_irq();
    return v;                               // [[ошибка: 24 бита как есть, знак не расширен||the bug: the 24 bits as they are, the sign is not extended]]
}

// [[Масса в десятых грамма: 429,5 отсчёта на грамм, то есть 4295 на 10 г||The mass in tenths of a gram: 429.5 counts a gram, that is 4295 per 10 g]]
int tare = 0;
int g10 = 0;

void put_mass(int t) {
    uart_puts("m=");
    if (t < 0) {
        uart_putc('-');
        t = -t;
    }
    uart_putint(t / 10);
    uart_putc('.');
    uart_putc('0' + t % 10);
    uart_puts(" g\r\n");
}

int main(void) {
    SystemClock_Config();
    uart_init();
    hx_pins();
    int32_t sum = 0;
    for (int i = 0; i < 8; i++) sum += hx_read();   // [[тара — среднее восьми чисел пустой платформы||the tare is the mean of eight empty-platform numbers]]
    tare = sum / 8;
    uart_puts("tare=");
    uart_putint(tare);
    uart_puts("\r\n");
    while (1) {
        int32_t v = hx_read();
        g10 = (v - tare) * 100 / 4295;
        put_mass(g10);
    }
}
