// [[Дифференциатор: ток через 10 нФ пропорционален скорости изменения входа, выход — −Rос·C·dU/dt||A differentiator: the current through 10 nF follows the input's rate of change, the output is −Rf·C·dV/dt]]
// [[Треугольник ±4 В/мс даёт меандр ∓0,4 В на CH2; 1 кОм последовательно с C скругляет фронты (τ = 10 мкс)||A ±4 V/ms triangle gives a ∓0.4 V square on CH2; 1 kΩ in series with C rounds the edges (τ = 10 µs)]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
