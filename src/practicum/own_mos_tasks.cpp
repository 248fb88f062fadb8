#include "practicum/tables.h"

namespace practicum {

// The practicum's own MOSFET-mode tasks; empty until their benches and checks are built.
std::vector<PracticumTask> ownMosTasks() { return {}; }

}  // namespace practicum
