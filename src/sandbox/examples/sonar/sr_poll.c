// [[HC-SR04 опросом: импульс TRIG 10 мкс, длительность ECHO по DWT->CYCCNT, оба ожидания с таймаутом||HC-SR04 by polling: a 10 µs TRIG pulse, the ECHO length from DWT->CYCCNT, both waits with a timeout]]
// [[Терминал: эхо в мкс и расстояние cm = us / 58 (при 20 °C звук проходит сантиметр туда и обратно за 58 мкс)||The terminal: the echo in µs and the distance cm = us / 58 (at 20 °C sound covers a centimetre there and back in 58 µs)]]
#define TRIG_US 10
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

// [[Длительность эха в мкс: TRIG на TRIG_US мкс, −1 — ECHO не поднялся за 2 мс, −2 — держится дольше 25 мс (цель дальше 4 м)||The echo length in µs: TRIG for TRIG_US µs, −1 when ECHO did not rise within 2 ms, −2 when it stays up over 25 ms (beyond 4 m)]]
int measure_us(void) {
    GPIOA->BSRR = GPIO_BSRR_BS0;
    delay_us(TRIG_US);
    GPIOA->BSRR = GPIO_BSRR_BR0;
    uint32_t t0 = DWT->CYCCNT;
    while (!(GPIOA->IDR & GPIO_IDR_IDR1)) {
        if (DWT->CYCCNT - t0 > 2 * 72000) return -1;
    }
    uint32_t t1 = DWT->CYCCNT;
    while (GPIOA->IDR & GPIO_IDR_IDR1) {
        if (DWT->CYCCNT - t1 > 25 * 72000) return -2;
    }
    return (DWT->CYCCNT - t1) / 72;
}

int us = 0, cm = 0;

int main(void) {
    SystemClock_Config();
    uart_init();
    sonar_pins();
    cyc_init();
    while (1) {
        us = measure_us();
        if (us == -1) uart_puts("no echo start\r\n");
        else if (us == -2) uart_puts("timeout\r\n");
        else {
            cm = us / 58;
            uart_puts("echo = ");
            uart_putnum(us);
            uart_puts(" us, ");
            uart_putnum(cm);
            uart_puts(" cm\r\n");
        }
        delay_ms(60);                       // [[не чаще раза в 60 мс: эхо прошлой посылки должно затихнуть||no more often than every 60 ms: the last burst must die out]]
    }
}
