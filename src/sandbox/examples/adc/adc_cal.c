// [[Канал 1 — делитель 0,5 В: идеальный код 0,5 / 0,000806 − 0,5 ≈ 620||Channel 1 is the 0.5 V divider: the ideal code is 0.5 / 0.000806 − 0.5 ≈ 620]]
// [[Сначала 8 отсчётов без калибровки (у F1 смещение в несколько LSB), потом калибровка и снова отсчёты||First 8 samples without calibration (an F1 is a few LSB off), then the calibration and samples again]]
// [[Терминал: 0 — до калибровки, 1 — после, и код; шум источника выключен, разница видна сразу||Terminal: 0 before the calibration, 1 after, and the code; the source noise is off, so the difference shows at once]]
#include "stm32f10x.h"

void uart_putc(char c) {
    while (!(USART1->SR & USART_SR_TXE)) {}
    USART1->DR = c;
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
    GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0xBu << 4) | (0x4u << 8); // [[PA9 — AF push-pull, PA10 — вход||PA9 AF push-pull, PA10 input]]
    USART1->BRR = 72000000 / 115200;                    // [[терминал стенда — 115200 бит/с||the bench terminal runs at 115200 bit/s]]
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
}

void adc_init(int smp) {
    RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6;                  // [[АЦП: 72 / 6 = 12 МГц (не больше 14)||ADC: 72 / 6 = 12 MHz (14 at most)]]
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_ADC1EN;
    GPIOA->CRL &= ~0xFFu;                               // [[PA0 и PA1 — аналоговые входы (полубайт 0)||PA0 and PA1 analog inputs (nibble 0)]]
    ADC1->SMPR2 = smp | (smp << 3);                     // [[время выборки каналов 0 и 1||sample time of channels 0 and 1]]
    ADC1->SQR3 = 0;
    ADC1->CR2 = ADC_CR2_ADON;                           // [[первая запись ADON только включает АЦП||the first ADON write only powers the ADC]]
    delay_us(10);
    ADC1->CR2 |= ADC_CR2_CAL;                           // [[калибровка: 83 такта АЦП||calibration: 83 ADC cycles]]
    while (ADC1->CR2 & ADC_CR2_CAL) {}
}

int adc_read(int ch) {
    ADC1->SQR3 = ch;
    ADC1->CR2 |= ADC_CR2_ADON;                          // [[повторная запись ADON запускает преобразование||writing ADON again starts a conversion]]
    while (!(ADC1->SR & ADC_SR_EOC)) {}
    return ADC1->DR;                                    // [[чтение DR сбрасывает EOC||reading DR clears EOC]]
}

void adc_power(int smp) {
    RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6;
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_ADC1EN;
    GPIOA->CRL &= ~0xFFu;
    ADC1->SMPR2 = smp | (smp << 3);
    ADC1->CR2 = ADC_CR2_ADON;
    delay_us(10);                                       // [[tSTAB: не меньше 1 мкс после включения||tSTAB: at least 1 µs after power-up]]
}

void show(int cal, int code) {
    uart_putnum(cal);
    uart_putc(' ');
    uart_putnum(code);
    uart_putc('\n');
}

int main(void) {
    SystemClock_Config();
    uart_init();
    adc_power(4);                                       // [[без калибровки||no calibration]]
    for (int i = 0; i < 8; i++) {
        show(0, adc_read(1));
        delay_ms(1);
    }
    ADC1->CR2 |= ADC_CR2_CAL;                           // [[теперь калибровка||now the calibration]]
    while (ADC1->CR2 & ADC_CR2_CAL) {}
    while (1) {
        show(1, adc_read(1));
        delay_ms(1);
    }
}
