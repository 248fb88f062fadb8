// [[Ведомый держит SDA: МК сбросили посреди чтения, BUSY = 1, START невозможен.||A slave holds SDA: the MCU was reset in the middle of a read, BUSY = 1, no START is possible.]]
// [[Лечение: PB6/PB7 — GPIO open-drain, тактуем SCL (до 9 раз), пока ведомый не отпустит SDA, затем START и STOP при высоком SCL и SWRST.||The cure: PB6/PB7 as GPIO open-drain, clock SCL (up to 9 times) until the slave releases SDA, then a START and a STOP with SCL left high, and SWRST.]]
#include "stm32f10x.h"

// ---- [[USART1 → терминал, 9600 бод||USART1 → the terminal, 9600 baud]] ----
void uart_putc(char c) {
  while (!(USART1->SR & USART_SR_TXE)) { }
  USART1->DR = c;
}

void uart_puts(const char *s) {
  while (*s) uart_putc(*s++);
}

void uart_putnum(uint32_t v) {
  char buf[10];
  int n = 0;
  do {
    buf[n++] = '0' + v % 10;
    v /= 10;
  } while (v);
  while (n) uart_putc(buf[--n]);
}

void uart_puthex(uint32_t v) {
  const char *d = "0123456789ABCDEF";
  uart_putc(d[(v >> 4) & 15]);
  uart_putc(d[v & 15]);
}

void uart_init(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
  GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0x4Bu << 4);  // [[PA9 — AF push-pull, PA10 — вход||PA9: AF push-pull, PA10: input]]
  USART1->BRR = 72000000 / 9600;
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
}

// ---- [[I2C1 на PB6 (SCL) и PB7 (SDA)||I2C1 on PB6 (SCL) and PB7 (SDA)]] ----
uint32_t i2c_sr;
uint8_t rx[16];

void i2c_init(int fast) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_I2C1EN;
  GPIOB->CRL = (GPIOB->CRL & 0x00FFFFFFu) | 0xFF000000u;  // [[PB6, PB7 — AF open-drain 50 МГц||PB6, PB7: AF open-drain, 50 MHz]]
  I2C1->CR1 = I2C_CR1_SWRST;                // [[сброс блока||reset the block]]
  I2C1->CR1 = 0;
  I2C1->CR2 = 36;                           // [[FREQ = PCLK1 в МГц||FREQ = PCLK1 in MHz]]
  if (fast) {
    I2C1->CCR = I2C_CCR_FS | 30;            // [[400 кГц: Tlow = 2·Thigh = 2·30/36 МГц||400 kHz: Tlow = 2·Thigh = 2·30/36 MHz]]
    I2C1->TRISE = 11;                       // [[300 нс · 36 МГц + 1||300 ns · 36 MHz + 1]]
  } else {
    I2C1->CCR = 180;                        // [[100 кГц: Thigh = Tlow = 180/36 МГц = 5 мкс||100 kHz: Thigh = Tlow = 180/36 MHz = 5 µs]]
    I2C1->TRISE = 37;                       // [[1000 нс · 36 МГц + 1||1000 ns · 36 MHz + 1]]
  }
  I2C1->CR1 = I2C_CR1_PE;
}

// [[START и байт адреса; 0 — никто не ответил (AF), STOP уже выдан||START and the address byte; 0: nobody answered (AF), STOP already sent]]
int i2c_start(uint8_t addr_rw) {
  I2C1->CR1 |= I2C_CR1_START;
  while (!(I2C1->SR1 & I2C_SR1_SB)) { }
  I2C1->DR = addr_rw;
  while (!(I2C1->SR1 & (I2C_SR1_ADDR | I2C_SR1_AF))) { }
  if (I2C1->SR1 & I2C_SR1_AF) {
    I2C1->SR1 &= ~I2C_SR1_AF;
    I2C1->CR1 |= I2C_CR1_STOP;
    return 0;
  }
  return 1;                                 // [[ADDR ещё установлен||ADDR is still set]]
}

void i2c_clear_addr(void) {
  i2c_sr = I2C1->SR1;                       // [[ADDR сбрасывается чтением SR1, затем SR2||ADDR clears by reading SR1, then SR2]]
  i2c_sr = I2C1->SR2;
}

void i2c_send(uint8_t b) {
  while (!(I2C1->SR1 & (I2C_SR1_TXE | I2C_SR1_AF))) { }
  I2C1->DR = b;
}

void i2c_stop_after_tx(void) {
  while (!(I2C1->SR1 & (I2C_SR1_BTF | I2C_SR1_AF))) { }
  I2C1->CR1 |= I2C_CR1_STOP;
}

int i2c_read(uint8_t addr, int n) {
  I2C1->CR1 |= I2C_CR1_ACK;
  if (!i2c_start((addr << 1) | 1)) return 0;
  if (n == 1) {
    I2C1->CR1 &= ~I2C_CR1_ACK;              // [[единственный байт — без ACK||a single byte: no ACK]]
    i2c_clear_addr();
    I2C1->CR1 |= I2C_CR1_STOP;
  } else {
    i2c_clear_addr();
  }
  for (int i = 0; i < n; i++) {
    while (!(I2C1->SR1 & I2C_SR1_RXNE)) { }
    if (n > 1 && i == n - 2) {
      I2C1->CR1 &= ~I2C_CR1_ACK;            // [[последний байт получит NACK, затем STOP||the last byte gets a NACK, then STOP]]
      I2C1->CR1 |= I2C_CR1_STOP;
    }
    rx[i] = I2C1->DR;
  }
  return 1;
}

// [[Указатель регистра датчика 0x48, затем повторный START и чтение||The sensor 0x48 register pointer, then a repeated START and the read]]
int sensor_read(uint8_t reg, int n) {
  if (!i2c_start(0x48 << 1)) return 0;
  i2c_clear_addr();
  i2c_send(reg);
  while (!(I2C1->SR1 & (I2C_SR1_BTF | I2C_SR1_AF))) { }
  return i2c_read(0x48, n);
}

void print_temp(void) {
  int raw = (rx[0] << 4) | (rx[1] >> 4);    // [[12 бит в 1/16 °C||12 bits in 1/16 °C]]
  int t10 = raw * 10 / 16;
  uart_puts("T=");
  uart_putnum(t10 / 10);
  uart_puts(".");
  uart_putnum(t10 % 10);
  uart_puts(" C\r\n");
}

int bus_recover(void) {
  int n = 0;
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  GPIOB->BSRR = GPIO_BSRR_BS6 | GPIO_BSRR_BS7;   // [[обе линии отпущены||both lines released]]
  GPIOB->CRL = (GPIOB->CRL & 0x00FFFFFFu) | 0x77000000u;  // [[GPIO open-drain 50 МГц||GPIO open-drain, 50 MHz]]
  delay_us(5);
  while (!(GPIOB->IDR & (1u << 7)) && n < 9) {
    GPIOB->BSRR = GPIO_BSRR_BR6;            // [[SCL вниз||SCL low]]
    delay_us(5);
    GPIOB->BSRR = GPIO_BSRR_BS6;            // [[SCL вверх: ведомый выдвигает следующий бит||SCL high: the slave shifts out its next bit]]
    delay_us(5);
    n++;
  }
  // [[SCL остаётся высоким: его спад выдвинул бы следующий бит ведомого, а ноль снова прижал бы SDA||SCL stays high: a fall would clock out the slave's next bit, and a 0 would hold SDA again]]
  GPIOB->BSRR = GPIO_BSRR_BR7;              // [[START: SDA вниз при высоком SCL — ведомый сброшен||START: SDA falls while SCL is high, the slave starts over]]
  delay_us(5);
  GPIOB->BSRR = GPIO_BSRR_BS7;              // [[STOP: SDA вверх при высоком SCL — шина свободна||STOP: SDA rises while SCL is high, the bus is free]]
  delay_us(5);
  return n;
}

int main(void) {
  SystemClock_Config();
  uart_init();
  uart_puts("clocks: ");
  uart_putnum(bus_recover());               // [[ожидаем 6||expect 6]]
  uart_puts("\r\n");
  i2c_init(0);                              // [[SWRST и снова I2C1||SWRST and I2C1 again]]
  while (1) {
    if (sensor_read(0x00, 2)) print_temp();
    delay_ms(20);
  }
}
