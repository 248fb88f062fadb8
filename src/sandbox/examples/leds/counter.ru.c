// Счётчик: индикатор на PA0…PA7 показывает цифры 0, 1, …, 9 и снова 0, по одной в секунду.
// Коды цифр — в таблице digits: бит 0 — сегмент a, бит 6 — сегмент g, бит 7 — точка.
// Смотрите на семисегментный индикатор стенда.

const uint8_t digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

int main(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  GPIOA->CRL = 0x22222222;              // PA0…PA7 — выходы push-pull 2 МГц

  int n = 0;
  while (1) {
    GPIOA->ODR = (GPIOA->ODR & ~0xFFu) | digits[n];   // младший байт ODR — сегменты
    HAL_Delay(1000);
    n++;
    if (n > 9) {
      n = 0;
    }
  }
}
