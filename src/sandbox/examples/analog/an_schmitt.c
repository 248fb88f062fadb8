// [[Триггер Шмитта на ОУ: положительная обратная связь R2 = 100 кОм даёт пороги ±Uнас·R1/R2 ≈ ±1,2 В||An op-amp Schmitt trigger: positive feedback through R2 = 100 kΩ gives thresholds ±Vsat·R1/R2 ≈ ±1.2 V]]
// [[Шум ±0,2 В меньше гистерезиса — одно переключение за проход. CH1 — вход, CH2 — выход; пороги видны по моментам фронтов||The ±0.2 V noise is smaller than the hysteresis — one flip per crossing. CH1 is the input, CH2 the output; the thresholds show at the edges]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
