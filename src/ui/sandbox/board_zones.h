#pragma once
// Decisions behind the board picture's zones (shift registers, USB-UART, HC-05, CAN,
// generator, probe tags), kept apart from the drawing so they can be checked alone.
#include <QPointF>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/periph_can.h"
#include "board/shift595.h"
#include "board/signal_gen.h"
#include "sandbox/texts/sandbox_texts.h"

namespace ui::sb {

// A frame on the bus colours it for this long after its end: 3 ms.
inline constexpr int64_t kBusFlashTicks = 216'000;
enum class BusFlash { idle, ok, failed };
BusFlash canBusFlash(const std::vector<sandbox::CanLogEntry> &log, int64_t now);

// "CAN1: " and the controller's mode; red while bus-off.
struct CanModeLine {
  std::string text;
  bool red;
};
CanModeLine canModeLine(const sandbox::CanPeriph &can, const SandboxL10n &t);
// The bit rate in kbit/s with one decimal: "500.0 kbit/s".
std::string canRateText(double bitrate);
// "TEC 0 · REC 0".
std::string canCountersText(int tec, int rec);

// The HC-05 state LED: two 100 ms flashes every 2 s while connected, 125 ms on and off otherwise.
bool btLedLit(bool connected, int64_t time);

// A generator channel's line: "CH1 → PB0  Square 1kHz" and " · Burst ×5" in burst mode.
std::string genLineText(const sandbox::GenChannel &ch, int channel);

// "shifted: 3 · latches: 1".
std::string shiftCountsText(const sandbox::Shift595Chain &chain, const SandboxL10n &t);

// One scope channel's mark on a header pin.
struct ProbeMark {
  int channel;  // 0 = CH1, 1 = CH2
  QPointF pin;
  bool top;
  QPointF tag;  // centre of the tag
};
// The marks of the first two probe entries that name a header pin (0..47 = port × 16 + pin).
std::vector<ProbeMark> probeMarks(const std::vector<int> &probes);

}  // namespace ui::sb
