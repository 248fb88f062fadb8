// [[HX711: сырое 24-битное число с тензодатчика 5 кг. DOUT — PB0 (вход), PD_SCK — PB1 (выход); 10 преобразований в секунду, DOUT = 0 — число готово||HX711: the raw 24-bit number of a 5 kg load cell. DOUT on PB0 (input), PD_SCK on PB1 (output); 10 conversions a second, DOUT = 0 means a number is ready]]
// [[24 импульса — 24 бита старшим вперёд, 25-й выбирает канал A ×128 для следующего числа. Пустая платформа — около −128 850; терминал 115200 бод||24 pulses give 24 bits MSB first, the 25th selects channel A ×128 for the next number. An empty platform reads about −128 850; the terminal runs at 115200 baud]]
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
int32_t hx_read(void) {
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
    if (v & 0x800000) v |= 0xFF000000;      // [[бит 23 — знак: расширяем на 32 бита||bit 23 is the sign: extend it to 32 bits]]
    return (int32_t)v;
}

int raw = 0;

int main(void) {
    SystemClock_Config();
    uart_init();
    hx_pins();
    while (1) {
        raw = hx_read();
        uart_puts("raw=");
        uart_putint(raw);
        uart_puts("\r\n");
    }
}
