#include "practicum/tables.h"

namespace practicum {

// The practicum's own scope and generator tasks; empty until their benches and checks are built.
std::vector<PracticumTask> ownScopeTasks() { return {}; }

}  // namespace practicum
