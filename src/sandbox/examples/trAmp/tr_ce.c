// [[Каскад ОЭ, 9 В, Ce на месте: вход 60 мВ через ÷10, на выходе ≈ 2,1 В — K ≈ −35. CH1 — вход, CH2 — выход: пик выхода против впадины входа||A CE stage, 9 V, Ce fitted: 60 mV in through ÷10, ≈ 2.1 V out — K ≈ −35. CH1 is the input, CH2 the output: the output peak sits against the input trough]]
// [[Выход ≈ ±1 В вокруг нуля не доходит до порога 1,7 В входа PA0: в терминале «PA0: no edges» — малому сигналу нужен компаратор||An output of ≈ ±1 V around zero never reaches PA0's 1.7 V threshold: the terminal says "PA0: no edges" — a small signal needs a comparator]]
#define WINDOW_MS 250                                   // [[окно счёта фронтов||the edge-counting window]]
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
        d[n++] = '0' + v % 10;
        v /= 10;
    } while (v);
    while (n > 0) uart_putc(d[--n]);
}

void uart_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
    GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0x4Bu << 4); // [[PA9 — AF push-pull, PA10 — вход||PA9 AF push-pull, PA10 input]]
    USART1->BRR = 72000000 / 9600;
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
}

volatile uint32_t rises = 0;
volatile uint32_t first = 0;
volatile uint32_t last = 0;

void TIM2_IRQHandler(void) {
    uint32_t c = TIM2->CCR1;                            // [[чтение CCR1 сбрасывает CC1IF||reading CCR1 clears CC1IF]]
    if (rises == 0) first = c;
    last = c;
    rises++;
}

int main(void) {
    SystemClock_Config();
    uart_init();
    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
    GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x4u;           // [[PA0 (TIM2_CH1) — вход: его ведёт выход усилителя||PA0 (TIM2_CH1) is an input: the amplifier's output drives it]]
    TIM2->PSC = 7200 - 1;                               // [[счёт 10 кГц: шаг 100 мкс||a 10 kHz count: 100 µs steps]]
    TIM2->ARR = 0xFFFF;
    TIM2->EGR = TIM_EGR_UG;                             // [[PSC буферизован: загрузить его сразу, а не после переполнения||PSC is buffered: load it now, not after an overflow]]
    TIM2->CCMR1 = TIM_CCMR1_CC1S_0;                     // [[канал 1 — захват с TI1||channel 1 captures from TI1]]
    TIM2->CCER = TIM_CCER_CC1E;                         // [[по фронту||on the rise]]
    TIM2->DIER = TIM_DIER_CC1IE;
    NVIC_EnableIRQ(TIM2_IRQn);
    TIM2->CR1 = TIM_CR1_CEN;

    while (1) {
        delay_ms(WINDOW_MS);
        TIM2->DIER = 0;                                 // [[пока читаем — без прерываний||no interrupts while reading]]
        uint32_t n = rises;
        uint32_t span = (last - first) & 0xFFFF;        // [[16-битный счётчик: разность по модулю 2^16||a 16-bit counter: the difference modulo 2^16]]
        rises = 0;
        TIM2->DIER = TIM_DIER_CC1IE;
        if (n < 2 || span == 0) {
            uart_puts("PA0: no edges\r\n");
        } else {
            uart_puts("f = ");
            uart_putnum(((n - 1) * 10000 + span / 2) / span); // [[n − 1 периодов за span × 100 мкс||n − 1 periods in span × 100 µs]]
            uart_puts(" Hz\r\n");
        }
    }
}
