// [[Дифкаскад под синфазным сигналом: синус 2 В на обе базы сразу||A differential pair under a common-mode signal: a 2 V sine on both bases at once]]
// [[Выходы в фазе и почти стоят: K ≈ 0,6, КОСС ≈ 155. Включите хвост «источник тока» — K падает до ≈ 0,001, КОСС ≈ 80 000||The outputs are in phase and barely move: K ≈ 0.6, CMRR ≈ 155. Switch the tail to "current source" — K drops to ≈ 0.001, CMRR ≈ 80 000]]
#include "stm32f10x.h"

int main(void) {
    while (1) {
        __WFI();                                        // [[схема работает от генератора; МК здесь только спит||the circuit runs off the generator; the MCU only sleeps here]]
    }
}
