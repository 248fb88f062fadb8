// [[Ошибка: тот же декодер с IR_PSC = 0. TIM2 считает на 72 МГц и переполняется каждые 0,91 мс, а интервалы NEC — от 1,125 до 13,5 мс: разность захватов берётся по модулю 65 536 и не попадает ни в одно окно||Error: the same decoder with IR_PSC = 0. TIM2 counts at 72 MHz and wraps every 0.91 ms, while NEC intervals run from 1.125 to 13.5 ms: the capture difference is taken modulo 65 536 and lands in no window]]
// [[Терминал молчит. Исправление — счёт 1 МГц: #define IR_PSC (72 - 1)||The terminal stays silent. The fix is a 1 MHz count: #define IR_PSC (72 - 1)]]
#include "stm32f10x.h"

#define IR_PSC 0                            // [[ошибка: счёт 72 МГц, переполнение каждые 0,91 мс||the bug: a 72 MHz count, a wrap every 0.91 ms]]
#define IR_EDGE (TIM_CCER_CC1E | TIM_CCER_CC1P)  // [[захват по спаду — по началу пачки||capture on the fall — at the start of a burst]]

void uart_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
    GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0x4Bu << 4); // [[PA9 — AF push-pull, PA10 — вход||PA9 AF push-pull, PA10 input]]
    USART1->BRR = 625;                      // [[72 МГц / 115200||72 MHz / 115200]]
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
}

void uart_putc(char c) {
    while (!(USART1->SR & USART_SR_TXE)) {}
    USART1->DR = c;
}

void uart_puts(const char *s) {
    while (*s) uart_putc(*s++);
}

void uart_hex2(int v) {
    const char *hex = "0123456789ABCDEF";
    uart_putc(hex[(v >> 4) & 0xF]);
    uart_putc(hex[v & 0xF]);
}

// [[PA0 — вход без подтяжки (0x4, как после сброса): приёмник сам держит уровень||PA0 is a floating input (0x4, as after reset): the receiver drives the level]]
void ir_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x4u;
    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
    TIM2->PSC = IR_PSC;
    TIM2->ARR = 0xFFFF;
    TIM2->CCMR1 = TIM_CCMR1_CC1S_0;         // [[IC1 ← TI1 (PA0)||IC1 ← TI1 (PA0)]]
    TIM2->CCER = IR_EDGE;
    TIM2->DIER = TIM_DIER_CC1IE;
    TIM2->EGR = TIM_EGR_UG;
    NVIC_EnableIRQ(TIM2_IRQn);
    TIM2->CR1 = TIM_CR1_CEN;
}

volatile uint32_t code = 0;                 // [[32 бита кадра, младший первым||the 32 bits of a frame, LSB first]]
volatile int nbits = -1;                    // [[принято бит; −1 — ждём заголовок||bits received; −1 — waiting for a leader]]
volatile int got = 0;
volatile int rep = 0;
uint16_t last = 0;

// [[Разность соседних захватов в мкс — по модулю 2^16, пока спады ближе периода счёта||The difference of neighbouring captures in µs — modulo 2^16, while the falls are closer than the count period]]
void TIM2_IRQHandler(void) {
    uint16_t now = TIM2->CCR1;              // [[чтение сбрасывает CC1IF||the read clears CC1IF]]
    uint16_t d = (uint16_t)(now - last);
    last = now;
    if (d >= 12500 && d <= 14500) {
        nbits = 0;
        code = 0;
    } else if (d >= 10500 && d < 12500) {
        rep = 1;
        nbits = -1;
    } else if (nbits >= 0 && d >= 900 && d <= 1400) {
        nbits++;
    } else if (nbits >= 0 && d >= 1900 && d <= 2600) {
        code |= 1u << nbits;
        nbits++;
    } else {
        nbits = -1;
    }
    if (nbits == 32) {
        got = 1;
        nbits = -1;
    }
}

int frames = 0;

int main(void) {
    SystemClock_Config();
    uart_init();
    ir_init();
    while (1) {
        __WFI();
        if (got) {
            got = 0;
            uint32_t c = code;
            int addr = c & 0xFF, naddr = (c >> 8) & 0xFF;
            int cmd = (c >> 16) & 0xFF, ncmd = (c >> 24) & 0xFF;
            if ((addr ^ naddr) == 0xFF && (cmd ^ ncmd) == 0xFF) {   // [[вторые байты — инверсия первых||the second bytes are the inverse of the first]]
                frames++;
                uart_puts("addr=");
                uart_hex2(addr);
                uart_puts(" cmd=");
                uart_hex2(cmd);
                uart_puts("\r\n");
            } else {
                uart_puts("bad frame\r\n");
            }
        }
        if (rep) {
            rep = 0;
            uart_puts("repeat\r\n");
        }
    }
}
