// [[Пара Шиклаи: NPN VT1 управляет PNP VT2, коллектор VT2 — общий выход. Пила 0…3 В на вход||A Sziklai pair: NPN VT1 drives PNP VT2, whose collector is the output. A 0…3 V triangle on the input]]
// [[Порог — одна Uбэ (≈ 0,6 В), а не две, как у Дарлингтона; внизу коллектор ≈ 0,73 В. Переключите CH2 на B2 — база PNP идёт вниз вместе с коллектором VT1||The threshold is one Vbe (≈ 0.6 V), not two as in the Darlington; the collector bottoms out at ≈ 0.73 V. Switch CH2 to B2 — the PNP base goes down with the VT1 collector]]
#include "stm32f10x.h"

int main(void) {
    while (1) {
        __WFI();                                        // [[схема работает от генератора; МК здесь только спит||the circuit runs off the generator; the MCU only sleeps here]]
    }
}
