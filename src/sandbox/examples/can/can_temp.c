// [[Температура с CAN-датчика на индикаторе: датчик шлёт 0x120 каждые 100 мс, данные — десятые доли градуса, младший байт первым||The CAN sensor's temperature on the display: the sensor sends 0x120 every 100 ms, the data are tenths of a degree, low byte first]]
// [[Фильтр — банк 0 в режиме списка 32 бит: только 0x120. Приём — в прерывании FIFO 0 (FMPIE0)||The filter is bank 0 in 32-bit list mode: only 0x120. Reception is in the FIFO 0 interrupt (FMPIE0)]]
// [[В начале МК шлёт удалённый кадр 0x120 — датчик отвечает сразу, не дожидаясь своих 100 мс||At the start the MCU sends a remote frame 0x120 — the sensor answers at once, without waiting for its 100 ms]]
#include "stm32f10x.h"

const uint8_t font[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
volatile int temp10 = 0;      // [[десятые доли °C||tenths of a °C]]
volatile uint32_t frames = 0;

void USB_LP_CAN1_RX0_IRQHandler(void) {
    uint32_t id = CAN1->sFIFOMailBox[0].RIR >> 21;
    uint32_t data = CAN1->sFIFOMailBox[0].RDLR;
    if (id == 0x120 && (CAN1->sFIFOMailBox[0].RDTR & 0xF) == 2) {
        temp10 = (int16_t)(data & 0xFFFF);
        frames++;
    }
    CAN1->RF0R = CAN_RF0R_RFOM0;              // [[отпустить сообщение — флаг FMP0 падает||release the message — FMP0 drops]]
}

void spi_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_SPI1EN;
    GPIOA->CRL = (GPIOA->CRL & ~((0xFu << 16) | (0xFu << 20) | (0xFu << 28))) | (0x2u << 16) | (0xBu << 20) | (0xBu << 28);
    SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SSI | SPI_CR1_BR_1 | SPI_CR1_SPE;
}

void spi_send(uint8_t b) {
    while (!(SPI1->SR & SPI_SR_TXE)) {}
    SPI1->DR = b;
}

void show(uint8_t sel, uint8_t seg) {
    spi_send(sel);
    spi_send(seg);
    while (SPI1->SR & SPI_SR_BSY) {}
    GPIOA->BSRR = GPIO_BSRR_BS4;
    GPIOA->BSRR = GPIO_BSRR_BR4;
}

void can_init(void) {
    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_AFIOEN;
    RCC->APB1ENR |= RCC_APB1ENR_CAN1EN;
    GPIOA->CRH = (GPIOA->CRH & ~((0xFu << 12) | (0xFu << 16))) | (0x4u << 12) | (0xBu << 16);
    CAN1->MCR = CAN_MCR_INRQ;
    while (!(CAN1->MSR & CAN_MSR_INAK)) {}
    CAN1->BTR = (12 << 16) | (1 << 20);        // [[500 кбит/с при 8 МГц||500 kbit/s at 8 MHz]]
    CAN1->FMR |= CAN_FMR_FINIT;
    CAN1->FM1R |= 1;                           // [[банк 0 — список||bank 0 is a list]]
    CAN1->FS1R |= 1;                           // [[32 бит||32 bits]]
    CAN1->sFilterRegister[0].FR1 = 0x120 << 21;               // [[данные 0x120||data frame 0x120]]
    CAN1->sFilterRegister[0].FR2 = (0x120 << 21) | CAN_RI0R_RTR;  // [[и удалённый 0x120||and the remote 0x120]]
    CAN1->FA1R |= 1;
    CAN1->FMR &= ~CAN_FMR_FINIT;
    CAN1->IER = CAN_IER_FMPIE0;
    NVIC_EnableIRQ(USB_LP_CAN1_RX0_IRQn);
    CAN1->MCR &= ~CAN_MCR_INRQ;
    while (CAN1->MSR & CAN_MSR_INAK) {}
}

int main(void) {
    spi_init();
    can_init();
    CAN1->sTxMailBox[0].TDTR = 2;
    CAN1->sTxMailBox[0].TIR = (0x120 << 21) | CAN_TI0R_RTR | CAN_TI0R_TXRQ;   // [[запрос температуры||ask for the temperature]]
    uint8_t seg[4];
    while (1) {
        int t = temp10;
        int neg = t < 0;
        if (neg) t = -t;
        seg[0] = neg ? 0x40 : (t >= 1000 ? font[(t / 1000) % 10] : 0);
        seg[1] = t >= 100 ? font[(t / 100) % 10] : 0;
        seg[2] = font[(t / 10) % 10] | 0x80;   // [[точка после целых||the point after the whole degrees]]
        seg[3] = font[t % 10];
        if (frames == 0) {
            seg[0] = seg[1] = seg[2] = seg[3] = 0x40;   // [[«----», пока нет данных||“----” until data arrive]]
        }
        for (int d = 0; d < 4; d++) {
            show(1 << d, seg[d]);
            delay_ms(2);
        }
    }
}
