// [[Ошибка: захват по фронту. Фронты — концы пачек: от конца заголовка до конца первого бита 5,06 мс, и 13,5 мс между ними не бывает — кадр не начинается||Error: capture on the rise. Rises are the ends of the bursts: from the end of the leader to the end of the first bit is 5.06 ms, and 13.5 ms never occurs between them — no frame starts]]
// [[Захваты и прерывания идут, а терминал молчит. Исправление — спад: TIM_CCER_CC1E | TIM_CCER_CC1P||Captures and interrupts come, yet the terminal is silent. The fix is the fall: TIM_CCER_CC1E | TIM_CCER_CC1P]]
#include "stm32f10x.h"

#define IR_PSC (72 - 1)                     // [[счёт 1 МГц: период 65,5 мс длиннее любого интервала кадра||a 1 MHz count: the 65.5 ms period is longer than any interval of a frame]]
#define IR_EDGE TIM_CCER_CC1E              // [[ошибка: CC1P = 0 — захват по фронту, по концу пачки||the bug: CC1P = 0 — capture on the rise, at the end of a burst]]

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
