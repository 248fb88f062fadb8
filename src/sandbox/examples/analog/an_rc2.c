// [[Два одинаковых RC-звена подряд: второе нагружает первое, и на fc одного звена выход ×0,333, а не ×0,5||Two equal RC sections in a row: the second loads the first, so at one section's fc the output is ×0.333, not ×0.5]]
// [[CH2 — выход, M — между звеньями. Срез цепочки −3 дБ — 596 Гц, выше спад −40 дБ/дек||CH2 is the output, M the node between the sections. The chain's −3 dB cutoff is 596 Hz, −40 dB/dec above it]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
