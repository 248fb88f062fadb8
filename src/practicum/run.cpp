/*
 * Builds a program for a board of its own and runs it in fixed steps of simulated time, charging
 * the work to the check that asked for it. prRun prepares the stand, compiles, then alternates
 * between letting the machine run to a step's end and bringing the board and the caller's hooks to
 * the same time. A CheckScope opened earlier on the same thread is found through a thread-local
 * pointer; when its budget is spent, the run leaves by exception. untilLines turns the terminal
 * text gathered by TermLines into a condition that ends a run early.
 */
#include "practicum/run.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "base/cpu.h"
#include "base/numtext.h"
#include "board/periph_terminal.h"
#include "sandbox/session/session.h"
#include "toolchain/program.h"

namespace practicum {

// PrRun holds this by shared_ptr, so the board and the machine stay usable after prRun returns,
// for as long as a copy of the result lives.
struct RunState {
  std::unique_ptr<sandbox::SandboxSession> session;
  std::unique_ptr<sandbox::Program> program;
  std::unique_ptr<sandbox::Machine> machine;
  ~RunState() {
    machine.reset();  // it refers to the program and the board
  }
};

sandbox::Board &PrRun::board() const { return *state->session->board; }
sandbox::Machine *PrRun::machine() const { return state->machine.get(); }
sandbox::SandboxSession &PrRun::session() const { return *state->session; }

namespace {
// The innermost open scope of this thread; checks on different threads draw on separate budgets.
thread_local CheckScope *tlScope = nullptr;

// The work a machine has done: instructions it ran, not the turns it passed over, and
// the interrupts it entered.
int64_t workOf(const sandbox::Machine &m) { return m.instructions - m.spun + kIrqWork * m.irqCount; }

std::string secs(int64_t ms, char sep) { return base::fixed(double(ms) / 1000.0, ms < 10'000 ? 2 : 1, sep); }

// Why a run used the check's work up, in the program's terms: an interrupt that leaves
// main() no time, or a program that keeps the processor busy.
CheckOverBudget overBudget(const sandbox::Machine &m, int64_t ms) {
  CheckOverBudget e;
  const std::string ru = secs(ms, ','), en = secs(ms, '.');
  // Mean board time between interrupts, in µs. With no interrupts, 1e9 avoids dividing by zero and
  // selects the busy-program text.
  const double gapUs = m.irqCount > 0 ? double(m.cycles) / double(m.irqCount) / (sandbox::kTicksPerMs / 1000.0) : 1e9;
  if (gapUs < 20.0) {
    // Tenths below 10 µs, a whole number above; "1.0" reads as "1".
    const double shown = gapUs < 9.95 ? std::round(gapUs * 10) / 10 : std::round(gapUs);
    std::string gapRu = base::shortest(shown);
    std::replace(gapRu.begin(), gapRu.end(), '.', ',');
    e.ru = "Прерывание приходит каждые " + gapRu +
           " мкс и не оставляет main() времени: проверка остановлена после " + ru +
           " с модельного времени, её запас работы исчерпан.";
    e.en = "The interrupt comes every " + base::shortest(shown) +
           " µs and leaves main() no time: the check stopped after " + en +
           " s of board time, its work limit spent.";
  } else {
    e.ru = "Программа загружает процессор без передышки: проверка остановлена после " + ru +
           " с модельного времени, её запас работы исчерпан.";
    e.en = "The program keeps the processor busy without a pause: the check stopped after " + en +
           " s of board time, its work limit spent.";
  }
  return e;
}
}  // namespace

CheckScope::CheckScope(std::function<void(const CheckProgress &)> listener, int64_t work, int64_t cpuMs)
    : listener_(std::move(listener)),
      limit_(work),
      cpuLimitNs_(cpuMs * 1'000'000),
      cpuFrom_(base::threadCpuNs()),
      outer_(tlScope) {
  tlScope = this;
}

// Scopes nest like a stack, so they must end on the thread that opened them, innermost first.
CheckScope::~CheckScope() { tlScope = outer_; }

CheckScope *CheckScope::current() { return tlScope; }

// Spending exactly limit_ still passes. The clock is read on draws 16, 32 and so on, so a CPU
// overrun can go unnoticed for up to 15 draws.
bool CheckScope::draw(int64_t work) {
  progress_.work += work;
  if (progress_.work > limit_) return false;
  // The clock is asked now and then: it costs a system call.
  if (++draws_ % 16 != 0) return true;
  return base::threadCpuNs() - cpuFrom_ - listenerNs_ <= cpuLimitNs_;
}

void CheckScope::stepDone(int64_t ms) {
  progress_.boardMs += ms;
  if (!listener_) return;
  const int64_t t0 = base::threadCpuNs();
  // Whatever the listener runs (the window's own frames) is no part of this check.
  tlScope = outer_;
  listener_(progress_);
  tlScope = this;
  // draw takes this sum off the thread's CPU time, so a slow listener does not use up the check's
  // limit.
  listenerNs_ += base::threadCpuNs() - t0;
}

// The verdict is a failing one even when the run had no error, so ask failed() first.
PrVerdict PrRun::verdict() const { return {false, errorRu.value_or(""), errorEn.value_or("")}; }

// Only whole steps are run: with ms 50 and a step of 20, the last step ends at 40 and endMs is 40.
PrRun prRun(Stand stand, const std::string &code, int ms, const RunOpts &opts) {
  PrRun r;
  r.state = std::make_shared<RunState>();
  RunState &st = *r.state;
  // The stand as the sandbox builds it, benches attached, its own generator.
  st.session = std::make_unique<sandbox::SandboxSession>(nullptr, true);
  st.session->prepareStand(stand);
  sandbox::Board &board = *st.session->board;
  if (opts.init) opts.init(board);
  try {
    st.program = std::make_unique<sandbox::Program>(sandbox::compileC(code));
  } catch (const sandbox::SandboxError &e) {
    // A failed build returns before the run is counted in the scope; the board is there, already
    // changed by init, but machine() is null.
    const std::string line = base::itos(e.line);
    r.errorRu = "Программа не собирается (строка " + line + "): " + e.ru;
    r.errorEn = "The program does not build (line " + line + "): " + e.en;
    return r;
  }
  st.machine = std::make_unique<sandbox::Machine>(*st.program, board);
  sandbox::Machine &m = *st.machine;
  CheckScope *scope = CheckScope::current();
  if (scope) scope->runStarted();
  // The baseline is taken before onStart, so work the hook makes the machine do is charged with
  // the first draw.
  int64_t drawn = workOf(m);
  if (opts.onStart) opts.onStart(board, m);
  const int step = opts.stepMs > 0 ? opts.stepMs : 20;
  for (int t = step; t <= ms; t += step) {
    r.endMs = t;
    // Counted from the start of the run, not from the last step, so cycles run past one target
    // shorten the next step instead of adding up.
    const int64_t target = int64_t(t) * sandbox::kTicksPerMs;
    // runUntil may return short of the target and is then called again; the cap on calls ends the
    // step even if the cycle count stands still.
    for (int64_t calls = 0; calls < kRunCallsPerStep && m.cycles < target && m.state != sandbox::VmState::halted &&
                            m.state != sandbox::VmState::error;
         ++calls) {
      m.runUntil(target, kRunBudget);
      if (scope) {
        const int64_t w = workOf(m);
        // Only the work since the last draw is charged. For the error text, boardMs already holds
        // this run's finished steps, so they are subtracted: 400 ms of earlier runs plus 120 here,
        // with the machine at 130, give 520 + 130 − 120 = 530.
        if (!scope->draw(w - drawn))
          throw overBudget(m, scope->progress().boardMs + m.cycles / sandbox::kTicksPerMs - (t - step));
        drawn = w;
      }
    }
    // The time named is the end of the step, so the error itself may lie up to a step earlier.
    // This step is not reported to the scope, and its hooks do not run.
    if (m.state == sandbox::VmState::error) {
      r.errorRu = "Программа остановилась с ошибкой на " + base::itos(t) + "-й миллисекунде.";
      r.errorEn = "The program stopped with an error at " + base::itos(t) + " ms.";
      // The machine's own message, as the sandbox shows it, so that the reason needs no rerun.
      for (auto it = m.messages.rbegin(); it != m.messages.rend(); ++it)
        if (it->kind == sandbox::MsgKind::error) {
          const std::string line = it->line >= 1 ? base::itos(it->line) : "";
          *r.errorRu += (line.empty() ? " " : " Строка " + line + ": ") + it->ru;
          *r.errorEn += (line.empty() ? " " : " Line " + line + ": ") + it->en;
          break;
        }
      return r;
    }
    // A halted machine, or one that used up its calls, is moved to the step's end so that board
    // time goes on without it.
    if (m.cycles < target) m.cycles = target;
    board.advanceTo(target);
    if (scope) scope->stepDone(step);
    if (opts.onStep) opts.onStep(board);
    // The time must match a step's end exactly: with a step of 20, atMs 50 never fires. onStep has
    // already seen the board without this change.
    if (t == opts.atMs) {
      if (opts.at) opts.at(board);
      m.poke();
    }
    for (const auto &[ms, change] : opts.later)
      if (t == ms) {
        if (change) change(board);
        m.poke();
      }
    // Tested after the changes due at this step, which the program has not yet had time to react
    // to.
    if (opts.done && opts.done(board)) {
      r.ended = true;
      break;
    }
  }
  return r;
}

void TermLines::take(const sandbox::Board &board) {
  const sandbox::TerminalDevice *t = sandbox::terminalOf(board);
  if (!t || t->rev == rev_) return;
  // The growth of rev is taken as the number of new bytes, limited to what is still held: from 100
  // to 120 with 15 bytes kept, the last 15 are read.
  const size_t fresh = size_t(std::min<int64_t>(t->rev - rev_, int64_t(t->received.size())));
  rev_ = t->rev;
  // Lines completed within one call share its time, so the times are only as fine as the calls are
  // frequent.
  const int ms = int(board.time / sandbox::kTicksPerMs);
  for (size_t i = t->received.size() - fresh; i < t->received.size(); ++i) {
    const char c = char(t->received[i].byte);
    if (c == '\n') {
      while (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
      lines_.push_back(std::move(partial_));
      ms_.push_back(ms);
      partial_.clear();
    } else {
      partial_ += c;
    }
  }
}

// The counters are shared between copies of the returned function and are never reset, so make a
// new one for each run.
std::function<bool(sandbox::Board &)> untilLines(int count, std::function<bool(std::string_view)> counts, int fromMs) {
  auto lines = std::make_shared<TermLines>();
  auto seen = std::make_shared<size_t>(0);
  auto got = std::make_shared<int>(0);
  return [=](sandbox::Board &b) {
    lines->take(b);
    for (; *seen < lines->lines().size(); ++*seen) {
      if (lines->linesMs()[*seen] < fromMs) continue;
      const std::string &l = lines->lines()[*seen];
      const bool any = l.find_first_not_of(" \t\r") != std::string::npos;
      if (counts ? counts(l) : any) ++*got;
    }
    return *got >= count;
  };
}

std::string waitedTxt(int ms, bool ru) {
  // Rounds to the nearest tenth: 1649 gives 16 and "1.6", while 2960 gives 30 and "3" with no
  // decimal part.
  const int tenths = (ms + 50) / 100;
  std::string s = base::itos(tenths / 10);
  if (tenths % 10) s += std::string(ru ? "," : ".") + base::itos(tenths % 10);
  return s + (ru ? " с" : " s");
}

// The words should hold no blanks themselves: "a b" and the pair "a", "b" give the same key.
std::string runKey(std::initializer_list<std::string> words, const std::string &code) {
  std::string k;
  for (const std::string &w : words) {
    k += w;
    k += ' ';
  }
  k += code;
  return k;
}

}  // namespace practicum
