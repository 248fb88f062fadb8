/*
 * Runs the built-in examples of the I²C, OLED and ADC stands on the simulated board and checks the
 * state they leave behind. runExample prepares a session from an example's stand and id, runs its
 * code and fails on an error message or an error state of the machine. The tests then read the
 * terminal, the peripherals and the panel through that session, which must outlive the pointers
 * taken from its board.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "board/periph_i2c.h"
#include "board/periph_oled.h"
#include "board/periph_terminal.h"
#include "lab/lab3_adc.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/stand_frame.h"

namespace sandbox {
namespace {

std::unique_ptr<SandboxSession> runExample(const SandboxExample &e, int64_t ms, bool ru = true) {
  std::string error;
  auto s = frame::prepare({e.stand, ru, e.id, {}}, error);
  EXPECT_TRUE(s) << error;
  // EXPECT_TRUE does not stop the function, so a failed prepare returns null here and the callers
  // assert on it.
  if (!s) return s;
  auto r = frame::run(*s, e.code(ru), ms);
  for (const auto &m : r.messages) EXPECT_NE(m.kind, MsgKind::error) << e.id << ": " << m.en;
  EXPECT_TRUE(s->machine) << e.id;
  if (s->machine) {
    EXPECT_NE(s->machine->state, VmState::error) << e.id;
  }
  return s;
}

// Each example of the three stands runs a simulated second under its setup and preset.
TEST(Lab3Examples, EveryExampleRunsASecond) {
  int count = 0;
  for (Stand st : {Stand::i2c, Stand::oled, Stand::adc})
    for (const SandboxExample &e : examplesFor(st)) {
      ++count;
      auto s = runExample(e, 1000);
      ASSERT_TRUE(s);
      const std::string term = [&] {
        auto *t = dynamic_cast<TerminalDevice *>(s->board->periph(Periph::terminal));
        return t ? t->text() : std::string();
      }();
      if (st == Stand::oled) {
        auto *o = dynamic_cast<OledDevice *>(s->board->periph(Periph::oled));
        const bool dark = e.id == "ol_order" || e.id == "ol_fast";
        EXPECT_EQ(o->visible(), !dark) << e.id;
      }
      if (e.id == "i2c_temp" || e.id == "i2c_stuck") {
        EXPECT_NE(term.find("T=24.5 C"), std::string::npos) << e.id;
      }
      if (e.id == "i2c_nack") {
        EXPECT_NE(term.find("NACK"), std::string::npos);
      }
      if (e.id == "i2c_nopull") {
        EXPECT_NE(term.find("BUSY=1"), std::string::npos);
      }
      if (e.id == "adc_avg") {
        // Averaging 16 samples divides the noise by about √16.
        auto d = adcSectionData(*s->board);
        ASSERT_TRUE(d.gain);
        // The ideal ratio is √16 = 4, and the bounds leave room for the scatter of a finite
        // sample.
        EXPECT_GT(*d.gain, 3.0);
        EXPECT_LT(*d.gain, 5.0);
      }
    }
  // Adding or removing an example on one of these stands means changing this number.
  EXPECT_EQ(count, 21);
}

TEST(Lab3Examples, SlowEdgeShowsAsTheBusRate) {
  auto s = runExample(*findExample("i2c_400k_rc"), 100, false);
  ASSERT_TRUE(s);
  auto *p = dynamic_cast<I2cPeriph *>(s->board->periph(Periph::i2c));
  ASSERT_GT(p->period, 0);
  // The period is in 72 MHz ticks: about 526 of them make 137 kHz.
  EXPECT_NEAR(72e6 / p->period, 137e3, 1.5e3);
  bool shown = false;
  for (const PanelItem &it : frame::panel(*s, false))
    if (it.label == "On the bus") {
      EXPECT_EQ(it.value, "137 kHz");
      shown = true;
    }
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace sandbox
