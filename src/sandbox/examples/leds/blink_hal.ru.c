// Та же мигалка на функциях HAL: PC13 переключается каждые 250 мс (период 0,5 с).
// HAL_GPIO_Init сам пишет нужные биты в GPIOC->CRH — сравните с примером на регистрах.
// Поле Speed обязательно: без него HAL оставит вывод входом.
#include "main.h"

int main(void) {
  HAL_Init();
  SystemClock_Config();                 // ядро на 72 МГц
  __HAL_RCC_GPIOC_CLK_ENABLE();

  GPIO_InitTypeDef init;
  init.Pin = GPIO_PIN_13;
  init.Mode = GPIO_MODE_OUTPUT_PP;      // выход push-pull
  init.Pull = GPIO_NOPULL;
  init.Speed = GPIO_SPEED_FREQ_LOW;     // 2 МГц
  HAL_GPIO_Init(GPIOC, &init);

  while (1) {
    HAL_GPIO_TogglePin(GPIOC, GPIO_PIN_13);
    HAL_Delay(250);
  }
}
