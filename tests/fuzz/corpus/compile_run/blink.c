int n;
int main(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPCEN;
  GPIOC->CRH = 0x00200000;
  for (;;) { GPIOC->ODR ^= 1 << 13; n++; }
}
