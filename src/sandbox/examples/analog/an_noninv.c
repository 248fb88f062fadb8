// [[Неинвертирующий усилитель на ОУ: K = 1 + Rос/R1 = 1 + 100 кОм/10 кОм = 11, выход в фазе со входом||A non-inverting op-amp amplifier: K = 1 + Rf/R1 = 1 + 100 kΩ/10 kΩ = 11, the output in phase with the input]]
// [[CH1 — вход 1 В размахом, CH2 — выход ≈ 11 В. Смените Rос на панели: 220 кОм — ×23, полоса сужается до GBW/K||CH1 is the 1 V p-p input, CH2 the ≈ 11 V output. Change Rf in the panel: 220 kΩ gives ×23 and the bandwidth narrows to GBW/K]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
