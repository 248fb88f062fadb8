#pragma once
// The scientific calculator's keypad as data: the key record, every key of every
// mode and layout, how a key is drawn (as decisions, not pixels), the chips row,
// and the fitting of the narrow keypad to the available height.
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace sci_calc_view {

enum class Mode { comp, pad, base, eqn };
enum class Show { dec, frac, dms, fact };
enum class Kind { digit, fn, op, mode, shift, alpha, danger, eq };

// "comp", "pad", "base", "eqn"
const char *modeName(Mode m);
std::optional<Mode> modeFromName(std::string_view name);

}  // namespace sci_calc_view

// One key: what it sends, what it shows, its SHIFT function and colour class.
struct K {
  std::string key;
  std::string label;
  std::optional<std::string> shiftKey;
  std::optional<std::string> shiftLabel;
  sci_calc_view::Kind kind = sci_calc_view::Kind::fn;
  int flex = 1;
  bool enabled = true;

  bool hasShift() const { return shiftKey.has_value(); }
  bool operator==(const K &) const = default;
};

using KeyRow = std::vector<K>;
using KeyRows = std::vector<KeyRow>;

// What the rows depend on.
struct SciKeypadCtx {
  sci_calc_view::Mode mode = sci_calc_view::Mode::comp;
  bool wide = false;
  bool ru = true;
  std::string angleLabel = "DEG";  // "DEG", "RAD" or "GRAD"
  bool hyp = false;
  int radix = 10;  // base mode: 2, 8, 10 or 16
};

KeyRows sciFnRows(const SciKeypadCtx &c);
KeyRows sciDigitRows(const SciKeypadCtx &c);

// Shares of the width of the two blocks side by side (wide layout).
int sciFnShare(sci_calc_view::Mode m);
constexpr int kSciDigitShare = 10;

// Row heights: narrow rows follow the scale; wide digit rows match the function block.
double sciFnRowHeight(sci_calc_view::Mode m, bool wide, double scale);
double sciDigitRowHeight(sci_calc_view::Mode m, bool wide, double scale, int nF, int nD);

// How a key is drawn, decided here so that the painter only paints.
enum class SciKeyFill {
  digit, fn, op, modeActive, modeInactive, shiftArmed, shiftIdle, alphaArmed, alphaIdle, danger, eq
};
struct SciKeyFace {
  std::string text;                   // the label shown
  std::optional<std::string> legend;  // small shift legend above the label
  double size = 17;                   // label size
  int weight = 600;
  bool shifted = false;     // outline and label in the shift colour
  SciKeyFill fill = SciKeyFill::fn;
  bool memWaiting = false;  // STO/RCL filled with the alpha colour at 30 %
  bool enabled = true;      // a disabled key is drawn at 35 % opacity
  double padding = 2.5;
};
struct SciKeyState {
  bool wide = false;
  bool dark = false;  // the calculator's own dark key look
  bool compact = false;
  bool shift = false;
  bool alpha = false;
  bool hyp = false;
  bool angleNotDeg = false;
  bool fseNotFloat = false;
  bool memWaiting = false;
};
SciKeyFace sciKeyFace(const K &k, const SciKeyState &s);

// Colours as roles of the surrounding scheme or fixed values, so that the painter
// only resolves them. alpha multiplies the colour's own opacity.
struct SciColor {
  enum class Role {
    fixed,                 // argb
    accent,
    contrast,              // white on a dark accent, black on a light one
    surface,
    surfaceContainerLow,   // surface when the scheme lacks it
    surfaceContainerHigh,  // surface when the scheme lacks it
    onSurface,
    outlineVariant,        // onBackground when the scheme lacks it
  };
  Role role = Role::fixed;
  uint32_t argb = 0xFF000000;
  double alpha = 1;
  bool operator==(const SciColor &) const = default;
};
struct SciKeyColors {
  SciColor fill;
  std::optional<SciColor> under;  // drawn below fill (the accent tint over surfaceContainerLow)
  SciColor label;
  SciColor outline;
  double outlineWidth = 1;
  std::optional<SciColor> memFill;  // STO/RCL waiting: alpha colour at 30 %
};
// darkLook: the calculator's own dark keys; darkScheme: the surrounding brightness.
SciKeyColors sciKeyColors(const SciKeyFace &face, bool darkLook, bool darkScheme);
uint32_t sciShiftColor(bool darkScheme);
uint32_t sciAlphaColor(bool darkScheme);

// The calculator's own dark theme: scheme colours replaced on the dark theme.
struct SciThemeColor {
  const char *role;
  uint32_t argb;
};
const std::vector<SciThemeColor> &sciCalcTheme();
constexpr uint32_t kSciThemePage = 0xFF111316;
constexpr uint32_t kSciThemeAppBar = 0xFF181B1F;

// The chips row.
struct SciChip {
  std::string text;
  std::string tip;
  bool variable = false;  // drawn in the alpha colour; a tap calls var
};
std::vector<SciChip> sciPrefixChips(bool ru);

// Fitting the narrow keypad to the height (all sizes in logical pixels).
struct SciFitIn {
  sci_calc_view::Mode mode = sci_calc_view::Mode::comp;
  double maxHeight = 0;
  double columnHeight = 0;
  double columnWidth = 0;
  double keypadHeight = 0;
  int nF = 7;
  int nD = 4;
  double scale = 1;
  double padHeight = 236;
  bool compact = false;
};
struct SciFitOut {
  double scale = 1;
  double padHeight = 236;
  bool compact = false;
  bool changed = false;
};
SciFitOut sciFitKeypad(const SciFitIn &in);
