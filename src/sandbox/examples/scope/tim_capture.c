// [[Захват TIM3 двумя каналами одного входа: генератор даёт на PB0 (TIM3_CH3) меандр 2 кГц, 30 %||TIM3 capture with two channels on one input: the generator feeds PB0 (TIM3_CH3) a 2 kHz square wave at 30 %]]
// [[CH3 ловит фронт (прерывание), CH4 — спад того же сигнала; терминал: f ≈ 2000 Hz, D ≈ 30.0 % — шаг отсчёта 13,9 нс||CH3 catches the rise (interrupt), CH4 the fall of the same signal; terminal: f ≈ 2000 Hz, D ≈ 30.0 % — a 13.9 ns count step]]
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

volatile uint32_t period = 0;
volatile uint32_t width = 0;
volatile uint32_t n = 0;
uint16_t rise = 0;

void TIM3_IRQHandler(void) {
    uint16_t r = TIM3->CCR3;                            // [[новый фронт; чтение сбрасывает CC3IF||the new rise; the read clears CC3IF]]
    uint16_t f = TIM3->CCR4;                            // [[спад после прошлого фронта||the fall after the previous rise]]
    period = (uint16_t)(r - rise);                      // [[разность по модулю 2^16||the difference modulo 2^16]]
    width = (uint16_t)(f - rise);
    rise = r;
    n++;
}

int main(void) {
    SystemClock_Config();
    uart_init();
    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
    RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;           // [[PB0 — вход без подтяжки||PB0 is a floating input]]

    TIM3->PSC = 0;                                      // [[72 МГц: 13,9 нс на отсчёт||72 MHz: 13.9 ns a count]]
    TIM3->ARR = 0xFFFF;
    TIM3->CCMR2 = TIM_CCMR2_CC3S_0 | TIM_CCMR2_CC4S_1;              // [[IC3 ← TI3, IC4 ← TI3||IC3 ← TI3, IC4 ← TI3]]
    TIM3->CCER = TIM_CCER_CC3E | TIM_CCER_CC4E | TIM_CCER_CC4P;     // [[CH3 — по фронту, CH4 — по спаду||CH3 on the rise, CH4 on the fall]]
    TIM3->DIER = TIM_DIER_CC3IE;
    NVIC_EnableIRQ(TIM3_IRQn);
    TIM3->CR1 = TIM_CR1_CEN;

    while (1) {
        delay_ms(200);
        if (n > 2 && period > 0) {
            uint32_t d = (width * 1000 + period / 2) / period; // [[скважность в десятых долях процента||the duty in tenths of a percent]]
            uart_puts("f = ");
            uart_putnum((72000000 + period / 2) / period);
            uart_puts(" Hz, D = ");
            uart_putnum(d / 10);
            uart_putc('.');
            uart_putnum(d % 10);
            uart_puts(" %\r\n");
        }
    }
}
