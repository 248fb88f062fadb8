#include "practicum/tables.h"

namespace practicum {

// The TM1637, MAX7219, HX711 and IR remote tasks; empty until their benches and checks are built.
std::vector<PracticumTask> practicumLab7Tasks() { return {}; }

}  // namespace practicum
