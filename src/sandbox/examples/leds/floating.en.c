// Bug: the button on PB12 is read as an input without a pull resistor (CNF = 01, as after reset).
// While the button is released the pin is connected to nothing and floats: it reads 0 or 1
// at random, and the PA8 LED flashes by itself. Run it without touching the button; then
// fix it: CNF12 = 10 and ODR12 = 1 (pull-up), as in the button example.

int main(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;

  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;   // PA8: output
  // PB12 is left alone: after reset it is an input without a pull

  while (1) {
    if ((GPIOB->IDR & (1u << 12)) == 0) {
      GPIOA->BSRR = (1u << 8);
    } else {
      GPIOA->BRR = (1u << 8);
    }
    HAL_Delay(10);
  }
}
