// [[CAN на PA12 (TX): кадр 0x100 с данными 00 00 FF каждую 1 мс на 500 кбит/с; бит — 2 мкс||CAN on PA12 (TX): frame 0x100 with data 00 00 FF every 1 ms at 500 kbit/s; a bit is 2 µs]]
// [[0 — доминантный, 1 — рецессивный. После пяти одинаковых бит контроллер вставляет бит обратного уровня — ищите их в нулях||0 is dominant, 1 recessive. After five equal bits the controller stuffs a bit of the opposite level — look for them among the zeros]]
// [[Других узлов на стенде нет, поэтому режим Loop Back: контроллер сам подтверждает свой кадр, а TX всё равно выходит на ножку||There are no other nodes on this stand, hence Loop Back mode: the controller acknowledges its own frame, and TX still reaches the pin]]
#include "stm32f10x.h"

int main(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_AFIOEN;
    RCC->APB1ENR |= RCC_APB1ENR_CAN1EN;
    // [[PA11 (RX) — вход, PA12 (TX) — AF push-pull 50 МГц||PA11 (RX) is an input, PA12 (TX) AF push-pull at 50 MHz]]
    GPIOA->CRH = (GPIOA->CRH & ~((0xFu << 12) | (0xFu << 16))) | (0x4u << 12) | (0xBu << 16);

    CAN1->MCR = CAN_MCR_INRQ;                           // [[в режим инициализации||into initialisation mode]]
    while (!(CAN1->MSR & CAN_MSR_INAK)) {}
    CAN1->BTR = CAN_BTR_LBKM | (12 << 16) | (1 << 20);  // [[8 МГц / (1 + 13 + 2) = 500 кбит/с, петля||8 MHz / (1 + 13 + 2) = 500 kbit/s, loop back]]
    CAN1->FMR |= CAN_FMR_FINIT;                         // [[банк 0: маска 0 — принимать всё, свой кадр тоже||bank 0: mask 0 accepts everything, our own frame too]]
    CAN1->FS1R |= 1;
    CAN1->sFilterRegister[0].FR1 = 0;
    CAN1->sFilterRegister[0].FR2 = 0;
    CAN1->FA1R |= 1;
    CAN1->FMR &= ~CAN_FMR_FINIT;
    CAN1->MCR &= ~CAN_MCR_INRQ;
    while (CAN1->MSR & CAN_MSR_INAK) {}

    while (1) {
        while (!(CAN1->TSR & CAN_TSR_TME0)) {}
        CAN1->sTxMailBox[0].TDTR = 3;                   // [[DLC = 3||DLC = 3]]
        CAN1->sTxMailBox[0].TDLR = 0xFF0000;            // [[байты 00 00 FF: длинные серии нулей||bytes 00 00 FF: long runs of zeros]]
        CAN1->sTxMailBox[0].TIR = (0x100 << 21) | CAN_TI0R_TXRQ;
        delay_ms(1);
        while (CAN1->RF0R & CAN_RF0R_FMP0) CAN1->RF0R = CAN_RF0R_RFOM0; // [[принятое эхо просто выпускаем из FIFO||the received echo is simply released from the FIFO]]
    }
}
