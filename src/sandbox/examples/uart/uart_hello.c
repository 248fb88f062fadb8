// [[Hello по UART: USART1 (PA9 — TX) каждые 500 мс шлёт строку со счётчиком.||Hello over UART: USART1 (PA9 — TX) sends a line with a counter every 500 ms.]]
// [[Смотрите на панель «Терминал (ПК)»: он слушает на 9600 бод, формат 8N1.||Watch the “Terminal (PC)” panel: it listens at 9600 baud, 8N1.]]
// [[printf нет — текст уходит по байту через USART1->DR, когда TXE = 1.||There is no printf — text leaves byte by byte through USART1->DR when TXE = 1.]]
#include "stm32f10x.h"

void uart_putc(char c) {
  while (!(USART1->SR & USART_SR_TXE)) { }   // [[ждём, пока освободится DR||wait until DR is free]]
  USART1->DR = c;
}

void uart_puts(const char *s) {
  while (*s) uart_putc(*s++);
}

void uart_putnum(uint32_t v) {
  char buf[10];
  int n = 0;
  do {
    buf[n++] = '0' + v % 10;                  // [[цифры с младшей||digits from the lowest]]
    v /= 10;
  } while (v);
  while (n) uart_putc(buf[--n]);
}

int main(void) {
  SystemClock_Config();                       // [[72 МГц: APB2 и USART1 тоже на 72 МГц||72 MHz: APB2 and USART1 run at 72 MHz too]]
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;

  // [[PA9 — выход альтернативной функции push-pull 50 МГц (0xB), PA10 — вход (0x4)||PA9: alternate-function push-pull output at 50 MHz (0xB), PA10: input (0x4)]]
  GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0xBu << 4) | (0x4u << 8);

  USART1->BRR = 72000000 / 9600;              // [[7500: fPCLK2 / скорость||7500: fPCLK2 / baud]]
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;  // [[включить USART и передатчик||enable the USART and its transmitter]]

  uint32_t count = 0;
  while (1) {
    uart_puts("Hello, STM32! #");
    uart_putnum(count++);
    uart_puts("\r\n");                        // [[CR LF — конец строки в терминале||CR LF ends the line in the terminal]]
    delay_ms(500);
  }
}
