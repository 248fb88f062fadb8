// [[Светодиод с телефона: HC-05 на USART2 передаёт строки из чата телефона.||LED from a phone: the HC-05 on USART2 passes the lines of the phone chat.]]
// [[Включите переключатель на панели «Телефон» и отправьте ON или OFF — PC13 зажжётся или погаснет, придёт ответ.||Turn on the switch of the “Phone” panel and send ON or OFF — PC13 lights or goes dark and an answer comes back.]]
// [[Пока телефона нет, всё, что МК шлёт в модуль, — AT-команды, поэтому приветствие ждёт STATE (PA1) = 1.||Without a phone, whatever the MCU sends is taken as AT commands, so the greeting waits for STATE (PA1) = 1.]]
#include "stm32f10x.h"

char line[16];
int len = 0;

void bt_putc(char c) {
  while (!(USART2->SR & USART_SR_TXE)) { }
  USART2->DR = c;
}

void bt_puts(const char *s) {
  while (*s) bt_putc(*s++);
}

// [[1, если принятая строка равна w||1 when the received line equals w]]
int is(const char *w) {
  int i = 0;
  while (i < len && w[i] != 0 && line[i] == w[i]) i++;
  return i == len && w[i] == 0;
}

int main(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPCEN;
  RCC->APB1ENR |= RCC_APB1ENR_USART2EN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFFF0u) | 0x4B40u;             // PA1 STATE, PA2 TX, PA3 RX
  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);   // [[PC13 — выход||PC13: output]]
  GPIOC->BSRR = 1u << 13;                                      // [[светодиод погашен||LED off]]

  USART2->BRR = 8000000 / 9600;                // [[8 МГц после сброса, 9600 бод||8 MHz after reset, 9600 baud]]
  USART2->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;

  int was = 0;
  while (1) {
    int now = (GPIOA->IDR >> 1) & 1;           // [[STATE: 1 — телефон подключён||STATE: 1 while a phone is connected]]
    if (now && !was) bt_puts("Hello! Send ON or OFF\r\n");
    if (!now) len = 0;
    was = now;

    if (USART2->SR & USART_SR_RXNE) {
      char c = USART2->DR;
      if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';   // [[on и ON — одно и то же||on and ON mean the same]]
      if (c == '\n') {                         // [[конец строки; \r перед ним пропущен||end of line; the \r before it was skipped]]
        if (is("ON")) {
          GPIOC->BRR = 1u << 13;
          bt_puts("LED on\r\n");
        } else if (is("OFF")) {
          GPIOC->BSRR = 1u << 13;
          bt_puts("LED off\r\n");
        } else if (len > 0) {
          bt_puts("? ON or OFF\r\n");
        }
        len = 0;
      } else if (c != '\r' && len < 15) {
        line[len++] = c;
      }
    }
  }
}
