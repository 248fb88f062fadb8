#include "sci/view/sci_keypad.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"

using sci_calc_view::Kind;
using sci_calc_view::Mode;

namespace sci_calc_view {

const char *modeName(Mode m) {
  switch (m) {
    case Mode::comp: return "comp";
    case Mode::pad: return "pad";
    case Mode::base: return "base";
    case Mode::eqn: return "eqn";
  }
  return "comp";
}

std::optional<Mode> modeFromName(std::string_view name) {
  for (Mode m : {Mode::comp, Mode::pad, Mode::base, Mode::eqn})
    if (name == modeName(m)) return m;
  return std::nullopt;
}

}  // namespace sci_calc_view

namespace {

// A key that sends its label.
K k(std::string label, Kind kind = Kind::fn, int flex = 1) {
  K r;
  r.key = label;
  r.label = std::move(label);
  r.kind = kind;
  r.flex = flex;
  return r;
}
// A key that sends another text than its label.
K ks(std::string label, std::string sent, Kind kind = Kind::fn, int flex = 1) {
  K r = k(std::move(label), kind, flex);
  r.key = std::move(sent);
  return r;
}
// Adds a SHIFT function (sent text defaults to the shift label).
K sh(K base, std::string shiftLabel, std::optional<std::string> shiftSent = std::nullopt) {
  base.shiftKey = shiftSent ? *shiftSent : shiftLabel;
  base.shiftLabel = std::move(shiftLabel);
  return base;
}

std::string sepLabel(bool ru) { return ru ? ";" : ","; }

KeyRow trigRow(bool hyp) {
  static const char *names[] = {"sin", "cos", "tan", "asin", "acos", "atan"};
  static const char *plain[] = {"sin", "cos", "tan", "sin⁻¹", "cos⁻¹", "tan⁻¹"};
  static const char *hyps[] = {"sinh", "cosh", "tanh", "sinh⁻¹", "cosh⁻¹", "tanh⁻¹"};
  KeyRow row;
  for (int i = 0; i < 6; ++i) row.push_back(ks(hyp ? hyps[i] : plain[i], names[i]));
  return row;
}

K angleKey(const SciKeypadCtx &c) { return ks(c.angleLabel, "DEG", Kind::mode); }

KeyRows narrowFnShared(const SciKeypadCtx &c) {
  KeyRows rows;
  rows.push_back({sh(k("SOLVE"), "=", "eq"), ks("d/dx", "ddx"), ks("∫dx", "int"), sh(ks("Σ", "sum"), "Π", "prod"),
                  sh(k("X"), "Y"), sh(ks("⌈x⌉", "ceil"), "⌊x⌋", "floor")});
  rows.push_back({sh(ks("x⁻¹", "inv"), "x!", "fact!"), sh(ks("x²", "x2"), "x³", "x3"), ks("xⁿ", "xn"),
                  sh(ks("√", "sqrt"), "∛", "cbrt"), ks("ⁿ√", "root"), ks("logₐx", "logab")});
  rows.push_back({k("log"), ks("10ˣ", "10x"), k("ln"), ks("eˣ", "ex"), k("hyp", Kind::mode), k("°′″")});
  rows.push_back(trigRow(c.hyp));
  rows.push_back({k("("), k(")"), ks(sepLabel(c.ru), "sep"), sh(k("nCr"), "nPr"), sh(k("GCD"), "LCM"),
                  sh(ks("Abs", "abs"), "Rnd", "round")});
  rows.push_back({sh(k("STO"), "RCL"), sh(k("M+"), "M−", "M-"), sh(k("S⇔D"), "FACT"), sh(k("ENG"), "←ENG"),
                  sh(k("Pol"), "Rec"), sh(k("Ran#"), "RanInt")});
  return rows;
}

std::string dpLabel(bool ru) { return ru ? "," : "."; }

KeyRows baseFn(const SciKeypadCtx &c) {
  KeyRows rows;
  rows.push_back({k("◀"), k("▶"), k("("), k(")"), k("ROL"), k("ROR")});
  KeyRow hex;
  for (const char *d : {"A", "B", "C", "D", "E", "F"}) {
    K key = k(d, Kind::digit);
    key.enabled = c.radix == 16;
    hex.push_back(key);
  }
  rows.push_back(hex);
  rows.push_back({k("AND"), k("OR"), k("XOR"), k("NOT"), k("NAND"), k("XNOR")});
  rows.push_back({k("<<", Kind::fn, 3), k(">>", Kind::fn, 3), k("mod", Kind::fn, 3), k("Ans", Kind::fn, 3)});
  return rows;
}

K digit(int v, int radix, int flex = 1) {
  K key = k(std::to_string(v), Kind::digit, flex);
  key.enabled = v < radix;
  return key;
}

KeyRows baseDigits(const SciKeypadCtx &c) {
  KeyRows rows;
  int r = c.radix;
  rows.push_back({digit(7, r), digit(8, r), digit(9, r), k("DEL", Kind::danger), k("AC", Kind::danger)});
  rows.push_back({digit(4, r), digit(5, r), digit(6, r), k("×", Kind::op), k("÷", Kind::op)});
  rows.push_back({digit(1, r), digit(2, r), digit(3, r), k("+", Kind::op), ks("−", "-", Kind::op)});
  rows.push_back({digit(0, r, 3), k("=", Kind::eq, 2)});
  return rows;
}

}  // namespace

KeyRows sciFnRows(const SciKeypadCtx &c) {
  if (c.mode == Mode::base) return baseFn(c);
  KeyRows rows;
  if (!c.wide) {
    if (c.mode == Mode::pad) {
      rows.push_back({k("SHIFT", Kind::shift), k("ALPHA", Kind::alpha), k("◀"), k("▶"), k("▲"), k("▼")});
      rows.push_back({sh(angleKey(c), "DRG▸"), sh(k("CONST"), "CONV"), k("FSE", Kind::mode),
                      sh(ks(c.ru ? "DEL стр" : "DEL ln", "DELL"), "CLR", "CLRP"), ks("↵", "NEWL")});
    } else {
      rows.push_back({k("SHIFT", Kind::shift), k("ALPHA", Kind::alpha), k("◀"), k("▶"), angleKey(c),
                      sh(k("CONST"), "CONV")});
    }
    for (auto &r : narrowFnShared(c)) rows.push_back(std::move(r));
    return rows;
  }
  if (c.mode == Mode::pad)
    rows.push_back({k("▲"), k("▼"), ks("↵", "NEWL"), ks(c.ru ? "DEL стр" : "DEL ln", "DELL", Kind::fn, 2),
                    ks("CLR", "CLRP", Kind::fn, 2), k("DRG▸", Kind::fn, 2), k("FSE", Kind::mode)});
  rows.push_back({k("◀"), k("▶"), angleKey(c), k("hyp", Kind::mode), k("("), k(")"), ks(sepLabel(c.ru), "sep"), k("X"),
                  k("Y"), k("CONST")});
  rows.push_back({k("SOLVE"), ks("=", "eq"), ks("d/dx", "ddx"), ks("∫dx", "int"), ks("Σ", "sum"), ks("Π", "prod"),
                  k("CONV"), ks("⌈x⌉", "ceil"), ks("⌊x⌋", "floor"), ks("Rnd", "round")});
  rows.push_back({ks("x⁻¹", "inv"), ks("x!", "fact!"), ks("x²", "x2"), ks("x³", "x3"), ks("xⁿ", "xn"), ks("√", "sqrt"),
                  ks("∛", "cbrt"), ks("ⁿ√", "root"), ks("logₐx", "logab"), ks("Abs", "abs")});
  KeyRow r4 = {k("log"), ks("10ˣ", "10x"), k("ln"), ks("eˣ", "ex")};
  for (auto &t : trigRow(c.hyp)) r4.push_back(t);
  rows.push_back(r4);
  rows.push_back({k("°′″"), k("nCr"), k("nPr"), k("GCD"), k("LCM"), k("Pol"), k("Rec"), k("Ran#"), k("RanInt"),
                  k("FACT")});
  rows.push_back({k("STO"), k("RCL"), k("M+"), ks("M−", "M-"), k("S⇔D"), k("ENG"), k("←ENG"), k("PreAns"), k("π"),
                  k("e")});
  return rows;
}

KeyRows sciDigitRows(const SciKeypadCtx &c) {
  if (c.mode == Mode::base) return baseDigits(c);
  KeyRows rows;
  bool w = c.wide;
  auto shIf = [w](K base, std::string label, std::optional<std::string> sent = std::nullopt) {
    return w ? base : sh(std::move(base), std::move(label), std::move(sent));
  };
  rows.push_back({k("7", Kind::digit), k("8", Kind::digit), k("9", Kind::digit), k("DEL", Kind::danger),
                  k("AC", Kind::danger)});
  rows.push_back({k("4", Kind::digit), k("5", Kind::digit), k("6", Kind::digit), shIf(k("×", Kind::op), "∥"),
                  shIf(k("÷", Kind::op), "mod")});
  rows.push_back({k("1", Kind::digit), k("2", Kind::digit), k("3", Kind::digit), shIf(k("+", Kind::op), "%"),
                  ks("−", "-", Kind::op)});
  rows.push_back({k("0", Kind::digit), shIf(ks(dpLabel(c.ru), ".", Kind::digit), "e"), shIf(ks("×10ˣ", "EE"), "π"),
                  shIf(k("Ans"), "PreAns"), k("=", Kind::eq)});
  if (w) rows.push_back({k("∥", Kind::op), k("mod", Kind::op), k("%", Kind::op), k("("), k(")")});
  return rows;
}

int sciFnShare(Mode m) { return m == Mode::base ? 12 : 20; }

double sciFnRowHeight(Mode m, bool wide, double scale) {
  if (wide) return 40;
  return (m == Mode::base ? 40 : 37) * scale;
}

double sciDigitRowHeight(Mode, bool wide, double scale, int nF, int nD) {
  if (wide) return nD > 0 ? nF * 45.0 / nD - 5 : 0;
  return 46 * scale;
}

namespace {

bool isTwoLatinLetters(const std::string &s) {
  return s.size() == 2 && std::isalpha(static_cast<unsigned char>(s[0])) && std::isalpha(static_cast<unsigned char>(s[1]));
}

}  // namespace

SciKeyFace sciKeyFace(const K &key, const SciKeyState &s) {
  SciKeyFace f;
  f.shifted = s.shift && key.hasShift();
  f.text = f.shifted ? *key.shiftLabel : key.label;
  if (!s.wide && key.hasShift() && !s.shift) f.legend = key.shiftLabel;
  if (key.kind == Kind::digit || key.kind == Kind::eq) {
    f.size = (s.wide ? 24 : 22) + (s.dark ? 2 : 0);
  } else {
    size_t n = base::utf16Length(f.text);
    if (n >= 5) f.size = 12;
    else if (n >= 3) f.size = 14;
    else f.size = isTwoLatinLetters(f.text) ? 14 : 17;
  }
  f.weight = (key.kind == Kind::digit || key.kind == Kind::eq || key.kind == Kind::op) ? 500 : 600;
  switch (key.kind) {
    case Kind::digit: f.fill = SciKeyFill::digit; break;
    case Kind::fn: f.fill = SciKeyFill::fn; break;
    case Kind::op: f.fill = SciKeyFill::op; break;
    case Kind::mode: {
      bool active = (key.key == "hyp" && s.hyp) || (key.key == "DEG" && s.angleNotDeg) ||
                    (key.key == "FSE" && s.fseNotFloat);
      f.fill = active ? SciKeyFill::modeActive : SciKeyFill::modeInactive;
      break;
    }
    case Kind::shift: f.fill = s.shift ? SciKeyFill::shiftArmed : SciKeyFill::shiftIdle; break;
    case Kind::alpha: f.fill = s.alpha ? SciKeyFill::alphaArmed : SciKeyFill::alphaIdle; break;
    case Kind::danger: f.fill = SciKeyFill::danger; break;
    case Kind::eq: f.fill = SciKeyFill::eq; break;
  }
  f.memWaiting = s.memWaiting && (key.key == "STO" || key.key == "RCL");
  f.enabled = key.enabled;
  f.padding = s.compact ? 1.5 : 2.5;
  return f;
}

std::vector<SciChip> sciPrefixChips(bool ru) {
  struct P {
    const char *t, *r, *e;
  };
  static const P ps[] = {
      {"p", "пико · 10⁻¹²", "pico · 10⁻¹²"},
      {"n", "нано · 10⁻⁹", "nano · 10⁻⁹"},
      {"µ", "микро · 10⁻⁶", "micro · 10⁻⁶"},
      {"m", "милли · 10⁻³", "milli · 10⁻³"},
      {"k", "кило · 10³ (4k7 = 4700)", "kilo · 10³ (4k7 = 4700)"},
      {"M", "мега · 10⁶", "mega · 10⁶"},
      {"G", "гига · 10⁹", "giga · 10⁹"},
      {"0x", "шестнадцатеричное: 0x1F", "hexadecimal: 0x1F"},
      {"0b", "двоичное: 0b1010", "binary: 0b1010"},
  };
  std::vector<SciChip> out;
  for (const auto &p : ps) out.push_back({p.t, ru ? p.r : p.e, false});
  return out;
}

SciFitOut sciFitKeypad(const SciFitIn &in) {
  SciFitOut out{in.scale, in.padHeight, in.compact, false};
  if (in.mode == Mode::eqn || in.maxHeight <= 0 || in.columnWidth >= 700) return out;
  bool pad = in.mode == Mode::pad;
  double fH = in.mode == Mode::base ? 40 : 37;
  int rows = in.nF + in.nD;
  double natural = in.nF * fH + 46.0 * in.nD;
  double compactBack = (in.mode == Mode::comp || in.mode == Mode::base) ? 44 : 4;
  double other = in.columnHeight - in.keypadHeight - (pad ? in.padHeight : 0) + (in.compact ? compactBack : 0);
  double avail = in.maxHeight - other;
  bool compact = false;
  double scale;
  double padH = in.padHeight;
  if (pad) {
    double h = avail - ((0.85 * fH + 5) * in.nF + 4 + 44.1 * in.nD);
    if (h < 130) {
      compact = true;
      avail += 4;
      h = avail - ((0.8 * fH + 3) * in.nF + 4 + 39.8 * in.nD);
    }
    padH = std::clamp(h, 110.0, 236.0);
    scale = (avail - padH - 4 - rows * (compact ? 3 : 5)) / natural;
  } else {
    scale = (avail - 4 - 5.0 * rows) / natural;
    if (scale < 0.8) {
      compact = true;
      scale = (avail + compactBack - 4 - 3.0 * rows) / natural;
    }
  }
  scale = std::clamp(scale, 0.6, 1.0);
  if (std::fabs(scale - in.scale) <= 0.004 && std::fabs(padH - in.padHeight) <= 0.5 && compact == in.compact)
    return out;
  return {scale, padH, compact, true};
}

uint32_t sciShiftColor(bool darkScheme) { return darkScheme ? 0xFFF5C451 : 0xFFA86F00; }
uint32_t sciAlphaColor(bool darkScheme) { return darkScheme ? 0xFFC9A8F0 : 0xFF7B3FC4; }

SciKeyColors sciKeyColors(const SciKeyFace &f, bool darkLook, bool darkScheme) {
  using R = SciColor::Role;
  auto fixed = [](uint32_t c) { return SciColor{R::fixed, c, 1}; };
  auto role = [](R r, double a = 1) { return SciColor{r, 0, a}; };
  SciKeyColors c;
  auto set = [&c](SciColor fill, std::optional<SciColor> under, SciColor label) {
    c.fill = fill;
    c.under = under;
    c.label = label;
  };
  switch (f.fill) {
    case SciKeyFill::digit:
      if (darkLook) set(fixed(0xFF3A4049), std::nullopt, fixed(0xFFFFFFFF));
      else if (darkScheme) set(role(R::surfaceContainerHigh), std::nullopt, role(R::onSurface));
      else set(fixed(0xFFFFFFFF), std::nullopt, role(R::onSurface));
      break;
    case SciKeyFill::fn:
      if (darkLook) set(fixed(0xFF262A30), std::nullopt, fixed(0xFFFFFFFF));
      else set(role(R::accent, 0.07), role(R::surfaceContainerLow), role(R::onSurface));
      break;
    case SciKeyFill::op: set(role(R::accent, 0.18), std::nullopt, role(R::accent)); break;
    case SciKeyFill::modeActive: set(role(R::accent), std::nullopt, role(R::contrast)); break;
    case SciKeyFill::modeInactive:
      set(darkLook ? fixed(0xFF262A30) : role(R::surfaceContainerHigh), std::nullopt, role(R::onSurface));
      break;
    case SciKeyFill::shiftArmed: set(fixed(0xFFF5B800), std::nullopt, fixed(0xFF000000)); break;
    case SciKeyFill::shiftIdle:
      if (darkScheme) set(fixed(0xFF6B5510), std::nullopt, fixed(0xFFFFE08A));
      else set(fixed(0xFFFFE08A), std::nullopt, fixed(0xFF5C4300));
      break;
    case SciKeyFill::alphaArmed: set(fixed(0xFF8E5CC9), std::nullopt, fixed(0xFFFFFFFF)); break;
    case SciKeyFill::alphaIdle:
      if (darkScheme) set(fixed(0xFF4A3466), std::nullopt, fixed(0xFFE2CFFA));
      else set(fixed(0xFFE6D6F7), std::nullopt, fixed(0xFF4F2A80));
      break;
    case SciKeyFill::danger:
      if (darkLook) set(fixed(0xFFF0902E), std::nullopt, fixed(0xFF1A1006));
      else set(fixed(0xFFF29A2E), std::nullopt, fixed(0xFFFFFFFF));
      break;
    case SciKeyFill::eq: set(role(R::accent), std::nullopt, role(R::contrast)); break;
  }
  if (f.shifted) {
    c.outline = fixed(sciShiftColor(darkScheme));
    c.outlineWidth = 1.5;
    c.label = fixed(darkScheme ? sciShiftColor(true) : 0xFF7A5200);
  } else {
    c.outline = role(R::outlineVariant, 0.7);
    c.outlineWidth = 1;
  }
  if (f.memWaiting) c.memFill = SciColor{R::fixed, sciAlphaColor(darkScheme), 0.3};
  return c;
}

const std::vector<SciThemeColor> &sciCalcTheme() {
  static const std::vector<SciThemeColor> t = {
      {"primary", 0xFF4DD0C4},
      {"onPrimary", 0xFF000000},
      {"secondaryContainer", 0xFF1F3B38},
      {"onSecondaryContainer", 0xFFCFF5F1},
      {"surface", 0xFF1A1D21},
      {"onSurface", 0xFFF1F3F5},
      {"onSurfaceVariant", 0xFFB3BAC3},
      {"surfaceContainerLowest", 0xFF111316},
      {"surfaceContainerLow", 0xFF131B19},
      {"surfaceContainer", 0xFF1C1F24},
      {"surfaceContainerHigh", 0xFF262A30},
      {"surfaceContainerHighest", 0xFF30353C},
      {"outline", 0xFF6B737D},
      {"outlineVariant", 0xFF3A4049},
      {"error", 0xFFFF8A80},
  };
  return t;
}
