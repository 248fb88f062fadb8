#pragma once
// The calculators screen without widgets: groups, tabs, accents, the report
// place text, the page width rule, the note's formula heading and the bit
// calculator's field state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calc.h"
#include "l10n/l10n.h"

namespace calc {

enum class TabId {
  uart, timer, pwm, adc, clock, bus, gpio, reg, rtc,
  mcu, fault, sched, battery, divider, rc, resistor, pullup, iwdg, ldo, xtal,
  sci, bits, sysTick, can, lora, floatQ, crc, i2cAddr,
};

struct TabInfo {
  TabId id;
  const char *icon;  // Material icon name
};

struct GroupInfo {
  const char *icon;
  uint32_t lightAccent, darkAccent;
  std::vector<TabInfo> tabs;
};

// The three groups in selector order.
const std::vector<GroupInfo> &calcGroups();
std::string groupLabel(const L10n &t, int group);
// The tab title as the tab bar shows it.
std::string tabTitle(const L10n &t, TabId id);
uint32_t accentOf(int group, bool dark);
// The warning colour of values and texts that need attention.
inline uint32_t warnColor(bool dark) { return dark ? 0xFFFFB74Du : 0xFFB26A00u; }
// The accent of the single-calculator screens (the protocols group's).
inline uint32_t soloAccent(bool dark) { return dark ? 0xFF4DD0C4u : 0xFF00695Cu; }

// "Calculators: Timer"; the tab index is clamped to the group.
std::string remarkPlace(const L10n &t, int group, int tab);
// The screen title, "Calculators".
std::string calcScreenTitle(const L10n &t);

// Side padding of a page: centred content at most 960 wide.
inline double pageSidePadding(double width) { return width > 992 ? (width - 960) / 2 : 16; }

// A note's formula heading: the first line when there are at least two lines and it holds " = ".
struct NoteParts {
  std::optional<std::string> heading;
  std::string body;
};
NoteParts splitNote(std::string_view text);

// The bit calculator's three fields kept in step with one value.
struct BitsState {
  std::optional<uint32_t> value = 141;
  std::string decText = "141", hexText = "8D", binText = "10001101";
  // A field was edited: read it in its radix; on success rewrite the other two fields.
  void edit(Radix from, std::string text);
  // A cell of the grid was tapped: flip the bit and rewrite all three fields.
  void toggle(int bit);
  void set(std::optional<uint32_t> v, std::optional<Radix> from);
};

}  // namespace calc
