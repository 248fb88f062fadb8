// [[Очередь из трёх каналов (PA0, делитель 0,5 В на PA1, VREFINT) с DMA по кругу в buf[48]||A sequence of three channels (PA0, the 0.5 V divider on PA1, VREFINT) with DMA round and round into buf[48]]]
// [[АЦП в режиме SCAN + CONT сам идёт по очереди 0, 1, 17, DMA1 канал 1 раскладывает результаты тройками||The ADC in SCAN + CONT mode walks the sequence 0, 1, 17 by itself, DMA1 channel 1 lays the results out in triples]]
// [[Прерывание HT суммирует первую половину буфера, TC — вторую, пока DMA пишет другую половину||The HT interrupt sums the first half of the buffer, TC the second, while DMA writes the other half]]
// [[Терминал 115200: каждые 50 мс средние трёх каналов — около 2047, 620 и 1489||Terminal at 115200: every 50 ms the means of the three channels — about 2047, 620 and 1489]]
#include "stm32f10x.h"
#define N 48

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
    USART1->BRR = 72000000 / 115200;
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
}

volatile uint16_t buf[N];
volatile uint32_t sum0 = 0;
volatile uint32_t sum1 = 0;
volatile uint32_t sum17 = 0;
volatile uint32_t rounds = 0;
volatile uint32_t halves = 0;

void add_half(int from) {
    for (int i = from; i < from + N / 2; i += 3) {
        sum0 += buf[i];
        sum1 += buf[i + 1];
        sum17 += buf[i + 2];
        rounds++;
    }
}

void DMA1_Channel1_IRQHandler(void) {
    if (DMA1->ISR & DMA_ISR_HTIF1) {
        DMA1->IFCR = DMA_IFCR_CHTIF1;
        add_half(0);        // [[первая половина готова, DMA пишет вторую||the first half is ready, DMA writes the second]]
    }
    if (DMA1->ISR & DMA_ISR_TCIF1) {
        DMA1->IFCR = DMA_IFCR_CTCIF1;
        add_half(N / 2);    // [[вторая половина готова, DMA снова пишет первую||the second half is ready, DMA writes the first again]]
    }
    halves++;
}

int main(void) {
    SystemClock_Config();
    uart_init();
    RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6;                  // [[АЦП: 72 / 6 = 12 МГц||ADC: 72 / 6 = 12 MHz]]
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_ADC1EN;
    RCC->AHBENR |= RCC_AHBENR_DMA1EN;
    GPIOA->CRL &= ~0xFFu;                               // [[PA0 и PA1 — аналоговые входы||PA0 and PA1 analog inputs]]

    DMA1_Channel1->CPAR = (uint32_t)&ADC1->DR;
    DMA1_Channel1->CMAR = (uint32_t)buf;
    DMA1_Channel1->CNDTR = N;
    DMA1_Channel1->CCR = DMA_CCR1_MINC | DMA_CCR1_CIRC | DMA_CCR1_PSIZE_0 | DMA_CCR1_MSIZE_0
                       | DMA_CCR1_HTIE | DMA_CCR1_TCIE | DMA_CCR1_EN;
    NVIC_EnableIRQ(DMA1_Channel1_IRQn);

    ADC1->SMPR2 = 7 | (7 << 3);                         // [[239,5 такта на каналах 0 и 1||239.5 cycles on channels 0 and 1]]
    ADC1->SMPR1 = 7 << 21;                              // [[и на канале 17||and on channel 17]]
    ADC1->SQR1 = 2 << 20;                               // [[L = 2: три преобразования||L = 2: three conversions]]
    ADC1->SQR3 = 0 | 1 << 5 | 17 << 10;
    ADC1->CR1 = ADC_CR1_SCAN;
    ADC1->CR2 = ADC_CR2_ADON | ADC_CR2_CONT | ADC_CR2_DMA | ADC_CR2_TSVREFE;
    delay_us(10);
    ADC1->CR2 |= ADC_CR2_CAL;
    while (ADC1->CR2 & ADC_CR2_CAL) {}
    ADC1->CR2 |= ADC_CR2_ADON;                          // [[повторная запись ADON запускает очередь||writing ADON again starts the sequence]]

    while (1) {
        HAL_Delay(50);
        __disable_irq();
        uint32_t s0 = sum0, s1 = sum1, s17 = sum17, r = rounds;
        sum0 = 0;
        sum1 = 0;
        sum17 = 0;
        rounds = 0;
        __enable_irq();
        if (r > 0) {
            uart_putnum((s0 + r / 2) / r);
            uart_putc(' ');
            uart_putnum((s1 + r / 2) / r);
            uart_putc(' ');
            uart_putnum((s17 + r / 2) / r);
            uart_putc('\n');
        }
    }
}
