#include "practicum/tables.h"

namespace practicum {

// The Bluetooth tasks; empty until their benches and checks are built.
std::vector<PracticumTask> btTasks() { return {}; }

}  // namespace practicum
