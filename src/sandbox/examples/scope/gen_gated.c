// [[Строб: генератор в режиме Burst Gated даёт меандр 1 кГц на PB0, только пока открыт строб (кнопка «Gate» на панели)||Gating: the generator in Burst Gated mode gives a 1 kHz square wave on PB0 only while the gate is open (the "Gate" key on its panel)]]
// [[Программа считает импульсы за каждое открытие строба и пишет их в терминал, когда 20 мс нет фронтов||The program counts the pulses of every gate opening and prints them once there is no rise for 20 ms]]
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

int main(void) {
    SystemClock_Config();
    uart_init();
    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;           // [[PB0 — вход||PB0 is an input]]

    uint32_t pulses = 0;
    uint32_t openings = 0;
    uint32_t prev = GPIOB->IDR & 1;
    uint32_t lastRise = HAL_GetTick();
    while (1) {
        uint32_t now = GPIOB->IDR & 1;
        if (now && !prev) {
            pulses++;
            lastRise = HAL_GetTick();
        }
        prev = now;
        if (pulses > 0 && HAL_GetTick() - lastRise > 20) { // [[строб закрыт: последний период доигран||the gate is closed: the last period has finished]]
            openings++;
            uart_puts("gate ");
            uart_putnum(openings);
            uart_puts(": ");
            uart_putnum(pulses);
            uart_puts(" pulses\r\n");
            pulses = 0;
        }
    }
}
