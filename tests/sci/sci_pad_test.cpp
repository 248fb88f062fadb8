#include <gtest/gtest.h>

#include <cmath>

#include "base/prefs.h"
#include "sci/sci_pad.h"

namespace {

using Json = nlohmann::ordered_json;

TEST(SciFse, WorkedValues) {
  struct Case {
    double x;
    const char *flo12, *fix2, *sci3, *sci0, *eng;
  };
  const Case cases[] = {
      {1.0 / 3, "0.333333333333", "0.33", "3.33×10⁻¹", "3.333333333×10⁻¹", "333.333333333×10⁻³"},
      {12345, "12345", "12345.00", "1.23×10⁴", "1.234500000×10⁴", "12.345×10³"},
      {3.141592653589793, "3.14159265359", "3.14", "3.14×10⁰", "3.141592654×10⁰", "3.14159265359"},
      {0.1 + 0.2, "0.3", "0.30", "3.00×10⁻¹", "3.000000000×10⁻¹", "300×10⁻³"},
      {-0.001, "−0.001", "0.00", "−1.00×10⁻³", "−1.000000000×10⁻³", "−1×10⁻³"},
      {1e12, "1×10¹²", "1000000000000.00", "1.00×10¹²", "1.000000000×10¹²", "1×10¹²"},
      {1e-9, "0.000000001", "0.00", "1.00×10⁻⁹", "1.000000000×10⁻⁹", "1×10⁻⁹"},
      {1e-10, "1×10⁻¹⁰", "0.00", "1.00×10⁻¹⁰", "1.000000000×10⁻¹⁰", "100×10⁻¹²"},
      {6.02214076e23, "6.02214076×10²³", "6.022140760×10²³", "6.02×10²³", "6.022140760×10²³", "602.214076×10²¹"},
      {0, "0", "0.00", "0.00×10⁰", "0.000000000×10⁰", "0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(sciFse(SciFse::float_, 12, false, c.x), c.flo12);
    EXPECT_EQ(sciFse(SciFse::fix, 2, false, c.x), c.fix2);
    EXPECT_EQ(sciFse(SciFse::sci, 3, false, c.x), c.sci3);
    EXPECT_EQ(sciFse(SciFse::sci, 0, false, c.x), c.sci0);
    EXPECT_EQ(sciFse(SciFse::eng, 0, false, c.x), c.eng);
  }
  EXPECT_EQ(sciFse(SciFse::float_, 12, true, 1.0 / 3), "0,333333333333");
  EXPECT_EQ(sciFse(SciFse::float_, 12, false, 999.9999999999999), "1000");
  EXPECT_EQ(sciFse(SciFse::fix, 2, false, 2e15), "2.000000000×10¹⁵");
  EXPECT_EQ(sciFse(SciFse::fix, 0, false, 2.5), "3");
  EXPECT_EQ(sciFse(SciFse::fix, 2, false, -1.005), "−1.00");
  EXPECT_EQ(sciFse(SciFse::float_, 3, false, -1234), "−1.23×10³");
  EXPECT_EQ(sciFse(SciFse::float_, 12, false, NAN), "—");
  EXPECT_EQ(sciFse(SciFse::sci, 3, false, -INFINITY), "−∞");
  EXPECT_EQ(sciFse(SciFse::eng, 0, false, INFINITY), "∞");
}

TEST(SciPad, HelpersAndDigits) {
  EXPECT_EQ(sciCloseParens("2·(3+4"), "2·(3+4)");
  EXPECT_EQ(sciCloseParens("((1+2"), "((1+2))");
  EXPECT_EQ(sciCloseParens("(2+3))"), "(2+3))");
  EXPECT_FALSE(sciHasX("0x1F+1"));
  EXPECT_TRUE(sciHasX("0X1F+X"));
  EXPECT_TRUE(sciHasX("sin x"));
  SciPad pad;
  EXPECT_EQ(pad.fseLabel(), "FLO 12");
  pad.digits(0);
  EXPECT_EQ(pad.fd, 1);
  pad.digits(20);
  EXPECT_EQ(pad.fd, 12);
  pad.fse = SciFse::fix;
  pad.digits(11);
  EXPECT_EQ(pad.fseLabel(), "FIX 9");
  pad.fse = SciFse::sci;
  pad.digits(-2);
  EXPECT_EQ(pad.fseLabel(), "SCI 0");
  EXPECT_EQ(pad.format(1.0 / 3, false), "3.333333333×10⁻¹");
  pad.fse = SciFse::eng;
  pad.digits(5);
  EXPECT_EQ(pad.fseLabel(), "ENG");
  EXPECT_EQ(pad.sd, 0);
}

TEST(SciPad, EnterEditAndLimit) {
  SciCalc calc;
  SciPad pad;
  calc.ans = 4;
  EXPECT_FALSE(pad.enter(calc, "   "));
  EXPECT_TRUE(pad.lines.empty());
  EXPECT_FALSE(pad.enter(calc, " 2·(3+4 "));
  ASSERT_EQ(pad.lines.size(), 1u);
  EXPECT_EQ(pad.lines[0].e, "2·(3+4)");
  EXPECT_EQ(pad.lines[0].v, 14);
  EXPECT_EQ(calc.ans, 14);
  EXPECT_EQ(calc.preAns, 4);
  auto err = pad.enter(calc, "1/0");
  EXPECT_EQ(err, "деление на ноль");
  EXPECT_EQ(pad.lines.size(), 1u);
  EXPECT_EQ(calc.ans, 14);
  EXPECT_EQ(calc.preAns, 4);

  for (const char *t : {"1", "2", "3", "4"}) pad.enter(calc, t);
  // Line 3 (index 2) is edited with Ans and PreAns of the lines above it.
  EXPECT_FALSE(pad.enter(calc, "Ans·100+PreAns", 2));
  EXPECT_EQ(pad.lines.size(), 5u);
  EXPECT_EQ(pad.lines[2].v, 100 + 14);
  EXPECT_EQ(pad.lines[3].v, 3) << "lines below stay";
  EXPECT_EQ(calc.ans, 114);

  EXPECT_FALSE(pad.enter(calc, "Pol(3;4)"));
  ASSERT_TRUE(pad.lines.back().p);
  EXPECT_EQ(calc.var("Y"), 53.13010235415598);

  calc.vars["X"] = 1;
  EXPECT_FALSE(pad.enter(calc, "X^2=9", std::nullopt, true));
  EXPECT_EQ(pad.lines.back().l, "X");
  EXPECT_EQ(pad.lines.back().v, 3);
  EXPECT_EQ(calc.var("X"), 3);
  EXPECT_EQ(pad.enter(calc, "2+2", std::nullopt, true), "SOLVE: в выражении нужна X");

  SciPad big;
  for (int i = 0; i < 201; ++i) big.add({std::to_string(i), double(i), {}, {}, {}});
  EXPECT_EQ(big.lines.size(), 200u);
  EXPECT_EQ(big.lines.front().e, "1");
  big.remove(500);
  big.remove(0);
  EXPECT_EQ(big.lines.front().e, "2");
}

TEST(SciPad, RecalcAfterAngleChange) {
  SciCalc calc;
  SciPad pad;
  for (const char *t : {"sin(30)", "Ans+1", "Ran#", "PreAns+1", "2+2"}) ASSERT_FALSE(pad.enter(calc, t));
  double ran = *pad.lines[2].v;
  calc.angle = AngleMode::rad;
  EXPECT_EQ(pad.recalcAngle(calc), 3);
  EXPECT_EQ(pad.lines[0].v, std::sin(30.0));
  EXPECT_EQ(pad.lines[1].v, std::sin(30.0) + 1);
  EXPECT_EQ(pad.lines[2].v, ran);
  EXPECT_EQ(pad.lines[3].v, std::sin(30.0) + 2);
  EXPECT_EQ(pad.lines[4].v, 4);
  EXPECT_EQ(calc.ans, 4);
  EXPECT_EQ(calc.preAns, std::sin(30.0) + 2);
  EXPECT_EQ(pad.recalcAngle(calc), 0);

  // A failing line keeps its text, loses its value and carries the message;
  // the line below that uses Ans then sees 0.
  SciPad p3;
  SciCalc c3;
  c3.angle = AngleMode::rad;
  ASSERT_FALSE(p3.enter(c3, "tan(90)"));
  ASSERT_FALSE(p3.enter(c3, "Ans+1"));
  c3.angle = AngleMode::deg;
  EXPECT_EQ(p3.recalcAngle(c3), 2);
  EXPECT_FALSE(p3.lines[0].v);
  EXPECT_EQ(p3.lines[0].x, "tan 90° не определён");
  EXPECT_EQ(p3.lines[0].e, "tan(90)");
  EXPECT_EQ(p3.lines[1].v, 1);
}

TEST(SciPad, JsonRoundTrip) {
  SciCalc calc;
  SciPad pad;
  pad.enter(calc, "1+1");
  pad.enter(calc, "Pol(3;4)");
  pad.lines.push_back({"bad", std::nullopt, "нет значения", std::nullopt, std::nullopt});
  pad.lines.push_back({"nan", NAN, {}, {}, SciPair{"a", "b", INFINITY, -INFINITY}});
  pad.fse = SciFse::sci;
  pad.sd = 5;
  calc.angle = AngleMode::grad;
  calc.ans = INFINITY;
  calc.preAns = NAN;
  Json j = pad.toJson(calc);
  EXPECT_EQ(j.dump(),
            R"j({"v":1,"lines":[{"e":"1+1","v":2.0},{"e":"Pol(3;4)","v":5.0,"p":["r",5.0,"θ",53.13010235415598]},)j"
            R"j({"e":"bad","x":"нет значения"},{"e":"nan","v":"nan","p":["a","inf","b","-inf"]}],)j"
            R"j("fse":"sci","fd":12,"xd":2,"sd":5,"ang":"grad","ans":"inf","pre":"nan"})j");
  SciCalc back;
  SciPad p = SciPad::fromJson(j, back);
  EXPECT_EQ(p.lines.size(), 4u);
  EXPECT_EQ(p.lines[1].p, pad.lines[1].p);
  EXPECT_TRUE(std::isnan(*p.lines[3].v)) << "NaN comes back as NaN";
  EXPECT_EQ(p.lines[3].p->value2, -INFINITY);
  EXPECT_EQ(p.fse, SciFse::sci);
  EXPECT_EQ(p.sd, 5);
  EXPECT_EQ(back.angle, AngleMode::grad);
  EXPECT_EQ(back.ans, INFINITY);
  EXPECT_TRUE(std::isnan(back.preAns));
  EXPECT_EQ(p.toJson(back).dump(), j.dump());
}

TEST(SciPad, ReadingDamagedDocuments) {
  SciCalc calc;
  calc.ans = 5;
  calc.preAns = 6;
  SciPad p = SciPad::fromJson(Json::parse(R"j({"fse":"nope","fd":40,"xd":-3,"sd":7.9,"ans":"x","pre":"-inf"})j"), calc);
  EXPECT_EQ(p.fse, SciFse::float_);
  EXPECT_EQ(p.fd, 12);
  EXPECT_EQ(p.xd, 0);
  EXPECT_EQ(p.sd, 7);
  EXPECT_EQ(calc.ans, 5);
  EXPECT_EQ(calc.preAns, -INFINITY);

  // One malformed line is dropped alone; the others and the settings stay.
  SciCalc c2;
  p = SciPad::fromJson(Json::parse(R"j({"lines":[{"e":"1","v":1},{"v":2},3,{"e":"4","v":true,"p":[1,2]},)j"
                                   R"j({"e":"5","x":7},{"e":"6","p":["a",1,"b"]}],"fse":"fix","ang":"rad","ans":9})j"),
                       c2);
  ASSERT_EQ(p.lines.size(), 3u);
  EXPECT_EQ(p.lines[0].e, "1");
  EXPECT_EQ(p.lines[1].e, "4");
  EXPECT_TRUE(std::isnan(*p.lines[1].v));
  EXPECT_FALSE(p.lines[1].p);
  EXPECT_EQ(p.lines[2].e, "6");
  EXPECT_EQ(p.fse, SciFse::fix);
  EXPECT_EQ(c2.angle, AngleMode::rad);
  EXPECT_EQ(c2.ans, 9);

  // "lines" of the wrong type: nothing read, the engine untouched.
  SciCalc c3;
  p = SciPad::fromJson(Json::parse(R"j({"lines":{},"fse":"eng","ang":"rad","ans":9})j"), c3);
  EXPECT_TRUE(p.lines.empty());
  EXPECT_EQ(p.fse, SciFse::float_);
  EXPECT_EQ(c3.angle, AngleMode::deg);
  EXPECT_EQ(c3.ans, 0);

  // A digit count of the wrong type stops the reading but keeps the lines.
  SciCalc c4;
  p = SciPad::fromJson(Json::parse(R"j({"lines":[{"e":"1"}],"fse":"sci","fd":"x","sd":4,"ang":"rad"})j"), c4);
  EXPECT_EQ(p.lines.size(), 1u);
  EXPECT_EQ(p.fse, SciFse::sci);
  EXPECT_EQ(p.sd, 3);
  EXPECT_EQ(c4.angle, AngleMode::deg);
}

TEST(SciPadStore, Preferences) {
  base::MemoryPrefStore prefs;
  SciPadStore store(&prefs);
  SciCalc calc;
  EXPECT_FALSE(store.load(calc).pad);
  EXPECT_FALSE(store.load(calc).failed);
  SciPad pad;
  pad.enter(calc, "6·7");
  calc.angle = AngleMode::rad;
  store.save(pad, calc);
  SciCalc other;
  auto got = store.load(other);
  ASSERT_TRUE(got.pad);
  EXPECT_EQ(got.pad->lines[0].v, 42);
  EXPECT_EQ(other.angle, AngleMode::rad);
  EXPECT_EQ(other.ans, 42);

  prefs.setString("sci.pad", "{not json");
  EXPECT_FALSE(store.load(other).pad);
  EXPECT_FALSE(store.load(other).failed);
  prefs.setString("sci.pad", "[1,2]");
  EXPECT_TRUE(store.load(other).failed);
  EXPECT_FALSE(store.load(other).pad);

  EXPECT_FALSE(store.loadMode());
  store.saveMode("base");
  EXPECT_EQ(store.loadMode(), "base");
  EXPECT_FALSE(store.loadHistOpen());
  store.saveHistOpen(true);
  EXPECT_TRUE(store.loadHistOpen());

  prefs.setOpen(false);
  store.saveMode("pad");
  EXPECT_FALSE(store.loadMode());
  EXPECT_FALSE(store.loadHistOpen());
  SciPadStore none(nullptr);
  none.save(pad, calc);
  EXPECT_FALSE(none.load(calc).pad);
}

}  // namespace
