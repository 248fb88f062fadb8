// [[DHT22 с отсчётом по TIM2: таймер считает микросекунды, длина импульса — разность CNT по модулю 2^16||The DHT22 timed by TIM2: the timer counts microseconds, a pulse length is the CNT difference modulo 2^16]]
// [[Тот же разбор кадра, что по DWT; hum, temp, err||The same frame decoding as with DWT; hum, temp, err]]
#include "stm32f10x.h"

// ---- [[Терминал: USART1 на PA9, 115200 бод||The terminal: USART1 on PA9, 115200 baud]] ----
void term_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
    GPIOA->CRH = (GPIOA->CRH & ~(0xFu << 4)) | (0xBu << 4); // [[PA9 — AF push-pull (0xB)||PA9 AF push-pull (0xB)]]
    USART1->BRR = 625;                      // [[72 МГц / 115200 бод||72 MHz / 115200 baud]]
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE;
}

void tx(char c) {
    while (!(USART1->SR & USART_SR_TXE)) {}
    USART1->DR = c;
}

void say(const char *s) {
    while (*s) tx(*s++);
}

void say_int(int v) {
    char d[11];
    int n = 0;
    if (v < 0) {
        tx('-');
        v = -v;
    }
    do {
        d[n++] = '0' + v % 10;              // [[цифры с младшей||digits from the lowest]]
        v /= 10;
    } while (v);
    while (n > 0) tx(d[--n]);
}

// [[v в единицах 1/10^k: say_fix(-53, 1) печатает -5.3||v in units of 1/10^k: say_fix(-53, 1) prints -5.3]]
void say_fix(int v, int k) {
    int p = 1;
    for (int i = 0; i < k; i++) p *= 10;
    if (v < 0) {
        tx('-');
        v = -v;
    }
    say_int(v / p);
    if (k > 0) {
        tx('.');
        int f = v % p;
        for (int q = p / 10; q > 0; q /= 10) tx('0' + f / q % 10);
    }
}

// ---- [[DHT22 на PA1: открытый сток, подтяжка к 3,3 В||The DHT22 on PA1: open drain pulled up to 3.3 V]] ----
#define THRESHOLD 48                        // [[порог бита, мкс: «0» — 27 мкс, «1» — 70 мкс||the bit threshold in µs: "0" is 27 µs, "1" is 70 µs]]

uint8_t d[5];
int hum, temp, err;

void dht_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
    GPIOA->BSRR = GPIO_BSRR_BS1;            // [[сначала защёлка в «1» — линия отпущена||the latch at "1" first: the line is released]]
    GPIOA->CRL = (GPIOA->CRL & ~0xF0u) | 0x70u; // [[PA1 — открытый сток 50 МГц (0x7)||PA1: open-drain at 50 MHz (0x7)]]
    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
    TIM2->PSC = 72 - 1;                     // [[TIM2 считает микросекунды||TIM2 counts microseconds]]
    TIM2->ARR = 0xFFFF;
    TIM2->EGR = TIM_EGR_UG;
    TIM2->CR1 = TIM_CR1_CEN;
}

// [[Сколько мкс линия держится на уровне level; −1 — дольше max мкс||How many µs the line stays at level; −1 when longer than max µs]]
int hold_us(int level, int max) {
    int t0 = TIM2->CNT;
    int us = 0;
    while (((GPIOA->IDR >> 1) & 1) == level) {
        us = (TIM2->CNT - t0) & 0xFFFF;     // [[разность по модулю 2^16 переживает переполнение||the difference modulo 2^16 survives the wrap]]
        if (us > max) return -1;
    }
    return (TIM2->CNT - t0) & 0xFFFF;
}

// [[0 — кадр принят; −1 — нет ответа, −2 и −3 — сбой кадра, −4 — не сошлась сумма||0: a frame received; −1: no answer, −2 and −3: a frame error, −4: a wrong checksum]]
int dht_read(void) {
    GPIOA->BSRR = GPIO_BSRR_BR1;            // [[старт: линия в «0»||the start: the line low]]
    delay_ms(2);
    GPIOA->BSRR = GPIO_BSRR_BS1;
    if (hold_us(1, 100) < 0) return -1;     // [[через 20–40 мкс датчик прижимает линию||the sensor pulls the line down after 20–40 µs]]
    if (hold_us(0, 100) < 0) return -2;     // [[ответ: 80 мкс «0»…||the response: 80 µs low…]]
    if (hold_us(1, 100) < 0) return -2;     // [[…и 80 мкс «1»||…and 80 µs high]]
    for (int i = 0; i < 40; i++) {
        if (hold_us(0, 100) < 0) return -3; // [[50 мкс «0» перед каждым битом||50 µs low before every bit]]
        int h = hold_us(1, 100);
        if (h < 0) return -3;
        d[i / 8] = (d[i / 8] << 1) | (h > THRESHOLD); // [[бит — в длине «1»||the bit is in the length of the high]]
    }
    if (((d[0] + d[1] + d[2] + d[3]) & 0xFF) != d[4]) return -4;
    return 0;
}

int main(void) {
    SystemClock_Config();
    term_init();
    dht_init();
    delay_ms(1000);                         // [[первую секунду датчик не отвечает||the sensor is silent for its first second]]
    while (1) {
        err = dht_read();
        if (err == 0) {
            hum = d[0] * 256 + d[1];
            temp = (d[2] & 0x7F) * 256 + d[3];
            if (d[2] & 0x80) temp = -temp;  // [[знак и модуль, а не дополнительный код||sign and magnitude, not two's complement]]
            say("H=");
            say_fix(hum, 1);
            say("% T=");
            say_fix(temp, 1);
            say("C\r\n");
        } else if (err == -1) {
            say("no answer\r\n");
        } else if (err == -4) {
            say("checksum error\r\n");
        } else {
            say("frame error\r\n");
        }
        delay_ms(2500);                     // [[DHT22 меряет не чаще раза в 2 с||the DHT22 measures at most once per 2 s]]
    }
}
