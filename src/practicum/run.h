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
#include <string_view>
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
  int endMs = 0;      // the simulated milliseconds the run lasted
  bool ended = false;  // RunOpts::done held before the run's cap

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
  // Ends the run after the first step at which it holds: the judgement has what it needs.
  // Changes due later are not made.
  std::function<bool(sandbox::Board &)> done;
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

// ---- How long a plain run lasts
// A run lasts until the program has given what the judgement needs at the slowest pace and the
// latest start a reasonable program has: where the statement names none, a first reading
// within kLatestFirstMs (a program may wait first: a sensor's power-up, a display's, its own
// pause) and then one every kSlowestPaceMs. A statement that sets a pace or a start passes its
// own. The run ends early once the judgement has its readings (RunOpts::done), so a fast
// program stays cheap; the cap is for the slow one and for the one that never gives them.
inline constexpr int kLatestFirstMs = 3000;
inline constexpr int kSlowestPaceMs = 2000;
struct Pace {
  int firstMs = kLatestFirstMs;  // by when the first reading comes, from fromMs
  int everyMs = kSlowestPaceMs;  // then one at least this often
  int fromMs = 0;                // where the readings are counted from (a move, a settled bench)
};
// The cap of a run that waits for `readings` readings at pace p: fromMs + firstMs + (readings
// − 1) × everyMs, and a step's slack, rounded up to whole 20 ms steps.
constexpr int runCap(int readings, const Pace &p = {}) {
  const int64_t ms = int64_t(p.fromMs > 0 ? p.fromMs : 0) + (p.firstMs > 0 ? p.firstMs : 0) +
                     int64_t(readings > 1 ? readings - 1 : 0) * (p.everyMs > 0 ? p.everyMs : 0) + 100;
  return int(((ms < 3'600'000 ? ms : 3'600'000) + 19) / 20 * 20);
}
// The same cap for a statement that sets its own pace (a line every paceMs): the readings at
// that pace, after a first one within a few seconds.
constexpr int runCapAt(int readings, int paceMs, int fromMs = 0) { return runCap(readings, {kLatestFirstMs, paceMs, fromMs}); }

// The terminal's complete lines as they come, none lost to its trimming of old text.
class TermLines {
 public:
  // Takes in what the terminal received since the last call.
  void take(const sandbox::Board &board);
  // The complete lines, line ends ("\r", "\n") cut off, each with the ms it completed at.
  const std::vector<std::string> &lines() const { return lines_; }
  const std::vector<int> &linesMs() const { return ms_; }

 private:
  std::vector<std::string> lines_;
  std::vector<int> ms_;
  std::string partial_;
  int64_t rev_ = 0;
};
// A RunOpts::done that holds once `count` complete terminal lines that `counts` accepts (every
// line with more than blanks when empty) have come at or after fromMs.
std::function<bool(sandbox::Board &)> untilLines(int count, std::function<bool(std::string_view)> counts = {},
                                                 int fromMs = 0);
// The phrase for how long a run waited: "3 с" / "3 s", "1,6 с" / "1.6 s".
std::string waitedTxt(int ms, bool ru);

// A memo key: the words joined by blanks, the program text last and whole.
std::string runKey(std::initializer_list<std::string> words, const std::string &code);

}  // namespace practicum
