#include "toolchain/program.h"

namespace sandbox {

Program compileC(std::string_view) {
  throw SandboxError(0, "Компилятор ещё не готов", "The compiler is not ready yet");
}

}  // namespace sandbox
