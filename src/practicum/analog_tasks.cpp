#include "practicum/tables.h"

namespace practicum {

// The op-amp, filter and PWM-DAC bench tasks; empty until their benches and checks are built.
std::vector<PracticumTask> analogTasks() { return {}; }

}  // namespace practicum
