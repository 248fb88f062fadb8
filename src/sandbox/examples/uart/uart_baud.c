// [[Ошибка: BRR посчитан для 72 МГц, а SystemClock_Config() не вызван — шина на 8 МГц.||Bug: BRR is computed for 72 MHz, but SystemClock_Config() is never called — the bus runs at 8 MHz.]]
// [[7500 при 8 МГц — это около 1067 бод вместо 9600: терминал видит мусор и ошибки кадра.||7500 at 8 MHz is about 1067 baud instead of 9600: the terminal shows garbage and framing errors.]]
// [[Исправьте: BRR = 8000000 / 9600 (833) или вызовите SystemClock_Config() в начале main().||Fix it: BRR = 8000000 / 9600 (833), or call SystemClock_Config() at the start of main().]]
#include "stm32f10x.h"

void uart_putc(char c) {
  while (!(USART1->SR & USART_SR_TXE)) { }
  USART1->DR = c;
}

void uart_puts(const char *s) {
  while (*s) uart_putc(*s++);
}

int main(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
  GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0xBu << 4) | (0x4u << 8);  // PA9 TX, PA10 RX

  USART1->BRR = 72000000 / 9600;              // [[верно только при fPCLK2 = 72 МГц||right only when fPCLK2 = 72 MHz]]
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;

  while (1) {
    uart_puts("Hello\r\n");
    delay_ms(500);
  }
}
