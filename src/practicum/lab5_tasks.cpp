#include "practicum/tables.h"

namespace practicum {

// The LED strip, LCD, servo and sonar tasks; empty until their benches and checks are built.
std::vector<PracticumTask> practicumLab5Tasks() { return {}; }

}  // namespace practicum
