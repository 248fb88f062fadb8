// [[Ошибка: TS2 = 3 кванта — 1 + 13 + 3 = 17 квантов, 8 МГц / 17 = 470,6 кбит/с вместо 500||Bug: TS2 = 3 quanta — 1 + 13 + 3 = 17 quanta, 8 MHz / 17 = 470.6 kbit/s instead of 500]]
// [[Кадры 0x123 не совпадают с шиной по битам: TEC растёт на 8 за попытку, и узел уходит в bus-off||The 0x123 frames do not line up with the bus: TEC grows by 8 per attempt and the node goes bus-off]]
// [[Исправление: CAN1->BTR = (12 << 16) | (1 << 20) — TS2 = 2 кванта||The fix: CAN1->BTR = (12 << 16) | (1 << 20) — TS2 = 2 quanta]]
#include "stm32f10x.h"

void can_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_AFIOEN;
    RCC->APB1ENR |= RCC_APB1ENR_CAN1EN;
    GPIOA->CRH = (GPIOA->CRH & ~((0xFu << 12) | (0xFu << 16))) | (0x4u << 12) | (0xBu << 16);
    CAN1->MCR = CAN_MCR_INRQ;
    while (!(CAN1->MSR & CAN_MSR_INAK)) {}
    CAN1->BTR = (12 << 16) | (2 << 20);        // [[TS2 = 3 кванта — на один больше, чем нужно||TS2 = 3 quanta — one too many]]
    CAN1->FMR |= CAN_FMR_FINIT;
    CAN1->FS1R |= 1;
    CAN1->sFilterRegister[0].FR1 = 0;
    CAN1->sFilterRegister[0].FR2 = 0;
    CAN1->FA1R |= 1;
    CAN1->FMR &= ~CAN_FMR_FINIT;
    CAN1->MCR &= ~CAN_MCR_INRQ;
    while (CAN1->MSR & CAN_MSR_INAK) {}
}

int main(void) {
    can_init();
    while (1) {
        if (CAN1->TSR & CAN_TSR_TME0) {
            CAN1->sTxMailBox[0].TDTR = 1;
            CAN1->sTxMailBox[0].TDLR = 0x55;
            CAN1->sTxMailBox[0].TIR = (0x123 << 21) | CAN_TI0R_TXRQ;
        }
        while (CAN1->RF0R & CAN_RF0R_FMP0) {
            CAN1->RF0R = CAN_RF0R_RFOM0;
        }
        delay_ms(100);
    }
}
