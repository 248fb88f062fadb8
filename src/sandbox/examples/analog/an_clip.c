// [[Неинвертирующий ×11 с запасом 1,5 В до шин: вход 3 В размахом просит 33 В, выход срезан на ±10,5 В||A non-inverting ×11 with 1.5 V of headroom: a 3 V p-p input asks for 33 V, the output is cut at ±10.5 V]]
// [[Включите «До шин» на панели — срез уйдёт к ±11,95 В. Усиление первой гармоники на панели меньше 11||Switch on "Rail-to-rail" in the panel — the cut moves to ±11.95 V. The panel's fundamental gain is under 11]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
