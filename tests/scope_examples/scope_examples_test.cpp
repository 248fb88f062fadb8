// The scope stand's examples run with the generator their preset sets and do what
// their comments promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/periph_terminal.h"
#include "board/scope.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

// Ticks are cycles at 72 MHz, so kMs equals 1000 * kUs; pulse widths and periods below are in
// ticks unless divided by kUs.
constexpr int64_t kMs = 72'000;
constexpr int64_t kUs = 72;

// Member order matters: board is built from gen, and machine is made from program and board, so
// reverse destruction drops machine first. Tests may change gen in the middle of a run and the
// board sees it, as the gate test does.
struct Bench {
  SignalGen gen;
  Scope scope;
  Board board;
  Program program;
  std::unique_ptr<Machine> machine;
  Bench(const std::string &id, bool ru = true) : board(gen, Stand::scope) {
    const SandboxExample *ex = findExample(id);
    EXPECT_NE(ex, nullptr) << id;
    program = compileC(ex->code(ru));
    machine = std::make_unique<Machine>(program, board);
    auto it = scopePresets().find(id);
    EXPECT_NE(it, scopePresets().end()) << id;
    // EXPECT_NE does not leave the constructor, so this condition keeps an unknown id from
    // dereferencing end().
    if (it != scopePresets().end()) it->second.apply(scope, gen);
    gen.resetRun();
    // Must come before the first runTo: pin() reads board.capture, and the start-up edges belong
    // in the logs too.
    board.enableCapture();
  }
  // The target is an absolute tick, not a duration: runTo(100 * kMs) followed by runTo(300 * kMs)
  // adds 200 ms. The pass limit ends the loop if cycles stops advancing, and a halted or failed
  // machine ends it early, so returning does not prove the target was reached.
  void runTo(int64_t ticks) {
    for (int i = 0; i < 1'000'000 && machine->cycles < ticks; ++i) {
      machine->runUntil(ticks, 150'000);
      if (machine->state == VmState::halted || machine->state == VmState::error) break;
    }
  }
  std::string terminal() const {
    auto *t = dynamic_cast<TerminalDevice *>(board.periph(Periph::terminal));
    return t ? t->text() : std::string();
  }
  // Sixteen logs per port: port 0 pin 12 is log 12, port 1 pin 3 is log 19.
  const EdgeLog &pin(int port, int n) { return board.capture->logs[static_cast<size_t>(port * 16 + n)]; }
  // Rising-edge times of a pin.
  std::vector<int64_t> rises(int port, int n) {
    const EdgeLog &l = pin(port, n);
    std::vector<int64_t> r;
    // A high first entry counts as a rise as well, since no earlier entry is consulted.
    for (size_t i = 0; i < l.size(); ++i)
      if (l.levels[i]) r.push_back(l.times[i]);
    return r;
  }
  // Widths of the high pulses that ended.
  std::vector<int64_t> highs(int port, int n) {
    const EdgeLog &l = pin(port, n);
    std::vector<int64_t> w;
    // Starts at 1 because a width needs the entry before it. A pulse still high when the run stops
    // is left out, so back() is a complete one.
    for (size_t i = 1; i < l.size(); ++i)
      if (!l.levels[i] && l.levels[i - 1]) w.push_back(l.times[i] - l.times[i - 1]);
    return w;
  }
};

// Cuts text at '\n' and drops one trailing '\r': "a\r\nb" gives just "a". Empty lines are kept.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // the last line is still being sent
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    at = end + 1;
  }
  return out;
}

// The number after `prefix` on a line, or -1.
long numberAfter(const std::string &line, const std::string &prefix) {
  // rfind with position 0 matches at the start of the line or not at all. strtol then stops at the
  // first non-digit, so "f = 1000 Hz" gives 1000, and a prefix without digits after it gives 0.
  if (line.rfind(prefix, 0) != 0) return -1;
  return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
}

}  // namespace

TEST(ScopeExamples, EveryOneRunsASecondInBothLanguages) {
  auto list = examplesFor(Stand::scope);
  ASSERT_EQ(list.size(), 21u);
  EXPECT_EQ(list.front().id, "sc_square");
  for (const auto &ex : list) {
    // The languages differ only in comments: both build to the same code.
    Program ru = compileC(ex.code(true)), en = compileC(ex.code(false));
    EXPECT_EQ(ru.code, en.code) << ex.id;
    Bench b(ex.id, false);
    b.runTo(1000 * kMs);
    EXPECT_NE(b.machine->state, VmState::error) << ex.id;
    // Examples are expected to loop for good, so returning from main within the second fails too.
    EXPECT_NE(b.machine->state, VmState::halted) << ex.id;
    for (auto &m : b.machine->takeMessages())
      EXPECT_NE(m.kind, MsgKind::error) << ex.id << ": " << m.en;
  }
}

TEST(ScopeExamples, TimerWaveforms) {
  {
    Bench b("sc_square");
    b.runTo(20 * kMs);
    auto r = b.rises(0, 0);
    ASSERT_GE(r.size(), 10u);
    // The last two rises are compared so that start-up does not enter the period.
    EXPECT_EQ(r.back() - r[r.size() - 2], 1000 * kUs);
    EXPECT_EQ(b.highs(0, 0).back(), 500 * kUs);
  }
  {
    Bench b("sc_two");
    b.runTo(20 * kMs);
    auto a = b.rises(0, 0), c = b.rises(0, 1);
    ASSERT_GE(c.size(), 5u);
    // upper_bound gives the first rise of a after c's last one; the element before it is the
    // latest rise not after it. The difference is the phase shift, 18'000 ticks.
    EXPECT_EQ(c.back() - *std::prev(std::upper_bound(a.begin(), a.end(), c.back())), 250 * kUs);
  }
  {
    Bench b("tim_center");
    b.runTo(2 * kMs);
    auto h1 = b.highs(0, 0), h2 = b.highs(0, 1);
    ASSERT_GE(h1.size(), 5u);
    // Bare ticks here, not microseconds: a period of 2000 ticks is 36 kHz.
    EXPECT_EQ(h1.back(), 500);
    EXPECT_EQ(h2.back(), 1000);
    auto r1 = b.rises(0, 0), r2 = b.rises(0, 1);
    EXPECT_EQ(r1.back() - r1[r1.size() - 2], 2000);
    // The shorter pulse sits in the middle of the longer one.
    int64_t start2 = *std::prev(std::upper_bound(r2.begin(), r2.end(), r1.back()));
    // Centred means equal margins on both sides: (1000 - 500) / 2 = 250 ticks.
    EXPECT_EQ(r1.back() - start2, 250);
  }
  {
    Bench b("tim_down_cc");
    b.runTo(20 * kMs);
    auto h = b.highs(0, 0);
    ASSERT_GE(h.size(), 10u);
    EXPECT_NEAR(static_cast<double>(h.back()), 300.0 * kUs, 3.0 * kUs);
    auto r = b.rises(0, 0);
    EXPECT_NEAR(static_cast<double>(r.back() - r[r.size() - 2]), 1000.0 * kUs, 1.0);
  }
  {
    Bench b("sc_pwm25");
    b.runTo(50 * kMs);
    auto r = b.rises(0, 0);
    double period = static_cast<double>(r.back() - r[r.size() - 2]) / kUs;
    EXPECT_GT(period, 1000.0);  // the loop adds its own time to the 100 × 10 µs
    EXPECT_LT(period, 1080.0);
    EXPECT_NEAR(static_cast<double>(b.highs(0, 0).back()) / kUs / period, 0.25, 0.01);
  }
  {
    Bench b("sc_single");
    b.runTo(500 * kMs);
    auto h = b.highs(0, 0);
    // One ended pulse in half a second shows that the timer did not repeat it.
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(static_cast<double>(h[0]), 100.0 * kUs, 1.0 * kUs);
  }
}

TEST(ScopeExamples, TerminalReadouts) {
  struct Case {
    const char *id;
    const char *prefix;
    long lo, hi;
    int64_t ms;
  } cases[] = {
      {"gen_freq", "f = ", 990, 1010, 350},
      {"gen_width", "width = ", 299, 301, 700},
      {"gen_burst", "burst: ", 5, 5, 650},
  };
  for (const auto &c : cases) {
    Bench b(c.id);
    b.runTo(c.ms * kMs);
    auto ls = lines(b.terminal());
    ASSERT_GE(ls.size(), 2u) << c.id;
    for (size_t i = 1; i < ls.size(); ++i) {  // the first window may start mid-signal
      long v = numberAfter(ls[i], c.prefix);
      // A line without the prefix gives -1 and fails this lower bound.
      EXPECT_GE(v, c.lo) << c.id << ": " << ls[i];
      EXPECT_LE(v, c.hi) << c.id << ": " << ls[i];
    }
  }
  Bench cap("tim_capture");
  cap.runTo(700 * kMs);
  auto ls = lines(cap.terminal());
  ASSERT_GE(ls.size(), 2u);
  for (const auto &l : ls) EXPECT_EQ(l, "f = 2000 Hz, D = 30.0 %");
}

TEST(ScopeExamples, SweepAndAmVaryOverTime) {
  {
    Bench b("gen_sweep");
    b.runTo(400 * kMs);
    // The starting values lie outside the accepted ranges, so output with no matching line fails
    // the checks below.
    long lo = 1'000'000, hi = 0;
    for (const auto &l : lines(b.terminal())) {
      long f = numberAfter(l, "f = ");
      if (f < 0) continue;
      lo = std::min(lo, f);
      hi = std::max(hi, f);
    }
    EXPECT_GE(lo, 180);
    EXPECT_LT(lo, 400);
    EXPECT_GT(hi, 1500);
    EXPECT_LE(hi, 2100);
  }
  {
    Bench b("gen_am");
    b.runTo(600 * kMs);
    long lo = 100, hi = 0;
    for (const auto &l : lines(b.terminal())) {
      long p = std::strtol(l.c_str(), nullptr, 10);
      lo = std::min(lo, p);
      hi = std::max(hi, p);
    }
    EXPECT_GT(hi - lo, 20) << b.terminal();
  }
}

TEST(ScopeExamples, GatedBurstsCountPerOpening) {
  Bench b("gen_gated");
  b.runTo(100 * kMs);
  EXPECT_EQ(b.terminal(), "");  // the gate starts closed
  // Gate times are absolute ticks, set once the run has reached 100 ms. The gate is open for 10
  // ms, and 10 or 11 pulses fit depending on where the opening falls in the signal.
  b.gen.channels[0].setGate(100 * kMs, true);
  b.gen.channels[0].setGate(110 * kMs, false);
  b.runTo(300 * kMs);
  auto ls = lines(b.terminal());
  ASSERT_EQ(ls.size(), 1u) << b.terminal();
  long n = numberAfter(ls[0], "gate 1: ");
  EXPECT_GE(n, 10);
  EXPECT_LE(n, 11);
}

TEST(ScopeExamples, EchoFollowsTheInputWithinAPass) {
  Bench b("gen_echo");
  b.runTo(5 * kMs);
  auto out = b.rises(0, 0);
  ASSERT_GE(out.size(), 20u);
  const GenChannel &in = b.gen.channels[0];
  for (size_t i = out.size() - 10; i < out.size(); ++i) {
    int64_t lag = 0;  // back to the generator's own rise
    // Steps back one tick at a time until the input is high at one tick and low just before it. A
    // missing level reads as low in the first test and high in the second, so it cannot pass for
    // an edge. Without an edge the search ends at 720 ticks, which breaks the 216-tick limit
    // below.
    while (lag < 10 * kUs && !(in.logicAt(static_cast<double>(out[i] - lag)).value_or(false) &&
                              !in.logicAt(static_cast<double>(out[i] - lag - 1)).value_or(true)))
      ++lag;
    EXPECT_GE(lag, 1 * kUs / 2);
    EXPECT_LE(lag, 3 * kUs);
  }
}

TEST(ScopeExamples, SerialBusesOnThePins) {
  Bench u("sc_uart55");
  u.runTo(100 * kMs);
  EXPECT_NE(u.terminal().find("UUUU"), std::string::npos);
  Bench d("sc_uartdec");
  d.runTo(200 * kMs);
  EXPECT_EQ(lines(d.terminal()).front(), "Hi STM32");
  for (const char *id : {"bus_spi", "bus_spi3"}) {
    Bench s(id);
    s.runTo(5 * kMs);
    bool mode3 = std::string(id) == "bus_spi3";
    EXPECT_EQ(s.pin(0, 5).last(), mode3) << id;  // SCK idles at CPOL
    auto h = s.highs(0, 5);
    ASSERT_FALSE(h.empty());
    EXPECT_EQ(h.back(), 36);  // half of a 1 µs bit at 72 MHz ticks
  }
  Bench c("bus_can");
  c.runTo(10 * kMs);
  auto w = c.highs(0, 12);
  ASSERT_FALSE(w.empty());
  // The shortest high run must divide by 144 ticks; a glitch or a wrong bit rate would leave a
  // remainder.
  EXPECT_EQ(*std::min_element(w.begin(), w.end()) % (2 * kUs), 0);  // whole 2 µs bits
}
