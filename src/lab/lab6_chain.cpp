// Lab-6 stands until their device models land: no device, no setups.
#include "lab/lab_chain.h"

namespace sandbox {

std::unique_ptr<BoardExt> lab6Ext(Board &) { return nullptr; }

const Lab4SetupMap &lab6Setups() {
  static const Lab4SetupMap none;
  return none;
}

}  // namespace sandbox
