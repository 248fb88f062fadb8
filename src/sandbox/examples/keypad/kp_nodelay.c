// [[Ошибка: IDR читается сразу после выбора строки — отпущенная прошлая строка ещё в «0», и её кнопка видна в следующей||Error: IDR is read right after selecting a row — the previous row, just released, is still low and its key shows up in the next]]
// [[Нажатие «1» печатает «1 4», «5» — «5 8»: нужна пауза delay_us(5) между BSRR и чтением||Pressing "1" prints "1 4", "5" prints "5 8": a delay_us(5) pause belongs between BSRR and the read]]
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

// ---- [[Клавиатура 4×4: строки PB12–PB15, столбцы PA0–PA3||The 4×4 keypad: rows PB12–PB15, columns PA0–PA3]] ----
const char *keys = "123A456B789C*0#D";  // [[надписи кнопок: номер = строка × 4 + столбец||key labels: index = row × 4 + column]]

// [[Столбцы — входы с подтяжкой вверх (0x8, ODR = 1); строки — открытый сток 2 МГц (0x6), все отпущены||Columns: inputs with a pull-up (0x8, ODR = 1); rows: open-drain at 2 MHz (0x6), all released]]
void kp_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
    GPIOA->CRL = (GPIOA->CRL & 0xFFFF0000u) | 0x00008888u;
    GPIOA->ODR |= 0x000Fu;
    GPIOB->CRH = (GPIOB->CRH & 0x0000FFFFu) | 0x66660000u;
    GPIOB->BSRR = 0xF000;
}

// [[Один проход: строка r в «0», бит 4r + c маски — кнопка (r, c) нажата||One pass: row r low, bit 4r + c of the mask is key (r, c) pressed]]
int kp_read(void) {
    int mask = 0;
    for (int r = 0; r < 4; r++) {
        GPIOB->BSRR = 0x10000000u << r;
        int idr = GPIOA->IDR;
        for (int c = 0; c < 4; c++) {
            if (!(idr & (1 << c))) mask |= 1 << (4 * r + c); // [[«0» в столбце c — кнопка (r, c) нажата||a low on column c: key (r, c) is pressed]]
        }
        GPIOB->BSRR = 0x1000u << r;
    }
    return mask;
}

int count = 0;                              // [[напечатано нажатий||presses printed]]

int main(void) {
    SystemClock_Config();
    term_init();
    kp_init();
    say("keypad\r\n");
    int stable = 0, last = 0, same = 0;
    while (1) {
        int now = kp_read();
        if (now == last) {
            if (same < 4) same++;
        } else {
            same = 0;
            last = now;
        }
        // [[4 одинаковых чтения через 5 мс — 20 мс без изменений: дребезг кончился||4 equal reads 5 ms apart — 20 ms without a change: the bounce is over]]
        if (same == 3 && now != stable) {
            int fresh = now & ~stable;
            for (int k = 0; k < 16; k++) {
                if (fresh & (1 << k)) {
                    tx(keys[k]);
                    tx(' ');
                    count++;
                }
            }
            stable = now;
        }
        delay_ms(5);
    }
}
