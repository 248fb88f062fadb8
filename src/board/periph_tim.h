#pragma once
// TIM1..TIM4. The counter is never ticked: a time origin, the position at that origin
// and the length of one count give it at any tick, and update events, compare matches
// and input edges are found in closed form and applied in time order.
#include <array>
#include <cstring>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/peripheral.h"
#include "board/periph_tim_input.h"
#include "board/signal_gen.h"

namespace sandbox {

class Board;
class QuadInput;
class BoardExt;
class TimedPins;

class TimPeriph : public Peripheral {
 public:
  TimPeriph(Board &board, int number);

  const int number;  // 1..4
  std::string name;  // "TIM2"

  // Registers as the program wrote them.
  uint32_t cr1 = 0, cr2 = 0, smcr = 0, dier = 0, sr = 0, ccmr1 = 0, ccmr2 = 0, ccer = 0, rcr = 0, bdtr = 0;
  uint32_t psc = 0, arr = 0xFFFF;
  std::array<uint32_t, 4> ccr{};
  // Shadow registers the counter uses.
  uint32_t pscActive = 0, arrActive = 0xFFFF;
  std::array<uint32_t, 4> ccrActive{};

  bool running = false;
  int64_t originT = 0;
  int64_t originPos = 0;
  int64_t nextUpdateT = kNever;
  int64_t comparedT = 0;
  std::function<void(int64_t)> onUpdate;  // the stepper bench, on TIM1
  int64_t updates = 0;
  // The last update event that changed what the shadows hold or stopped the counter: an
  // output's duty moves there, between the writes that models hear of.
  int64_t shadowsMovedT = -1;
  // f() with the shadows and the run state as they stood at tick t, for a model that measures
  // a tick behind the timer: right back to the update event before the last one that moved them.
  template <class F>
  auto asOf(int64_t t, F &&f) {
    if (t >= shadowsMovedT) return f();
    swapShadows();
    struct Back {
      TimPeriph *p;
      ~Back() { p->swapShadows(); }
    } back{this};
    return f();
  }
  // f() with the written prescaler, period and compares as the next update event loads them:
  // a model that takes a setting from the write on, to its own step's grain, whenever asked.
  template <class F>
  auto asLoaded(F &&f) {
    if (udis() || !pending()) return f();
    struct Back {
      TimPeriph *p;
      Shadows was;
      ~Back() { p->pscActive = was.psc, p->arrActive = was.arr, p->ccrActive = was.ccr; }
    } back{this, {pscActive, arrActive, ccrActive, running}};
    load();
    return f();
  }
  int64_t captures = 0;
  std::array<std::optional<int64_t>, 4> pwmLogT{};

  // Inputs (TI1..TI4), capture prescalers and the look-ahead cache.
  std::array<bool, 4> tiOn{};
  std::array<int64_t, 4> tiT{};
  std::array<bool, 4> tiLevel{};
  std::array<std::optional<std::pair<int64_t, bool>>, 4> tiPending{};
  std::array<int64_t, 4> icCount{};
  // Encoder mode.
  QuadInput *quad = nullptr;  // wiring: set by the bench that owns the source
  int64_t encBase = 0, encQ0 = 0, encQLast = 0;
  int64_t encDirT = 0;  // DIR follows the inputs up to this tick
  bool encDown = false;

  // Peripheral contract.
  uint32_t read(uint32_t offset) override;
  // Every register but CNT, CR1's direction while it follows the count (centre-aligned or
  // encoder mode) and a capture channel's CCR, whose read clears its flag. In encoder mode
  // CNT moves only with its inputs' edges (readQuietUntil).
  bool readSteady(uint32_t offset) const override {
    if (offset == 0x24) return encoder();
    if (offset == 0x00) return !center() && !encoder();
    if (offset >= 0x34 && offset <= 0x40) return ccs(static_cast<int>((offset - 0x34) / 4)) == 0;
    return true;
  }
  // CNT while the timer counts on its own (not in encoder mode, not stopped): between two
  // updates it runs one way, one count every countT ticks.
  bool readCount(uint32_t offset, ReadCount &out) const override;
  int64_t readQuietUntil(uint32_t offset, int64_t from, int64_t end) const override;
  // A CCR given the value it holds (and its active copy, without preload), or a capture
  // channel's, which a write leaves alone.
  bool writeChangesNothing(uint32_t offset, uint32_t value) const override;
  void write(uint32_t offset, uint32_t value) override;
  void advance(int64_t t) override;
  // advance(t) would be only bookkeeping: a stopped timer without tracked inputs, or a
  // running one before its next update and compare match as last worked out. settle
  // does that bookkeeping.
  // With tracked inputs, also no input edge due by t (inputsQuietAt).
  [[gnu::always_inline]] bool quietAt(int64_t t) const {
    const bool ic = icActive();
    if (!running && !ic) return true;
    if (!(quietValid_ && t < quietUntil_ && comparedT >= quietFrom_ && keyIs(quietKey_))) return false;
    return !ic || inputsQuietAt(t);
  }
  void settle(int64_t t) {
    if (running && comparedT < t) comparedT = t;
    // What scanTi leaves when it finds no edge up to t.
    if (icActive())
      for (size_t i = 0; i < 4; ++i)
        if (tiOn[i] && !tiPending[i] && tiT[i] < t) tiT[i] = t;
  }
  // True when logPwm has nothing to do: no channel enabled and none being logged.
  bool pwmIdle() const {
    if (pwmLogging_) return false;
    if (!(ccer & 0x1111)) return true;
    // Enabled capture channels alone give logPwm nothing to look at either.
    for (int ch = 0; ch < 4; ++ch)
      if (ccEnabled(ch) && ccOut(ch) && ocm(ch) != 0) return false;
    return true;
  }
  // The first tick after the last logPwm at which a channel being logged may change level,
  // as that log found it; the log's own tick when some channel's next change is unknown.
  int64_t pwmQuietUntil() const {
    int64_t e = kNever;
    for (size_t ch = 0; ch < 4; ++ch) {
      if (!pwmLogT[ch]) continue;
      if (!pwmNextValid_[ch] || !keyIs(pwmKey_)) return *pwmLogT[ch];
      e = std::min(e, pwmNext_[ch]);
    }
    return e;
  }
  int64_t nextEvent() const override;
  // While quietAt holds: the next update or compare match as last worked out, and each
  // tracked input's next edge as far as it is known (a pending one, the generator's
  // searched stretch, a hooked input's owner's word), so polled reads pass over them.
  int64_t quietUntil(int64_t t) const override;
  void irqs(IrqList &out) const override;
  void reset() override;
  void logPwm(int64_t t) override;
  std::optional<int> irq() const;

  // Derived quantities and readouts.
  int64_t tpc() const;
  int64_t countT() const { return (int64_t{pscActive} + 1) * tpc(); }
  bool center() const { return ((cr1 >> 5) & 3) != 0; }
  bool udis() const { return (cr1 >> 1) & 1; }
  bool encoder() const {
    uint32_t s = smcr & 7;
    return s >= 1 && s <= 3;
  }
  int64_t cycle() const { return center() ? 2 * int64_t{arrActive} : int64_t{arrActive} + 1; }
  bool counting() const { return running && !encoder() && arrActive > 0; }
  int64_t cntOfPos(int64_t pos) const;
  bool downAtPos(int64_t pos) const;
  int64_t posOfCnt(int64_t count, bool down) const;
  int64_t posAt(int64_t t) const;
  int64_t timeAtPos(int64_t p, int64_t a) const;
  int64_t cntAt(int64_t t);
  bool downAt(int64_t t);
  std::pair<int, int> chPin(int ch) const {
    static constexpr std::pair<int, int> pins[4][4] = {{{0, 8}, {0, 9}, {0, 10}, {0, 11}},
                                                       {{0, 0}, {0, 1}, {0, 2}, {0, 3}},
                                                       {{0, 6}, {0, 7}, {1, 0}, {1, 1}},
                                                       {{1, 6}, {1, 7}, {1, 8}, {1, 9}}};
    return pins[number - 1][ch & 3];
  }
  bool ccOut(int ch) const { return ccs(ch) == 0; }
  bool pwmActive(int ch, bool warn = false);
  bool levelAtPos(int ch, int64_t pos) const;
  int64_t activeCounts() const;
  std::optional<double> duty();
  int64_t pulseT() const;
  int64_t periodT() const { return cycle() * countT(); }
  double pwmHz() const;
  std::optional<bool> pwmLevel(int64_t t);
  int64_t matchAfter(int ch, int64_t a) const;
  int64_t filterOf(int x) const;
  int64_t filterTicks() const { return filterOf(0); }
  // One load for the four flags: every register access of the board asks each timer.
  bool icActive() const {
    static_assert(sizeof(tiOn) == sizeof(uint32_t));
    uint32_t w;
    std::memcpy(&w, tiOn.data(), sizeof w);
    return w != 0;
  }
  bool encReady(bool warn);
  int64_t encAt(int64_t t);

 private:
  // The shadows and run state before the last update event that moved them.
  struct Shadows {
    uint32_t psc = 0, arr = 0xFFFF;
    std::array<uint32_t, 4> ccr{};
    bool running = false;
  };
  Shadows before_;
  void swapShadows();
  uint32_t ccs(int ch) const { return ((ch < 2 ? ccmr1 : ccmr2) >> (8 * (ch & 1))) & 3; }
  uint32_t ocm(int ch) const { return ((ch < 2 ? ccmr1 : ccmr2) >> (8 * (ch & 1) + 4)) & 7; }
  uint32_t icpsc(int ch) const { return ((ch < 2 ? ccmr1 : ccmr2) >> (8 * (ch & 1) + 2)) & 3; }
  bool ccEnabled(int ch) const { return (ccer >> (4 * ch)) & 1; }
  bool ccPol(int ch) const { return (ccer >> (4 * ch + 1)) & 1; }
  int inputOf(int ch) const;  // the TIx a channel maps to, or -1

  void rebase(int64_t t);
  void schedule();
  void load();
  void update(int64_t u, bool ug = false);
  void holdPwm(int64_t u);
  void compareUpTo(int64_t t);
  bool pending() const;
  void writeCr1(uint32_t v, int64_t now);
  void writeSmcr(uint32_t v, int64_t now);
  void checkInputs();

  TimInput src(int x) const;
  bool tiNeeded(int x) const;
  void icSync(int64_t now);
  std::optional<int64_t> firstDiff(const TimInput &in, int64_t from, int64_t to, bool level) const;
  // firstDiff for input x, remembering how far the input was searched: the look-ahead
  // asks again after every register access, each time from a little later.
  std::optional<int64_t> firstDiffOf(int x, const TimInput &in, int64_t from, int64_t to, bool level) const;
  std::optional<std::pair<int64_t, bool>> scanTi(int x, int64_t t);
  std::optional<int64_t> peek(int x, int64_t horizon) const;
  void onEdge(int64_t e, int x, bool v);
  void capture(int ch, int64_t e);
  int64_t ahead() const;
  bool inputsQuietAt(int64_t t) const;
  int64_t genQuietUntil(int x) const;
  int64_t hookQuietUntil(int x) const;
  int64_t timedQuietUntil(int x) const;
  int64_t deviceQuietUntil(int x) const;
  int64_t restQuietUntil(int x) const;
  int64_t inputQuietUntil(int x, bool hook) const {
    const auto i = static_cast<size_t>(x);
    return hook         ? hookQuietUntil(x)
           : genIn_[i]    ? genQuietUntil(x)
           : restIn_[i]   ? restQuietUntil(x)
           : deviceIn_[i] ? deviceQuietUntil(x)
                          : timedQuietUntil(x);
  }
  void noteGenInput(int x, const TimInput &in);
  void lookAhead(int64_t t);
  void invalidate() { aheadValid_ = false; }

  int64_t q(int64_t t) const;
  int64_t edges(int64_t n) const;
  int sign() const { return (ccPol(0) != ccPol(1)) ? -1 : 1; }
  void encRebase(int64_t now);
  bool dirNow();
  void dirUpTo(int64_t t);
  void hintOnce(const std::string &key, const std::string &ru, const std::string &en);

  // Everything the next update and compare matches depend on.
  using QuietKey = std::array<int64_t, 15>;
  QuietKey quietKey() const {
    return {running ? 1 : 0, smcr, cr1, ccmr1, ccmr2, arrActive, pscActive, ccrActive[0], ccrActive[1],
            ccrActive[2], ccrActive[3], originT, originPos, nextUpdateT, *clock_};
  }
  // quietKey() == k, field by field, the ones that move most first.
  bool keyIs(const QuietKey &k) const {
    return k[11] == originT && k[13] == nextUpdateT && k[12] == originPos && k[7] == ccrActive[0] &&
           k[8] == ccrActive[1] && k[9] == ccrActive[2] && k[10] == ccrActive[3] && k[5] == arrActive &&
           k[6] == pscActive && k[2] == cr1 && k[3] == ccmr1 && k[4] == ccmr2 && k[1] == smcr &&
           k[0] == (running ? 1 : 0) && k[14] == *clock_;
  }
  void noteQuiet();

  Board &board_;
  const int *clock_;
  bool pwmLogging_ = false;  // some pwmLogT is set (kept by logPwm and reset)
  bool encReadyNow(bool warn, std::pair<int, int> a, std::pair<int, int> b);
  bool encMemoValid_ = false, encMemo_ = false;
  std::array<uint32_t, 6> encMemoKey_{};
  void notePwmLogging() { pwmLogging_ = pwmLogT[0] || pwmLogT[1] || pwmLogT[2] || pwmLogT[3]; }  // the board's core clock in MHz
  // No update before quietUntil_ and no compare match after quietFrom_ before it, while
  // the key holds.
  bool quietValid_ = false;
  int64_t quietUntil_ = 0, quietFrom_ = 0;
  QuietKey quietKey_{};
  // logPwm: per channel, no level change after pwmFrom_ before pwmNext_ while the time
  // base is pwmKey_.
  QuietKey pwmKey_{};
  std::array<bool, 4> pwmNextValid_{};
  std::array<int64_t, 4> pwmFrom_{}, pwmNext_{};
  mutable bool aheadValid_ = false;
  mutable std::array<int64_t, 13> aheadKey_{};
  mutable int64_t aheadT_ = kNever;
  std::vector<std::pair<int64_t, bool>> records_, tail_;
  // A long catch-up of logPwm (a log's worth of records or more after the last entry): the
  // changes alone, from each candidate's level once; where they overflow the log past all it
  // holds and nothing follows PA8 edge by edge, only those the log keeps. False when it is
  // not such a catch-up.
  bool logTail(int ch, const std::pair<int64_t, int64_t> *round, int np, int64_t span, int64_t t);
  // What is known of a pure input (the generator, a floating pin) that held `level`
  // after `from`: it first differs at `found`, or not up to `to`. Valid while the input
  // and the generator's settings stay as they were.
  struct ScanMemo {
    bool valid = false;
    TimInput::Kind kind = TimInput::Kind::constant;
    int channel = 0;
    int64_t step = 0;
    int64_t from = 0, to = 0;
    std::optional<int64_t> found;
    GenChannel gen;
    // gen's bytes as the live channel had them: sameGen's quick test (asked on every poll).
    std::array<unsigned char, sizeof(GenChannel)> genBytes{};
  };
  // The generator's settings are still those the memo was made with.
  static bool sameGen(ScanMemo &m, const GenChannel &g);
  mutable std::array<std::array<ScanMemo, 2>, 4> memo_{};  // per input, per level
  // Per input: the last scan found the generator driving it, with the pin's nibble then.
  // While the nibble, the port clock and the generator's settings hold (and no input
  // hook appears), the input stays the generator and its memo answers without a scan.
  std::array<bool, 4> genIn_{};
  // Likewise a hooked input, whose owner tells how long it stays as last found.
  std::array<bool, 4> hookIn_{};
  // Likewise a device model's timed pin, whose model tells when it may next change.
  std::array<bool, 4> timedIn_{};
  std::array<TimedPins *, 4> timedSrc_{};
  std::array<const BoardExt *, 4> timedExt_{};
  // Likewise a wired device's line, whose device tells when it may next change.
  std::array<bool, 4> deviceIn_{};
  std::array<const DeviceLine *, 4> deviceSrc_{};
  std::array<uint32_t, 4> inNibble_{};
  // Likewise an input nothing drives: pulled (it reads its pull for good) or floating
  // (it reads the noise, which changes only from one slot to the next); or one the stand
  // holds at one level for good (held: the can stand's receive pin).
  enum Rest : uint8_t { restNone, restPulled, restFloating, restHeld };
  std::array<Rest, 4> restIn_{};
};

// The timer of a board by number 1..4, or none.
TimPeriph *timOf(const Board &board, int number);

}  // namespace sandbox
