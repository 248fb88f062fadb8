#include "practicum/tables.h"

namespace practicum {

// The shift-register, UART and CAN tasks; empty until their benches and checks are built.
std::vector<PracticumTask> oldStandTasks() { return {}; }

}  // namespace practicum
