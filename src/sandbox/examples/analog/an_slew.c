// [[Повторитель на ОУ и большой быстрый сигнал: 8 В размахом на 100 кГц требуют 2,5 В/мкс, а ОУ умеет 0,5 В/мкс||An op-amp follower and a large fast signal: 8 V p-p at 100 kHz needs 2.5 V/µs, but the op-amp manages 0.5 V/µs]]
// [[CH2 — треугольник вместо синуса: наклон постоянен и равен скорости нарастания. Уменьшите частоту генератора до 20 кГц||CH2 shows a triangle instead of a sine: its slope is constant, the slew rate. Lower the generator to 20 kHz]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
