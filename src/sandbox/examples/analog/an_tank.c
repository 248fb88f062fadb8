// [[Параллельный LC-контур за резистором 2,2 кОм: на f0 = 5,03 кГц его сопротивление бесконечно, выход равен входу||A parallel LC tank behind 2.2 kΩ: at f0 = 5.03 kHz its impedance is infinite and the output equals the input]]
// [[Сдвиньте частоту генератора на 10 % — выход упадёт примерно до ×0,6: Q ≈ 7||Shift the generator by 10 % — the output falls to about ×0.6: Q ≈ 7]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
