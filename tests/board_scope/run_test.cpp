// The oscilloscope on programs running on the simulated board.
#include <gtest/gtest.h>

#include <string>

#include "board/machine.h"
#include "board/scope.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"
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
