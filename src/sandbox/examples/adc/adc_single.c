// [[Одиночные отсчёты канала 0 (PA0): источник 1,65 В с шумом 5 мВ||Single samples of channel 0 (PA0): a 1.65 V source with 5 mV of noise]]
// [[Каждую миллисекунду — одно число в терминал; на панели стенда — график и гистограмма||One number to the terminal every millisecond; the bench panel shows the plot and the histogram]]
// [[Шум 5 мВ — это около 6 LSB (1 LSB = 3,3 В / 4096 = 0,806 мВ): отсчёты разбросаны вокруг 2047||5 mV of noise is about 6 LSB (1 LSB = 3.3 V / 4096 = 0.806 mV): the samples scatter around 2047]]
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

int main(void) {
    SystemClock_Config();
    uart_init();
    adc_init(4);                                        // [[41,5 такта: 4,5 мкс на отсчёт||41.5 cycles: 4.5 µs per sample]]
    while (1) {
        uart_putnum(adc_read(0));
        uart_putc('\n');
        delay_ms(1);
    }
}
