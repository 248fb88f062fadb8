#include "sci/view/sci_calc_view.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "base/utf.h"

using sci_calc_view::Hist;
using sci_calc_view::Mode;
using sci_calc_view::Show;

namespace {

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  size_t p = 0;
  while ((p = s.find(from, p)) != std::string::npos) {
    s.replace(p, from.size(), to);
    p += to.size();
  }
  return s;
}

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::u16string_view s, std::u16string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// Starts with an operator, so that in the pad an empty new line continues Ans.
bool startsWithOperator(std::string_view t) {
  for (std::string_view p : {"+", "-", "×", "÷", "^", "%", "!", "²", "³", "⁻", "∥", " mod "})
    if (startsWith(t, p)) return true;
  return false;
}

// Continues a shown answer instead of replacing it. The keyboard's "*" and "/" are the
// keypad's "×" and "÷".
bool continuesAnswer(std::string_view t) {
  if (startsWithOperator(t)) return true;
  for (std::string_view p : {")", "=", "*", "/", " AND ", " OR ", " XOR ", " NAND ", " XNOR ", " << ", " >> ", " ROL ", " ROR "})
    if (startsWith(t, p)) return true;
  return false;
}

// Base-N: the shift and bit operators typed as characters, and a blank that opens a typed
// " and ", continue an answer as the keypad's keys do.
bool continuesBaseAnswer(std::u16string_view t) { return !t.empty() && std::u16string_view(u"<>&| ").find(t[0]) != t.npos; }

// The base-N operator words that stand between two values, and how far typed letters fit one.
enum class WordFit { none, part, whole };
WordFit baseWordFit(std::u16string_view letters) {
  static constexpr std::u16string_view words[] = {u"and", u"or", u"xor", u"xnor", u"nand", u"rol", u"ror", u"mod"};
  std::u16string low(letters);
  for (auto &c : low)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  WordFit fit = WordFit::none;
  for (auto w : words) {
    if (w == low) return WordFit::whole;
    if (!low.empty() && w.substr(0, low.size()) == low) fit = WordFit::part;
  }
  return fit;
}
size_t leadingLetters(std::u16string_view t) {
  size_t k = 0;
  while (k < t.size() && ((t[k] >= u'a' && t[k] <= u'z') || (t[k] >= u'A' && t[k] <= u'Z'))) ++k;
  return k;
}

// One narrow character per UTF-16 unit so that std::regex positions are unit positions.
std::string narrow(std::u16string_view u) {
  std::string s;
  s.reserve(u.size());
  for (char16_t c : u) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

std::string noBlanksMinus(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return replaceAll(s, "−", "-");
}

std::string minusToHyphen(std::string s) { return replaceAll(std::move(s), "−", "-"); }

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

const char *angleLabelOf(AngleMode a) {
  switch (a) {
    case AngleMode::deg: return "DEG";
    case AngleMode::rad: return "RAD";
    case AngleMode::grad: return "GRAD";
  }
  return "DEG";
}

struct SciConst {
  const char *sym, *ru, *en, *unit;
  double value;
};
const SciConst kConsts[] = {
    {"c", "скорость света", "speed of light", "м/с", 299792458},
    {"e", "элементарный заряд", "elementary charge", "Кл", 1.602176634e-19},
    {"h", "постоянная Планка", "Planck constant", "Дж·с", 6.62607015e-34},
    {"k", "постоянная Больцмана", "Boltzmann constant", "Дж/К", 1.380649e-23},
    {"N_A", "число Авогадро", "Avogadro constant", "1/моль", 6.02214076e23},
    {"R", "газовая постоянная", "molar gas constant", "Дж/(моль·К)", 8.314462618},
    {"ε₀", "электрическая постоянная", "vacuum permittivity", "Ф/м", 8.8541878128e-12},
    {"μ₀", "магнитная постоянная", "vacuum permeability", "Гн/м", 1.25663706212e-6},
    {"g", "ускорение свободного падения", "standard gravity", "м/с²", 9.80665},
    {"σ", "постоянная Стефана — Больцмана", "Stefan–Boltzmann constant", "Вт/(м²·К⁴)", 5.670374419e-8},
};

}  // namespace

// ---- input controller ----

std::string SciInputController::utf8() const { return base::toUtf8(text); }

void SciInputController::setText(std::string_view t) {
  text = base::toUtf16(t);
  base = extent = len();
}

void SciInputController::select(int b, int e) {
  base = std::clamp(b, -1, len());
  extent = std::clamp(e, -1, len());
}

// ---- lifecycle ----

SciCalcViewState::SciCalcViewState(bool ru, base::PrefStore *prefs, std::optional<double> maxH)
    : maxHeight(maxH), calc(ru), store(prefs), ru_(ru) {}

void SciCalcViewState::setRu(bool ru) {
  if (ru == ru_) return;
  ru_ = ru;
  calc.decComma = ru;
  rebuild();
}

void SciCalcViewState::restore() {
  auto loaded = store.load(calc);
  if (loaded.failed) return;  // a stored pad that is JSON but no object: apply nothing
  auto name = store.loadMode();
  bool open = store.loadHistOpen();
  if (!shown) return;
  histOpen = open;
  if (loaded.pad) pad = std::move(*loaded.pad);
  if (name) {
    if (auto m = sci_calc_view::modeFromName(*name); m && controller.text.empty()) mode = *m;
  }
  rebuild();
}

void SciCalcViewState::save() { store.save(pad, calc); }

void SciCalcViewState::selectMode(Mode m) {
  mode = m;
  wordAfter_.reset();
  controller.setText("");
  resultShown = shift = alpha = false;
  memOp.reset();
  selLine.reset();
  newText.clear();
  resetView();
  sheet = SciSheet::none;
  rebuild();
  store.saveMode(sci_calc_view::modeName(m));
}

void SciCalcViewState::measure(double columnHeight, double columnWidth, double keypadHeight) {
  if (!shown || !maxHeight || mode == Mode::eqn) return;
  SciFitIn in;
  in.mode = mode;
  in.maxHeight = *maxHeight;
  in.columnHeight = columnHeight;
  in.columnWidth = columnWidth;
  in.keypadHeight = keypadHeight;
  in.nF = static_cast<int>(fnRows(false).size());
  in.nD = static_cast<int>(digitRows(false).size());
  in.scale = scale;
  in.padHeight = padHeight;
  in.compact = compact;
  auto out = sciFitKeypad(in);
  if (!out.changed) return;
  scale = out.scale;
  if (mode == Mode::pad) padHeight = out.padHeight;
  compact = out.compact;
  rebuild();
}

std::string SciCalcViewState::segLabel(Mode m) const {
  switch (m) {
    case Mode::comp: return t().sciModeComp();
    case Mode::pad: return t().sciModePad();
    case Mode::base: return t().sciModeBase();
    case Mode::eqn: return t().sciModeEqn();
  }
  return {};
}

std::optional<std::string> SciCalcViewState::segTip(Mode m) const {
  if (m == Mode::pad) return t().sciModePadTip();
  if (m == Mode::base) return t().sciModeBaseTip();
  return std::nullopt;
}

SciLayout SciCalcViewState::layout(double width) {
  SciLayout l;
  l.wide = wideAt(width);
  if (l.wide) {
    scale = 1;
    compact = false;
  }
  l.maxContentWidth = l.wide ? 900 : 520;
  l.gapBelowBar = compact ? 4 : 8;
  l.gapAboveHistory = compact ? 6 : 16;
  l.keypad = mode != Mode::eqn;
  l.history = mode != Mode::pad && mode != Mode::eqn;
  l.chipsRow = mode != Mode::base && mode != Mode::eqn;
  l.measure = !l.wide && maxHeight.has_value() && mode != Mode::eqn;
  l.fnShare = sciFnShare(mode);
  l.blockGap = l.wide ? 12 : 4;
  int nF = static_cast<int>(fnRows(l.wide).size()), nD = static_cast<int>(digitRows(l.wide).size());
  l.fnRowHeight = sciFnRowHeight(mode, l.wide, scale);
  l.digitRowHeight = sciDigitRowHeight(mode, l.wide, scale, nF, nD);
  return l;
}

void SciCalcViewState::tapForm(size_t i) {
  auto d = display();
  if (i < d.forms.size()) copy(d.forms[i].value);
}

void SciCalcViewState::tapBaseLine(size_t i) {
  auto d = baseDisplay();
  if (i < d.lines.size() && !d.lines[i].text.empty()) copy(noBlanksMinus(d.lines[i].text));
}

void SciCalcViewState::tapEqnRow(size_t i) {
  auto p = eqnPanel();
  if (i < p.results.size()) copy(minusToHyphen(p.results[i].second));
}

std::vector<SciHelpSection> SciCalcViewState::helpSections(std::string_view query) const {
  auto all = sciHelpSearch(query, ru_);
  if (mode != Mode::base) return all;
  std::stable_partition(all.begin(), all.end(), [](const SciHelpSection &s) { return s.base; });
  return all;
}

// ---- keys ----

void SciCalcViewState::tap(const K &k) {
  if (!k.enabled) return;
  std::string text = k.key;
  if (shift && k.shiftKey) text = *k.shiftKey;
  if (shift && k.key != "SHIFT") shift = false;
  if (alpha && k.key != "ALPHA") alpha = false;
  key(text);
}

void SciCalcViewState::key(std::string_view s) {
  note.reset();
  auto is = [&](std::initializer_list<std::string_view> l) { return std::find(l.begin(), l.end(), s) != l.end(); };
  if (s == "AC") return clear();
  if (s == "DEL") return backspace();
  if (s == "◀") return move(-1);
  if (s == "▶") return move(1);
  if (s == "=") return equals();
  if (s == "SHIFT") { shift = !shift; return rebuild(); }
  if (s == "ALPHA") { alpha = !alpha; return rebuild(); }
  if (s == "DEG") return cycleAngle();
  if (s == "DRG▸") return drgSheet();
  if (s == "FSE") return fseSheet();
  if (s == "▲") return padMove(-1);
  if (s == "▼") return padMove(1);
  if (s == "NEWL") return selectLine(std::nullopt);
  if (s == "DELL") {
    if (selLine) return padDeleteLine(*selLine);
    if (!pad.lines.empty()) return padDeleteLine(pad.lines.size() - 1);
    return rebuild();
  }
  if (s == "CLRP") return padClearAll();
  if (s == "hyp") { hyp = !hyp; return rebuild(); }
  if (is({"sin", "cos", "tan", "asin", "acos", "atan"})) {
    std::string t = std::string(s) + (hyp ? "h(" : "(");
    hyp = false;
    return ins(t);
  }
  if (is({"log", "ln", "abs", "ceil", "floor", "round"})) return ins(std::string(s) + "(");
  if (s == "10x") return ins("10^");
  if (s == "ex") return ins("e^");
  if (s == "sqrt") return ins("√(");
  if (s == "cbrt") return ins("∛(");
  if (s == "x2") return ins("²");
  if (s == "x3") return ins("³");
  if (s == "xn") return ins("^");
  if (s == "inv") return ins("⁻¹");
  if (s == "fact!") return ins("!");
  if (is({"root", "nCr", "nPr", "GCD", "LCM", "Pol", "Rec", "RanInt"})) return tpl(s, 2);
  if (s == "logab") return tpl("log", 2);
  if (s == "ddx") return tpl("d/dx", 2);
  if (s == "int") return tpl("∫", 3);
  if (s == "sum") return tpl("Σ", 3);
  if (s == "prod") return tpl("Π", 3);
  if (s == "sep") return ins(sep());
  if (s == "eq") return ins("=");
  if (s == "SOLVE") return solve();
  if (s == "X" || s == "Y") return var(s);
  if (s == "π") return ins("π");
  if (s == "e" || s == "EE") return ins("e");
  if (s == "Ans") return ins("Ans");
  if (s == "PreAns") return ins("PreAns");
  if (s == "Ran#") return ins("Ran#");
  if (s == "mod") return ins(" mod ");
  if (s == "°′″") return dmsKey();
  if (s == "S⇔D") return toggle(Show::frac);
  if (s == "FACT") return toggle(Show::fact);
  if (s == "ENG") return engKey(1);
  if (s == "←ENG") return engKey(-1);
  if (s == "STO" || s == "RCL") {
    if (memOp && *memOp == s) memOp.reset();
    else memOp = std::string(s);
    return rebuild();
  }
  if (s == "M+") return memAdd(1);
  if (s == "M-") return memAdd(-1);
  if (s == "CONST") return constSheet();
  if (s == "CONV") return convSheet();
  if (s == ".") return ins(ru_ ? "," : ".");
  if (is({"AND", "OR", "XOR", "NAND", "XNOR", "ROL", "ROR", "<<", ">>"})) return ins(" " + std::string(s) + " ");
  if (s == "NOT") return ins("NOT ");
  ins(s);
}

void SciCalcViewState::ins(std::string_view textIn, int back) {
  std::string text(textIn);
  if (mode == Mode::pad && !selLine && controller.text.empty() && !pad.lines.empty() && startsWithOperator(text))
    text = "Ans" + text;
  int s = controller.start(), e = controller.end();
  resetView();
  auto u = base::toUtf16(text);
  int n = static_cast<int>(u.size());
  if (resultShown) {
    resultShown = false;
    if (!continuesAnswer(text) && !(mode == Mode::base && continuesBaseAnswer(u))) {
      controller.text = u;
      controller.select(n - back, n - back);
      return rebuild();
    }
    // A negative answer goes on as a value: "-3" then "²" is (-3)² = 9, not -(3²), since a
    // power, a factorial or mod binds tighter than the sign.
    if (!controller.text.empty() && controller.text[0] == u'-' && !startsWith(text, ")") && !startsWith(text, "=")) {
      controller.text = u"(" + controller.text + u")";
      s = e = static_cast<int>(controller.text.size());
    }
  }
  controller.text.replace(s, e - s, u);
  controller.select(s + n - back, s + n - back);
  settleWord(false);
  rebuild();
}

void SciCalcViewState::typeOverAnswer(std::string_view text) {
  auto u = base::toUtf16(text);
  // A word typed after a base-N answer: "and" goes on with it, "a" in HEX may be a new
  // number; the letters wait beside the answer until they tell (settleWord).
  if (resultShown && mode == Mode::base && baseWordFit(std::u16string_view(u).substr(0, leadingLetters(u))) != WordFit::none) {
    resultShown = false;
    resetView();
    wordAfter_ = controller.text;
    controller.text += u" " + u;
    controller.select(controller.len(), controller.len());
    settleWord(false);
    return rebuild();
  }
  ins(text);
}

// Letters typed after a base-N answer become the operator word they spell (the answer
// goes on) or, once they cannot, a new line of their own. final: "=" decides a beginning.
void SciCalcViewState::settleWord(bool final) {
  if (!wordAfter_) return;
  std::u16string head = *wordAfter_ + u" ";
  std::u16string &t = controller.text;
  if (mode != Mode::base || t.compare(0, head.size(), head) != 0) {
    wordAfter_.reset();
    return;
  }
  std::u16string_view tail = std::u16string_view(t).substr(head.size());
  size_t k = leadingLetters(tail);
  WordFit fit = baseWordFit(tail.substr(0, k));
  if (k == tail.size() && (fit == WordFit::whole || (fit == WordFit::part && !final))) return;
  // With its letters deleted the line is the answer's again: nothing is dropped.
  bool word = fit == WordFit::whole || k == 0;
  if (!word) {
    int cut = static_cast<int>(head.size());
    t.erase(0, head.size());
    controller.select(std::max(0, controller.base - cut), std::max(0, controller.extent - cut));
  }
  wordAfter_.reset();
}

void SciCalcViewState::backspace() {
  resultShown = false;
  resetView();
  int s = controller.start(), e = controller.end();
  if (s != e) {
    controller.text.erase(s, e - s);
    controller.select(s, s);
    return rebuild();
  }
  if (s == 0) return rebuild();
  std::u16string_view before(controller.text.data(), s);
  int cut = 1;
  static const std::u16string fns[] = {
      u"asinh", u"acosh", u"atanh", u"asin", u"acos", u"atan", u"sinh", u"cosh", u"tanh", u"sin", u"cos", u"tan",
      u"log2", u"log", u"ln", u"sqrt", u"cbrt", u"exp", u"abs", u"ceil", u"floor", u"round", u"root", u"nCr",
      u"nPr", u"GCD", u"LCM", u"Pol", u"Rec", u"RanInt", u"d/dx", u"∫", u"Σ", u"Π"};
  std::vector<std::u16string> tails;
  for (const auto &f : fns) tails.push_back(f + u"(");
  for (const char16_t *w : {u"PreAns", u"Ans", u"Ran#", u" mod ", u" AND ", u" OR ", u" XOR ", u" NAND ", u" XNOR ",
                            u" ROL ", u" ROR ", u" << ", u" >> ", u"NOT "})
    tails.emplace_back(w);
  // The longest matching tail is the leftmost match of the pattern.
  for (const auto &t : tails)
    if (endsWith(before, t)) cut = std::max(cut, static_cast<int>(t.size()));
  controller.text.erase(s - cut, cut);
  controller.select(s - cut, s - cut);
  rebuild();
}

void SciCalcViewState::move(int d) {
  int at = (controller.valid() ? controller.base : controller.len()) + d;
  at = std::clamp(at, 0, controller.len());
  controller.select(at, at);
  resultShown = false;
  rebuild();
}

void SciCalcViewState::clear() {
  resultShown = false;
  resetView();
  memOp.reset();
  controller.setText("");
  if (selLine) {
    selLine.reset();
    newText.clear();
    scrollToSel();
  }
  rebuild();
}

void SciCalcViewState::cycleAngle() {
  switch (calc.angle) {
    case AngleMode::deg: calc.angle = AngleMode::rad; break;
    case AngleMode::rad: calc.angle = AngleMode::grad; break;
    case AngleMode::grad: calc.angle = AngleMode::deg; break;
  }
  if (mode == Mode::pad) {
    int n = pad.recalcAngle(calc);
    if (n > 0) note = t().sciPadRecalc(n);
  }
  save();
  rebuild();
}

void SciCalcViewState::dmsKey() {
  if (!resultShown && !(mode == Mode::pad && controller.text.empty())) {
    if (controller.text.empty() || show != Show::dms) {
      int caret = controller.valid() ? controller.start() : controller.len();
      // The angle being typed: the run of digits, points and marks before the caret.
      std::u16string_view before = std::u16string_view(controller.text).substr(0, caret);
      size_t b = before.size();
      while (b > 0) {
        char16_t c = before[b - 1];
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u',' || c == u'°' || c == u'′' || c == u'″') --b;
        else break;
      }
      std::u16string_view part = before.substr(b);
      if (part.find(u'″') != std::u16string_view::npos) return rebuild();
      if (part.find(u'′') != std::u16string_view::npos) return ins("″");
      if (part.find(u'°') != std::u16string_view::npos) return ins("′");
      return ins("°");
    }
  }
  markShowLine();
  show = show == Show::dms ? Show::dec : Show::dms;
  rebuild();
}

void SciCalcViewState::engKey(int step) {
  show = Show::dec;
  markShowLine();
  engShift = engShift ? *engShift + step : (step > 0 ? 0 : -1);
  rebuild();
}

void SciCalcViewState::toggle(Show form) {
  engShift.reset();
  markShowLine();
  show = show == form ? Show::dec : form;
  rebuild();
}

std::optional<double> SciCalcViewState::current() {
  std::string l = line();
  if (blank(l) || resultShown) return calc.ans;
  try {
    return calc.eval(sciCloseParens(l));
  } catch (const SciError &) {
    return std::nullopt;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

std::string SciCalcViewState::plainOut(double x) const {
  return replaceAll(minusToHyphen(sciFormat(x, ru_)), "·10^", "e");
}

void SciCalcViewState::setLine(std::string_view text) { controller.setText(text); }

void SciCalcViewState::resetView() {
  show = Show::dec;
  engShift.reset();
  resultLabel.reset();
  note.reset();
  showLine.reset();
}

void SciCalcViewState::tpl(std::string_view name, int n) {
  std::string t = std::string(name) + "(";
  for (int i = 0; i < n - 1; ++i) t += sep();
  t += ")";
  ins(t, n);
}

void SciCalcViewState::typed(std::string_view text, int selBase, int selExtent) {
  controller.text = base::toUtf16(text);
  controller.select(selBase, selExtent);
  resultShown = false;
  resetView();
  settleWord(false);
  rebuild();
}

// ---- calculation display ----

SciCalcViewState::Preview SciCalcViewState::tryEval(std::string_view text) {
  if (blank(text)) return {};
  try {
    return {std::nullopt, calc.eval(sciCloseParens(text), true)};
  } catch (const SciError &e) {
    return {e.message, std::nullopt};
  } catch (const std::exception &) {
    return {t().sciCannotParse(), std::nullopt};
  }
}

void SciCalcViewState::equals() {
  if (mode == Mode::pad) return padEquals(false);
  if (mode == Mode::base) return equalsBase();
  if (mode == Mode::eqn) return;
  std::string l = line();
  if (blank(l)) return;
  if (contains(l, "=")) return solve();
  resetView();
  std::string closed = sciCloseParens(l);
  double v;
  try {
    v = calc.eval(closed);
  } catch (const SciError &e) {
    note = sciMessageText(e.message, ru_);
    return rebuild();
  } catch (const std::exception &) {
    note = t().sciCannotParse();
    return rebuild();
  }
  calc.pushAns(v);
  std::string result = calc.pair ? pairText(*calc.pair) : fmt(v);
  addHist({closed, result, plainOut(v)});
  setLine(plainOut(v));
  resultShown = true;
  rebuild();
}

std::string SciCalcViewState::pairText(const SciPair &p) const {
  return p.name1 + " = " + fmt(p.value1) + ", " + p.name2 + " = " + fmt(p.value2);
}

void SciCalcViewState::addHist(Hist h) {
  hist.insert(hist.begin(), std::move(h));
  if (hist.size() > 30) hist.resize(30);
}

std::vector<SciFlag> SciCalcViewState::compFlags(bool withAns) const {
  std::vector<SciFlag> f;
  f.push_back({angleLabel(), SciInk::accent});
  if (shift) f.push_back({"SHIFT", SciInk::shift});
  if (alpha) f.push_back({"ALPHA", SciInk::alpha});
  if (hyp) f.push_back({"hyp", SciInk::accent});
  if (memOp) {
    SciFlag w{*memOp == "STO" ? t().sciStoPick() : t().sciRclPick(), SciInk::alpha};
    w.shrink = true;
    f.push_back(w);
  } else if (calc.var("M") != 0) {
    f.push_back({"M", SciInk::alpha});
  }
  if (withAns) {
    if (engShift) f.push_back({"ENG", SciInk::accent});
    if (calc.ans != 0 && !memOp) f.push_back({"Ans = " + fmt(calc.ans), SciInk::muted});
  }
  return f;
}

SciResultLine SciCalcViewState::formLine(double v, std::string_view prefix, bool finished) const {
  SciResultLine r;
  r.ink = finished ? SciInk::normal : SciInk::accent;
  r.size = 30;
  r.style = SciResultLine::Style::value;
  std::string p(prefix);
  auto small = [&](std::string text) {
    SciResultLine s;
    s.style = SciResultLine::Style::message;
    s.text = std::move(text);
    s.size = 15;
    s.ink = SciInk::muted;
    return s;
  };
  switch (show) {
    case Show::dec:
      if (engShift) {
        auto [k, m] = sciEngShift(*engShift, ru_, v);
        r.text = p + m + "×10" + sciSup(k);
      } else {
        r.text = p + fmt(v);
      }
      return r;
    case Show::frac: {
      auto f = sciFraction(v);
      if (!f) return small(t().sciNoFraction());
      if (f->den == 1) {
        r.text = p + std::to_string(f->num);
        return r;
      }
      r.style = SciResultLine::Style::fraction;
      r.text = p + (f->num < 0 ? "−" : "");
      r.natural = std::to_string(f->num < 0 ? -f->num : f->num) + "/" + std::to_string(f->den);
      return r;
    }
    case Show::dms: r.text = p + sciDms(ru_, v); return r;
    case Show::fact: {
      auto f = sciFactor(v);
      if (!f) return small(t().sciFactRange());
      r.text = p + sciFactorText(*f);
      return r;
    }
  }
  return r;
}

SciCompDisplay SciCalcViewState::display() {
  SciCompDisplay d;
  std::string l = line();
  Preview pv;
  bool hasEq = contains(l, "=");
  if (!hasEq) pv = tryEval(l);
  std::optional<double> v = resultShown ? std::optional<double>(calc.ans) : pv.value;
  d.flags = compFlags(true);
  if (v) d.copyText = minusToHyphen(fmt(*v));
  // The line above the input.
  if (resultShown || !sciNeedsNatural(l, ru_)) {
    if (!hist.empty()) {
      d.prevFromHistory = true;
      d.prevExpr = hist.front().expr;
      bool solved = startsWith(hist.front().result, "X =");
      d.prevTail = std::string("  ") + (solved ? "⇒" : "=") + " " + hist.front().result;
    }
  } else {
    d.prevExpr = l;
    d.prevSize = 17;
    d.prevInk = SciInk::normal;
  }
  d.prevHeight = compact ? 26 : 36;
  d.hint = ru_ ? "3,3/(4k7+10k)" : "3.3/(4k7+10k)";
  d.resultHeight = compact ? 32 : 40;
  d.formsHeight = compact ? 22 : 26;
  // The result line.
  SciResultLine &r = d.result;
  if (note) {
    r = {SciResultLine::Style::note, *note, "", SciInk::muted, 15};
  } else if (hasEq && !resultShown) {
    r = {SciResultLine::Style::solve, "SOLVE →", "", SciInk::muted, 18};
  } else if (pv.error && !blank(l) && !resultShown) {
    bool quiet = pv.error->size() >= std::string("по «=»").size() &&
                 pv.error->substr(pv.error->size() - std::string("по «=»").size()) == "по «=»";
    r = {SciResultLine::Style::message, sciMessageText(*pv.error, ru_), "", quiet ? SciInk::muted : SciInk::error, 15};
  } else if (!v) {
    r = {};
  } else if (calc.pair && !resultShown && show == Show::dec && !engShift) {
    r = {SciResultLine::Style::pair, pairText(*calc.pair), "", SciInk::accent, 22};
  } else {
    std::string prefix = resultLabel ? *resultLabel + " = " : "= ";
    r = formLine(*v, prefix, resultShown);
  }
  // Alternative forms.
  if (v) {
    std::string f = fmt(*v);
    std::string eng = sciEng(ru_, *v);
    if (eng != f) d.forms.push_back({ru_ ? "инж." : "eng", eng});
    bool prefixed = false;
    for (std::string_view c : {"p", "n", "u", "µ", "m", "k", "M", "G", "∥"})
      if (contains(l, c)) prefixed = true;
    if (*v > 1e-13 && *v < 1e13 && (prefixed || !sciIsInt(*v))) {
      auto e24 = sciNearest(sciE24(), *v);
      auto e96 = sciNearest(sciE96(), *v);
      if (e24) d.forms.push_back({"E24", sciEng(ru_, *e24)});
      if (e96 && e96 != e24) d.forms.push_back({"E96", sciEng(ru_, *e96)});
    }
    if (auto h = sciHex(*v)) d.forms.push_back({"hex", *h});
    if (auto b = sciBin(*v)) d.forms.push_back({"bin", *b});
  }
  return d;
}

SciHistoryPanel SciCalcViewState::history() const {
  SciHistoryPanel h;
  h.title = t().sciHistory();
  if (!hist.empty()) h.count = std::to_string(hist.size());
  h.open = histOpen;
  h.emptyHint = t().sciHistHint();
  h.padTop = compact ? 6 : 10;
  h.padBottom = compact ? 4 : 8;
  for (const auto &e : hist) h.rows.push_back({e.expr, startsWith(e.result, "X =") ? e.result : "= " + e.result});
  return h;
}

void SciCalcViewState::toggleHistory() {
  histOpen = !histOpen;
  rebuild();
  store.saveHistOpen(histOpen);
}

void SciCalcViewState::tapHistory(size_t i) {
  if (i < hist.size()) ins(hist[i].plain);
}

void SciCalcViewState::copy(std::string_view text) {
  clipboard = std::string(text);
  notice = t().sciCopied(text);
}

// ---- pad ----

std::string SciCalcViewState::lineText(const SciPadLine &ln) const {
  if (!ln.v) return ln.x ? *ln.x : "—";
  if (ln.p)
    return ln.p->name1 + " = " + pad.format(ln.p->value1, ru_) + ", " + ln.p->name2 + " = " +
           pad.format(ln.p->value2, ru_);
  if (ln.l) return *ln.l + " = " + pad.format(*ln.v, ru_);
  return "= " + pad.format(*ln.v, ru_);
}

std::optional<SciResultLine> SciCalcViewState::special(double value) const {
  SciResultLine r;
  r.style = SciResultLine::Style::value;
  r.size = 19;
  r.ink = SciInk::normal;
  if (engShift) {
    auto [k, m] = sciEngShift(*engShift, ru_, value);
    r.text = "= " + m + "×10" + sciSup(k);
    return r;
  }
  if (show == Show::dec) return std::nullopt;
  auto small = [&](std::string text) {
    SciResultLine s;
    s.style = SciResultLine::Style::message;
    s.text = std::move(text);
    s.size = 14;
    s.ink = SciInk::muted;
    return s;
  };
  switch (show) {
    case Show::frac: {
      auto f = sciFraction(value);
      if (!f) return small(t().sciNoFraction());
      if (f->den == 1) {
        r.text = "= " + std::to_string(f->num);
        return r;
      }
      r.style = SciResultLine::Style::fraction;
      r.text = std::string("= ") + (f->num < 0 ? "−" : "");
      r.natural = std::to_string(f->num < 0 ? -f->num : f->num) + "/" + std::to_string(f->den);
      return r;
    }
    case Show::dms: r.text = "= " + sciDms(ru_, value); return r;
    case Show::fact: {
      auto f = sciFactor(value);
      if (!f) return small(t().sciFactRange());
      r.text = "= " + sciFactorText(*f);
      return r;
    }
    case Show::dec: break;
  }
  return std::nullopt;
}

SciPadDisplay SciCalcViewState::padDisplay(bool wide) {
  SciPadDisplay d;
  std::string tx = line();
  Preview pv;
  bool hasEq = contains(tx, "=");
  if (!hasEq) pv = tryEval(tx);
  std::optional<double> sv = pv.value;
  if (!sv && selLine && *selLine < pad.lines.size()) sv = pad.lines[*selLine].v;
  if (!sv && !pad.lines.empty()) sv = pad.lines.back().v;
  // Flags.
  SciFlag ang{angleLabel(), SciInk::accent, t().sciDrgTip(), "DEG"};
  d.flags.push_back(ang);
  d.flags.push_back({pad.fseLabel(), SciInk::accent, t().sciFseTitle(), "FSE"});
  if (shift) d.flags.push_back({"SHIFT", SciInk::shift});
  if (alpha) d.flags.push_back({"ALPHA", SciInk::alpha});
  if (hyp) d.flags.push_back({"hyp", SciInk::accent});
  if (memOp) d.flags.push_back({*memOp == "STO" ? t().sciStoPick() : t().sciRclPick(), SciInk::alpha});
  else if (calc.var("M") != 0) d.flags.push_back({"M", SciInk::alpha});
  if (selLine) d.flags.push_back({std::to_string(*selLine + 1) + "/" + std::to_string(pad.lines.size()), SciInk::muted});
  if (sv) d.copyText = minusToHyphen(fmt(*sv));
  d.listHeight = wide ? 226 : padHeight;
  d.hint = ru_ ? "3,3/(4k7+10k)" : "3.3/(4k7+10k)";
  d.padHint = t().sciPadHint();
  d.showHint = pad.lines.empty();
  // The preview row of the input.
  SciResultLine &p = d.preview;
  if (note) {
    p = {SciResultLine::Style::note, *note, "", SciInk::muted, 14};
  } else if (hasEq) {
    p = {SciResultLine::Style::solve, "SOLVE →", "", SciInk::muted, 14};
  } else if (pv.error && !blank(tx)) {
    bool quiet = endsWith(base::toUtf16(*pv.error), u"по «=»");
    p = {SciResultLine::Style::message, sciMessageText(*pv.error, ru_), "", quiet ? SciInk::muted : SciInk::error, 14};
  } else if (!pv.value) {
    p = {};
  } else if (auto sp = special(*pv.value)) {
    p = *sp;
    if (p.style != SciResultLine::Style::message) p.ink = SciInk::accent;
  } else {
    p.style = calc.pair ? SciResultLine::Style::pair : SciResultLine::Style::value;
    p.ink = SciInk::accent;
    p.size = 19;
    p.text = calc.pair ? calc.pair->name1 + " = " + pad.format(calc.pair->value1, ru_) + ", " + calc.pair->name2 +
                             " = " + pad.format(calc.pair->value2, ru_)
                       : "= " + pad.format(*pv.value, ru_);
  }
  // The past lines.
  for (size_t i = 0; i < pad.lines.size(); ++i) {
    const auto &ln = pad.lines[i];
    SciPadRowView row;
    row.index = i;
    row.number = std::to_string(i + 1);
    row.expr = ln.e;
    row.selected = selLine && *selLine == i;
    row.hasValue = ln.v.has_value();
    if (row.selected) {
      row.answer = p;
    } else if (showLine && *showLine == i && tx.empty() && ln.v && special(*ln.v)) {
      row.answer = *special(*ln.v);
    } else if (ln.v) {
      row.answer = {SciResultLine::Style::value, lineText(ln), "", SciInk::normal, 19};
    } else {
      row.answer = {SciResultLine::Style::message, lineText(ln), "", SciInk::error, 14};
    }
    d.rows.push_back(std::move(row));
  }
  d.newSelected = !selLine;
  if (selLine) {
    d.newKept = newText.empty() ? t().sciPadNewLine() : newText;
    d.newKeptItalic = newText.empty();
  }
  return d;
}

void SciCalcViewState::padEquals(bool solveIt) {
  std::string tx = line();
  if (blank(tx)) return;
  resetView();
  if ((solveIt || contains(tx, "=")) && !sciHasX(tx)) {
    note = t().sciSolveNeedX();
    return rebuild();
  }
  std::optional<std::string> err;
  try {
    err = pad.enter(calc, tx, selLine, solveIt);
  } catch (const std::exception &) {
    err = t().sciCannotParse();
  }
  if (err) {
    note = sciMessageText(*err, ru_);
    return rebuild();
  }
  if (!selLine) setLine("");
  else setLine(pad.lines[*selLine].e);
  save();
  rebuild();
  scrollToSel();
}

void SciCalcViewState::padClearAll() {
  if (pad.lines.empty()) return rebuild();
  sheet = SciSheet::clearAsk;
  rebuild();
}

void SciCalcViewState::padClearAnswer(bool yes) {
  sheet = SciSheet::none;
  if (yes && shown) {
    pad.clear();
    selLine.reset();
    newText.clear();
    setLine("");
    resetView();
    save();
  }
  rebuild();
}

void SciCalcViewState::padDeleteLine(size_t i) {
  if (i >= pad.lines.size()) return;
  pad.remove(i);
  if (selLine) {
    if (i < pad.lines.size()) {
      selLine = i;
      setLine(pad.lines[i].e);
    } else {
      selLine.reset();
      setLine(newText);
    }
  }
  resetView();
  save();
  rebuild();
  scrollToSel();
}

void SciCalcViewState::selectLine(std::optional<size_t> i) {
  if (mode != Mode::pad) return;
  if (i && *i >= pad.lines.size()) return;
  if (!selLine && i) newText = line();
  selLine = i;
  resetView();
  resultShown = false;
  setLine(i ? pad.lines[*i].e : newText);
  rebuild();
  scrollToSel();
}

void SciCalcViewState::padMove(int d) {
  if (pad.lines.empty()) return rebuild();
  if (selLine) {
    long j = static_cast<long>(*selLine) + d;
    if (j < 0) return selectLine(0);
    if (j >= static_cast<long>(pad.lines.size())) return selectLine(std::nullopt);
    return selectLine(static_cast<size_t>(j));
  }
  if (d < 0) return selectLine(pad.lines.size() - 1);
  rebuild();
}

void SciCalcViewState::markShowLine() {
  if (mode != Mode::pad || !controller.text.empty()) return;
  if (selLine) showLine = selLine;
  else if (!pad.lines.empty()) showLine = pad.lines.size() - 1;
  else showLine.reset();
}

void SciCalcViewState::insertAnswer(double x) {
  std::string s = plainOut(x);
  if (x < 0) s = "(" + s + ")";
  ins(s);
}

void SciCalcViewState::tapPadLine(size_t i) {
  if (!(selLine && *selLine == i)) selectLine(i);
}

void SciCalcViewState::tapPadAnswer(size_t i) {
  if (i < pad.lines.size() && pad.lines[i].v) insertAnswer(*pad.lines[i].v);
}

void SciCalcViewState::lineMenu(size_t i) {
  if (i >= pad.lines.size()) return;
  menuLine_ = i;
  sheet = SciSheet::lineMenu;
  rebuild();
}

std::vector<SciLineMenuEntry> SciCalcViewState::lineMenuEntries() const {
  std::vector<SciLineMenuEntry> out;
  if (!menuLine_ || *menuLine_ >= pad.lines.size()) return out;
  bool hasV = pad.lines[*menuLine_].v.has_value();
  if (hasV) out.push_back({SciLineAction::insertAnswer, t().sciPadInsertAnswer()});
  out.push_back({SciLineAction::insertExpr, t().sciPadInsertExpr()});
  out.push_back({SciLineAction::edit, t().sciPadEdit()});
  if (hasV) out.push_back({SciLineAction::copy, t().sciCopy()});
  out.push_back({SciLineAction::remove, t().sciPadDelete(), true});
  return out;
}

void SciCalcViewState::lineMenuPick(SciLineAction a) {
  sheet = SciSheet::none;
  if (!menuLine_ || *menuLine_ >= pad.lines.size()) return rebuild();
  size_t i = *menuLine_;
  const auto ln = pad.lines[i];
  switch (a) {
    case SciLineAction::insertAnswer:
      if (ln.v) insertAnswer(*ln.v);
      break;
    case SciLineAction::insertExpr: ins("(" + ln.e + ")"); break;
    case SciLineAction::edit: selectLine(i); break;
    case SciLineAction::copy:
      if (ln.v) copy(minusToHyphen(fmt(*ln.v)));
      break;
    case SciLineAction::remove: padDeleteLine(i); break;
  }
  rebuild();
}

void SciCalcViewState::fseSheet() {
  sheet = SciSheet::fse;
  rebuild();
}

void SciCalcViewState::setFse(SciFse f) {
  pad.fse = f;
  rebuild();
  save();
}

void SciCalcViewState::setDigits(int n) {
  pad.digits(n);
  rebuild();
  save();
}

std::vector<std::pair<std::string, int>> SciCalcViewState::fseDigitChips() const {
  std::vector<std::pair<std::string, int>> out;
  switch (pad.fse) {
    case SciFse::float_:
      for (int i = 1; i <= 12; ++i) out.push_back({std::to_string(i), i});
      break;
    case SciFse::fix:
    case SciFse::sci:
      for (int i = 0; i <= 9; ++i) out.push_back({i == 0 && pad.fse == SciFse::sci ? "0 (10)" : std::to_string(i), i});
      break;
    case SciFse::eng: break;
  }
  return out;
}

std::vector<std::string> SciCalcViewState::fseSample() const {
  return {"π = " + pad.format(3.141592653589793, ru_), "12345 = " + pad.format(12345, ru_),
          "1/3 = " + pad.format(1.0 / 3.0, ru_)};
}

// ---- base ----

SciCalcViewState::Preview SciCalcViewState::tryBase(std::string_view text) {
  if (blank(text)) return {};
  try {
    return {std::nullopt, static_cast<double>(baseCalc.valueOf(baseCalc.eval(sciCloseParens(text))))};
  } catch (const SciError &e) {
    return {e.message, std::nullopt};
  } catch (const std::exception &) {
    return {t().sciCannotParse(), std::nullopt};
  }
}

namespace {

// The base evaluator's patterns exceed what a double holds; keep them exact.
struct BaseValue {
  bool has = false;
  uint64_t v = 0;
  std::optional<std::string> error;
};

BaseValue evalBase(SciBaseCalc &bc, std::string_view text, const L10n &t) {
  BaseValue r;
  if (blank(text)) return r;
  try {
    r.v = bc.eval(sciCloseParens(text));
    r.has = true;
  } catch (const SciError &e) {
    r.error = e.message;
  } catch (const std::exception &) {
    r.error = t.sciCannotParse();
  }
  return r;
}

}  // namespace

SciBaseDisplay SciCalcViewState::baseDisplay() {
  SciBaseDisplay d;
  BaseValue bv;
  std::string tx = line();
  if (resultShown) {
    bv.has = true;
    bv.v = baseCalc.ans;
  } else {
    bv = evalBase(baseCalc, tx, t());
  }
  d.flags.push_back({sciBaseLabel(baseCalc.base), SciInk::accent});
  d.flags.push_back({std::to_string(baseCalc.bits) + " bit", SciInk::muted});
  d.flags.push_back({baseCalc.signed_ ? t().sciSigned() : t().sciUnsigned(), SciInk::muted});
  if (baseCalc.overflow && bv.has) d.flags.push_back({t().sciOverflow(), SciInk::error});
  if (bv.has) d.copyText = noBlanksMinus(baseCalc.format(bv.v, baseCalc.base));
  switch (baseCalc.base) {
    case SciBase::dec: d.hint = "255 AND 15"; break;
    case SciBase::hex: d.hint = "FF AND 0F"; break;
    case SciBase::bin: d.hint = "1010 << 2"; break;
    case SciBase::oct: d.hint = "17 + 1"; break;
  }
  d.messageHeight = compact ? 14 : 20;
  if (note) {
    d.message = *note;
    d.messageInk = SciInk::muted;
  } else if (bv.error && !blank(tx)) {
    d.message = *bv.error;
    d.messageInk = SciInk::error;
  }
  const SciBase order[] = {SciBase::dec, SciBase::hex, SciBase::bin, SciBase::oct};
  for (int i = 0; i < 4; ++i) {
    auto &ln = d.lines[i];
    ln.label = sciBaseLabel(order[i]);
    ln.current = order[i] == baseCalc.base;
    ln.text = bv.has ? baseCalc.format(bv.v, order[i]) : "";
    ln.size = ln.current ? 17 : 14;
    ln.ink = ln.current && !resultShown ? SciInk::accent : SciInk::normal;
  }
  return d;
}

namespace {
template <class F>
void changeBase(SciCalcViewState &s, F apply) {
  BaseValue bv;
  if (s.resultShown) {
    bv.has = true;
    bv.v = s.baseCalc.ans;
  } else {
    bv = evalBase(s.baseCalc, s.line(), s.t());
  }
  apply();
  if (bv.has && !blank(s.line())) {
    uint64_t v = s.baseCalc.wrap(static_cast<__int128>(bv.v));
    s.baseCalc.ans = v;
    s.setLine(noBlanksMinus(s.baseCalc.format(v, s.baseCalc.base)));
    s.resultShown = true;
  }
}
}  // namespace

void SciCalcViewState::setBase(SciBase b) {
  changeBase(*this, [&] { baseCalc.base = b; });
  rebuild();
}

void SciCalcViewState::setBits(int bits) {
  changeBase(*this, [&] { baseCalc.bits = bits; });
  rebuild();
}

void SciCalcViewState::setSigned(bool s) {
  changeBase(*this, [&] { baseCalc.signed_ = s; });
  rebuild();
}

void SciCalcViewState::equalsBase() {
  settleWord(true);
  std::string tx = line();
  if (blank(tx)) return;
  resetView();
  std::string closed = sciCloseParens(tx);
  uint64_t v;
  try {
    v = baseCalc.eval(closed);
  } catch (const SciError &e) {
    note = e.message;
    return rebuild();
  } catch (const std::exception &) {
    note = t().sciCannotParse();
    return rebuild();
  }
  baseCalc.ans = v;
  std::string label = sciBaseLabel(baseCalc.base);
  std::string s = noBlanksMinus(baseCalc.format(v, baseCalc.base));
  addHist({closed + " [" + label + "·" + std::to_string(baseCalc.bits) + "]",
           baseCalc.format(v, baseCalc.base) + " " + label, s});
  setLine(s);
  resultShown = true;
  rebuild();
}

// ---- equations ----

SciEqnPanel SciCalcViewState::eqnPanel() {
  SciEqnPanel p;
  p.chips = {t().sciEqQuad(), t().sciEqCubic(), t().sciEqLin2(), t().sciEqLin3()};
  p.type = std::clamp(eqnType, 0, 3);
  static const int counts[] = {3, 4, 6, 12};
  static const int perRow[] = {3, 4, 3, 4};
  static const std::vector<std::vector<std::string>> labels = {
      {"a", "b", "c"},
      {"a", "b", "c", "d"},
      {"a₁", "b₁", "c₁", "a₂", "b₂", "c₂"},
      {"a₁", "b₁", "c₁", "d₁", "a₂", "b₂", "c₂", "d₂", "a₃", "b₃", "c₃", "d₃"}};
  static const std::vector<std::vector<std::string>> templates = {
      {"ax² + bx + c = 0"},
      {"ax³ + bx² + cx + d = 0"},
      {"a₁x + b₁y = c₁", "a₂x + b₂y = c₂"},
      {"a₁x + b₁y + c₁z = d₁", "a₂x + b₂y + c₂z = d₂", "a₃x + b₃y + c₃z = d₃"}};
  int n = counts[p.type];
  p.perRow = perRow[p.type];
  p.templateLines = templates[p.type];
  p.hint = t().sciEqHint();
  p.header = p.type < 2 ? t().sciEqRoots() : t().sciEqSolution();
  std::vector<double> vals;
  bool all = true;
  // All fields are previewed for one frame: together they stay within one preview.
  SciCalc::Batch batch(calc, true);
  for (int k = 0; k < n; ++k) {
    SciEqnField f;
    f.label = labels[p.type][k];
    f.text = coef[k].utf8();
    std::string tx = trim(f.text);
    if (tx.empty()) {
      all = false;
    } else {
      try {
        vals.push_back(calc.eval(sciCloseParens(tx), true));
      } catch (const std::exception &) {
        f.bad = true;
        all = false;
      }
    }
    p.fields.push_back(std::move(f));
  }
  if (!all) {
    p.message = t().sciEqBad();
    return p;
  }
  try {
    if (p.type < 2) {
      auto roots = p.type == 0 ? sciQuadratic(vals[0], vals[1], vals[2]) : sciCubic(vals[0], vals[1], vals[2], vals[3]);
      static const char *subs[] = {"₁", "₂", "₃"};
      for (size_t k = 0; k < roots.size() && k < 3; ++k)
        p.results.push_back({std::string("x") + subs[k], roots[k].format(ru_)});
    } else {
      int m = p.type == 2 ? 2 : 3;
      std::vector<std::vector<double>> rows;
      std::vector<double> rhs;
      for (int k = 0; k < m; ++k) {
        rows.emplace_back(vals.begin() + k * (m + 1), vals.begin() + k * (m + 1) + m);
        rhs.push_back(vals[k * (m + 1) + m]);
      }
      auto sol = sciLinear(rows, rhs);
      if (!sol) {
        p.message = t().sciEqNone();
      } else {
        static const char *names[] = {"x", "y", "z"};
        for (size_t k = 0; k < sol->size() && k < 3; ++k) p.results.push_back({names[k], fmt((*sol)[k])});
      }
    }
  } catch (const SciError &e) {
    p.results.clear();
    p.message = sciMessageText(e.message, ru_);
  }
  return p;
}

void SciCalcViewState::setEqnType(int type) {
  eqnType = std::clamp(type, 0, 3);
  rebuild();
}

void SciCalcViewState::setCoef(size_t k, std::string_view text) {
  if (k >= coef.size()) return;
  coef[k].setText(text);
  rebuild();
}

void SciCalcViewState::solve() {
  if (mode == Mode::pad) return padEquals(true);
  std::string tx = sciCloseParens(line());
  resetView();
  if (!sciHasX(tx)) {
    note = t().sciSolveNeedX();
    return rebuild();
  }
  try {
    double r = calc.solve(tx, calc.var("X"));
    calc.vars["X"] = r;
    calc.pushAns(r);
    addHist({tx, "X = " + fmt(r), plainOut(r)});
    setLine(plainOut(r));
    resultLabel = "X";
    resultShown = true;
  } catch (const SciError &e) {
    note = sciMessageText(e.message, ru_);
  } catch (const std::exception &) {
    note = t().sciCannotParse();
  }
  rebuild();
}

// ---- constants, conversions, angles, variables, memory ----

std::string SciCalcViewState::unitEn(std::string_view ru) {
  std::string s(ru);
  static const std::pair<const char *, const char *> reps[] = {
      {"м/с²", "m/s²"}, {"м/с", "m/s"},   {"Кл", "C"},         {"Дж·с", "J·s"}, {"Дж/(моль·К)", "J/(mol·K)"},
      {"Дж/К", "J/K"},  {"1/моль", "1/mol"}, {"Ф/м", "F/m"}, {"Гн/м", "H/m"}, {"Вт/(м²·К⁴)", "W/(m²·K⁴)"}};
  for (const auto &[f, t] : reps) s = replaceAll(s, f, t);
  return s;
}

void SciCalcViewState::constSheet() {
  sheet = SciSheet::constants;
  rebuild();
}

void SciCalcViewState::convSheet() {
  auto v = current();
  if (!v) {
    note = t().sciConvNeedValue();
    return rebuild();
  }
  sheetValue_ = *v;
  sheet = SciSheet::conv;
  rebuild();
}

void SciCalcViewState::drgSheet() {
  std::u16string &T = controller.text;
  int s = controller.start(), e = controller.end();
  drg_ = {};
  std::optional<std::string> source;
  if (s != e) {
    source = base::toUtf8(T.substr(s, e - s));
    drg_ = {true, s, e, {}};
  } else {
    std::string before = narrow(std::u16string_view(T).substr(0, s));
    static const std::regex num(R"([0-9]+([.,][0-9]*)?(e-?[0-9]+)?$)");
    std::smatch m;
    if (std::regex_search(before, m, num)) {
      int from = static_cast<int>(m.position(0));
      source = base::toUtf8(T.substr(from, s - from));
      drg_ = {true, from, s, {}};
    }
  }
  std::optional<double> v;
  if (source) v = tryEval(*source).value;
  else if (blank(line())) v = calc.ans;
  if (!v) {
    note = t().sciConvNeedValue();
    return rebuild();
  }
  sheetValue_ = *v;
  std::vector<std::pair<AngleMode, AngleMode>> pairs = {
      {AngleMode::deg, AngleMode::rad},  {AngleMode::deg, AngleMode::grad}, {AngleMode::rad, AngleMode::deg},
      {AngleMode::rad, AngleMode::grad}, {AngleMode::grad, AngleMode::deg}, {AngleMode::grad, AngleMode::rad}};
  std::stable_partition(pairs.begin(), pairs.end(), [&](const auto &p) { return p.second == calc.angle; });
  drg_.pairs = pairs;
  sheet = SciSheet::drg;
  rebuild();
}

SciSheetHead SciCalcViewState::sheetHead() const {
  switch (sheet) {
    case SciSheet::constants: return {t().sciConst(), t().sciConstNote()};
    case SciSheet::conv: return {t().sciConv(), t().sciConvNote()};
    case SciSheet::drg: return {t().sciDrgTitle(), t().sciDrgNote()};
    case SciSheet::fse: return {t().sciFseTitle(), t().sciFseNote()};
    case SciSheet::clearAsk: return {t().sciPadClearAsk(), t().sciPadClearNote(static_cast<int64_t>(pad.lines.size()))};
    case SciSheet::help: return {t().sciHelp(), t().sciHelpNote()};
    case SciSheet::lineMenu:
      if (menuLine_ && *menuLine_ < pad.lines.size())
        return {pad.lines[*menuLine_].e, lineText(pad.lines[*menuLine_])};
      return {};
    case SciSheet::none: return {};
  }
  return {};
}

std::vector<SciSheetRow> SciCalcViewState::sheetRows() const {
  std::vector<SciSheetRow> out;
  switch (sheet) {
    case SciSheet::constants:
      for (const auto &c : kConsts) {
        std::string value = replaceAll(fmt(c.value), "·10^", "·10");
        out.push_back({c.sym, ru_ ? c.ru : c.en, value + " " + (ru_ ? std::string(c.unit) : unitEn(c.unit))});
      }
      break;
    case SciSheet::conv:
      for (const auto &cv : kSciConvs) {
        std::string f = sciConvUnit(cv.from, ru_), t = sciConvUnit(cv.to, ru_);
        SciSheetRow row{"", f + " → " + t, "—", false};
        try {
          double r = cv.convert(sheetValue_);
          if (std::isfinite(r)) {
            row.subtitle = fmt(sheetValue_) + " " + f + " = " + fmt(r) + " " + t;
            row.enabled = true;
          }
        } catch (const SciError &) {
        }
        out.push_back(row);
      }
      break;
    case SciSheet::drg:
      for (const auto &[a, b] : drg_.pairs) {
        double r = sciAngleConvert(a, b, sheetValue_);
        out.push_back({"", std::string(angleLabelOf(a)) + " → " + angleLabelOf(b), fmt(sheetValue_) + " → " + fmt(r)});
      }
      break;
    default: break;
  }
  return out;
}

void SciCalcViewState::sheetPick(size_t row) {
  SciSheet was = sheet;
  sheet = SciSheet::none;
  switch (was) {
    case SciSheet::constants:
      if (row < std::size(kConsts)) return ins("(" + fmt(kConsts[row].value) + ")");
      break;
    case SciSheet::conv: {
      if (row >= kSciConvs.size()) break;
      const auto &cv = kSciConvs[row];
      double r;
      try {
        r = cv.convert(sheetValue_);
      } catch (const SciError &) {
        break;
      }
      if (!std::isfinite(r)) break;
      calc.pushAns(r);
      std::string f = sciConvUnit(cv.from, ru_), t = sciConvUnit(cv.to, ru_);
      std::string E = fmt(sheetValue_) + " " + f + " → " + t;
      if (mode == Mode::pad) {
        SciPadLine ln;
        ln.e = E;
        ln.v = r;
        pad.add(ln);
        setLine("");
        selLine.reset();
        resetView();
        save();
        rebuild();
        return scrollToSel();
      }
      addHist({E, fmt(r) + " " + t, plainOut(r)});
      resetView();
      setLine(plainOut(r));
      resultShown = true;
      break;
    }
    case SciSheet::drg: {
      if (row >= drg_.pairs.size()) break;
      double r = sciAngleConvert(drg_.pairs[row].first, drg_.pairs[row].second, sheetValue_);
      std::string p = plainOut(r);
      if (r < 0) p = "(" + p + ")";
      if (!drg_.hasSource) return ins(p);
      resetView();
      auto u = base::toUtf16(p);
      int from = std::min(drg_.from, controller.len()), to = std::min(drg_.to, controller.len());
      controller.text.replace(from, to - from, u);
      int at = from + static_cast<int>(u.size());
      controller.select(at, at);
      break;
    }
    default: break;
  }
  rebuild();
}

void SciCalcViewState::closeSheet() {
  sheet = SciSheet::none;
  rebuild();
}

void SciCalcViewState::var(std::string_view name) {
  auto op = memOp;
  memOp.reset();
  alpha = false;
  std::string nm(name);
  if (op && *op == "STO") {
    auto v = current();
    if (!v) {
      note = t().sciConvNeedValue();
      return rebuild();
    }
    std::string l = line();
    if (!blank(l) && !resultShown) equals();
    calc.vars[nm] = *v;
    note = t().sciStored(nm, fmt(*v));
    return rebuild();
  }
  if (op && *op == "RCL") return ins(plainOut(calc.var(nm)));
  if (!resultShown) {
    int caret = controller.valid() ? controller.start() : controller.len();
    if (caret > 0) {
      char16_t c = controller.text[caret - 1];
      if ((c >= u'0' && c <= u'9') || c == u'.' || c == u',') return ins("·" + nm);
    }
  }
  ins(nm);
}

void SciCalcViewState::memAdd(int sign) {
  auto v = current();
  if (!v) return equals();
  std::string l = line();
  if (!blank(l) && !resultShown) equals();
  calc.vars["M"] = calc.var("M") + sign * *v;
  note = t().sciStored("M", fmt(calc.var("M")));
  rebuild();
}

// ---- help ----

void SciCalcViewState::useExample(const SciHelpEx &ex) {
  shift = alpha = false;
  memOp.reset();
  resetView();
  resultShown = false;
  sheet = SciSheet::none;
  if (ex.kind == SciHelpKind::eqn) {
    mode = Mode::eqn;
    eqnType = std::clamp(ex.n, 0, 3);
    for (size_t k = 0; k < coef.size(); ++k) {
      coef[k].text = k < ex.coef.size() ? base::toUtf16(ru_ ? ex.coef[k] : sciHelpLocal(ex.coef[k], false)) : u"";
      coef[k].base = coef[k].extent = -1;
    }
  } else {
    if (ex.kind == SciHelpKind::base) {
      mode = Mode::base;
      baseCalc.base = ex.base;
      baseCalc.bits = ex.bits;
      baseCalc.signed_ = ex.signed_;
    } else if (mode == Mode::base || mode == Mode::eqn) {
      mode = Mode::comp;
    }
    if (mode == Mode::pad && selLine) {
      selLine.reset();
      newText.clear();
    }
    setLine(sciHelpLocal(ex.expr, ru_));
  }
  store.saveMode(sci_calc_view::modeName(mode));
  rebuild();
  if (mode == Mode::pad) scrollToSel();
  if (mode != Mode::eqn) ++focusRequests;
}

// ---- keypad ----

std::string SciCalcViewState::angleLabel() const { return angleLabelOf(calc.angle); }

SciKeypadCtx SciCalcViewState::keypadCtx(bool wide) const {
  SciKeypadCtx c;
  c.mode = mode;
  c.wide = wide;
  c.ru = ru_;
  c.angleLabel = angleLabel();
  c.hyp = hyp;
  c.radix = sciBaseRadix(baseCalc.base);
  return c;
}

SciKeyFace SciCalcViewState::keyFace(const K &k, bool wide) const {
  SciKeyState s;
  s.wide = wide;
  s.dark = dark;
  s.compact = compact && !wide;
  s.shift = shift;
  s.alpha = alpha;
  s.hyp = hyp;
  s.angleNotDeg = calc.angle != AngleMode::deg;
  s.fseNotFloat = pad.fse != SciFse::float_;
  s.memWaiting = memOp.has_value();
  return sciKeyFace(k, s);
}

std::optional<std::string> SciCalcViewState::keyTip(const K &k, bool shifted) const {
  bool baseMode = mode == Mode::base;
  auto lineFor = [&](const std::string &label, const std::string &sent) -> std::optional<std::string> {
    const SciHelpItem *item = sciHelpFor(sent, baseMode);
    if (!item) return std::nullopt;
    return label + " — " + sciHelpLocal(item->brief(ru_), ru_);
  };
  std::vector<std::string> lines;
  if (shifted && k.hasShift()) {
    if (auto l = lineFor(*k.shiftLabel, *k.shiftKey)) lines.push_back(*l);
  } else {
    if (auto l = lineFor(k.label, k.key)) lines.push_back(*l);
    if (k.hasShift())
      if (auto l = lineFor("SHIFT " + *k.shiftLabel, *k.shiftKey)) lines.push_back(*l);
  }
  if (lines.empty()) return std::nullopt;
  std::string out = lines[0];
  for (size_t i = 1; i < lines.size(); ++i) out += "\n" + lines[i];
  return out;
}

SciChipsRow SciCalcViewState::chips(bool wide) const {
  SciChipsRow r;
  bool vars = alpha || memOp.has_value();
  if (wide || !vars) r.prefixes = sciPrefixChips(ru_);
  if (wide || vars) {
    for (const char *n : {"A", "B", "C", "D", "E", "F", "X", "Y", "M"})
      r.variables.push_back({n, std::string(n) + " = " + fmt(calc.var(n)), true});
  }
  return r;
}
