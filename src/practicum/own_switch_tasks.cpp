#include "practicum/tables.h"

namespace practicum {

// The transistor-switch, two-transistor and amplifier tasks of the practicum's own table; empty until their benches and checks are built.
std::vector<PracticumTask> ownSwitchTasks() { return {}; }

}  // namespace practicum
