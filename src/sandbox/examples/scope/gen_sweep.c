// [[Качание частоты: генератор CH1 на PB0 проходит 200 Гц → 2 кГц за 20 мс; частоту каждого периода программа берёт из DWT->CYCCNT||A frequency sweep: generator CH1 on PB0 runs 200 Hz → 2 kHz in 20 ms; the program takes every period's frequency from DWT->CYCCNT]]
// [[Прерывание захвата TIM3 на каждом фронте читает CYCCNT; 24 периода подряд пишутся в массив, потом печатаются — частота растёт и падает к 200 Гц с новым качанием||A TIM3 capture interrupt reads CYCCNT on every rise; 24 periods in a row go into an array and are printed after — the frequency rises and falls back to 200 Hz with each new sweep]]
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

#define N 24

volatile uint32_t periods[N];
volatile int count = 0;
volatile uint32_t last = 0;

void TIM3_IRQHandler(void) {
    (void)TIM3->CCR3;
    uint32_t now = DWT->CYCCNT;                         // [[вход в прерывание занимает всегда одно время, разность точна||interrupt entry always takes the same time, so the difference is exact]]
    if (count > 0 && count <= N) periods[count - 1] = now - last;
    if (count <= N) count++;
    last = now;
}

int main(void) {
    SystemClock_Config();
    uart_init();
    CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
    DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;                // [[счётчик тактов: 13,9 нс на отсчёт||the cycle counter: 13.9 ns a count]]
    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
    RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;           // [[PB0 (TIM3_CH3) — вход: его ведёт генератор||PB0 (TIM3_CH3) is an input: the generator drives it]]
    TIM3->ARR = 0xFFFF;
    TIM3->CCMR2 = TIM_CCMR2_CC3S_0;                     // [[канал 3 — захват с TI3||channel 3 captures from TI3]]
    TIM3->CCER = TIM_CCER_CC3E;                         // [[по фронту||on the rise]]
    TIM3->DIER = TIM_DIER_CC3IE;                        // [[каждый фронт — прерывание||an interrupt on every rise]]
    NVIC_EnableIRQ(TIM3_IRQn);
    TIM3->CR1 = TIM_CR1_CEN;

    while (1) {
        while (count <= N) delay_ms(1);                 // [[замер без печати: печать медленнее периода||measure without printing: printing is slower than a period]]
        for (int i = 0; i < N; i++) {
            uart_puts("f = ");
            uart_putnum((72000000 + periods[i] / 2) / periods[i]);
            uart_puts(" Hz\r\n");
        }
        uart_puts("--\r\n");
        count = 0;                                      // [[снова с первого фронта||again from the first rise]]
    }
}
