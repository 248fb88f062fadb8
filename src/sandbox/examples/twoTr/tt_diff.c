// [[Дифференциальный каскад: два NPN с общим эмиттерным резистором 8,2 кОм, питание ±9 В. Синус 2 В через ÷100 расщеплён на ±10 мВ на базы||A differential pair: two NPNs with a common 8.2 kΩ emitter resistor, ±9 V supplies. A 2 V sine through ÷100 is split into ±10 mV on the bases]]
// [[CH1 и CH2 — коллекторы: размах ≈ 1,9 В в противофазе, K ≈ 94 на выход. На панели — Kд, Kсф и КОСС||CH1 and CH2 are the collectors: ≈ 1.9 V swings in antiphase, K ≈ 94 per output. The panel shows Ad, Acm and the CMRR]]
#include "stm32f10x.h"

int main(void) {
    while (1) {
        __WFI();                                        // [[схема работает от генератора; МК здесь только спит||the circuit runs off the generator; the MCU only sleeps here]]
    }
}
