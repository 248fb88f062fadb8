// [[Эхо: каждый байт, принятый USART1, сразу уходит обратно.||Echo: every byte USART1 receives goes straight back.]]
// [[Напечатайте текст в строке панели «Терминал (ПК)» и отправьте — он вернётся на экран.||Type text into the line of the “Terminal (PC)” panel and send it — it comes back on screen.]]
// [[Тактовая частота не менялась: после сброса шина — 8 МГц HSI, BRR = 8000000 / 9600 = 833.||The clock is left as after reset: the bus runs at the 8 MHz HSI, BRR = 8000000 / 9600 = 833.]]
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

  USART1->BRR = 8000000 / 9600;               // [[833 при 8 МГц: 9604 бод, ошибка 0,04 %||833 at 8 MHz: 9604 baud, 0.04 % off]]
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;

  uart_puts("Echo ready\r\n");

  while (1) {
    if (USART1->SR & USART_SR_RXNE) {         // [[пришёл байт||a byte has arrived]]
      char c = USART1->DR;                    // [[чтение DR сбрасывает RXNE||reading DR clears RXNE]]
      uart_putc(c);                           // [[и отправляем его обратно||and send it back]]
    }
  }
}
