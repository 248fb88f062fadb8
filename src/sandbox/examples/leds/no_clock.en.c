// Bug: the clock of port C is never enabled. This is the blink program without the line
// RCC->APB2ENR |= RCC_APB2ENR_IOPCEN. While the port has no clock, writes to GPIOC
// have no effect and reads return 0, so the PC13 LED never lights.
// Read the hint in the message list, then add the line at the start of main.

int main(void) {
  GPIOC->CRH &= ~(0xFu << 20);
  GPIOC->CRH |= (0x2u << 20);           // PC13 as an output… but the port has no clock

  while (1) {
    GPIOC->ODR ^= (1u << 13);
    HAL_Delay(500);
  }
}
