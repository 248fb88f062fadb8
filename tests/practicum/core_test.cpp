// The practicum's core: runs and memos, the toolkit, answer parsing, progress and links.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "analog/analog_bench.h"
#include "base/prefs.h"
#include "practicum/host.h"
#include "practicum/lab_links.h"
#include "practicum/memo.h"
#include "practicum/parse.h"
#include "practicum/progress.h"
#include "practicum/run.h"
#include "practicum/task.h"
#include "practicum/toolkit.h"
#include "practicum/tpl.h"
#include "../base/racing_store.h"
#include "sandbox/texts/analog_texts.h"
#include "sandbox/presets/mos_modes_presets.h"

namespace practicum {
namespace {

using sandbox::Stand;

const char *kIdle = "int main(void) { while (1) { HAL_Delay(1); } }\n";

std::vector<int64_t> stepEnds(int ms, int stepMs) {
  std::vector<int64_t> ends;
  RunOpts o;
  o.stepMs = stepMs;
  o.onStep = [&](sandbox::Board &b) { ends.push_back(b.time / sandbox::kTicksPerMs); };
  prRun(Stand::leds, kIdle, ms, o);
  return ends;
}

TEST(PrRun, StepsEndAtMultiplesOfTheStep) {
  EXPECT_EQ(stepEnds(100, 20), (std::vector<int64_t>{20, 40, 60, 80, 100}));
  EXPECT_EQ(stepEnds(30, 20), (std::vector<int64_t>{20}));
  EXPECT_TRUE(stepEnds(10, 20).empty());
}

TEST(PrRun, BuildErrorNamesTheLineAndSkipsTheStart) {
  bool started = false;
  RunOpts o;
  o.onStart = [&](sandbox::Board &, sandbox::Machine &) { started = true; };
  const PrRun r = prRun(Stand::leds, "int main(void) {\n\n\n\n\n\n  int x = ;\n}\n", 100, o);
  EXPECT_FALSE(started);
  ASSERT_TRUE(r.failed());
  EXPECT_EQ(r.errorRu->rfind("Программа не собирается (строка 7): ", 0), 0u) << *r.errorRu;
  EXPECT_EQ(r.errorEn->rfind("The program does not build (line 7): ", 0), 0u) << *r.errorEn;
  EXPECT_EQ(r.machine(), nullptr);
  EXPECT_FALSE(r.verdict().ok);
}

TEST(PrRun, RunErrorNamesTheStepEnd) {
  // Faults at 21 ms, inside the step that ends at 40 ms. The machine's own message follows,
  // with its line, so that the reason needs no rerun; a name it quotes is cut to a line's worth.
  const std::string name(5'001, 'a');
  struct Case {
    std::string code, ru, en;
  } cases[] = {
      {"int main(void) { HAL_Delay(21); int z = 0; int y = 5 / z; while (1) {} }\n",
       "Программа остановилась с ошибкой на 40-й миллисекунде. Строка 1: Деление на ноль",
       "The program stopped with an error at 40 ms. Line 1: Division by zero"},
      {"int " + name + "[2];\nint main(void) { HAL_Delay(21); int i = 2; " + name + "[i] = 1; while (1) {} }\n",
       "Программа остановилась с ошибкой на 40-й миллисекунде. Строка 2: Выход за границы массива " +
           name.substr(0, 64) + "…: индекс 2, а элементы — от 0 до 1",
       "The program stopped with an error at 40 ms. Line 2: Array " + name.substr(0, 64) +
           "… index out of bounds: 2, valid indices are 0…1"},
  };
  for (const Case &c : cases) {
    const PrRun r = prRun(Stand::leds, c.code, 100);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(*r.errorRu, c.ru);
    EXPECT_EQ(*r.errorEn, c.en);
  }
}

// A verdict that quotes what the program sent shows it on one line, control bytes and
// broken UTF-8 as escapes, cut to a line's worth; a verdict of our own passes unchanged.
TEST(PrRun, VerdictsQuoteTheProgramOnOneShortLine) {
  struct Case {
    std::string sent, shown;
  } cases[] = {
      {"T=23.5 C", "T=23.5 C"},
      {"\xff\xfe \x1b[2J\r\n", "\\xFF\\xFE \\x1B[2J\\r\\n"},
      {std::string(5'000, 'x'), std::string(64, 'x') + "…"},
      {"Привет\xd0", "Привет\\xD0"},
  };
  for (const Case &c : cases) {
    PracticumTask t;
    t.check = [&](PrCtx &, const PrValues &) {
      return PrVerdict{false, "Терминал: «" + c.sent + "».\nПроверьте скорость.",
                       "The terminal: “" + c.sent + "”.\nCheck the baud rate."};
    };
    const PrVerdict v = runCheck(t, PrCtx{}, {});
    EXPECT_EQ(v.ru, "Терминал: «" + c.shown + "».\nПроверьте скорость.");
    EXPECT_EQ(v.en, "The terminal: “" + c.shown + "”.\nCheck the baud rate.");
  }
}

TEST(PrRun, AtRunsOnlyAtAStepEnd) {
  struct Case {
    int atMs;
    int calls;
  } cases[] = {{-1, 0}, {50, 0}, {40, 1}};
  for (const Case &c : cases) {
    int calls = 0;
    RunOpts o;
    o.atMs = c.atMs;
    o.at = [&](sandbox::Board &) { ++calls; };
    const PrRun r = prRun(Stand::leds, kIdle, 100, o);
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(calls, c.calls) << c.atMs;
  }
  EXPECT_EQ((PrRun{}.verdict().ru), "");
}

// A program whose timer interrupt comes every microsecond and writes USART1 (a prescaler
// mistyped): each check of it ends on its budget of work, far short of the runs' lengths,
// with a text naming the interrupt's pace; the listener hears of every step.
std::string floodOf(const std::string &code, int arr) {
  std::string c = code;
  const size_t m = c.find("int main(void)");
  c.insert(m, "void TIM2_IRQHandler(void) {\n    TIM2->SR = 0;\n    USART1->DR = '.';\n}\n");
  const size_t b = c.find('{', c.find("int main(void)")) + 1;
  c.insert(b, "\n    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n    TIM2->ARR = " + std::to_string(arr) +
                  ";\n    TIM2->DIER = TIM_DIER_UIE;\n    TIM2->CR1 = TIM_CR1_CEN;\n    NVIC_EnableIRQ(TIM2_IRQn);\n");
  return c;
}

TEST(CheckBudget, AnInterruptThatLeavesMainNoTimeEndsTheCheck) {
  const struct {
    const char *task;
    int arr;
    const char *en, *ru;
  } rows[] = {
      {"pr_adc_smp", 71, "The interrupt comes every 1 µs and leaves main() no time: the check stopped after ",
       "Прерывание приходит каждые 1 мкс и не оставляет main() времени: проверка остановлена после "},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.task);
    const PracticumTask &t = *findTask(r.task);
    int64_t steps = 0, lastMs = -1;
    CheckProgress seen;
    const PrVerdict v = runCheck(t, PrCtx{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          floodOf(t.example().code(false), r.arr)},
                                 {}, [&](const CheckProgress &p) {
                                   ++steps;
                                   EXPECT_GE(p.boardMs, lastMs);
                                   lastMs = p.boardMs;
                                   seen = p;
                                 });
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.en.rfind(r.en, 0), 0u) << v.en;
    EXPECT_NE(v.ru.find(r.ru), std::string::npos) << v.ru;
    EXPECT_NE(v.en.find(" s of board time, its work limit spent."), std::string::npos) << v.en;
    EXPECT_GT(steps, 10);
    EXPECT_GE(seen.runs, 1);
    EXPECT_LE(seen.work, kCheckWork + 100'000'000);
  }
}

// The budget is counted in instructions, not timed: a small one stops a busy program at the
// same step every time, with a text that blames the busy processor, not an interrupt; a run
// outside any check is not bounded by it.
TEST(CheckBudget, CountedNotTimed) {
  const std::string busy =
      "volatile uint32_t x = 1;\nint main(void) { while (1) { x = x * 1103515245u + 12345u; } }\n";
  {
    CheckScope scope({}, 20'000'000);
    try {
      prRun(Stand::leds, floodOf(kIdle, 11), 1000);  // 12 ticks of the 8 MHz clock
      ADD_FAILURE() << "the run ended within the budget";
    } catch (const CheckOverBudget &e) {
      EXPECT_EQ(e.en.rfind("The interrupt comes every 1.5 µs and leaves main() no time: the check stopped after 0.0", 0), 0u) << e.en;
      EXPECT_EQ(e.ru.rfind("Прерывание приходит каждые 1,5 мкс и не оставляет main() времени: проверка остановлена после 0,0", 0), 0u) << e.ru;
    }
  }
  std::string first;
  for (int i = 0; i < 2; ++i) {
    CheckScope scope({}, 3'000'000);
    try {
      prRun(Stand::leds, busy, 1000);
      ADD_FAILURE() << "the run ended within the budget";
    } catch (const CheckOverBudget &e) {
      EXPECT_EQ(e.en.rfind("The program keeps the processor busy without a pause: the check stopped after 0.", 0), 0u) << e.en;
      EXPECT_EQ(e.ru.rfind("Программа загружает процессор без передышки: проверка остановлена после 0,", 0), 0u) << e.ru;
      if (i == 0) first = e.en;
      else EXPECT_EQ(e.en, first);
    }
  }
  const PrRun plain = prRun(Stand::leds, busy, 1000);
  EXPECT_FALSE(plain.failed());
  EXPECT_GT(plain.machine()->instructions, 3'000'000);
}

// A program that waits first, then prints a line every 700 ms.
const char *kSlowLines =
    "#include \"stm32f10x.h\"\n"
    "void tx(char c) { while (!(USART1->SR & USART_SR_TXE)) {} USART1->DR = c; }\n"
    "int main(void) {\n"
    "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;\n"
    "  GPIOA->CRH = (GPIOA->CRH & ~(0xFu << 4)) | (0xBu << 4);\n"
    "  USART1->BRR = 69; USART1->CR1 = USART_CR1_UE | USART_CR1_TE;\n"
    "  HAL_Delay(1500);\n"
    "  while (1) { tx('n'); tx('\\r'); tx('\\n'); HAL_Delay(700); }\n"
    "}\n";

TEST(PrRun, DoneEndsTheRunOnceTheLinesHaveCome) {
  RunOpts o;
  o.done = untilLines(3);
  const int cap = runCap(3);
  EXPECT_EQ(cap, 7100);  // the first line within 3 s, then two more every 2 s, and a step's slack
  const PrRun r = prRun(Stand::dht22, kSlowLines, cap, o);
  ASSERT_FALSE(r.failed()) << *r.errorEn;
  EXPECT_TRUE(r.ended);
  // The third line comes at 1.5 + 2 × 0.7 s; the run stops at the step after it.
  EXPECT_GE(r.endMs, 2900);
  EXPECT_LE(r.endMs, 2960);
  // Lines counted from a later start; a filter that no line passes runs to the cap.
  RunOpts later;
  later.done = untilLines(3, {}, 2000);  // 2.2, 2.9 and 3.6 s
  const PrRun l = prRun(Stand::dht22, kSlowLines, cap, later);
  EXPECT_GE(l.endMs, 3600);
  EXPECT_LE(l.endMs, 3660);
  RunOpts none;
  none.done = untilLines(1, [](std::string_view line) { return line.find("T =") != std::string_view::npos; });
  const PrRun z = prRun(Stand::dht22, kSlowLines, 2000, none);
  EXPECT_FALSE(z.ended);
  EXPECT_EQ(z.endMs, 2000);
}

TEST(PrRun, CapsFollowThePace) {
  EXPECT_EQ(runCap(1), 3100);
  EXPECT_EQ(runCap(4, {1000, 500, 2000}), 4600);
  EXPECT_EQ(runCapAt(60, 250), 17860);
  EXPECT_EQ(waitedTxt(1600, true), "1,6 с");
  EXPECT_EQ(waitedTxt(20000, false), "20 s");
}

TEST(Memo, HitsSameTextAndMissesOneCharacterChange) {
  Memo<int> m;
  int computed = 0;
  auto get = [&](const std::string &code) { return *m.get(runKey({"t", "100"}, code), [&] { return ++computed; }); };
  EXPECT_EQ(get("int a;"), 1);
  EXPECT_EQ(get("int a;"), 1);
  EXPECT_EQ(get("int b;"), 2);
  EXPECT_EQ(computed, 2);
  EXPECT_THROW(m.get("bad", []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_FALSE(m.contains("bad"));
}

TEST(Memo, KeepsTheMostRecentlyUsed) {
  Memo<int> m;
  for (int i = 0; i < int(kMemoCap); ++i) m.get(std::to_string(i), [i] { return i; });
  m.get("0", [] { return -1; });  // touched: now the most recent
  m.get("new", [] { return 99; });
  EXPECT_EQ(m.size(), kMemoCap);
  EXPECT_TRUE(m.contains("0"));
  EXPECT_FALSE(m.contains("1"));
  EXPECT_TRUE(m.contains("new"));
}

TEST(Toolkit, Numbers) {
  struct Case {
    int d;
    bool ru;
    double x;
    const char *want;
  } cases[] = {{1, true, 4.75, "4,8"}, {0, false, 1499.6, "1500"}, {0, false, 2.5, "3"}, {0, true, -2.5, "-3"},
               {1, false, -0.04, "0.0"}, {0, true, -0.0, "0"},     {2, true, 1.005, "1,00"}};
  for (const Case &c : cases) EXPECT_EQ(n(c.d, c.ru, c.x), c.want) << c.x;
}

TEST(Toolkit, OffPhrases) {
  struct Case {
    double a, b;
    const char *ru, *en;
  } cases[] = {{110, 100, "на 10 % больше", "10 % too high"},
               {95, 100, "на 5 % меньше", "5 % too low"},
               {100, 100, "на 0 % меньше", "0 % too low"},
               {102.5, 100, "на 3 % больше", "3 % too high"},
               {-5, -100, "на 95 % больше", "95 % too high"},
               // From a hundredfold miss on, no figure: an absurd entry prints no hundreds of digits.
               {1e308, 1.7, "намного больше", "far too high"},
               {-1e308, 1.7, "намного меньше", "far too low"},
               {99, 1, "на 9800 % больше", "9800 % too high"}};
  for (const Case &c : cases) {
    auto [ru, en] = off(c.a, c.b);
    EXPECT_EQ(ru, c.ru);
    EXPECT_EQ(en, c.en);
  }
}

TEST(Toolkit, CountsAgreeWithTheirNouns) {
  struct Case {
    int64_t n;
    const char *ru, *en;
  } cases[] = {{0, "0 запросов", "0 requests"},    {1, "1 запрос", "1 request"},     {2, "2 запроса", "2 requests"},
               {4, "4 запроса", "4 requests"},     {5, "5 запросов", "5 requests"},  {11, "11 запросов", "11 requests"},
               {14, "14 запросов", "14 requests"}, {21, "21 запрос", "21 requests"}, {22, "22 запроса", "22 requests"},
               {111, "111 запросов", "111 requests"}};
  for (const Case &c : cases) {
    EXPECT_EQ(ruCount(c.n, "запрос", "запроса", "запросов"), c.ru);
    EXPECT_EQ(enCount(c.n, "request", "requests"), c.en);
  }
}

TEST(Toolkit, ComponentTexts) {
  EXPECT_EQ(ohmTxt(true, 1500), "1,5 кОм");
  EXPECT_EQ(ohmTxt(false, 1500), "1.5 kΩ");
  EXPECT_EQ(ohmTxt(true, 4700), "4,7 кОм");
  EXPECT_EQ(ohmTxt(false, 10000), "10 kΩ");
  EXPECT_EQ(ohmTxt(true, 999), "999 Ом");
  EXPECT_EQ(ohmTxt(false, 1000), "1 kΩ");
  EXPECT_EQ(farTxt(true, 4.7e-8), "47 нФ");
  EXPECT_EQ(capTxt(true, 1e-6), "1 мкФ");
  EXPECT_EQ(capTxt(false, 1e-5), "10 µF");
  EXPECT_EQ(capTxt(false, 1e-7), "100 nF");
  EXPECT_EQ(hex(10), "0x0A");
  EXPECT_EQ(hex(0x1A5, 4), "0x01A5");
  EXPECT_EQ(hex(0x12345, 2), "0x12345");
}

sandbox::PinCapture squareOnPa0() {
  // 100 µs high, 300 µs low from 1 ms on (7200 + 21600 ticks).
  sandbox::PinCapture c;
  c.reset();
  for (int64_t t = 72'000; t < 72'000 * 20; t += 28'800) {
    c.logs[0].add(t, true, 2);
    c.logs[0].add(t + 7'200, false, 2);
  }
  return c;
}

TEST(Toolkit, FrequencyAndDutyIgnoreTheFirstTwoMs) {
  const auto fd = freqDutyOf(squareOnPa0());
  ASSERT_TRUE(fd);
  EXPECT_NEAR(fd->freq, 2500, 1e-9);
  EXPECT_NEAR(fd->duty, 25, 1e-9);
  const Edges e = edges(squareOnPa0(), 0, 2);
  EXPECT_GE(e.rises.front(), 144'000);
  sandbox::PinCapture few;
  few.reset();
  few.logs[0].add(200'000, true, 2);
  EXPECT_FALSE(freqDutyOf(few));
  EXPECT_FALSE(delayOf(few));
}

TEST(Toolkit, DelayPairsEachRiseWithTheNextOne) {
  sandbox::PinCapture c;
  c.reset();
  c.logs[0].add(200'000, true, 2);
  c.logs[1].add(200'000, true, 2);  // the same tick: delay 0
  c.logs[0].add(300'000, false, 2);
  c.logs[1].add(300'000, false, 2);
  c.logs[0].add(400'000, true, 2);
  c.logs[1].add(400'720, true, 2);  // 10 µs
  c.logs[0].add(500'000, false, 2);
  c.logs[0].add(600'000, true, 2);  // no PA1 rise after it: left out
  const auto d = delayOf(c);
  ASSERT_TRUE(d);
  EXPECT_NEAR(*d, 5e-6, 1e-12);
}

TEST(PrParse, Boxes) {
  struct Case {
    const char *text;
    bool hex;
    std::optional<double> want;
  } cases[] = {{" 12,5 ", false, 12.5},   {"1 000", false, 1000},     {"-3e-2", false, -0.03},
               {"12,5,1", false, {}},     {"", false, {}},            {"  ", false, {}},
               {"1\xC2\xA0" "200,5", false, 1200.5}, {"abc", false, {}}, {"1e", false, {}},
               {"0X1F", true, 31},        {"1Fh", true, 31},          {"1f", true, 31},
               {"0x4F", true, 79},        {"0x", true, {}},           {"g1", true, {}},
               {"inf", false, {}},        {".5", false, 0.5},
               // The minus sign U+2212, as the programs print it.
               {"\xE2\x88\x92" "5", false, -5}, {"1e\xE2\x88\x92" "3", false, 0.001}, {"\xE2\x88\x92" "1F", true, -31},
               {"5\xE2\x88\x92", false, {}},
               // Group marks before the decimal one, thin spaces, a value read off a trace.
               {"1,200.5", false, 1200.5}, {"1.200,5", false, 1200.5}, {"1,200,000", false, 1200000},
               {"1.2.3", false, {}},       {"1,20.5", false, {}},       {"1.5,200", false, {}},
               {"1\xE2\x80\xAF" "200", false, 1200}, {"\xE2\x89\x88 700", false, 700}, {"~0,5", false, 0.5},
               {"\xE2\x80\x93" "2", false, -2}, {"+5", false, 5},
               // Binary as C writes it, "$" hex, and Cyrillic letters that look like hex ones.
               {"0b01011010", true, 0x5A}, {"$5A", true, 0x5A},
               {"5\xD0\x90", true, 0x5A}, {"0\xD1\x85" "5\xD0\x90", true, 0x5A}, {"5A N", true, {}},
               // Bytes typed one by one, each with its prefix, as a frame's bytes are written.
               {"0x01 0x3B", true, 0x013B}, {"0x3B 0x1", true, 0x3B01}, {"0x01 0x3B 0x00", true, 0x013B00},
               {"0x01 0x", true, {}}, {"0x01 0x3B0", true, {}}, {"0x01 3B", true, 0x013B},
               {"'Y'", true, 0x59}, {" \xC2\xAB" "Y\xC2\xBB ", true, 0x59}, {"' '", true, 0x20}, {"Y", true, {}}, {"'YY'", true, {}}};
  for (const Case &c : cases) EXPECT_EQ(prParse(c.text, c.hex), c.want) << c.text;
}

// A box takes the number alone: a unit typed after it is never read or converted, only named,
// and told apart as the box's own kind (or a multiple of it) or another kind.
TEST(PrParse, BoxesWithUnits) {
  struct Case {
    const char *text, *unitRu, *unitEn;
    const char *unit;  // what followed the number
    bool own;          // the box's own kind of unit
  } cases[] = {{"700 Hz", "Гц", "Hz", "Hz", true},          {"0,7 кГц", "Гц", "Hz", "кГц", true},
               {"2.0576kHz", "Гц", "Hz", "kHz", true},      {"1 MHz", "Гц", "Hz", "MHz", true},
               {"3.3V", "В", "V", "V", true},               {"650 мВ", "В", "V", "мВ", true},
               {"0.65 V", "мВ", "mV", "V", true},           {"15 \xC2\xB5s", "мкс", "\xC2\xB5s", "\xC2\xB5s", true},
               {"15us", "мкс", "\xC2\xB5s", "us", true},   {"0,015 мс", "мкс", "\xC2\xB5s", "мс", true},
               {"15 мкс.", "мкс", "\xC2\xB5s", "мкс", true}, {"46,9 %", "%", "%", "%", true},
               {"9600 бод", "бод", "baud", "бод", true},     {"9.6 kbps", "бод", "baud", "kbps", true},
               {"12x", "раз", "\xC3\x97", "x", true},        {"2500 V/s", "В/мс", "V/ms", "V/s", true},
               {"879 rpm", "об/мин", "rpm", "rpm", true},    {"125 mm", "см", "cm", "mm", true},
               {"0,7к", "Гц", "Hz", "к", true},              {"115.2k", "бод", "baud", "k", true},
               {"5k", "%", "%", "k", false},                 {"700 V", "Гц", "Hz", "V", false},
               {"15 ms", "В", "V", "ms", false},             {"5 V", "", "", "V", false},
               {"700 Гц Гц", "Гц", "Hz", "ГцГц", false},     {"700-", "Гц", "Hz", "", false},
               {"Hz", "Гц", "Hz", "", false}};
  for (const Case &c : cases) {
    const BoxValue v = prParseBox(c.text, false, c.unitRu, c.unitEn);
    EXPECT_FALSE(v.value.has_value()) << c.text;
    EXPECT_EQ(v.unit, c.unit) << c.text;
    EXPECT_EQ(v.ownKind, c.own) << c.text;
  }
  EXPECT_EQ(prParseBox("700", false, "Гц", "Hz").value, 700);
  EXPECT_EQ(prParseBox("-1,5e3", false, "Гц", "Hz").value, -1500);
  EXPECT_EQ(prParseBox("0x4F", true, "", "").value, 79);
}

TEST(PrParse, NumbersInOutput) {
  struct Case {
    const char *line;
    std::vector<double> want;
  } cases[] = {{"f = 700.0 Hz", {700}},
               {"f=700 Hz D=30.00 %", {700, 30}},
               {"roll 24,99 pitch -3,5", {24.99, -3.5}},
               {"ax ay az = 1,-2,16384", {1, -2, 16384}},
               {"1,2,3", {1, 2, 3}},
               {"t = 7.00e2 ms, 5e3x", {700, 5}},
               {"CH1 = 3.3 V x2", {3.3}},
               {"reg 0x1F = 31", {31}},
               {"T=\xE2\x88\x92" "5.3C", {-5.3}},
               {"3-4", {3, 4}},
               {"v1.2 .5", {0.5}},
               {"700.", {700}},
               {"no echo within 400 cm", {400}}};
  for (const Case &c : cases) {
    std::vector<double> got;
    for (const OutNum &n : numbersIn(c.line)) got.push_back(n.v);
    EXPECT_EQ(got, c.want) << c.line;
  }
}

TEST(PrParse, LabelledValuesStandAnywhere) {
  struct Case {
    const char *line, *label;
    std::optional<double> want;
  } cases[] = {{"f = 700.0 Hz", "f", 700},
               {"D = 30.00 %, f = 700", "f", 700},
               {"D = 30.00 %, f = 700", "D", 30},
               {"freq: 1,5e3", "freq", 1500},
               {"F=700 t=3", "f", {}},  // letters in their case
               {"F=700 t=3", "t", 3},
               {"of = 3 f = 4", "f", 4},  // the label as a word of its own
               {"f: none", "f", {}},
               {"T=-5.3C", "T=", -5.3},
               {"x = .25", "x", 0.25},
               {"d ~ 12", "d", 12},
               {"", "f", {}}};
  for (const Case &c : cases) EXPECT_EQ(labelled(c.line, c.label), c.want) << c.line << " / " << c.label;
  EXPECT_EQ(labelled("частота = 50,5 Гц", {"f", "частота"}), 50.5);
  EXPECT_EQ(beforeUnit("dist 12,5 cm", "cm"), 12.5);
  EXPECT_EQ(beforeUnit("1 Hz2 = 7 Hz", "Hz"), 7);
  EXPECT_EQ(beforeUnit("12 cmx", "cm"), std::nullopt);
  EXPECT_EQ(textLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(textLines("a\r\nb\nc", true), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(lookedFor("f", false), "“f = …”");
}

TEST(Progress, LoadsCountsAndStoresSorted) {
  base::MemoryPrefStore prefs;
  prefs.setStringList(kSolvedKey, {"pr_uart", "pr_led_2hz", "pr_gone"});
  PracticumProgress p;
  int notified = 0;
  p.listen([&] { ++notified; });
  p.load(&prefs);
  EXPECT_EQ(notified, 1);
  for (const char *id : {"pr_uart", "pr_led_2hz", "pr_gone"}) EXPECT_TRUE(p.isSolved(id));
  // Only catalogue tasks count; the scope table is not built yet.
  int built = 0;
  for (const char *id : {"pr_uart", "pr_led_2hz"}) built += findTask(id) != nullptr;
  EXPECT_EQ(p.count(), built);
  p.load(&prefs);
  EXPECT_EQ(notified, 1);
  p.mark("pr_i2c_id");
  p.mark("pr_adc_n");
  p.mark("pr_adc_n");
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(prefs.getStringList(kSolvedKey),
            (std::vector<std::string>{"pr_adc_n", "pr_gone", "pr_i2c_id", "pr_led_2hz", "pr_uart"}));
}

// A planted list of many ids, most of them no task's, with repeats and an element that is not
// a string: it loads in linear time, counts only the catalogue's tasks, and stays as it is in
// the store until the next solve writes every id once, sorted.
TEST(Progress, PlantedListOfManyIdsIsKeptUntilTheNextSolve) {
  base::MemoryPrefStore prefs;
  nlohmann::json planted = nlohmann::json::array();
  constexpr int kIds = 60000;
  for (int i = kIds; i-- > 0;) planted.push_back("zz_" + std::to_string(i));
  for (const nlohmann::json &e : {nlohmann::json("pr_uart"), nlohmann::json(5), nlohmann::json("pr_uart")}) planted.push_back(e);
  ASSERT_TRUE(prefs.update(kSolvedKey, [&](const nlohmann::json *) { return std::optional<nlohmann::json>(planted); }));
  PracticumProgress p, one;
  p.load(&prefs);
  base::MemoryPrefStore justOne;
  justOne.setStringList(kSolvedKey, {"pr_uart"});
  one.load(&justOne);
  EXPECT_EQ(p.count(), one.count());
  EXPECT_TRUE(p.isSolved("zz_0"));
  EXPECT_TRUE(p.isSolved("zz_59999"));
  EXPECT_EQ(p.solved().size(), size_t{kIds + 1});
  p.sync();
  p.mark("pr_uart");
  // Looked at through a change that gives back what it finds.
  bool asPlanted = false;
  prefs.update(kSolvedKey, [&](const nlohmann::json *now) {
    asPlanted = now && *now == planted;
    return now ? std::optional<nlohmann::json>(*now) : std::nullopt;
  });
  EXPECT_TRUE(asPlanted) << "the list changed before a new solve";
  p.mark("pr_led_2hz");
  const std::vector<std::string> stored = prefs.getStringList(kSolvedKey).value_or(std::vector<std::string>{});
  ASSERT_EQ(stored.size(), size_t{kIds + 2});
  EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end()));
  EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), "pr_led_2hz"));
  EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), "zz_31337"));
}

TEST(Progress, SolvedBeforeLoadingIsWrittenOnLoad) {
  base::MemoryPrefStore prefs;
  prefs.setStringList(kSolvedKey, {"pr_led_2hz"});
  PracticumProgress p;
  p.mark("pr_led_pullup");
  EXPECT_FALSE(prefs.getStringList(kSolvedKey)->size() == 2);
  p.load(&prefs);
  EXPECT_EQ(prefs.getStringList(kSolvedKey), (std::vector<std::string>{"pr_led_2hz", "pr_led_pullup"}));
  // A store that is not open keeps everything in memory.
  base::MemoryPrefStore closed;
  closed.setOpen(false);
  PracticumProgress q;
  q.load(&closed);
  q.mark("pr_led_2hz");
  EXPECT_TRUE(q.isSolved("pr_led_2hz"));
}

// Two running copies on one store: the second opened read-only, the first solved a task
// after that and exited. The second's view takes that task in when it becomes the writer,
// and its own solve is added to what the file holds, not written over it.
TEST(Progress, WindowThatTakesOverKeepsTheFirstCopysLateSolves) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("voltaria-progress-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::string file = (dir / "prefs.json").string();
  for (bool solveFirst : {true, false}) {
    fs::remove_all(dir);
    auto a = std::make_unique<base::FilePrefStore>(file);
    ASSERT_TRUE(a->open());
    PracticumProgress pa;
    pa.load(a.get());
    pa.mark("pr_led_2hz");
    base::FilePrefStore b(file);
    ASSERT_TRUE(b.open());
    ASSERT_TRUE(b.readOnly());
    PracticumProgress pb;
    int notified = 0;
    pb.listen([&] { ++notified; });
    pb.load(&b);
    pa.mark("A_late_task");
    a.reset();
    if (solveFirst) {
      pb.mark("B_task");
    } else {
      ASSERT_TRUE(b.tryTakeOver());
      pb.sync();
      EXPECT_TRUE(pb.isSolved("A_late_task"));
      EXPECT_EQ(notified, 2);
      pb.mark("B_task");
    }
    EXPECT_FALSE(b.readOnly());
    EXPECT_TRUE(pb.isSolved("A_late_task"));
    base::FilePrefStore check(file);
    ASSERT_TRUE(check.open());
    EXPECT_EQ(check.getStringList(kSolvedKey), (std::vector<std::string>{"A_late_task", "B_task", "pr_led_2hz"}))
        << "solve first: " << solveFirst;
  }
  fs::remove_all(dir);
}

// Two copies solve tasks at the same moment, the other copy's solve landing after this one
// read the list and before its save: as a second writer after the lock file was deleted just
// after this copy's check, or as the writer that saves and exits just before this reader's
// solve takes the store over. Both solves stay, and this copy shows both.
TEST(Progress, SolvesOfTwoCopiesAtOneMomentBothStay) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("voltaria-progress-race-" + std::to_string(::getpid()));
  const std::string file = (dir / "prefs.json").string();
  const std::vector<std::string> both{"pr_led_2hz", "pr_led_pullup"};
  auto otherSolves = [](base::PrefStore &store) {
    PracticumProgress other;
    other.load(&store);
    other.mark("pr_led_2hz");
  };
  for (bool takeover : {false, true}) {
    fs::remove_all(dir);
    auto a = std::make_unique<RacingStore>(file);
    ASSERT_TRUE(a->open());
    RacingStore b(file);
    PracticumProgress mine;
    if (takeover) {
      ASSERT_TRUE(b.open() && b.readOnly());
      mine.load(&b);
      b.beforeCheck = [&] {
        otherSolves(*a);
        a.reset();
      };
    } else {
      mine.load(a.get());
      a->afterCheck = [&] {
        fs::remove(file + ".lock");
        ASSERT_TRUE(b.open() && !b.readOnly());
        otherSolves(b);
      };
    }
    mine.mark("pr_led_pullup");
    EXPECT_TRUE(mine.isSolved("pr_led_2hz")) << "takeover " << takeover;
    a.reset();
    base::FilePrefStore check(file);
    ASSERT_TRUE(check.open());
    EXPECT_EQ(check.getStringList(kSolvedKey), both) << "takeover " << takeover;
  }
  fs::remove_all(dir);
}

// A solve refused while another copy's save held the folder stays solved on the card, and
// the bar's retry, or the window closing, writes it.
TEST(Progress, SolveRefusedAsBusyIsWrittenByTheNextSaveThatWorks) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("voltaria-progress-busy-" + std::to_string(::getpid()));
  const std::string file = (dir / "prefs.json").string();
  for (bool close : {false, true}) {
    fs::remove_all(dir);
    TurnStore s(file);
    s.waitMs = 0;
    ASSERT_TRUE(s.open());
    PracticumProgress p;
    p.load(&s);
    p.mark("pr_led_2hz");
    base::os::FolderLock other;
    ASSERT_EQ(other.take(dir.string(), 0), base::os::FolderLock::Result::held);
    p.mark("pr_led_pullup");
    EXPECT_TRUE(p.isSolved("pr_led_pullup"));
    EXPECT_EQ(s.problem().kind, base::PrefProblem::Kind::busy);
    other.release();
    EXPECT_TRUE(close ? s.flush() : s.retryWrite());
    base::FilePrefStore check(file);
    ASSERT_TRUE(check.open());
    EXPECT_EQ(check.getStringList(kSolvedKey), (std::vector<std::string>{"pr_led_2hz", "pr_led_pullup"})) << close;
  }
  fs::remove_all(dir);
}

std::vector<std::string> ids(const std::vector<sandbox::SandboxExample> &v) {
  std::vector<std::string> out;
  for (const auto &e : v) out.push_back(e.id);
  return out;
}

TEST(LabLinks, SectionsAndSubsections) {
  EXPECT_EQ(ids(labLinksForSection("17")), (std::vector<std::string>{"i2c_temp", "i2c_400k_rc", "i2c_stuck"}));
  // "13.10" sorts after "13.7": a map keyed by one number each.
  const LinkMap m{{"13.10", {"button"}}, {"13.1", {"blink_regs"}}, {"13.7", {"floating"}}, {"13.2.1", {"counter"}}};
  EXPECT_EQ(ids(labLinksForSection(m, "13")), (std::vector<std::string>{"blink_regs", "floating", "button"}));
  const LinkMap cut{{"9.1", {"no_such", "blink_regs", "button", "floating"}}};
  EXPECT_EQ(ids(labLinksForSub(cut, "9.1")), (std::vector<std::string>{"blink_regs", "button"}));
  EXPECT_EQ(labSectionsForExample("adc_hum"), (std::vector<std::string>{"81", "165"}));
  EXPECT_EQ(labSectionsForExample("floating").front(), "8");
}

TEST(LabLinks, KeysKeepInsertionOrder) {
  const LinkMap &m = labLinks();
  ASSERT_GE(m.size(), 121u);
  EXPECT_EQ(m.entries().front().first, "6");
  EXPECT_EQ(m.entries()[1].first, "7");
  // The task examples are filed under the tasks' sections.
  ASSERT_NE(m.find("8.5"), nullptr);
  EXPECT_NE(std::find(m.find("8.5")->begin(), m.find("8.5")->end(), "floating"), m.find("8.5")->end());
}

TEST(LabLinks, RefsInText) {
  struct Case {
    const char *text;
    std::vector<std::string> want;
  } cases[] = {{"see (171.1)", {"171.1"}},
               {"(172.2, 171.6) and (36е.9)", {"172.2", "171.6", "36е.9"}},
               {"171.1 alone", {}},
               {"(171)", {}},
               {"(171.123)", {}},
               {"(1234.1)", {}},
               {"(17.1,17.2)", {}},
               {"((17.3)", {"17.3"}}};
  for (const Case &c : cases) EXPECT_EQ(labRefsIn(c.text), c.want) << c.text;
}

TEST(LabLinks, QueryAndExample) {
  EXPECT_EQ(labQuery("sc_square"), "ex=sc_square");
  EXPECT_EQ(labQuery("a b/ж"), "ex=a%20b%2F%D0%B6");
  EXPECT_FALSE(labExample(std::string("no_such_example")));
  EXPECT_FALSE(labExample(std::nullopt));
  EXPECT_EQ(labExample(std::string("floating"))->id, "floating");
  EXPECT_EQ(subNo("36е.9"), 9);
  EXPECT_EQ(subNo("36е.x"), 0);
}

// The op-amp examples are linked under the sections their mode's description cites, and
// the MOSFET examples under those of their preset notes.
TEST(LabLinks, ModeTextsAndMosfetNotesLink) {
  const LinkMap m = autoLinks();
  const SandboxAnalogL10n ru(Lang::ru);
  sandbox::SignalGen gen;
  sandbox::AnalogBench bench(gen);
  sandbox::analogSetups().at("an_noninv")(bench);
  const std::vector<std::string> keys = labRefsIn(ru.anModeAbout(bench.mode));
  ASSERT_FALSE(keys.empty());
  for (const std::string &k : keys) {
    const auto *ids = m.find(k);
    ASSERT_NE(ids, nullptr) << k;
    EXPECT_NE(std::find(ids->begin(), ids->end(), "an_noninv"), ids->end()) << k;
  }
  const auto &mos = sandbox::mosModesSetups().at("mm_reverse");
  for (const std::string &k : labRefsIn(mos.noteRu)) {
    const auto *ids = m.find(k);
    ASSERT_NE(ids, nullptr) << k;
    EXPECT_NE(std::find(ids->begin(), ids->end(), "mm_reverse"), ids->end()) << k;
  }
}

TEST(Templates, CutAndReplaceReportMisses) {
  const std::string t = "#include \"a.h\"\nint x;\nint main(void) {\n  f(500);\n}\n";
  EXPECT_EQ(tplCut(t, "#include", "int main").text, "#include \"a.h\"\nint x;\n");
  EXPECT_EQ(tplCut(t, "int x;", "", false).text, "\nint main(void) {\n  f(500);\n}\n");
  EXPECT_FALSE(tplCut(t, "#include", "int nothing").ok());
  EXPECT_FALSE(tplCut(t, "#define", "int main").ok());
  EXPECT_EQ(tplReplace(t, {{"f(500);", "f(250);"}}).text, "#include \"a.h\"\nint x;\nint main(void) {\n  f(250);\n}\n");
  EXPECT_FALSE(tplReplace(t, {{"f(100);", "f(250);"}}).ok());
  EXPECT_FALSE(tplReplace(t, {{"f(500);", "f(500);"}}).ok());
  EXPECT_FALSE(exPart("no_such_example", "#include", "").ok());
  ASSERT_TRUE(exTpl("blink_regs"));
  EXPECT_TRUE(exPart("blink_regs", "#include", "int main").ok());
}

}  // namespace
}  // namespace practicum
