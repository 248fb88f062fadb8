#pragma once
// Headless runs of a program on a board of the check's own: the stand prepared as the
// sandbox prepares it, the program built and run in fixed steps of simulated time, the
// caller's hooks at the start, after each step and at one chosen millisecond.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/machine.h"
#include "practicum/task.h"

namespace sandbox {
class SandboxSession;
}

namespace practicum {

struct RunState;

// The outcome of one run: the board as the run left it, and the error that stopped it.
struct PrRun {
  std::shared_ptr<RunState> state;
  std::optional<std::string> errorRu, errorEn;

  sandbox::Board &board() const;
  // The machine; null when the program did not build.
  sandbox::Machine *machine() const;
  sandbox::SandboxSession &session() const;
  bool failed() const { return errorRu.has_value() || errorEn.has_value(); }
  // A failing verdict with the error texts (empty when there was none).
  PrVerdict verdict() const;
};

struct RunOpts {
  std::function<void(sandbox::Board &)> at;
  int atMs = -1;
  // Further changes, each made as `at` is at its own time.
  std::vector<std::pair<int, std::function<void(sandbox::Board &)>>> later;
  std::function<void(sandbox::Board &)> init;
  std::function<void(sandbox::Board &, sandbox::Machine &)> onStart;
  std::function<void(sandbox::Board &)> onStep;
  int stepMs = 20;
};

inline constexpr int64_t kRunCallsPerStep = 100'000;
inline constexpr int64_t kRunBudget = 5'000'000;

// The work a check may do over all its runs, in instructions executed (turns passed over
// as waits cost nothing) plus kIrqWork for each interrupt entered: about 2 s of CPU. It is
// counted, not timed, so a verdict does not depend on the machine's load; the CPU time is
// a backstop only, for work the count does not see (a program that only drives pins).
inline constexpr int64_t kCheckWork = 1'800'000'000;
inline constexpr int64_t kIrqWork = 1000;
inline constexpr int64_t kCheckCpuMs = 2500;

// How far a check has got, for a window that shows it.
struct CheckProgress {
  int runs = 0;         // runs started
  int64_t boardMs = 0;  // simulated time run, over all runs
  int64_t work = 0;     // of the scope's limit
};

// Thrown out of prRun when a check's work runs out; the check is not judged further.
struct CheckOverBudget : std::exception {
  std::string ru, en;
  const char *what() const noexcept override { return "check over budget"; }
};

// One check's account: every prRun inside its life draws on one budget of work and
// reports each step to the listener (whose own time is not counted).
class CheckScope {
 public:
  explicit CheckScope(std::function<void(const CheckProgress &)> listener = {}, int64_t work = kCheckWork,
                      int64_t cpuMs = kCheckCpuMs);
  ~CheckScope();
  CheckScope(const CheckScope &) = delete;
  CheckScope &operator=(const CheckScope &) = delete;
  const CheckProgress &progress() const { return progress_; }
  // The scope of the check running on this thread, or null.
  static CheckScope *current();

  // For prRun: a run starts; work is done (false once the budget is spent); a step ends.
  void runStarted() { ++progress_.runs; }
  bool draw(int64_t work);
  void stepDone(int64_t ms);

 private:
  std::function<void(const CheckProgress &)> listener_;
  int64_t limit_, cpuLimitNs_, cpuFrom_, listenerNs_ = 0;
  int draws_ = 0;
  CheckProgress progress_;
  CheckScope *outer_;
};

PrRun prRun(Stand stand, const std::string &code, int ms, const RunOpts &opts = {});

// A memo key: the words joined by blanks, the program text last and whole.
std::string runKey(std::initializer_list<std::string> words, const std::string &code);

}  // namespace practicum
