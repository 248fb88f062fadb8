// [[Счёт вниз и сравнение без ШИМ: прерывание обновления поднимает PA0, совпадение CNT = CCR1 его опускает||Down-counting and a compare without PWM: the update interrupt raises PA0, the CNT = CCR1 match drops it]]
// [[От ARR = 999 вниз до CCR1 = 699 — 300 отсчётов по 1 мкс: импульс 300 мкс раз в 1 мс||From ARR = 999 down to CCR1 = 699 is 300 counts of 1 µs: a 300 µs pulse every 1 ms]]
#include "stm32f10x.h"

volatile uint32_t ups = 0;
volatile uint32_t matches = 0;

void TIM2_IRQHandler(void) {
    if (TIM2->SR & TIM_SR_UIF) {
        TIM2->SR = ~TIM_SR_UIF;                         // [[сбросить только UIF||clear UIF alone]]
        GPIOA->BSRR = GPIO_BSRR_BS0;                    // [[начало импульса||the pulse starts]]
        ups++;
    }
    if (TIM2->SR & TIM_SR_CC1IF) {
        TIM2->SR = ~TIM_SR_CC1IF;
        GPIOA->BSRR = GPIO_BSRR_BR0;                    // [[конец импульса||the pulse ends]]
        matches++;
    }
}

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
    GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x3u;           // [[PA0 — обычный выход 50 МГц, не канал таймера||PA0 is a plain 50 MHz output, not a timer channel]]

    TIM2->PSC = 72 - 1;                                 // [[1 мкс на отсчёт||1 µs a count]]
    TIM2->ARR = 999;
    TIM2->CCR1 = 699;                                   // [[CCMR1 = 0: сравнение без выхода, только флаг CC1IF||CCMR1 = 0: a compare with no output, only the CC1IF flag]]
    TIM2->DIER = TIM_DIER_UIE | TIM_DIER_CC1IE;
    NVIC_EnableIRQ(TIM2_IRQn);
    TIM2->CR1 = TIM_CR1_DIR | TIM_CR1_CEN;              // [[счёт вниз: обновление на переходе 0 → ARR||counting down: the update comes on the 0 → ARR underflow]]

    while (1) {
        __WFI();
    }
}
