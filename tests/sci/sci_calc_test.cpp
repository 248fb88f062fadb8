#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/random.h"
#include "sci/sci_calc.h"

namespace {

struct ValueCase {
  const char *text;
  double want;
  double tol;  // 0: exact
};

double evalIn(AngleMode angle, const char *text, bool comma = false, bool preview = false) {
  SciCalc c(comma);
  c.angle = angle;
  c.vars["A"] = 2;
  c.vars["B"] = 3;
  c.vars["M"] = 10;
  return c.eval(text, preview);
}

void expectValue(const ValueCase &v, AngleMode angle, bool comma = false) {
  SCOPED_TRACE(v.text);
  double got = 0;
  try {
    got = evalIn(angle, v.text, comma);
  } catch (const SciError &e) {
    FAIL() << e.toString();
  }
  if (v.tol == 0)
    EXPECT_EQ(got, v.want);
  else
    EXPECT_NEAR(got, v.want, v.tol * std::max(1.0, std::fabs(v.want)));
}

constexpr double kPi = 3.141592653589793;

TEST(SciCalc, PrecedenceAndImplicitMultiplication) {
  const ValueCase cases[] = {
      {"2^3^2", 512, 0},         {"−2^2", -4, 0},           {"2×−2^2", -8, 0},      {"2^−2", 0.25, 0},
      {"3!^2", 36, 0},           {"2^3!", 64, 0},           {"50+10%", 50.1, 0},    {"1/2π", kPi / 2, 1e-15},
      {"6/2(1+2)", 9, 0},        {"2 3", 6, 0},             {"(1)(2)", 2, 0},       {"3sin30", 1.5, 1e-15},
      {"2√2", 2 * std::sqrt(2.0), 0}, {"8/−2", -4, 0},      {"--2", 2, 0},          {"+-+2", -2, 0},
      {"7 mod 3", 1, 0},         {"−7 mod 3", 2, 0},        {"7 mod −3", -2, 0},    {"3mod2", 1, 0},
      {"4∥4", 2, 0},             {"1k||1k", 500, 0},        {"2²", 4, 0},           {"2³", 8, 0},
      {"4⁻¹", 0.25, 0},          {"AB", 6, 0},              {"AA", 4, 0},           {"2A", 4, 0},
      {"(2+3", 5, 0},            {"(2+3 4", 14, 0},         {"((1+2", 3, 0},        {"0!", 1, 0},
      {"170!", 7.257415615307994e306, 1e-15}, {"3!!", 720, 0}, {"200%%", 0.02, 1e-15}, {"sin 3!", std::sin(6 * kPi / 180), 1e-15},
  };
  for (const auto &c : cases) expectValue(c, AngleMode::deg);
}

TEST(SciCalc, NumberLiterals) {
  const ValueCase cases[] = {
      {"4k7", 4700, 0},     {"4k75", 4750, 0},   {"2M2", 2.2e6, 0},  {"1n5", 1.5e-9, 0},    {"2.2k", 2200, 0},
      {"5m", 0.005, 0},     {"5M", 5e6, 0},      {"5 M", 50, 0},     {"2pi", 2 * kPi, 0},   {"2e", 2 * std::exp(1.0), 1e-15},
      {"2e3", 2000, 0},     {"1e", std::exp(1.0), 1e-15}, {"2E", 0, 0}, {"1.5e-3", 0.0015, 0}, {"1E+2", 100, 0},
      {"3µ", 3e-6, 0},      {"3μ", 3e-6, 0},     {"3u3", 3.3e-6, 1e-15}, {"10p", 1e-11, 0}, {"1T", 1e12, 0},
      {"0xFF_FF", 65535, 0}, {"0b1010", 10, 0},  {"0b12", 2, 0},      {"0XfF", 255, 0},     {".5", 0.5, 0},
      {"5.", 5, 0},         {"1.2.3", 0.36, 1e-15}, {"1,5", 1.5, 0},  {"root(3,8)", 2, 0},   {"0xFFFFFFFFFFFFFFFF", 18446744073709551615.0, 0},
      {"30°15′", 30.25, 0}, {"1°30″", 1 + 30.0 / 3600, 1e-15}, {"30′", 0.5, 0}, {"30°15", 450, 0},
      {"10°30'", 10.5, 0},  {"1°2′3″", 1 + 2.0 / 60 + 3.0 / 3600, 1e-15}, {"1e400", INFINITY, 0}, {"1e-400", 0, 0},
      {"1e99999999999999999999", INFINITY, 0}, {"1e-99999999999999999999", 0, 0}, {"1T5", 1.5e12, 0},
  };
  for (const auto &c : cases) expectValue(c, AngleMode::deg);
  // With the decimal comma, "," is always a point and lists take ";" only.
  expectValue({"1,5+root(3;8)", 3.5, 0}, AngleMode::deg, true);
  expectValue({"30°1,5′", 30.025, 1e-15}, AngleMode::deg, true);
}

TEST(SciCalc, NamesAndVariables) {
  SciCalc c;
  c.vars["X"] = 4;
  c.vars["Y"] = 5;
  c.ans = 7;
  c.preAns = 9;
  EXPECT_EQ(c.eval("x"), 4);
  EXPECT_EQ(c.eval("y+X"), 9);
  EXPECT_EQ(c.eval("Ans+ans"), 14);
  EXPECT_EQ(c.eval("PreAns"), 9);
  EXPECT_EQ(c.eval("preans"), 9);
  EXPECT_EQ(c.eval("XY"), 20);
  EXPECT_EQ(c.eval("sin x", false), std::sin(4 * kPi / 180));
  EXPECT_EQ(c.eval("SIN 30"), c.eval("sin 30"));
  EXPECT_EQ(c.eval("nCr(5;2)+GCD(12;18)+Gcd(1;1)"), 17);
}

struct ErrorCase {
  const char *text;
  const char *message;
  int position;
};

void expectError(const ErrorCase &e, bool comma = false, AngleMode angle = AngleMode::deg, bool preview = false) {
  SCOPED_TRACE(e.text);
  try {
    double v = evalIn(angle, e.text, comma, preview);
    ADD_FAILURE() << "no error, value " << v;
  } catch (const SciError &err) {
    EXPECT_EQ(err.message, e.message);
    EXPECT_EQ(err.position, e.position);
  }
}

TEST(SciCalc, GrammarErrorsWithPositions) {
  const ErrorCase cases[] = {
      {"   ", "пусто", 0},
      {"2+", "не хватает числа", 2},
      {"2)", "лишнее «)»", 1},
      {"2 # 3", "лишнее «#»", 2},
      {"(2+3;4)", "нет «)»", 4},
      {"(2+3)4)", "лишнее «)»", 6},
      {"0/0", "деление на ноль", 3},
      {"1/(2−2)+5", "деление на ноль", 7},
      {"(−8)^(1/3)", "степень не определена", 10},
      {"0^−1", "деление на ноль", 4},
      {"2∥−2", "∥: сумма равна нулю", 4},
      {"5 mod 0", "mod 0", 7},
      {"171!", "факториал — целого 0…170", 4},
      {"2.5!", "факториал — целого 0…170", 4},
      {"(−1)!", "факториал — целого 0…170", 5},
      {".", "нет цифр", 0},
      {"2+.", "нет цифр", 2},
      {"0x", "нет цифр после 0x", 0},
      {"0X_", "нет цифр после 0x", 0},
      {"1+0b", "нет цифр после 0b", 2},
      {"1′2°", "°′″: по порядку — градусы, минуты, секунды", 3},
      {"1°2°", "°′″: по порядку — градусы, минуты, секунды", 3},
      {"ab", "неизвестно «ab»", 0},
      {"sinx", "неизвестно «sinx»", 0},
      {"πA", "неизвестно «piA»", 0},
      {"2πr²", "неизвестно «pir»", 1},
      {"5mA", "неизвестно «mA»", 1},
      {"lg(2;8)", "нет «)»", 4},
      {"sin+30", "лишнее «+»", 3},
      {"GCD 4", "GCD: нужны скобки", 4},
      {"root(3)", "root: аргументов 2, через «;»", 7},
      {"Pol(1;2;3)", "Pol: аргументов 2, через «;»", 10},
      {"√", "не хватает числа", 1},
      // Failures the engine reports itself instead of crashing.
      {"root(,2)", "не хватает числа", 5},
      {"0x1_0000_0000_0000_0000", "число шире 64 бит", 0},
      {"2+0b11111111111111111111111111111111111111111111111111111111111111111", "число шире 64 бит", 2},
  };
  for (const auto &c : cases) expectError(c);
  expectError({"root(3,8)", "root: аргументов 2, через «;»", 9}, true);
  expectError({"(", "не хватает числа", 1});
}

TEST(SciCalc, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '(');
  deep += "1";
  SciCalc c;
  try {
    c.eval(deep);
    ADD_FAILURE() << "no error";
  } catch (const SciError &e) {
    EXPECT_EQ(e.message, "слишком глубокая вложенность");
  }
  EXPECT_EQ(c.eval("((((((((((1))))))))))"), 1);
  EXPECT_THROW(c.eval("√" + std::string(5000, '-') + std::string(100000, '(') + "1"), SciError);
  EXPECT_EQ(c.eval("2^2^2^2"), 65536);
}

TEST(SciCalc, PowerRules) {
  const ValueCase cases[] = {
      {"0^0", 1, 0},  {"(−2)^2", 4, 0},   {"(−2)^3", -8, 0},  {"1^(1e400)", 1, 0}, {"0^0.5", 0, 0},
      {"4^0.5", 2, 0}, {"10^400", INFINITY, 0}, {"(−10)^401", -INFINITY, 0}, {"2^−1074", 5e-324, 0},
  };
  for (const auto &c : cases) expectValue(c, AngleMode::deg);
  expectError({"(−4)^0.5", "степень не определена", 8});
}

TEST(SciCalc, NanResultAndPreviewRefusals) {
  SciCalc c;
  for (int i = 0; i < 50; ++i) {
    double r = c.eval("Ran#");
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 0.999);
    EXPECT_EQ(std::round(r * 1000), r * 1000);
    double k = c.eval("RanInt(1;6)");
    EXPECT_TRUE(k >= 1 && k <= 6 && k == std::round(k));
  }
  expectError({"Ran#", "Ran# — по «=»", 0}, false, AngleMode::deg, true);
  expectError({"1+RanInt(1;6)", "RanInt — по «=»", 2}, false, AngleMode::deg, true);
  expectError({"RanInt(6;1)", "RanInt(a;b): целые, a ≤ b", 0}, false, AngleMode::deg, true);
}

TEST(SciCalc, PolRecPairAndXY) {
  SciCalc c;
  EXPECT_EQ(c.eval("Pol(3;4)", true), 5);
  ASSERT_TRUE(c.pair);
  EXPECT_EQ(c.pair->name2, "θ");
  EXPECT_EQ(c.pair->value2, 53.13010235415598);
  EXPECT_EQ(c.var("X"), 0) << "preview leaves X and Y";
  c.eval("Pol(3;4)");
  EXPECT_EQ(c.var("X"), 5);
  EXPECT_EQ(c.var("Y"), 53.13010235415598);
  c.eval("1+1");
  EXPECT_FALSE(c.pair);
  EXPECT_EQ(c.eval("Rec(2;90)"), 0);
  EXPECT_EQ(c.pair->value2, 2);
  EXPECT_EQ(c.pair->name1, "x");
  c.angle = AngleMode::rad;
  EXPECT_EQ(c.eval("Rec(2;π/2)"), 1.2246467991473532e-16);
}

TEST(SciCalc, AnsOnlyThroughPushAns) {
  SciCalc c;
  c.eval("5");
  EXPECT_EQ(c.ans, 0);
  c.pushAns(5);
  c.pushAns(6);
  EXPECT_EQ(c.ans, 6);
  EXPECT_EQ(c.preAns, 5);
  EXPECT_EQ(SciCalc::clean(2.00000000001), 2);
  EXPECT_EQ(SciCalc::clean(2.0000001), 2.0000001);
  EXPECT_EQ(SciError("x", 3).toString(), "SciError(x @ 3)");
  EXPECT_EQ(c.evalAt("X^2+A", 3), 9);
}

// Reference values from an arbitrary-precision calculator.
TEST(SciFunctions, AgainstReference) {
  const ValueCase deg[] = {
      {"sin 180", 0, 0},       {"cos 90", 0, 0},        {"sin 270", -1, 0},       {"sin −90", -1, 0},
      {"sin 30", 0.49999999999999994, 0}, {"tan 45", 0.9999999999999999, 0}, {"tan 180", 0, 0},
      {"asin 1", 90, 0},       {"acosh 1", 0, 0},        {"acos 0.5", 60, 1e-15},  {"atan 1", 45, 1e-15},
      {"∛−64", -4, 0},         {"root(3;−64)", -3.9999999999999996, 0}, {"root(3;64)", 4, 0}, {"root(3;8)", 2, 0},
      {"log(2;8)", 3, 0},      {"log 1000", 2.9999999999999996, 0}, {"lg 100", 2, 0}, {"log2(8)", 3, 0},
      {"log28", std::log(28) / 2.302585092994046, 0},
      {"nCr(5;2)", 10, 0},     {"nPr(5;2)", 20, 0},     {"nPr(200;200)", INFINITY, 0},
      {"nCr(50;25)", 126410606437752.0, 1e-15}, {"nCr(1000;500)", 2.702882409454365695e+299, 1e-12},
      {"GCD(12;18)", 6, 0},    {"LCM(4;−6)", 12, 0},    {"LCM(0;5)", 0, 0},       {"GCD(0;0)", 0, 0},
      {"sinh 1", 1.175201193643801456882, 2e-16}, {"cosh 1", 1.543080634815243778478, 2e-16},
      {"tanh 0.5", 0.4621171572600097585023, 2e-16}, {"tanh 1000", 1, 0}, {"tanh(−1000)", -1, 0},
      {"asinh 2", 1.443635475178810342493, 2e-16}, {"asinh(−2)", -1.443635475178810342493, 2e-16},
      {"acosh 2", 1.316957896924816708625, 2e-16}, {"atanh 0.5", 0.5493061443340548456976, 2e-16},
      {"log2(10)", 3.321928094887362347870, 2e-16}, {"log2 10", 3.0102999566398116, 1e-15}, {"ln 7", 1.945910149055313305105, 2e-16},
      {"exp 1.5", 4.481689070338064822602, 2e-16}, {"∛10", 2.154434690031883721759, 2e-16},
      {"root(5;100)", 2.511886431509580111085, 2e-16}, {"cbrt 27", 3, 0}, {"sqrt 2", std::sqrt(2.0), 0},
      {"abs(−0)", 0, 0},       {"ceil 2.1", 3, 0},       {"floor −2.1", -3, 0},    {"round 2.5", 3, 0},
      {"round −2.5", -3, 0},   {"√4!", std::sqrt(24.0), 0}, {"sin−30", -0.49999999999999994, 0},
      {"sin 2^2", std::pow(std::sin(2 * kPi / 180), 2), 1e-15}, {"sinh 1000", INFINITY, 0},
  };
  for (const auto &c : deg) expectValue(c, AngleMode::deg);
  expectValue({"cos 400", 1, 0}, AngleMode::grad);
  expectValue({"sin 100", 1, 0}, AngleMode::grad);
  expectValue({"tan(π/2)", 1.633123935319537e16, 0}, AngleMode::rad);
  expectValue({"sin 30°", std::sin(30.0), 0}, AngleMode::rad);
  expectValue({"Pol(1;2)", std::sqrt(5.0), 0}, AngleMode::deg);
}

TEST(SciFunctions, DomainErrors) {
  const ErrorCase cases[] = {
      {"tan 90", "tan 90° не определён", 0},
      {"tan −90", "tan 90° не определён", 0},
      {"2+tan 270", "tan 90° не определён", 2},
      {"acos 2", "acos — от −1 до 1", 0},
      {"asin(−1.5)", "asin — от −1 до 1", 0},
      {"atanh 1", "atanh — строго от −1 до 1", 0},
      {"acosh 0.5", "acosh — от 1", 0},
      {"sqrt(−1)", "корень из отрицательного", 0},
      {"1+√−4+1", "корень из отрицательного", 5},
      {"ln 0", "ln — только от положительного", 0},
      {"lg(−1)", "log — только от положительного", 0},
      {"log2(0)", "log2 — только от положительного", 0},
      {"log(1;8)", "log: основание > 0 и ≠ 1", 0},
      {"log(2;−8)", "log — только от положительного", 0},
      {"root(0;5)", "корень нулевой степени", 0},
      {"root(2;−4)", "чётный корень из отрицательного", 0},
      {"root(2.5;−4)", "чётный корень из отрицательного", 0},
      {"nCr(2;5)", "nCr: целые 0 ≤ r ≤ n", 0},
      {"NPR(5;1.5)", "nPr: целые 0 ≤ r ≤ n", 0},
      {"GCD(1.5;3)", "GCD: только целые", 0},
      {"lcm(1;1e400)", "LCM: только целые", 0},
      {"ln(−1)", "ln — только от положительного", 0},
      {"sqrt(0/0", "деление на ноль", 8},
  };
  for (const auto &c : cases) expectError(c);
  expectError({"tan 100", "tan 100 град не определён", 0}, false, AngleMode::grad);
  expectError({"asin 2+5", "asin — от −1 до 1", 0});
}

TEST(SciCalculus, Values) {
  const ValueCase deg[] = {
      {"Σ(X;1;100)", 5050, 0},
      {"Π(X;1;5)", 120, 0},
      {"Σ(x;1;1)", 1, 0},
      {"Σ(1;1e300;1e300+1e6)", 1, 0},
      {"Σ(1;2^53;2^53+2)", 3, 0},
      {"Σ(1/X^2;1;1000)", 1.6439345666815598031, 1e-15},
      {"Π(1+1/X^2;1;1000)", 3.672405506092407802958, 1e-14},
      {"∫(X^2;0;3)", 9, 0},
      {"∫(X^2;3;0)", -9, 0},
      {"∫(X;2;2)", 0, 0},
      {"∫(1/X;0.5;1)", 0.6931471805599453094, 1e-12},
      {"∫(e^(−X^2);0;1)", 0.7468241328124270254, 1e-12},
      {"∫(√X;0;1)", 0.6666666666666666667, 1e-10},
      {"4∫(1/(1+X^2);0;1)", kPi, 1e-12},
      {"∫(X·e^−X;0;10)", 0.9995006007726126666, 1e-12},
      {"d/dx(X^3;2)", 12, 0},
      {"d/dx(ln(X);4)", 0.25, 1e-12},
      {"d/dx(abs(X);0)", 0, 0},
      {"d/dx(X^X;2)", 6.772588722239781238, 1e-10},
      {"∫(A X;0;1)", 1, 0},
      {"Σ(Σ(X;1;3);1;2)", 12, 0},
  };
  for (const auto &c : deg) expectValue(c, AngleMode::deg);
  expectValue({"∫(sin X;0;π)", 2, 0}, AngleMode::rad);
  expectValue({"d/dx(sin X;1)", 0.5403023058681397174, 1e-12}, AngleMode::rad);
  expectValue({"∫(X^2,0,3)+1,5", 10.5, 0}, AngleMode::deg);
}

TEST(SciCalculus, Errors) {
  const ErrorCase cases[] = {
      {"Σ(X;1;1.5)", "Σ: пределы — целые", 1},
      {"Σ(X;0;1e7)", "Σ: не больше миллиона слагаемых", 1},
      {"Σ(X;5;1)", "Σ: нижний предел больше верхнего", 1},
      {"Σ(X;−10^400;−10^400)", "Σ: не больше миллиона слагаемых", 1},
      {"Π(X;1;10^400)", "Π: не больше миллиона слагаемых", 1},
      {"Π(X;1)", "Π(f;a;b): два предела", 1},
      {"Σ(X;0/0;1)", "деление на ноль", 7},
      {"∫(1/X;−1;1)", "деление на ноль", 3},
      {"∫(1/X^0.5;0;1)", "деление на ноль", 7},
      {"∫(;0;1)", "∫: нет выражения", 2},
      {"∫(  ;0;1)", "∫: нет выражения", 4},
      {"∫(X^2)", "∫: после выражения — «;» и пределы", 5},
      {"∫ X", "∫: нужны скобки", 1},
      {"∫(X;1)", "∫(f;a;b): два предела", 1},
      {"d/dx(X;1;2)", "d/dx(f;a): одна точка", 4},
      {"1+d/dx X", "d/dx: нужны скобки", 6},
      {"d/dx(√X;0)", "корень из отрицательного", 2},
      {"∫(sin(1/X)/X;1e-300;1)", "∫: не сходится", 0},
      {"∫(10^(1/X);0.001;1)", "∫: функция уходит в бесконечность", 0},
      {"∫(Ran#;0;1)", "Ran# — по «=»", 0},
      {"Σ(√(X−3);1;5)", "корень из отрицательного", 6},
  };
  for (const auto &c : cases) expectError(c);
}

TEST(SciCalculus, NumericMethodsDirectly) {
  EXPECT_EQ(sciIntegral([](double x) { return 3 * x * x; }, 0, 1), 1);
  EXPECT_EQ(sciDerivative([](double x) { return x * x; }, 3), 6);
  EXPECT_THROW(sciDerivative([](double) { return INFINITY; }, 0), SciError);
  EXPECT_EQ(sciGcd(-12, 18), 6);
  EXPECT_EQ(sciGcd(7, 0), 7);
}

}  // namespace

namespace {

// Random lines from the calculator's own alphabet: every failure must be a SciError.
TEST(SciCalc, RandomLinesFailOnlyWithSciError) {
  static const char *const atoms[] = {"1", "0", "2.5", ",", ";", ".", "(", ")", "+", "−", "-", "×", "÷", "/", "^",
                                      "!", "%", "√", "∛", "∫", "Σ", "Π", "d/dx", "X", "x", "A", "M", "e", "E", "π",
                                      "sin", "log", "root", "Pol", "RanInt", "Ran#", "mod", "∥", "°", "′", "″", "k",
                                      "µ", "0x", "0b", "F", "²", "⁻¹", " ", "=", "ln", "nCr", "1e", "9"};
  base::Random rng(12345);
  for (int round = 0; round < 4000; ++round) {
    std::string line;
    int n = 1 + static_cast<int>(rng.nextInt(12));
    for (int i = 0; i < n; ++i) line += atoms[rng.nextInt(sizeof atoms / sizeof *atoms)];
    for (bool comma : {false, true}) {
      SciCalc c(comma);
      try {
        c.eval(line, round % 2 == 0);
      } catch (const SciError &e) {
        EXPECT_GE(e.position, 0) << line;
        EXPECT_LE(static_cast<size_t>(e.position), line.size() * 5) << line;
      }
    }
  }
}

}  // namespace

TEST(SciCalc, WorkIsBoundedOnEqualsAndInThePreview) {
  // Nested calculus and huge sums stop at the engine's bound; the preview stops far
  // earlier and defers to "=". Each case ends well within a second.
  const std::string deriv8 = [] {
    std::string s = "X";
    for (int i = 0; i < 8; ++i) s = "d/dx(" + s + ";1)";
    return s;
  }();
  struct Case {
    std::string text;
    bool preview;
    const char *error;  // nullptr: the value below
    double value;
  } cases[] = {
      {deriv8, false, "слишком много вычислений", 0},
      {deriv8, true, "долгий расчёт — по «=»", 0},
      {"Σ(Σ(Σ(X;1;1000);1;1000);1;1000)", false, "слишком много вычислений", 0},
      {"Σ(Σ(X;1;1000);1;1000)", false, nullptr, 500500000},
      {"Σ(Σ(X;1;1000);1;1000)+Σ(Σ(X;1;1000);1;1000)+Σ(Σ(X;1;1000);1;1000)+Σ(Σ(X;1;1000);1;1000)", false,
       "слишком много вычислений", 0},
      {"Σ(X;1;1000000)", false, nullptr, 500000500000.0},
      {"Σ(X;1;1000000)", true, "долгий расчёт — по «=»", 0},
      {"Σ(Σ(X;1;100);1;100)", true, nullptr, 505000},
      {"d/dx(d/dx(X^3;2);1)", true, nullptr, 0},
      {"∫(sin(1/X)/X;1e-300;1)", false, "∫: не сходится", 0},
      {"∫(sin(1/X)/X;1e-300;1)", true, "долгий расчёт — по «=»", 0},
      {"Σ(nCr(2000;1000)+170!;1;100000)", false, "слишком много вычислений", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text + (c.preview ? " (preview)" : ""));
    SciCalc calc;
    try {
      const double v = calc.eval(c.text, c.preview);
      EXPECT_EQ(c.error, nullptr) << "value " << v;
      if (!c.error) {
        EXPECT_EQ(v, c.value);
      }
    } catch (const SciError &e) {
      ASSERT_NE(c.error, nullptr) << e.toString();
      EXPECT_EQ(e.message, c.error);
      EXPECT_EQ(e.position, 0);
    }
  }
  // The count belongs to one evaluation: the same sum again succeeds.
  SciCalc calc;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(calc.eval("Σ(X;1;1000000)"), 500000500000.0);
  // SOLVE stops at the bound too, instead of probing on.
  try {
    calc.solve("X−Σ(1;1;1000000)", 0);
    ADD_FAILURE() << "no error";
  } catch (const SciError &e) {
    EXPECT_EQ(e.message, "слишком много вычислений");
  }
  EXPECT_EQ(calc.solve("X−Σ(1;1;1000)", 0), 1000);
  // Previews made in one batch share one preview's bound.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(calc.eval("Σ(X;1;10000)", true), 50005000);
  {
    SciCalc::Batch batch(calc, true);
    EXPECT_EQ(calc.eval("Σ(X;1;10000)", true), 50005000);
    EXPECT_EQ(calc.eval("Σ(X;1;10000)", true), 50005000);
    EXPECT_THROW(calc.eval("Σ(X;1;10000)", true), SciError);
  }
  EXPECT_EQ(calc.eval("Σ(X;1;10000)", true), 50005000);
  EXPECT_EQ(sciMessageText("слишком много вычислений", false), "too much computation");
  EXPECT_EQ(sciMessageText("долгий расчёт — по «=»", false), "long calculation — press “=”");
  EXPECT_EQ(sciMessageText("слишком много вычислений", true), "слишком много вычислений");
  EXPECT_EQ(sciMessageText("деление на ноль", false), "деление на ноль");
}

TEST(SciCalc, RanIntRefusesARangeItCannotRepresent) {
  struct Case {
    const char *text;
    bool ok;
  } cases[] = {
      {"RanInt(−1e308;1e308)", false}, {"RanInt(0;2^53)", false},       {"RanInt(2^60;2^60)", false},
      {"RanInt(−2^53;−1)", true},       {"RanInt(0;2^53−1)", true},      {"RanInt(5;5)", true},
  };
  SciCalc calc;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    try {
      const double v = calc.eval(c.text);
      EXPECT_TRUE(c.ok);
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_EQ(v, std::round(v));
    } catch (const SciError &e) {
      EXPECT_FALSE(c.ok) << e.toString();
      EXPECT_EQ(e.message, "RanInt(a;b): числа до 2⁵³, b − a < 2⁵³");
      EXPECT_EQ(sciMessageText(e.message, false), "RanInt(a;b): numbers up to 2⁵³, b − a < 2⁵³");
    }
  }
}
