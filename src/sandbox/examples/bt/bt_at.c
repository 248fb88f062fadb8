// [[AT-команды HC-05: пока телефон не подключён, модуль отвечает на строки «AT…\r\n».||HC-05 AT commands: while no phone is connected, the module answers "AT…\r\n" lines.]]
// [[Программа проверяет связь (на «OK» зажигается PC13), задаёт имя Sandbox и спрашивает настройки порта.||The program checks the link (PC13 lights on "OK"), names the module Sandbox and asks for the port settings.]]
// [[Ответы модуля видны на панели «Телефон» под заголовком «AT-команды модулю».||The module's answers show in the “Phone” panel under “AT commands to the module”.]]
#include "stm32f10x.h"

char reply[32];   // [[последняя строка ответа||the last reply line]]
int n = 0;        // [[её длина||its length]]

void bt_putc(char c) {
  while (!(USART2->SR & USART_SR_TXE)) { }
  USART2->DR = c;
}

void bt_puts(const char *s) {
  while (*s) bt_putc(*s++);
}

// [[Строка до \n или 200 мс тишины; \r пропускается, хранится не больше 31 символа.||A line up to \n or 200 ms; \r is skipped, at most 31 characters are kept.]]
void read_line(void) {
  uint32_t start = HAL_GetTick();
  n = 0;
  while (HAL_GetTick() - start < 200) {
    if (USART2->SR & USART_SR_RXNE) {
      char c = USART2->DR;
      if (c == '\n') break;
      if (c != '\r' && n < 31) reply[n++] = c;
    }
  }
  reply[n] = 0;
}

int main(void) {
  // [[SystemClock_Config() не вызывается: APB1 и USART2 на 8 МГц.||No SystemClock_Config(): APB1 and USART2 run at 8 MHz.]]
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPCEN;
  RCC->APB1ENR |= RCC_APB1ENR_USART2EN;

  // [[PA1 — вход STATE (0x4), PA2 — TX (AF push-pull, 0xB), PA3 — RX (вход, 0x4)||PA1: STATE input (0x4), PA2: TX (AF push-pull, 0xB), PA3: RX (input, 0x4)]]
  GPIOA->CRL = (GPIOA->CRL & ~0xFFF0u) | 0x4B40u;
  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);   // [[PC13 — выход||PC13: output]]
  GPIOC->BSRR = 1u << 13;                                      // [[светодиод погашен||LED off]]

  USART2->BRR = 8000000 / 9600;                // [[833: модуль говорит на 9600 бод||833: the module talks at 9600 baud]]
  USART2->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;

  bt_puts("AT\r\n");                           // [[проверка связи||link check]]
  read_line();
  if (n == 2 && reply[0] == 'O' && reply[1] == 'K') GPIOC->BRR = 1u << 13;   // [[«OK» — зажечь PC13||"OK": light PC13]]

  bt_puts("AT+NAME=Sandbox\r\n");              // [[имя, которое увидит телефон||the name the phone will see]]
  read_line();

  bt_puts("AT+UART?\r\n");                     // [[два ответа: +UART:9600,0,0 и OK||two replies: +UART:9600,0,0 and OK]]
  read_line();
  read_line();

  while (1) {
    __WFI();                                   // [[всё сделано — спим||all done: sleep]]
  }
}
