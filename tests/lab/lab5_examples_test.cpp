/*
 * Runs the LED strip, LCD, servo and sonar examples and checks the hints they raise and the state
 * they leave in the device models. ExRun joins a bench rig, a compiled program and a machine;
 * runTo advances the machine to a given tick and collects the message keys, after which a test
 * reads globals, terminal text or the bench itself. Other tests guard the catalogue order and the
 * text markers in the templates, and build programs from pieces cut at those markers. The last one
 * goes through the sandbox session interface instead, to check setups, settings and readouts.
 */
#include <gtest/gtest.h>

#include <set>

#include "board/machine.h"
#include "board/periph_terminal.h"
#include "lab/lcd1602.h"
#include "lab/led_strip.h"
#include "lab/servo.h"
#include "lab/sonar.h"
#include "lab5_rig.h"
#include "sandbox/examples/examples.h"
#include "toolchain/program.h"

using namespace lab5_test;

namespace {

// An example under its bench setup on a fresh board, as the sandbox runs it.
struct ExRun {
  // The order of these members matters: they are initialised as declared, and the machine needs
  // both the finished program and the rig's board.
  Rig rig;
  Program program;
  Machine machine;
  std::set<std::string> keys;
  ExRun(const SandboxExample &e, bool ru)
      : rig(e.stand, e.id.c_str()), program(compileC(e.code(ru))), machine(program, *rig.board) {}
  // Takes an absolute cycle count, not a duration, so a second call with the same value does not
  // advance the machine. It proceeds in slices, and the cap on their number ends the loop even if
  // the cycle counter stops moving.
  void runTo(int64_t ticks) {
    for (int i = 0; i < 100000 && machine.cycles < ticks; ++i) {
      machine.runUntil(ticks, 150'000);
      // A halted or faulted machine will not reach the target, so waiting longer is pointless.
      if (machine.state == VmState::halted || machine.state == VmState::error) break;
    }
    // Keys from successive calls add up in the set. An error message fails the test that made the
    // run, whatever else it checks.
    for (auto &m : machine.takeMessages()) {
      if (m.key) keys.insert(*m.key);
      EXPECT_NE(m.kind, MsgKind::error) << m.en;
    }
  }
  // A missing global gives an unlikely value, so the comparison in the test fails instead of an
  // empty optional being read.
  int64_t global(const char *name) { return machine.global(name).value_or(-999999); }
  std::string terminal() {
    auto *t = dynamic_cast<TerminalDevice *>(rig.board->periph(Periph::terminal));
    return t ? t->text() : std::string();
  }
};

// Serves both as the expected catalogue order, stand by stand, and as the list of programs to run,
// so a new example has to be inserted at its proper place.
const std::vector<std::string> kIds = {
    "ws_rainbow", "ws_chase", "ws_rgbw", "ws_wwa", "ws_fast", "ws_gap", "ws_bitbang", "ws_rgb_order", "ws_5v",
    "lcd_hello", "lcd_counter", "lcd_cgram", "lcd_scroll", "lcd_no_clear_wait", "lcd_no_power_wait",
    "lcd_warm_reset", "sv_center", "sv_sweep", "sv_bitbang", "sv_1khz", "sv_range", "sr_poll", "sr_capture",
    "sr_temp", "sr_trig_short", "sr_no_timeout"};

TEST(Lab5Examples, CatalogueOrderAndTitles) {
  std::vector<std::string> ids;
  for (Stand s : {Stand::ledStrip, Stand::lcd1602, Stand::servo, Stand::sonar})
    for (auto &e : examplesFor(s)) {
      ids.push_back(e.id);
      EXPECT_EQ(e.codeRu, e.codeEn) << e.id;  // one bilingual template
      // rfind with position 0 asks whether the title starts with the prefix. The error mark must
      // be present in both languages or in neither.
      EXPECT_EQ(e.titleRu.rfind("Ошибка: ", 0) == 0, e.titleEn.rfind("Error: ", 0) == 0) << e.id;
      EXPECT_TRUE(lab5Setups().count(e.id)) << e.id;
    }
  EXPECT_EQ(ids, kIds);
  EXPECT_EQ(findExample("ws_rainbow")->titleEn, "A rainbow over SPI \"100/110\"");
  EXPECT_EQ(findExample("lcd_hello")->titleRu, "LCD1602: инициализация и Hello");
  EXPECT_EQ(findExample("sv_center")->titleEn, "TIM1: 50 Hz PWM, 1.5 ms — 90°");
  EXPECT_EQ(findExample("sr_poll")->titleRu, "HC-SR04 опросом с таймаутом");
}

// Every example runs a simulated second in both languages without a fault; the mistake
// examples raise their hints and the others raise none of the lab-5 hints.
TEST(Lab5Examples, RunOneSecondAndRaiseTheirHints) {
  // Examples missing from this map are expected to raise no hint of these four families.
  const std::map<std::string, std::string> must = {
      {"ws_fast", "strip-fast"},        {"ws_gap", "strip-gap"},        {"ws_bitbang", "strip-slow"},
      {"ws_5v", "strip-5v"},            {"lcd_no_clear_wait", "lcd-busy"}, {"lcd_no_power_wait", "lcd-power"},
      {"lcd_warm_reset", "lcd-warm"},   {"sv_1khz", "servo-period"},    {"sv_range", "servo-stop"},
      {"sr_trig_short", "sonar-trig"},  {"sr_no_timeout", "sonar-stuck"}};
  for (const auto &id : kIds)
    for (bool ru : {true, false}) {
      const SandboxExample *e = findExample(id);
      ASSERT_NE(e, nullptr) << id;
      ExRun r(*e, ru);
      // 72,000,000 ticks are one simulated second.
      r.runTo(72'000'000);
      EXPECT_NE(r.machine.state, VmState::error) << id;
      auto it = must.find(id);
      std::set<std::string> want;
      if (it != must.end()) want.insert(it->second);
      std::set<std::string> got;
      // Keeps only keys with one of the four device prefixes; hints from elsewhere on the board do
      // not affect the outcome.
      for (auto &k : r.keys)
        if (k.rfind("strip-", 0) == 0 || k.rfind("lcd-", 0) == 0 || k.rfind("servo-", 0) == 0 ||
            k.rfind("sonar-", 0) == 0)
          got.insert(k);
      // A slipped nibble on the warm display may turn into a clear and a busy strobe too.
      if (id == "lcd_warm_reset") got.erase("lcd-busy");
      // Compares whole sets, so an additional hint fails just as a missing one does.
      EXPECT_EQ(got, want) << id << (ru ? " ru" : " en");
    }
}

TEST(Lab5Examples, WhatTheyShow) {
  // Runs the English version of an example for a time in milliseconds and hands back the complete
  // rig, so that globals and device state can be read afterwards.
  auto run = [](const char *id, int64_t ms) {
    auto r = std::make_unique<ExRun>(*findExample(id), false);
    r->runTo(ms * kMs);
    return r;
  };
  {
    auto r = run("ws_rainbow", 500);
    auto &s = r->rig.ext<LedStripBench>();
    EXPECT_GT(s.frames, 15);
    // 192 bits are eight LEDs of 24 bits each. The RGBW strip further down sends 32 bits per LED,
    // so the same eight make 256.
    EXPECT_EQ(s.frameBits, 192);
    EXPECT_GT(r->global("frame"), 15);
    EXPECT_GT(s.currentA(), 0.1);
    // A data bit is sent as three SPI bits, 100 for zero and 110 for one. At 32 ticks per SPI bit
    // the line is high for 32 ticks (0.444 µs) or 64 ticks (0.889 µs).
    EXPECT_NEAR(s.last0Max, 32 / 72.0, 1e-9);
    EXPECT_NEAR(s.last1Min, 64 / 72.0, 1e-9);
  }
  {
    // Red and green swap on the wire order; blue stays.
    auto r = run("ws_rgb_order", 200);
    auto &s = r->rig.ext<LedStripBench>();
    EXPECT_EQ(s.leds[0], (std::array<int, 4>{0, 64, 0, 0}));
    EXPECT_EQ(s.leds[1], (std::array<int, 4>{64, 0, 0, 0}));
    EXPECT_EQ(s.leds[2], (std::array<int, 4>{0, 0, 64, 0}));
  }
  {
    auto r = run("ws_rgbw", 300);
    auto &s = r->rig.ext<LedStripBench>();
    EXPECT_EQ(s.frameBits, 256);
    EXPECT_EQ(s.leds[0][3], r->global("w") - 5);  // w moved on after the last frame
  }
  {
    auto r = run("lcd_hello", 200);
    auto &l = r->rig.ext<Lcd1602Bench>();
    // A line is always compared at its full width of 16 characters, trailing spaces included.
    EXPECT_EQ(l.line(0), "Hello, STM32!   ");
    EXPECT_EQ(l.line(1), "HD44780 4-bit   ");
    EXPECT_EQ(l.lost, 0);
  }
  {
    auto r = run("lcd_cgram", 200);
    auto &l = r->rig.ext<Lcd1602Bench>();
    EXPECT_EQ(l.rows(0), (std::array<int, 8>{0x0C, 0x12, 0x12, 0x0C, 0, 0, 0, 0}));
    EXPECT_EQ(l.line(0), "T = 23·C        ");
    // Column 6 holds character code 0, the custom glyph, which line() renders as the dot between
    // 23 and C.
    EXPECT_EQ(l.ddram[6], 0);
  }
  {
    auto r = run("lcd_counter", 1000);
    auto &l = r->rig.ext<Lcd1602Bench>();
    EXPECT_EQ(l.line(0), "Count:          ");
    // The counter has already moved on after the last print, so the display is one behind the
    // global: with count at 4 it shows 3 after four spaces.
    EXPECT_EQ(l.line(1).substr(0, 5), "    " + std::to_string(r->global("count") - 1).substr(0, 1));
  }
  {
    auto r = run("sv_center", 500);
    auto &s = r->rig.ext<ServoBench>();
    EXPECT_TRUE(s.hasSignal);
    EXPECT_DOUBLE_EQ(s.pulseUs, 1500);
    EXPECT_DOUBLE_EQ(s.periodMs, 20);
    EXPECT_DOUBLE_EQ(s.angle, 90);
  }
  {
    auto r = run("sr_poll", 400);
    EXPECT_EQ(r->global("cm"), 50);
    // Half a metre there and back is 1 m, and 2912 µs for it corresponds to about 343 m/s.
    EXPECT_NEAR(r->global("us"), 2912, 2);
    EXPECT_NE(r->terminal().find(" us, 50 cm\n"), std::string::npos);
  }
  {
    auto r = run("sr_capture", 400);
    EXPECT_EQ(r->global("cm"), 120);
    auto &s = r->rig.ext<SonarBench>();
    // The program holds whole microseconds while the model's echo length may be fractional, hence
    // a tolerance of just over one.
    EXPECT_NEAR(r->global("us"), s.echoUs(), 1.01);
  }
  {
    auto r = run("sr_temp", 400);
    // Both figures come from the same run; the raw one reads about 5.6 % longer than the true
    // metre.
    EXPECT_NEAR(r->global("mm"), 1000, 2);
    EXPECT_NEAR(r->global("mm_raw"), 1056, 2);
  }
  {
    auto r = run("sr_no_timeout", 500);
    // The counter has not moved and nothing follows the first line, so the program is still
    // waiting inside its first measurement.
    EXPECT_EQ(r->global("n"), 0);
    EXPECT_EQ(r->terminal(), "start\n");
  }
}

// The practicum cuts its starting programs out of these templates at these markers.
TEST(Lab5Examples, PracticumMarkers) {
  // Looks for each marker from the position of the one before it, so order matters as well as
  // presence. A marker that is not found leaves the position alone, and the ones after it are
  // still checked.
  auto order = [](const char *id, std::vector<std::string> marks) {
    const std::string &t = findExample(id)->codeRu;
    size_t at = 0;
    for (auto &m : marks) {
      size_t p = t.find(m, at);
      EXPECT_NE(p, std::string::npos) << id << ": " << m;
      if (p != std::string::npos) at = p;
    }
  };
  order("sr_poll", {"#include", "\n// [[Длительность эха", "\nint measure_us", "\nint us = 0"});
  order("sv_center", {"#include", "int pulse = 1500;", "\nvoid servo_init", "\nint main"});
  order("lcd_hello", {"#include", "\nvoid lcd_pins", "\nvoid lcd_nibble", "\nvoid lcd_byte", "\nvoid lcd_cmd",
                      "if (c <= 0x03) delay_ms(2);", "\nvoid lcd_goto", "\nvoid lcd_puts", "\nvoid lcd_init",
                      "delay_ms(40);", "\nint main"});
  order("ws_fast", {"#include", "\n// [[Бит ленты", "\nvoid put_byte", "\nvoid show", "\nvoid led", "\nint main"});
  order("ws_rgbw", {"#include", "\n// [[Бит ленты", "\nvoid show", "\nint w = 0;"});
  const std::string &rgbw = findExample("ws_rgbw")->codeRu;
  // In this template led must not appear ahead of w, unlike in ws_fast, where it comes before
  // main.
  EXPECT_EQ(rgbw.substr(0, rgbw.find("\nint w = 0;")).find("void led"), std::string::npos);
  // The pieces joined as the practicum joins them still build.
  auto cut = [](const char *id, const std::string &from, const std::string &to) {
    const std::string &t = findExample(id)->codeRu;
    size_t a = t.find(from);
    // Includes the opening marker but stops just short of the closing one, so two cuts that share
    // a marker join without a gap or an overlap.
    return t.substr(a, t.find(to, a) - a);
  };
  // The second cut ends right before the declaration of us, so that declaration is supplied here
  // along with a new main.
  std::string sr = "#define TRIG_US 10\n" + cut("sr_poll", "#include", "\n// [[Длительность эха") +
                   cut("sr_poll", "\n// [[Длительность эха", "\nint us = 0") +
                   "\nint us = 0;\nint main(void) { SystemClock_Config(); uart_init(); sonar_pins(); cyc_init(); "
                   "while (1) { us = measure_us(); delay_ms(250); } }\n";
  std::string lcd = cut("lcd_hello", "#include", "\nvoid lcd_cmd") + cut("lcd_hello", "\nvoid lcd_cmd", "\nint main") +
                    "\nint main(void) { lcd_init(); while (1) {} }\n";
  std::string ws = cut("ws_fast", "#include", "\nint main") + "\nint main(void) { spi_init(SPI_CR1_BR_2); led(1, 2, 3); show(); }\n";
  for (auto *src : {&sr, &lcd, &ws})
    for (bool ru : {true, false}) EXPECT_NO_THROW(compileC(localizeTemplate(*src, ru)));
}

}  // namespace

#include "sandbox/session/stand_frame.h"

namespace {

// Returns the first value of the k-th readout with this name, counting from zero. An entry without
// values gives an empty string and a missing one gives a question mark, so the two cases can be
// told apart.
std::string readout(const std::vector<sandbox::frame::Readout> &rs, const std::string &name, size_t k = 0) {
  for (auto &r : rs)
    if (r.name == name) {
      if (k == 0) return r.values.empty() ? "" : r.values[0];
      --k;
    }
  return "?";
}

// The sandbox's own path: the controller applies the example's setup and resets the model.
TEST(Lab5Frame, SetupsSettingsAndReadouts) {
  namespace fr = sandbox::frame;
  std::string err;
  auto s = fr::prepare({Stand::lcd1602, true, std::string("lcd_warm_reset"), {}}, err);
  ASSERT_TRUE(s) << err;
  // Nothing has been run yet: the text on the display and its 4-bit mode come from the example's
  // setup alone.
  auto rs = fr::readouts(*s);
  EXPECT_EQ(readout(rs, "line"), "«before MCU reset»");
  EXPECT_EQ(readout(rs, "fourBit"), "1");

  // The explicit setting is applied over the example's setup: cloneStuck is overridden, while the
  // distance of 450 that the setup chose has to survive.
  s = fr::prepare({Stand::sonar, true, std::string("sr_no_timeout"), {{"lab.lab5.cloneStuck", "false"}}}, err);
  ASSERT_TRUE(s) << err;
  auto cfg = fr::cfg(*s);
  EXPECT_NE(std::find(cfg.begin(), cfg.end(), std::make_pair(std::string("lab.lab5.sonarCm"), std::string("450"))),
            cfg.end());
  // Runs the polling program on the bench prepared for the other example. At that distance no echo
  // is found, and the pulse lasts 38,000 µs and then ends instead of sticking.
  fr::run(*s, findExample("sr_poll")->code(false), 300);
  rs = fr::readouts(*s);
  EXPECT_EQ(readout(rs, "hasEcho"), "0");
  EXPECT_EQ(readout(rs, "stuck"), "0");
  EXPECT_EQ(readout(rs, "echoUs"), "38000");
  // set returns an error text on refusal and nothing on success. The message names the setting,
  // the allowed range and the rejected value.
  EXPECT_EQ(fr::set(*s, "lab.lab5.sonarCm", "far"),
            std::optional<std::string>("lab.lab5.sonarCm: not a number from 2 to 450: far"));
  EXPECT_TRUE(fr::set(*s, "lab.lab5.sonarCm", "120") == std::nullopt);
  // Readouts are a snapshot, so they are fetched again. The new distance shows up without running
  // the program any further.
  EXPECT_EQ(readout(rs = fr::readouts(*s), "hasEcho"), "1");
  // Lab-5 settings belong to the lab-5 stands only.
  auto leds = fr::prepare({Stand::leds, true, std::nullopt, {}}, err);
  EXPECT_TRUE(fr::set(*leds, "lab.lab5.sonarCm", "120").has_value());
}

}  // namespace
