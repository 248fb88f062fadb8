// [[Ошибка: CAN1 остался в режиме инициализации — INRQ так и не сброшен, кадры не уходят||Bug: CAN1 stays in initialisation mode — INRQ is never cleared, no frame goes out]]
// [[Ящик 0 висит с TXRQ, TME0 не возвращается, программа ждёт его вечно; монитор CAN видит только датчик||Mailbox 0 hangs with TXRQ, TME0 never comes back and the program waits for ever; the CAN monitor shows only the sensor]]
// [[Исправление: после настройки CAN1->MCR &= ~CAN_MCR_INRQ и дождаться INAK = 0||The fix: after the set-up CAN1->MCR &= ~CAN_MCR_INRQ and wait for INAK = 0]]
#include "stm32f10x.h"

volatile uint32_t sent = 0;

void can_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_AFIOEN;
    RCC->APB1ENR |= RCC_APB1ENR_CAN1EN;
    GPIOA->CRH = (GPIOA->CRH & ~((0xFu << 12) | (0xFu << 16))) | (0x4u << 12) | (0xBu << 16);
    CAN1->MCR = CAN_MCR_INRQ;
    while (!(CAN1->MSR & CAN_MSR_INAK)) {}
    CAN1->BTR = (12 << 16) | (1 << 20);
    CAN1->FMR |= CAN_FMR_FINIT;
    CAN1->FS1R |= 1;
    CAN1->sFilterRegister[0].FR1 = 0;
    CAN1->sFilterRegister[0].FR2 = 0;
    CAN1->FA1R |= 1;
    CAN1->FMR &= ~CAN_FMR_FINIT;
    // [[здесь не хватает выхода из инициализации||leaving initialisation is missing here]]
}

int main(void) {
    can_init();
    while (1) {
        while (!(CAN1->TSR & CAN_TSR_TME0)) {}  // [[после первого кадра застрянем здесь||after the first frame we get stuck here]]
        CAN1->sTxMailBox[0].TDTR = 1;
        CAN1->sTxMailBox[0].TDLR = sent & 0xFF;
        CAN1->sTxMailBox[0].TIR = (0x123 << 21) | CAN_TI0R_TXRQ;
        sent++;
        delay_ms(100);
    }
}
