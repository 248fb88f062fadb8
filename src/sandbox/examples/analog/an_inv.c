// [[Инвертирующий усилитель: K = −Rос/R1 = −47 кОм/10 кОм = −4,7, выход в противофазе||An inverting amplifier: K = −Rf/R1 = −47 kΩ/10 kΩ = −4.7, the output in antiphase]]
// [[Переведите CH2 на V− (виртуальная земля): там милливольты — Uвых, делённое на усиление ОУ на этой частоте||Move CH2 to V− (the virtual ground): millivolts there — Vout divided by the op-amp's gain at this frequency]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
