// [[Частотомер на PB0: генератор CH1 даёт меандр 1 кГц, программа считает фронты за окно 100 мс по HAL_GetTick||A frequency counter on PB0: generator CH1 gives a 1 kHz square wave, the program counts rises in a 100 ms window by HAL_GetTick]]
// [[Терминал: f ≈ 990–1000 Hz — окно ловит 99 или 100 фронтов; меняйте Freq на панели генератора||Terminal: f ≈ 990–1000 Hz — the window catches 99 or 100 rises; change Freq on the generator panel]]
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
    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;           // [[PB0 — вход без подтяжки: его ведёт генератор||PB0 is a floating input: the generator drives it]]

    while (1) {
        uint32_t rises = 0;
        uint32_t prev = GPIOB->IDR & 1;
        uint32_t start = HAL_GetTick();
        while (HAL_GetTick() - start < 100) {           // [[окно 100 мс||a 100 ms window]]
            uint32_t now = GPIOB->IDR & 1;
            if (now && !prev) rises++;                  // [[0 → 1 — ещё один период||0 → 1 is one more period]]
            prev = now;
        }
        uart_puts("f = ");
        uart_putnum(rises * 10);                        // [[фронтов за 0,1 с × 10 = Гц||rises per 0.1 s × 10 = Hz]]
        uart_puts(" Hz\r\n");
    }
}
