// A counter: the digit on PA0…PA7 shows 0, 1, …, 9 and then 0 again, one digit per second.
// The digit codes are in the table digits: bit 0 is segment a, bit 6 segment g, bit 7 the point.
// Watch the stand's seven-segment digit.

const uint8_t digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

int main(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  GPIOA->CRL = 0x22222222;              // PA0…PA7: push-pull outputs at 2 MHz

  int n = 0;
  while (1) {
    GPIOA->ODR = (GPIOA->ODR & ~0xFFu) | digits[n];   // the low byte of ODR drives the segments
    HAL_Delay(1000);
    n++;
    if (n > 9) {
      n = 0;
    }
  }
}
