/*
 * Models the DMA1 registers and moves ADC results into program memory one element per request. The
 * program sets a channel's address and count registers through write, then sets EN, which latches
 * the count and starts from element 0. After that, request carries data on channel 1, stepping the
 * index up and CNDTR down and raising flags in isr. irqs turns those flags into interrupt numbers,
 * and they stay set until the program clears them through offset 4.
 */
#include "board/periph_dma.h"

#include <string>

#include "base/numtext.h"
#include "board/board.h"

namespace sandbox {

namespace {

// Compared with CPAR for a hint alone; request reads whatever address CPAR holds.
constexpr uint32_t kAdcDr = 0x4001244C;

std::string chName(int n) { return "DMA1_Channel" + std::to_string(n); }


// Codes 0 and 1 keep 8 and 16 bits; 2 and 3 both keep all 32.
uint32_t sizeMask(uint32_t code) { return code == 0 ? 0xFF : code == 1 ? 0xFFFF : 0xFFFFFFFF; }

}  // namespace

void DmaPeriph::reset() {
  isr = 0;
  channels.fill(DmaChannel{});
  transfers = 0;
}

uint32_t DmaPeriph::read(uint32_t off) {
  if (off == 0) return isr;
  if (off == 4) return 0;
  // Channel blocks are 20 bytes apart from offset 8, so offset 28 gives index 1, remainder 0: the
  // CCR of channel 2. Offsets from 148 up read as 0.
  if (off < 8 || off >= 8 + 20 * 7) return 0;
  const DmaChannel &c = channels[(off - 8) / 20];
  switch ((off - 8) % 20) {
    case 0: return c.ccr;
    case 4: return c.cndtr;
    case 8: return c.cpar;
    case 12: return c.cmar;
    default: return 0;
  }
}

void DmaPeriph::write(uint32_t off, uint32_t v) {
  if (off == 0) return;
  if (off == 4) {
    v &= 0x0FFFFFFF;
    // Each channel owns four flag bits, and its lowest one clears the whole group: writing 0x10
    // clears 0xF0, while 0x20 clears just that bit.
    uint32_t clear = v;
    for (int n = 0; n < 7; ++n)
      if ((v >> (4 * n)) & 1) clear |= 0xFu << (4 * n);
    isr &= ~clear;
    return;
  }
  if (off < 8 || off >= 8 + 20 * 7) return;
  int n = static_cast<int>((off - 8) / 20) + 1;
  DmaChannel &c = channels[static_cast<size_t>(n - 1)];
  uint32_t r = (off - 8) % 20;
  bool en = c.ccr & 1;
  if (r != 0) {
    // A running channel keeps its count and addresses, so request never sees them change midway
    // through a buffer.
    if (en) {
      const char *reg = r == 4 ? "CNDTR" : r == 8 ? "CPAR" : r == 12 ? "CMAR" : "";
      std::string key = std::string("dma-en-") + reg;
      if (board_.wantsHint(key)) {
        std::string ch = chName(n);
        board_.hint(key,
                    ch + "->" + reg +
                        " пишут при выключенном канале (EN = 0) — на включённом запись не действует. Сначала CCR &= "
                        "~DMA_CCR_EN",
                    ch + "->" + reg +
                        " must be written with the channel off (EN = 0) — the write is ignored while it runs. First "
                        "CCR &= ~DMA_CCR_EN");
      }
      return;
    }
    if (r == 4) c.cndtr = v & 0xFFFF;
    else if (r == 8) c.cpar = v;
    else if (r == 12) c.cmar = v;
    return;
  }
  // CCR is accepted even while the channel runs, since clearing EN is how a program gets to change
  // the other registers.
  c.ccr = v & 0x7FFF;
  // Only the 0 to 1 step of EN latches the count and rewinds the index; rewriting CCR with EN
  // already set leaves progress alone. The hints below don't block the enable.
  if (!en && (c.ccr & 1)) {
    c.count = c.cndtr;
    c.index = 0;
    std::string ch = chName(n);
    if (c.cndtr == 0)
      board_.hint("dma-ndt0",
                  ch + " включён с CNDTR = 0: передавать нечего — канал стоит. CNDTR — число элементов буфера, задают "
                       "до EN",
                  ch + " is enabled with CNDTR = 0: nothing to transfer — the channel idles. CNDTR is the number of "
                       "buffer items, set it before EN");
    if (n == 1 && c.cpar != kAdcDr)
      board_.hint("dma-cpar",
                  ch + "->CPAR = 0x" + base::hexDigits(c.cpar, true) +
                      ": на стенде канал 1 обслуживает ADC1 — адрес его DR: (uint32_t)&ADC1->DR (0x4001244C)",
                  ch + "->CPAR = 0x" + base::hexDigits(c.cpar, true) +
                      ": on this bench channel 1 serves ADC1 — its DR address is (uint32_t)&ADC1->DR (0x4001244C)");
    if ((c.ccr >> 6) & 1)
      board_.hint("dma-pinc",
                  ch + ": PINC = 1 — адрес периферии растёт, а DR у АЦП один. Для АЦП PINC = 0, MINC = 1",
                  ch + ": PINC = 1 — the peripheral address increments, but the ADC has a single DR. For the ADC use "
                       "PINC = 0, MINC = 1");
    if (!((c.ccr >> 7) & 1))
      board_.hint("dma-minc",
                  ch + ": MINC = 0 — все результаты ложатся в один и тот же элемент. Для буфера нужен DMA_CCR_MINC",
                  ch + ": MINC = 0 — every result lands in the same element. A buffer needs DMA_CCR_MINC");
    if ((c.ccr >> 14) & 1)
      board_.hint("dma-m2m",
                  ch + ": MEM2MEM (память → память) лаборатория не моделирует — передачи идут только по запросу АЦП",
                  ch + ": MEM2MEM (memory to memory) is not modelled — transfers run only on ADC requests");
  }
}

void DmaPeriph::irqs(IrqList &out) const {
  if (!isr) return;  // asked before every instruction while any interrupt is enabled
  for (int n = 0; n < 7; ++n) {
    // Both fields are shifted down to the same order, so one AND pairs each enable with its flag.
    // Channel 1 raises interrupt 11, channel 7 raises 17.
    uint32_t enables = (channels[static_cast<size_t>(n)].ccr >> 1) & 7;  // TCIE, HTIE, TEIE
    uint32_t flags = (isr >> (4 * n + 1)) & 7;                           // TCIF, HTIF, TEIF
    if (enables & flags) out.add(11 + n);
  }
}

bool DmaPeriph::request(const Reader &reader) {
  DmaChannel &c = channels[0];
  // A finished non-circular channel still has EN set but CNDTR 0, so it stops here until it is
  // disabled, reloaded and enabled again.
  if (!(c.ccr & 1) || c.cndtr == 0) return false;
  if (!(board_.rcc[rccAHBENR] & 1)) {
    board_.hint("dma-clk", "DMA1 не тактирован — запросы АЦП никуда не уходят. Включите RCC->AHBENR |= RCC_AHBENR_DMA1EN",
                "DMA1 is not clocked — the ADC requests go nowhere. Enable RCC->AHBENR |= RCC_AHBENR_DMA1EN");
    return false;
  }
  if ((c.ccr >> 4) & 1) {
    board_.hint("dma-dir",
                "DMA1_Channel1: DIR = 1 (память → периферия), а АЦП данные отдаёт: для него DIR = 0 (периферия → "
                "память)",
                "DMA1_Channel1: DIR = 1 (memory to peripheral), but the ADC produces data: it needs DIR = 0 "
                "(peripheral to memory)");
    return false;
  }
  // Both size masks apply, so the narrower wins: 0xABC with a 16-bit peripheral side and an 8-bit
  // memory side stores 0xBC.
  uint32_t value = reader(c.cpar) & sizeMask((c.ccr >> 8) & 3) & sizeMask((c.ccr >> 10) & 3);
  // The index counts elements, not bytes, because CMAR is an array number and element index. The
  // 64-bit sum can't wrap round to a low address.
  int64_t dest = int64_t{c.cmar} + (((c.ccr >> 7) & 1) ? c.index : 0);
  bool written = board_.memWrite && board_.memWrite(dest, value);
  // A failed store switches the channel off and leaves CNDTR and the index where they were.
  if (!written) {
    isr |= 0x1u | 0x8u;  // GIF1, TEIF1
    c.ccr &= ~1u;
    board_.hint("dma-te",
                "DMA1_Channel1: ошибка передачи (TEIF) — CMAR не указывает в массив программы или вышел за его конец. "
                "CMAR = (uint32_t)buf, CNDTR — не больше длины массива",
                "DMA1_Channel1: a transfer error (TEIF) — CMAR does not point into a program array or ran past its "
                "end. CMAR = (uint32_t)buf, CNDTR no larger than the array");
    return false;
  }
  ++transfers;
  ++c.index;
  --c.cndtr;
  uint32_t n = c.count;
  // CNDTR is already decremented here. With n = 5 the half flag comes at CNDTR = 3, after two
  // elements; a count of 1 never raises it.
  if (n > 1 && c.cndtr == n - n / 2) isr |= 0x1u | 0x4u;  // GIF1, HTIF1
  if (c.cndtr == 0) {
    isr |= 0x1u | 0x2u;  // GIF1, TCIF1
    // Circular mode reloads the count latched at enable, so the next request writes element 0
    // again.
    if ((c.ccr >> 5) & 1) {
      c.cndtr = n;
      c.index = 0;
    }
  }
  return true;
}

}  // namespace sandbox
