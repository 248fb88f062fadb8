// A student's program: any text either fails to build with a SandboxError or runs on
// the LED board for a simulated 50 ms without crashing the process.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "board/board.h"
#include "board/machine.h"
#include "board/signal_gen.h"
#include "toolchain/program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view source(reinterpret_cast<const char *>(data), size);
  try {
    const sandbox::Program program = sandbox::compileC(source);
    sandbox::SignalGen gen;
    sandbox::Board board{gen};
    sandbox::Machine machine(program, board);
    for (int frame = 0; frame < 3 && (machine.state == sandbox::VmState::ready ||
                                      machine.state == sandbox::VmState::waiting);
         ++frame)
      machine.runUntil((frame + 1) * 1'200'000, 150'000);
    machine.takeMessages();
  } catch (const sandbox::SandboxError &) {
  }
  return 0;
}
