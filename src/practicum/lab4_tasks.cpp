#include "practicum/tables.h"

namespace practicum {

// The Modbus, PID, encoder and stepper tasks; empty until their benches and checks are built.
std::vector<PracticumTask> lab4Tasks() { return {}; }

}  // namespace practicum
