// [[Пара Дарлингтона: VT1 питает базу VT2 эмиттерным током, β пары ≈ β². Генератор CH1 — пила 0…3 В через Rб 33 кОм на базу||A Darlington pair: VT1 feeds the base of VT2 with its emitter current, the pair's β ≈ β². Generator CH1 is a 0…3 V triangle into the base through Rb = 33 kΩ]]
// [[CH1 — вход, CH2 — коллектор: он падает, когда вход проходит две Uбэ (≈ 1,3 В), и внизу стоит ≈ 0,73 В — VT2 не насыщается. Сравните с «Один NPN» на панели||CH1 is the input, CH2 the collector: it falls as the input passes two Vbe (≈ 1.3 V) and bottoms out at ≈ 0.73 V — VT2 does not saturate. Compare with "Single NPN" in the panel]]
#include "stm32f10x.h"

int main(void) {
    while (1) {
        __WFI();                                        // [[схема работает от генератора; МК здесь только спит||the circuit runs off the generator; the MCU only sleeps here]]
    }
}
