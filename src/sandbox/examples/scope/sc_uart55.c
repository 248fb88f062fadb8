// [[Байт 0x55 дважды: программно на PA0 и через USART1 на PA9 (TX), оба на 9600 бод, формат 8N1||The byte 0x55 twice: bit-banged on PA0 and through USART1 on PA9 (TX), both at 9600 baud, 8N1]]
// [[CH1 — PA0, CH2 — PA9: старт-бит 0, затем 1-0-1-0… младшим битом вперёд, стоп-бит 1; бит ≈ 104 мкс||CH1 is PA0, CH2 is PA9: start bit 0, then 1-0-1-0… LSB first, stop bit 1; one bit ≈ 104 µs]]
#include "stm32f10x.h"

#define BIT_US 104                                      // [[1 / 9600 с ≈ 104,2 мкс||1 / 9600 s ≈ 104.2 µs]]

void pa0(int level) {
    if (level) GPIOA->BSRR = GPIO_BSRR_BS0;
    else GPIOA->BSRR = GPIO_BSRR_BR0;
}

void bitbang(uint8_t b) {
    pa0(0);                                             // [[старт-бит||start bit]]
    delay_us(BIT_US);
    for (int i = 0; i < 8; i++) {
        pa0((b >> i) & 1);                              // [[младший бит первым||least significant bit first]]
        delay_us(BIT_US);
    }
    pa0(1);                                             // [[стоп-бит, линия в покое — 1||stop bit; an idle line is 1]]
    delay_us(BIT_US);
}

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
    GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x3u;           // [[PA0 — выход push-pull||PA0 is a push-pull output]]
    GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0xBu << 4) | (0x4u << 8); // [[PA9 — AF push-pull, PA10 — вход||PA9 AF push-pull, PA10 input]]
    pa0(1);

    USART1->BRR = 72000000 / 9600;
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE;

    while (1) {
        while (!(USART1->SR & USART_SR_TXE)) {}
        USART1->DR = 0x55;                              // [[USART начинает свой кадр…||the USART starts its frame…]]
        bitbang(0x55);                                  // [[…а программа — свой, почти одновременно||…and the program its own, almost at once]]
        delay_ms(5);
    }
}
