// [[Частотомер на PB0: генератор CH1 даёт меандр 1 кГц, программа считает фронты за окно 100 мс по HAL_GetTick||A frequency counter on PB0: generator CH1 gives a 1 kHz square wave, the program counts rises in a 100 ms window by HAL_GetTick]]
// [[Фронты считает прерывание захвата TIM3. Терминал: f ≈ 990–1000 Hz — окно ловит 99 или 100 фронтов; меняйте Freq на панели генератора||A TIM3 capture interrupt counts the rises. Terminal: f ≈ 990–1000 Hz — the window catches 99 or 100 rises; change Freq on the generator panel]]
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

volatile uint32_t rises = 0;

void TIM3_IRQHandler(void) {
    (void)TIM3->CCR3;                                   // [[чтение CCR3 сбрасывает CC3IF||reading CCR3 clears CC3IF]]
    rises++;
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

    while (1) {
        uint32_t start = HAL_GetTick();
        uint32_t first = rises;
        while (HAL_GetTick() - start < 100) {           // [[окно 100 мс||a 100 ms window]]
            delay_ms(1);
        }
        uint32_t n = rises - first;                     // [[до печати: пока идут байты, фронты продолжают считаться||before printing: rises keep coming while the bytes go out]]
        uart_puts("f = ");
        uart_putnum(n * 10);                            // [[фронтов за 0,1 с × 10 = Гц||rises per 0.1 s × 10 = Hz]]
        uart_puts(" Hz\r\n");
    }
}
