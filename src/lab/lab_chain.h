#pragma once
// What the lab 4..7 controller needs of each lab's devices: the device model of a stand
// (none for another lab's stand) and the per-example setups.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/bench.h"
#include "board/lab4_cfg.h"

namespace sandbox {

// The bench settings an example needs and the program globals its panel watches.
struct Lab4Setup {
  std::function<void(Lab4Cfg &)> apply;
  std::vector<std::string> watch;
};
using Lab4SetupMap = std::map<std::string, Lab4Setup, std::less<>>;

std::unique_ptr<BoardExt> lab5Ext(Board &board);
std::unique_ptr<BoardExt> lab6Ext(Board &board);
std::unique_ptr<BoardExt> lab7Ext(Board &board);
const Lab4SetupMap &lab5Setups();
const Lab4SetupMap &lab6Setups();
const Lab4SetupMap &lab7Setups();

namespace lab4_models {
// The device model of a lab 4..7 stand: the lab-4 devices here, then lab 5, 6 and 7.
std::unique_ptr<BoardExt> lab4Ext(Board &board);
}  // namespace lab4_models

// Installs the lab chain as the board's bench factory, ahead of any factory already
// registered (which it asks for the stands it does not serve). Once per process.
void registerLab4Factory();

}  // namespace sandbox
