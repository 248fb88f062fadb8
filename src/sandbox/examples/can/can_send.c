// [[Отправить кадр 0x123: каждые 10 мс стандартный кадр 0x123 [2] A5 3C на шину 500 кбит/с||Send frame 0x123: every 10 ms a standard frame 0x123 [2] A5 3C on the 500 kbit/s bus]]
// [[CAN1 тактируется от APB1 = 8 МГц (SystemClock_Config не вызываем): 8 МГц / (1 + 13 + 2) = 500 кбит/с||CAN1 runs from APB1 = 8 MHz (no SystemClock_Config): 8 MHz / (1 + 13 + 2) = 500 kbit/s]]
// [[В мониторе CAN — кадры МК и каждые 100 мс кадр датчика 0x120 с температурой||The CAN monitor shows the MCU frames and, every 100 ms, the sensor's 0x120 frame with the temperature]]
#include "stm32f10x.h"

void can_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_AFIOEN;
    RCC->APB1ENR |= RCC_APB1ENR_CAN1EN;
    // [[PA11 (RX) — вход, PA12 (TX) — AF push-pull 50 МГц||PA11 (RX) is an input, PA12 (TX) AF push-pull at 50 MHz]]
    GPIOA->CRH = (GPIOA->CRH & ~((0xFu << 12) | (0xFu << 16))) | (0x4u << 12) | (0xBu << 16);
    CAN1->MCR = CAN_MCR_INRQ;                  // [[из сна — в инициализацию||out of sleep, into initialisation]]
    while (!(CAN1->MSR & CAN_MSR_INAK)) {}
    CAN1->BTR = (12 << 16) | (1 << 20);        // [[BRP 0, TS1 = 13 квантов, TS2 = 2 кванта||BRP 0, TS1 = 13 quanta, TS2 = 2 quanta]]
    CAN1->FMR |= CAN_FMR_FINIT;                // [[банк 0: маска 32 бит, маска 0 — принимать всё||bank 0: 32-bit mask, mask 0 — accept everything]]
    CAN1->FS1R |= 1;
    CAN1->sFilterRegister[0].FR1 = 0;
    CAN1->sFilterRegister[0].FR2 = 0;
    CAN1->FA1R |= 1;
    CAN1->FMR &= ~CAN_FMR_FINIT;
    CAN1->MCR &= ~CAN_MCR_INRQ;                // [[в нормальный режим||into normal mode]]
    while (CAN1->MSR & CAN_MSR_INAK) {}
}

int main(void) {
    can_init();
    while (1) {
        while (!(CAN1->TSR & CAN_TSR_TME0)) {}  // [[ждём, пока ящик 0 освободится||wait until mailbox 0 is empty]]
        CAN1->sTxMailBox[0].TDTR = 2;           // [[DLC = 2||DLC = 2]]
        CAN1->sTxMailBox[0].TDLR = 0x3CA5;      // [[байт 0 = A5, байт 1 = 3C: младший байт уходит первым||byte 0 = A5, byte 1 = 3C: the low byte goes first]]
        CAN1->sTxMailBox[0].TIR = (0x123 << 21) | CAN_TI0R_TXRQ;
        while (CAN1->RF0R & CAN_RF0R_FMP0) {
            CAN1->RF0R = CAN_RF0R_RFOM0;        // [[принятые кадры датчика просто отпускаем||the sensor frames we receive are just released]]
        }
        delay_ms(10);
    }
}
