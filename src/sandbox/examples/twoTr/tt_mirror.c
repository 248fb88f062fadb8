// [[Токовое зеркало: VT1 в диодном включении задаёт Uбэ, VT2 повторяет его ток в нагрузку Rн 4,7 кОм. Iref задаёт пила 0…10 В через 10 кОм||A current mirror: the diode-connected VT1 sets Vbe, VT2 copies its current into RL = 4.7 kΩ. A 0…10 V triangle through 10 kΩ sets Iref]]
// [[CH1 — Iref, CH2 — Iout (1 В = 1 мА). Iout чуть больше Iref (×1,06): эффект Эрли. Меняйте Rн на панели — при 22 кОм зеркало кончается||CH1 is Iref, CH2 Iout (1 V = 1 mA). Iout is slightly above Iref (×1.06): the Early effect. Change RL in the panel — at 22 kΩ the mirror ends]]
#include "stm32f10x.h"

int main(void) {
    while (1) {
        __WFI();                                        // [[смотрите токи на экране и на панели||watch the currents on the screen and in the panel]]
    }
}
