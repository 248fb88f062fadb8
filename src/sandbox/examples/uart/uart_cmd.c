// [[Команды по UART: строки из терминала управляют светодиодом PC13.||Commands over UART: lines from the terminal drive the PC13 LED.]]
// [[Команды: on, off, blink, status, help — отправьте любую из терминала (с CR LF или только LF).||Commands: on, off, blink, status, help — send one from the terminal (with CR LF or just LF).]]
// [[Приём — в прерывании USART1 в кольцевой буфер, разбор строк — в главном цикле.||Bytes are received in the USART1 interrupt into a ring buffer; lines are parsed in the main loop.]]
#include "stm32f10x.h"

#define RX_SIZE 64

volatile uint8_t rx_buf[RX_SIZE];   // [[кольцевой буфер: пишет прерывание, читает main||ring buffer: the interrupt writes, main reads]]
volatile uint32_t rx_head = 0;
volatile uint32_t rx_tail = 0;

char line[16];
int len = 0;
int blinking = 0;

void USART1_IRQHandler(void) {
  if (USART1->SR & USART_SR_RXNE) {
    uint8_t c = USART1->DR;                   // [[чтение DR сбрасывает RXNE||reading DR clears RXNE]]
    uint32_t next = (rx_head + 1) % RX_SIZE;
    if (next != rx_tail) {                    // [[буфер полон — байт теряется||buffer full: the byte is lost]]
      rx_buf[rx_head] = c;
      rx_head = next;
    }
  }
}

void uart_putc(char c) {
  while (!(USART1->SR & USART_SR_TXE)) { }
  USART1->DR = c;
}

void uart_puts(const char *s) {
  while (*s) uart_putc(*s++);
}

// [[1, если line совпадает со словом w||1 when line equals the word w]]
int is(const char *w) {
  int i = 0;
  while (i < len && w[i] != 0 && line[i] == w[i]) i++;
  return i == len && w[i] == 0;
}

void led(int on) {
  if (on) GPIOC->BRR = 1u << 13;              // [[PC13 = 0 — светодиод горит||PC13 = 0: the LED is lit]]
  else GPIOC->BSRR = 1u << 13;
}

void run_command(void) {
  if (is("on")) {
    blinking = 0;
    led(1);
    uart_puts("LED on\r\n");
  } else if (is("off")) {
    blinking = 0;
    led(0);
    uart_puts("LED off\r\n");
  } else if (is("blink")) {
    blinking = 1;
    uart_puts("LED blinks\r\n");
  } else if (is("status")) {
    if (blinking) uart_puts("blinking\r\n");
    else if (GPIOC->ODR & (1u << 13)) uart_puts("off\r\n");
    else uart_puts("on\r\n");
  } else if (is("help")) {
    uart_puts("on, off, blink, status, help\r\n");
  } else {
    uart_puts("? unknown command\r\n");
  }
}

int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPCEN | RCC_APB2ENR_USART1EN;
  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);              // [[PC13 — выход||PC13: output]]
  led(0);
  GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0xBu << 4) | (0x4u << 8);  // PA9 TX, PA10 RX

  USART1->BRR = 72000000 / 9600;
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE | USART_CR1_RXNEIE;
  NVIC_EnableIRQ(USART1_IRQn);                // [[прерывание 37||interrupt 37]]

  uart_puts("Ready. Commands: on, off, blink, status, help\r\n");

  uint32_t last = HAL_GetTick();
  while (1) {
    while (rx_tail != rx_head) {
      char c = rx_buf[rx_tail];
      rx_tail = (rx_tail + 1) % RX_SIZE;
      if (c == '\r' || c == '\n') {
        if (len > 0) run_command();           // [[пустые строки (и \n после \r) пропускаем||skip empty lines (and the \n after \r)]]
        len = 0;
      } else if (len < 15) {
        line[len++] = c;                      // [[лишние символы отбрасываются||extra characters are dropped]]
      }
    }
    if (blinking && HAL_GetTick() - last >= 250) {
      last = HAL_GetTick();
      GPIOC->ODR ^= 1u << 13;
    }
    delay_ms(10);                             // [[во время паузы байты принимает прерывание||the interrupt keeps receiving during the pause]]
  }
}
