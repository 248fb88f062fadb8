// [[Тот же мультивибратор; CH1 — база VT2, CH2 — коллектор VT1||The same multivibrator; CH1 is the VT2 base, CH2 the VT1 collector]]
// [[Когда открывается VT1, база VT2 прыгает вниз до ≈ −8,2 В и по экспоненте через R ползёт к +9 В; на 0,6 В VT2 открывается — это и задаёт полупериод||When VT1 turns on the VT2 base jumps down to ≈ −8.2 V and creeps exponentially through R towards +9 V; at 0.6 V VT2 turns on — that sets the half-period]]
#include "stm32f10x.h"

int main(void) {
    while (1) {
        __WFI();                                        // [[частоту задают R и C, а не программа||R and C set the frequency, not the program]]
    }
}
