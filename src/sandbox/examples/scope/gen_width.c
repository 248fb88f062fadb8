// [[Ширина импульса по DWT->CYCCNT: генератор даёт Pulse 100 Гц шириной 300 мкс на PB0, программа ловит фронт и спад||A pulse width from DWT->CYCCNT: the generator gives a 100 Hz Pulse 300 µs wide on PB0, the program catches the rise and the fall]]
// [[Терминал: width = 300 us; сравните с +Width на осциллографе и поменяйте Width на панели генератора||Terminal: width = 300 us; compare with the scope's +Width and change Width on the generator panel]]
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

int main(void) {
    SystemClock_Config();
    uart_init();
    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;           // [[PB0 — вход||PB0 is an input]]

    CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;     // [[включить блок трассировки…||enable the trace block…]]
    DWT->CYCCNT = 0;
    DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;                // [[…и счётчик тактов ядра||…and the core cycle counter]]

    while (1) {
        while (GPIOB->IDR & 1) {}                       // [[дождаться нуля, чтобы поймать целый импульс||wait for a 0 to catch a whole pulse]]
        while (!(GPIOB->IDR & 1)) {}                    // [[фронт||the rise]]
        uint32_t t0 = DWT->CYCCNT;
        while (GPIOB->IDR & 1) {}                       // [[спад||the fall]]
        uint32_t cycles = DWT->CYCCNT - t0;             // [[вычитание без знака верно и через переполнение||unsigned subtraction stays right across the wrap]]
        uart_puts("width = ");
        uart_putnum((cycles + 36) / 72);                // [[72 такта — 1 мкс, с округлением||72 cycles are 1 µs, rounded]]
        uart_puts(" us\r\n");
        delay_ms(200);
    }
}
