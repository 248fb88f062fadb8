// [[Эхо захватом TIM2: ECHO на PA1 — вход TI2; канал 1 ловит фронт (IC1 ← TI2), канал 2 — спад (IC2 ← TI2, CC2P)||The echo by TIM2 capture: ECHO on PA1 is input TI2; channel 1 catches the rise (IC1 ← TI2), channel 2 the fall (IC2 ← TI2, CC2P)]]
// [[Длительность — разность CCR2 − CCR1 в мкс (PSC = 71), процессор не ждёт в цикле; цель на 120 см||The width is CCR2 − CCR1 in µs (PSC = 71), the CPU does not spin in a loop; the target is at 120 cm]]
#include "stm32f10x.h"

void uart_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
    GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0x4Bu << 4); // [[PA9 — AF push-pull (0xB), PA10 — вход (0x4)||PA9 AF push-pull (0xB), PA10 input (0x4)]]
    USART1->BRR = 72000000 / 9600;          // [[терминал слушает на 9600 бод||the terminal listens at 9600 baud]]
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
}

void uart_putc(char c) {
    while (!(USART1->SR & USART_SR_TXE)) {}
    USART1->DR = c;
}

void uart_puts(const char *s) {
    while (*s) uart_putc(*s++);
}

void uart_putnum(uint32_t v) {
    char d[10];
    int n = 0;
    do {
        d[n++] = '0' + v % 10;              // [[цифры с младшей||digits from the lowest]]
        v /= 10;
    } while (v);
    while (n > 0) uart_putc(d[--n]);
}

// [[TRIG — PA0, выход push-pull 2 МГц (0x2); ECHO — PA1, вход без подтяжки (0x4): модуль сам держит уровень||TRIG on PA0, push-pull output at 2 MHz (0x2); ECHO on PA1, floating input (0x4): the module drives it]]
void sonar_pins(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->BSRR = GPIO_BSRR_BR0;
    GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0x42u;
}

// [[TIM2: отсчёт 1 мкс, захват обоими каналами с одного входа PA1||TIM2: 1 µs counts, both channels capture from the one PA1 input]]
void capture_init(void) {
    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
    TIM2->PSC = 71;
    TIM2->ARR = 0xFFFF;
    TIM2->CCMR1 = TIM_CCMR1_CC1S_1 | TIM_CCMR1_CC2S_0;  // [[IC1 ← TI2, IC2 ← TI2||IC1 ← TI2, IC2 ← TI2]]
    TIM2->CCER = TIM_CCER_CC1E | TIM_CCER_CC2E | TIM_CCER_CC2P;   // [[CH1 — по фронту, CH2 — по спаду||CH1 on the rise, CH2 on the fall]]
    TIM2->DIER = TIM_DIER_CC2IE;
    TIM2->EGR = TIM_EGR_UG;
    NVIC_EnableIRQ(TIM2_IRQn);
    TIM2->CR1 = TIM_CR1_CEN;
}

volatile int us = 0;
volatile int cm = 0;
volatile int got = 0;

void TIM2_IRQHandler(void) {
    uint16_t rise = TIM2->CCR1;
    uint16_t fall = TIM2->CCR2;             // [[чтение сбрасывает CC2IF||the read clears CC2IF]]
    us = (uint16_t)(fall - rise);           // [[разность по модулю 2^16||the difference modulo 2^16]]
    cm = us / 58;
    got = 1;
}

int main(void) {
    SystemClock_Config();
    uart_init();
    sonar_pins();
    capture_init();
    int k = 0;
    while (1) {
        got = 0;
        GPIOA->BSRR = GPIO_BSRR_BS0;
        delay_us(10);
        GPIOA->BSRR = GPIO_BSRR_BR0;
        delay_ms(60);                       // [[эхо меряет таймер, программа просто ждёт||the timer measures the echo, the program just waits]]
        k++;
        if (k % 8) continue;                // [[в терминал — раз в ≈ 0,5 с: строка на 9600 бод идёт ≈ 20 мс, и всё это время uart_putc ждёт TXE||to the terminal about every 0.5 s: a line at 9600 baud takes ≈ 20 ms, all of it spent waiting for TXE in uart_putc]]
        if (got) {
            uart_puts("echo = ");
            uart_putnum(us);
            uart_puts(" us, ");
            uart_putnum(cm);
            uart_puts(" cm\r\n");
        } else {
            uart_puts("no echo\r\n");
        }
    }
}
