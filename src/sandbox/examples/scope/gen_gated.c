// [[Строб: генератор в режиме Burst Gated даёт меандр 1 кГц на PB0, только пока открыт строб (кнопка «Gate» на панели)||Gating: the generator in Burst Gated mode gives a 1 kHz square wave on PB0 only while the gate is open (the "Gate" key on its panel)]]
// [[Прерывание захвата TIM3 считает импульсы каждого открытия; число уходит в терминал, когда 20 мс нет фронтов||A TIM3 capture interrupt counts the pulses of every opening; the count goes to the terminal once there is no rise for 20 ms]]
#include "stm32f10x.h"

void uart_putc(char c) {
    while (!(USART1->SR & USART_SR_TXE)) {}            // [[ждём, пока освободится DR||wait until DR is free]]
    USART1->DR = c;
}

void uart_puts(const char *s) {
    while (*s) uart_putc(*s++);
}

void uart_putnum(uint32_t v) {
    char d[10];
    int n = 0;
    do {
        d[n++] = '0' + v % 10;                          // [[цифры с младшей||digits from the lowest]]
        v /= 10;
    } while (v);
    while (n > 0) uart_putc(d[--n]);
}

void uart_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
    GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0x4Bu << 4); // [[PA9 — AF push-pull (0xB), PA10 — вход (0x4)||PA9 AF push-pull (0xB), PA10 input (0x4)]]
    USART1->BRR = 72000000 / 9600;                      // [[терминал слушает на 9600 бод||the terminal listens at 9600 baud]]
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
}

volatile uint32_t pulses = 0;
volatile uint32_t lastRise = 0;

void TIM3_IRQHandler(void) {
    (void)TIM3->CCR3;
    pulses++;
    lastRise = HAL_GetTick();
}

int main(void) {
    SystemClock_Config();
    uart_init();
    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
    RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;           // [[PB0 (TIM3_CH3) — вход: его ведёт генератор||PB0 (TIM3_CH3) is an input: the generator drives it]]
    TIM3->ARR = 0xFFFF;
    TIM3->CCMR2 = TIM_CCMR2_CC3S_0;                     // [[канал 3 — захват с TI3||channel 3 captures from TI3]]
    TIM3->CCER = TIM_CCER_CC3E;                         // [[по фронту||on the rise]]
    TIM3->DIER = TIM_DIER_CC3IE;                        // [[каждый фронт — прерывание||an interrupt on every rise]]
    NVIC_EnableIRQ(TIM3_IRQn);
    TIM3->CR1 = TIM_CR1_CEN;

    uint32_t openings = 0;
    while (1) {
        delay_ms(1);
        if (pulses > 0 && HAL_GetTick() - lastRise > 20) { // [[строб закрыт: последний период доигран||the gate is closed: the last period has finished]]
            uint32_t n = pulses;
            pulses = 0;
            openings++;
            uart_puts("gate ");
            uart_putnum(openings);
            uart_puts(": ");
            uart_putnum(n);
            uart_puts(" pulses\r\n");
        }
    }
}
