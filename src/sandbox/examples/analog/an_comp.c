// [[Компаратор: ОУ без обратной связи сравнивает медленный треугольник 20 Гц с нулём; к входу добавлен шум ±0,2 В||A comparator: an op-amp without feedback compares a slow 20 Hz triangle with zero; ±0.2 V of noise is added to the input]]
// [[У каждого перехода через ноль выход дребезжит — панель считает переключения вверх за период. Сравните с триггером Шмитта||At each zero crossing the output chatters — the panel counts the upward flips per period. Compare with the Schmitt trigger]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
