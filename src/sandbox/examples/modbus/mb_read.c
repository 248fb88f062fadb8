// [[Modbus RTU, функция 03: ведущий (USART2 через RS-485) читает у датчика (адрес 1) регистры 0 и 1 — температуру и влажность в десятых долях.||Modbus RTU function 03: the master (USART2 over RS-485) reads registers 0 and 1 of the sensor (address 1): temperature and humidity in tenths.]]
// [[PA1 — DE и /RE приёмопередатчика, PA2 — TX, PA3 — RX; 9600 бод, 8N1. Запрос раз в 200 мс, ответ — через 3,5 символа тишины и 1 мс.||PA1 drives the transceiver's DE and /RE, PA2 is TX, PA3 is RX; 9600 baud, 8N1. A request every 200 ms; the answer follows 3.5 characters of silence plus 1 ms.]]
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

int temp, hum;                  // [[°C × 10 и % × 10||°C × 10 and % × 10]]

int main(void) {
  uint8_t req[8];
  SystemClock_Config();         // [[72 МГц, PCLK1 = 36 МГц||72 MHz, PCLK1 = 36 MHz]]
  rs485_init(3750);             // [[36 МГц / 3750 = 9600 бод||36 MHz / 3750 = 9600 baud]]
  while (1) {
    // [[01 03 00 00 00 02: адрес 1, функция 03, регистры с 0, два регистра||01 03 00 00 00 02: address 1, function 03, from register 0, two of them]]
    req[0] = 0x01; req[1] = 0x03;
    req[2] = 0x00; req[3] = 0x00;
    req[4] = 0x00; req[5] = 0x02;
    if (mb_request(req, 6, 30) == 9) {
      // [[ответ 01 03 04 TT TT HH HH + CRC: слова старшим байтом вперёд||answer 01 03 04 TT TT HH HH + CRC: words high byte first]]
      temp = (int16_t)((rx[3] << 8) | rx[4]);
      hum = (rx[5] << 8) | rx[6];
    }
    delay_ms(170);
  }
}
