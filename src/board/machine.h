#pragma once
// The virtual machine: runs a compiled Program as the processor of one Board, in the
// board's 72 MHz ticks. It never throws to its caller: a fault of the program puts it
// into the error state with a message that names the source line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "toolchain/program.h"

namespace sandbox {

enum class VmState { ready, waiting, idle, sleep, halted, error };
enum class MsgKind { error, warning, info, hint };

std::string_view vmStateName(VmState s);  // "ready"
std::string vmStateText(VmState s);       // the text form, "VmState.ready"
std::string_view msgKindName(MsgKind k);   // "error"

struct SbMessage {
  MsgKind kind = MsgKind::info;
  int64_t line = 0;
  std::string ru;
  std::string en;
  std::optional<std::string> key;  // hints only
  // "[MsgKind.error] 12: text" for debugging.
  std::string toString() const;
};

// A build error as a message of the run's list.
SbMessage errorMessage(const SandboxError &e);

class Machine {
 public:
  Machine(const Program &program, Board &board);
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // Runs until the machine time reaches target, the budget of instructions is spent,
  // 100000 passes are made, or the program halts or fails. Returns instructions run.
  int64_t runUntil(int64_t target, int64_t budget);
  // Executes one source line.
  void step();
  // Look at pending interrupts before the next instruction.
  bool poke() {
    irqCheck = true;
    return true;
  }
  std::vector<SbMessage> takeMessages();
  std::optional<int64_t> global(std::string_view name) const;
  std::optional<std::vector<int64_t>> globalArray() const;

  const Program &program;
  Board &board;
  VmState state = VmState::ready;
  int64_t pc = 0;
  int64_t line = 0;
  int64_t cycles = 0;  // callers may move it forward
  int64_t wakeAt = 0;
  std::vector<int64_t> globals;
  std::vector<std::vector<int64_t>> arrays;
  int64_t roCount = 0;
  std::vector<SbMessage> messages;
  int64_t progressAt = 0;
  bool loopWarned = false;
  bool ledWarned = false;
  bool irqMasked = false;
  bool irqCheck = false;
  int isrDepth = 0;
  int64_t irqCount = 0;
  int64_t instructions = 0;  // executed by runUntil since construction (benchmarks)
  int64_t spun = 0;          // of them, passed over at once in idle loops (turns that only wait)
  // Tests turn the pass over idle loops off to compare with every turn run (before running).
  bool passWaits = true;

 private:
  struct Step;
  struct Frame {
    int64_t ret;
    int64_t base;
    int64_t arrayMark;
    bool isr;
    VmState savedState;
    int64_t savedWake;
    int64_t savedLine;
    const Step *resume;  // the fast loop's step at ret
  };
  static constexpr size_t kMaxFrames = 64;

 public:
  // Values the operand stack holds at most.
  static constexpr int64_t kStackMax = 4096;
  // Elements all arrays made at run time hold together (string literals live in flash):
  // each takes at least a byte on the chip, whose RAM is 20 KB.
  static constexpr int64_t kArrayBudget = 20 * 1024;

 private:

  int64_t exec(int64_t budget, int64_t limit, bool singleLine);
  // A register write, a read that goes on with a transfer, or a built-in may have
  // scheduled a board event (a timer started, a conversion begun): the burst then ends
  // no later than that event, so that an interrupt it raises is taken on time even if
  // the program only spins afterwards.
  void clampLimit() {
    if (clamp_) limit_ = std::min(limit_, board.nextWake());
  }
  // One instruction at a time, exactly as the code format says (single-line mode, and
  // whatever the fast loop hands over).
  int64_t execPlain(int64_t budget, bool singleLine);
  // The hot loop over the laid-out steps: common runs of simple instructions are fused
  // into one step; everything else goes through execPlain.
  int64_t execFast(int64_t budget);
  void decode();
  void layOut();
  // Idle loops (machine_idle.cpp). A turn of a loop, from its head back to it, that stores
  // nothing new, writes no register but to leave it as it is, leaves the stack and frames
  // as they were and reads only what answers the same for a while (memory, a register or
  // pin until the board's quiet tick for it, HAL_GetTick until the next millisecond) or a
  // running count (the cycle counter, a counting timer's CNT, whose value decides the way
  // once a turn) comes round identical until one of those can change: such turns are
  // passed over at once. The heads are the targets of backward jumps; the register reads of
  // a turn are taken from the read log of the turn just run (the counts' are worked out).
  struct Head;
  struct IdlePass {
    int64_t skip = 0;  // instructions passed over (whole turns)
    int64_t line = 0;  // the line the turns end on, 0 when they pass no line marker
  };
  // Arrivals let go by before a head is probed again after probes that found no turn to
  // pass over (work at every turn, turns that do not repeat yet).
  static constexpr int kLongWait = 1024;
  // A head that waits that long on both passes stops probing at all (its steps run their
  // own handlers, nothing is added to a kernel's turns) until the machine's time has moved
  // this far: then every such head is probed again. A loop that comes to wait or to repeat
  // later is passed over from then on.
  static constexpr int64_t kRearmTicks = 720'000;
  int64_t parked_ = 0;   // heads parked now
  int64_t rearmAt_ = 0;  // the tick they are probed again from
  // At an arrival at the head at code address addr, at tick now with room instructions
  // that may still start (sp and lbase: the operand stack and the frame's locals): probes
  // the turn unless it waits, notes the arrival and says whether turns were passed over
  // (progress marks and counts done; the caller moves time and the line).
  bool arrive(int64_t addr, int64_t sp, int64_t lbase, int64_t room, int64_t now, int64_t cost, IdlePass &p);
  // The turn from head back to head, run on a copy: false when it is no idle turn or no
  // whole turn can be passed over (hard: it will not become one soon). logFrom is the log
  // position of the last arrival, −1 when the log since then is of no use.
  bool idleTurns(int64_t head, int64_t sp, int64_t lbase, int64_t room, int64_t now, int64_t cost, int64_t logFrom,
                 IdlePass &p, bool &hard, int64_t &turnsPassed, Head &h);
  struct LoggedRead {
    uint32_t a = 0, v = 0;
    int64_t t = 0;
  };
  static constexpr int64_t kLog = 64;  // a power of two
  std::array<LoggedRead, kLog> log_{};
  int64_t logSeq_ = 0;   // register reads made since construction
  int64_t logKill_ = 0;  // the reads before this one are of no use (an interrupt, a new burst)
  void logRead(uint32_t a, uint32_t v, int64_t t) {
    log_[static_cast<size_t>(logSeq_++ & (kLog - 1))] = {a, v, t};
    traceTurn(kTraceRead, a, v, t);
  }
  // Loops whose turns repeat (machine_idle.cpp): a turn that writes its pins (a scanner
  // walking its rows) is no idle one, but when two turns in a row made the same accesses
  // with the same answers a period apart and moved the board alike, the next turn is run on
  // a copy with the last one's answers (idleTurns); if it comes round, the turns after it
  // are passed over at once as far as the board vouches for them. The accesses since the
  // last break (an interrupt, a new call of runUntil, a message, a built-in other than a
  // delay, the tick or a pin access, a write to memory from outside) are traced.
  enum : uint8_t { kTraceRead, kTraceWrite, kTraceDelay };
  struct TraceEntry {
    uint32_t a = 0, v = 0;
    int64_t t = 0, d = 0;  // the tick; a delay's ticks
    uint8_t kind = 0;
  };
  static constexpr int64_t kTrace = 256;  // a power of two
  std::array<TraceEntry, kTrace> trace_{};
  int64_t traceSeq_ = 0;
  uint64_t breaks_ = 0;
  void traceTurn(uint8_t kind, uint32_t a, uint32_t v, int64_t t, int64_t d = 0) {
    trace_[static_cast<size_t>(traceSeq_++ & (kTrace - 1))] = {a, v, t, d, kind};
  }
  void breakTurns() { ++breaks_; }
  struct Repeat {
    std::array<Board::TurnMark, 3> mark{};  // the last arrivals, oldest at `first`
    std::array<int64_t, 3> seq{};
    int first = 0, n = 0;
    uint64_t breaks = 0;
    int wait = 0, backoff = 0;
  };
  std::vector<Repeat> repeats_;
  // While idleTurns runs a turn that repeats: the traced turn (entries seq.., n of them,
  // from tick t0, period ticks long) and the tick its turns must end by.
  struct RepeatMode {
    bool on = false;
    int64_t seq = 0, n = 0, t0 = 0, period = 0, end = 0;
  };
  RepeatMode repeatMode_;
  // At an arrival at the head at addr, tick now: whole turns like the last two passed over,
  // at most budgetLeft instructions' worth and within the burst's limit. Returns the
  // instructions passed over and sets ticks to the time they took and turnLine to the line
  // the turns end on (0 when they pass no line marker).
  int64_t repeatTurns(int64_t addr, int64_t sp, int64_t now, int64_t cost, int64_t budgetLeft, int64_t &ticks,
                      int64_t &turnLine);
  struct StepVar {
    int kind = 0;
    int64_t slot = 0;
    bool operator==(const StepVar &) const = default;
  };
  static constexpr int kStepVars = 4;
  struct StepSet {
    std::array<StepVar, kStepVars> v{};
    int n = 0;
    bool operator==(const StepSet &) const = default;
  };
  struct Head {
    int64_t pos = -1;   // logSeq_ at the last arrival
    uint64_t stir = 0;  // the board's stirs() then
    int64_t tally = 0;  // the board's accessTally() then
    int fails = 0;      // probes in a row that found a turn that is no idle one
    int wait = 0;       // arrivals to let go by before the next probe
    int backoff = 0;    // that number after the last probe that could not pass
    bool parked = false;  // not probed until the machine re-arms its heads
    // The scalars the turn steps by an amount the same in every turn (a loop's counter, an
    // accumulator of a delay loop): each 0 global, 1 local (its slot in the frame).
    StepSet steps;
    int32_t rep = -1;   // its entry in repeats_ (−1 none yet)
  };
  std::vector<int32_t> headOf_;  // per code address: its entry in heads_, −1 for none
  std::vector<Head> heads_;
  std::vector<const void *> realH_;  // per step: its own handler (a head's step has the probe's)
  // Frames and locals: slots up to localsTop_ are in use; the vector only grows.
  void pushFrame(const Frame &f) { frames_.push_back(f); }
  int64_t base() const { return frames_.empty() ? 0 : frames_.back().base; }
  void growLocals(int64_t need) {
    if (need > static_cast<int64_t>(locals_.size()))
      locals_.resize(std::max<size_t>(static_cast<size_t>(need), locals_.size() * 2), 0);
  }
  const Step *stepAt(int64_t addr) const {
    return addr >= 0 && addr < static_cast<int64_t>(entry_.size()) ? entry_[static_cast<size_t>(addr)] : nullptr;
  }
  bool builtin(int64_t id, int64_t argc);
  bool tryIrq();
  void watchdog();
  void drainHints();
  void msg(MsgKind kind, std::string ru, std::string en, std::optional<std::string> key = std::nullopt);
  void fail(std::string ru, std::string en);
  void progress() {
    progressAt = cycles;
    loopWarned = false;
  }
  void delay(int64_t ticks);
  bool memWrite(int64_t p, int64_t v);
  // Drops the arrays from number mark + 1 on (a frame's local arrays).
  void dropArrays(int64_t mark) {
    for (size_t k = static_cast<size_t>(std::max(mark, roCount)); k < arrays.size(); ++k)
      arrayElems_ -= static_cast<int64_t>(arrays[k].size());
    arrays.resize(static_cast<size_t>(mark));
  }
  void failBadAddress(int64_t address);
  void syncBoardTime() {
    if (cycles > board.time) board.time = cycles;
  }

  int64_t arrayElems_ = 0;  // elements of the arrays after the string literals
  int64_t limit_ = 0;    // the present burst ends when cycles reach it
  bool clamp_ = false;   // bursts end at board events (not in single-line mode)
  std::vector<int64_t> stack_;
  int64_t sp_ = 0;  // number of values on the stack
  std::vector<int64_t> locals_;
  int64_t localsTop_ = 0;
  // Call and interrupt frames: at most 64 calls and one interrupt frame, in place.
  struct FrameStack {
    std::array<Frame, kMaxFrames + 1> f{};
    size_t n = 0;
    bool empty() const { return n == 0; }
    size_t size() const { return n; }
    Frame &back() { return f[n - 1]; }
    const Frame &back() const { return f[n - 1]; }
    void push_back(const Frame &x) { f[n++] = x; }
    void pop_back() { --n; }
  };
  FrameStack frames_;
  // Per function: entry, parameters, local slots, and whether it is <init>.
  struct Fn {
    int64_t addr;
    int64_t params;
    int64_t locals;
    bool init;
  };
  std::vector<Fn> fns_;
  // Pre-decoded form of every instruction start, indexed by code address.
  struct Dec {
    int16_t op = 0;     // a decoded operation (machine.cpp)
    int16_t peak = 0;   // most values its instructions hold above the stack it starts on
    int32_t n = 0;      // instructions of the program it stands for
    int64_t line = 0;   // line marker folded in front of it (0: none)
    int64_t a = 0, b = 0;
    int64_t u = 0;
    int64_t t = 0;      // slot of a folded store
    int64_t next = 0;   // code address after the run
  };
  std::vector<Dec> dec_;
  // The fast loop's form: the decoded steps laid out so that the step after one that
  // goes on is the next entry; jumps and calls point at their targets.
  struct Step {
    const void *h = nullptr;  // handler in the fast loop, bound on first use
    int32_t n = 0;
    int16_t op = 0;
    int16_t peak = 0;
    int64_t a = 0, b = 0, u = 0, t = 0;
    int64_t line = 0;
    const Step *to = nullptr;  // where it jumps or calls
    int64_t addr = 0;          // code address it stands at
    int64_t next = 0;          // code address after it (a call's return address)
  };
  std::vector<Step> steps_;
  std::vector<const Step *> entry_;  // the step that starts at each code address
  bool bound_ = false;
  int cost72_ = -1;  // the core clock cost_ was worked out for
  int64_t cost_ = 0;
  std::array<int, 256> handlerOf_{};
  bool hasHandlers_ = false;
};

}  // namespace sandbox
