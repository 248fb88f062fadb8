#include "practicum/tables.h"

namespace practicum {

// The I2C, OLED and ADC tasks; empty until their benches and checks are built.
std::vector<PracticumTask> lab3Tasks() { return {}; }

}  // namespace practicum
