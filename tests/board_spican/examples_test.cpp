#include <gtest/gtest.h>

#include <set>

#include "board/machine.h"
#include "board/periph_can.h"
#include "board/periph_oled.h"
#include "board/periph_spi.h"
#include "sandbox/examples/examples.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

constexpr int64_t kMs = 72'000;

struct Headless {
  SignalGen gen;
  Board board;
  Program program;
  Machine machine;
  std::set<std::string> keys;
  Headless(const std::string &source, Stand stand) : board(gen, stand), program(compileC(source)), machine(program, board) {}
  void runTo(int64_t ticks) {
    for (int i = 0; i < 100000 && machine.cycles < ticks; ++i) {
      machine.runUntil(ticks, 150'000);
      if (machine.state == VmState::halted || machine.state == VmState::error) break;
    }
    for (auto &m : machine.takeMessages()) {
      if (m.key) keys.insert(*m.key);
      EXPECT_NE(m.kind, MsgKind::error) << m.en;
    }
  }
  OledDevice &oled() { return *dynamic_cast<OledDevice *>(board.periph(Periph::oled)); }
  CanPeriph &can() { return *dynamic_cast<CanPeriph *>(board.periph(Periph::can)); }
};

// Whether the glass shows the text from column 0 of a page, six columns per character.
bool glassText(const OledDevice &o, const std::string &text, int page) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto g = glyph(static_cast<unsigned char>(text[i]));
    for (int j = 0; j < 6; ++j) {
      int col = j < 5 ? g[static_cast<size_t>(j)] : 0;
      for (int k = 0; k < 8; ++k)
        if (o.glassPixel(static_cast<int>(6 * i) + j, 8 * page + k) != (((col >> k) & 1) != 0)) return false;
    }
  }
  return true;
}

}  // namespace

// Every example of these stands runs a simulated second in both languages without a
// fault; those that show a mistake raise their hint, the others raise none.
TEST(SpiCanExamples, RunOneSecondAndRaiseTheirHints) {
  struct Case { const char *id; std::set<std::string> must; } cases[] = {
      {"clock", {}}, {"counter4", {}}, {"no_latch", {"no-latch"}}, {"slow_scan", {}},
      {"can_send", {}}, {"can_temp", {}}, {"can_init_stuck", {"can-init"}}, {"can_rate", {"can-rate", "can-busoff"}},
      {"ol_text", {}}, {"ol_graph", {}}, {"ol_invert", {}}, {"ol_no_dc", {"oled-dc"}},
      {"ol_order", {"oled-pump", "oled-order"}}, {"ol_fast", {"oled-fast"}}, {"ol_mode3", {"oled-mode"}},
  };
  int seen = 0;
  for (Stand s : {Stand::shift, Stand::can, Stand::oled}) seen += static_cast<int>(examplesFor(s).size());
  EXPECT_EQ(seen, 15);
  for (auto &c : cases) {
    const SandboxExample *e = findExample(c.id);
    ASSERT_NE(e, nullptr) << c.id;
    for (bool ru : {true, false}) {
      Headless h(e->code(ru), e->stand);
      h.runTo(1000 * kMs);
      EXPECT_NE(h.machine.state, VmState::error) << c.id;
      EXPECT_GE(h.board.time, 1000 * kMs) << c.id;
      for (auto &k : c.must) EXPECT_TRUE(h.keys.count(k)) << c.id << " " << k;
      if (c.must.empty()) {
        EXPECT_TRUE(h.keys.empty()) << c.id << " " << *h.keys.begin();
      }
      bool bug = e->titleEn.rfind("Bug: ", 0) == 0 || e->titleEn.rfind("Error: ", 0) == 0;
      EXPECT_EQ(bug, !c.must.empty() || std::string(c.id) == "slow_scan") << c.id;
    }
  }
}

std::string replaced(std::string code, const std::string &from, const std::string &to) {
  auto at = code.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) code.replace(at, from.size(), to);
  return code;
}

// The fixes the examples' own comments suggest make the display right.
TEST(SpiCanExamples, FixedMistakesShowTheirText) {
  std::string fast = findExample("ol_fast")->code(false);
  for (const char *br : {"SPI_CR1_BR_1", "SPI_CR1_BR_1 | SPI_CR1_BR_0"}) {
    Headless h(replaced(fast, "pins_init(0);", std::string("pins_init(") + br + ");"), Stand::oled);
    h.runTo(100 * kMs);
    EXPECT_TRUE(glassText(h.oled(), "TOO FAST", 0)) << br;
  }
  Headless m(replaced(findExample("ol_mode3")->code(true), "    oled_text(0, 3,", "    spi_mode(0);\n    oled_text(0, 3,"),
             Stand::oled);
  m.runTo(300 * kMs);
  EXPECT_TRUE(glassText(m.oled(), "MODE 0: OK", 0));
  EXPECT_TRUE(glassText(m.oled(), "MODE 3: GARBAGE?", 3));
  std::string order = findExample("ol_order")->code(false);
  order = replaced(order, "cmd(0xAF);                         // display on — too early", "");
  order = replaced(order, "cmd(0x14);              // the pump after", "cmd(0x14); cmd(0xAF);  // the pump after");
  Headless o(order, Stand::oled);
  o.runTo(120 * kMs);
  EXPECT_TRUE(o.oled().visible());
  EXPECT_TRUE(o.keys.empty());
}

TEST(SpiCanExamples, WhatTheyShow) {
  {
    Headless h(findExample("ol_text")->code(true), Stand::oled);
    h.runTo(300 * kMs);
    EXPECT_TRUE(h.oled().visible());
    EXPECT_TRUE(glassText(h.oled(), "HELLO, STM32!", 0));
    EXPECT_TRUE(glassText(h.oled(), "SPI 9 MHZ, 128X64", 2));
    EXPECT_TRUE(glassText(h.oled(), "COUNT:", 4));
  }
  {
    Headless h(findExample("ol_mode3")->code(false), Stand::oled);
    h.runTo(300 * kMs);
    EXPECT_TRUE(glassText(h.oled(), "MODE 0: OK", 0));
    EXPECT_FALSE(glassText(h.oled(), "MODE 3: GARBAGE?", 3));
    EXPECT_EQ(h.board.read(0x40013000).value() & 3, 3u);
  }
  {
    Headless h(findExample("ol_order")->code(false), Stand::oled);
    h.runTo(120 * kMs);
    EXPECT_TRUE(h.oled().displayOn);
    EXPECT_FALSE(h.oled().pumpOn);
    EXPECT_EQ(std::count(h.oled().ram.begin(), h.oled().ram.end(), 0), 0);
  }
  {
    Headless h(findExample("ol_fast")->code(false), Stand::oled);
    h.runTo(100 * kMs);
    EXPECT_FALSE(glassText(h.oled(), "TOO FAST", 0));
  }
  {
    Headless h(findExample("can_send")->code(true), Stand::can);
    h.runTo(450 * kMs);
    int mcu = 0;
    for (auto &e : h.can().log) {
      if (e.source != CanSource::mcu) continue;
      ++mcu;
      EXPECT_TRUE(e.ok);
      EXPECT_EQ(e.frame.id, 0x123u);
      EXPECT_EQ(e.frame.dlc, 2);
      EXPECT_EQ(e.frame.data[0], 0xA5);
      EXPECT_EQ(e.frame.data[1], 0x3C);
    }
    EXPECT_GE(mcu, 40);
    EXPECT_EQ(h.can().tec, 0);
  }
  {
    Headless h(findExample("can_rate")->code(true), Stand::can);
    h.runTo(350 * kMs);
    EXPECT_NEAR(h.can().bitrate(), 470'588.2, 0.1);
    EXPECT_TRUE(h.can().busOff);
  }
  {
    Headless h(findExample("can_temp")->code(false), Stand::can);
    h.runTo(500 * kMs);
    EXPECT_EQ(h.machine.global("temp10"), CanPeriph::temp10(450 * kMs + 9072));
    // The display shows the temperature: the last latched segment byte carries the point.
    EXPECT_GT(h.board.chain->latches, 100);
  }
  {
    Headless h(findExample("clock")->code(true), Stand::shift);
    h.runTo(100 * kMs);
    EXPECT_GT(h.board.chain->latches, 40);
    EXPECT_EQ(h.board.chain->bitsSinceLatch, 0);
  }
}
