// [[Ограничитель тока: VT1 ведёт ток нагрузки 47 Ом через Rизм 10 Ом, VT2 прикрывает его базу, когда на Rизм набирается ≈ 0,65 В. Пила 0…12 В||A current limiter: VT1 carries the 47 Ω load current through Rs = 10 Ω, VT2 pinches its base once ≈ 0.65 V builds up across Rs. A 0…12 V triangle]]
// [[CH2 — ток (1 В = 10 мА): растёт и встаёт на ≈ 67 мА. На панели — ток, Uкэ и мощность VT1 при 12 В (≈ 4,9 В, ≈ 0,32 Вт). Снимите VT2 — ограничения нет||CH2 is the current (1 V = 10 mA): it rises and levels off at ≈ 67 mA. The panel shows VT1's current, Vce and power at 12 V (≈ 4.9 V, ≈ 0.32 W). Remove VT2 — no limit]]
#include "stm32f10x.h"

int main(void) {
    while (1) {
        __WFI();                                        // [[схема работает от генератора; МК здесь только спит||the circuit runs off the generator; the MCU only sleeps here]]
    }
}
