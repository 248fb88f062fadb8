// [[Диапазон гироскопа ±500 °/с (GYRO_CONFIG = 0x08): 65,5 единицы на 1 °/с — пересчёт идёт вместе с настройкой||A ±500 °/s gyroscope range (GYRO_CONFIG = 0x08): 65.5 counts per 1 °/s — the conversion goes with the setting]]
// [[Стенд вращается со скоростью 90 °/с; yaw_md — скорость в тысячных °/с||The bench turns at 90 °/s; yaw_md is the rate in thousandths of °/s]]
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

// ---- [[I2C1: PB6 — SCL, PB7 — SDA, 400 кГц||I2C1: PB6 SCL, PB7 SDA, 400 kHz]] ----
#define MPU 0x68

void bus_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
    RCC->APB1ENR |= RCC_APB1ENR_I2C1EN;
    GPIOB->CRL = (GPIOB->CRL & 0x00FFFFFFu) | 0xFF000000u; // [[PB6, PB7 — AF открытый сток 50 МГц||PB6, PB7: AF open-drain, 50 MHz]]
    I2C1->CR1 = I2C_CR1_SWRST;
    I2C1->CR1 = 0;
    I2C1->CR2 = 36;                         // [[PCLK1 = 36 МГц||PCLK1 = 36 MHz]]
    I2C1->CCR = I2C_CCR_FS | 30;            // [[400 кГц||400 kHz]]
    I2C1->TRISE = 11;
    I2C1->CR1 = I2C_CR1_PE;
}

// [[START и байт адреса: 1 — ответил (ADDR ещё не сброшен), 0 — NACK, STOP уже выдан||START and the address byte: 1 when acknowledged (ADDR not yet cleared), 0 after a NACK with STOP sent]]
int bus_addr(int a) {
    I2C1->CR1 |= I2C_CR1_START;
    while (!(I2C1->SR1 & I2C_SR1_SB)) {}
    I2C1->DR = a;
    while (!(I2C1->SR1 & (I2C_SR1_ADDR | I2C_SR1_AF))) {}
    if (I2C1->SR1 & I2C_SR1_AF) {
        I2C1->SR1 &= ~I2C_SR1_AF;
        I2C1->CR1 |= I2C_CR1_STOP;
        return 0;
    }
    return 1;
}

void bus_byte(int b) {
    while (!(I2C1->SR1 & I2C_SR1_TXE)) {}
    I2C1->DR = b;
    while (!(I2C1->SR1 & I2C_SR1_BTF)) {}
}

// [[Запись регистра: адрес, номер регистра, значение||A register write: the address, the register number, the value]]
void mpu_set(int reg, int v) {
    uint32_t sr;
    if (!bus_addr(MPU << 1)) return;
    sr = I2C1->SR1;
    sr = I2C1->SR2;                         // [[ADDR сбрасывается чтением SR1, затем SR2||ADDR clears by reading SR1, then SR2]]
    bus_byte(reg);
    bus_byte(v);
    I2C1->CR1 |= I2C_CR1_STOP;
}

uint8_t buf[14];

// [[n регистров подряд с reg одной передачей: указатель, повторный START, чтение||n registers from reg in one transfer: the pointer, a repeated START, the read]]
int mpu_get(int reg, int n) {
    uint32_t sr;
    if (!bus_addr(MPU << 1)) return 0;
    sr = I2C1->SR1;
    sr = I2C1->SR2;
    bus_byte(reg);
    I2C1->CR1 |= I2C_CR1_ACK;
    if (!bus_addr((MPU << 1) | 1)) return 0;
    if (n == 1) I2C1->CR1 &= ~I2C_CR1_ACK;  // [[единственный байт — без ACK||a single byte: no ACK]]
    sr = I2C1->SR1;
    sr = I2C1->SR2;
    if (n == 1) I2C1->CR1 |= I2C_CR1_STOP;
    for (int i = 0; i < n; i++) {
        while (!(I2C1->SR1 & I2C_SR1_RXNE)) {}
        if (n > 1 && i == n - 2) {
            I2C1->CR1 &= ~I2C_CR1_ACK;      // [[последний байт получит NACK, затем STOP||the last byte gets a NACK, then STOP]]
            I2C1->CR1 |= I2C_CR1_STOP;
        }
        buf[i] = I2C1->DR;
    }
    return 1;
}

// [[Знаковое 16-битное значение: старший байт buf[i], младший buf[i + 1]||A signed 16-bit value: the high byte buf[i], the low buf[i + 1]]]
int word(int i) {
    int v = (buf[i] << 8) | buf[i + 1];
    if (v & 0x8000) v -= 65536;
    return v;
}

int yaw_md = 0;

int main(void) {
    SystemClock_Config();
    term_init();
    bus_init();
    mpu_set(0x6B, 0x00);
    mpu_set(0x1A, 0x03);
    mpu_set(0x1B, 0x08);                    // [[FS_SEL = 1: ±500 °/с||FS_SEL = 1: ±500 °/s]]
    while (1) {
        mpu_get(0x47, 2);
        yaw_md = word(0) * 2000 / 131;      // [[÷ 65,5 = × 2 ÷ 131||÷ 65.5 = × 2 ÷ 131]]
        say("yaw=");
        say_fix(yaw_md, 3);
        say(" dps\r\n");
        delay_ms(100);
    }
}
