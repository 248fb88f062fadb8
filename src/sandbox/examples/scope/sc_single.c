// [[Одиночный импульс 100 мкс на PA0 через 200 мс после пуска; кнопка PB12 даёт ещё один||A single 100 µs pulse on PA0 200 ms after the start; the PB12 button gives one more]]
// [[Осциллограф в режиме Single ловит импульс и останавливается (STOP). Взведите Single и нажмите кнопку||The scope in Single mode catches the pulse and stops (STOP). Arm Single again and press the button]]
#include "stm32f10x.h"

void pulse(void) {
    GPIOA->BSRR = GPIO_BSRR_BS0;
    delay_us(100);                                      // [[ширина импульса||the pulse width]]
    GPIOA->BSRR = GPIO_BSRR_BR0;
}

int main(void) {
    SystemClock_Config();
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
    GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x3u;           // [[PA0 — выход 50 МГц||PA0 is a 50 MHz output]]
    GPIOB->CRH = (GPIOB->CRH & ~(0xFu << 16)) | (0x8u << 16); // [[PB12 — вход с подтяжкой||PB12 is an input with a pull]]
    GPIOB->ODR |= 1u << 12;                             // [[подтяжка вверх: отпущенная кнопка — 1||pull-up: a released button reads 1]]

    delay_ms(200);                                      // [[время взвести осциллограф||time to arm the scope]]
    pulse();

    while (1) {
        if (!(GPIOB->IDR & (1u << 12))) {               // [[кнопка нажата — ещё импульс||button pressed: one more pulse]]
            pulse();
            while (!(GPIOB->IDR & (1u << 12))) {}       // [[ждём отпускания||wait for the release]]
            delay_ms(20);                               // [[антидребезг||debounce]]
        }
        delay_ms(1);                                    // [[кнопку хватит опрашивать раз в миллисекунду||polling the button once a millisecond is enough]]
    }
}
