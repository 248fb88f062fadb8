// [[Слишком большой KP: ошибка в один-два отсчёта уже даёт 0 или 100 % — регулятор стал «релейным», скважность скачет.||Too large a KP: an error of one or two counts already gives 0 or 100 %, the controller turns bang-bang and the duty jumps.]]
// [[Уставка 1800 об/мин; сравните с KP = 16 в примере ПИ.||The setpoint is 1800 rpm; compare with KP = 16 in the PI example.]]
#include "stm32f10x.h"

int setpoint = 0;               // [[уставка, об/мин||the setpoint, rpm]]
int speed = 0;                  // [[измеренная скорость, об/мин||the measured speed, rpm]]
int duty = 0;                   // [[выход регулятора 0…3600 (CCR1)||the controller output 0…3600 (CCR1)]]
uint16_t last = 0;              // [[TIM2->CNT при прошлом замере||TIM2->CNT at the previous measurement]]

void motor_init(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN | RCC_APB1ENR_TIM4EN;
  // [[PA0, PA1 — входы энкодера (A, B), PA8 — AF push-pull (TIM1_CH1, ШИМ моста)||PA0, PA1: encoder inputs (A, B); PA8: AF push-pull (TIM1_CH1, the bridge PWM)]]
  GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0x44u;
  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;
  // [[TIM1: 72 МГц / 3600 = 20 кГц, ШИМ режим 1 с предзагрузкой CCR1||TIM1: 72 MHz / 3600 = 20 kHz, PWM mode 1 with CCR1 preload]]
  TIM1->PSC = 0;
  TIM1->ARR = 3599;
  TIM1->CCR1 = 0;
  TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC1PE;
  TIM1->CCER = TIM_CCER_CC1E;
  TIM1->BDTR = TIM_BDTR_MOE;    // [[у TIM1 выходы включает MOE||TIM1 needs MOE for its outputs]]
  TIM1->CR1 = TIM_CR1_CEN;
  // [[TIM2: режим энкодера SMS = 011 — оба фронта A и B, 2000 отсчётов на оборот||TIM2: encoder mode SMS = 011, both edges of A and B, 2000 counts a turn]]
  TIM2->CCMR1 = TIM_CCMR1_CC1S_0 | TIM_CCMR1_CC2S_0;
  TIM2->SMCR = TIM_SMCR_SMS_1 | TIM_SMCR_SMS_0;
  TIM2->ARR = 0xFFFF;
  TIM2->CR1 = TIM_CR1_CEN;
  // [[TIM4: 72 МГц / 7200 / 50 = 200 Гц — такт регулятора 5 мс||TIM4: 72 MHz / 7200 / 50 = 200 Hz, a controller tick of 5 ms]]
  TIM4->PSC = 7199;
  TIM4->ARR = 49;
  TIM4->EGR = TIM_EGR_UG;
  TIM4->SR = 0;
  TIM4->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM4_IRQn);
  TIM4->CR1 = TIM_CR1_CEN;
}

// [[Отсчёты энкодера с прошлого вызова: разность по модулю 2^16 со знаком. 1 отсчёт за 5 мс = 6 об/мин||Encoder counts since the last call: the signed difference modulo 2^16. 1 count per 5 ms = 6 rpm]]
int measure(void) {
  uint16_t now = TIM2->CNT;
  int n = (int16_t)(now - last);
  last = now;
  return n;
}

// [[Ограничивает выход 0…3600, пишет его в CCR1; 1 — если пришлось ограничить||Clamps the output to 0…3600 and writes it to CCR1; 1 when it had to clamp]]
int pwm(int u) {
  int clamped = 0;
  if (u > 3600) { u = 3600; clamped = 1; }
  if (u < 0) { u = 0; clamped = 1; }
  duty = u;
  TIM1->CCR1 = u;
  return clamped;
}

#define KP 2000
#define KI 24
int integ = 0;

void TIM4_IRQHandler(void) {
  TIM4->SR = 0;
  int n = measure();
  speed = n * 6;
  int e = setpoint / 6 - n;
  integ += KI * e;
  pwm(KP * e + integ / 16);
}

int main(void) {
  SystemClock_Config();
  motor_init();
  setpoint = 1800;
  while (1) {
    delay_ms(100);
  }
}
