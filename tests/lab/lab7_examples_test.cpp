/*
 * Checks the lab-7 example programs and device models by compiling C code, running it on a
 * simulated board and comparing device state, program globals, terminal text and hints. The first
 * tests go through ExRun, which joins a rig, a compiled program and a machine, and through run(),
 * which can edit the source before it is compiled. The later ones prepare sandbox sessions with
 * the frame functions, check settings and readouts, and compare the pin capture with the device's
 * own signal and with a scope channel. Expected values belong to a given run length, so a changed
 * duration can need new numbers.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "board/machine.h"
#include "board/periph_terminal.h"
#include "board/scope.h"
#include "lab/hx711.h"
#include "lab/ir_nec.h"
#include "lab/keypad.h"
#include "lab/pid_bench.h"
#include "lab/max7219.h"
#include "lab/tm1637.h"
#include "lab7_rig.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "toolchain/program.h"

using namespace lab7_test;

namespace {

// A program under an example's bench setup on a fresh board, as the sandbox runs it.
struct ExRun {
  // Members are constructed in this order, and the machine is built from the program and the rig's
  // board, so it has to stay after both.
  Rig rig;
  Program program;
  Machine machine;
  std::set<std::string> keys;
  // The example's id doubles as the id of its bench setup, which is why the catalogue test looks
  // up every id in lab7Setups().
  ExRun(const SandboxExample &e, const std::string &code)
      : rig(e.stand, e.id.c_str()), program(compileC(code)), machine(program, *rig.board) {}
  ExRun(const SandboxExample &e, bool ru) : ExRun(e, e.code(ru)) {}
  void runTo(int64_t ticks) {
    // One runUntil call need not reach the target tick, so it is repeated. The cap on passes ends
    // the loop even if the cycle count stops growing.
    for (int i = 0; i < 1'000'000 && machine.cycles < ticks; ++i) {
      machine.runUntil(ticks, 150'000);
      if (machine.state == VmState::halted || machine.state == VmState::error) break;
    }
    // Brings the rig to the target tick even when the program halted early, so device state is
    // judged at the time the test asked for.
    rig.at(ticks);
    // Hint keys are gathered for the caller to inspect, while an error message fails the test
    // right here with its English text.
    for (auto &m : machine.takeMessages()) {
      if (m.key) keys.insert(*m.key);
      EXPECT_NE(m.kind, MsgKind::error) << m.en;
    }
  }
  // A global without a value gives -999999, far from the numbers expected below, so a misspelt
  // name fails the comparison.
  int64_t global(const char *name) { return machine.global(name).value_or(-999999); }
  std::string terminal() {
    auto *t = dynamic_cast<TerminalDevice *>(rig.board->periph(Periph::terminal));
    return t ? t->text() : std::string();
  }
};

using Edits = std::vector<std::pair<std::string, std::string>>;

// The example run for ms under its setup, with each text replaced first (the fixes).
std::unique_ptr<ExRun> run(const char *id, int64_t ms, const Edits &edits = {}) {
  const SandboxExample *e = findExample(id);
  std::string code = e->code(false);
  // Edits apply in order, each to the result of the one before, and replace only the first match.
  // A text that is not found fails the test, but the run continues without that edit.
  for (auto &[from, to] : edits) {
    size_t at = code.find(from);
    EXPECT_NE(at, std::string::npos) << id << ": " << from;
    if (at != std::string::npos) code.replace(at, from.size(), to);
  }
  auto r = std::make_unique<ExRun>(*e, code);
  r->runTo(ms * kMs);
  return r;
}

// The order counts: the catalogue test compares this list element by element with the examples
// gathered stand by stand.
const std::vector<std::string> kIds = {"tm_count", "tm_clock",  "tm_fast",  "tm_msb",    "mx_smile", "mx_scroll",
                                       "mx_scanlimit", "mx_nobsy", "hx_raw", "hx_scale", "hx_sign", "hx_sleep",
                                       "ir_decode", "ir_hold",   "ir_psc",   "ir_edge"};

bool lab7Hint(const std::string &k) {
  // rfind with position 0 can match only at the start, so this is a prefix test: "tm-fast" passes,
  // while a key with "tm-" further in does not.
  for (const char *p : {"tm-", "mx-", "hx-", "ir-"})
    if (k.rfind(p, 0) == 0) return true;
  return false;
}

std::vector<std::string> codes(const std::string &text) {
  std::vector<std::string> out;
  // Collects the two characters after each "cmd=", so "cmd=45 cmd=0C" gives {"45", "0C"}. Order
  // and duplicates are kept, and text without the mark gives an empty list.
  for (size_t at = text.find("cmd="); at != std::string::npos; at = text.find("cmd=", at + 1))
    out.push_back(text.substr(at + 4, 2));
  return out;
}

TEST(Lab7Examples, CatalogueOrderAndTitles) {
  std::vector<std::string> ids;
  for (Stand s : {Stand::tm1637, Stand::max7219, Stand::hx711, Stand::irNec})
    for (auto &e : examplesFor(s)) {
      ids.push_back(e.id);
      EXPECT_EQ(e.codeRu, e.codeEn) << e.id;
      // The mistake prefix must be on both titles or on neither, so the two languages agree on
      // which examples are mistakes.
      EXPECT_EQ(e.titleRu.rfind("Ошибка: ", 0) == 0, e.titleEn.rfind("Error: ", 0) == 0) << e.id;
      EXPECT_TRUE(lab7Setups().count(e.id)) << e.id;
    }
  EXPECT_EQ(ids, kIds);
  EXPECT_EQ(findExample("tm_count")->titleEn, "TM1637: a counter");
  EXPECT_EQ(findExample("mx_smile")->titleRu, "MAX7219: смайлик");
  EXPECT_EQ(findExample("hx_raw")->titleEn, "HX711: the raw number");
  EXPECT_EQ(findExample("ir_decode")->titleRu, "NEC: декодер на захвате TIM2");
}

// Every example builds in both languages and runs a simulated second under its setup;
// the mistake examples raise their hints, the others none of the lab-7 hints.
TEST(Lab7Examples, RunOneSecondAndRaiseTheirHints) {
  // An id left out of this map must raise no lab-7 hint at all. That covers hx_sign and ir_edge
  // too, although FixedMistakesWork repairs them: their faults show in the results, not in hints.
  const std::map<std::string, std::string> must = {{"tm_fast", "tm-fast"}, {"tm_msb", "tm-msb"},
                                                   {"mx_scanlimit", "mx-scan"}, {"mx_nobsy", "mx-bsy"},
                                                   {"hx_sleep", "hx-sleep"}, {"ir_psc", "ir-wrap"}};
  for (const auto &id : kIds)
    for (bool ru : {true, false}) {
      const SandboxExample *e = findExample(id);
      ASSERT_NE(e, nullptr) << id;
      ExRun r(*e, ru);
      r.runTo(1000 * kMs);
      EXPECT_NE(r.machine.state, VmState::error) << id;
      std::set<std::string> got;
      // Hints with other prefixes are dropped, so they neither fail a correct example nor count
      // for a mistake.
      for (auto &k : r.keys)
        if (lab7Hint(k)) got.insert(k);
      auto it = must.find(id);
      // The message reads *got.begin() only when the check fails, which is just when the set has
      // an element. A mistake example may raise further lab-7 hints besides its required one.
      if (it == must.end())
        EXPECT_TRUE(got.empty()) << id << ": " << *got.begin();
      else
        EXPECT_TRUE(got.count(it->second)) << id;
    }
}

TEST(Lab7Examples, WhatTheyShow) {
  {
    auto r = run("tm_count", 350);
    auto &m = r->rig.ext<Tm1637Bench>();
    EXPECT_EQ(m.text(), "0003");
    // At this moment the program's counter is already one past the number on the display.
    EXPECT_EQ(r->global("n"), 4);
  }
  {
    auto r = run("tm_clock", 1200);
    EXPECT_EQ(r->rig.ext<Tm1637Bench>().text(), "12:01");
    EXPECT_EQ(r->global("sec"), 1);
  }
  {
    auto r = run("tm_fast", 600);
    auto &m = r->rig.ext<Tm1637Bench>();
    EXPECT_FALSE(m.displayOn);
    EXPECT_GT(m.lostClocks, 0);
  }
  {
    auto r = run("tm_msb", 600);
    auto &m = r->rig.ext<Tm1637Bench>();
    EXPECT_FALSE(m.displayOn);
    // Bytes sent in the wrong bit order are still acknowledged, so the ACK count alone does not
    // reveal the mistake; the bad commands and the dark display do. The program's own count has to
    // agree with the model's.
    EXPECT_EQ(m.ackedBytes, 21);
    EXPECT_EQ(m.badCommands, 9);
    EXPECT_EQ(r->global("acks"), 21);
  }
  {
    auto r = run("mx_smile", 300);
    auto p = r->rig.ext<Max7219Bench>().picture();
    EXPECT_EQ(p[0], "..####..");
    EXPECT_EQ(p[5], "#..##..#");
  }
  {
    auto r = run("mx_scroll", 300);
    auto &m = r->rig.ext<Max7219Bench>();
    EXPECT_EQ(m.modules(), 4);
    // Four modules of eight columns make each picture row 32 characters wide.
    EXPECT_EQ(m.picture()[0].size(), 32u);
    EXPECT_EQ(m.busyLatches, 0);
    EXPECT_GT(r->global("pos"), 3);
  }
  {
    auto r = run("mx_scanlimit", 300);
    auto p = r->rig.ext<Max7219Bench>().picture();
    EXPECT_EQ(p[0], "..####..");
    // Row 0 matches the smile, but row 1 is dark where the repaired run below expects ".#....#.".
    EXPECT_EQ(p[1], "........");
  }
  {
    auto r = run("mx_nobsy", 300);
    auto p = r->rig.ext<Max7219Bench>().picture();
    EXPECT_EQ(p[0], "..####..");
    // Here it is the last row that is missing; the repaired run expects "..####.." in it.
    EXPECT_EQ(p[7], "........");
  }
  {
    auto r = run("hx_raw", 700);
    // The tolerance spans -128999 to -128699, and all of these begin with -128, so the terminal
    // check below holds across the whole range.
    EXPECT_NEAR(r->global("raw"), -128849, 150);
    EXPECT_NE(r->terminal().find("raw=-128"), std::string::npos);
  }
  {
    auto r = run("hx_scale", 2500);
    // g10 is in tenths of a gram, so 5000 stands for 500.0 g.
    EXPECT_NEAR(r->global("g10"), 5000, 10);
    EXPECT_NEAR(r->global("tare"), -128849, 30);
    const std::string t = r->terminal();
    // rfind at position 0 requires the tare to be the very first thing printed.
    EXPECT_EQ(t.rfind("tare=-128", 0), 0u);
    EXPECT_NE(t.find("m=0.0 g"), std::string::npos);
  }
  {
    // No sign extension: the load crosses zero and the mass is off by 2^24 counts.
    auto r = run("hx_sign", 2500);
    // The result is 390622 tenths of a gram below the correct 5000. Spread over 2^24 = 16777216
    // counts, that is about 429.5 counts a gram, at which 500 g moves the reading from -128849 to
    // about +85900, across zero. Both ends of the tolerance still print as -3856x.
    EXPECT_NEAR(r->global("g10"), -385622, 10);
    EXPECT_NE(r->terminal().find("m=-3856"), std::string::npos);
  }
  {
    auto r = run("hx_sleep", 1500);
    auto &m = r->rig.ext<Hx711Bench>();
    EXPECT_GE(m.sleepsMidRead, 1);
    // Twenty-four bits all read as ones give -1 after sign extension.
    EXPECT_EQ(r->global("raw"), -1);
  }
  {
    auto r = run("ir_decode", 2200);
    EXPECT_EQ(codes(r->terminal()), (std::vector<std::string>{"45", "0C", "18", "5E", "15", "43"}));
    EXPECT_EQ(r->global("frames"), 6);
  }
  {
    auto r = run("ir_hold", 1500);
    EXPECT_EQ(r->global("vol"), 16);
  }
  // Neither mistake may decode even one frame, so the printed codes and the frame counter are both
  // checked.
  for (const char *id : {"ir_psc", "ir_edge"}) {
    auto r = run(id, 2200);
    EXPECT_TRUE(codes(r->terminal()).empty()) << id;
    EXPECT_EQ(r->global("frames"), 0) << id;
  }
}

// The fixes the practicum expects turn each mistake example into a working one.
TEST(Lab7Examples, FixedMistakesWork) {
  {
    // With a zero half period the model loses clocks and the display stays off; 3 µs is slow
    // enough for every bit to arrive.
    auto r = run("tm_fast", 600, {{"#define HALF_US 0", "#define HALF_US 3"}});
    auto &m = r->rig.ext<Tm1637Bench>();
    EXPECT_EQ(m.text(), "1234");
    EXPECT_EQ(m.lostClocks + m.badCommands, 0);
  }
  {
    // The two edits belong together: testing bit 0 and shifting right sends the lowest bit first,
    // as the TM1637 expects. Sent highest bit first, 0x40 would arrive as 0x02.
    auto r = run("tm_msb", 600, {{"(v & 0x80)", "(v & 1)"}, {"v <<= 1;", "v >>= 1;"}});
    auto &m = r->rig.ext<Tm1637Bench>();
    EXPECT_EQ(m.text(), "1234");
    EXPECT_EQ(m.badCommands, 0);
  }
  {
    // Register 0x0B is the scan limit, and 7 lets all eight rows be scanned. It is written just
    // before register 0x0C takes the chip out of shutdown.
    auto r = run("mx_scanlimit", 300, {{"mx_write(0x0C, 1);", "mx_write(0x0B, 7); mx_write(0x0C, 1);"}});
    auto p = r->rig.ext<Max7219Bench>().picture();
    EXPECT_EQ(p[1], ".#....#.");
    EXPECT_EQ(p[7], "..####..");
  }
  {
    // Waiting for BSY to clear holds the program until the word has left the shift register, so
    // whatever follows the write cannot cut it short.
    auto r = run("mx_nobsy", 300,
                 {{"SPI1->DR = (reg << 8) | val;", "SPI1->DR = (reg << 8) | val; while (SPI1->SR & SPI_SR_BSY) {}"}});
    EXPECT_EQ(r->rig.ext<Max7219Bench>().picture()[7], "..####..");
  }
  {
    // Bit 23 is the sign of the 24-bit reading, and the fix copies it into the top byte: 0xFE08AF
    // becomes 0xFFFE08AF, which is -128849.
    auto r = run("hx_sign", 2500, {{"    return v;", "    if (v & 0x800000) v |= 0xFF000000;\n    return v;"}});
    EXPECT_NEAR(r->global("g10"), 5000, 10);
  }
  {
    // The HX711 powers down once its clock stays high for more than 60 µs. A 70 µs pulse crosses
    // that limit in the middle of a read, and 1 µs stays well below it.
    auto r = run("hx_sleep", 1500, {{"#define PULSE_US 70", "#define PULSE_US 1"}});
    auto &m = r->rig.ext<Hx711Bench>();
    EXPECT_EQ(m.sleepsMidRead, 0);
    EXPECT_GT(m.reads, 4);
  }
  // A prescaler of 72 - 1 divides the 72 MHz clock to one count per microsecond, so a 16-bit
  // counter wraps after about 65.5 ms instead of 0.91 ms. The second fix adds CC1P, which makes
  // the capture act on falling edges.
  for (auto [id, from, to] : {std::tuple{"ir_psc", "#define IR_PSC 0", "#define IR_PSC (72 - 1)"},
                              std::tuple{"ir_edge", "#define IR_EDGE TIM_CCER_CC1E",
                                         "#define IR_EDGE (TIM_CCER_CC1E | TIM_CCER_CC1P)"}}) {
    auto r = run(id, 2200, {{from, to}});
    EXPECT_EQ(codes(r->terminal()), (std::vector<std::string>{"45", "0C", "18", "5E", "15", "43"})) << id;
  }
}

// Returns the first value of the k-th readout with this name, counting from 0. An empty string
// means the readout is there without values, and "?" that there is no such readout, so a missing
// name differs from an empty one.
std::string readout(const std::vector<sandbox::frame::Readout> &rs, const std::string &name, size_t k = 0) {
  for (auto &r : rs)
    if (r.name == name) {
      if (k == 0) return r.values.empty() ? "" : r.values[0];
      --k;
    }
  return "?";
}

TEST(Lab7Frame, SettingsReadoutsAndRemoteKeys) {
  namespace fr = sandbox::frame;
  std::string err;
  // The session combines the example's setup with one explicit setting; the script looked for
  // below comes from the setup.
  auto s = fr::prepare({Stand::irNec, true, std::string("ir_hold"), {{"lab.lab7.irNoise", "true"}}}, err);
  ASSERT_TRUE(s) << err;
  auto cfg = fr::cfg(*s);
  EXPECT_NE(std::find(cfg.begin(), cfg.end(),
                      std::make_pair(std::string("lab.lab7.irScript"), std::string("300:7:700,1300:6:0"))),
            cfg.end());
  EXPECT_TRUE(fr::set(*s, "lab.lab7.irScript", "-") == std::nullopt);
  // Key 21 is the first one past the range. set() returns the error text when it refuses a value
  // and nothing when it accepts one.
  EXPECT_EQ(fr::set(*s, "lab.lab7.irScript", "100:21:0"),
            std::optional<std::string>("lab.lab7.irScript: not an MS:KEY:HOLD entry (key from 0 to 20, times from 0 to "
                                       "3600000 ms): 100:21:0"));
  EXPECT_EQ(fr::set(*s, "lab.lab7.noiseIdx", "3"),
            std::optional<std::string>("lab.lab7.noiseIdx: not a whole number from 0 to 2: 3"));
  EXPECT_TRUE(fr::set(*s, "lab.lab7.irScript", "50:12:0,60:13:250") == std::nullopt);
  // The parsed script reaches the configuration at once, even though the board goes on using the
  // earlier one.
  EXPECT_EQ(s->lab4.cfg->lab7.irScript, (std::vector<IrPress>{{50, 12, 0}, {60, 13, 250}}));
  fr::run(*s, std::nullopt, 100, {{20, "tap", 5}, {30, "hold", 7}});
  auto rs = fr::readouts(*s);
  // Without a program nothing resets the board: the script placed at preparation stays
  // (the new one is placed at the next reset), then the tap and the hold queue behind it.
  // A frame counts once it begins: by 100 ms none has.
  EXPECT_EQ(readout(rs, "frames"), "0");
  EXPECT_EQ(readout(rs, "repeats"), "0");
  EXPECT_EQ(readout(rs, "lastKey"), "-");
  fr::run(*s, std::nullopt, 3000);
  rs = fr::readouts(*s);
  // The four frames are keys 7 and 6 from the setup's script, then the tap on 5 and the hold on 7,
  // which is why lastKey ends as 7.
  EXPECT_EQ(readout(rs, "frames"), "4");
  EXPECT_EQ(readout(rs, "repeats"), "15");
  EXPECT_EQ(readout(rs, "lastKey"), "7");
  // A returned value means refusal: the first call has a key out of range, the second an action
  // this stand does not take.
  EXPECT_TRUE(fr::act(*s, "tap", 21).has_value());
  EXPECT_TRUE(fr::act(*s, "click", 1).has_value());

  s = fr::prepare({Stand::tm1637, true, std::string("tm_count"), {}}, err);
  ASSERT_TRUE(s) << err;
  fr::run(*s, findExample("tm_count")->code(false), 150);
  rs = fr::readouts(*s);
  EXPECT_EQ(readout(rs, "text"), "«0001»");
  EXPECT_EQ(readout(rs, "frameStartAt") != "-", true);
  // Lab-7 settings belong to the lab-7 stands only.
  auto leds = fr::prepare({Stand::leds, true, std::nullopt, {}}, err);
  EXPECT_TRUE(fr::set(*leds, "lab.lab7.caps", "false").has_value());
}

}  // namespace

// ---- Lines the devices move: the pin capture and the scope show what the pin reads ----

namespace devlines {

std::unique_ptr<SandboxSession> run(Stand stand, const std::string &code, int64_t ms, const char *example = nullptr,
                                    std::vector<std::pair<std::string, std::string>> sets = {}) {
  std::string error;
  auto s = frame::prepare({stand, true, example ? std::optional<std::string>(example) : std::nullopt, std::move(sets)},
                          error);
  EXPECT_TRUE(s) << error;
  // Capture is switched on before the program starts, so the logs also hold the earliest edges,
  // which the exact counts below include.
  s->board->enableCapture();
  frame::run(*s, code, ms);
  EXPECT_TRUE(s->machine && s->machine->state != VmState::error);
  return s;
}

// Level changes in a pin's log, and the crossings of the middle level a scope channel on
// the pin finds.
std::pair<int64_t, int64_t> changes(SandboxSession &s, int pin) {
  Board &b = *s.board;
  // Brings the logs up to the present before they are read. A test that looks at a log without
  // calling changes() first has to do this itself.
  b.syncCapture();
  Scope sc;
  sc.channels[0].on = true;
  sc.channels[0].probe = pin;
  auto src = sc.source(b, 0);
  EXPECT_TRUE(src);
  // 1.65 V is half of the 3.3 V supply. The window ends 72 ticks, or 1 µs, past the present so
  // that an edge at the very end is still inside it. Without a source the result is -1, which no
  // count of changes can equal.
  const int64_t scope = src ? static_cast<int64_t>(src->crossings(0, static_cast<double>(b.time + 72), 1.65).size()) : -1;
  return {b.capture->logs[static_cast<size_t>(pin)].changes(), scope};
}

// The wave's level at non-decreasing ticks.
struct WaveCursor {
  // Only a reference is held, so the wave has to outlive the cursor.
  const Wave &w;
  size_t i = 0;
  // i counts the changes already passed and never goes back, which keeps a tick-by-tick walk
  // linear. A change at exactly t is already in force, and before the first change the initial
  // level applies.
  bool at(int64_t t) {
    while (i < w.times.size() && w.times[i] <= t) ++i;
    return i == 0 ? w.initial : w.levels[i - 1];
  }
};

// A wait as a sleeping program writes it, and as a busy one does (the cycle counter polled).
const char *kWaits[] = {
    "#define WAIT_US(n) delay_us(n)\n",
    "#define WAIT_US(n) do { uint32_t s0 = DWT->CYCCNT; while (DWT->CYCCNT - s0 < (n) * 72u) {} } while (0)\n"};
// CYCCNT counts only with both bits set. Without them the polling wait would never see time pass
// and would not end, so each program runs this before its first WAIT_US.
const char *kDwtOn = "CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk; DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;";

}  // namespace devlines

TEST(DeviceLines, Tm1637ReleasedClockRisesThroughThePullUp) {
  for (const char *wait : devlines::kWaits) {
    for (bool caps : {true, false}) {
      // Pins 6 and 7 are set high before CRL turns them into open-drain outputs (0x6 each), so the
      // switch itself pulls no line low and adds no edge to the count.
      const std::string code = std::string("#include \"stm32f10x.h\"\n") + wait +
                               "int main(void) {\n  SystemClock_Config();\n  " + devlines::kDwtOn +
                               "\n  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n"
                               "  GPIOB->BSRR = GPIO_BSRR_BS6 | GPIO_BSRR_BS7;\n"
                               "  GPIOB->CRL = (GPIOB->CRL & ~0xFF000000u) | 0x66000000u;\n"
                               "  WAIT_US(10);\n"
                               "  for (int i = 0; i < 100; i++) {\n"
                               "    GPIOB->BSRR = GPIO_BSRR_BR6; WAIT_US(3);\n"
                               "    GPIOB->BSRR = GPIO_BSRR_BS6; WAIT_US(3);\n"
                               "  }\n  while (1) { WAIT_US(100); }\n}\n";
      auto s = devlines::run(Stand::tm1637, code, 5, nullptr, {{"lab.lab7.caps", caps ? "true" : "false"}});
      auto &d = *dynamic_cast<Tm1637Bench *>(s->board->ext.get());
      // Logs are indexed by port and pin, sixteen to a port, so PB6 is 16 + 6 = 22.
      const auto [logged, scope] = devlines::changes(*s, 16 + 6);
      // The pull-up's high from when port B's clock comes on, then 100 falls and rises.
      EXPECT_EQ(logged, 201) << wait << caps;
      EXPECT_EQ(scope, 201) << wait << caps;
      const EdgeLog &log = s->board->capture->logs[16 + 6];
      EXPECT_TRUE(log.last());
      // Tick for tick the line the model clocks: high only once the pull-up has raised it.
      ASSERT_FALSE(d.clkWave.times.empty());
      devlines::WaveCursor line{d.clkWave};
      for (int64_t t = d.clkWave.times.front(); t < s->board->time; ++t)
        ASSERT_EQ(log.levelAt(static_cast<double>(t)), line.at(t)) << t << wait << caps;
      // Each released half lasts its 3 µs less the rise.
      size_t highs = 0;
      // The 201 entries alternate, starting high at entry 0. The last one has no end and is left
      // out, so entries 0, 2, up to 198 give 100 highs. Entry 0 is counted but not measured,
      // because it precedes the program's pulses.
      for (size_t i = 0; i + 1 < log.size(); ++i)
        if (log.levels[i]) {
          if (i > 0) {
            EXPECT_GE(log.times[i + 1] - log.times[i], 3 * 72 - d.riseT());
          }
          ++highs;
        }
      EXPECT_EQ(highs, 100u);
    }
  }
}

TEST(DeviceLines, Tm1637AckAndDataOnDio) {
  // The example's frames: DIO's log follows the line, the chip's ACK lows included.
  const SandboxExample *e = findExample("tm_count");
  ASSERT_TRUE(e);
  auto s = devlines::run(Stand::tm1637, e->code(false), 120, "tm_count");
  auto &d = *dynamic_cast<Tm1637Bench *>(s->board->ext.get());
  // Makes sure that acknowledged bytes are really in the run; otherwise the comparison could pass
  // without a single ACK low.
  ASSERT_GT(d.ackedBytes, 5);
  s->board->syncCapture();
  for (int pin : {6, 7}) {
    // The model keeps a separate wave for each line: CLK is on PB6 and DIO on PB7.
    const Wave &w = pin == 6 ? d.clkWave : d.dioWave;
    const EdgeLog &log = s->board->capture->logs[static_cast<size_t>(16 + pin)];
    devlines::WaveCursor line{w};
    // The last 5 ms, tick for tick.
    for (int64_t t = std::max(w.times.front(), s->board->time - 360'000); t < s->board->time; ++t)
      ASSERT_EQ(log.levelAt(static_cast<double>(t)), line.at(t)) << pin << " " << t;
    const auto [logged, scope] = devlines::changes(*s, 16 + pin);
    EXPECT_EQ(logged, scope) << pin;
  }
}

TEST(DeviceLines, Hx711DoutFallsWhenTheFirstDataIsReady) {
  for (const char *wait : devlines::kWaits) {
    // Waits 600 ms, then holds PD_SCK high for 1 ms: the chip powers down and DOUT rises.
    const std::string code = std::string("#include \"stm32f10x.h\"\n") + wait +
                             "int main(void) {\n  SystemClock_Config();\n  " + devlines::kDwtOn +
                             "\n  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n"
                             "  GPIOB->CRL = (GPIOB->CRL & ~0xFFu) | 0x24u;\n"
                             "  for (int i = 0; i < 600; i++) WAIT_US(1000);\n"
                             "  GPIOB->BSRR = GPIO_BSRR_BS1;\n"
                             "  for (int i = 0; i < 10; i++) WAIT_US(100);\n"
                             "  while (1) { WAIT_US(1000); }\n}\n";
    // A positive reading: its first bit, served at the rise, keeps DOUT low.
    auto s = devlines::run(Stand::hx711, code, 700, "hx_raw", {{"lab.lab7.grams", "1000"}});
    auto &d = *dynamic_cast<Hx711Bench *>(s->board->ext.get());
    const auto [logged, scope] = devlines::changes(*s, 16);
    const EdgeLog &log = s->board->capture->logs[16];
    // High from when port B's clock comes on, low at 400 ms, high again 60 µs after the rise.
    EXPECT_EQ(logged, 3) << wait;
    EXPECT_EQ(scope, 3) << wait;
    // The size is asserted, not just expected, because the lines below index entries 1 and 2.
    ASSERT_EQ(log.size(), 3u) << wait;
    EXPECT_EQ(log.times[1], d.settleT()) << wait;
    EXPECT_FALSE(log.levels[1]);
    // 60 µs is 60 * 72 = 4320 ticks, and the level changes on the first tick beyond that.
    EXPECT_EQ(log.times[2], d.sckRiseAt + 4321) << wait;
    EXPECT_TRUE(log.levels[2]);
  }
}

TEST(DeviceLines, KeypadColumnsShowPressesAndBounce) {
  // Every row held low, the columns pulled up: each column reads whether a key of it is
  // closed, bounce included.
  for (const char *wait : devlines::kWaits) {
    // Mode 0x8 is an input with a pull resistor, and the ODR bits choose pull-up. With PB12 to
    // PB15 driven low, a column reads low just while one of its keys is closed.
    const std::string code = std::string("#include \"stm32f10x.h\"\n") + wait +
                             "int main(void) {\n  SystemClock_Config();\n  " + devlines::kDwtOn +
                             "\n  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;\n"
                             "  GPIOA->CRL = (GPIOA->CRL & ~0xFFFFu) | 0x8888u;\n"
                             "  GPIOA->ODR |= 0xFu;\n"
                             "  GPIOB->CRH = (GPIOB->CRH & ~0xFFFF0000u) | 0x22220000u;\n"
                             "  GPIOB->BRR = 0xF000u;\n"
                             "  while (1) { WAIT_US(1000); }\n}\n";
    auto s = devlines::run(Stand::keypad, code, 2000, "kp_scan");
    auto &d = *dynamic_cast<KeypadBench *>(s->board->ext.get());
    // These minimums keep the loops below from passing on a bench where hardly anything was
    // pressed.
    ASSERT_GE(d.presses, 4);
    ASSERT_GT(d.bounceEdges, 10);
    s->board->syncCapture();
    int64_t total = 0;
    for (int c = 0; c < 4; ++c) {
      const EdgeLog &log = s->board->capture->logs[static_cast<size_t>(c)];
      // Keys are numbered row by row, so column 2 holds keys 2, 6, 10 and 14, and one closed
      // contact among them is enough.
      auto closed = [&](int64_t t) {
        for (int r = 0; r < 4; ++r)
          if (d.contact(r * 4 + c, t)) return true;
        return false;
      };
      // At every change of a key's contact, and the tick before it.
      for (int k = c; k < 16; k += 4)
        for (const auto &[t, on] : d.timelines[static_cast<size_t>(k)])
          for (int64_t x : {t - 1, t})
            if (x > 72'000 && x <= s->board->time) {
              // Checking the tick before as well pins each edge to its exact tick. The first
              // millisecond is left out, since the program is still setting up its pins there.
              ASSERT_EQ(log.levelAt(static_cast<double>(x)), !closed(x)) << c << " " << x;
            }
      const auto [logged, scope] = devlines::changes(*s, c);
      EXPECT_EQ(logged, scope) << c;
      total += logged;
    }
    // A clean press and release makes two changes, so a total above twice the presses shows that
    // bounce reached the log.
    EXPECT_GT(total, 2 * d.presses);
  }
}

TEST(DeviceLines, KeypadScanShowsOnTheColumns) {
  const SandboxExample *e = findExample("kp_scan");
  ASSERT_TRUE(e);
  auto s = devlines::run(Stand::keypad, e->code(false), 3000, "kp_scan");
  for (int c = 0; c < 4; ++c) {
    const auto [logged, scope] = devlines::changes(*s, c);
    // The log must hold repeated activity on every column, so that the agreement with the scope is
    // not a match of two near-empty records.
    EXPECT_GT(logged, 2) << c;
    EXPECT_EQ(logged, scope) << c;
  }
}

TEST(DeviceLines, PidEncoderOnPa0FollowsNodeA) {
  const SandboxExample *e = findExample("pid_pi");
  ASSERT_TRUE(e);
  // As written (it sleeps), and with its waits polling the cycle counter and port A: the
  // log follows node A whether the board looked seldom or at every read.
  std::string busy = e->code(false);
  // The loop ends because "wait_ms(" does not contain the text being searched for; the 9 is the
  // length of "delay_ms(".
  for (size_t p; (p = busy.find("delay_ms(")) != std::string::npos;) busy.replace(p, 9, "wait_ms(");
  // Inserted after the renaming and ahead of main, so the function is defined before its calls.
  // Each pass stores GPIOA->IDR in a volatile variable, which keeps the port reads in the loop.
  busy.insert(busy.find("int main"), "volatile uint32_t seen;\nvoid wait_ms(uint32_t ms) {\n"
                                     "  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;\n"
                                     "  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;\n  uint32_t s0 = DWT->CYCCNT;\n"
                                     "  while (DWT->CYCCNT - s0 < ms * 72000u) seen = GPIOA->IDR;\n}\n");
  for (const std::string &code : {e->code(false), busy}) {
    auto s = devlines::run(Stand::pid, code, 300, "pid_pi");
    auto *nodes = dynamic_cast<ScopeNodes *>(s->board->ext.get());
    ASSERT_TRUE(nodes);
    s->board->syncCapture();
    for (int pin : {0, 1}) {
      auto node = nodes->nodeSignal(*s->board, 201 + pin);
      const EdgeLog &log = s->board->capture->logs[static_cast<size_t>(pin)];
      ASSERT_GT(log.changes(), 1000) << pin;
      // Every change the log keeps is node A's to the tick, and nothing between them.
      auto high = [&](int64_t t) { return node(static_cast<double>(t)) > 1.65; };
      for (size_t i = 1; i < log.size(); ++i) {
        // The level must match at the edge and the previous level one tick earlier, so an edge
        // logged even one tick off fails.
        ASSERT_EQ(high(log.times[i]), log.levels[i]) << pin << " " << log.times[i];
        ASSERT_EQ(high(log.times[i] - 1), log.levels[i - 1]) << pin << " " << log.times[i];
      }
      // Sampling every 97 ticks looks for node changes the log missed, at far less cost than
      // visiting each tick.
      for (int64_t t = log.times.front(); t <= s->board->time; t += 97)
        ASSERT_EQ(log.levelAt(static_cast<double>(t)), high(t)) << pin << " " << t;
      // The scope reads the entries the log keeps.
      const auto [logged, scope] = devlines::changes(*s, pin);
      // changes() also counts entries the log has since dropped, and the scope cannot see those,
      // so they are subtracted first.
      EXPECT_EQ(logged - log.dropped, scope) << pin;
    }
  }
}
