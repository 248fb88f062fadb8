// [[Ошибка: ожидание фронта и спада ECHO без таймаута. Цель дальше 4 м, а модуль — клон, который без эха держит ECHO в единице||Error: the waits for the ECHO rise and fall have no timeout. The target is beyond 4 m, and the module is a clone that holds ECHO high without an echo]]
// [[Программа печатает «start» и навсегда застревает в цикле ожидания спада: n не растёт. Исправление: ограничить оба ожидания по DWT->CYCCNT (2 и 25 мс)||The program prints "start" and stays in the wait-for-fall loop for ever: n does not grow. The fix: bound both waits on DWT->CYCCNT (2 and 25 ms)]]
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

// [[Счётчик тактов ядра DWT->CYCCNT: 72 такта — 1 мкс||The core cycle counter DWT->CYCCNT: 72 cycles are 1 µs]]
void cyc_init(void) {
    CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
    DWT->CYCCNT = 0;
    DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;
}

int n = 0, cm = 0;

int main(void) {
    SystemClock_Config();
    uart_init();
    sonar_pins();
    cyc_init();
    uart_puts("start\r\n");
    while (1) {
        GPIOA->BSRR = GPIO_BSRR_BS0;
        delay_us(10);
        GPIOA->BSRR = GPIO_BSRR_BR0;
        while (!(GPIOA->IDR & GPIO_IDR_IDR1));          // [[ждём фронт — без таймаута||wait for the rise — no timeout]]
        uint32_t t1 = DWT->CYCCNT;
        while (GPIOA->IDR & GPIO_IDR_IDR1);             // [[ждём спад — у клона без эха его не будет||wait for the fall — a clone without an echo never gives it]]
        cm = (DWT->CYCCNT - t1) / 72 / 58;
        n++;
        uart_putnum(cm);
        uart_puts(" cm\r\n");
        delay_ms(100);
    }
}
