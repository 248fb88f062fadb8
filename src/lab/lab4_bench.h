#pragma once
// The controller of the fifteen lab 4..7 stands: one settings tree for the life of the
// sandbox screen, handed to every new board; the per-example setups with their watched
// globals; and the running machine lent to the models that read program globals.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/lab4_cfg.h"
#include "board/stand.h"
#include "lab/lab_chain.h"

namespace sandbox {

class Board;
class Machine;
class Scope;

// Every lab-4 setup, then the lab-5 and lab-7 ones; built once.
const Lab4SetupMap &lab4Setups();

class Lab4Bench {
 public:
  Lab4Bench();

  std::shared_ptr<Lab4Cfg> cfg;
  std::vector<std::string> watch;
  const Machine *runningMachine = nullptr;

  static bool owns(Stand stand);
  void attach(Board &board, Scope &scope);
  void preset(const std::optional<std::string> &id, Board &board);
  // The machine of the last build, or null whenever that machine is gone.
  void machine(const Machine *m, Board &board);
  void before(Board &board);
  void fixProbes(Board &board, Scope &scope);
  // "name = value" of a watched global, "—" without a machine or such a global.
  std::string watchLine(const std::string &name) const;
};

}  // namespace sandbox
