// The oscilloscope on programs running on the simulated board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/scope.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/session/stand_frame.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

constexpr int64_t kMs = 72'000;

struct ProgramRun {
  SignalGen gen;
  Board board;
  Program program;
  Machine machine;
  Scope scope;
  ProgramRun(Stand stand, const std::string &id)
      : board(gen, stand), program(compileC(findExample(id)->code(false))), machine(program, board) {}
  // Runs in frames as the sandbox does, acquiring after each one.
  void to(int64_t ms, bool acquire = true) {
    for (int i = 0; i < 100000 && board.time < ms * kMs; ++i) {
      machine.runUntil(std::min(ms * kMs, board.time + 16 * kMs), 150'000'000);
      if (acquire) scope.acquire(board);
      if (machine.state == VmState::halted || machine.state == VmState::error) break;
    }
  }
};

}  // namespace

TEST(ScopeRun, SquareOnPa0MeasuresOneKilohertz) {
  ProgramRun r(Stand::scope, "sc_square");
  scopePresets().at("sc_square").apply(r.scope, r.gen);
  r.to(40);
  ASSERT_EQ(r.scope.status, ScopeStatus::trigd);
  const auto &m = r.scope.trace->meas[0];
  ASSERT_TRUE(m && m->freq && m->duty && m->rise);
  EXPECT_NEAR(*m->freq, 1000, 1e-6);
  EXPECT_NEAR(*m->period, 1e-3, 1e-12);
  EXPECT_NEAR(*m->duty, 50, 1e-3);
  EXPECT_NEAR(m->vpp, 3.3, 1e-12);
  EXPECT_NEAR(m->vavg, 1.65, 0.01);
  EXPECT_NEAR(*m->rise, 8.48e-9, 0.01e-9);  // 50 MHz pin speed
  EXPECT_FALSE(r.scope.trace->lo[1]);       // CH2 off
  // The edge sits at the screen centre.
  EXPECT_NEAR(r.scope.trace->start + 5 * r.scope.divT(), *r.scope.lastTrig, 1e-6);
}

TEST(ScopeRun, UartDecoderReadsTheLineAndTimeoutHoldsItStill) {
  ProgramRun r(Stand::scope, "sc_uartdec");
  scopePresets().at("sc_uartdec").apply(r.scope, r.gen);
  r.to(200);
  ASSERT_EQ(r.scope.status, ScopeStatus::trigd);
  std::string text;
  for (const auto &f : r.scope.trace->uart) {
    EXPECT_TRUE(f.stopOk);
    text += static_cast<char>(f.value);
  }
  EXPECT_NE(text.find("Hi STM32\r\n"), std::string::npos) << text;
  // The trigger is 2 ms after the last rising crossing of a burst on PA9.
  auto src = r.scope.source(r.board, 0);
  auto c = src->crossings(*r.scope.lastTrig - 4 * kMs, *r.scope.lastTrig, 1.65);
  ASSERT_FALSE(c.empty());
  EXPECT_TRUE(c.back().rising);
  EXPECT_NEAR(*r.scope.lastTrig - c.back().t, 2 * kMs, 1e-6);
  // With the line standing still, the first frame starts at the same place sweep after sweep.
  double firstAt = r.scope.trace->uart.front().start - r.scope.trace->start;
  r.to(400);
  EXPECT_NEAR(r.scope.trace->uart.front().start - r.scope.trace->start, firstAt, 10);
}

TEST(ScopeRun, I2cBusNodesAndDecoding) {
  ProgramRun r(Stand::i2c, "i2c_temp");
  r.scope.channels[0].probe = 200;
  r.scope.channels[1].probe = 201;
  r.scope.i2cDecode = true;
  r.scope.tdiv = 19;  // 20 ms/div
  r.to(600, false);
  r.scope.force(r.board);
  ASSERT_TRUE(r.scope.trace);
  for (int c = 0; c < 2; ++c) {
    const auto &m = r.scope.trace->meas[static_cast<size_t>(c)];
    ASSERT_TRUE(m) << c;
    EXPECT_GT(m->vpp, 3.0) << c;
  }
  EXPECT_FALSE(r.scope.trace->i2c.empty());
}

namespace {

// The example prepared as the sandbox does, run for `ms`, then one acquisition at the
// preset's settings (or `tdiv` seconds per division).
// `code` replaces the example's program, `sets` follow its setup.
ScopeTrace measured(Stand stand, const std::string &id, int64_t ms, std::optional<double> tdiv = std::nullopt,
                    std::optional<std::string> code = std::nullopt,
                    std::vector<std::pair<std::string, std::string>> sets = {}) {
  std::string error;
  auto s = frame::prepare({stand, false, id, std::move(sets)}, error);
  EXPECT_TRUE(s) << id << ' ' << error;
  if (!s) return {};
  if (tdiv)
    for (int i = 0; i < static_cast<int>(kScopeTimeBase.size()); ++i)
      if (std::fabs(kScopeTimeBase[static_cast<size_t>(i)] - *tdiv) < *tdiv * 1e-6) s->scope.tdiv = i;
  s->scope.changed();
  frame::run(*s, code ? *code : findExample(id)->code(false), ms);
  s->scope.acquire(*s->board);
  EXPECT_TRUE(s->scope.trace) << id;
  return s->scope.trace ? *s->scope.trace : ScopeTrace{};
}

}  // namespace

// What the readings say matches what the trace shows on three examples that fooled them:
// a motor's drain (ringing after switch-off, then a back-EMF shelf on the middle level), an
// AM ramp (troughs that stay short of the swing) and a Modbus frame (instant steps).
TEST(ScopeExamplesMeasure, ReadingsAgreeWithTheTrace) {
  for (double tdiv : {2e-4, 1e-3}) {
    const ScopeTrace t = measured(Stand::trSwitch, "tr_motor_1k", 500, tdiv);
    for (size_t c = 0; c < 2; ++c) {  // the current, then the drain
      ASSERT_TRUE(t.meas[c] && t.meas[c]->freq && t.meas[c]->period) << tdiv << " ch" << c + 1;
      const ScopeMeas &m = *t.meas[c];
      EXPECT_NEAR(*m.freq, 1000, 1) << tdiv << " ch" << c + 1;
      if (m.rise) {
        EXPECT_LT(*m.rise, *m.period) << tdiv << " ch" << c + 1;
      }
    }
    // The drain is high from switch-off to switch-on: half of the 1 kHz period.
    ASSERT_TRUE(t.meas[1]->widthPos);
    EXPECT_NEAR(*t.meas[1]->widthPos, 0.5e-3, 0.02e-3) << tdiv;
  }
  // An RC-limited I2C clock never reaches the rail it idles at: its frequency is the bus's
  // ≈ 137 kHz, at the preset's time base and its neighbours.
  for (double tdiv : {1e-5, 2e-5, 5e-5}) {
    const ScopeTrace t = measured(Stand::i2c, "i2c_400k_rc", 100, tdiv);
    ASSERT_TRUE(t.meas[0] && t.meas[0]->freq) << tdiv;
    EXPECT_NEAR(*t.meas[0]->freq, 137'000, 5'000) << tdiv;
  }
  // A program that reads the sensor in a loop: every window at a slower time base holds
  // STOPs and STARTs at the rail between the transfers, and still the clock is the bus's,
  // on the slow bench and on 4.7 kΩ / 200 pF, as the fine time base reads it.
  {
    std::string loop = findExample("i2c_400k_rc")->code(false);
    const std::string wait = "delay_ms(20);";
    ASSERT_NE(loop.find(wait), std::string::npos);
    loop.replace(loop.find(wait), wait.size(), "");
    using Sets = std::vector<std::pair<std::string, std::string>>;
    for (const Sets &sets : {Sets{}, Sets{{"i2c.pullIdx", "2"}, {"i2c.capIdx", "1"}}}) {
      const ScopeTrace fine = measured(Stand::i2c, "i2c_400k_rc", 20, 1e-5, loop, sets);
      ASSERT_TRUE(fine.meas[0] && fine.meas[0]->freq);
      const double bus = *fine.meas[0]->freq;
      EXPECT_GT(bus, 100'000) << sets.size();
      for (double tdiv : {2e-5, 1e-4, 2e-4, 5e-4}) {
        const ScopeTrace t = measured(Stand::i2c, "i2c_400k_rc", 20, tdiv, loop, sets);
        ASSERT_TRUE(t.meas[0] && t.meas[0]->freq) << tdiv;
        EXPECT_NEAR(*t.meas[0]->freq, bus, bus * 0.02) << tdiv << " " << sets.size();
      }
    }
  }
  {
    const ScopeTrace t = measured(Stand::scope, "gen_am", 1200);
    ASSERT_TRUE(t.meas[0] && t.meas[0]->freq);
    EXPECT_NEAR(*t.meas[0]->freq, 1100, 2);  // the 1.1 kHz carrier, not a blend with its troughs
  }
  // Bytes with idle line between them and a sweep: the widths add up to the period and the
  // duty is that of the cycles measured.
  struct Timing {
    const char *id;
    double tdiv;
    std::optional<double> period;  // of both channels, when the cycles have one
  } timings[] = {
      {"sc_uart55", 1e-3, 2 / 9600.0}, {"sc_uart55", 2e-3, 2 / 9600.0}, {"sc_uart55", 2e-4, 2 / 9600.0},
      {"gen_sweep", 2e-3, {}},         {"gen_sweep", 5e-3, {}},
  };
  for (const Timing &c : timings) {
    const ScopeTrace t = measured(Stand::scope, c.id, 300, c.tdiv);
    for (size_t k = 0; k < 2; ++k) {
      ASSERT_TRUE(t.meas[k] && t.meas[k]->period && t.meas[k]->widthPos && t.meas[k]->widthNeg && t.meas[k]->duty)
          << c.id << ' ' << c.tdiv << " ch" << k + 1;
      const ScopeMeas &m = *t.meas[k];
      EXPECT_NEAR(*m.widthPos + *m.widthNeg, *m.period, *m.period * 1e-9) << c.id << ' ' << c.tdiv << " ch" << k + 1;
      EXPECT_NEAR(*m.duty, 50, 1) << c.id << ' ' << c.tdiv << " ch" << k + 1;  // square cycles
      if (c.period) {
        EXPECT_NEAR(*m.period, *c.period, *c.period * 0.005) << c.id << ' ' << c.tdiv << " ch" << k + 1;
      }
      if (k == 1 && std::string(c.id) == "gen_sweep") {
        EXPECT_NEAR(*m.period, 0.02, 1e-9);  // SYNC1: high for the first half of the sweep
      }
    }
  }
  for (const char *id : {"mb_read", "mb_write16"}) {
    const ScopeTrace t = measured(Stand::modbus, id, 200);
    for (size_t c = 0; c < 2; ++c) {
      ASSERT_TRUE(t.meas[c]) << id;
      const ScopeMeas &m = *t.meas[c];
      // No rise finer than the trace can hold (the steps of the master's TX pin come out
      // as none), and none as long as a period.
      if (m.rise) {
        EXPECT_GT(*m.rise, 1e-9) << id << " ch" << c + 1;
        if (m.period) {
          EXPECT_LT(*m.rise, *m.period) << id << " ch" << c + 1;
        }
      }
    }
  }
}

namespace {

// The example prepared and run as the sandbox does, a sweep after every 16 ms frame; the
// traces of the frames that end after `fromMs`.
std::vector<ScopeTrace> framesOf(Stand stand, const std::string &id, int64_t fromMs, int64_t toMs) {
  std::string error;
  auto s = frame::prepare({stand, false, id, {}}, error);
  EXPECT_TRUE(s) << id << ' ' << error;
  std::vector<ScopeTrace> out;
  if (!s) return out;
  frame::run(*s, findExample(id)->code(false), toMs, {}, [&](SandboxSession &ss) {
    ss.acquire();
    if (ss.board->time > fromMs * kMs && ss.scope.trace) out.push_back(*ss.scope.trace);
  });
  return out;
}

// The volts of a channel at a time, from the sample whose column holds it.
double at(const ScopeTrace &t, size_t ch, double tick) {
  auto j = static_cast<long>(std::floor((tick - t.start) / t.span * kScopeSamples));
  if (!t.lo[ch] || j < 0 || j >= kScopeSamples) return std::nan("");
  return (*t.lo[ch])[static_cast<size_t>(j)];
}

}  // namespace

// Presets show the event their note describes, and hold it still from frame to frame.
TEST(ScopePresetsShowTheirEvent, ByteFrameStandsStill) {
  // "start bit, 1-0-1-0… LSB first, stop": ten bits of 104 µs, the line idle high around them.
  const double bit = 72e6 / 9600;
  std::optional<double> firstAt;
  auto traces = framesOf(Stand::scope, "sc_uart55", 300, 450);
  ASSERT_GE(traces.size(), 8u);
  for (const ScopeTrace &t : traces)
    for (size_t ch = 0; ch < 2; ++ch) {
      // The start bit's fall: the first sample below the middle.
      const auto &v = *t.lo[ch];
      auto fall = std::find_if(v.begin(), v.end(), [](double x) { return x < 1.65; });
      ASSERT_NE(fall, v.end()) << "ch" << ch + 1;
      const double start = t.start + static_cast<double>(fall - v.begin()) * t.span / kScopeSamples;
      if (!firstAt) firstAt = start - t.start;
      EXPECT_NEAR(start - t.start, *firstAt, bit / 2) << "ch" << ch + 1;  // the same place every frame
      EXPECT_GT(at(t, ch, start - bit / 2), 1.65) << "ch" << ch + 1;      // idle before it
      for (int j = 0; j < 10; ++j) {
        const bool high = j % 2 == 1;  // 0 start, then 0x55 LSB first, then 1 stop
        EXPECT_EQ(at(t, ch, start + (j + 0.5) * bit) > 1.65, high) << "ch" << ch + 1 << " bit " << j;
      }
      EXPECT_GT(at(t, ch, start + 10.5 * bit), 1.65) << "ch" << ch + 1;
    }
}

TEST(ScopePresetsShowTheirEvent, RelayDecayAfterSwitchOff) {
  // "after switch-off it decays exponentially, ≈ 0.7 ms … drain: only 12.7 V".
  auto traces = framesOf(Stand::trSwitch, "tr_relay_diode", 200, 300);
  ASSERT_FALSE(traces.empty());
  const ScopeTrace &t = traces.back();
  const double trig = t.start + t.span / 2 - 1.5e-3 * 72e6;  // the preset's position is 1.5 ms
  EXPECT_LT(at(t, 1, trig - 0.3 * kMs), 1);                    // switched on: the drain near 0 V
  EXPECT_NEAR(at(t, 1, trig + 0.2 * kMs), 12.7, 0.3);          // the diode's shelf
  EXPECT_NEAR(at(t, 0, trig + 0.05 * kMs), 3, 0.3);            // 30 mA through the coil (×100 Ω)
  EXPECT_NEAR(at(t, 0, trig + 0.75 * kMs), 3 / std::exp(1), 0.3);
  EXPECT_LT(at(t, 0, trig + 3 * kMs), 0.3);
  EXPECT_NEAR(at(t, 1, trig + 3.4 * kMs), 12, 0.3);  // the current gone, the supply left
}

TEST(ScopePresetsShowTheirEvent, DisplayTransfersStayOnScreen) {
  // A transfer every 100 ms or only at the start: no frame may go flat between transfers.
  for (const char *id : {"ol_text", "ol_graph", "ol_order", "ol_fast", "ol_invert"}) {
    auto traces = framesOf(Stand::oled, id, 300, 450);
    ASSERT_GE(traces.size(), 8u) << id;
    for (const ScopeTrace &t : traces) {
      const auto &sck = *t.lo[0];
      auto [lo, hi] = std::minmax_element(sck.begin(), sck.end());
      EXPECT_GT(*hi - *lo, 3) << id;
    }
  }
}

// Slow signals, signals whose trigger comes less often than the screen's frames, and bursts
// of edges: every frame shows a triggered picture (Auto would sweep freely in between, an
// edge trigger would take whichever edge of a burst the frame's end left last), and where
// the signal repeats, the same one.
TEST(ScopePresetsShowTheirEvent, TriggeredPicturesHoldStill) {
  struct Case {
    Stand stand;
    const char *id;
    int64_t fromMs, toMs;
    bool same;  // the picture repeats from frame to frame
  } cases[] = {
      {Stand::analog, "an_pwm_step", 300, 600, true}, {Stand::analog, "an_comp", 300, 600, false},
      {Stand::trAmp, "tr_schmitt", 300, 600, true},   {Stand::twoTr, "tt_mirror", 300, 600, true},
      {Stand::twoTr, "tt_limit", 300, 600, true},     {Stand::twoTr, "tt_darl", 300, 600, true},
      {Stand::encStep, "enc_timer", 600, 900, true},  {Stand::scope, "gen_burst", 300, 700, true},
      {Stand::trSwitch, "tr_npn_sat", 300, 400, true}, {Stand::trSwitch, "tr_npn_active", 300, 400, true},
      {Stand::scope, "bus_spi", 300, 600, true},      {Stand::scope, "bus_spi3", 300, 600, true},
      {Stand::scope, "bus_can", 300, 600, true},      {Stand::scope, "sc_uart55", 300, 600, true},
  };
  for (const Case &c : cases) {
    std::string error;
    auto s = frame::prepare({c.stand, false, c.id, {}}, error);
    ASSERT_TRUE(s) << c.id << ' ' << error;
    const size_t trig = static_cast<size_t>(s->scope.trigSource);
    std::optional<ScopeTrace> first;
    int frames = 0;
    frame::run(*s, findExample(c.id)->code(false), c.toMs, {}, [&](SandboxSession &ss) {
      ss.acquire();
      if (ss.board->time <= c.fromMs * kMs) return;
      ++frames;
      EXPECT_NE(ss.scope.status, ScopeStatus::auto_) << c.id << " at " << ss.board->time / kMs << " ms";
      ASSERT_TRUE(ss.scope.trace && ss.scope.trace->lo[trig]) << c.id;
      // Columns where a circuit's record sampled nothing (a sweep reaching back before it)
      // are blank: a few at the left edge at most.
      const auto &v = *ss.scope.trace->lo[trig];
      EXPECT_LE(std::count_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), 10) << c.id;
      double lo = INFINITY, hi = -INFINITY;
      for (double x : v)
        if (!std::isnan(x)) {
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
      EXPECT_GT(hi - lo, 0.3) << c.id;  // the signal is on screen
      if (!c.same) return;
      if (!first) {
        first = *ss.scope.trace;
        return;
      }
      const auto &w = *first->lo[trig];
      double diff = 0;
      int both = 0;
      for (size_t j = 0; j < v.size(); ++j)
        if (!std::isnan(v[j]) && !std::isnan(w[j])) {
          diff += std::fabs(v[j] - w[j]);
          ++both;
        }
      EXPECT_LT(diff / std::max(both, 1), 0.05 * (hi - lo)) << c.id << " at " << ss.board->time / kMs;
    });
    EXPECT_GE(frames, 6) << c.id;
  }
}

// Pulses shorter than a sample still show: the STEP pin in Peak mode, the encoder's bounce
// after A's own edge.
TEST(ScopePresetsShowTheirEvent, ShortPulsesShow) {
  {
    auto traces = framesOf(Stand::encStep, "st_bitbang", 200, 300);
    ASSERT_FALSE(traces.empty());
    const ScopeTrace &t = traces.back();
    ASSERT_TRUE(t.hi[0] && t.meas[0] && t.meas[0]->freq && t.meas[0]->widthPos);
    int pulses = 0;  // one per 2.5 ms step: 20 on 50 ms of screen
    const auto &hi = *t.hi[0];
    for (size_t j = 1; j < hi.size(); ++j) pulses += hi[j] > 3 && hi[j - 1] <= 3;
    EXPECT_NEAR(pulses, 20, 1);
    EXPECT_NEAR(*t.meas[0]->freq, 400, 1);
    EXPECT_NEAR(*t.meas[0]->widthPos, 2e-6, 0.3e-6);
  }
  {
    auto traces = framesOf(Stand::encStep, "enc_poll", 600, 900);
    ASSERT_FALSE(traces.empty());
    for (const ScopeTrace &t : traces) {
      // A rises one division from the left edge (the preset's position is 0.4 ms at 100 µs/div).
      const double edge = t.start + t.span / 10;
      EXPECT_LT(at(t, 0, edge - 0.02 * kMs), 0.5);
      EXPECT_GT(at(t, 0, edge + 0.6 * kMs), 2.8);
      int dips = 0;  // the bounce within 0.5 ms after it
      const auto &lo = *t.lo[0];
      for (size_t j = 52; j < 300; ++j) dips += lo[j] < 1.65 && lo[j - 1] >= 1.65;
      EXPECT_GE(dips, 1);
    }
  }
}

TEST(ScopePresetsShowTheirEvent, BusRecoveryStaysOnScreen) {
  // "after 6 clocks the slave finishes its byte and releases SDA": it happens once, at the
  // start, and stays on screen while the ordinary reads go on.
  auto traces = framesOf(Stand::i2c, "i2c_stuck", 300, 500);
  ASSERT_FALSE(traces.empty());
  const ScopeTrace &t = traces.back();
  const auto &scl = *t.lo[0], &sda = *t.lo[1];
  EXPECT_LT(sda[100], 0.5);  // held low by the slave
  EXPECT_GT(sda[400], 2.8);  // released
  int clocks = 0;  // the sixth clock's fall lets SDA go, at the trigger in the middle
  for (size_t j = 1; j <= 252; ++j) clocks += scl[j] < 1.65 && scl[j - 1] >= 1.65;
  EXPECT_EQ(clocks, 6);
}
