// [[Интегратор без резистора Rос: смещение ОУ 0,5 мВ тоже интегрируется, и выход уходит к шине||An integrator without Rf: the op-amp's 0.5 mV offset is integrated too, and the output drifts to the rail]]
// [[Треугольник висит под +11,95 В. Включите Rос 1 МОм на панели — выход вернётся к нулю||The triangle hangs below +11.95 V. Switch on Rf 1 MΩ in the panel — the output returns to zero]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
