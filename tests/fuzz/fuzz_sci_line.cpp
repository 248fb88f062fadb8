// A calculator line, as typed or pasted: the preview and "=" end in a value, a
// SciError or one of the engine's two generic failures, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "sci/sci_calc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string line(reinterpret_cast<const char *>(data), size);
  for (bool comma : {false, true}) {
    SciCalc calc(comma);
    for (bool preview : {true, false}) {
      try {
        calc.eval(line, preview);
      } catch (const SciError &) {
      } catch (const std::exception &) {
      }
    }
    try {
      calc.solve(line, 1);
    } catch (const SciError &) {
    } catch (const std::exception &) {
    }
  }
  return 0;
}
