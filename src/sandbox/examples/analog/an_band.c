// [[Полосовой фильтр: C и L последовательно, выход на R = 100 Ом. На f0 реактивности гасят друг друга||A band-pass filter: C and L in series, the output across R = 100 Ω. At f0 the reactances cancel]]
// [[На f0 = 5,03 кГц выход ×1 и 0°; полоса −3 дБ ≈ 1,6 кГц. Панель рисует АЧХ с наклонами ±20 дБ/дек||At f0 = 5.03 kHz the output is ×1 at 0°; the −3 dB band is ≈ 1.6 kHz. The panel plots the response with ±20 dB/dec slopes]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
