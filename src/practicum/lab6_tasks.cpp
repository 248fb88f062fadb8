#include "practicum/tables.h"

namespace practicum {

// The keypad, buzzer, DHT22 and MPU6050 tasks; empty until their benches and checks are built.
std::vector<PracticumTask> practicumLab6Tasks() { return {}; }

}  // namespace practicum
