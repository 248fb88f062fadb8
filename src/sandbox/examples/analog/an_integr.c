// [[Интегратор: меандр ±1 В через 10 кОм заряжает 10 нФ в обратной связи — выход идёт с наклоном 10 В/мс||An integrator: a ±1 V square through 10 kΩ charges 10 nF in the feedback — the output ramps at 10 V/ms]]
// [[На CH2 треугольник ≈ ±2,5 В; Rос 1 МОм параллельно конденсатору держит его середину у нуля. Панель сравнивает наклон с расчётом||CH2 shows a ≈ ±2.5 V triangle; Rf 1 MΩ across the capacitor keeps its centre at zero. The panel compares the slope with theory]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
