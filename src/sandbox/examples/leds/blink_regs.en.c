// Blink with registers: the board LED on PC13 changes state every 500 ms,
// so one full blink period is 1 s (0.5 s on, 0.5 s off).
// Watch the PC13 LED on the board picture. Its anode goes to the supply,
// so it lights when the pin is 0 and goes dark when the pin is 1.
#include "stm32f10x.h"

int main(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPCEN;   // clock port C

  // PC13 is in the upper half of the port, configured by CRH: bits 20…23.
  GPIOC->CRH &= ~(0xFu << 20);          // clear MODE13 and CNF13
  GPIOC->CRH |= (0x2u << 20);           // MODE13 = 10: output at 2 MHz, CNF13 = 00: push-pull

  while (1) {
    GPIOC->ODR ^= (1u << 13);           // toggle PC13
    HAL_Delay(500);                     // half a period: 500 ms
  }
}
