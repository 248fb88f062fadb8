// A button: while the button on PB12 is pressed, the LED on PA8 is lit.
// The button connects PB12 to ground, so the pin is read as an input with pull-up:
// released gives 1, pressed gives 0. Press and hold the button on the stand picture.

int main(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;

  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;                   // PA8: push-pull output at 2 MHz
  GPIOB->CRH = (GPIOB->CRH & ~(0xFu << 16)) | (0x8u << 16);   // PB12: CNF = 10, input with pull
  GPIOB->BSRR = (1u << 12);                                    // ODR12 = 1 selects pull-up

  while (1) {
    if ((GPIOB->IDR & (1u << 12)) == 0) {
      GPIOA->BSRR = (1u << 8);           // pressed: the LED is lit
    } else {
      GPIOA->BRR = (1u << 8);            // released: dark
    }
    HAL_Delay(10);                       // poll 100 times a second
  }
}
