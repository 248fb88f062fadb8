#include "practicum/tables.h"

namespace practicum {

// The amplifier tasks; empty until their benches and checks are built.
std::vector<PracticumTask> ampMore() { return {}; }

}  // namespace practicum
