/*
 * Models a CAN controller's registers together with the bus it sits on, including a second node
 * that sends readings. Firmware writes fill mailboxes and filters; advance() then moves time on,
 * gathers the frames that want the bus, picks one and keeps it in tx until its end tick.
 * complete() then settles it: error counters, mailbox flags, the log, and receive(), which runs
 * the filters and fills a FIFO. At most one frame is in flight, and busFree keeps the next from
 * starting earlier. nextStart caches the next start tick, or is -1 when it must be worked out
 * again. On the scope stand there is no second node, and frames are kept bit by bit for pin
 * readings.
 */
#include "board/periph_can.h"

#include <algorithm>
#include <cmath>

#include "base/numtext.h"
#include "board/board.h"

namespace sandbox {

namespace {
constexpr uint32_t kInrq = 1u << 0, kSleep = 1u << 1, kRflm = 1u << 3, kNart = 1u << 4, kAbom = 1u << 6;
// Stops the build if the header's copy of this bit and the one used here drift apart.
static_assert(kAbom == CanPeriph::kAbomBit);
constexpr uint32_t kFinit = 1u;
constexpr double kPi = 3.14159265358979323846;

// A set bit means mailbox i is empty; clear means a request is pending or its frame is on the bus.
bool tme(uint32_t tsr, int i) { return (tsr >> (26 + i)) & 1; }
}  // namespace

std::string_view canSourceName(CanSource s) { return s == CanSource::mcu ? "mcu" : "sensor"; }

// ---------------------------------------------------------------------------
// Bit streams

std::vector<int> canRawBits(const CanFrame &f) {
  // Holds SOF through CRC before stuffing. The longest case, an extended frame with 8 data bytes,
  // is 118 bits, so the reserve avoids regrowth.
  std::vector<int> b;
  b.reserve(130);
  b.push_back(0);  // SOF
  if (!f.ext) {
    for (int i = 10; i >= 0; --i) b.push_back((f.id >> i) & 1);
    b.push_back(f.rtr ? 1 : 0);
    b.push_back(0);  // IDE
    b.push_back(0);  // r0
  } else {
    // An extended identifier goes out in two parts, the top 11 bits where a standard identifier
    // would be and the low 18 after IDE.
    for (int i = 28; i >= 18; --i) b.push_back((f.id >> i) & 1);
    b.push_back(1);  // SRR
    b.push_back(1);  // IDE
    for (int i = 17; i >= 0; --i) b.push_back((f.id >> i) & 1);
    b.push_back(f.rtr ? 1 : 0);
    b.push_back(0);  // r1
    b.push_back(0);  // r0
  }
  // The length goes out as its four raw bits while the data stops at 8 bytes: a dlc of 15 sends
  // 1111 and then 8 bytes. A remote frame sends its length but no data.
  for (int i = 3; i >= 0; --i) b.push_back((f.dlc & 0xF) >> i & 1);
  if (!f.rtr) {
    int n = std::min(f.dlc, 8);
    for (int k = 0; k < n; ++k)
      for (int i = 7; i >= 0; --i) b.push_back((f.data[static_cast<size_t>(k)] >> i) & 1);
  }
  // The CRC covers what has been pushed so far, SOF included, so it must be computed before its
  // own bits are appended.
  uint32_t crc = canCrc15(b);
  for (int i = 14; i >= 0; --i) b.push_back((crc >> i) & 1);
  return b;
}

// Bitwise CRC-15, first bit on the wire first, starting from 0. A single 1 bit gives 0x4599; a 0
// after it shifts that to 0x0B32 and, as the top bit was set, XORs to 0x4EAB.
uint32_t canCrc15(const std::vector<int> &bits) {
  uint32_t r = 0;
  for (int bit : bits) {
    uint32_t n = static_cast<uint32_t>(bit & 1) ^ ((r >> 14) & 1);
    r = (r << 1) & 0x7FFF;
    if (n) r ^= 0x4599;
  }
  return r;
}

// Inserts a bit of the opposite level after five equal ones. The stuff bit counts as the first of
// the next run: five zeros give an added 1, and four more ones after it already call for an added
// 0.
std::vector<int> canWireBits(const CanFrame &f) {
  std::vector<int> raw = canRawBits(f);
  std::vector<int> w;
  w.reserve(raw.size() + raw.size() / 4 + 10);
  int run = 0, last = -1;
  for (int bit : raw) {
    w.push_back(bit);
    if (bit == last) ++run;
    else {
      last = bit;
      run = 1;
    }
    if (run == 5) {
      int stuff = 1 - bit;
      w.push_back(stuff);
      last = stuff;
      run = 1;
    }
  }
  // These bits are not stuffed: CRC delimiter, ACK slot, ACK delimiter and seven bits of end of
  // frame, recessive as the sender drives them.
  for (int i = 0; i < 10; ++i) w.push_back(1);
  return w;
}

// ---------------------------------------------------------------------------
// Register side

CanPeriph::CanPeriph(Board &b) : board(b) {
  // addLog() appends before it trims, so the log briefly holds one entry above the cap.
  log.reserve(kLogCap + 1);
  sensorQueue.reserve(32);
  edges_.reserve(256);
}

void CanPeriph::reset() {
  // SLEEP is set after reset, so firmware has to clear it before frames move.
  mcr = 0x00010002;
  // Bits 26 to 28 set: all three mailboxes start empty.
  tsr = 0x1C000000;
  ier = 0;
  lec = 0;
  btr = 0x01230000;
  // FINIT (bit 0) is set, so filter settings are writable and receive() accepts nothing until
  // firmware clears it.
  fmr = 0x2A1C0E01;
  fm1r = fs1r = ffa1r = fa1r = 0;
  filters.fill(0);
  tir.fill(0);
  tdtr.fill(0);
  tdlr.fill(0);
  tdhr.fill(0);
  reqAt.fill(0);
  fifos = {};
  fovr = {};
  full = {};
  tec = rec = 0;
  busOff = false;
  busOffAt = 0;
  tx.reset();
  busFree = 0;
  nextSensorAt = kSensorFirst;
  sensorQueue.clear();
  sensorFails = 0;
  nextStart = -1;
  log.clear();
  wire_.clear();
}

// A remap field of 2 moves the pins to port B: TX is PB9 instead of PA12, RX is PB8 instead of
// PA11.
bool CanPeriph::txPinOk() const {
  bool rm = ((board.mapr >> 13) & 3) == 2;
  return rm ? board.pinAfOut(1, 9) : board.pinAfOut(0, 12);
}

bool CanPeriph::rxPinOk() const {
  bool rm = ((board.mapr >> 13) & 3) == 2;
  return rm ? board.pinIn(1, 8) : board.pinIn(0, 11);
}

double CanPeriph::apb1Hz() const { return board.clockMhz == 72 ? 36e6 : board.clockMhz * 1e6; }

// The 3 added to TS1 + TS2 is the sync quantum plus one for each stored segment, which is kept
// minus one. At 8 MHz the reset BTR 0x01230000 gives 1 * (3 + 2 + 3) = 8 quanta, or 1 Mbit/s,
// which rateOk() rejects off the scope stand.
double CanPeriph::bitrate() const {
  double brp = (btr & 0x3FF) + 1, ts1 = (btr >> 16) & 0xF, ts2 = (btr >> 20) & 7;
  return apb1Hz() / (brp * (ts1 + ts2 + 3));
}

// The bus runs at a fixed 500 kbit/s with 1% tolerance, 495 to 505 inclusive. On the scope stand
// any rate passes.
bool CanPeriph::rateOk() const {
  if (board.stand == Stand::scope) return true;
  return std::abs(bitrate() - 500'000.0) <= 5'000.0;
}

// The acknowledge bits are derived from MCR at each read, so a wait loop on INAK ends at once.
// INRQ takes precedence when SLEEP is set too.
uint32_t CanPeriph::msr() const {
  uint32_t v = (1u << 10) | (1u << 11);
  if (mcr & kInrq) v |= 1;
  else if (mcr & kSleep) v |= 2;
  return v;
}

std::string CanPeriph::rateHintRu() const {
  return "Скорость CAN1 = " + base::fixed(bitrate() / 1000.0, 1) + " кбит/с (fPCLK1 " +
         base::itos(static_cast<int64_t>(apb1Hz() / 1e6)) +
         " МГц, BTR), а шина — 500 кбит/с: кадры не совпадают по битам, растут счётчики ошибок TEC/REC. Для 500 "
         "кбит/с при 8 МГц: BRP = 0, TS1 = 12, TS2 = 1 (1 + 13 + 2 = 16 квантов)";
}

std::string CanPeriph::rateHintEn() const {
  return "CAN1 runs at " + base::fixed(bitrate() / 1000.0, 1) + " kbit/s (fPCLK1 " +
         base::itos(static_cast<int64_t>(apb1Hz() / 1e6)) +
         " MHz, BTR) but the bus is 500 kbit/s: bits do not line up, TEC/REC error counters grow. For 500 kbit/s at "
         "8 MHz: BRP = 0, TS1 = 12, TS2 = 1 (1 + 13 + 2 = 16 quanta)";
}

// Asks first whether the hint is wanted, so the texts are not built for every failed frame.
void CanPeriph::rateHint() {
  if (board.wantsHint("can-rate")) board.hint("can-rate", rateHintRu(), rateHintEn());
}

// Reading changes nothing, the FIFO output included: a message leaves only when firmware writes
// the release bit to the FIFO register.
uint32_t CanPeriph::read(uint32_t off) {
  switch (off) {
    case 0x000: return mcr;
    case 0x004: return msr();
    case 0x008: return tsr;
    case 0x00C:
    case 0x010: {
      int f = off == 0x00C ? 0 : 1;
      return static_cast<uint32_t>(fifos[static_cast<size_t>(f)].count) | (full[static_cast<size_t>(f)] ? 8u : 0u) |
             (fovr[static_cast<size_t>(f)] ? 16u : 0u);
    }
    case 0x014: return ier;
    case 0x018: {
      uint32_t v = 0;
      // Flags follow the raw counters, 96 for warning and above 127 for passive. TEC can pass 255
      // on the way to bus-off, so it is clamped to fit its 8-bit field.
      if (tec >= 96 || rec >= 96) v |= 1;
      if (tec > 127 || rec > 127) v |= 2;
      if (busOff) v |= 4;
      v |= static_cast<uint32_t>(lec & 7) << 4;
      v |= static_cast<uint32_t>(std::min(tec, 255)) << 16;
      v |= static_cast<uint32_t>(std::min(rec, 255)) << 24;
      return v;
    }
    case 0x01C: return btr;
    case 0x200: return fmr;
    case 0x204: return fm1r;
    case 0x20C: return fs1r;
    case 0x214: return ffa1r;
    case 0x21C: return fa1r;
    default: break;
  }
  // Each mailbox takes 16 bytes, four words. Offset 0x194 gives i = 1 and r = 1, the length word
  // of mailbox 1.
  if (off >= 0x180 && off < 0x1B0) {
    int i = static_cast<int>((off - 0x180) / 16), r = static_cast<int>((off % 16) / 4);
    auto k = static_cast<size_t>(i);
    return r == 0 ? tir[k] : r == 1 ? tdtr[k] : r == 2 ? tdlr[k] : tdhr[k];
  }
  if (off >= 0x1B0 && off < 0x1D0) {
    int f = static_cast<int>((off - 0x1B0) / 16), r = static_cast<int>((off % 16) / 4);
    const Fifo &q = fifos[static_cast<size_t>(f)];
    // Shows the oldest message of the FIFO; an empty one reads as 0 even though old words may
    // remain in the array.
    return q.count > 0 ? q.msgs[0][static_cast<size_t>(r)] : 0;
  }
  if (off >= 0x240 && off < 0x240 + 14 * 8) return filters[(off - 0x240) / 4];
  return 0;
}

void CanPeriph::write(uint32_t off, uint32_t v) {
  // Any write may make a mailbox ready or change the mode, so the cached start tick is dropped and
  // advance() searches again.
  nextStart = -1;
  switch (off) {
    case 0x000: {
      // The reset bit restarts the whole model, bus side and log included, and the other bits of
      // the value are ignored.
      if (v & (1u << 15)) {
        reset();
        return;
      }
      bool wasInit = mcr & kInrq;
      mcr = v & 0x000100FF;
      // Only the change of INRQ from 0 to 1 clears bus-off and the counters; writing it again
      // while already in initialisation does not.
      if (!wasInit && (mcr & kInrq)) {
        busOff = false;
        tec = rec = 0;
      }
      return;
    }
    case 0x004: return;
    case 0x008:
      for (int i = 0; i < 3; ++i) {
        // Writing 1 to a completion bit clears the mailbox's four status bits. This comes before
        // the abort below, so a write of 0x81 with mailbox 0 pending still ends with its
        // completion bit set.
        if ((v >> (8 * i)) & 1) tsr &= ~(0xFu << (8 * i));
        if ((v >> (8 * i + 7)) & 1) {
          // An abort acts only on an occupied mailbox: it withdraws the request, marks the mailbox
          // empty and reports completion without setting the success bit.
          if (!tme(tsr, i)) {
            tir[static_cast<size_t>(i)] &= ~1u;
            tsr |= (1u << (26 + i)) | (1u << (8 * i));
          }
        }
      }
      return;
    case 0x00C:
    case 0x010: {
      auto f = static_cast<size_t>(off == 0x00C ? 0 : 1);
      if (v & 8) full[f] = false;
      if (v & 16) fovr[f] = false;
      // Releases the oldest message and moves the rest down, so msgs[0] stays the oldest.
      // Releasing an empty FIFO does nothing, and count cannot go below 0.
      if ((v & 32) && fifos[f].count > 0) {
        Fifo &q = fifos[f];
        for (int k = 1; k < q.count; ++k) q.msgs[static_cast<size_t>(k - 1)] = q.msgs[static_cast<size_t>(k)];
        --q.count;
        full[f] = false;
      }
      return;
    }
    case 0x014: ier = v; return;
    case 0x018: lec = static_cast<int>((v >> 4) & 7); return;
    case 0x01C:
      if (mcr & kInrq) {
        btr = v & 0xC37F03FF;
      } else {
        board.hint("can-btr",
                   "CAN1->BTR пишется только в режиме инициализации (INRQ = 1 и дождаться INAK = 1) — запись пропала",
                   "CAN1->BTR is writable only in initialisation mode (INRQ = 1, wait for INAK = 1) — the write was "
                   "lost");
      }
      return;
    case 0x200: fmr = (fmr & ~0x3F01u) | (v & 0x3F01u); return;
    case 0x204:
    case 0x20C:
    case 0x214:
      if (fmr & kFinit) {
        uint32_t &field = off == 0x204 ? fm1r : off == 0x20C ? fs1r : ffa1r;
        field = v & 0x3FFF;
      } else {
        board.hint("can-finit", "Настройки фильтров (FM1R, FS1R, FFA1R, банки) меняются только при CAN1->FMR |= CAN_FMR_FINIT",
                   "Filter settings (FM1R, FS1R, FFA1R, banks) change only with CAN1->FMR |= CAN_FMR_FINIT");
      }
      return;
    // Activation needs no FINIT, so firmware can switch a single bank off and edit it while the
    // others keep working.
    case 0x21C: fa1r = v & 0x3FFF; return;
    default: break;
  }
  if (off >= 0x180 && off < 0x1B0) {
    writeMailbox(static_cast<int>((off - 0x180) / 16), static_cast<int>((off % 16) / 4), v);
    return;
  }
  if (off >= 0x240 && off < 0x240 + 14 * 8) {
    // Each bank has two words: offset 0x24C is word 3, the second word of bank 1.
    size_t w = (off - 0x240) / 4;
    int bank = static_cast<int>(w / 2);
    if ((fmr & kFinit) || !((fa1r >> bank) & 1)) {
      filters[w] = v;
    } else {
      board.hint("can-finit", "Банк фильтра активен и FINIT = 0 — запись пропала. Сначала CAN1->FMR |= CAN_FMR_FINIT",
                 "The filter bank is active and FINIT = 0 — the write was lost. First CAN1->FMR |= CAN_FMR_FINIT");
    }
  }
}

void CanPeriph::writeMailbox(int i, int r, uint32_t v) {
  auto k = static_cast<size_t>(i);
  // An occupied mailbox refuses every write, so a retry sends the same contents as the first
  // attempt.
  if (!tme(tsr, i)) {
    std::string key = "can-busy";
    if (board.wantsHint(key)) {
      std::string n = base::itos(i);
      board.hint(key, "Ящик " + n + " ещё занят (TME" + n + " = 0) — запись пропала. Дождитесь CAN_TSR_TME" + n,
                 "Mailbox " + n + " is still busy (TME" + n + " = 0) — the write was lost. Wait for CAN_TSR_TME" + n);
    }
    return;
  }
  switch (r) {
    case 0: tir[k] = v; break;
    case 1: tdtr[k] = v; break;
    case 2: tdlr[k] = v; break;
    default: tdhr[k] = v; break;
  }
  // Setting the request bit locks the mailbox at once. Length and data must therefore be written
  // before this word.
  if (r == 0 && (v & 1)) {
    tsr &= ~(1u << (26 + i));
    reqAt[k] = board.time;
    // Only a hint is given here: the request stays pending, and candidates() takes it up once the
    // controller is in normal mode.
    if (!normalMode()) {
      if (mcr & kInrq)
        board.hint("can-init",
                   "CAN1 в режиме инициализации (INAK = 1): кадры не уходят и не принимаются. Сбросьте CAN_MCR_INRQ и "
                   "дождитесь, пока INAK станет 0",
                   "CAN1 is in initialisation mode (INAK = 1): frames are neither sent nor received. Clear CAN_MCR_INRQ "
                   "and wait for INAK = 0");
      else
        board.hint("can-init", "CAN1 спит (SLAK = 1, после сброса MCR.SLEEP = 1): сбросьте CAN_MCR_SLEEP",
                   "CAN1 is asleep (SLAK = 1, MCR.SLEEP = 1 after reset): clear CAN_MCR_SLEEP");
    }
  }
}

// Turns the mailbox words into a frame. Lengths 8 to 15 all become 8, and bytes past the length
// are zeroed. A standard identifier sits in the top 11 bits, so 0x24000000 in TIR is 0x120.
CanFrame CanPeriph::mailboxFrame(int i) const {
  auto k = static_cast<size_t>(i);
  CanFrame f;
  f.ext = (tir[k] >> 2) & 1;
  f.rtr = (tir[k] >> 1) & 1;
  f.id = f.ext ? tir[k] >> 3 : tir[k] >> 21;
  f.dlc = (tdtr[k] & 8) ? 8 : static_cast<int>(tdtr[k] & 7);
  for (int b = 0; b < 8; ++b) {
    uint32_t w = b < 4 ? tdlr[k] : tdhr[k];
    f.data[static_cast<size_t>(b)] = b < f.dlc ? static_cast<uint8_t>((w >> (8 * (b % 4))) & 0xFF) : 0;
  }
  return f;
}

namespace {
// Uses the bit layout of the mailbox identifier word with bit 0 clear, so filter words compare
// directly and receive() can store it as the message's first word.
uint32_t image32(const CanFrame &f) {
  uint32_t b = f.ext ? ((f.id << 3) | 4u) : (f.id << 21);
  return b | (f.rtr ? 2u : 0u);
}
// The short filter layout: identifier from bit 5, remote flag in bit 4, extended flag in bit 3,
// then extended identifier bits 17 to 15. Standard 0x120 becomes 0x2400.
uint32_t image16(const CanFrame &f) {
  uint32_t r = f.rtr ? 16u : 0u;
  if (!f.ext) return ((f.id << 5) | r) & 0xFFFF;
  return (((f.id >> 18) << 5) | r | 8u | ((f.id >> 15) & 7)) & 0xFFFF;
}
}  // namespace

std::optional<std::pair<int, int>> CanPeriph::match(const CanFrame &frame) const {
  // Every active bank is tried: when several accept the frame, a 32-bit filter beats a
  // 16-bit one, then a list beats a mask, then the lower bank, and the winner's FIFO takes
  // the frame. The filter numbers count every bank of the FIFO, active or not.
  uint32_t B = image32(frame), d = image16(frame);
  // One running filter number per FIFO, since each FIFO numbers its filters from 0.
  int counter[2] = {0, 0};
  std::optional<std::pair<int, int>> best;
  int bestRank = 4;
  for (int n = 0; n < 14; ++n) {
    int f = (ffa1r >> n) & 1;
    bool list = (fm1r >> n) & 1, wide = (fs1r >> n) & 1;
    // How many filter numbers the bank uses up: a mask filter takes an identifier and a mask, so
    // it needs twice the room of a list entry.
    int k = wide ? (list ? 2 : 1) : (list ? 4 : 2);
    // Lower is better: 0 is a 32-bit list, 1 a 32-bit mask, 2 a 16-bit list, 3 a 16-bit mask. The
    // strict comparison below lets the lower bank keep a tie.
    int rank = (wide ? 0 : 2) + (list ? 0 : 1);
    if (((fa1r >> n) & 1) && rank < bestRank) {
      uint32_t R1 = filters[static_cast<size_t>(2 * n)], R2 = filters[static_cast<size_t>(2 * n + 1)];
      int c = counter[f], hit = -1;
      if (wide && !list) {
        // Masking both sides makes identifier bits outside the mask irrelevant; a mask of 0
        // accepts every frame.
        if ((R2 & B) == (R1 & R2)) hit = 0;
      } else if (wide) {
        // Bit 0 is dropped from the filter word because image32() leaves it clear.
        if (B == (R1 & ~1u)) hit = 0;
        else if (B == (R2 & ~1u)) hit = 1;
      } else if (!list) {
        for (int j = 0; j < 2 && hit < 0; ++j) {
          uint32_t R = j == 0 ? R1 : R2;
          uint32_t id = R & 0xFFFF, mask = R >> 16;
          if (((mask & d) & 0xFFFF) == (id & mask)) hit = j;
        }
      } else {
        uint32_t v[4] = {R1 & 0xFFFF, R1 >> 16, R2 & 0xFFFF, R2 >> 16};
        for (int j = 0; j < 4 && hit < 0; ++j)
          if (d == v[j]) hit = j;
      }
      if (hit >= 0) {
        best = std::make_pair(f, c + hit);
        bestRank = rank;
      }
    }
    // Advances whether or not the bank was active or hit. With bank 0 a 16-bit list and bank 1 a
    // 32-bit mask on the same FIFO, a hit in bank 1 is number 4.
    counter[f] += k;
  }
  return best;
}

void CanPeriph::receive(const CanFrame &frame, int64_t t) {
  if (!normalMode() && !loopBack()) return;
  // In loop-back the controller hears only itself, fed back inside the chip: RX is not read.
  if (!loopBack() && !rxPinOk()) {
    board.hint("can-rx", "CAN1: вывод RX (PA11, при ремапе — PB8) должен быть входом — иначе кадры не принимаются",
               "CAN1: the RX pin (PA11, PB8 when remapped) must be an input — otherwise no frames are received");
    return;
  }
  if (fmr & kFinit) {
    board.hint("can-filter-init",
               "Фильтры в режиме инициализации (CAN_FMR_FINIT = 1) — bxCAN не принимает ни одного кадра. Настройте "
               "банк и сбросьте FINIT: CAN1->FMR &= ~CAN_FMR_FINIT",
               "Filters are in init mode (CAN_FMR_FINIT = 1) — bxCAN receives nothing. Set up a bank and clear FINIT: "
               "CAN1->FMR &= ~CAN_FMR_FINIT");
    return;
  }
  auto m = match(frame);
  if (!m) {
    if (fa1r == 0)
      board.hint("can-nofilter",
                 "Ни один фильтр не включён (CAN1->FA1R = 0) — bxCAN не принимает кадры. Самое простое — банк 0 в "
                 "режиме маски 32 бит с маской 0: принимать всё (FS1R |= 1, sFilterRegister[0].FR1 = FR2 = 0, FA1R "
                 "|= 1)",
                 "No filter is active (CAN1->FA1R = 0) — bxCAN receives no frames. Simplest: bank 0, 32-bit mask mode "
                 "with mask 0: accept everything (FS1R |= 1, sFilterRegister[0].FR1 = FR2 = 0, FA1R |= 1)");
    return;
  }
  rec = std::max(rec - 1, 0);
  std::array<uint32_t, 4> msg{};
  msg[0] = image32(frame);
  // Packs the time in bit periods, wrapping at 65536, then the filter number and the length. Bit
  // time 0x12345, filter 4 and 2 bytes give 0x23450402.
  msg[1] = static_cast<uint32_t>(((static_cast<uint64_t>(t / kBitTicks)) << 16) & 0xFFFFFFFFu) |
           ((static_cast<uint32_t>(m->second) & 0xFF) << 8) | (static_cast<uint32_t>(frame.dlc) & 0xF);
  for (int b = 0; b < 8; ++b) {
    uint32_t byte = b < frame.dlc ? frame.data[static_cast<size_t>(b)] : 0;
    msg[b < 4 ? 2 : 3] |= byte << (8 * (b % 4));
  }
  auto f = static_cast<size_t>(m->first);
  Fifo &q = fifos[f];
  // The third message sets FULL, and a fourth sets overrun. With RFLM clear the newcomer replaces
  // the newest stored message; with it set the newcomer is lost. The two oldest survive either
  // way.
  if (q.count < 3) {
    q.msgs[static_cast<size_t>(q.count++)] = msg;
    if (q.count == 3) full[f] = true;
  } else {
    fovr[f] = true;
    if (!(mcr & kRflm)) q.msgs[2] = msg;
  }
}

// Requests are levels worked out from current flags, so a handler that neither empties the FIFO
// nor clears the flag is requested again.
void CanPeriph::irqs(IrqList &out) const {
  if (((ier & 2) && fifos[0].count > 0) || ((ier & 4) && full[0]) || ((ier & 8) && fovr[0])) out.add(20);
  if ((ier & 1) && (tsr & 0x00010101)) out.add(19);
}

// ---------------------------------------------------------------------------
// Bus side

int CanPeriph::temp10(int64_t t) {
  // A sine with a 20 s period at 72 million ticks per second, giving 215 to 255. At 5 s it is at
  // its peak, 255.
  double x = 20.0 * std::sin(2.0 * kPi * (static_cast<double>(t) / 72'000'000.0) / 20.0);
  return 235 + static_cast<int>(std::lround(x));
}

CanFrame CanPeriph::sensorFrame(int64_t t) {
  CanFrame f;
  f.id = 0x120;
  f.dlc = 2;
  // The value travels low byte first: 235 goes out as EB 00.
  int v = temp10(t);
  f.data[0] = static_cast<uint8_t>(v & 0xFF);
  f.data[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  return f;
}

// Lists who wants the bus, at most five: the queue head, the periodic reading and three mailboxes.
// No entry is ready before busFree. The order matters, because advance() gives equal identifiers
// to the earlier entry.
int CanPeriph::candidates(std::array<Candidate, 5> &out) const {
  int n = 0;
  if (board.stand != Stand::scope) {
    if (!sensorQueue.empty())
      out[static_cast<size_t>(n++)] = {sensorQueue.front().frame, CanSource::sensor, kQueueHead,
                                       std::max(sensorQueue.front().from, busFree)};
    // The reading is taken for its due tick, even if a busy bus delays the frame.
    out[static_cast<size_t>(n++)] = {sensorFrame(nextSensorAt), CanSource::sensor, kPeriodic,
                                     std::max(nextSensorAt, busFree)};
  }
  if (normalMode() && !busOff)
    for (int i = 0; i < 3; ++i)
      if (!tme(tsr, i) && (tir[static_cast<size_t>(i)] & 1))
        out[static_cast<size_t>(n++)] = {mailboxFrame(i), CanSource::mcu, i,
                                         std::max(reqAt[static_cast<size_t>(i)], busFree)};
  return n;
}

// Gives the earliest ready tick of candidates() without building frames. The conditions in both
// must stay the same, or the board would be told the wrong tick for the next event.
int64_t CanPeriph::earliestReady() const {
  int64_t e = kNever;
  if (board.stand != Stand::scope) {
    if (!sensorQueue.empty()) e = std::min(e, std::max(sensorQueue.front().from, busFree));
    e = std::min(e, std::max(nextSensorAt, busFree));
  }
  if (normalMode() && !busOff)
    for (int i = 0; i < 3; ++i)
      if (!tme(tsr, i) && (tir[static_cast<size_t>(i)] & 1))
        e = std::min(e, std::max(reqAt[static_cast<size_t>(i)], busFree));
  return e;
}

int64_t CanPeriph::nextEvent() const {
  if (tx) return tx->end;
  bool recovering = busOff && (mcr & kAbom);
  // The cached start does not allow for the end of bus-off, which may come sooner, so it is
  // skipped while recovery is running.
  if (nextStart >= 0 && !recovering) return nextStart;
  int64_t e = earliestReady();
  if (recovering) e = std::min(e, busOffAt + kBusOffRecovery);
  return e;
}

// Bit length in 72 MHz ticks: 16 quanta at 8 MHz give 16 * 72 / 8 = 144. The minimum of 1 keeps
// inputLevel() from dividing by zero.
int64_t CanPeriph::scopeBitTicks() const {
  double q = static_cast<double>((btr & 0x3FF) + 1) * static_cast<double>(((btr >> 16) & 0xF) + ((btr >> 20) & 7) + 3);
  double b = std::round(q * 72.0 / (apb1Hz() / 1e6));
  return b < 1 ? 1 : static_cast<int64_t>(b);
}

bool CanPeriph::rxPin(int port, int pin) const {
  if (board.stand != Stand::scope) return false;
  const bool rm = ((board.mapr >> 13) & 3) == 2;
  return rm ? port == 1 && pin == 8 : port == 0 && pin == 11;
}

std::optional<bool> CanPeriph::inputLevel(int port, int pin, int64_t t) {
  if (!rxPin(port, pin)) return std::nullopt;
  // Searches from the newest frame back. The first one that started by t decides: if it has
  // already ended, the line is idle. With start 1000 and bit 144, tick 1300 falls in bit 2.
  for (auto it = wire_.rbegin(); it != wire_.rend(); ++it) {
    if (it->start > t) continue;
    if (t >= it->end()) break;
    return it->bits[static_cast<size_t>((t - it->start) / it->bit)] != 0;
  }
  return true;  // recessive
}

// Reports level changes after `from` up to and including `to`; repeated levels are skipped by
// comparing with the last one.
void CanPeriph::pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) {
  if (!rxPin(port, pin) || to <= from) return;
  bool l = inputLevel(port, pin, from).value_or(true);
  for (const WireFrame &f : wire_) {
    if (f.end() <= from) continue;
    // Stopping here relies on wire_ being in order of start.
    if (f.start > to) break;
    for (size_t j = 0; j <= f.bits.size(); ++j) {
      const int64_t t = f.start + static_cast<int64_t>(j) * f.bit;
      if (t <= from) continue;
      if (t > to) break;
      // Past the last bit the level is looked up again, since another frame may start at that very
      // tick.
      const bool v = j < f.bits.size() ? f.bits[j] != 0 : inputLevel(port, pin, t).value_or(true);
      if (v == l) continue;
      l = v;
      out.emplace_back(t, v);
    }
  }
}

void CanPeriph::drawWire(int64_t s, int64_t b, const std::vector<int> &bits) {
  bool rm = ((board.mapr >> 13) & 3) == 2;
  edges_.clear();
  for (size_t j = 0; j < bits.size(); ++j) edges_.emplace_back(s + static_cast<int64_t>(j) * b, bits[j] != 0);
  board.captureEdges(rm ? 1 : 0, rm ? 9 : 12, edges_);
}

void CanPeriph::advance(int64_t t) {
  bool recovering = busOff && (mcr & kAbom);
  // Quick way out while the bus is idle and the cached start lies ahead. A running recovery must
  // not take it.
  if (!tx && nextStart >= 0 && t < nextStart && !recovering) return;
  std::array<Candidate, 5> cand;
  // A pass either finishes a frame or starts one, so a long jump in time replays every frame in
  // order; the bound limits the work of one call.
  for (int pass = 0; pass < 1000; ++pass) {
    if (busOff && (mcr & kAbom) && t >= busOffAt + kBusOffRecovery) {
      busOff = false;
      tec = rec = 0;
      // The node is back on the bus only from now: a pending mailbox must not start
      // its retries back in the bus-off time.
      for (auto &r : reqAt) r = std::max(r, busOffAt + kBusOffRecovery);
    }
    if (tx) {
      if (t < tx->end) return;
      // Copied out first because complete() takes a reference and the reset would destroy what it
      // points to.
      Tx done = *tx;
      tx.reset();
      complete(done);
      continue;
    }
    int n = candidates(cand);
    int64_t s = kNever;
    for (int i = 0; i < n; ++i) s = std::min(s, cand[static_cast<size_t>(i)].ready);
    // With no candidates s is still kNever and the loop ends here, so a winner is certain to exist
    // below.
    if (t < s) {
      nextStart = s;
      return;
    }
    nextStart = -1;
    int win = -1;
    for (int i = 0; i < n; ++i) {
      const Candidate &c = cand[static_cast<size_t>(i)];
      // Only frames ready at the start tick compete; a later one waits however low its identifier.
      if (c.ready > s) continue;
      // The lowest identifier wins: with 0x120 from the sensor and 0x121 in a mailbox both
      // waiting, the sensor goes first.
      if (win < 0 || c.frame.id < cand[static_cast<size_t>(win)].frame.id) win = i;
    }
    const Candidate &w = cand[static_cast<size_t>(win)];
    // A sensor frame is used up when it starts, while a mailbox stays occupied until completeMcu()
    // settles it.
    if (w.source == CanSource::sensor) {
      if (w.tag == kPeriodic) nextSensorAt += kSensorPeriod;
      else sensorQueue.erase(sensorQueue.begin());
    }
    int64_t d;
    if (board.stand == Stand::scope) {
      int64_t b = scopeBitTicks();
      std::vector<int> bits = canWireBits(w.frame);
      // The 3 extra bits are the pause between frames.
      d = b * (static_cast<int64_t>(bits.size()) + 3);
      if (!silent() && txPinOk()) {
        if (board.capture) drawWire(s, b, bits);
        if (wire_.size() >= kWireKeep) wire_.erase(wire_.begin());
        wire_.push_back({s, b, bits});
      }
    } else {
      int dataBits = w.frame.rtr ? 0 : 8 * w.frame.dlc;
      // 47 and 67 are the fixed bits of a standard and an extended frame, the 3-bit pause included
      // and stuffing not counted. Two data bytes in a standard frame take 16 + 47 = 63 bits.
      d = (dataBits + (w.frame.ext ? 67 : 47)) * kBitTicks;
    }
    tx = Tx{w.frame, w.source, s + d, w.tag};
  }
}

void CanPeriph::addLog(const Tx &t, bool ok) {
  bool wasFull = log.size() >= kLogCap;
  log.push_back({t.end, t.frame, t.source, ok});
  // Old entries go in blocks of kLogDrop, so the shift does not happen on every append.
  if (wasFull) log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(kLogDrop));
}

void CanPeriph::complete(const Tx &t) {
  // Must be set before the mailbox is settled, because retryOrDrop() uses it as the earliest tick
  // of the next attempt.
  busFree = t.end;
  if (t.source == CanSource::mcu) {
    completeMcu(t);
    return;
  }
  // In loop-back the controller does not listen to the bus, so it flags no error on it.
  bool destroys = onBus() && !loopBack() && !rateOk() && txPinOk() && tec < 128 && rec < 128;
  // A connected controller at the wrong rate spoils the sensor's frames with its error flags. Each
  // one raises REC, and at 128 it stops disturbing the bus.
  if (destroys) {
    addLog(t, false);
    rec = std::min(rec + 1, 255);
    lec = 1;
    int before = sensorFails++;
    // The retry goes to the head of the queue, ahead of waiting answers. The first 16 failures in
    // a row are retried; after that a spoiled frame is dropped until a success resets the count.
    if (before < 16) sensorQueue.insert(sensorQueue.begin(), Queued{t.frame, t.end});
    return;
  }
  sensorFails = 0;
  addLog(t, true);
  if (normalMode() && !busOff && !loopBack()) {
    if (rateOk()) {
      receive(t.frame, t.end);
    } else {
      rec = std::min(rec + 1, 255);
      lec = 1;
      rateHint();
    }
  }
}

void CanPeriph::completeMcu(const Tx &t) {
  int i = t.tag;
  auto k = static_cast<size_t>(i);
  if (loopBack()) {
    // The frame is fed back from TX to RX inside the chip and a missing ACK is ignored:
    // it always succeeds and is received, whatever the pins and the bus. It shows on the
    // bus only through an alternate-function TX pin and not in silent mode; at a wrong
    // rate the sensor cannot read it there.
    const bool onWire = !silent() && txPinOk(), heard = onWire && rateOk();
    if (onWire) addLog(t, heard);
    tec = std::max(tec - 1, 0);
    tir[k] &= ~1u;
    tsr |= (1u << (26 + i)) | (1u << (8 * i)) | (1u << (8 * i + 1));
    receive(t.frame, t.end);
    if (heard && board.stand != Stand::scope && (t.frame.id == 0x121 || (t.frame.rtr && t.frame.id == 0x120)))
      sensorQueue.push_back({sensorFrame(t.end), t.end});
    return;
  }
  // Without a TX pin there is no ACK. TEC stops growing once it reaches 128 (at most 127 + 8 =
  // 135), so this path cannot lead to bus-off.
  if (!txPinOk()) {
    if (tec < 128) tec += 8;
    lec = 3;
    tsr |= 1u << (8 * i + 3);
    const bool rm = ((board.mapr >> 13) & 3) == 2;
    if (!board.clocked(rm ? 1 : 0)) {
      auto [ru, en] = board.unclockedPinText(rm ? 1 : 0, rm ? 9 : 12);
      board.hint("can-pins", "CAN1 передаёт, но " + ru + ": кадр не выходит на шину, нет подтверждения (ACK)",
                 "CAN1 transmits but " + en + ": the frame never reaches the bus, no ACK");
    }
    board.hint("can-pins",
               "CAN1 передаёт, но вывод TX (PA12, при ремапе — PB9) не в режиме альтернативной функции: кадр не выходит "
               "на шину, нет подтверждения (ACK). Нужен полубайт 0xB; RX (PA11) — вход",
               "CAN1 transmits but the TX pin (PA12, PB9 when remapped) is not in alternate-function mode: the frame "
               "never reaches the bus, no ACK. Use nibble 0xB; RX (PA11) is an input");
    retryOrDrop(i);
    return;
  }
  // A silent controller counts as successful too, but its frame is neither logged nor answered.
  if (rateOk() || silent()) {
    if (!silent()) addLog(t, true);
    tec = std::max(tec - 1, 0);
    tir[k] &= ~1u;
    tsr |= (1u << (26 + i)) | (1u << (8 * i)) | (1u << (8 * i + 1));
    // The scope stand has no sensor node to answer.
    if (!silent() && board.stand != Stand::scope &&
        (t.frame.id == 0x121 || (t.frame.rtr && t.frame.id == 0x120)))
      sensorQueue.push_back({sensorFrame(t.end), t.end});
    return;
  }
  addLog(t, false);
  // From 0, 32 failures in a row bring TEC to 256 and bus-off.
  tec += 8;
  lec = 5;
  tsr |= 1u << (8 * i + 3);
  rateHint();
  if (tec < 256) {
    retryOrDrop(i);
  } else {
    // The mailbox is not released here: its request stays pending and goes out again after
    // recovery.
    busOff = true;
    busOffAt = t.end;
    board.hint("can-busoff",
               "CAN1 ушёл в bus-off (TEC > 255): узел отключился от шины. Выход — CAN_MCR_ABOM или INRQ и снова в "
               "нормальный режим (модель упрощённая)",
               "CAN1 went bus-off (TEC > 255): the node left the bus. Recover with CAN_MCR_ABOM or INRQ and back to "
               "normal mode (simplified model)");
  }
}

void CanPeriph::retryOrDrop(int i) {
  auto k = static_cast<size_t>(i);
  // With automatic retry the mailbox stays occupied and competes again from busFree. With NART it
  // is freed and reported complete, without the success bit being set.
  if (!(mcr & kNart)) {
    reqAt[k] = busFree;
  } else {
    tir[k] &= ~1u;
    tsr |= (1u << (26 + i)) | (1u << (8 * i));
  }
}

}  // namespace sandbox
