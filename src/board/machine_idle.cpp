// The machine's pass over idle loops: turns of a loop that only waits are passed over
// at once, exactly as if each ran.
#include "board/machine.h"

#include <algorithm>
#include <array>

#include "base/numtext.h"
#include "board/machine_ops.h"

namespace sandbox {

using namespace vmops;

// ---------------------------------------------------------------------------
// Values of an idle loop's turn (below). The one input that moves at every tick is a
// running count (the cycle counter, a counting timer's CNT): a value made from it by adding
// or subtracting numbers of the turn and taking it as int32 or uint32 (or, last, as a
// narrower type), compared with such a number, holds for a run of count values that is one
// arc of the circle of that width. The count only moves one way, so the turn at which it
// leaves that arc is worked out at once instead of turning.

namespace {

// A value in a turn: a number the same in every turn, the count's value v made into
// sgn·v + a taken as an integer of `bits` bits (uns: unsigned), that divided by div and
// then taken modulo mod when it is an unsigned 32-bit one, or a truth that holds for v in
// the arc [lo, lo + len) of the circle of 2^bits (local: only around the count's value in
// this turn, where the truth of a remainder holds alike). Plain data: the stack of a try
// is not cleared first.
struct SpinVal {
  enum Kind : uint8_t { num, lin, arc } kind;
  int64_t x;
  int sgn;
  uint32_t a;
  bool uns;
  uint32_t lo;
  uint64_t len;
  int bits;
  int src;  // lin and arc: the turn's count read it is made from
  uint32_t div;  // lin: 0 or 1 for none
  uint32_t mod;  // lin: 0 for none
  bool local;
};

uint64_t spinLap(int bits) { return uint64_t{1} << bits; }
uint32_t spinWrap(uint64_t x, int bits) { return static_cast<uint32_t>(x & (spinLap(bits) - 1)); }

SpinVal spinNum(int64_t x) {
  SpinVal r{};
  r.kind = SpinVal::num;
  r.x = x;
  return r;
}

SpinVal spinArc(uint32_t lo, uint64_t len, int bits) {
  SpinVal r{};
  r.kind = SpinVal::arc;
  r.lo = lo;
  r.len = len;
  r.bits = bits;
  return r;
}

SpinVal spinNot(const SpinVal &s) {
  SpinVal r = spinArc(spinWrap(s.lo + s.len, s.bits), spinLap(s.bits) - s.len, s.bits);
  r.src = s.src;
  r.local = s.local;
  return r;
}

bool spinHolds(const SpinVal &s, uint32_t v) { return spinWrap(uint64_t{v} - s.lo, s.bits) < s.len; }

// What a running count reads at tick t.
uint32_t countAt(const ReadCount &c, int64_t t) {
  return static_cast<uint32_t>(c.start + c.dir * base::floorDiv((t - c.t0) * c.num, c.den));
}

// What a value of the count (lin or arc) is when the count reads v, as the machine holds it.
int64_t spinValue(const SpinVal &s, uint32_t v) {
  if (s.kind == SpinVal::arc) return spinHolds(s, v) ? 1 : 0;
  const uint32_t x = spinWrap(uint64_t{s.sgn > 0 ? v : 0u - v} + s.a, s.bits);
  if (s.div > 1 || s.mod > 0) {
    const uint32_t q = s.div > 1 ? x / s.div : x;
    return s.mod > 0 ? q % s.mod : q;
  }
  if (s.uns) return x;
  const uint32_t sign = uint32_t{1} << (s.bits - 1);
  return static_cast<int64_t>(x ^ sign) - static_cast<int64_t>(sign);
}

// The fast loop's arithmetic on numbers (the steps' divisors are safe constants).
int64_t spinCalc(int bin, int64_t a, int64_t b, int64_t u) {
  switch (bin) {
    case B_ADD: return norm(u, static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
    case B_SUB: return norm(u, static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
    case B_MUL: return norm(u, static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
    case B_AND: return norm(u, static_cast<uint64_t>(a & b));
    case B_OR: return norm(u, static_cast<uint64_t>(a | b));
    case B_XOR: return norm(u, static_cast<uint64_t>(a ^ b));
    case B_SHL: return norm(u, static_cast<uint64_t>(a) << (b & 31));
    case B_SHR: return norm(u, static_cast<uint64_t>(a >> (b & 31)));
    case B_DIV: return norm(u, b == -1 ? 0 - static_cast<uint64_t>(a) : b == 0 ? 0 : static_cast<uint64_t>(a / b));
    case B_MOD: return norm(u, b == -1 || b == 0 ? 0 : static_cast<uint64_t>(a % b));
    case B_EQ: return a == b;
    case B_NE: return a != b;
    case B_LT: return a < b;
    case B_LE: return a <= b;
    case B_GT: return a > b;
    default: return a >= b;
  }
}

// The arc of v where x = sgn·v + a of x.bits bits lies in [p, q).
SpinVal spinRange(const SpinVal &x, int64_t p, int64_t q) {
  const uint64_t len = q > p ? static_cast<uint64_t>(q - p) : 0;
  const uint64_t w = static_cast<uint64_t>(p);  // where the arc starts, as norm's argument
  const uint32_t from = spinWrap(x.sgn > 0 ? w - x.a : x.a - w - len + 1, x.bits);
  SpinVal r = spinArc(len ? from : 0, len, x.bits);
  r.src = x.src;
  return r;
}

// x cmp c for x = sgn·v + a of x.bits bits (over div, when it has one): the arc of v
// where it holds.
SpinVal spinCompare(const SpinVal &x, int bin, int64_t c) {
  const int64_t lo = x.uns ? 0 : -(int64_t{1} << (x.bits - 1));
  const int64_t hi = lo + static_cast<int64_t>(spinLap(x.bits));
  const int64_t k = std::clamp(c, lo - 1, hi);  // the same answers, and k + 1 cannot overflow
  int64_t p = lo, q = hi;
  switch (bin) {
    case B_LT: q = k; break;
    case B_LE: q = k + 1; break;
    case B_GT: p = k + 1; break;
    case B_GE: p = k; break;
    default: p = k; q = k + 1; break;  // EQ, and NE turned round below
  }
  if (x.div > 1) {
    // ⌊x / div⌋ in [p, q) is x in [p·div, q·div) (x is unsigned: p and q are at least −1).
    p = std::max(p, int64_t{0}) * x.div;
    q = std::max(q, int64_t{0}) * x.div;
  }
  const SpinVal r = spinRange(x, std::clamp(p, lo, hi), std::clamp(q, lo, hi));
  return bin == B_NE ? spinNot(r) : r;
}

// x cmp c for a remainder x = ⌊(sgn·v + a) / div⌋ mod m (unsigned): the arc of v around
// v0 where the truth is the same as at v0, within one period of the remainder; it holds
// there, or off it when it does not hold at v0 (a local truth, to decide on only).
SpinVal spinModCompare(const SpinVal &x, int bin, int64_t c, uint32_t v0) {
  const uint32_t xv = spinWrap(uint64_t{x.sgn > 0 ? v0 : 0u - v0} + x.a, 32);
  const int64_t div = x.div > 1 ? x.div : 1, m = x.mod;
  const int64_t q0 = xv / div, r0 = q0 % m;
  int64_t rlo = 0, rhi = m;  // the run of remainders about r0 with one truth
  for (int64_t b : {std::clamp(c, int64_t{0}, m), std::clamp(c + 1, int64_t{0}, m)}) {
    if (b <= r0) rlo = std::max(rlo, b);
    else rhi = std::min(rhi, b);
  }
  SpinVal lin = x;
  lin.div = lin.mod = 0;
  const int64_t top = static_cast<int64_t>(spinLap(32));
  SpinVal r = spinRange(lin, std::min((q0 - r0 + rlo) * div, top), std::min((q0 - r0 + rhi) * div, top));
  r.local = true;
  return spinCalc(bin, r0, c, 0) ? r : spinNot(r);
}

// The comparison with its operands swapped: c < x is x > c.
int spinMirror(int bin) {
  switch (bin) {
    case B_LT: return B_GT;
    case B_LE: return B_GE;
    case B_GT: return B_LT;
    case B_GE: return B_LE;
    default: return bin;
  }
}

bool spinIsCompare(int bin) { return bin >= B_EQ && bin <= B_GE; }

// A binary operation of a turn; false when the result is none of the forms above.
bool spinBinary(int bin, const SpinVal &a, const SpinVal &b, int64_t u, SpinVal &out, bool same) {
  if (a.kind == SpinVal::num && b.kind == SpinVal::num) {
    out = spinNum(spinCalc(bin, a.x, b.x, u));
    return true;
  }
  if (a.kind == SpinVal::lin && b.kind == SpinVal::lin && bin == B_SUB && a.src == b.src && a.sgn == b.sgn &&
      a.bits == 32 && b.bits == 32 && same) {
    // Two values of one count: their difference is a number.
    out = spinNum(norm(u, uint64_t{a.a} - uint64_t{b.a}));
    return true;
  }
  if (a.kind != SpinVal::num && b.kind != SpinVal::num) return false;
  const bool left = a.kind != SpinVal::num;  // the counter's side
  const SpinVal &x = left ? a : b;
  const int64_t c = left ? b.x : a.x;
  if (x.kind == SpinVal::arc) {
    // A truth is 0 or 1: compared with a number it is itself, its negation or a number.
    if (!spinIsCompare(bin)) return false;
    const int64_t f0 = left ? spinCalc(bin, 0, c, 0) : spinCalc(bin, c, 0, 0);
    const int64_t f1 = left ? spinCalc(bin, 1, c, 0) : spinCalc(bin, c, 1, 0);
    out = f0 == f1 ? spinNum(f0) : f1 ? x : spinNot(x);
    return true;
  }
  if (spinIsCompare(bin)) {
    out = spinCompare(x, left ? bin : spinMirror(bin), c);
    return true;
  }
  // A narrowed value is promoted before a sum: no longer a value of the circle.
  if ((bin != B_ADD && bin != B_SUB) || x.bits != 32 || x.div > 1 || x.mod > 0) return false;
  out = x;
  out.uns = u != 0;
  if (bin == B_ADD) {
    out.a = static_cast<uint32_t>(x.a + static_cast<uint64_t>(c));
  } else if (left) {
    out.a = static_cast<uint32_t>(x.a - static_cast<uint64_t>(c));
  } else {
    out.sgn = -x.sgn;
    out.a = static_cast<uint32_t>(static_cast<uint64_t>(c) - x.a);
  }
  return true;
}

// A conversion: to a type as narrow as the value or narrower it takes that width; to a
// wider one it keeps the value when that type holds every value of it; a truth (0 or 1)
// stays itself.
bool spinConv(int64_t code, SpinVal &x) {
  if (x.kind == SpinVal::num) x.x = conv(code, x.x);
  else if (x.kind == SpinVal::lin && (x.div > 1 || x.mod > 0)) {
    // below 2^31: the same value as either 32-bit type
    return code <= 1 && (x.mod > 0 ? x.mod <= uint32_t{1} << 31 : x.div > 1);
  } else if (x.kind == SpinVal::lin) {
    const int bits = code <= 1 ? 32 : code <= 3 ? 8 : 16;
    const bool uns = code == 1 || code == 3 || code == 5;
    if (bits <= x.bits) {
      x.bits = bits;
      x.uns = uns;
    } else if (!x.uns && uns) {
      return false;  // a negative value wraps round the wider circle
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Idle loops. A loop that waits polls something and goes round: a turn from the loop's
// head back to it that stores nothing new (a store of the value already there changes
// nothing, and so does a register write that leaves every register and pin as it is: it
// stirs nothing), calls and returns within itself and leaves the operand stack as it
// found it is a function of what it read. While nothing it read can answer otherwise, every later
// turn is the same turn: the same instructions, time, reads, progress marks and line. So
// the turn is run once on a copy of the state it writes, its reads answered from the read
// log of the turn just run for real, and the turns that follow are passed over at once up
// to the first moment anything it read may change: a register or pin at the board's quiet
// tick for it (readQuietUntil, the models' next changes), HAL_GetTick at the next
// millisecond, a running count where it leaves the arc the turn's way needs (readCount),
// any catch-up a built-in or a write makes at the board's quiet horizon, a GPIO write
// where a pin its port's capture logs reads otherwise (captureQuietUntil); and never
// past the instructions the burst still has (its limit, the next board event, is where an
// interrupt may become pending; the budget is where a frame ends). What the device
// models count at every read (accessTally) is counted for each turn passed over.

bool Machine::arrive(int64_t addr, int64_t sp, int64_t lbase, int64_t room, int64_t now, int64_t cost,
                     IdlePass &p) {
  Head &h = heads_[static_cast<size_t>(headOf_[static_cast<size_t>(addr)])];
  p = IdlePass{};
  bool passed = false;
  if (h.wait > 0) {
    --h.wait;
  } else if (passWaits) {
    // The reads since the last arrival are the last turn's, unless an interrupt or a new
    // burst came between or the board stirred (a write, a part stepped).
    const bool useful = h.pos >= logKill_ && h.stir == board.stirs() && logSeq_ - h.pos <= kLog;
    bool hard = false;
    int64_t turns = 0;
    const StepSet steps = h.steps;
    passed = idleTurns(addr, sp, lbase, room, now, cost, useful ? h.pos : -1, p, hard, turns, h);
    if (!passed && steps.n > 0) {
      // A turn that does not step its scalars (the loop's other way, or none at all) is
      // asked as a plain one; they are kept while no turn stored them otherwise.
      const bool dropped = h.steps.n == 0;
      h.steps = StepSet{};
      hard = false;
      passed = idleTurns(addr, sp, lbase, room, now, cost, useful ? h.pos : -1, p, hard, turns, h);
      if (h.steps == steps) {
        hard = true;  // the same stores again: tried as stepped already, and they were not
        h.steps = StepSet{};
      } else if (h.steps.n == 0 && !dropped) {
        h.steps = steps;
      }
    }
    if (passed) {
      h.fails = h.backoff = 0;
      spun += p.skip;
      // Each turn passed over reads what the last one read, and counts what it counted
      // (a turn that read nothing from the log read no pin).
      if (useful) board.addAccessTally((board.accessTally() - h.tally) * turns);
    } else if (hard) {
      // A loop that does work at every turn (a kernel, a busy superloop): probed again only
      // after long runs of turns, never given up (it may come to wait later).
      if (++h.fails >= 16) h.wait = kLongWait;
    } else {
      // An idle turn that cannot be passed over yet (what it reads changes soon, nothing
      // logged yet, a part due): probed again after ever longer runs of turns.
      h.backoff = std::min(std::max(2 * h.backoff, 1), 256);
      h.wait = h.backoff;
    }
  }
  h.pos = logSeq_;
  h.stir = board.stirs();
  h.tally = board.accessTally();
  return passed;
}

bool Machine::idleTurns(int64_t head, int64_t sp0, int64_t lbase, int64_t room, int64_t now, int64_t cost,
                        int64_t logFrom, IdlePass &p, bool &hard, int64_t &turnsPassed, Head &h) {
  hard = false;
  // A pending interrupt that the next register access or burst takes: the loop ends here.
  if (isrDepth == 0 && !irqMasked && board.irqsEnabled() && board.lowestPendingIrq() >= 0) return false;
  if (room < 2 || cost < 1 || state != VmState::ready) return false;
  const int64_t *code = program.code.data();
  const int64_t size = static_cast<int64_t>(program.code.size());
  constexpr int kDepth = 48, kStores = 32, kDryLocals = 256, kDryFrames = 8, kInputs = 64;
  constexpr int64_t kGuard = 4096;  // instructions in a turn at most
  // The copy: values pushed in the turn (below them the stack is only looked at, never
  // popped), stores (0: global a; 1: local slot a of the frame; 2: element b of array a),
  // and the frames of calls made in the turn with their locals.
  SpinVal stk[kDepth];
  int d = 0;
  // A scalar may also take a value made from a running count (spin): the turn then must
  // not read it before that store, and it is left as the last turn passed over made it.
  struct Store {
    int kind;
    int64_t a, b, v;
    bool spin;
    SpinVal sv;
  };
  Store stores[kStores];
  int ns = 0;
  struct Slot {
    int kind;
    int64_t a;
  };
  Slot loaded[kStores];  // scalars read from memory before any store of the turn
  int nl = 0;
  bool loadsLost = false;
  int64_t dl[kDryLocals];
  int64_t dlTop = 0;
  struct DryFrame {
    int64_t ret, base;
  };
  DryFrame df[kDryFrames];
  int nf = 0;
  // What the turn read, each at tick now + at, answering the same before until.
  struct Input {
    int64_t at, until;
  };
  Input in[kInputs];
  int ni = 0;
  int64_t o = 0, count = 0, turnLine = 0, mark = -1, reads = 0;
  int64_t quiet = 0;
  bool quietAsked = false;
  // A turn that repeats (repeatTurns): its accesses are the traced turn's, one by one at
  // the same ticks into the turn, and the board vouches for its answers up to rm.end.
  const RepeatMode &rm = repeatMode_;
  int64_t tk = 0;
  if (rm.on) {
    quiet = rm.end;
    quietAsked = true;
  }
  auto traced = [&](uint8_t kind, int64_t address) -> const TraceEntry * {
    if (tk >= rm.n) return nullptr;
    const TraceEntry &x = trace_[static_cast<size_t>((rm.seq + tk) & (kTrace - 1))];
    if (x.kind != kind || (kind != kTraceDelay && x.a != static_cast<uint32_t>(address)) || x.t != rm.t0 + o)
      return nullptr;
    // Only pins are written: the board moves nothing else on with the turns.
    const uint32_t page = x.a & ~0x3FFu;
    if (kind == kTraceWrite && page != kGpioaBase && page != kGpiobBase && page != kGpiocBase) return nullptr;
    ++tk;
    return &x;
  };
  // Running counts read in the turn, each at tick now + at, where it reads v0; the turn
  // comes round while each count a decision was made on lies on the arc that decision
  // needs (stays).
  constexpr int kCounts = 4, kDecisions = 8;
  struct CountRead {
    int64_t at;
    uint32_t v0;
    ReadCount c;
  };
  CountRead counts[kCounts];
  uint32_t countAddr[kCounts];
  int nc = 0;
  // In a turn that repeats, a call's locals may hold a value made from a count (a settle
  // timed by the cycle counter keeps its start there).
  struct DrySpin {
    int64_t i;
    SpinVal v;
  };
  constexpr int kDrySpins = 8;
  DrySpin dspin[kDrySpins];
  int nds = 0;
  auto drySpin = [&](int64_t i) -> DrySpin * {
    for (int k = 0; k < nds; ++k)
      if (dspin[k].i == i) return &dspin[k];
    return nullptr;
  };
  auto dropSpins = [&](int64_t from, int64_t to) {
    for (int k = 0; k < nds;)
      if (dspin[k].i >= from && dspin[k].i < to) dspin[k] = dspin[--nds];
      else ++k;
  };
  SpinVal stays[kDecisions];
  int nd = 0;
  // The last GPIO write of the turn (one that changes nothing), −1 for none.
  int64_t gpioWriteAt = -1;
  // Each scalar the turn steps by an amount the same in every turn (its counter, an
  // accumulator) is a count of the turns: read once as a running count of its own, v0 at
  // the first turn and v0 + k·c at the k-th; its rate is known once the turn's length is.
  const StepSet &steps = h.steps;
  int64_t stepAt[kStepVars];
  int stepSrc[kStepVars];
  for (int j = 0; j < steps.n; ++j) {
    stepAt[j] = steps.v[static_cast<size_t>(j)].kind == 1 ? lbase + steps.v[static_cast<size_t>(j)].slot
                                                           : steps.v[static_cast<size_t>(j)].slot;
    stepSrc[j] = -1;
  }
  auto stepOf = [&](int kind, int64_t a) {
    for (int j = 0; j < steps.n; ++j)
      if (steps.v[static_cast<size_t>(j)].kind == kind && stepAt[j] == a) return j;
    return -1;
  };

  auto find = [&](int kind, int64_t a, int64_t b) -> Store * {
    for (int k = 0; k < ns; ++k)
      if (stores[k].kind == kind && stores[k].a == a && stores[k].b == b) return &stores[k];
    return nullptr;
  };
  auto put = [&](int kind, int64_t a, int64_t b, int64_t v) {
    if (Store *s = find(kind, a, b)) {
      s->v = v;
      s->spin = false;
      return true;
    }
    if (ns == kStores) return false;
    stores[ns++] = {kind, a, b, v, false, {}};
    return true;
  };
  // A scalar's value in the turn: its store, else memory (noted as read before any store).
  auto scalarAt = [&](int kind, int64_t a, int64_t mem, SpinVal &out) {
    if (const Store *s = find(kind, a, 0)) {
      out = s->spin ? s->sv : spinNum(s->v);
      return true;
    }
    if (const int j = stepOf(kind, a); j >= 0) {
      if (stepSrc[j] < 0) {
        if (nc == kCounts) return false;
        ReadCount rc;
        rc.start = static_cast<uint32_t>(mem);
        counts[nc] = {o, static_cast<uint32_t>(mem), rc};
        stepSrc[j] = nc++;
      }
      // Its type is not known here: a value below 2^31 reads the same either way while
      // it stays there (held below), one outside that range tells which it is.
      out = SpinVal{};
      out.kind = SpinVal::lin;
      out.sgn = 1;
      out.uns = mem >= (int64_t{1} << 31);
      out.bits = 32;
      out.src = stepSrc[j];
      return true;
    }
    if (nl < kStores) loaded[nl++] = {kind, a};
    else loadsLost = true;
    out = spinNum(mem);
    return true;
  };
  auto putSpin = [&](int kind, int64_t a, const SpinVal &x) {
    if (loadsLost || x.local) return false;
    for (int k = 0; k < nl && stepOf(kind, a) < 0; ++k)
      if (loaded[k].kind == kind && loaded[k].a == a) return false;
    if (!put(kind, a, 0, 0)) return false;
    Store *s = find(kind, a, 0);
    s->spin = true;
    s->sv = x;
    return true;
  };
  auto globalAt = [&](int64_t g, int64_t &v) {
    if (g < 0 || g >= static_cast<int64_t>(globals.size())) return false;
    const Store *s = find(0, g, 0);
    if (s && s->spin) return false;
    v = s ? s->v : globals[static_cast<size_t>(g)];
    return true;
  };
  auto setGlobal = [&](int64_t g, int64_t v) {
    return g >= 0 && g < static_cast<int64_t>(globals.size()) && put(0, g, 0, v);
  };
  auto localAt = [&](int64_t n, int64_t &v) {
    if (n < 0) return false;
    if (nf > 0) {
      const int64_t i = df[nf - 1].base + n;
      if (i >= kDryLocals || drySpin(i)) return false;
      v = dl[i];
      return true;
    }
    const int64_t i = lbase + n;
    if (i >= static_cast<int64_t>(locals_.size())) return false;
    const Store *s = find(1, i, 0);
    if (s && s->spin) return false;
    v = s ? s->v : locals_[static_cast<size_t>(i)];
    return true;
  };
  auto setLocal = [&](int64_t n, int64_t v) {
    if (n < 0) return false;
    if (nf > 0) {
      const int64_t i = df[nf - 1].base + n;
      if (i >= kDryLocals) return false;
      dropSpins(i, i + 1);
      dl[i] = v;
      return true;
    }
    const int64_t i = lbase + n;
    return i < static_cast<int64_t>(locals_.size()) && put(1, i, 0, v);
  };
  auto elemAt = [&](int64_t n, int64_t i, int64_t &v) {
    if (n <= 0 || n > static_cast<int64_t>(arrays.size())) return false;
    const auto &A = arrays[static_cast<size_t>(n - 1)];
    if (i < 0 || i >= static_cast<int64_t>(A.size())) return false;
    const Store *s = find(2, n, i);
    v = s ? s->v : A[static_cast<size_t>(i)];
    return true;
  };
  auto setElem = [&](int64_t n, int64_t i, int64_t v) {
    if (n <= roCount || n > static_cast<int64_t>(arrays.size())) return false;
    if (i < 0 || i >= static_cast<int64_t>(arrays[static_cast<size_t>(n - 1)].size())) return false;
    return put(2, n, i, v);
  };
  auto askQuiet = [&] {
    if (!quietAsked) {
      quiet = board.passHorizon();
      quietAsked = true;
    }
    return quiet > now;
  };
  // An access that may catch the board up (every register read and built-in) steps
  // nothing before the horizon.
  auto catchUp = [&] {
    if (!askQuiet()) return false;
    // A later catch-up to the same horizon bounds the turns at least as much.
    if (ni > 0 && in[ni - 1].until == quiet) {
      in[ni - 1].at = o;
      return true;
    }
    if (ni == kInputs) return false;
    in[ni++] = {o, quiet};
    return true;
  };
  // A count worked out rather than logged: the fast loop logs every read but the cycle
  // counter's, so the turn's next logged read must be this one.
  auto passLogged = [&](int64_t address) {
    if (static_cast<uint32_t>(address) == kCyccntAddr) return true;
    if (rm.on) return traced(kTraceRead, address) != nullptr;
    if (logFrom < 0) return true;
    if (reads >= logSeq_ - logFrom) return false;
    return log_[static_cast<size_t>((logFrom + reads++) & (kLog - 1))].a == static_cast<uint32_t>(address);
  };
  // The turn's next register read, answered from the log: 1, or 0 when the log cannot
  // answer it, or −1 when the register is no wait's.
  auto read = [&](int64_t address, uint32_t &v) {
    if (!board.readWaits(address)) return -1;
    if (rm.on) {
      const TraceEntry *x = traced(kTraceRead, address);
      if (!x || ni == kInputs) return 0;
      in[ni++] = {o, board.turnReadQuietUntil(address, x->t, x->v, quiet)};
      v = x->v;
      return 1;
    }
    if (logFrom < 0 || reads >= logSeq_ - logFrom) return 0;
    const LoggedRead &r = log_[static_cast<size_t>((logFrom + reads++) & (kLog - 1))];
    if (r.a != static_cast<uint32_t>(address) || !askQuiet()) return 0;
    const int64_t until = board.readQuietUntil(address, r.t, r.v, quiet);
    if (until <= r.t || ni == kInputs) return -1;
    in[ni++] = {o, until};
    v = r.v;
    return 1;
  };
  // A GPIO write logs its port's pins as they read then: the turns go round only while
  // none of them reads otherwise.
  auto portLogged = [&](uint32_t page) {
    if (ni == kInputs) return false;
    const int port = page == kGpioaBase ? 0 : page == kGpiobBase ? 1 : 2;
    in[ni++] = {o, board.captureQuietUntil(port, quiet)};
    return true;
  };
  // A value of a count compared with a number: a remainder's truth is worked out about the
  // count's value in this turn.
  auto compare = [&](const SpinVal &x, int bin, int64_t c) {
    return x.mod > 0 ? spinModCompare(x, bin, c, counts[x.src].v0) : spinCompare(x, bin, c);
  };
  // A truth that decides a conditional jump; false when it is none (a second decision on
  // the counter).
  auto decide = [&](SpinVal c, bool &taken) {
    if (c.kind == SpinVal::lin) c = compare(c, B_NE, 0);
    if (c.kind == SpinVal::num) {
      taken = c.x != 0;
      return true;
    }
    if (nd == kDecisions) return false;
    taken = spinHolds(c, counts[c.src].v0);
    stays[nd++] = taken ? c : spinNot(c);
    return true;
  };

  // An unsigned 32-bit value of a count divided (or shifted right) by a positive number:
  // the count's quotient; false when the top is no such value.
  auto spinQuotient = [&](int depth, bool divides, int64_t b) {
    if (depth == 0 || !divides || b < 1) return false;
    SpinVal &x = stk[depth - 1];
    if (x.kind != SpinVal::lin || !x.uns || x.bits != 32 || x.mod > 0) return false;
    const uint64_t q = uint64_t{x.div > 1 ? x.div : 1u} * static_cast<uint64_t>(b);
    if (q > uint64_t{1} << 31) return false;
    x.div = static_cast<uint32_t>(q);
    return true;
  };
  // Such a value (divided or not) taken modulo a positive number: the remainder.
  auto spinRemainder = [&](int depth, int64_t b) {
    if (depth == 0 || b < 1 || b > int64_t{1} << 31) return false;
    SpinVal &x = stk[depth - 1];
    if (x.kind != SpinVal::lin || !x.uns || x.bits != 32 || x.mod > 0) return false;
    x.mod = static_cast<uint32_t>(b);
    return true;
  };

#define DRY_HARD    \
  do {              \
    hard = true;    \
    return false;   \
  } while (0)
#define DRY_POP(x)      \
  if (d == 0) DRY_HARD; \
  const SpinVal x = stk[--d]
// A number popped; a value of the counter there makes the turn no idle one.
#define DRY_POPN(name)                                      \
  if (d == 0 || stk[d - 1].kind != SpinVal::num) DRY_HARD; \
  const int64_t name = stk[--d].x
#define DRY_TOPN                                            \
  if (d == 0 || stk[d - 1].kind != SpinVal::num) DRY_HARD; \
  int64_t &top = stk[d - 1].x

  int64_t ip = head;
  for (;;) {
    if (ip == head && count > 0) {
      if (nf != 0) DRY_HARD;
      break;
    }
    if (ip < 0 || ip >= size) DRY_HARD;
    const int64_t op = code[ip];
    const OpInfo *info = opInfo(op);
    if (!info || ip + info->operands >= size) DRY_HARD;
    const int64_t k1 = info->operands >= 1 ? code[ip + 1] : 0;
    const int64_t k2 = info->operands >= 2 ? code[ip + 2] : 0;
    const int64_t next = ip + 1 + info->operands;
    if (op == static_cast<int64_t>(Op::LINE)) {
      turnLine = k1;
      ip = next;
      continue;
    }
    if (++count > (rm.on ? 4 * kGuard : kGuard) || d + 2 > kDepth || sp0 + d + 2 > kStackMax) DRY_HARD;
    o += cost;
    switch (op) {
      case static_cast<int64_t>(Op::PUSH): stk[d++] = spinNum(k1); break;
      case static_cast<int64_t>(Op::POP): {
        DRY_POP(x);
        (void)x;
        break;
      }
      case static_cast<int64_t>(Op::DUP): {
        DRY_POP(x);
        stk[d++] = x;
        stk[d++] = x;
        break;
      }
      case static_cast<int64_t>(Op::LDG): {
        if (k1 < 0 || k1 >= static_cast<int64_t>(globals.size())) DRY_HARD;
        if (!scalarAt(0, k1, globals[static_cast<size_t>(k1)], stk[d++])) DRY_HARD;
        break;
      }
      case static_cast<int64_t>(Op::STG): {
        if (d == 0) DRY_HARD;
        const SpinVal &x = stk[d - 1];
        if (x.kind != SpinVal::num ? !(k1 >= 0 && k1 < static_cast<int64_t>(globals.size()) && putSpin(0, k1, x))
                                   : !setGlobal(k1, x.x))
          DRY_HARD;
        break;
      }
      case static_cast<int64_t>(Op::LDL): {
        if (nf > 0 && k1 >= 0)
          if (const DrySpin *x = drySpin(df[nf - 1].base + k1)) {
            stk[d++] = x->v;
            break;
          }
        if (nf > 0) {
          int64_t v;
          if (!localAt(k1, v)) DRY_HARD;
          stk[d++] = spinNum(v);
          break;
        }
        const int64_t i = lbase + k1;
        if (k1 < 0 || i >= static_cast<int64_t>(locals_.size())) DRY_HARD;
        if (!scalarAt(1, i, locals_[static_cast<size_t>(i)], stk[d++])) DRY_HARD;
        break;
      }
      case static_cast<int64_t>(Op::STL): {
        if (d == 0) DRY_HARD;
        const SpinVal &x = stk[d - 1];
        if (x.kind != SpinVal::num && nf > 0 && rm.on) {
          const int64_t i = df[nf - 1].base + k1;
          if (k1 < 0 || i >= kDryLocals) DRY_HARD;
          if (DrySpin *y = drySpin(i)) y->v = x;
          else if (nds < kDrySpins) dspin[nds++] = {i, x};
          else DRY_HARD;
        } else if (x.kind != SpinVal::num) {
          const int64_t i = lbase + k1;
          if (nf > 0 || k1 < 0 || i >= static_cast<int64_t>(locals_.size()) || !putSpin(1, i, x)) DRY_HARD;
        } else if (!setLocal(k1, x.x)) {
          DRY_HARD;
        }
        break;
      }
      case static_cast<int64_t>(Op::LDEG):
      case static_cast<int64_t>(Op::LDEL):
      case static_cast<int64_t>(Op::STEG):
      case static_cast<int64_t>(Op::STEL): {
        const bool g = op == static_cast<int64_t>(Op::LDEG) || op == static_cast<int64_t>(Op::STEG);
        int64_t n;
        if (!(g ? globalAt(k1, n) : localAt(k1, n))) DRY_HARD;
        if (op == static_cast<int64_t>(Op::LDEG) || op == static_cast<int64_t>(Op::LDEL)) {
          DRY_POPN(i);
          int64_t v;
          if (!elemAt(n, i, v)) DRY_HARD;
          stk[d++] = spinNum(v);
        } else {
          DRY_POPN(v);
          DRY_POPN(i);
          if (!setElem(n, i, v)) DRY_HARD;
          stk[d++] = spinNum(v);
        }
        break;
      }
      case static_cast<int64_t>(Op::LDFG):
      case static_cast<int64_t>(Op::LDFL):
      case static_cast<int64_t>(Op::STFG):
      case static_cast<int64_t>(Op::STFL): {
        const bool g = op == static_cast<int64_t>(Op::LDFG) || op == static_cast<int64_t>(Op::STFG);
        int64_t s;
        if (!(g ? globalAt(k1, s) : localAt(k1, s)) || s < 1) DRY_HARD;
        if (op == static_cast<int64_t>(Op::LDFG) || op == static_cast<int64_t>(Op::LDFL)) {
          int64_t v;
          if (!elemAt(s, k2, v)) DRY_HARD;
          stk[d++] = spinNum(v);
        } else {
          DRY_TOPN;
          if (!setElem(s, k2, top)) DRY_HARD;
        }
        break;
      }
      case static_cast<int64_t>(Op::LDP): {
        DRY_POPN(ptr);
        int64_t v;
        if (ptr <= 0 || !elemAt(ptr / 65536, ptr % 65536, v)) DRY_HARD;
        stk[d++] = spinNum(v);
        break;
      }
      case static_cast<int64_t>(Op::STP): {
        DRY_POPN(v);
        DRY_POPN(ptr);
        if (ptr <= 0 || !setElem(ptr / 65536, ptr % 65536, v)) DRY_HARD;
        stk[d++] = spinNum(v);
        break;
      }
      case static_cast<int64_t>(Op::RDREG): {
        DRY_POPN(base);
        const int64_t address = base + k1;
        ReadCount rc;
        const int counted = board.readCount(address, rc);
        if (counted > 0 && rc.num == 0) {
          // A count that stands still.
          if (!catchUp() || !passLogged(address)) return false;
          stk[d++] = spinNum(static_cast<uint32_t>(rc.start));
        } else if (counted >= 0) {
          // A running count, worked out for every later turn: once a turn.
          if (counted == 0) return false;
          // In a turn that repeats, a count that moves a whole number a tick, read again:
          // the first read's value and the ticks between.
          int same = -1;
          if (rm.on && rc.num % rc.den == 0)
            for (int k = 0; k < nc; ++k)
              if (countAddr[k] == static_cast<uint32_t>(address) && counts[k].c.num == rc.num &&
                  counts[k].c.den == rc.den && counts[k].c.dir == rc.dir && counts[k].c.start == rc.start &&
                  counts[k].c.t0 == rc.t0)
                same = k;
          if (same < 0 && nc == kCounts) DRY_HARD;
          if (!catchUp() || !passLogged(address)) return false;
          SpinVal v{};
          v.kind = SpinVal::lin;  // v itself: 1·v + 0 as uint32
          v.sgn = 1;
          v.uns = true;
          v.bits = 32;
          if (same >= 0) {
            v.src = same;
            v.a = static_cast<uint32_t>(rc.dir * (o - counts[same].at) * (rc.num / rc.den));
          } else {
            countAddr[nc] = static_cast<uint32_t>(address);
            counts[nc] = {o, countAt(rc, now + o), rc};
            v.src = nc++;
          }
          stk[d++] = v;
        } else {
          uint32_t v = 0;
          const int r = read(address, v);
          if (r < 0) DRY_HARD;
          if (r == 0) return false;
          stk[d++] = spinNum(v);
        }
        mark = o;
        break;
      }
      case static_cast<int64_t>(Op::WRREG): {
        // A write that changes nothing stirs nothing (Board::write): a catch-up, as a read
        // is; any other is work.
        DRY_POPN(v);
        DRY_POPN(base);
        if (rm.on) {
          // The traced turn's write: the board moves on with the turns (Board::repeatTurns).
          const TraceEntry *x = traced(kTraceWrite, base + k1);
          if (!x || x->v != static_cast<uint32_t>(v) || !catchUp()) return false;
          stk[d++] = spinNum(v);
          mark = o;
          break;
        }
        if (!board.writeChangesNothing(base + k1, static_cast<uint32_t>(v))) DRY_HARD;
        if (!catchUp()) return false;
        const uint32_t page = static_cast<uint32_t>(base + k1) & ~0x3FFu;
        if (page == kGpioaBase || page == kGpiobBase || page == kGpiocBase) {
          if (!portLogged(page)) return false;
          gpioWriteAt = o;
        }
        stk[d++] = spinNum(v);
        mark = o;
        break;
      }
      case static_cast<int64_t>(Op::CONV):
      case static_cast<int64_t>(Op::CONV2): {
        const int at = op == static_cast<int64_t>(Op::CONV) ? 1 : 2;
        if (d < at || !spinConv(k1, stk[d - at])) DRY_HARD;
        break;
      }
      case static_cast<int64_t>(Op::ADD):
      case static_cast<int64_t>(Op::SUB):
      case static_cast<int64_t>(Op::EQ):
      case static_cast<int64_t>(Op::NE):
      case static_cast<int64_t>(Op::LT):
      case static_cast<int64_t>(Op::LE):
      case static_cast<int64_t>(Op::GT):
      case static_cast<int64_t>(Op::GE):
      case static_cast<int64_t>(Op::MUL):
      case static_cast<int64_t>(Op::AND):
      case static_cast<int64_t>(Op::OR):
      case static_cast<int64_t>(Op::XOR): {
        // As the one-by-one loop computes them; with the counter on one side only the
        // sums and comparisons that keep to the forms of SpinVal.
        DRY_POP(y);
        DRY_POP(x);
        const bool cmp = op >= static_cast<int64_t>(Op::EQ) && op <= static_cast<int64_t>(Op::GE);
        SpinVal r;
        if ((x.kind == SpinVal::lin && x.mod > 0) || (y.kind == SpinVal::lin && y.mod > 0)) {
          // A remainder is only compared with a number.
          const bool left = x.kind == SpinVal::lin;
          const SpinVal &other = left ? y : x;
          if (!cmp || other.kind != SpinVal::num) DRY_HARD;
          r = compare(left ? x : y, left ? binOf(op) : spinMirror(binOf(op)), other.x);
        } else if (!spinBinary(binOf(op), x, y, cmp ? 0 : k1, r, rm.on)) {
          DRY_HARD;
        }
        stk[d++] = r;
        break;
      }
      case static_cast<int64_t>(Op::DIV):
      case static_cast<int64_t>(Op::MOD): {
        DRY_POPN(b);
        if (b == 0) DRY_HARD;
        if (spinQuotient(d, op == static_cast<int64_t>(Op::DIV), b)) break;
        if (op == static_cast<int64_t>(Op::MOD) && spinRemainder(d, b)) break;
        DRY_TOPN;
        const int64_t a = top;
        int64_t r;
        if (b == -1) r = op == static_cast<int64_t>(Op::DIV) ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : 0;
        else r = op == static_cast<int64_t>(Op::DIV) ? a / b : a % b;
        top = norm(k1, static_cast<uint64_t>(r));
        break;
      }
      case static_cast<int64_t>(Op::SHL):
      case static_cast<int64_t>(Op::SHR): {
        DRY_POPN(s);
        if (s < 0 || s > 31) DRY_HARD;
        if (spinQuotient(d, op == static_cast<int64_t>(Op::SHR), int64_t{1} << s)) break;
        DRY_TOPN;
        top = op == static_cast<int64_t>(Op::SHL) ? norm(k1, static_cast<uint64_t>(top) << s)
                                                  : norm(k1, static_cast<uint64_t>(top >> s));
        break;
      }
      case static_cast<int64_t>(Op::NEG): {
        // A narrowed value is promoted first: its negation is no value of the circle.
        if (d == 0 || stk[d - 1].kind == SpinVal::arc ||
            (stk[d - 1].kind == SpinVal::lin && (stk[d - 1].bits != 32 || stk[d - 1].div > 1 || stk[d - 1].mod > 0)))
          DRY_HARD;
        SpinVal &x = stk[d - 1];
        if (x.kind == SpinVal::num) {
          x.x = norm(k1, 0 - static_cast<uint64_t>(x.x));
        } else {
          x.sgn = -x.sgn;
          x.a = 0 - x.a;
          x.uns = k1 != 0;
        }
        break;
      }
      case static_cast<int64_t>(Op::BNOT): {
        DRY_TOPN;
        top = k1 ? static_cast<int64_t>(~static_cast<uint64_t>(top) & 0xFFFFFFFFu) : norm(0, ~static_cast<uint64_t>(top));
        break;
      }
      case static_cast<int64_t>(Op::LNOT): {
        if (d == 0) DRY_HARD;
        SpinVal &x = stk[d - 1];
        if (x.kind == SpinVal::num) x.x = x.x == 0;
        else x = x.kind == SpinVal::arc ? spinNot(x) : compare(x, B_EQ, 0);
        break;
      }
      case static_cast<int64_t>(Op::JMP): ip = k1; continue;
      case static_cast<int64_t>(Op::JZ):
      case static_cast<int64_t>(Op::JNZ): {
        DRY_POP(c);
        bool taken = false;
        if (!decide(c, taken)) DRY_HARD;
        ip = taken == (op == static_cast<int64_t>(Op::JNZ)) ? k1 : next;
        continue;
      }
      case static_cast<int64_t>(Op::CALL): {
        if (k1 < 0 || k1 >= static_cast<int64_t>(fns_.size())) DRY_HARD;
        const Fn &f = fns_[static_cast<size_t>(k1)];
        const int64_t slots = std::max(f.locals, f.params);
        if (f.init || f.params < 0 || nf == kDryFrames || dlTop + slots > kDryLocals ||
            frames_.size() + static_cast<size_t>(nf) + 1 > kMaxFrames || d < f.params)
          DRY_HARD;
        std::fill_n(dl + dlTop, slots, 0);
        dropSpins(dlTop, dlTop + slots);
        for (int64_t k = f.params - 1; k >= 0; --k) {
          DRY_POPN(v);
          dl[dlTop + k] = v;
        }
        df[nf++] = {next, dlTop};
        dlTop += slots;
        ip = f.addr;
        continue;
      }
      case static_cast<int64_t>(Op::RET): {
        // A return out of the function the loop is in ends the loop.
        if (nf == 0) DRY_HARD;
        DRY_POP(w);
        --nf;
        dlTop = df[nf].base;
        dropSpins(dlTop, kDryLocals);
        ip = df[nf].ret;
        stk[d++] = w;
        continue;
      }
      case static_cast<int64_t>(Op::BUILTIN): {
        if (k2 < 0 || k2 > d) DRY_HARD;
        std::array<int64_t, 8> a{};
        for (int64_t k = k2 - 1; k >= 0; --k) {
          DRY_POPN(v);
          if (k < 8) a[static_cast<size_t>(k)] = v;
        }
        int64_t result = 0;
        switch (k1) {
          case 3: {  // HAL_GetTick: the same answer until the next millisecond
            result = (now + o) / 72'000;
            if (!catchUp()) return false;
            in[ni - 1].until = std::min(in[ni - 1].until, (result + 1) * 72'000);
            mark = o;
            break;
          }
          case 4:  // HAL_Init
            if (!catchUp()) return false;
            mark = o;
            break;
          case 8: {  // HAL_GPIO_ReadPin: an IDR read with a catch-up
            if (a[0] != kGpioaBase && a[0] != kGpiobBase && a[0] != kGpiocBase) DRY_HARD;
            uint32_t v = 0;
            const int r = read(a[0] + 8, v);
            if (r < 0) DRY_HARD;
            if (r == 0) return false;
            result = ((static_cast<uint32_t>(a[1]) & 0xFFFF) & v) != 0;
            mark = o;
            break;
          }
          case 0:  // delays, in a turn that repeats: the traced turn's
          case 1:
          case 2: {
            if (!rm.on) DRY_HARD;
            const int64_t ticks = std::max<int64_t>(static_cast<int32_t>(a[0]), 0) * (k1 == 2 ? 72 : 72'000);
            if (!catchUp()) return false;
            const TraceEntry *x = traced(kTraceDelay, 0);
            if (!x || x->d != ticks) return false;
            mark = o;
            o += ticks;
            break;
          }
          case 6: {  // HAL_GPIO_WritePin: a BSRR write, no work when it changes nothing
            if (a[0] != kGpioaBase && a[0] != kGpiobBase && a[0] != kGpiocBase) DRY_HARD;
            const uint32_t pin = static_cast<uint32_t>(a[1]) & 0xFFFF;
            if (rm.on) {
              const TraceEntry *x = traced(kTraceWrite, a[0] + 16);
              if (!x || x->v != (a[2] != 0 ? pin : pin << 16) || !catchUp()) return false;
              mark = o;
              break;
            }
            if (!board.writeChangesNothing(a[0] + 16, a[2] != 0 ? pin : pin << 16)) DRY_HARD;
            if (!catchUp() || !portLogged(static_cast<uint32_t>(a[0]))) return false;
            gpioWriteAt = o;
            mark = o;
            break;
          }
          case 16:  // __NOP, NVIC_SetPriority: a catch-up and nothing else
          case 19:
            if (!catchUp()) return false;
            break;
          default: DRY_HARD;
        }
        stk[d++] = spinNum(result);
        break;
      }
      case static_cast<int64_t>(Op::PADD): {
        DRY_POPN(x);
        DRY_TOPN;
        top = top + x;
        break;
      }
      case static_cast<int64_t>(Op::PSUB): {
        DRY_POPN(b);
        DRY_TOPN;
        top = norm(0, static_cast<uint64_t>(top) - static_cast<uint64_t>(static_cast<uint32_t>(b)));
        break;
      }
      case static_cast<int64_t>(Op::MKPTR): {
        DRY_TOPN;
        top = top * 65536;
        break;
      }
      default: DRY_HARD;  // an allocation, the idle or halt instruction
    }
    ip = next;
  }
#undef DRY_HARD
#undef DRY_POP
#undef DRY_POPN
#undef DRY_TOPN
  // Back at the head: the same stack, and every store left what was there.
  if (d != 0) {
    hard = true;
    return false;
  }
  // Scalars read and then stored anew may be stepped ones (a counter, a delay loop's
  // accumulator): the next probe takes each as one.
  StepSet found = steps;
  for (int k = 0; k < ns; ++k) {
    const Store &s = stores[k];
    if (s.spin) continue;
    const int64_t was = s.kind == 0   ? globals[static_cast<size_t>(s.a)]
                        : s.kind == 1 ? locals_[static_cast<size_t>(s.a)]
                                      : arrays[static_cast<size_t>(s.a - 1)][static_cast<size_t>(s.b)];
    if (was == s.v) continue;
    bool readFirst = false;
    for (int j = 0; j < nl; ++j) readFirst = readFirst || (loaded[j].kind == s.kind && loaded[j].a == s.a);
    if (s.kind > 1 || !readFirst || loadsLost || stepOf(s.kind, s.a) >= 0 || found.n == kStepVars) {
      hard = true;
      return false;
    }
    found.v[static_cast<size_t>(found.n++)] = {s.kind, s.kind == 1 ? s.a - lbase : s.a};
  }
  if (found.n > steps.n) {
    h.steps = found;
    return false;
  }
  for (int j = 0; j < steps.n; ++j) {
    // Each must come round as its read plus the same step in every turn; a turn that only
    // reads one is tried again as any other (Machine::arrive).
    const Store *s = find(steps.v[static_cast<size_t>(j)].kind, stepAt[j], 0);
    if (stepSrc[j] < 0 && !s) continue;
    const int64_t c = s && s->spin ? static_cast<int32_t>(s->sv.a) : 0;
    if (stepSrc[j] < 0 || !s || !s->spin || s->sv.kind != SpinVal::lin || s->sv.src != stepSrc[j] ||
        s->sv.sgn != 1 || s->sv.bits != 32 || s->sv.div > 1 || s->sv.mod > 0 || c == 0 || c < -65536 ||
        c > 65536 || nd == kDecisions) {
      hard = s != nullptr;
      if (hard) h.steps = StepSet{};
      return false;
    }
    CountRead &cr = counts[stepSrc[j]];
    cr.c.t0 = now + cr.at;
    cr.c.num = c < 0 ? -c : c;
    cr.c.den = o;
    cr.c.dir = c < 0 ? -1 : 1;
    if (cr.v0 < (uint32_t{1} << 31)) {
      SpinVal below = spinArc(0, uint64_t{1} << 31, 32);
      below.src = stepSrc[j];
      stays[nd++] = below;
    }
  }
  // A turn that repeats took the traced turn's time with every access of it.
  if (rm.on && (tk != rm.n || o != rm.period)) return false;
  // Whole turns that still fit, each reading everything before it may answer otherwise.
  int64_t turns = room / count;
  if (rm.on) turns = std::min(turns, (rm.end - now) / o);
  for (int k = 0; k < ni; ++k) {
    const int64_t first = now + in[k].at;
    if (in[k].until <= first) return false;
    turns = std::min(turns, (in[k].until - 1 - first) / o + 1);
  }
  // Each count: well within a quarter of a lap of the circle.
  auto lapTurns = [&](const CountRead &k, int bits) {
    return static_cast<int64_t>(spinLap(bits) / 4) * k.c.den / k.c.num / o;
  };
  for (int k = 0; k < nc; ++k) turns = std::min(turns, lapTurns(counts[k], 32));
  // Each decision on a count: the turns come round while the count stays on its arc. From
  // v0 on, `ahead` more counts (its way) are on it, then `gap` are off it; turns that pass
  // over the gap come round too.
  for (int k = 0; k < nd && turns >= 1; ++k) {
    const SpinVal &stay = stays[k];
    const CountRead &cr = counts[stay.src];
    const ReadCount &cnt = cr.c;
    const uint64_t lap = spinLap(stay.bits);
    turns = std::min(turns, lapTurns(cr, stay.bits));
    if (turns < 1 || stay.len >= lap) continue;
    const int64_t off = spinWrap(uint64_t{cr.v0} - stay.lo, stay.bits);
    const int64_t ahead = cnt.dir > 0 ? static_cast<int64_t>(stay.len) - off : off + 1;
    const int64_t gap = static_cast<int64_t>(lap - stay.len);
    // Counts its way from v0 to turn j.
    const int64_t from = now + cr.at - cnt.t0, f0 = base::floorDiv(from * cnt.num, cnt.den);
    auto moved = [&](int64_t j) { return base::floorDiv((from + j * o) * cnt.num, cnt.den) - f0; };
    if (moved(turns) < ahead) continue;
    int64_t lo = 0, hi = turns;  // moved(lo) < ahead <= moved(hi)
    if (from >= 0) {
      // The count is ⌊(t − t0)·num / den⌋ its way: the first turn it reaches is worked
      // out, and the search is left only when the turns beside it bear it out.
      const int64_t need = (ahead + f0) * cnt.den - cnt.num * from, step = cnt.num * o;
      const int64_t j = std::clamp(need <= 0 ? int64_t{0} : (need + step - 1) / step, int64_t{1}, turns);
      if (moved(j) >= ahead && (j == 1 || moved(j - 1) < ahead)) lo = j - 1, hi = j;
    }
    while (hi - lo > 1) {
      const int64_t mid = lo + (hi - lo) / 2;
      (moved(mid) >= ahead ? hi : lo) = mid;
    }
    if (moved(hi) < ahead + gap) turns = hi;
  }
  if (turns < 1) return false;
  // The scalars made from a count hold what the last turn passed over stored.
  for (int k = 0; k < ns; ++k) {
    const Store &s = stores[k];
    if (!s.spin) continue;
    const CountRead &cr = counts[s.sv.src];
    const uint32_t v = countAt(cr.c, now + (turns - 1) * o + cr.at);
    (s.kind == 0 ? globals : locals_)[static_cast<size_t>(s.a)] = spinValue(s.sv, v);
  }
  if (gpioWriteAt >= 0 && !rm.on) board.litUpTo(now + (turns - 1) * o + gpioWriteAt);
  p.skip = turns * count;
  turnsPassed = turns;
  p.line = turnLine;
  if (mark >= 0) {
    progressAt = now + (turns - 1) * o + mark;
    loopWarned = false;
  }
  return true;
}

}  // namespace sandbox

namespace sandbox {

// ---------------------------------------------------------------------------
// Turns that repeat. A scanner that never pauses writes its rows in every turn, so no
// turn is idle; but with nothing moving on the board every turn is the last one a period
// later. Two turns in a row that made the same accesses with the same answers a period
// apart and moved the board alike (Board::repeatsUntil) show it; the next turn, run on a
// copy with the last turn's answers, must then make the same accesses at the same ticks and
// come round as an idle turn does (its stores, counts and tick as idleTurns works them
// out). The turns after it are passed over at once, up to where the board stops vouching,
// a read may answer otherwise, a decision on a count turns or the burst ends.

int64_t Machine::repeatTurns(int64_t addr, int64_t sp, int64_t now, int64_t cost, int64_t budgetLeft,
                             int64_t &ticks, int64_t &turnLine) {
  Head &h = heads_[static_cast<size_t>(headOf_[static_cast<size_t>(addr)])];
  if (!passWaits || isrDepth != 0 || state != VmState::ready) return 0;
  if (h.rep < 0) {
    h.rep = static_cast<int32_t>(repeats_.size());
    repeats_.emplace_back();
  }
  Repeat &r = repeats_[static_cast<size_t>(h.rep)];
  if (r.wait > 0) {
    --r.wait;
    r.n = 0;
    return 0;
  }
  // Tried again after ever longer runs of arrivals, never given up: a loop that does not
  // repeat yet (a count still moving, a debounce not saturated) may repeat later.
  auto miss = [&] {
    r.backoff = std::min(std::max(2 * r.backoff, 1), kLongWait);
    r.wait = r.backoff;
    return int64_t{0};
  };
  if (r.n == 0 || r.breaks != breaks_) {
    r.breaks = breaks_;
    r.first = 0;
    r.n = 1;
    board.markTurn(r.mark[0], now);
    r.seq[0] = traceSeq_;
    return 0;
  }
  const int at = (r.first + r.n) % 3;
  if (r.n == 3) r.first = (r.first + 1) % 3;
  else ++r.n;
  board.markTurn(r.mark[static_cast<size_t>(at)], now);
  r.seq[static_cast<size_t>(at)] = traceSeq_;
  if (r.n < 3) return 0;
  const auto i0 = static_cast<size_t>(r.first), i1 = static_cast<size_t>((r.first + 1) % 3), i2 = static_cast<size_t>(at);
  const Board::TurnMark &m0 = r.mark[i0], &m1 = r.mark[i1], &m2 = r.mark[i2];
  const int64_t period = m2.t - m1.t;
  if (period <= 0 || m1.t - m0.t != period) return miss();
  // The same accesses a period apart, the same answers.
  const int64_t n = r.seq[i2] - r.seq[i1];
  if (n < 1 || r.seq[i1] - r.seq[i0] != n || r.seq[i2] - r.seq[i0] > kTrace) return miss();
  for (int64_t k = 0; k < n; ++k) {
    const TraceEntry &x = trace_[static_cast<size_t>((r.seq[i0] + k) & (kTrace - 1))];
    const TraceEntry &y = trace_[static_cast<size_t>((r.seq[i1] + k) & (kTrace - 1))];
    if (x.kind != y.kind || x.a != y.a || x.v != y.v || x.d != y.d || y.t - x.t != period) return miss();
  }
  // Whole turns within the burst, as far as the board vouches for them; the next turn run
  // on a copy from here, its accesses answered as the last turn's, says how many come round.
  if ((limit_ - now) / period < 1) return 0;  // the burst ends first: tried in the next
  const int64_t end = std::min(limit_, board.repeatsUntil(m0, m1, m2, limit_));
  if ((end - now) / period < 1) return miss();
  repeatMode_ = {true, r.seq[i1], n, m1.t, period, end};
  IdlePass p;
  bool hard = false;
  int64_t turns = 0;
  // No counter is stepped here: a turn that repeats comes back to the state it found.
  Head none;
  const bool passed = idleTurns(addr, sp, base(), budgetLeft, now, cost, -1, p, hard, turns, none);
  repeatMode_ = RepeatMode{};
  if (!passed) return miss();
  board.repeatTurns(m1, m2, turns);
  spun += p.skip;
  r.backoff = 0;
  r.n = 0;
  logKill_ = logSeq_;
  breakTurns();
  ticks = turns * period;
  turnLine = p.line;
  return p.skip;
}

}  // namespace sandbox
