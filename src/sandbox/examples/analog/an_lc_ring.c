// [[Последовательный RLC 100 Ом, 10 мГн, 100 нФ, выход на C: f0 ≈ 5 кГц, Q ≈ 3,2||A series RLC of 100 Ω, 10 mH, 100 nF, output across C: f0 ≈ 5 kHz, Q ≈ 3.2]]
// [[Каждый фронт меандра 500 Гц раскачивает контур — на CH2 затухающий звон. Уменьшите R на панели: Q растёт, звон дольше||Every edge of the 500 Hz square kicks the circuit — CH2 shows decaying ringing. Lower R in the panel: Q rises and the ringing lasts longer]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
