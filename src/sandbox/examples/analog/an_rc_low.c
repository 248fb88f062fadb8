// [[RC-фильтр нижних частот 10 кОм / 10 нФ: fc = 1/(2π·R·C) = 1,59 кГц||An RC low-pass of 10 kΩ / 10 nF: fc = 1/(2π·R·C) = 1.59 kHz]]
// [[Генератор стоит на fc: выход ×0,707 и отстаёт на 45°. Меняйте частоту — панель сравнивает сигнал с АЧХ||The generator sits at fc: the output is ×0.707 and lags by 45°. Change the frequency — the panel compares the signal with the response plot]]
#include "stm32f10x.h"

int main(void) {
    SystemClock_Config();
    // [[Программе здесь делать нечего: схему ведёт генератор CH1, смотрите осциллограф и панель стенда||The program has nothing to do here: generator CH1 drives the circuit; watch the scope and the bench panel]]
    while (1) {
        __WFI();
    }
}
