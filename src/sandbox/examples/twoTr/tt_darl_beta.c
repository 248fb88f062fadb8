// [[Дарлингтон с Rб = 3,3 МОм: в базу идёт доли микроампера, а пара всё равно открывается. Пила 0…5 В||A Darlington with Rb = 3.3 MΩ: a fraction of a microampere goes into the base, and the pair still turns on. A 0…5 V triangle]]
// [[На панели — Iк, Iб и β при вершине пилы: β ≈ 36 000 ≈ β². Включите «Один NPN» — с тем же Rб ток коллектора падает до ≈ 0,3 мА||The panel shows Ic, Ib and β at the top of the triangle: β ≈ 36 000 ≈ β². Switch on "Single NPN" — with the same Rb the collector current drops to ≈ 0.3 mA]]
#include "stm32f10x.h"

int main(void) {
    while (1) {
        __WFI();                                        // [[смотрите панель и экран осциллографа||watch the panel and the scope screen]]
    }
}
