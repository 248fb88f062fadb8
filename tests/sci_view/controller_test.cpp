// The calculator controller driven by key sequences in each of its four modes.
#include <gtest/gtest.h>

#include "base/utf.h"
#include "replay.h"

namespace {

using Mode = SciCalcViewState::Mode;
using Style = SciResultLine::Style;

struct Calc {
  explicit Calc(bool ru = true) : s(ru, &prefs) {}
  void keys(const std::string &k) { replay::playKeys(s, replay::tokens(k)); }
  std::string result() {
    auto d = s.display();
    return d.result.text + d.result.natural;
  }
  base::MemoryPrefStore prefs;
  SciCalcViewState s;
};

// ---- calculation mode ----

struct CompCase {
  const char *keys;
  const char *line;
  const char *result;
  size_t hist;
  bool finished;
};

TEST(SciComp, KeySequences) {
  const CompCase cases[] = {
      {"2 + 3 =", "5", "= 5", 1, true},
      {"2 + 3 = 5", "5", "= 5", 1, false},
      {"2 + 3 = ×", "5×", "не хватает числа", 1, false},
      {"2 + 3 = ) ", "5)", "лишнее «)»", 1, false},
      {"2 +", "2+", "не хватает числа", 0, false},
      {"Ran#", "Ran#", "Ran# — по «=»", 0, false},
      {"Pol(3;4)", "Pol(3;4)", "r = 5, θ = 53,1301023542", 0, false},
      {"Pol(3;4) =", "5", "= 5", 1, true},
      {"0,75 = S⇔D", "0,75", "= 3/4", 1, true},
      {"0,75 = S⇔D S⇔D", "0,75", "= 0,75", 1, true},
      {"−0,75 = S⇔D", "-0,75", "= −3/4", 1, true},
      {"π = S⇔D", "3,14159265359", "дроби со знаменателем до 10⁶ нет", 1, true},
      {"360 = FACT", "360", "= 2³·3²·5", 1, true},
      {"1 = FACT", "1", "FACT — для целого от 2 до 10¹²", 1, true},
      {"4700 = ENG", "4700", "= 4,7×10³", 1, true},
      {"4700 = ENG ENG", "4700", "= 0,0047×10⁶", 1, true},
      {"4700 = ←ENG", "4700", "= 4700×10⁰", 1, true},
      {"2,75 = °′″", "2,75", "= 2°45′0″", 1, true},
      {"X²+2X−3=2X+6", "X²+2X−3=2X+6", "SOLVE →", 0, false},
      {"X²+2X−3=2X+6 =", "3", "X = 3", 1, true},
      {"0xFF+1 SOLVE", "0xFF+1", "SOLVE: в выражении нужна X (начало поиска — текущее X)", 0, false},
      {"1÷0 =", "1÷0", "деление на ноль", 0, false},
      {"(2+3", "(2+3", "= 5", 0, false},
      {"2 + 3 = AC", "", "", 1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    Calc k;
    k.keys(c.keys);
    EXPECT_EQ(k.s.line(), c.line);
    EXPECT_EQ(k.result(), c.result);
    EXPECT_EQ(k.s.hist.size(), c.hist);
    EXPECT_EQ(k.s.resultShown, c.finished);
  }
}

// An operator or postfix key after a negative answer works on the answer as a value,
// (Ans)², in both languages; a positive answer continues as typed.
TEST(SciComp, NegativeAnswerContinuesAsAValue) {
  struct Case {
    bool ru;
    const char *keys;
    const char *line;
    const char *result;
  };
  const Case cases[] = {
      {false, "0 − 3 = x²", "(-3)²", "= 9"},
      {true, "0 − 3 = x²", "(-3)²", "= 9"},
      {false, "0 − 2 = xⁿ 2", "(-2)^2", "= 4"},
      {true, "0 − 1 = xⁿ 2", "(-1)^2", "= 1"},
      {false, "0 − 2 = x³", "(-2)³", "= −8"},
      {false, "0 − 4 = x⁻¹", "(-4)⁻¹", "= −0.25"},
      {true, "0 − 2,5 = x²", "(-2,5)²", "= 6,25"},
      {false, "0 − 3 = x!", "(-3)!", "factorial"},
      {false, "0 − 7 = mod 3", "(-7) mod 3", "= 2"},
      {false, "0 − 50 = %", "(-50)%", "= −0.5"},
      {false, "0 − 3 = × 2", "(-3)×2", "= −6"},
      {false, "0 − 3 = ÷ 2", "(-3)÷2", "= −1.5"},
      {false, "0 − 3 = + 5", "(-3)+5", "= 2"},
      {false, "0 − 3 = − 5", "(-3)-5", "= −8"},
      {false, "0 − 3 = 4", "4", "= 4"},
      {false, "3 = x²", "3²", "= 9"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    Calc k(c.ru);
    k.keys(c.keys);
    EXPECT_EQ(k.s.line(), c.line);
    std::string r = k.result();
    if (std::string(c.result) == "factorial")
      EXPECT_NE(r.find("факториал"), std::string::npos) << r;
    else
      EXPECT_EQ(r, c.result);
  }
  // The keyboard after an answer goes the same way, and so does a small answer in exponent form.
  Calc k(false);
  k.keys("0 − 2 =");
  k.s.ins("^2");
  EXPECT_EQ(k.s.line(), "(-2)^2");
  EXPECT_EQ(k.result(), "= 4");
  k.s.key("=");
  EXPECT_EQ(k.s.line(), "4");
  k.s.ins("*");
  EXPECT_EQ(k.s.line(), "4*");
  Calc small(false);
  small.keys("0 − 2 ÷ 10ˣ 9 0 =");
  small.s.key("x2");
  EXPECT_EQ(small.s.line(), "(-2e-90)²");
  EXPECT_EQ(small.result(), "= 4·10^−180");
}

TEST(SciComp, DisplayAfterEquals) {
  Calc k;
  k.keys("2 + 3");
  auto live = k.s.display();
  EXPECT_EQ(live.result.ink, SciInk::accent);
  k.keys("=");
  auto d = k.s.display();
  EXPECT_EQ(d.result.ink, SciInk::normal);
  EXPECT_TRUE(d.prevFromHistory);
  EXPECT_EQ(d.prevExpr, "2+3");
  EXPECT_EQ(d.prevTail, "  = 5");
  ASSERT_EQ(k.s.hist.size(), 1u);
  EXPECT_EQ(k.s.hist[0], (sci_calc_view::Hist{"2+3", "5", "5"}));
  EXPECT_EQ(d.copyText, "5");
  EXPECT_EQ(d.hint, "3,3/(4k7+10k)");
  // Ans shows in the status row once it is not 0.
  EXPECT_EQ(d.flags.back().text, "Ans = 5");
  // Errors go into the note and leave the line as typed.
  k.keys("÷0 =");
  EXPECT_EQ(k.s.line(), "5÷0");
  EXPECT_EQ(k.s.display().result.style, Style::note);
  k.keys("AC");
  EXPECT_FALSE(k.s.note);
}

TEST(SciComp, PreviewColoursAndForms) {
  Calc k;
  k.keys("2 +");
  EXPECT_EQ(k.s.display().result.ink, SciInk::error);
  k.keys("AC Ran#");
  EXPECT_EQ(k.s.display().result.ink, SciInk::muted);
  k.keys("=");
  EXPECT_GE(k.s.calc.ans, 0);
  EXPECT_LE(k.s.calc.ans, 0.999);
  Calc e;
  e.keys("4k7");
  auto forms = e.s.display().forms;
  std::vector<std::string> labels;
  for (auto &f : forms) labels.push_back(f.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"инж.", "E24", "E96", "hex", "bin"}));
  e.keys("AC 4700");
  labels.clear();
  for (auto &f : e.s.display().forms) labels.push_back(f.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"инж.", "hex", "bin"}));
  Calc n;
  n.keys("− 12 =");
  EXPECT_EQ(n.s.display().copyText, "-12");
  Calc big;
  big.keys("2e20 =");
  EXPECT_EQ(big.s.hist[0].plain, "2e20");
  // An empty line: blank result, no forms, Ans still in the status row.
  big.keys("AC");
  auto d = big.s.display();
  EXPECT_EQ(d.result.style, Style::blank);
  EXPECT_TRUE(d.forms.empty());
  EXPECT_EQ(d.flags.back().text, "Ans = 2·10^20");
}

TEST(SciComp, PairTextAtPreview) {
  Calc k;
  k.keys("Pol(3;4)");
  auto d = k.s.display();
  EXPECT_EQ(d.result.style, Style::pair);
  EXPECT_EQ(d.result.size, 22);
  EXPECT_EQ(k.s.calc.var("X"), 0);  // the preview stores nothing
  k.keys("=");
  EXPECT_EQ(k.s.hist[0].result, "r = 5, θ = 53,1301023542");
  EXPECT_EQ(k.s.calc.var("X"), 5);
}

TEST(SciComp, HistoryKeepsThirty) {
  Calc k;
  for (int i = 1; i <= 31; ++i) k.keys(std::to_string(i) + " =");
  ASSERT_EQ(k.s.hist.size(), 30u);
  EXPECT_EQ(k.s.hist.front().expr, "31");
  EXPECT_EQ(k.s.hist.back().expr, "2");
  k.s.tapHistory(29);
  EXPECT_EQ(k.s.line(), "2");
  EXPECT_FALSE(k.s.histOpen);
  k.s.toggleHistory();
  EXPECT_EQ(k.prefs.getBool("sci.histOpen"), true);
  auto h = k.s.history();
  EXPECT_EQ(h.count, "30");
  EXPECT_EQ(h.rows[0].result, "= 31");
}

// ---- editing ----

struct EditCase {
  const char *keys;
  const char *line;
};

TEST(SciEdit, KeySequences) {
  const EditCase ru[] = {
      {"sin DEL", ""},
      {"2 × sin DEL", "2×"},
      {"Ans DEL", ""},
      {"PreAns DEL", ""},
      {"5 mod DEL", "5"},
      {"5 AND DEL", "5"},
      {"hyp sin", "sinh("},
      {"hyp asin", "asinh("},
      {"hyp sin cos", "sinh(cos("},
      {"nCr 5", "nCr(5;)"},
      {"nCr 5 ▶ 2", "nCr(5;2)"},
      {"12,5 °′″ °′″ °′″ °′″", "12,5°′″"},
      {"1 °′″ 30 °′″", "1°30′"},
      {"2 + 5 ◀ ◀ 1", "21+5"},
      {"◀ ◀ ◀ 7", "7"},
      {"2 ▶ ▶ 3", "23"},
      {"2 A", "2·A"},
      {"2 + A", "2+A"},
      {"10ˣ 2", "10^2"},
      {"x⁻¹", "⁻¹"},
      {"SHIFT x! 3", "!3"},
  };
  for (const auto &c : ru) {
    SCOPED_TRACE(c.keys);
    Calc k;
    k.keys(c.keys);
    EXPECT_EQ(k.s.line(), c.line);
  }
  Calc en(false);
  en.keys("nCr 5");
  EXPECT_EQ(en.s.line(), "nCr(5,)");
  en.s.key("AC");
  en.s.key("int");
  EXPECT_EQ(en.s.line(), "∫(,,)");
  EXPECT_EQ(en.s.controller.base, 2);
  en.s.key("AC");
  en.s.key(".");
  EXPECT_EQ(en.s.line(), ".");
}

TEST(SciEdit, SelectionAndLayers) {
  Calc k;
  k.keys("12345");
  k.s.controller.select(1, 3);
  k.s.key("DEL");
  EXPECT_EQ(k.s.line(), "145");
  EXPECT_EQ(k.s.controller.base, 1);
  // SHIFT on a key without a SHIFT function acts plainly and disarms.
  K shift, seven;
  for (auto &row : k.s.fnRows(false))
    for (auto &key : row)
      if (key.key == "SHIFT") shift = key;
  for (auto &row : k.s.digitRows(false))
    for (auto &key : row)
      if (key.key == "7") seven = key;
  k.s.tap(shift);
  EXPECT_TRUE(k.s.shift);
  k.s.tap(seven);
  EXPECT_FALSE(k.s.shift);
  EXPECT_EQ(k.s.line(), "1745");
  // STO waits until pressed again, AC or a variable.
  k.s.key("STO");
  EXPECT_EQ(k.s.memOp, "STO");
  EXPECT_EQ(k.s.chips(false).variables.size(), 9u);
  EXPECT_TRUE(k.s.chips(false).prefixes.empty());
  k.s.key("STO");
  EXPECT_FALSE(k.s.memOp);
  k.s.key("RCL");
  k.s.key("AC");
  EXPECT_FALSE(k.s.memOp);
  // Typing in the field ends a shown answer and the display forms.
  k.keys("2 = ENG");
  EXPECT_TRUE(k.s.engShift);
  k.s.typed("23", 2, 2);
  EXPECT_FALSE(k.s.engShift);
  EXPECT_FALSE(k.s.resultShown);
}

TEST(SciEdit, VariablesAndMemory) {
  Calc k;
  k.keys("3,3 STO A");
  EXPECT_EQ(k.s.note, "A = 3,3");
  EXPECT_EQ(k.s.calc.var("A"), 3.3);
  EXPECT_EQ(k.s.hist.size(), 1u);  // the line was entered first
  k.keys("A÷1k =");
  EXPECT_EQ(k.s.line(), "0,0033");
  Calc m;
  m.keys("10 M+ 4 M−");
  EXPECT_EQ(m.s.calc.var("M"), 6);
  EXPECT_EQ(m.s.note, "M = 6");
  m.keys("AC 2·M =");
  EXPECT_EQ(m.s.line(), "12");
  Calc bad;
  bad.keys("2+ M+");
  EXPECT_EQ(bad.s.calc.var("M"), 0);
  EXPECT_EQ(bad.s.note, "не хватает числа");
  Calc st;
  st.keys("2+ STO A");
  EXPECT_EQ(st.s.note, "Сначала число или выражение");
}

TEST(SciEdit, AngleKeyAndLanguage) {
  Calc k;
  EXPECT_EQ(k.s.angleLabel(), "DEG");
  k.s.key("DEG");
  EXPECT_EQ(k.s.angleLabel(), "RAD");
  EXPECT_TRUE(k.prefs.contains("sci.pad"));  // the angle mode is stored with the pad
  k.s.key("DEG");
  k.s.key("DEG");
  EXPECT_EQ(k.s.calc.angle, AngleMode::deg);
  k.s.setRu(false);
  EXPECT_FALSE(k.s.calc.decComma);
  k.keys("1.5 + 1 =");
  EXPECT_EQ(k.s.line(), "2.5");
}

// ---- sheets ----

TEST(SciSheets, AngleConversion) {
  Calc k(false);
  k.keys("180 =");
  k.s.key("AC");
  k.s.key("DRG▸");
  ASSERT_EQ(k.s.sheet, SciSheet::drg);
  auto rows = k.s.sheetRows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].title, "RAD → DEG");
  EXPECT_EQ(rows[1].title, "GRAD → DEG");
  replay::pickRow(k.s, "DEG → RAD");
  EXPECT_EQ(k.s.line(), "3.14159265359");
  Calc p(false);
  p.keys("2+90 DRG▸ DEG → GRAD");
  EXPECT_EQ(p.s.line(), "2+100");
  Calc neg(true);
  neg.keys("−90");
  neg.s.controller.select(0, neg.s.controller.len());
  neg.keys("DRG▸ DEG → RAD");
  EXPECT_EQ(neg.s.line(), "(-1,57079632679)");
  Calc none(false);
  none.keys("sin");
  none.s.key("DRG▸");
  EXPECT_EQ(none.s.sheet, SciSheet::none);
  EXPECT_EQ(none.s.note, "Enter a number or expression first");
}

TEST(SciSheets, ConstantsAndConversions) {
  Calc k;
  k.keys("CONST c");
  EXPECT_EQ(k.s.line(), "(299792458)");
  Calc e;
  e.keys("CONST e");
  EXPECT_EQ(e.s.line(), "(1,602176634·10^−19)");
  e.keys("=");
  EXPECT_NEAR(e.s.calc.ans, 1.602176634e-19, 1e-30);
  Calc en(false);
  en.s.key("CONST");
  auto rows = en.s.sheetRows();
  EXPECT_EQ(rows[9].subtitle, "0.00000005670374419 W/(m²·K⁴)");
  EXPECT_EQ(rows[4].subtitle.substr(rows[4].subtitle.size() - 5), "1/mol");
  EXPECT_EQ(rows[1].subtitle, "1.602176634·10−19 C");
  // CONV with an empty line converts Ans and makes the result the new Ans.
  Calc c(false);
  c.keys("100 = AC CONV °C → °F");
  EXPECT_EQ(c.s.line(), "212");
  EXPECT_EQ(c.s.calc.ans, 212);
  EXPECT_EQ(c.s.hist[0].result, "212 °F");
  EXPECT_TRUE(c.s.resultShown);
  Calc z(false);
  z.keys("0");
  z.s.key("CONV");
  auto zr = z.s.sheetRows();
  EXPECT_FALSE(zr[9].enabled);  // × → dB of 0
  EXPECT_EQ(zr[9].subtitle, "—");
  EXPECT_TRUE(zr[0].enabled);
  Calc pad;
  pad.s.selectMode(Mode::pad);
  pad.keys("12 CONV дюйм → мм");
  ASSERT_EQ(pad.s.pad.lines.size(), 1u);
  EXPECT_EQ(pad.s.pad.lines[0].e, "12 дюйм → мм");
  EXPECT_EQ(pad.s.line(), "");
}

// ---- pad mode ----

TEST(SciPadMode, EnterSelectAndMove) {
  Calc k;
  k.s.selectMode(Mode::pad);
  auto d0 = k.s.padDisplay(false);
  EXPECT_TRUE(d0.showHint);
  k.s.key("▲");
  EXPECT_FALSE(k.s.selLine);
  k.keys("2+3 = 10 = 7 =");
  ASSERT_EQ(k.s.pad.lines.size(), 3u);
  EXPECT_EQ(k.s.line(), "");
  EXPECT_FALSE(k.s.padDisplay(false).showHint);
  k.keys("+");
  EXPECT_EQ(k.s.line(), "Ans+");
  k.keys("1");
  k.s.key("▲");
  EXPECT_EQ(k.s.selLine, 2u);
  EXPECT_EQ(k.s.newText, "Ans+1");
  EXPECT_EQ(k.s.line(), "7");
  k.s.key("▼");
  EXPECT_FALSE(k.s.selLine);
  EXPECT_EQ(k.s.line(), "Ans+1");
  k.s.key("▲");
  k.s.key("▲");
  k.s.key("▲");
  k.s.key("▲");
  EXPECT_EQ(k.s.selLine, 0u);
  // Editing line 2 replaces it alone and keeps it selected.
  k.s.key("▼");
  k.keys("DEL 20 =");
  EXPECT_EQ(k.s.selLine, 1u);
  EXPECT_EQ(k.s.line(), "120");
  EXPECT_EQ(k.s.pad.lines[1].v, 120);
  EXPECT_EQ(k.s.pad.lines[2].v, 7);
  auto d = k.s.padDisplay(false);
  EXPECT_EQ(d.flags.back().text, "2/3");
  EXPECT_TRUE(d.rows[1].selected);
  // The pad was stored after each entry.
  EXPECT_TRUE(k.prefs.getString("sci.pad"));
}

TEST(SciPadMode, DeleteAndClear) {
  Calc k;
  k.s.selectMode(Mode::pad);
  k.keys("1 = 2 = 3 =");
  k.s.key("DELL");
  EXPECT_EQ(k.s.pad.lines.size(), 2u);
  k.keys("3 = 9");
  k.s.key("▲");
  k.s.key("▲");  // line 2 of 3
  k.s.key("DELL");
  EXPECT_EQ(k.s.selLine, 1u);
  EXPECT_EQ(k.s.line(), "3");
  k.s.key("DELL");  // the last line while selected: back to the new line
  EXPECT_FALSE(k.s.selLine);
  EXPECT_EQ(k.s.line(), "9");
  k.s.key("CLRP");
  EXPECT_EQ(k.s.sheet, SciSheet::clearAsk);
  EXPECT_EQ(k.s.sheetHead().title, "Очистить блокнот?");
  k.s.padClearAnswer(false);
  EXPECT_EQ(k.s.pad.lines.size(), 1u);
  k.s.key("CLRP");
  k.s.padClearAnswer(true);
  EXPECT_TRUE(k.s.pad.lines.empty());
  k.s.key("CLRP");
  EXPECT_EQ(k.s.sheet, SciSheet::none);
}

TEST(SciPadMode, FormsMenuAndRecalc) {
  Calc k;
  k.s.selectMode(Mode::pad);
  k.keys("0,75 = S⇔D");
  auto d = k.s.padDisplay(false);
  EXPECT_EQ(d.rows[0].answer.natural, "3/4");
  k.keys("0,5");
  EXPECT_EQ(k.s.padDisplay(false).rows[0].answer.text, "= 0,75");  // the forms left with typing
  k.s.key("AC");
  k.keys("− 2,5");
  EXPECT_EQ(k.s.line(), "Ans-2,5");  // an operator on an empty new line continues Ans
  k.keys("AC 0−2,5 =");
  k.s.lineMenu(1);
  ASSERT_EQ(k.s.lineMenuEntries().size(), 5u);
  k.s.lineMenuPick(SciLineAction::insertAnswer);
  EXPECT_EQ(k.s.line(), "(-2,5)");
  k.s.key("AC");
  k.s.tapPadAnswer(1);
  EXPECT_EQ(k.s.line(), "(-2,5)");
  // Recalculation after an angle change.
  Calc r;
  r.s.selectMode(Mode::pad);
  r.keys("sin(30) = Ans+1 = Ran# = PreAns+1 =");
  double ran = *r.s.pad.lines[2].v;
  r.s.key("DEG");
  EXPECT_EQ(r.s.note, "Пересчитано строк: 3");
  EXPECT_EQ(r.s.pad.lines[2].v, ran);
  EXPECT_NE(r.s.pad.lines[0].v, 0.5);
  // Format sheet.
  r.s.key("FSE");
  r.s.setFse(SciFse::sci);
  auto chips = r.s.fseDigitChips();
  EXPECT_EQ(chips[0].first, "0 (10)");
  r.s.setDigits(0);
  EXPECT_EQ(r.s.fseSample()[0], "π = 3,141592654×10⁰");
  r.s.setFse(SciFse::eng);
  EXPECT_TRUE(r.s.fseDigitChips().empty());
}

TEST(SciPadMode, PreviewRowAndSelectedForms) {
  Calc k;
  k.s.selectMode(Mode::pad);
  k.keys("Ran#");
  auto d = k.s.padDisplay(false);
  EXPECT_EQ(d.preview.text, "Ran# — по «=»");
  EXPECT_EQ(d.preview.ink, SciInk::muted);
  k.keys("AC 2 +");
  EXPECT_EQ(k.s.padDisplay(false).preview.ink, SciInk::error);
  // With text in the line the forms apply to the preview.
  k.keys("AC 0,5 S⇔D");
  EXPECT_FALSE(k.s.showLine);
  auto p = k.s.padDisplay(false).preview;
  EXPECT_EQ(p.style, Style::fraction);
  EXPECT_EQ(p.text + p.natural, "= 1/2");
  EXPECT_EQ(p.ink, SciInk::accent);
}

TEST(SciPadMode, SolveNeedsX) {
  Calc k;
  k.s.selectMode(Mode::pad);
  k.keys("2+3 SOLVE");
  EXPECT_EQ(k.s.note, "SOLVE: в выражении нужна X (начало поиска — текущее X)");
  EXPECT_TRUE(k.s.pad.lines.empty());
  k.keys("AC X²=9 =");
  ASSERT_EQ(k.s.pad.lines.size(), 1u);
  EXPECT_EQ(k.s.pad.lines[0].l, "X");
  EXPECT_EQ(std::abs(*k.s.pad.lines[0].v), 3);
}

// ---- lifecycle and persistence ----

TEST(SciLifecycle, ModeSwitchClearsTheLine) {
  Calc k;
  k.keys("2 + ");
  k.s.key("SHIFT");
  k.s.key("ALPHA");
  k.s.key("STO");
  k.s.selectMode(Mode::base);
  EXPECT_EQ(k.s.line(), "");
  EXPECT_FALSE(k.s.shift || k.s.alpha || k.s.memOp);
  EXPECT_EQ(k.prefs.getString("sci.mode"), "base");
  // The selected pad line, the kept new line and the display form go too.
  Calc p;
  p.s.selectMode(Mode::pad);
  p.keys("4 = 9 ▲ FACT");
  EXPECT_EQ(p.s.selLine, 0u);
  EXPECT_EQ(p.s.show, SciCalcViewState::Show::fact);
  p.s.selectMode(Mode::comp);
  EXPECT_FALSE(p.s.selLine);
  EXPECT_EQ(p.s.newText, "");
  EXPECT_EQ(p.s.show, SciCalcViewState::Show::dec);
  EXPECT_EQ(p.s.line(), "");
}

TEST(SciLifecycle, RestoreAppliesStoredValues) {
  base::MemoryPrefStore prefs;
  {
    SciCalcViewState a(true, &prefs);
    a.selectMode(Mode::pad);
    replay::playKeys(a, replay::tokens("2+3 = DEG"));
    a.toggleHistory();
  }
  SciCalcViewState b(true, &prefs);
  b.restore();
  EXPECT_EQ(b.mode, Mode::pad);
  EXPECT_TRUE(b.histOpen);
  ASSERT_EQ(b.pad.lines.size(), 1u);
  EXPECT_EQ(b.calc.angle, AngleMode::rad);
  EXPECT_EQ(b.calc.ans, 5);
  // A user who has already typed keeps the current mode; the rest is applied.
  SciCalcViewState c(true, &prefs);
  c.key("7");
  c.restore();
  EXPECT_EQ(c.mode, Mode::comp);
  EXPECT_TRUE(c.histOpen);
  EXPECT_EQ(c.pad.lines.size(), 1u);
  // A view that has gone drops what arrives.
  SciCalcViewState gone(true, &prefs);
  gone.shown = false;
  gone.restore();
  EXPECT_EQ(gone.mode, Mode::comp);
  EXPECT_TRUE(gone.pad.lines.empty());
}

TEST(SciLifecycle, UnreadableStoredValues) {
  base::MemoryPrefStore prefs;
  prefs.setString("sci.pad", "[1,2]");
  prefs.setString("sci.mode", "pad");
  prefs.setBool("sci.histOpen", true);
  SciCalcViewState a(true, &prefs);
  a.restore();  // JSON that is not an object: nothing is applied
  EXPECT_EQ(a.mode, Mode::comp);
  EXPECT_FALSE(a.histOpen);
  prefs.setString("sci.pad", "not json");
  prefs.setString("sci.mode", "nonsense");
  SciCalcViewState b(true, &prefs);
  b.restore();
  EXPECT_EQ(b.mode, Mode::comp);
  EXPECT_TRUE(b.histOpen);
  SciCalcViewState none(true, nullptr);
  none.restore();
  none.selectMode(Mode::eqn);
  none.toggleHistory();
  EXPECT_TRUE(none.histOpen);
}

TEST(SciLifecycle, LaterPadSaveWins) {
  base::MemoryPrefStore prefs;
  SciCalcViewState a(true, &prefs);
  a.selectMode(Mode::pad);
  replay::playKeys(a, replay::tokens("1 = 2 ="));
  a.setFse(SciFse::fix);
  SciCalcViewState b(true, &prefs);
  b.restore();
  EXPECT_EQ(b.pad.lines.size(), 2u);
  EXPECT_EQ(b.pad.fse, SciFse::fix);
}

// ---- base mode ----

TEST(SciBaseMode, LiveValueInFourBases) {
  Calc k;
  k.s.selectMode(Mode::base);
  k.s.setBits(8);
  k.keys("127+1");
  auto d = k.s.baseDisplay();
  EXPECT_EQ(d.lines[0].text, "−128");
  EXPECT_EQ(d.lines[1].text, "80");
  EXPECT_EQ(d.lines[2].text, "1000 0000");
  EXPECT_EQ(d.lines[3].text, "200");
  EXPECT_EQ(d.flags.back().text, "переполнение");
  EXPECT_EQ(d.flags.back().ink, SciInk::error);
  EXPECT_EQ(d.lines[0].ink, SciInk::accent);
  EXPECT_EQ(d.copyText, "-128");
  k.s.key("AC");
  auto e = k.s.baseDisplay();
  for (auto &l : e.lines) EXPECT_EQ(l.text, "");
  EXPECT_EQ(e.message, "");
  EXPECT_EQ(e.hint, "255 AND 15");
  k.s.setBase(SciBase::bin);
  EXPECT_EQ(k.s.baseDisplay().hint, "1010 << 2");
  // In binary only 0 and 1 react.
  for (auto &row : k.s.digitRows(false))
    for (auto &key : row)
      if (key.kind == sci_calc_view::Kind::digit) {
        EXPECT_EQ(key.enabled, key.key == "0" || key.key == "1") << key.key;
      }
  const auto fnRows = k.s.fnRows(false);
  for (auto &key : fnRows[1]) EXPECT_FALSE(key.enabled);
}

TEST(SciBaseMode, EqualsAndSettingChanges) {
  Calc k;
  k.s.selectMode(Mode::base);
  k.s.setBase(SciBase::hex);
  k.keys("FF AND 0F =");
  EXPECT_EQ(k.s.line(), "0000000F");
  ASSERT_EQ(k.s.hist.size(), 1u);
  EXPECT_EQ(k.s.hist[0].expr, "FF AND 0F [HEX·32]");
  EXPECT_EQ(k.s.hist[0].result, "0000 000F HEX");
  EXPECT_EQ(k.s.baseDisplay().lines[1].ink, SciInk::normal);
  // 8-bit signed FF: DEC shows -1, unsigned 255.
  Calc f;
  f.s.selectMode(Mode::base);
  f.s.setBase(SciBase::hex);
  f.s.setBits(8);
  f.keys("FF =");
  f.s.setBase(SciBase::dec);
  EXPECT_EQ(f.s.line(), "-1");
  f.s.setSigned(false);
  EXPECT_EQ(f.s.line(), "255");
  // A negative answer goes on as a value in base mode too.
  f.s.setSigned(true);
  f.keys("<< 1 =");
  EXPECT_EQ(f.s.line(), "-2");
  f.keys("×");
  EXPECT_EQ(f.s.line(), "(-2)×");
  f.keys("3 =");
  EXPECT_EQ(f.s.line(), "-6");
  // A failing expression: only the setting changes.
  Calc bad;
  bad.s.selectMode(Mode::base);
  bad.keys("1A");
  EXPECT_EQ(bad.s.baseDisplay().message, "A–F — только в HEX");
  bad.s.setBase(SciBase::hex);
  EXPECT_EQ(bad.s.line(), "1A");
  EXPECT_EQ(bad.s.baseCalc.base, SciBase::hex);
  // A narrower width keeps the low bits.
  Calc w;
  w.s.selectMode(Mode::base);
  w.s.setBase(SciBase::hex);
  w.keys("123 =");
  w.s.setBits(8);
  EXPECT_EQ(w.s.line(), "23");
  // Errors on "=" go to the note; Ans is the word ans.
  w.keys("AC 5 + =");
  EXPECT_EQ(w.s.baseDisplay().message, "не хватает числа");
  EXPECT_EQ(w.s.baseDisplay().messageInk, SciInk::muted);
  w.keys("AC Ans + 1 =");
  EXPECT_EQ(w.s.line(), "24");
}

// The physical keyboard: after an answer a key goes through typeOverAnswer(), otherwise
// it edits the field (SciInputLine::keyPressEvent).
void typeKeys(SciCalcViewState &s, std::string_view chars) {
  for (char ch : chars) {
    std::string one(1, ch);
    if (s.resultShown) {
      s.typeOverAnswer(one);
      continue;
    }
    std::u16string t = s.controller.text;
    int a = s.controller.start(), b = s.controller.end();
    t.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), 1, static_cast<char16_t>(ch));
    s.typed(base::toUtf8(t), a + 1, a + 1);
  }
}

struct TypedBaseCase {
  SciBase base;
  const char *keys;   // on the keypad, ending in "="
  const char *typed;  // on the keyboard after the answer
  const char *line;   // after "="
};

TEST(SciBaseMode, TypedOperatorsContinueTheAnswer) {
  const TypedBaseCase cases[] = {
      {SciBase::dec, "12 =", "<<2", "48"},
      {SciBase::dec, "12 =", " << 2", "48"},
      {SciBase::dec, "12 =", ">>2", "3"},
      {SciBase::dec, "12 =", "&4", "4"},
      {SciBase::dec, "12 =", "and 4", "4"},
      {SciBase::dec, "12 =", " AND 4", "4"},
      {SciBase::dec, "12 =", "xor 5", "9"},
      {SciBase::dec, "12 =", "or 1", "13"},
      {SciBase::dec, "12 =", "mod 5", "2"},
      {SciBase::dec, "12 =", "rol 1", "24"},
      {SciBase::dec, "12 =", "7", "7"},
      {SciBase::dec, "12 =", "not 0", "-1"},
      {SciBase::hex, "FF =", "and F", "0000000F"},
      {SciBase::hex, "FF =", "nand F", "FFFFFFF0"},
      // A and N may begin a new line: the letters after them decide.
      {SciBase::hex, "FF =", "a", "0000000A"},
      {SciBase::hex, "FF =", "ab", "000000AB"},
      {SciBase::hex, "FF =", "a3+1", "000000A4"},
      {SciBase::hex, "FF =", "not 0", "FFFFFFFF"},
  };
  // The keypad's A key after a HEX answer is a digit: a new line at once.
  Calc pad;
  pad.s.selectMode(Mode::base);
  pad.s.setBase(SciBase::hex);
  pad.keys("FF = A");
  EXPECT_EQ(pad.s.line(), "A");
  // A waiting letter deleted again leaves the answer to go on.
  Calc del;
  del.s.selectMode(Mode::base);
  del.keys("12 =");
  typeKeys(del.s, "a");
  del.s.backspace();
  typeKeys(del.s, "+1");
  del.s.key("=");
  EXPECT_EQ(del.s.line(), "13");
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " | " + c.typed);
    Calc k;
    k.s.selectMode(Mode::base);
    k.s.setBase(c.base);
    k.keys(c.keys);
    ASSERT_TRUE(k.s.resultShown);
    typeKeys(k.s, c.typed);
    k.s.key("=");
    EXPECT_EQ(k.s.line(), c.line);
    EXPECT_EQ(k.s.baseDisplay().message, "");
  }
}

// ---- equation panel ----

struct EqnCase {
  int type;
  std::vector<std::string> coef;
  std::string shown;
};

TEST(SciEqn, Panels) {
  const EqnCase cases[] = {
      {0, {"1", "-2", "-3"}, "x₁ = 3, x₂ = −1"},
      {0, {"1", "2", "5"}, "x₁ = −1+2i, x₂ = −1−2i"},
      {1, {"1", "-6", "11", "-6"}, "x₁ = 3, x₂ = 2, x₃ = 1"},
      {2, {"1", "1", "5", "1", "-1", "1"}, "x = 3, y = 2"},
      {3, {"1", "1", "1", "6", "0", "2", "5", "-4", "2", "5", "-1", "27"}, "x = 5, y = 3, z = −2"},
      {2, {"1", "2", "3", "2", "4", "6"}, "Решений нет или их бесконечно много (определитель 0)"},
      {0, {"1/3", "4k7", "√2"}, ""},
      {0, {"1", "2+", "1"}, "Заполните все коэффициенты"},
      {0, {"1", "", "1"}, "Заполните все коэффициенты"},
  };
  for (const auto &c : cases) {
    Calc k;
    k.s.selectMode(Mode::eqn);
    k.s.setEqnType(c.type);
    for (size_t i = 0; i < c.coef.size(); ++i) k.s.setCoef(i, c.coef[i]);
    SciHelpEx ex;
    ex.kind = SciHelpKind::eqn;
    std::string got = replay::shown(k.s, ex);
    if (!c.shown.empty()) EXPECT_EQ(got, c.shown) << c.type;
    else EXPECT_EQ(k.s.eqnPanel().results.size(), 2u);
  }
  Calc k;
  k.s.selectMode(Mode::eqn);
  k.s.setEqnType(0);
  k.s.setCoef(1, "2+");
  auto p = k.s.eqnPanel();
  EXPECT_TRUE(p.fields[1].bad);
  EXPECT_FALSE(p.fields[0].bad);
  // Switching the type keeps the texts.
  k.s.setEqnType(3);
  k.s.setCoef(0, "1");
  k.s.setCoef(1, "-2");
  k.s.setCoef(2, "-3");
  k.s.setEqnType(0);
  EXPECT_EQ(k.s.eqnPanel().results[0].second, "3");
  EXPECT_EQ(k.s.eqnPanel().header, "Корни");
}

TEST(SciEqn, UseExampleFillsThePanel) {
  Calc k(false);
  k.keys("7");
  k.s.useExample(kSciHelp[11].items[0].examples[0]);
  EXPECT_EQ(k.s.mode, Mode::eqn);
  EXPECT_EQ(k.s.line(), "7");
  EXPECT_EQ(k.s.coef[1].utf8(), "-2");
  EXPECT_EQ(k.s.coef[5].utf8(), "");
  EXPECT_EQ(k.prefs.getString("sci.mode"), "eqn");
  // A base example switches the mode and its word settings.
  const SciHelpEx *width = nullptr;
  for (auto &ex : kSciHelp[10].items[1].examples)
    if (ex.expr == "255+1") width = &ex;
  ASSERT_TRUE(width);
  k.s.useExample(*width);
  EXPECT_EQ(k.s.mode, Mode::base);
  EXPECT_EQ(k.s.baseCalc.bits, 8);
  EXPECT_FALSE(k.s.baseCalc.signed_);
  EXPECT_EQ(k.s.line(), "255+1");
  // An example that assumes RAD leaves the angle unit alone.
  k.s.useExample(kSciHelp[2].items[0].examples[2]);
  EXPECT_EQ(k.s.mode, Mode::comp);
  EXPECT_EQ(k.s.line(), "sin(π÷2)");
  EXPECT_EQ(k.s.calc.angle, AngleMode::deg);
  // In the pad with a past line selected, an example goes to the new line.
  Calc p;
  p.s.selectMode(Mode::pad);
  p.keys("1 = 2 = ▲");
  int scrolls = p.s.scrollRequests;
  p.s.useExample(kSciHelp[0].items[0].examples[0]);
  EXPECT_FALSE(p.s.selLine);
  EXPECT_EQ(p.s.line(), "2,5×4");
  EXPECT_GT(p.s.scrollRequests, scrolls);
}

TEST(SciEqn, SolveInCalculationMode) {
  Calc k;
  k.keys("X²+2X−3=2X+6 SOLVE");
  EXPECT_EQ(k.s.resultLabel, "X");
  EXPECT_EQ(k.s.calc.var("X"), 3);
  EXPECT_EQ(k.s.hist[0].result, "X = 3");
  EXPECT_EQ(k.s.display().prevTail, "  ⇒ X = 3");
}

}  // namespace

namespace {

// A long deterministic walk over every key of every mode: nothing throws, the
// pad selection stays valid and every display builds.
TEST(SciRobustness, RandomKeyWalk) {
  base::MemoryPrefStore prefs;
  SciCalcViewState s(true, &prefs, 600.0);
  uint64_t seed = 12345;
  auto next = [&](uint64_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % n;
  };
  const Mode modes[] = {Mode::comp, Mode::pad, Mode::base, Mode::eqn};
  for (int round = 0; round < 12; ++round) {
    s.selectMode(modes[round % 4]);
    std::vector<K> keys;
    for (bool wide : {false, true})
      for (const auto &rows : {s.fnRows(wide), s.digitRows(wide)})
        for (const auto &row : rows)
          for (const auto &k : row)
            // Calculus operators over random limits can run long; they have their own tests.
            if (k.key != "int" && k.key != "sum" && k.key != "prod" && k.key != "ddx") keys.push_back(k);
    for (int i = 0; i < 250; ++i) {
      const K &k = keys[next(keys.size())];
      ASSERT_NO_THROW(s.tap(k)) << k.key << " on " << s.line();
      if (s.sheet != SciSheet::none) {
        auto rows = s.sheetRows();
        if (s.sheet == SciSheet::clearAsk) s.padClearAnswer(next(2) == 0);
        else if (s.sheet == SciSheet::fse) {
          s.setDigits(static_cast<int>(next(14)) - 1);
          s.closeSheet();
        } else if (!rows.empty()) ASSERT_NO_THROW(s.sheetPick(next(rows.size())));
        else s.closeSheet();
      }
      if (s.mode == Mode::eqn) s.setCoef(next(12), std::to_string(next(7)) + "-" + std::to_string(next(3)));
      if (s.selLine) {
        ASSERT_LT(*s.selLine, s.pad.lines.size());
      }
      ASSERT_NO_THROW(s.display());
      ASSERT_NO_THROW(s.padDisplay(false));
      ASSERT_NO_THROW(s.baseDisplay());
      ASSERT_NO_THROW(s.eqnPanel());
      if (next(40) == 0) s.key("AC");
    }
  }
}

}  // namespace

TEST(SciComp, WorkBoundsShowInTheInterfaceLanguage) {
  // The engine's work bound in the preview is a quiet hint to press "="; on "=" it is
  // the note, in the interface's language.
  struct Case {
    bool ru;
    const char *preview, *note;
  } cases[] = {
      {true, "долгий расчёт — по «=»", "слишком много вычислений"},
      {false, "long calculation — press “=”", "too much computation"},
  };
  for (const Case &c : cases) {
    Calc k(c.ru);
    const std::string sum = c.ru ? "Σ(Σ(Σ(X;1;1000);1;1000);1;1000)" : "Σ(Σ(Σ(X,1,1000),1,1000),1,1000)";
    k.s.typed(sum, 0, 0);
    auto d = k.s.display();
    EXPECT_EQ(d.result.text, c.preview);
    EXPECT_EQ(d.result.ink, SciInk::muted);
    k.s.enterKey();
    EXPECT_EQ(k.s.note, c.note);
    EXPECT_EQ(k.s.line(), sum);  // the line stays as typed
  }
}
