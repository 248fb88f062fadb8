#include "practicum/tables.h"

namespace practicum {

// The MOSFET mode tasks; empty until their benches and checks are built.
std::vector<PracticumTask> mosMore() { return {}; }

}  // namespace practicum
