// [[Симметричный мультивибратор: два NPN, перекрёстные C = 100 нФ, базовые R = 47 кОм, 9 В. Генератор не нужен — схема запускается сама||An astable multivibrator: two NPNs, cross-coupled C = 100 nF, base R = 47 kΩ, 9 V. No generator needed — the circuit starts itself]]
// [[CH1 и CH2 — коллекторы: два меандра в противофазе, ≈ 149 Гц (формула 1/(1,38·R·C) даёт 154 Гц). Меняйте R и C на панели и следите за частотой||CH1 and CH2 are the collectors: two square waves in antiphase, ≈ 149 Hz (the formula 1/(1.38·R·C) gives 154 Hz). Change R and C in the panel and watch the frequency]]
#include "stm32f10x.h"

int main(void) {
    while (1) {
        __WFI();                                        // [[частоту задают R и C, а не программа||R and C set the frequency, not the program]]
    }
}
