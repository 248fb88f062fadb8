// [[Modbus RTU, функция 06: запись одного регистра. Блок реле (адрес 2) держит реле K1…K4 в битах 0…3 регистра 0.||Modbus RTU function 06: writing one register. The relay block (address 2) keeps relays K1…K4 in bits 0…3 of register 0.]]
// [[Раз в 500 мс ведущий пишет 0x0001, 0x0002, 0x0004, 0x0008 — реле загораются по очереди. Ответ на 06 — эхо запроса.||Every 500 ms the master writes 0x0001, 0x0002, 0x0004, 0x0008 — the relays light one after another. The answer to 06 is an echo of the request.]]
#include "stm32f10x.h"

uint8_t rx[64];                 // [[ответ ведомого||the slave's answer]]
volatile int rxn = 0;           // [[сколько байт ответа пришло||answer bytes received]]
int status = 0;                 // [[байт в ответе или ошибка: −1 нет ответа, −2 CRC, −100−код исключение||answer bytes, or an error: −1 no answer, −2 CRC, −100−code an exception]]

void USART2_IRQHandler(void) {
  uint8_t b = USART2->DR;       // [[чтение DR сбрасывает RXNE||reading DR clears RXNE]]
  if (rxn < 64) rx[rxn++] = b;
}

// [[CRC-16/MODBUS: начальное значение 0xFFFF, отражённый полином 0xA001||CRC-16/MODBUS: initial value 0xFFFF, reflected polynomial 0xA001]]
uint16_t crc16(const uint8_t *p, int n) {
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < n; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) {
      if (crc & 1) crc = (crc >> 1) ^ 0xA001;
      else crc = crc >> 1;
    }
  }
  return crc;
}

void rs485_init(uint32_t brr) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  RCC->APB1ENR |= RCC_APB1ENR_USART2EN;
  // [[PA1 — выход 2 МГц (DE), PA2 — AF push-pull (TX), PA3 — вход (RX)||PA1: 2 MHz output (DE), PA2: AF push-pull (TX), PA3: input (RX)]]
  GPIOA->CRL = (GPIOA->CRL & ~0xFFF0u) | 0x4B20u;
  GPIOA->BSRR = GPIO_BSRR_BR1;  // [[DE = 0: слушаем шину||DE = 0: listen to the bus]]
  USART2->BRR = brr;
  USART2->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE | USART_CR1_RXNEIE;
  NVIC_EnableIRQ(USART2_IRQn);
}

void rs485_send(const uint8_t *p, int n) {
  rxn = 0;
  GPIOA->BSRR = GPIO_BSRR_BS1;  // [[DE = 1: драйвер на шину||DE = 1: the driver onto the bus]]
  for (int i = 0; i < n; i++) {
    while (!(USART2->SR & USART_SR_TXE)) { }
    USART2->DR = p[i];
  }
  while (!(USART2->SR & USART_SR_TC)) { }  // [[TC: ушёл стоп-бит последнего байта||TC: the last stop bit is out]]
  GPIOA->BSRR = GPIO_BSRR_BR1;  // [[DE = 0 — линия свободна для ответа||DE = 0: the line is free for the answer]]
}

// [[Дописывает CRC (младший байт первым), шлёт кадр, ждёт ответ wait_ms и проверяет его||Appends the CRC (low byte first), sends the frame, waits wait_ms for the answer and checks it]]
int mb_request(uint8_t *req, int n, int wait_ms) {
  uint16_t c = crc16(req, n);
  req[n] = c & 0xFF;
  req[n + 1] = c >> 8;
  rs485_send(req, n + 2);
  delay_ms(wait_ms);
  if (rxn < 5) status = -1;
  else if (crc16(rx, rxn - 2) != (rx[rxn - 2] | (rx[rxn - 1] << 8))) status = -2;
  else if (rx[1] & 0x80) status = -100 - rx[2];
  else status = rxn;
  return status;
}


int relays = 0;                 // [[что записано в регистр 0 блока реле||what was written to the relay block's register 0]]

int main(void) {
  uint8_t req[8];
  int k = 0;
  SystemClock_Config();
  rs485_init(3750);             // [[9600 бод при PCLK1 = 36 МГц||9600 baud at PCLK1 = 36 MHz]]
  while (1) {
    relays = 1 << k;
    // [[02 06 00 00 00 vv: адрес 2, функция 06, регистр 0, значение — маска реле (04 — K3)||02 06 00 00 00 vv: address 2, function 06, register 0, the value: a relay mask (04 is K3)]]
    req[0] = 0x02; req[1] = 0x06;
    req[2] = 0x00; req[3] = 0x00;
    req[4] = relays >> 8; req[5] = relays & 0xFF;
    mb_request(req, 6, 30);     // [[status = 8: эхо из 8 байт||status = 8: an 8-byte echo]]
    k = (k + 1) & 3;
    delay_ms(470);
  }
}
