/*
 * Models a USART down to the levels on its wire, with time counted in ticks. Register writes start
 * frames, which go onto a UartWire; the wire answers for the level at a tick and for the next
 * edge. UartRx works from the other end: it finds a falling edge on a device's wire, samples the
 * bits and hands the character to UsartPeriph::received, which sets the flags that irq() turns
 * into a request. Nothing runs by itself: the owner calls advance() as time moves and can ask
 * nextEvent() when that next matters. Two text helpers turn received bytes into printable UTF-8.
 */
#include "board/periph_uart.h"

#include <algorithm>

#include "base/numtext.h"
#include "base/utf.h"
#include "board/board.h"

namespace sandbox {

// ---------------------------------------------------------------------------
// Wire

void UartWire::add(const UartFrame &frame) {
  // Frames must be added in order of start, but with overlapping writers their ends may go back.
  // Each entry therefore also stores the largest end so far, which never decreases and can be
  // binary searched. Ends 100, 80, 150 are stored with maxima 100, 100, 150.
  UartFrame f = frame;
  f.byte &= (1 << f.bits) - 1;
  int64_t e = f.end();
  int64_t prevMax = size() ? frames_.back().endMax : INT64_MIN;
  // Once an end goes back, the ended frames are no longer a prefix, and pruneAt has to take its
  // slower path.
  if (size() && e < frames_.back().f.end()) monotoneEnds_ = false;
  frames_.push_back({f, std::max(prevMax, e)});
  end = std::max(end, e);
  ++version_;
}

// Returns an index into frames_ itself, so it counts the dropped entries before head_, and equals
// frames_.size() if no frame ends after t. The frame found does end after t, but later ones may
// not: with ends 100, 80, 150 and t = 90 it gives the first, and the second is already over.
// Callers must check each end themselves.
size_t UartWire::firstEndingAfter(int64_t t) const {
  auto it = std::upper_bound(frames_.begin() + static_cast<ptrdiff_t>(head_), frames_.end(), t,
                             [](int64_t x, const Entry &e) { return x < e.endMax; });
  return static_cast<size_t>(it - frames_.begin());
}

// Where frames overlap, the earliest added one that covers t decides. A line that no frame covers
// rests high.
bool UartWire::level(int64_t t) const {
  for (size_t i = firstEndingAfter(t); i < frames_.size(); ++i) {
    const UartFrame &f = frames_[i].f;
    if (f.start > t) break;  // starts never decrease: nothing later covers t
    if (t >= f.end()) continue;
    return f.level(t);
  }
  return true;
}

// Tries the bit boundaries of each frame and compares through level(), not through the frame's own
// bits. So a stop bit running into idle, both high, is no change, and overlaps resolve as level()
// resolves them. Gives kNever if the line keeps its level.
int64_t UartWire::nextChange(int64_t t) const {
  const bool l = level(t);
  for (size_t i = firstEndingAfter(t); i < frames_.size(); ++i) {
    const UartFrame &f = frames_[i].f;
    if (f.bitTicks <= 0) continue;
    // A level can change only at a bit's start or at the stop bit's (as edges() lists them).
    for (int k = 0; k <= f.bits + 2; ++k) {
      const int64_t at = f.start + k * f.bitTicks;
      if (at > t && level(at) != l) return at;
    }
  }
  return kNever;
}

// Finds the first high-to-low edge at or after t, from the frame contents without probing the
// line. A frame's start counts only if the previous frame is over by then. Inside a frame the fall
// lies between a 1 bit and a following 0 bit: byte 0x01 falls at its start and again at start + 2
// bits.
std::optional<int64_t> UartWire::nextFall(int64_t t) const {
  size_t i = firstEndingAfter(t);
  // The frame before the first candidate may run up to its start, so its end is needed too; -1
  // stands for no such frame.
  int64_t prevEnd = i > head_ ? frames_[i - 1].f.end() : -1;
  for (; i < frames_.size(); ++i) {
    const UartFrame &f = frames_[i].f;
    int64_t fe = f.end();
    if (fe <= t) {
      prevEnd = fe;
      continue;
    }
    if (f.start >= t && prevEnd <= f.start) return f.start;
    // Data bit n begins n + 1 bits after the start, so j compares bit j - 2 with bit j - 1, which
    // begins at j. Starting at 2 is enough, as the start bit is low and cannot fall into bit 0. A
    // break stays low and has no inner edge.
    for (int j = 2; j <= (f.brk ? 0 : f.bits); ++j) {
      int64_t at = f.start + j * f.bitTicks;
      if (at < t) continue;
      if (((f.byte >> (j - 2)) & 1) && !((f.byte >> (j - 1)) & 1)) return at;
    }
    prevEnd = fe;
  }
  return std::nullopt;
}

// Dropping moves head_ and leaves the entries in place; they are erased only when at least 256 are
// dead and they make up half of the vector, so the cost of moving the rest is spread out. The
// version must change, as receivers cache an answer from these frames.
void UartWire::dropFront(size_t n) {
  ++version_;
  head_ += n;
  if (head_ == frames_.size()) {
    frames_.clear();
    head_ = 0;
  } else if (head_ >= 256 && head_ * 2 >= frames_.size()) {
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<ptrdiff_t>(head_));
    head_ = 0;
  }
}

// Appends each change in (from, to] with the level after it. Consecutive calls should pass the
// last `to` as the next `from`, so that no edge is lost or doubled. An empty range returns before
// touching keep.
void UartWire::edges(int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) {
  if (to <= from) return;
  bool l = level(from);
  int64_t last = from;
  for (size_t i = firstEndingAfter(from); i < frames_.size(); ++i) {
    const UartFrame &f = frames_[i].f;
    if (f.start > to) break;
    if (f.bitTicks <= 0) continue;
    // A level can change only at a bit's start or at the stop bit's.
    for (int k = 0; k <= f.bits + 2; ++k) {
      const int64_t t = f.start + k * f.bitTicks;
      // Boundaries shared by touching or overlapping frames come up twice; an edge already
      // reported is not reported again.
      if (t <= last) continue;
      if (t > to) break;
      const bool n = level(t);
      if (n == l) continue;
      l = n;
      last = t;
      out.emplace_back(t, n);
    }
  }
  // Marks how far the edges have been read; prune() does not drop frames that end at or after this
  // tick.
  keep = to;
}

// A receiver finished with its frames must not take them from a reader of edges() that lags
// behind. keep is INT64_MAX after a reset, so with no such reader it holds nothing back.
void UartWire::prune(int64_t t) { pruneAt(std::min(t, keep)); }

void UartWire::pruneAt(int64_t t) {
  if (monotoneEnds_) {
    // Ends never decrease, so the ended frames are a prefix.
    size_t n = 0;
    while (head_ + n < frames_.size() && frames_[head_ + n].f.end() < t) ++n;
    if (n) dropFront(n);
    return;
  }
  // Overlapping writers: keep the survivors in order and rebuild the running maximum.
  size_t out = 0;
  // The old maxima may come from frames now dropped, so they are computed afresh. If the
  // survivors' ends turn out to be in order, later calls get the quick path back.
  int64_t mx = INT64_MIN;
  bool mono = true;
  for (size_t i = head_; i < frames_.size(); ++i) {
    if (frames_[i].f.end() < t) continue;
    if (out && frames_[i].f.end() < frames_[out - 1].f.end()) mono = false;
    mx = std::max(mx, frames_[i].f.end());
    frames_[out] = {frames_[i].f, mx};
    ++out;
  }
  frames_.resize(out);
  head_ = 0;
  monotoneEnds_ = mono;
  ++version_;
}

// The version goes up instead of back to 0: a receiver that cached an earlier version could
// otherwise take its old fall for current.
void UartWire::reset() {
  frames_.clear();
  head_ = 0;
  end = 0;
  monotoneEnds_ = true;
  keep = INT64_MAX;
  ++version_;
}

// Caps memory on a wire nobody prunes. It first drops frames that ended over a second ago, then,
// if that is not enough, all that ended before now. It goes through pruneAt, so keep does not hold
// it back; a frame still being sent survives.
void UartWire::bound(int64_t now) {
  if (size() <= kCap) return;
  pruneAt(now - kTicksPerSecond);
  if (size() > kCap) pruneAt(now);
}

// ---------------------------------------------------------------------------
// Receiver

std::optional<int64_t> UartRx::fall() const {
  // nextFall depends only on the wire, its contents and pos, so the answer holds until one of them
  // changes. wire must not be null; advance() and nextEvent() test it before they call.
  if (fallWire_ != wire || fallPos_ != pos || fallVersion_ != wire->version()) {
    fallWire_ = wire;
    fallPos_ = pos;
    fallVersion_ = wire->version();
    fall_ = wire->nextFall(pos);
  }
  return fall_;
}

// Decodes a character in one go once now has reached the middle of its stop bit, and loops to
// catch up on several. When off, it moves pos along, so what passes meanwhile is not decoded after
// it is switched on.
void UartRx::advance(int64_t now) {
  if (bitTicks <= 0 || !wire) {
    pos = now;
    return;
  }
  const int64_t b = bitTicks;
  for (;;) {
    auto f = fall();
    if (!f) return;
    int64_t e = *f + stopMiddle(b);
    if (now < e) return;
    // The start bit is checked at its middle; a pulse shorter than that is skipped and the search
    // goes on from there.
    if (wire->level(*f + b / 2)) {  // not a start bit after all
      pos = *f + b / 2;
      continue;
    }
    // Each bit is sampled at its middle, lowest first. With b = 7500 ticks (9600 baud) bit 0 is
    // read 11250 ticks after the fall and bit 7 at 63750.
    int byte = 0;
    for (int i = 0; i < dataBits; ++i)
      if (wire->level(*f + (3 * b) / 2 + i * b)) byte |= 1 << i;
    bool frameErr = !wire->level(e);
    // The next search starts in the middle of the stop bit, so a start bit right behind it is
    // found. pos and lastFall are set before the sink runs, as the sink made by installRx reads
    // lastFall.
    pos = e;
    lastFall = *f;
    if (wire->prunable) wire->prune(e);
    if (sink) sink(byte, frameErr, e);
  }
}

// Takes the bit time as an argument, so a caller can pass the rate its registers give now rather
// than the one stored by the last advance().
int64_t UartRx::nextEvent(int64_t b) const {
  if (b <= 0 || !wire) return kNever;
  auto f = fall();
  return f ? *f + stopMiddle(b) : kNever;
}

// 128000 baud is 562.5 ticks a bit and gives 563. A rate of zero or less gives 0, which the
// receiver takes as off.
int64_t bitTicksForBaud(int64_t baud) {
  if (baud <= 0) return 0;
  return (2 * kTicksPerSecond + baud) / (2 * baud);  // round half up
}

// ---------------------------------------------------------------------------
// Text

std::string decodeUtf8Lossy(const std::string &s) {
  static constexpr char kRepl[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    unsigned char c = at(i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;        // no overlong forms
      else if (c == 0xED) hi = 0x9F;   // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      else if (c == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
    } else {
      out += kRepl;
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= static_cast<size_t>(need); ++k) {
      if (i + k >= n) break;
      unsigned char cc = at(i + k);
      unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (cc < l || cc > h) break;
    }
    if (k <= static_cast<size_t>(need)) {
      out += kRepl;  // the maximal ill-formed subpart is one replacement
      i += k;
      continue;
    }
    out.append(s, i, static_cast<size_t>(need) + 1);
    i += static_cast<size_t>(need) + 1;
  }
  return out;
}

// Bytes are gathered into a run before decoding, as a UTF-8 character spans several. A framing
// error or a control byte ends the run, so a character cut by it becomes a replacement. A carriage
// return does not: D0 0D 9F still decodes as one letter. Other control bytes show as a middle dot.
std::string bytesToText(const std::vector<RxByte> &bytes) {
  std::string out, run;
  auto flush = [&] {
    if (run.empty()) return;
    out += decodeUtf8Lossy(run);
    run.clear();
  };
  for (const RxByte &b : bytes) {
    int v = b.byte & 0xFF;
    if (b.frameErr) {
      flush();
      out += "\xEF\xBF\xBD";
    } else if (v == 13) {
      // dropped, the run goes on
    } else if (v == 10 || v == 9 || v > 31) {
      run += static_cast<char>(v);
    } else {
      flush();
      out += "\xC2\xB7";
    }
  }
  flush();
  return out;
}

// ---------------------------------------------------------------------------
// USART

UsartPeriph::UsartPeriph(Board &b, int n)
    : board(b), num(n), irqNum(n == 1 ? 37 : 38), txPin(n == 1 ? 9 : 2), rxPin(n == 1 ? 10 : 3),
      clock_(&b.clockMhz) {}

// An n other than 1 means USART2. Null if that slot does not hold a UsartPeriph.
UsartPeriph *usartOf(const Board &board, int n) {
  return dynamic_cast<UsartPeriph *>(board.periph(n == 1 ? Periph::usart1 : Periph::usart2));
}

std::string UsartPeriph::name() const { return "USART" + base::itos(num); }

// USART2 sits on APB1, which may run at 36 MHz at most, so at 72 MHz it gets half the core clock;
// USART1 on APB2 gets all of it.
int UsartPeriph::pclkMhz() const {
  if (num == 2 && board.clockMhz == 72) return 36;
  return board.clockMhz;
}

// One BRR unit is one peripheral clock, that is 72 / p ticks: BRR 833 at 8 MHz is 833 * 9 = 7497
// ticks. The result is kept until BRR or the clock changes, and 0 means no bit clock.
int64_t UsartPeriph::bitTicks() const {
  if (brr == memoBrr_ && board.clockMhz == memoMhz_) return memoTicks_;
  int p = pclkMhz();
  memoBrr_ = brr;
  memoMhz_ = board.clockMhz;
  memoTicks_ = brr == 0 || p <= 0 ? 0 : static_cast<int64_t>(brr) * (72 / p);
  return memoTicks_;
}

// Rounded to the nearest: 8 MHz with BRR 833 gives 9604.
int64_t UsartPeriph::baud() const {
  if (brr == 0) return 0;
  int64_t f = static_cast<int64_t>(pclkMhz()) * 1'000'000;
  return (2 * f + brr) / (2 * static_cast<int64_t>(brr));
}

int64_t UsartPeriph::rxBitTicks() const { return (cr1 & kUE) && (cr1 & kRE) ? bitTicks() : 0; }

// Reading is not free of effects: taking DR clears the six low status flags, RXNE and the error
// flags among them, and leaves TXE and TC. Code that only wants to look at DR must not come
// through here.
uint32_t UsartPeriph::read(uint32_t off) {
  switch (off) {
    case 0x00: return sr;
    // The flags a read of SR then DR clears (the model takes the DR read alone).
    case 0x04: sr &= ~0x3Fu; return dr;
    case 0x08: return brr;
    case 0x0C: return cr1;
    case 0x10: return cr2;
    case 0x14: return cr3;
    case 0x18: return gtpr;
    default: return 0;
  }
}

void UsartPeriph::write(uint32_t off, uint32_t value) {
  uint32_t v = value & 0xFFFF;
  switch (off) {
    // Only the bits in 0x360 can be cleared, by writing 0 to them; a 1 sets nothing. With SR at
    // 0xC0, writing 0xFFBF clears TC and leaves 0x80.
    case 0x00: sr &= v | ~0x360u; break;
    case 0x04: {
      int byte = static_cast<int>(v & 0x1FF);
      if (!(cr1 & kUE) || !(cr1 & kTE)) {
        std::string key = name() + "-te";
        if (board.wantsHint(key)) {
          std::string n = name();
          board.hint(key, n + ": передатчик выключен — байт в DR никуда не уйдёт. В CR1 нужны USART_CR1_UE и USART_CR1_TE",
                     n + ": the transmitter is off — the byte in DR goes nowhere. CR1 needs USART_CR1_UE and "
                         "USART_CR1_TE");
        }
      } else if (txEnd == kNever) {
        startByte(board.time, byte);
      } else {
        // A frame is on its way, so the byte waits in the one-place buffer until advanceTx takes
        // it. Writing again while TXE is clear replaces the waiting byte.
        txBuf = byte;
        sr &= ~kTXE;
      }
      break;
    }
    case 0x08: brr = v; break;
    case 0x0C: {
      // Only a change of SBK from 0 to 1 asks for a break, so rewriting CR1 with the bit still set
      // does not queue another.
      const uint32_t was = cr1;
      cr1 = v;
      if ((cr1 & kSBK) && !(was & kSBK)) {
        if ((cr1 & kUE) && (cr1 & kTE)) {
          // After the character being sent, if any.
          breakPending = true;
          if (txEnd == kNever) startBreak(board.time);
        } else {
          cr1 &= ~kSBK;
        }
      }
      if (!(cr1 & kUE) || !(cr1 & kRE)) idleArmed = false;
      unmodelled(0x0C, v);
      break;
    }
    case 0x10: cr2 = v; unmodelled(0x10, v); break;
    case 0x14: cr3 = v; unmodelled(0x14, v); break;
    case 0x18: gtpr = v; break;
    default: break;
  }
}

// The byte leaves the buffer for the shift register: TXE is set at once, TC only when advanceTx
// finds nothing more to send.
void UsartPeriph::startByte(int64_t t, int byte) {
  sr = (sr & ~kTC) | kTXE;
  ++txCount;
  int64_t b = bitTicks();
  if (b == 0) {
    std::string n = name(), key = n + "-brr";
    if (board.wantsHint(key))
      board.hint(key,
                 n + ": BRR = 0 — скорость не задана, передатчик не тактируется. BRR = fPCLK / скорость, например "
                     "8 МГц / 9600 = 833 (0x341)",
                 n + ": BRR = 0 — no baud rate, the transmitter is not clocked. BRR = fPCLK / baud, e.g. 8 MHz / "
                     "9600 = 833 (0x341)");
    // Without a bit clock the byte still ends one tick later, so a program waiting for TC goes on
    // and the hint gets seen.
    txEnd = t + 1;
    return;
  }
  UartFrame f{t, b, byte, (cr1 & kM) ? 9 : 8, stopHalves()};
  if (cr1 & kPCE) {
    // The top bit sent is the parity of the bits below it: even, or odd with PS.
    const int top = f.bits - 1;
    // The parity bit takes the place of the top data bit. For 0x43 in 8 bits, three ones make even
    // parity set bit 7, giving 0xC3; odd parity leaves 0x43.
    f.byte &= (1 << top) - 1;
    const int ones = __builtin_popcount(static_cast<unsigned>(f.byte));
    if (((ones & 1) != 0) != ((cr1 & kPS) != 0)) f.byte |= 1 << top;
  }
  putFrame(f);
}

void UsartPeriph::startBreak(int64_t t) {
  breakPending = false;
  sr &= ~kTC;
  const int64_t b = bitTicks();
  if (b == 0) {
    cr1 &= ~kSBK;
    // txEnd is left as it was, so when advanceTx made the call its loop comes round again and
    // takes the buffer or goes idle.
    return;
  }
  UartFrame f{t, b, 0, (cr1 & kM) ? 9 : 8};
  f.brk = true;
  putFrame(f);
}

void UsartPeriph::putFrame(const UartFrame &f) {
  const int64_t t = f.start;
  // Set whatever the pin's mode: the transmitter keeps its timing and flags even when nothing
  // reaches the wire.
  txEnd = f.end();
  if (board.pinAfOut(0, txPin)) {
    wire.add(f);
    wire.bound(t);
    board.captureUart(txPin, f);
    return;
  }
  std::string n = name(), key = n + "-tx";
  if (board.wantsHint(key)) {
    std::string p = base::itos(txPin);
    if (!board.clocked(0)) {
      auto [ru, en] = board.unclockedPinText(0, txPin);
      board.hint(key, n + " передаёт, но " + ru, n + " transmits but " + en);
    }
    board.hint(key,
               n + " передаёт, но PA" + p +
                   " не в режиме альтернативной функции — на провод ничего не выходит. Нужен полубайт 0xB (выход AF "
                   "push-pull 50 МГц) или 0xA/0x9",
               n + " transmits but PA" + p +
                   " is not in alternate-function mode — nothing reaches the wire. Use nibble 0xB (AF push-pull 50 "
                   "MHz) or 0xA/0x9");
  }
}

// Catches up on all frames that ended by now. Each one starts at the end of the last, not at now,
// so characters stay back to back however rarely this is called.
void UsartPeriph::advanceTx(int64_t now) {
  while (txEnd != kNever && now >= txEnd) {
    const int64_t end = txEnd;
    // SBK clears itself as its break ends; a break asked for meanwhile goes before the buffer.
    if ((cr1 & kSBK) && !breakPending) cr1 &= ~kSBK;
    if (breakPending) {
      startBreak(end);
    } else if (!txBuf) {
      txEnd = kNever;
      sr |= kTC;
    } else {
      int byte = *txBuf;
      txBuf.reset();
      startByte(txEnd, byte);
    }
  }
}

void UsartPeriph::advance(int64_t t) {
  advanceTx(t);
  if (rx) {
    // Copied on each call, so a write to BRR or CR1 takes effect on the next character decoded.
    rx->bitTicks = rxBitTicks();
    rx->dataBits = rxDataBits();
    rx->advance(t);
  }
  if (idleArmed && t >= idleAt) {
    // A start bit before then keeps the line busy: its character arms IDLE again.
    std::optional<int64_t> f = rx ? rx->pendingFall() : lineFall ? lineFall() : std::nullopt;
    if (!f || *f >= idleAt) sr |= kIDLE;
    idleArmed = false;
  }
}

// The earliest of the end of the frame being sent, the next character to decode and the moment
// IDLE is due; kNever if nothing is pending.
int64_t UsartPeriph::nextEvent() const {
  int64_t e = txEnd;
  if (rx) e = std::min(e, rx->nextEvent(rxBitTicks()));
  if (idleArmed) e = std::min(e, idleAt);
  return e;
}

// Takes a decoded character, with fall as the start of its start bit. The IDLE check comes first,
// as the time armed by the previous character is about to be replaced.
void UsartPeriph::received(int value, bool frameError, int64_t fall) {
  if (idleArmed && idleAt <= fall) sr |= kIDLE;  // the line rested a whole frame before this one
  idleArmed = false;
  if (board.pinIn(0, rxPin)) {
    const int64_t b = rxBitTicks();
    const int bits = rxDataBits();
    if (b > 0) {
      // A whole idle frame after the first stop bit.
      idleArmed = true;
      // The first part ends the character with one stop bit, the second is a frame of silence.
      // With b = 7500, 8 bits and one stop bit that is 75000 + 75000 ticks after the fall.
      idleAt = fall + (2 + bits) * b + (1 + bits) * b + (stopHalves() * b) / 2;
    }
    if (sr & kRXNE) {
      // Overrun: DR keeps the unread character and the new one is lost, along with its framing and
      // parity result.
      sr |= kORE;
      return;
    }
    dr = static_cast<uint32_t>(value & ((1 << bits) - 1));
    sr |= kRXNE;
    if (frameError) sr |= kFE;
    // The parity bit is still in dr, so the count of ones covers it: it must be even, or odd with
    // PS.
    if ((cr1 & kPCE) && ((__builtin_popcount(dr) & 1) != ((cr1 & kPS) ? 1 : 0))) sr |= kPE;
    return;
  }
  std::string key = name() + "-rx";
  if (board.wantsHint(key)) {
    std::string n = name(), p = base::itos(rxPin);
    board.hint(key, n + ": PA" + p + " должен быть входом (полубайт 0x4 или 0x8), иначе приёмник не видит линию",
               n + ": PA" + p + " must be an input (nibble 0x4 or 0x8), otherwise the receiver does not see the line");
  }
}

// The request lasts as long as an enabled flag is set, so a handler has to clear the flag or its
// enable bit. An overrun comes under RXNEIE.
std::optional<int> UsartPeriph::irq() const {
  bool on = ((cr1 & kRXNEIE) && (sr & (kRXNE | kORE))) || ((cr1 & kTXEIE) && (sr & kTXE)) ||
            ((cr1 & kTCIE) && (sr & kTC)) || ((cr1 & kIDLEIE) && (sr & kIDLE)) || ((cr1 & kPEIE) && (sr & kPE));
  if (on) return irqNum;
  return std::nullopt;
}

void UsartPeriph::irqs(IrqList &out) const {
  if (auto n = irq()) out.add(*n);
}

void UsartPeriph::reset() {
  // TXE and TC: an empty, idle transmitter.
  sr = 0xC0;
  dr = brr = cr1 = cr2 = cr3 = gtpr = 0;
  txBuf.reset();
  txEnd = kNever;
  wire.reset();
  if (rx) rx->reset();
  txCount = 0;
  idleArmed = breakPending = false;
  idleAt = kNever;
}

std::optional<bool> UsartPeriph::afLevel(int port, int pin, int64_t t) {
  if (port == 0 && pin == txPin) return wire.level(t);
  return std::nullopt;
}

void UsartPeriph::installRx(UartWire *deviceWire) {
  // The callback holds `this`, so the object must stay where it is while rx exists. The wire is
  // not owned and has to outlive the receiver; an earlier receiver is replaced.
  rx.emplace(deviceWire, [this](int value, bool fe, int64_t) { received(value, fe, rx->lastFall); });
}

void UsartPeriph::unmodelled(uint32_t off, uint32_t v) {
  struct Feature { uint32_t off, bits; const char *name, *ru, *en; };
  static constexpr Feature kFeatures[] = {
      {0x0C, 0x0002, "RWU", "режим без звука (mute)", "mute mode"},
      {0x10, 0x4000, "LINEN", "режим LIN", "LIN mode"},
      {0x10, 0x0800, "CLKEN", "синхронный режим с тактом на CK", "synchronous mode with a clock on CK"},
      {0x14, 0x0002, "IREN", "IrDA", "IrDA"},
      {0x14, 0x0008, "HDSEL", "полудуплекс по одному проводу", "single-wire half duplex"},
      {0x14, 0x0020, "SCEN", "режим смарт-карты", "smartcard mode"},
      {0x14, 0x00C0, "DMAT/DMAR", "запросы DMA от USART", "DMA requests from the USART"},
      {0x14, 0x0300, "RTSE/CTSE", "аппаратное управление потоком RTS/CTS", "RTS/CTS hardware flow control"},
  };
  // All features share one key per USART, so the first match gives the only hint. Where a mask has
  // two bits, either one counts.
  for (const Feature &f : kFeatures) {
    if (f.off != off || !(v & f.bits)) continue;
    const std::string key = name() + "-unmodelled";
    if (!board.wantsHint(key)) return;
    const std::string n = name();
    board.hint(key, n + ": " + f.ru + " (" + f.name + ") — на этом стенде это не моделируется, бит ничего не меняет",
               n + ": " + f.en + " (" + f.name + ") — not modelled on this stand, the bit changes nothing");
    return;
  }
}

// The parity bit is part of the received length and is taken off: nine bits with even parity and
// one stop bit read as 8E1.
std::string UsartPeriph::formatName() const {
  const bool parity = cr1 & kPCE;
  static constexpr const char *kStops[4] = {"1", "0.5", "2", "1.5"};
  std::string s = base::itos(rxDataBits() - (parity ? 1 : 0));
  s += !parity ? 'N' : (cr1 & kPS) ? 'O' : 'E';
  return s + kStops[(cr2 >> 12) & 3];
}

// peerEn is placed right before "8N1" in the English text, so it must bring its own verb.
void UsartPeriph::checkFormat(const char *peerRu, const char *peerEn) {
  // Longer stop bits a peer takes for idle; parity, a ninth bit or half a stop bit it cannot.
  if (!(cr1 & (kM | kPCE)) && ((cr2 >> 12) & 3) != 1) return;
  const std::string key = name() + "-format";
  if (!board.wantsHint(key)) return;
  const std::string n = name(), f = formatName();
  board.hint(key,
             n + " работает в формате " + f + ", а " + peerRu +
                 " — в 8N1: бит чётности или девятый бит приходится туда, где ждут стоп-бит или старший бит "
                 "данных, а короткий стоп-бит набегает на следующий старт-бит — символы меняются или приходят с "
                 "ошибкой кадра (�). Оставьте M и PCE в CR1 и STOP в CR2 нулями",
             n + " uses the " + f + " format, " + peerEn +
                 " 8N1: the parity or ninth bit lands where the stop bit or the top data bit is expected, and a "
                 "short stop bit runs into the next start bit — characters change or arrive with a framing error "
                 "(�). Leave M and PCE in CR1 and STOP in CR2 at zero");
}

}  // namespace sandbox
