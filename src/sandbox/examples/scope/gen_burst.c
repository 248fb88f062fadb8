// [[Счётчик пачек: генератор в режиме Burst даёт 5 периодов меандра 1 кГц раз в 200 мс на PB0||A burst counter: the generator in Burst mode gives 5 periods of a 1 kHz square wave every 200 ms on PB0]]
// [[Пачка кончилась, когда 10 мс нет фронтов; тогда в терминал уходит число импульсов в ней||A burst is over after 10 ms without a rise; then the number of its pulses goes to the terminal]]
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

    uint32_t pulses = 0;
    uint32_t prev = GPIOB->IDR & 1;
    uint32_t lastRise = HAL_GetTick();
    while (1) {
        uint32_t now = GPIOB->IDR & 1;
        if (now && !prev) {
            pulses++;
            lastRise = HAL_GetTick();
        }
        prev = now;
        if (pulses > 0 && HAL_GetTick() - lastRise > 10) { // [[тишина 10 мс — пачка закончилась||10 ms of silence: the burst is over]]
            uart_puts("burst: ");
            uart_putnum(pulses);
            uart_puts(" pulses\r\n");
            pulses = 0;
        }
    }
}
