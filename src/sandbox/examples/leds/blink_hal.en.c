// The same blink with HAL calls: PC13 toggles every 250 ms (a 0.5 s period).
// HAL_GPIO_Init writes the right bits of GPIOC->CRH for you — compare with the register example.
// The Speed field is required: without it HAL leaves the pin an input.
#include "main.h"

int main(void) {
  HAL_Init();
  SystemClock_Config();                 // core at 72 MHz
  __HAL_RCC_GPIOC_CLK_ENABLE();

  GPIO_InitTypeDef init;
  init.Pin = GPIO_PIN_13;
  init.Mode = GPIO_MODE_OUTPUT_PP;      // push-pull output
  init.Pull = GPIO_NOPULL;
  init.Speed = GPIO_SPEED_FREQ_LOW;     // 2 MHz
  HAL_GPIO_Init(GPIOC, &init);

  while (1) {
    HAL_GPIO_TogglePin(GPIOC, GPIO_PIN_13);
    HAL_Delay(250);
  }
}
