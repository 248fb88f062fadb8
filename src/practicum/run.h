#pragma once
// Headless runs of a program on a board of the check's own: the stand prepared as the
// sandbox prepares it, the program built and run in fixed steps of simulated time, the
// caller's hooks at the start, after each step and at one chosen millisecond.
#include <cstdint>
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

PrRun prRun(Stand stand, const std::string &code, int ms, const RunOpts &opts = {});

// A memo key: the words joined by blanks, the program text last and whole.
std::string runKey(std::initializer_list<std::string> words, const std::string &code);

}  // namespace practicum
