// [[Декодер UART: USART1 (PA9) каждые 50 мс шлёт строку «Hi STM32» на 9600 бод||A UART decoder: USART1 (PA9) sends the line "Hi STM32" every 50 ms at 9600 baud]]
// [[Осциллограф с декодером UART пишет байты над кадрами; запуск Timeout ждёт 2 мс тишины, поэтому строка стоит на месте||The scope's UART decoder writes the bytes over the frames; the Timeout trigger waits for 2 ms of silence, so the line stands still]]
#include "stm32f10x.h"

void uart_putc(char c) {
    while (!(USART1->SR & USART_SR_TXE)) {}
    USART1->DR = c;
}

void uart_puts(const char *s) {
    while (*s) uart_putc(*s++);
}

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
    GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0x4Bu << 4); // [[PA9 — AF push-pull, PA10 — вход||PA9 AF push-pull, PA10 input]]
    USART1->BRR = 72000000 / 9600;                      // [[бит ≈ 104 мкс, кадр 8N1 ≈ 1,04 мс||a bit ≈ 104 µs, an 8N1 frame ≈ 1.04 ms]]
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE;

    while (1) {
        uart_puts("Hi STM32\r\n");                      // [[10 байт ≈ 10,4 мс||10 bytes ≈ 10.4 ms]]
        while (!(USART1->SR & USART_SR_TC)) {}          // [[последний стоп-бит ушёл||the last stop bit is out]]
        delay_ms(50);
    }
}
