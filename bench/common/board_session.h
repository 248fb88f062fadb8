#pragma once
// A compiled program on a fresh board of one stand, as the sandbox builds it.
#include <string_view>

#include "board/board.h"
#include "board/machine.h"
#include "board/signal_gen.h"
#include "toolchain/program.h"

namespace bench_common {

struct BoardSession {
  sandbox::SignalGen gen;
  sandbox::Board board;
  sandbox::Program program;
  sandbox::Machine machine;
  BoardSession(std::string_view src, sandbox::Stand stand, bool capture = false)
      : board(gen, stand), program(sandbox::compileC(src)), machine(program, board) {
    if (capture) board.enableCapture();
  }
};

}  // namespace bench_common
