// [[AM: генератор подаёт на PB0 пилу 1,1 кГц, промодулированную по амплитуде синусом 2 Гц; вход цифровой и видит только 0 или 1||AM: the generator feeds PB0 a 1.1 kHz ramp, amplitude-modulated by a 2 Hz sine; the input is digital and sees only 0 or 1]]
// [[Чем больше амплитуда, тем дольше пила выше порога — программа меряет долю единиц за 20 мс и рисует её в терминале||The larger the amplitude, the longer the ramp stays above the threshold — the program measures the share of ones over 20 ms and draws it in the terminal]]
#include "stm32f10x.h"

void uart_putc(char c) {
    while (!(USART1->SR & USART_SR_TXE)) {}            // [[ждём, пока освободится DR||wait until DR is free]]
    USART1->DR = c;
}

void uart_puts(const char *s) {
    while (*s) uart_putc(*s++);
}

void uart_putnum(uint32_t v) {
    char d[10];
    int n = 0;
    do {
        d[n++] = '0' + v % 10;                          // [[цифры с младшей||digits from the lowest]]
        v /= 10;
    } while (v);
    while (n > 0) uart_putc(d[--n]);
}

void uart_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
    GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0x4Bu << 4); // [[PA9 — AF push-pull (0xB), PA10 — вход (0x4)||PA9 AF push-pull (0xB), PA10 input (0x4)]]
    USART1->BRR = 72000000 / 9600;                      // [[терминал слушает на 9600 бод||the terminal listens at 9600 baud]]
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
}

#define SAMPLES 1000

int main(void) {
    SystemClock_Config();
    uart_init();
    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;           // [[PB0 — вход||PB0 is an input]]

    while (1) {
        uint32_t ones = 0;
        for (int i = 0; i < SAMPLES; i++) {             // [[1000 отсчётов по 20 мкс = 20 мс||1000 samples 20 µs apart = 20 ms]]
            if (GPIOB->IDR & 1) ones++;
            delay_us(20);
        }
        uint32_t pct = ones * 100 / SAMPLES;            // [[доля единиц, %||the share of ones, %]]
        uart_putnum(pct);
        uart_puts(" % ");
        for (uint32_t k = 0; k < pct / 5; k++) uart_putc('#'); // [[столбик: огибающая по строкам||a bar: the envelope line by line]]
        uart_puts("\r\n");
    }
}
