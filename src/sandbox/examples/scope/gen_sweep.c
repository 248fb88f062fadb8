// [[Качание частоты: генератор CH1 на PB0 проходит 200 Гц → 2 кГц за 20 мс; программа меряет каждый период по DWT->CYCCNT||A frequency sweep: generator CH1 on PB0 runs 200 Hz → 2 kHz in 20 ms; the program measures every period by DWT->CYCCNT]]
// [[Сначала 24 периода подряд записываются в массив, потом печатаются: частота растёт и падает обратно к 200 Гц с новым качанием||First 24 periods in a row go into an array, then they are printed: the frequency rises and falls back to 200 Hz with each new sweep]]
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

#define N 24

uint32_t periods[N];

void wait_rise(void) {
    while (GPIOB->IDR & 1) {}
    while (!(GPIOB->IDR & 1)) {}
}

int main(void) {
    SystemClock_Config();
    uart_init();
    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;           // [[PB0 — вход||PB0 is an input]]
    CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
    DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;                // [[счётчик тактов: 13,9 нс на отсчёт||the cycle counter: 13.9 ns a count]]

    while (1) {
        wait_rise();
        uint32_t last = DWT->CYCCNT;
        for (int i = 0; i < N; i++) {                   // [[замер без печати: печать медленнее периода||measure without printing: printing is slower than a period]]
            wait_rise();
            uint32_t now = DWT->CYCCNT;
            periods[i] = now - last;
            last = now;
        }
        for (int i = 0; i < N; i++) {
            uart_puts("f = ");
            uart_putnum((72000000 + periods[i] / 2) / periods[i]);
            uart_puts(" Hz\r\n");
        }
        uart_puts("--\r\n");
    }
}
