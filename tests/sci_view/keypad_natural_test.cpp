// Keypad data, key faces and tips, the fitting of the keypad, and the natural display.
#include <gtest/gtest.h>

#include "base/prefs.h"
#include "base/utf.h"
#include "sci/view/sci_calc_view.h"

namespace {

using sci_calc_view::Kind;
using sci_calc_view::Mode;

std::vector<std::string> labels(const KeyRow &row) {
  std::vector<std::string> out;
  for (auto &k : row) out.push_back(k.label);
  return out;
}

const K *find(const KeyRows &rows, const std::string &sent) {
  for (auto &r : rows)
    for (auto &k : r)
      if (k.key == sent) return &k;
  return nullptr;
}

TEST(SciKeypad, RowsPerModeAndLayout) {
  SciKeypadCtx c;
  EXPECT_EQ(sciFnRows(c).size(), 7u);
  EXPECT_EQ(sciDigitRows(c).size(), 4u);
  c.mode = Mode::pad;
  EXPECT_EQ(sciFnRows(c).size(), 8u);
  EXPECT_EQ(labels(sciFnRows(c)[1]), (std::vector<std::string>{"DEG", "CONST", "FSE", "DEL стр", "↵"}));
  c.mode = Mode::base;
  EXPECT_EQ(sciFnRows(c).size(), 4u);
  EXPECT_EQ(sciFnRows(c)[3][0].flex, 3);
  EXPECT_EQ(sciDigitRows(c)[3][0].flex, 3);
  EXPECT_EQ(sciDigitRows(c)[3][1].flex, 2);
  // Wide: no SHIFT or ALPHA, every function has its own key, a fifth digit row.
  c.mode = Mode::comp;
  c.wide = true;
  auto fn = sciFnRows(c);
  EXPECT_EQ(fn.size(), 6u);
  EXPECT_FALSE(find(fn, "SHIFT"));
  EXPECT_FALSE(find(fn, "ALPHA"));
  for (auto &r : fn) EXPECT_EQ(r.size(), 10u);
  auto dig = sciDigitRows(c);
  EXPECT_EQ(dig.size(), 5u);
  EXPECT_EQ(labels(dig[4]), (std::vector<std::string>{"∥", "mod", "%", "(", ")"}));
  EXPECT_EQ(dig[4][1].kind, Kind::op);
  for (auto &r : dig)
    for (auto &k : r) EXPECT_FALSE(k.hasShift()) << k.label;
  c.mode = Mode::pad;
  EXPECT_EQ(sciFnRows(c).size(), 7u);
  EXPECT_EQ(sciFnRows(c)[0][3].flex, 2);
  EXPECT_EQ(sciFnShare(Mode::base), 12);
  EXPECT_EQ(sciDigitRowHeight(Mode::comp, true, 1, 6, 5), 6 * 45.0 / 5 - 5);
}

TEST(SciKeypad, LabelsFollowLanguageAndLayers) {
  SciKeypadCtx c;
  c.ru = true;
  auto dig = sciDigitRows(c);
  EXPECT_EQ(dig[3][1].label, ",");
  EXPECT_EQ(dig[3][1].key, ".");
  EXPECT_EQ(dig[2][4].label, "−");
  EXPECT_EQ(dig[2][4].key, "-");
  auto fnRu = sciFnRows(c);
  EXPECT_EQ(find(fnRu, "sep")->label, ";");
  c.ru = false;
  EXPECT_EQ(sciDigitRows(c)[3][1].label, ".");
  auto fnEn = sciFnRows(c);
  EXPECT_EQ(find(fnEn, "sep")->label, ",");
  c.hyp = true;
  EXPECT_EQ(labels(sciFnRows(c)[4]),
            (std::vector<std::string>{"sinh", "cosh", "tanh", "sinh⁻¹", "cosh⁻¹", "tanh⁻¹"}));
  EXPECT_EQ(sciFnRows(c)[4][3].key, "asin");
  c.angleLabel = "GRAD";
  auto fnGrad = sciFnRows(c);
  EXPECT_EQ(find(fnGrad, "DEG")->label, "GRAD");
  const K *solve = find(fnGrad, "SOLVE");
  EXPECT_EQ(solve->shiftKey, "eq");
  EXPECT_EQ(solve->shiftLabel, "=");
}

TEST(SciKeypad, Faces) {
  base::MemoryPrefStore prefs;
  SciCalcViewState s(true, &prefs);
  auto fn = s.fnRows(false);
  const K &solve = *find(fn, "SOLVE");
  auto f = s.keyFace(solve, false);
  EXPECT_EQ(f.text, "SOLVE");
  EXPECT_EQ(f.legend, "=");
  EXPECT_EQ(f.size, 12);
  s.key("SHIFT");
  f = s.keyFace(solve, false);
  EXPECT_EQ(f.text, "=");
  EXPECT_FALSE(f.legend);
  EXPECT_TRUE(f.shifted);
  auto dig = s.digitRows(false);
  const K &seven = *find(dig, "7");
  EXPECT_FALSE(s.keyFace(seven, false).shifted);
  EXPECT_EQ(s.keyFace(seven, false).size, 22);
  EXPECT_EQ(s.keyFace(seven, true).size, 24);
  EXPECT_EQ(s.keyFace(*find(fn, "ln"), false).size, 14);  // two Latin letters
  EXPECT_EQ(s.keyFace(*find(fn, "("), false).size, 17);
  s.key("SHIFT");
  s.key("hyp");
  auto fn2 = s.fnRows(false);
  EXPECT_EQ(s.keyFace(*find(fn2, "hyp"), false).fill, SciKeyFill::modeActive);
  EXPECT_EQ(s.keyFace(*find(fn2, "DEG"), false).fill, SciKeyFill::modeInactive);
  s.key("STO");
  EXPECT_TRUE(s.keyFace(*find(fn2, "STO"), false).memWaiting);
}

TEST(SciKeypad, Tips) {
  base::MemoryPrefStore prefs;
  SciCalcViewState ru(true, &prefs);
  auto ruFn = ru.fnRows(false);
  const K &sin = *find(ruFn, "sin");
  EXPECT_EQ(ru.keyTip(sin, false), "sin — Синус, косинус, тангенс угла в текущих единицах (DEG, RAD, GRAD).");
  const K &nCr = *find(ruFn, "nCr");
  auto tip = ru.keyTip(nCr, false);
  ASSERT_TRUE(tip);
  EXPECT_NE(tip->find("\nSHIFT nPr — "), std::string::npos);
  EXPECT_EQ(ru.keyTip(nCr, true)->rfind("nPr — ", 0), 0u);
  const K &sep = *find(ruFn, "sep");
  EXPECT_TRUE(ru.keyTip(sep, false));
  SciCalcViewState en(false, &prefs);
  auto enDig = en.digitRows(false);
  const K &dot = *find(enDig, ".");
  auto dotTip = en.keyTip(dot, false);
  ASSERT_TRUE(dotTip);
  EXPECT_EQ(dotTip->rfind(". — Digits and the decimal point.", 0), 0u);
  // The base-N entries win in base mode.
  en.selectMode(Mode::base);
  auto baseFn = en.fnRows(false);
  const K &ans = *find(baseFn, "Ans");
  // Tips are in the language's notation: ";" reads ",".
  EXPECT_EQ(en.keyTip(ans, false), "Ans — The last answer of this mode, in an expression it is the word ans.");
}

TEST(SciKeypad, Chips) {
  base::MemoryPrefStore prefs;
  SciCalcViewState s(false, &prefs);
  auto narrow = s.chips(false);
  EXPECT_EQ(narrow.prefixes.size(), 9u);
  EXPECT_TRUE(narrow.variables.empty());
  EXPECT_EQ(narrow.prefixes[4].tip, "kilo · 10³ (4k7 = 4700)");
  auto wide = s.chips(true);
  EXPECT_EQ(wide.prefixes.size(), 9u);
  EXPECT_EQ(wide.variables.size(), 9u);
  s.key("ALPHA");
  auto alpha = s.chips(false);
  EXPECT_TRUE(alpha.prefixes.empty());
  EXPECT_EQ(alpha.variables[8].tip, "M = 0");
  s.var("A");
  EXPECT_FALSE(s.alpha);
}

TEST(SciKeypad, Fitting) {
  SciFitIn in;
  in.mode = Mode::comp;
  in.maxHeight = 900;
  in.columnHeight = 800;
  in.keypadHeight = 11 * 41.0 + 4;
  in.columnWidth = 400;
  auto out = sciFitKeypad(in);
  EXPECT_EQ(out.scale, 1.0);
  EXPECT_FALSE(out.compact);
  EXPECT_FALSE(out.changed);
  // A low host shrinks the keys, compact below 0.8, never below 0.6.
  in.maxHeight = 620;
  out = sciFitKeypad(in);
  EXPECT_TRUE(out.changed);
  EXPECT_LT(out.scale, 1.0);
  in.maxHeight = 200;
  out = sciFitKeypad(in);
  EXPECT_EQ(out.scale, 0.6);
  EXPECT_TRUE(out.compact);
  // Pad mode keeps a pad list of at least 110.
  in.mode = Mode::pad;
  in.nF = 8;
  out = sciFitKeypad(in);
  EXPECT_EQ(out.padHeight, 110);
  EXPECT_EQ(out.scale, 0.6);
  // Wide, equation mode and an unbounded host measure nothing.
  in.columnWidth = 700;
  EXPECT_FALSE(sciFitKeypad(in).changed);
  in.columnWidth = 400;
  in.mode = Mode::eqn;
  EXPECT_FALSE(sciFitKeypad(in).changed);
  base::MemoryPrefStore prefs;
  SciCalcViewState free(true, &prefs);
  free.measure(800, 400, 300);
  EXPECT_EQ(free.scale, 1.0);
  SciCalcViewState low(true, &prefs, 300.0);
  low.measure(800, 400, 450);
  EXPECT_EQ(low.scale, 0.6);
  EXPECT_TRUE(low.compact);
  // The narrow pad keypad counts 12 rows against 11.
  EXPECT_EQ(low.fnRows(false).size() + low.digitRows(false).size(), 11u);
  low.selectMode(Mode::pad);
  EXPECT_EQ(low.fnRows(false).size() + low.digitRows(false).size(), 12u);
}

// ---- natural display ----

struct NatCase {
  const char *text;
  bool comma;
  const char *dump;
};

TEST(SciNatural, Layouts) {
  const NatCase cases[] = {
      {"1/2", true, "frac{1|2}"},
      {"(1+2)/(3+4)", true, "frac{1+2|3+4}"},
      {"1/2/3", true, "frac{frac{1|2}|3}"},
      {"2^10", true, "2sup{10}"},
      {"2^(3+1)", true, "2sup{3+1}"},
      {"1/2^3", true, "frac{1|(2)sup{3}}"},
      {"2^3/4", true, "frac{2sup{3}|4}"},
      // An exponent's own exponent is raised a level higher, as the engine reads 2^3^2 = 2^9;
      // postfix marks stay in the exponent (2^3! = 2^6, 2^3² = 2^9).
      {"2^3^2", true, "2sup{3sup{2}}"},
      {"2^0.5^2", true, "2sup{0.5sup{2}}"},
      {"2^3^2^2", true, "2sup{3sup{2sup{2}}}"},
      {"2^(3)^2", true, "2sup{(3)sup{2}}"},
      {"2^(1+2)^2", true, "2sup{(1+2)sup{2}}"},
      {"(2^3)^2", true, "(2sup{3})sup{2}"},
      {"e^x^2", true, "esup{xsup{2}}"},
      {"2^-3^2", true, "2sup{−3sup{2}}"},
      {"2^3^-2", true, "2sup{3sup{−2}}"},
      {"-2^3^2+1", true, "−2sup{3sup{2}}+1"},
      {"1/2^3^2", true, "frac{1|(2)sup{3sup{2}}}"},
      {"2^3^2/4", true, "frac{2sup{3sup{2}}|4}"},
      {"2^3!", true, "2sup{3!}"},
      {"2^3²", true, "2sup{3²}"},
      {"2^3⁻¹", true, "2sup{3⁻¹}"},
      {"2^(1+2)!", true, "2sup{(1+2)!}"},
      {"2^50%·4", true, "2sup{50%}·4"},
      {"2^3^", true, "2sup{3}^"},
      // A sign after "^" belongs to the exponent, as the engine reads it.
      {"2^-3", true, "2sup{−3}"},
      {"10^-6*2", true, "10sup{−6}·2"},
      {"e^-1", true, "esup{−1}"},
      {"2^+3", true, "2sup{+3}"},
      {"2^−x", true, "2sup{−x}"},
      {"2^--3", true, "2sup{−−3}"},
      {"2^-sin(30)", true, "2sup{−sin(30)}"},
      {"2^-(1+2)", true, "2sup{−(1+2)}"},
      {"1/2^-3", true, "frac{1|(2)sup{−3}}"},
      {"2^-", true, "2sup{−}"},
      {"x²/2", true, "x²/2"},
      {"5!/2", true, "5!/2"},
      {"√(16)+∛(27)", true, "root{16}+root{3|27}"},
      {"root(4;81)", true, "root{4|81}"},
      {"root(81)", true, "root(81)"},
      {"log(2;1024)", true, "logsub{2}(1024)"},
      {"log(1000)", true, "log(1000)"},
      {"∫(X²;0;3)", true, "lim{∫|0|3}X² dX"},
      {"Σ(X;1;100)", true, "lim{Σ|X = 1|100}(X)"},
      {"Σ(X)", true, "lim{Σ|X = |}(X)"},
      {"d/dx(X³;2)", true, "frac{d|dx}(X³)sub{X = 2}"},
      {"4k7∥10k", true, "4k7∥10k"},
      // Typed "||" is the parallel operator, as the keypad's key gives it.
      {"4k7||10k", true, "4k7∥10k"},
      {"1/(4k7||10k)", true, "frac{1|4k7∥10k}"},
      {"2^3||6", true, "2sup{3}∥6"},
      {"a|b", true, "a|b"},
      {"1,5e-3×2", true, "1,5e-3·2"},
      {"0xFF+1", true, "0xFF+1"},
      {"(1+2", true, "(1+2"},
      {"2-3", true, "2−3"},
      {"a=b", true, "a = b"},
      {"7 mod 2", true, "7 mod 2"},
      {"pi", true, "π"},
      {"√2", true, "root{2}"},
      // The separator the engine reads: in Russian "," is a decimal point.
      {"log(2,5)", true, "log(2,5)"},
      {"log(2,5)", false, "logsub{2}(5)"},
      {"root(3,8)", false, "root{3|8}"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(NatPiece::dump(sci_nat::build(c.text, c.comma)), c.dump) << c.text << " comma " << c.comma;
  }
}

TEST(SciNatural, NeedsNaturalAndInput) {
  EXPECT_TRUE(sciNeedsNatural("log(2;8)", true));
  EXPECT_TRUE(sciNeedsNatural("3/4", true));
  EXPECT_FALSE(sciNeedsNatural("log(8)", true));
  EXPECT_FALSE(sciNeedsNatural("sin30", true));
  EXPECT_FALSE(sciNeedsNatural("log(2,5)", true));
  EXPECT_TRUE(sciNeedsNatural("log(2,5)", false));
  base::MemoryPrefStore prefs;
  SciCalcViewState ru(true, &prefs), en(false, &prefs);
  EXPECT_EQ(NatPiece::dump(ru.natural("log(2,5)")), "log(2,5)");
  EXPECT_EQ(NatPiece::dump(en.natural("log(2,5)")), "logsub{2}(5)");
  auto runs = sci_nat::inputRuns("2^-3+1");
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].text, "2");
  EXPECT_EQ(runs[1].style, sci_nat::InputRun::Style::caret);
  EXPECT_EQ(runs[2].text, "-");
  EXPECT_EQ(runs[3].text, "3");
  EXPECT_EQ(runs[3].style, sci_nat::InputRun::Style::raised);
  EXPECT_EQ(runs[4].text, "+1");
  EXPECT_EQ(runs[4].style, sci_nat::InputRun::Style::plain);
  EXPECT_EQ(sci_nat::inputRuns("2^(1+x)").size(), 1u + 1u + 5u);
  EXPECT_EQ(sci_nat::inputRuns("e^π").back().text, "π");
  EXPECT_EQ(sci_nat::inputRuns("12").size(), 1u);
  EXPECT_EQ(sci_nat::exponentEnd(u"2^(3", 2), 4);
  // The input line raises what the natural display raises.
  const std::pair<std::u16string_view, int> ends[] = {
      {u"2^-3+1", 4}, {u"2^+3", 4}, {u"2^--3*2", 5}, {u"2^-(1+x)*2", 8}, {u"2^-sin(30)+1", 10}, {u"2^x(2)", 3},
      {u"2^3!+1", 4},  {u"2^3²*2", 4}, {u"2^(1+2)%", 8}, {u"2^3⁻¹+1", 5},
  };
  for (auto [t, end] : ends) EXPECT_EQ(sci_nat::exponentEnd(t, 2), end) << base::toUtf8(t);
  EXPECT_EQ(sci_nat::match(u"(()", 0), -1);
  EXPECT_EQ(sci_nat::split(u"a;(b;c);d", true).size(), 3u);
  EXPECT_EQ(sci_nat::split(u"1,5", true).size(), 1u);
  EXPECT_EQ(sci_nat::split(u"1,5", false).size(), 2u);
}

}  // namespace

namespace {

TEST(SciKeypad, ColoursAndLayout) {
  SciKeyFace f;
  f.fill = SciKeyFill::fn;
  auto c = sciKeyColors(f, false, false);
  EXPECT_EQ(c.fill.role, SciColor::Role::accent);
  EXPECT_EQ(c.fill.alpha, 0.07);
  ASSERT_TRUE(c.under);
  EXPECT_EQ(c.under->role, SciColor::Role::surfaceContainerLow);
  EXPECT_EQ(c.outline.alpha, 0.7);
  f.fill = SciKeyFill::shiftIdle;
  EXPECT_EQ(sciKeyColors(f, false, true).fill.argb, 0xFF6B5510u);
  EXPECT_EQ(sciKeyColors(f, false, false).label.argb, 0xFF5C4300u);
  f.fill = SciKeyFill::digit;
  f.shifted = true;
  c = sciKeyColors(f, true, false);
  EXPECT_EQ(c.fill.argb, 0xFF3A4049u);
  EXPECT_EQ(c.outlineWidth, 1.5);
  EXPECT_EQ(c.outline.argb, 0xFFA86F00u);
  EXPECT_EQ(c.label.argb, 0xFF7A5200u);
  EXPECT_EQ(sciAlphaColor(true), 0xFFC9A8F0u);
  EXPECT_EQ(sciCalcTheme().size(), 15u);

  base::MemoryPrefStore prefs;
  SciCalcViewState s(true, &prefs, 500.0);
  s.scale = 0.7;
  s.compact = true;
  auto wide = s.layout(900);
  EXPECT_TRUE(wide.wide);
  EXPECT_EQ(s.scale, 1.0);
  EXPECT_FALSE(s.compact);
  EXPECT_FALSE(wide.measure);
  EXPECT_EQ(wide.maxContentWidth, 900);
  EXPECT_EQ(wide.digitRowHeight, 6 * 45.0 / 5 - 5);
  auto narrow = s.layout(400);
  EXPECT_TRUE(narrow.measure);
  EXPECT_TRUE(narrow.history);
  s.selectMode(Mode::pad);
  EXPECT_FALSE(s.layout(400).history);
  s.selectMode(Mode::eqn);
  EXPECT_FALSE(s.layout(400).keypad);
  EXPECT_FALSE(s.layout(400).measure);
  EXPECT_EQ(s.segTip(Mode::base), s.t().sciModeBaseTip());
  EXPECT_FALSE(s.segTip(Mode::comp));
}

TEST(SciKeypad, DisabledKeysDoNothingAndCopies) {
  base::MemoryPrefStore prefs;
  SciCalcViewState s(false, &prefs);
  s.selectMode(Mode::base);
  s.setBase(SciBase::bin);
  auto dig = s.digitRows(false);
  const K &two = *find(dig, "2");
  s.tap(two);
  EXPECT_EQ(s.line(), "");
  s.key("1");
  s.key("1");
  s.tapBaseLine(1);
  EXPECT_EQ(s.clipboard, "00000003");
  EXPECT_EQ(s.notice, "Copied: 00000003");
  // The help sheet opened from the base-N mode lists its section first.
  auto secs = s.helpSections("");
  EXPECT_EQ(secs[0].en, "Base-N");
  EXPECT_EQ(secs[1].en, "Entry and editing");
  s.selectMode(Mode::eqn);
  s.setCoef(0, "1");
  s.setCoef(1, "-2");
  s.setCoef(2, "-3");
  s.tapEqnRow(1);
  EXPECT_EQ(s.clipboard, "-1");
  s.selectMode(Mode::comp);
  EXPECT_EQ(s.helpSections("")[0].en, "Entry and editing");
  s.key("1");
  s.key("2");
  s.key("DEL");
  s.key(".");
  s.key("5");
  s.tapForm(0);  // eng
  EXPECT_EQ(s.clipboard, "1.5");
}

}  // namespace
