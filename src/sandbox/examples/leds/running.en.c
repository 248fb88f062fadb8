// A running light: the display segments on PA0…PA7 (a, b, c, d, e, f, g, point)
// light one at a time for 100 ms each; a round of eight takes 0.8 s.
// Watch the stand's seven-segment digit. A segment lights when its pin is 1.

int main(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;   // clock port A
  GPIOA->CRL = 0x22222222;              // PA0…PA7: push-pull outputs at 2 MHz

  uint32_t seg = 0;
  while (1) {
    GPIOA->ODR = (GPIOA->ODR & ~0xFFu) | (1u << seg);   // only segment seg is lit
    HAL_Delay(100);
    seg = (seg + 1) % 8;
  }
}
