// [[RC-фильтр верхних частот 10 кОм / 10 нФ, на входе меандр 200 Гц: τ = R·C = 0,1 мс||An RC high-pass of 10 kΩ / 10 nF with a 200 Hz square in: τ = R·C = 0.1 ms]]
// [[Каждый фронт проходит на CH2 целиком и спадает по экспоненте: через 4,6τ остаётся 1 %||Every edge passes to CH2 whole and decays exponentially: 1 % is left after 4.6τ]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
