#include "practicum/tables.h"

namespace practicum {

// The timer input-capture and ADC-with-DMA tasks; empty until their benches and checks are built.
std::vector<PracticumTask> timDmaTasks() { return {}; }

}  // namespace practicum
