#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "board/machine.h"
#include "board/periph_i2c.h"
#include "board/periph_terminal.h"
#include "board/scope.h"
#include "sandbox/examples/examples.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

constexpr int64_t kMs = 72'000;

struct Headless {
  SignalGen gen;
  Board board;
  Program program;
  std::unique_ptr<Machine> machine;
  std::vector<std::string> keys;
  Headless(const std::string &source, Stand stand, const std::function<void(I2cCfg &)> &bench)
      : board(gen, stand), program(compileC(source)) {
    if (bench) {
      bench(*i2c().i2cCfg);
      board.reset();
    }
    machine = std::make_unique<Machine>(program, board);
  }
  I2cPeriph &i2c() { return *dynamic_cast<I2cPeriph *>(board.periph(Periph::i2c)); }
  void runTo(int64_t ticks) {
    for (int i = 0; i < 100000 && board.time < ticks; ++i) {
      machine->runUntil(ticks, 150'000);
      for (auto &m : machine->takeMessages()) keys.push_back(m.key ? *m.key : "(" + std::string(msgKindName(m.kind)) + ") " + m.en);
      if (machine->state == VmState::halted || machine->state == VmState::error) break;
    }
  }
  std::string term() { return terminalOf(board)->text(); }
};

// The bench each example is shown with.
std::function<void(I2cCfg &)> benchOf(const std::string &id) {
  if (id == "i2c_400k_rc") return [](I2cCfg &c) { c.pullIdx = 3, c.capIdx = 2; };
  if (id == "i2c_nopull") return [](I2cCfg &c) { c.pullIdx = 0; };
  if (id == "i2c_stuck") return [](I2cCfg &c) { c.stuck = true; };
  return {};
}

}  // namespace

TEST(I2cExamples, EveryExampleRunsASecond) {
  const std::map<std::string, std::vector<std::string>> hints = {
      {"i2c_400k_rc", {"i2c-rise"}}, {"i2c_eeprom", {"i2c-ee-busy"}}, {"i2c_nack", {"i2c-nack"}},
      {"i2c_nopull", {"i2c-nopull"}}};
  int count = 0;
  for (const auto &e : examplesFor(Stand::i2c))
    for (bool ru : {true, false}) {
      ++count;
      Headless h(e.code(ru), Stand::i2c, benchOf(e.id));
      h.runTo(1000 * kMs);
      EXPECT_NE(h.machine->state, VmState::error) << e.id;
      EXPECT_GE(h.board.time, 1000 * kMs) << e.id;
      auto it = hints.find(e.id);
      EXPECT_EQ(h.keys, it == hints.end() ? std::vector<std::string>{} : it->second) << e.id;
      bool bug = e.titleEn.rfind("Error: ", 0) == 0;
      EXPECT_EQ(bug, e.id == "i2c_nack" || e.id == "i2c_nopull") << e.id;
    }
  EXPECT_EQ(count, 12);
}

TEST(I2cExamples, WhatTheyShow) {
  {
    Headless h(findExample("i2c_temp")->code(false), Stand::i2c, {});
    h.runTo(100 * kMs);
    EXPECT_EQ(h.term().rfind("ID=0x5A\nT=24.5 C\n", 0), 0u) << h.term();
    // One 20 ms read on the decoder.
    std::vector<std::string> labels;
    for (auto &f : h.i2c().decode(50 * kMs, 70 * kMs)) labels.push_back(f.label);
    ASSERT_GE(labels.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 8),
              (std::vector<std::string>{"S", "0x48 W A", "00 A", "Sr", "0x48 R A", "18 A", "80 N", "P"}));
  }
  {
    Headless h(findExample("i2c_400k_rc")->code(true), Stand::i2c, benchOf("i2c_400k_rc"));
    h.runTo(100 * kMs);
    EXPECT_NE(h.term().find("T=24.5 C"), std::string::npos);
    EXPECT_NEAR(72e6 / h.i2c().period, 137'000, 5'000);
  }
  {
    Headless h(findExample("i2c_nack")->code(true), Stand::i2c, {});
    h.runTo(100 * kMs);
    EXPECT_EQ(h.term().rfind("NACK\nNACK\n", 0), 0u);
    EXPECT_EQ(h.term().find("\nACK"), std::string::npos);
  }
  {
    Headless h(findExample("i2c_eeprom")->code(false), Stand::i2c, {});
    h.runTo(50 * kMs);
    auto t = h.term();
    EXPECT_EQ(t.rfind("NACK x", 0), 0u) << t;
    EXPECT_NE(t.find(": 00 01 02 03 04 05 06 07\n"), std::string::npos) << t;
    EXPECT_GT(h.i2c().eeprom.busyNacks, 20);
  }
  {
    Headless h(findExample("i2c_stuck")->code(true), Stand::i2c, benchOf("i2c_stuck"));
    h.runTo(100 * kMs);
    EXPECT_EQ(h.term().rfind("clocks: 6\nT=24.5 C\n", 0), 0u) << h.term();
  }
  {
    // Stopped in 0x10, the slave lets SDA go after one clock, and its next bit is a 0: the
    // recovery's START and STOP leave SCL high, so that 0 never reaches the line.
    Headless h(findExample("i2c_stuck")->code(false), Stand::i2c, benchOf("i2c_stuck"));
    h.i2c().slaves.outByte = 0x10;
    h.runTo(100 * kMs);
    EXPECT_EQ(h.term().rfind("clocks: 1\nT=24.5 C\n", 0), 0u) << h.term();
  }
  {
    Headless h(findExample("i2c_nopull")->code(true), Stand::i2c, benchOf("i2c_nopull"));
    h.runTo(100 * kMs);
    EXPECT_EQ(h.term(), "BUSY=1\n");
  }
}

// I2C1's transfers reach PB6 and PB7: their logs follow the lines as the pins read them,
// tick for tick, and a scope channel on each crosses the middle level at every change.
TEST(I2cPins, SclAndSdaAtTheirPins) {
  for (const char *id : {"i2c_temp", "i2c_400k_rc", "i2c_stuck"}) {
    Headless h(findExample(id)->code(false), Stand::i2c, benchOf(id));
    h.board.enableCapture();
    h.runTo(12 * kMs);
    h.board.syncCapture();
    const I2cPeriph &i2c = h.i2c();
    for (int pin : {22, 23}) {
      const BusLine &line = pin == 22 ? i2c.scl : i2c.sda;
      const EdgeLog &log = h.board.capture->logs[static_cast<size_t>(pin)];
      EXPECT_GT(log.changes(), 20) << id << " " << pin;
      // From when the port is set up to the end, every third tick.
      const int64_t from = log.times.empty() ? 0 : log.times.front();
      for (int64_t t = from; t < h.board.time; t += 3)
        ASSERT_EQ(log.levelAt(static_cast<double>(t)), line.vAt(static_cast<double>(t)) > kI2cMid)
            << id << " " << pin << " at " << t;
      Scope sc;
      sc.channels[0].on = true;
      sc.channels[0].probe = pin;
      auto src = sc.source(h.board, 0);
      ASSERT_TRUE(src);
      EXPECT_EQ(static_cast<int64_t>(src->crossings(0, static_cast<double>(h.board.time + 72), 1.65).size()),
                log.changes())
          << id << " " << pin;
    }
  }
}
