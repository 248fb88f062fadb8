// [[Зеркало с Rн = 22 кОм: от 12 В через него не пройдёт больше ≈ 0,54 мА||A mirror with RL = 22 kΩ: no more than ≈ 0.54 mA can pass through it from 12 V]]
// [[CH2 (Iout) срезан сверху — VT2 насыщен, Uкэ ≈ 0,04 В. Пока Iref меньше предела, Iout за ним следует||CH2 (Iout) is cut at the top — VT2 saturates, Vce ≈ 0.04 V. While Iref is under the limit Iout follows it]]
#include "stm32f10x.h"

int main(void) {
    while (1) {
        __WFI();                                        // [[смотрите токи на экране и на панели||watch the currents on the screen and in the panel]]
    }
}
