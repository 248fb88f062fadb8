/*
 * Checks simulated models of a TM1637 display, a MAX7219 matrix, an HX711 converter and an NEC
 * infrared receiver, mostly by writing STM32 registers as a student program would. Small bus
 * helpers turn bits, bytes and words into pin or SPI writes and move simulated time on with
 * `at()`. The wiring settings sit in `c7()`, the resulting state is read from the bench returned
 * by `ext`, and the advice shown to the user is looked up by hint id. Many checks probe a deadline
 * from both sides, one tick before and on it, so the times are exact ticks at 72 per microsecond.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lab/hx711.h"
#include "lab/ir_nec.h"
#include "lab/max7219.h"
#include "lab/tm1637.h"
#include "lab7_rig.h"

using namespace lab7_test;

namespace {

// ---------------------------------------------------------------- TM1637

// Bit-bangs the TM1637 bus on PB6/PB7 as open-drain (or push-pull) outputs, one level
// change per `half` ticks.
struct TmBus {
  Rig &rig;
  int64_t t = 1000;
  // One half-period is 3 µs, well above the 1.19 µs a released line with the capacitor needs to
  // read high.
  int64_t half = 3 * kUs;
  explicit TmBus(Rig &r, uint32_t nibble = 0x6) : rig(r) {
    rig.w(kRccApb2, 0x8);
    // Both lines are set high before the mode register makes them outputs; in the other order they
    // would drop low for a moment and could look like bus activity.
    rig.w(kGpiobBsrr, 0xC0);
    // Pins 6 and 7 own the top two nibbles. 0x6 makes an open-drain output, 0x2 a push-pull one,
    // and the other six pins stay floating inputs.
    rig.w(kGpiobCrl, (0x44444444u & ~0xFF000000u) | (nibble << 24) | (nibble << 28));
  }
  void step() {
    t += half;
    rig.at(t);
  }
  // The low half of BSRR sets a pin and the high half clears it, so one write moves CLK without
  // touching DIO.
  void clk(bool h) { rig.w(kGpiobBsrr, h ? 0x40u : 0x40u << 16); }
  void dio(bool h) { rig.w(kGpiobBsrr, h ? 0x80u : 0x80u << 16); }
  // A start is DIO falling while CLK is high. CLK then goes low, so that the first bit may change
  // DIO.
  void start() {
    clk(true), dio(true), step();
    dio(false), step();
    clk(false), step();
  }
  // DIO has to be low before CLK rises, because the stop is DIO's rise while CLK is high.
  void stop() {
    dio(false), step();
    clk(true), step();
    dio(true), step();
  }
  // Expects CLK low on entry. It ends right at the fall with no wait, so the low time comes from
  // the `step()` that follows the next DIO change.
  void bit(int b) {
    dio(b), step();
    clk(true), step();
    clk(false);
  }
  // Sends the low bit first, then lets DIO go for a ninth clock. The chip pulls the line low to
  // acknowledge, so the input register is read while CLK is high and a zero means success.
  bool byte(int v) {
    for (int i = 0; i < 8; ++i) bit((v >> i) & 1);
    dio(true), step();
    clk(true), step();
    bool ack = !(rig.r(kGpiobIdr) & 0x80);
    clk(false), step();
    return ack;
  }
  void frame(std::vector<int> bytes) {
    start();
    for (int b : bytes) EXPECT_TRUE(byte(b));
    stop();
  }
};

// 0xDB is 0x5B with bit 7 added, and that bit on the second digit lights the colon. 0x8F switches
// the display on with brightness 7 in its low three bits.
TEST(Tm1637, FramesShowDigitsAndColon) {
  for (int second : {0x5B, 0xDB}) {
    Rig r(Stand::tm1637);
    TmBus bus(r);
    bus.frame({0x40});
    bus.frame({0xC0, 0x06, second, 0x4F, 0x66});
    bus.frame({0x8F});
    auto &m = r.ext<Tm1637Bench>();
    EXPECT_EQ(m.text(), second == 0x5B ? "1234" : "12:34");
    EXPECT_EQ(m.brightness, 7);
    EXPECT_EQ(m.frames, 3);
    // One command byte, an address with four digits, and one display command: 1 + 5 + 1.
    EXPECT_EQ(m.ackedBytes, 7);
    EXPECT_EQ(m.badCommands, 0);
    EXPECT_EQ(m.lostClocks, 0);
    // The high time counts from when the line reads high: the pull-up takes 86 ticks, or 1.19 µs,
    // out of the 3 µs.
    EXPECT_NEAR(m.minClkHighUs, 3 - 86 / 72.0, 1e-9);
    EXPECT_TRUE(r.board->hints.empty());
  }
}

// The digits are written but no display-on command follows, so the text stays blank. The hint
// needs more than 300 ms: at exactly 300 ms it is still absent, one tick later it is there.
TEST(Tm1637, DarkDisplayAfter300Ms) {
  Rig r(Stand::tm1637);
  TmBus bus(r);
  bus.frame({0x40});
  bus.frame({0xC0, 0x06, 0x5B, 0x4F, 0x66});
  auto &m = r.ext<Tm1637Bench>();
  EXPECT_EQ(m.text(), "    ");
  r.at(m.firstWriteAt + 300 * kMs);
  EXPECT_FALSE(r.hinted("tm-off"));
  r.at(m.firstWriteAt + 300 * kMs + 1);
  EXPECT_TRUE(r.hinted("tm-off"));
}

// Reversing the bits of 0x02 gives 0x40 and of 0x03 gives 0xC0, which earns the bit-order hint;
// 0x13 reversed is 0xC8, and it gets the general one.
TEST(Tm1637, UnknownCommands) {
  struct Case { std::vector<int> frame; const char *hint; const char *text; } cases[] = {
      {{0x02}, "tm-msb", "Command 0x02 is unknown to the TM1637, but it is 0x40 backwards"},
      {{0x03, 0x06}, "tm-msb", "Command 0x03 is unknown to the TM1637, but it is 0xC0 backwards"},
      {{0x13}, "tm-cmd", "The first byte of the frame, 0x13, is not a TM1637 command"},
  };
  for (auto &c : cases) {
    Rig r(Stand::tm1637);
    TmBus bus(r);
    bus.frame(c.frame);
    auto &m = r.ext<Tm1637Bench>();
    // Counted once per frame: in {0x03, 0x06} the second byte is acknowledged too, but it is
    // neither a second error nor a write to the grid.
    EXPECT_EQ(m.badCommands, 1);
    EXPECT_EQ(m.ackedBytes, static_cast<int64_t>(c.frame.size()));
    EXPECT_EQ(r.hintEn(c.hint).rfind(c.text, 0), 0u) << r.hintEn(c.hint);
    EXPECT_EQ(m.grid, (std::array<int, 6>{}));
  }
}

// 0x42 asks for the keys: the chip answers the next byte on DIO, 0xFF with no key pressed,
// and acknowledges it; a command like any other, not an unknown one.
TEST(Tm1637, ReadKeysCommand) {
  Rig r(Stand::tm1637);
  TmBus bus(r);
  auto &m = r.ext<Tm1637Bench>();
  bus.start();
  EXPECT_TRUE(bus.byte(0x42));
  int keys = 0;
  for (int i = 0; i < 8; ++i) {
    // DIO is released before each clock so that the open-drain line can follow the chip; the bit
    // is read while CLK is high, lowest first.
    bus.dio(true), bus.step();
    bus.clk(true), bus.step();
    if (r.r(kGpiobIdr) & 0x80) keys |= 1 << i;
    bus.clk(false);
  }
  bus.step();
  bus.clk(true), bus.step();
  EXPECT_FALSE(r.r(kGpiobIdr) & 0x80);  // the chip's acknowledge
  bus.clk(false), bus.step();
  bus.stop();
  EXPECT_EQ(keys, 0xFF);
  EXPECT_EQ(m.badCommands, 0);
  // The command and the key byte the chip sent both count.
  EXPECT_EQ(m.ackedBytes, 2);
  EXPECT_EQ(m.frames, 1);
  EXPECT_EQ(m.grid, (std::array<int, 6>{}));
  EXPECT_TRUE(r.board->hints.empty());
  // Sent MSB first it is still 0x42, the same both ways round.
  bus.frame({0x46});
  EXPECT_EQ(m.badCommands, 0);
}

// After 0x44 the address stays put, so three data bytes all land in register 2 and the last, 0x4F,
// remains. After 0x40 it moves on with each byte.
TEST(Tm1637, AddressingModes) {
  Rig r(Stand::tm1637);
  TmBus bus(r);
  auto &m = r.ext<Tm1637Bench>();
  bus.frame({0x44});
  bus.frame({0xC2, 0x06, 0x5B, 0x4F});
  EXPECT_FALSE(m.autoInc);
  EXPECT_EQ(m.grid, (std::array<int, 6>{0, 0, 0x4F, 0, 0, 0}));
  bus.frame({0x40});
  bus.frame({0xC5, 0x77, 0x7C});  // the second byte runs past register 5
  EXPECT_EQ(m.grid[5], 0x77);
  // The address still advances past the last register: 0xC5 starts at 5 and two data bytes take it
  // to 7, though only the first is checked as stored.
  EXPECT_EQ(m.addr, 7);
  bus.frame({0x06});  // a data byte without an address command in its frame
  EXPECT_EQ(m.badCommands, 1);
}

// CLK is let go for 1 µs. With the capacitor it needs 1.19 µs to read high, so the chip sees no
// clock and no bit; without it the same pulse counts.
TEST(Tm1637, ShortClockIsLostWithTheCapacitors) {
  for (bool caps : {true, false}) {
    Rig r(Stand::tm1637);
    r.c7().caps = caps;
    TmBus bus(r);
    bus.start();
    bus.dio(true), bus.step();
    bus.clk(true);
    bus.t += kUs;
    r.at(bus.t);
    bus.clk(false);
    auto &m = r.ext<Tm1637Bench>();
    EXPECT_EQ(m.lostClocks, caps ? 1 : 0);
    EXPECT_EQ(m.bitCount, caps ? 0 : 1);
    if (caps)
      EXPECT_NE(r.hintEn("tm-fast").find("released for 1.00 µs, while the line with a 10 kΩ pull-up and a 100 pF "
                                         "capacitor needs 1.19 µs"),
                std::string::npos);
    else
      EXPECT_FALSE(r.hinted("tm-fast"));
  }
}

TEST(Tm1637, PushPullLinesAndTheAckShort) {
  Rig r(Stand::tm1637);
  TmBus bus(r, 0x2);  // push-pull outputs
  auto &m = r.ext<Tm1637Bench>();
  bus.start();
  bus.clk(true);
  // A driven line rises within 4 ticks, against 86 for one that relies on the pull-up.
  EXPECT_EQ(m.clkRiseAt, bus.t + 4);
  // No time passes between this rise and fall, so the pulse is not taken as a bit and eight more
  // are needed before the acknowledge.
  bus.clk(false);
  for (int i = 0; i < 7; ++i) bus.bit(0);
  bus.bit(0);  // the eighth clock falls: the chip acknowledges
  EXPECT_TRUE(m.chipDio);
  // The program drives DIO high while the chip holds it low. The line stays low, as the last check
  // shows.
  bus.dio(true);
  EXPECT_TRUE(r.hinted("tm-pp"));
  bus.step();
  EXPECT_FALSE(m.dio);
}

// The hint names the bits the program sent, whether its stop clocks once more (the usual
// sequence, CLK held high before DIO as long as the bits hold it or longer) or comes right
// after a data bit's rise (DIO let go within the bit's high time); a whole byte sent gets
// none, and neither does a frame with no bit, however long its start was held. A lone rise
// let go early reads as a stop's own clock: before it CLK was high only for the start. The
// same in several ratios of CLK's low and high times.
TEST(Tm1637, StopInTheMiddleOfAByte) {
  // The first two forms finish the last bit and then clock once more for the stop; the other two
  // raise DIO while the last bit's CLK is still high, halfway through or after 18 ticks (0.25 µs).
  enum class Form { usual, usualHeldLong, letGoHalfway, quickAfterRise };
  struct Timing {
    int64_t low, high;
  };
  for (Timing tm : {Timing{3 * kUs, 3 * kUs}, Timing{5 * kUs, 2 * kUs}, Timing{2 * kUs, 6 * kUs}}) {
    for (int64_t hold : {tm.high, 10 * kUs}) {
      for (int bits = 0; bits <= 8; ++bits) {
        for (Form form : {Form::usual, Form::usualHeldLong, Form::letGoHalfway, Form::quickAfterRise}) {
          const bool afterRise = form == Form::letGoHalfway || form == Form::quickAfterRise;
          // Without a data bit there is no bit rise to stop after.
          if (bits == 0 && afterRise) continue;
          Rig r(Stand::tm1637);
          TmBus bus(r);
          auto wait = [&](int64_t dt) {
            bus.t += dt;
            r.at(bus.t);
          };
          bus.clk(true), bus.dio(true), wait(tm.high);
          bus.dio(false), wait(hold);  // start
          bus.clk(false);
          for (int i = 0; i < bits; ++i) {
            const bool last = i + 1 == bits;
            // For a stop inside the last bit's high time that bit must be 0, since DIO can only
            // rise if it was low.
            bus.dio((i & 1) != 0 && !(last && afterRise)), wait(tm.low);  // DIO may rise for the stop
            bus.clk(true);
            // Leaves CLK high, so that the DIO rise below forms the stop.
            if (last && afterRise) break;
            wait(tm.high);
            bus.clk(false);
          }
          if (afterRise) {
            wait(form == Form::quickAfterRise ? 18 : tm.high / 2);
            bus.dio(true), wait(tm.high);
          } else {
            bus.dio(false), wait(tm.low);
            bus.clk(true), wait(form == Form::usual ? tm.high : 3 * tm.high);
            bus.dio(true), wait(tm.high);
          }
          const auto &m = r.ext<Tm1637Bench>();
          const std::string what = std::to_string(bits) + " bits, form " + std::to_string(static_cast<int>(form)) +
                                   ", low " + std::to_string(tm.low) + " high " + std::to_string(tm.high) +
                                   " start " + std::to_string(hold);
          if (bits == 8 && !afterRise) {
            // The eighth fall began the ACK: the chip holds DIO, no stop comes.
            EXPECT_EQ(m.frames, 0) << what;
            EXPECT_FALSE(r.hinted("tm-stop-mid")) << what;
            continue;
          }
          EXPECT_EQ(m.frames, 1) << what;
          // Three bits show the difference: the usual form gives four CLK rises and the quick one
          // three, yet both must report "3 of 8". One bit with a quick stop is left out because it
          // looks the same as an empty frame's stop.
          if (bits >= 1 && bits < 8 && !(bits == 1 && afterRise))
            EXPECT_NE(r.hintEn("tm-stop-mid").find("(" + std::to_string(bits) + " of 8 bits)"), std::string::npos)
                << what << ": " << r.hintEn("tm-stop-mid");
          else
            EXPECT_FALSE(r.hinted("tm-stop-mid")) << what << ": no byte was cut";
        }
      }
    }
  }
  // A normal stop after a byte and its ACK clocks once: no hint, however soon DIO goes.
  for (bool quick : {false, true}) {
    Rig r(Stand::tm1637);
    TmBus bus(r);
    bus.start();
    EXPECT_TRUE(bus.byte(0x40));
    bus.dio(false), bus.step();
    bus.clk(true);
    if (quick) bus.t += 18, r.at(bus.t);
    else bus.step();
    bus.dio(true), bus.step();
    EXPECT_EQ(r.ext<Tm1637Bench>().frames, 1);
    EXPECT_FALSE(r.hinted("tm-stop-mid")) << quick;
  }
}

// The oldest 400 entries are dropped in one go, so 1201 additions leave entries 400 to 1200. The
// level before the first kept entry must be carried over in `initial`, or the wave would start
// wrong.
TEST(Tm1637, WaveKeepsTheLast800Of1200) {
  Wave w;
  for (int i = 0; i < 1201; ++i) w.add(i, i % 2 == 0);
  EXPECT_EQ(w.times.size(), 801u);
  EXPECT_EQ(w.times.front(), 400);
  EXPECT_FALSE(w.initial);  // entry 399 was a fall
}

// ---------------------------------------------------------------- MAX7219

struct MxSpi {
  Rig &rig;
  int64_t t = 1000;
  explicit MxSpi(Rig &r, uint32_t br = 2, uint32_t extra = 0) : rig(r) {
    rig.w(kRccApb2, 0x4 | 0x1000);
    rig.w(kGpioaBsrr, 0x10);
    // PA4 is a plain output for LOAD, while PA5 and PA7 are handed to SPI1 as clock and data.
    rig.w(kGpioaCrl, 0xB4B24444u);
    // Master mode with 16-bit frames. Software slave select is held high, otherwise the peripheral
    // could drop out of master mode. `br` divides the 72 MHz clock, so the default 2 means /8, or
    // 9 MHz.
    rig.w(kSpiCr1, 0x4 | 0x200 | 0x100 | 0x800 | (br << 3) | 0x40 | extra);
  }
  void load(bool h) { rig.w(kGpioaBsrr, h ? 0x10u : 0x10u << 16); }
  // Words under one latch, waiting for BSY to clear first unless `early`.
  void words(std::vector<int> ws, bool early = false) {
    load(false);
    for (size_t i = 0; i < ws.size(); ++i) {
      rig.w(kSpiDr, static_cast<uint32_t>(ws[i]));
      // Skips the wait for the last word, so LOAD rises while that word is still being shifted.
      if (early && i + 1 == ws.size()) break;
      t += 2000;  // a 16-bit frame takes at most 1024 ticks here
      rig.at(t);
    }
    load(true);
    t += 10;
    rig.at(t);
  }
  // Gives each word its own LOAD pulse, as a single module needs; `words` with several values
  // keeps them under one latch.
  void each(std::vector<int> ws) {
    for (int w : ws) words({w});
  }
};

// The high byte is the register and the low byte its value: leave shutdown, scan all eight rows,
// no decoding, intensity 8.
const std::vector<int> kInit = {0x0C01, 0x0B07, 0x0900, 0x0A08};
std::vector<int> rowsOf(int v) {
  std::vector<int> out;
  for (int r = 1; r <= 8; ++r) out.push_back((r << 8) | v);
  return out;
}

TEST(Max7219, SpiWordsLatchedOneByOne) {
  Rig r(Stand::max7219);
  MxSpi spi(r);
  spi.each(kInit);
  spi.each(rowsOf(0x18));
  auto &m = r.ext<Max7219Bench>();
  for (auto &line : m.picture()) EXPECT_EQ(line, "...##...");
  // Intensity 8 gives (2 × 8 + 1) / 32.
  EXPECT_DOUBLE_EQ(m.duty(0), 17 / 32.0);
  EXPECT_DOUBLE_EQ(m.clockMhz, 9);
  EXPECT_EQ(m.latches, 12);
  EXPECT_EQ(m.regWrites, 12);
  r.at(spi.t + 300 * kMs);
  EXPECT_TRUE(r.board->hints.empty());
}

// Each case leaves out part of the setup, so a register keeps its power-up value: shutdown on, or
// a scan limit of one row. The third turns decoding on for what should be raw rows.
TEST(Max7219, PowerUpState) {
  struct Case { std::vector<int> init; std::array<int, 8> rows; const char *hint; const char *text; } cases[] = {
      {{}, {}, "mx-shutdown", "The rows are written but the matrix is dark"},
      {{0x0C01}, {0x18, 0, 0, 0, 0, 0, 0, 0}, "mx-scan", "Only 1 of 8 rows light up"},
      {{0x0C01, 0x0B07, 0x09FF}, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}, "mx-decode",
       "Decode mode (0x09) = 0xFF"},
  };
  for (auto &c : cases) {
    Rig r(Stand::max7219);
    MxSpi spi(r);
    spi.each(c.init);
    spi.each(rowsOf(0x18));
    auto &m = r.ext<Max7219Bench>();
    // With decoding on, the bytes are turned into character shapes, so the raw rows cannot be
    // compared.
    if (std::string(c.hint) != "mx-decode") {
      EXPECT_EQ(m.rows(0), c.rows);
    }
    // The hint is due at exactly 200 ms after the first row write, not one tick later.
    r.at(m.firstDigitAt + 200 * kMs - 1);
    EXPECT_FALSE(r.hinted(c.hint));
    r.at(m.firstDigitAt + 200 * kMs);
    EXPECT_EQ(r.hintEn(c.hint).rfind(c.text, 0), 0u) << r.hintEn(c.hint);
  }
}

TEST(Max7219, CodeBDecode) {
  Rig r(Stand::max7219);
  MxSpi spi(r);
  spi.each({0x0C01, 0x09FF, 0x0185});
  // Code 5 lights segments 0x5B, and bit 7 of the data adds the decimal point: 0xDB.
  EXPECT_EQ(r.ext<Max7219Bench>().rows(0)[0], 0xDB);
}

TEST(Max7219, SpiFaults) {
  {
    Rig r(Stand::max7219);
    MxSpi spi(r, 0);  // /2: 36 MHz
    spi.words({0x0C01});
    EXPECT_NE(r.hintEn("mx-fast").find("CLK at 36 MHz"), std::string::npos);
    EXPECT_EQ(r.hintEn("mx-bits").rfind("15 bits were shifted in", 0), 0u);
  }
  {
    Rig r(Stand::max7219);
    MxSpi spi(r, 2, 0x80);  // LSBFIRST
    spi.words({0x8030});    // 0x0C01 backwards
    EXPECT_TRUE(r.hinted("mx-lsb"));
    // The reversed word and the reversed sending order cancel out, so the register is written
    // correctly, yet the hint still appears.
    EXPECT_EQ(r.ext<Max7219Bench>().regs[0][12], 1);
  }
  {
    Rig r(Stand::max7219);
    MxSpi spi(r, 2, 0x1);  // mode 1
    spi.words({0x0C01});
    auto &m = r.ext<Max7219Bench>();
    EXPECT_NE(r.hintEn("mx-mode").find("SPI mode 1:"), std::string::npos);
    // In mode 1 data changes on the edge where the chip samples, so it takes the previous bit. The
    // word arrives one place late: 0x0C01 becomes 0x0600, and its last 1 is left waiting.
    EXPECT_EQ(m.shiftRegs[0], 0x0600);
    EXPECT_EQ(m.heldBit, 1);
  }
  {
    Rig r(Stand::max7219);
    MxSpi spi(r);
    spi.each({0x0C01});
    spi.words({0x0B07}, true);  // LOAD right after the DR write
    auto &m = r.ext<Max7219Bench>();
    EXPECT_EQ(m.busyLatches, 1);
    EXPECT_TRUE(r.hinted("mx-bsy"));
    // LOAD rose before the word had gone out, so the scan limit keeps its old value; the 16 bits
    // arrive afterwards and wait for the next latch.
    EXPECT_EQ(m.regs[0][11], 0);
    r.at(spi.t + 200 * kUs);
    EXPECT_EQ(m.bitsSinceLatch, 16);
  }
}

TEST(Max7219, BitBangAndCascade) {
  Rig r(Stand::max7219);
  r.c7().cascade = true;
  r.w(kRccApb2, 0x4);
  r.w(kGpioaCrl, 0x24224444u);  // PA4, PA5, PA7 push-pull outputs
  auto &m = r.ext<Max7219Bench>();
  // Highest bit first: data is set before the rising clock edge that shifts it in.
  auto send = [&](int w) {
    for (int i = 15; i >= 0; --i) {
      r.w(kGpioaBsrr, (w >> i) & 1 ? 0x80u : 0x80u << 16);
      r.w(kGpioaBsrr, 0x20);
      r.w(kGpioaBsrr, 0x20u << 16);
    }
  };
  r.w(kGpioaBsrr, 0x10u << 16);
  // One word per module, so all four leave shutdown on the same latch.
  for (int w : {0x0C01, 0x0C01, 0x0C01, 0x0C01}) send(w);
  r.w(kGpioaBsrr, 0x10);
  r.w(kGpioaBsrr, 0x10u << 16);
  // Later words push earlier ones down the chain. From left to right the row is 0x81, 0x18, 0x03,
  // 0xC0, and the last two meet as four lit dots.
  for (int w : {0x01C0, 0x0103, 0x0118, 0x0181}) send(w);  // module 3 first
  EXPECT_EQ(m.bitsSinceLatch, 64);
  // This figure is for the SPI clock, which these pin writes do not use.
  EXPECT_DOUBLE_EQ(m.clockMhz, 0);
  r.w(kGpioaBsrr, 0x10);
  // Module 0 took the last word and is the leftmost; only row 0 is scanned.
  EXPECT_EQ(m.picture()[0], "#......#...##.........####......");
  EXPECT_EQ(m.picture()[1], std::string(32, '.'));
  EXPECT_EQ(m.latches, 2);
}

// ---------------------------------------------------------------- HX711

// Reads of the HX711 through PB1 (PD_SCK) and PB0 (DOUT).
struct HxBus {
  Rig &rig;
  explicit HxBus(Rig &r) : rig(r) {
    rig.w(kRccApb2, 0x8);
    rig.w(kGpiobCrl, 0x44444424u);
  }
  bool dout() { return rig.r(kGpiobIdr) & 1; }
  void sck(bool h) { rig.w(kGpiobBsrr, h ? 0x2u : 0x2u << 16); }
  // DOUT low means a conversion is ready. Time moves in 10 µs steps, so the loop ends only if the
  // converter is awake and running.
  void waitReady() {
    while (dout()) rig.at(rig.board->time + 10 * kUs);
  }
  // The clock ends low with 1 µs to spare. A high time that is too long puts the chip to sleep,
  // which the power-down test uses.
  void pulse(int64_t highUs = 1) {
    sck(true);
    rig.at(rig.board->time + highUs * kUs);
    sck(false);
    rig.at(rig.board->time + kUs);
  }
  void read(int pulses) {
    waitReady();
    for (int i = 0; i < pulses; ++i) pulse();
  }
};

// The spread is the root of the mean square minus the squared mean. It divides by the number of
// entries, so the log must hold at least one from `from` on.
double meanOf(const std::vector<HxConversion> &log, size_t from, double *sd = nullptr) {
  double s = 0, s2 = 0;
  size_t n = 0;
  for (size_t i = from; i < log.size(); ++i, ++n) {
    s += static_cast<double>(log[i].value);
    s2 += static_cast<double>(log[i].value) * static_cast<double>(log[i].value);
  }
  const double mean = s / static_cast<double>(n);
  if (sd) *sd = std::sqrt(s2 / static_cast<double>(n) - mean * mean);
  return mean;
}

TEST(Hx711, ReadyAfterSettleThenEvery100Ms) {
  Rig r(Stand::hx711);
  HxBus bus(r);
  r.at(400 * kMs - 1);
  EXPECT_TRUE(bus.dout());
  r.at(400 * kMs);
  EXPECT_FALSE(bus.dout());
  bus.read(25);
  // The 25th pulse returns DOUT to high, and it stays there until the next conversion.
  EXPECT_TRUE(bus.dout());
  r.at(500 * kMs - 1);
  EXPECT_TRUE(bus.dout());
  r.at(500 * kMs);
  EXPECT_FALSE(bus.dout());
  auto &m = r.ext<Hx711Bench>();
  EXPECT_EQ(m.reads, 1);
  EXPECT_EQ(m.lastPulses, 25);
  EXPECT_DOUBLE_EQ(m.lastMaxHighUs, 1);
}

// The expected means lie on one line: -128849 + 429.5 per gram, so 500 g gives 85901.
TEST(Hx711, ValuesAndNoise) {
  struct Case { double grams; int noise; bool fast; double mean; double sd; } cases[] = {
      {0, 0, false, -128849, 25}, {500, 0, false, 85901, 25}, {5000, 0, false, 2018651, 25},
      {0, 2, false, -128849, 600}, {0, 0, true, -128849, 75},
  };
  for (auto &c : cases) {
    Rig r(Stand::hx711);
    r.c7().grams = c.grams;
    r.c7().noiseIdx = c.noise;
    r.c7().fastRate = c.fast;
    // Restarts the converter so that the whole log is made under the new settings.
    r.board->reset();
    auto &m = r.ext<Hx711Bench>();
    r.at(c.fast ? 3'000 * kMs : 24'000 * kMs);  // 236 conversions either way
    double sd = 0;
    const double mean = meanOf(m.log, 0, &sd);
    // Over some 236 samples the mean strays by about a fifteenth of the spread, so a quarter
    // leaves ample room.
    EXPECT_NEAR(mean, c.mean, c.sd / 4) << c.grams;
    EXPECT_NEAR(sd, c.sd, c.sd * 0.2) << c.grams;
  }
}

// 26 pulses choose channel B for the next conversion, and 27 choose channel A at gain 64, half the
// usual 128, hence half of -128849. A read cut off at 20 changes nothing and is counted as bad.
TEST(Hx711, PulseCountSelectsTheNextConversion) {
  struct Case { int pulses; double value; double tol; int reads; int bad; } cases[] = {
      {26, 350, 40, 1, 0}, {27, -64424.5, 40, 1, 0}, {20, -128849, 80, 0, 1},
  };
  for (auto &c : cases) {
    Rig r(Stand::hx711);
    HxBus bus(r);
    bus.read(c.pulses);
    auto &m = r.ext<Hx711Bench>();
    r.at(500 * kMs);
    EXPECT_EQ(m.reads, c.reads);
    EXPECT_EQ(m.badPulseReads, c.bad);
    EXPECT_NEAR(static_cast<double>(m.log.back().value), c.value, c.tol) << c.pulses;
    if (c.bad) {
      EXPECT_EQ(r.hintEn("hx-pulses").rfind("The read ended at pulse 20 on PD_SCK", 0), 0u);
    }
  }
}

TEST(Hx711, LongPulsePowersDown) {
  for (bool fast : {false, true}) {
    Rig r(Stand::hx711);
    r.c7().fastRate = fast;
    r.board->reset();
    HxBus bus(r);
    bus.waitReady();
    for (int i = 0; i < 10; ++i) bus.pulse();
    bus.pulse(100);
    auto &m = r.ext<Hx711Bench>();
    EXPECT_EQ(m.sleepsMidRead, 1);
    EXPECT_NE(r.hintEn("hx-sleep").find("(pulse 11)"), std::string::npos);
    // The chip wakes when the clock falls, and `pulse` lets 1 µs pass after that, so it is taken
    // off again.
    const int64_t woke = r.board->time - kUs;
    r.at(woke + (fast ? 50 : 400) * kMs - 1);
    EXPECT_TRUE(bus.dout());
    r.at(woke + (fast ? 50 : 400) * kMs);
    EXPECT_FALSE(bus.dout());
  }
}

// Clocking starts at 100 ms, long before the first result at 400 ms. All 25 pulses belong to one
// mistaken read and count once.
TEST(Hx711, NotReadyReadCountsOnce) {
  Rig r(Stand::hx711);
  HxBus bus(r);
  r.at(100 * kMs);
  for (int i = 0; i < 25; ++i) bus.pulse();
  auto &m = r.ext<Hx711Bench>();
  EXPECT_EQ(m.notReadyPulses, 1);
  EXPECT_NE(r.hintEn("hx-notready").find("comes 400 ms after power-up, then every 100 ms"), std::string::npos);
}

TEST(Hx711, MassStep) {
  Rig r(Stand::hx711, "hx_scale");
  auto &m = r.ext<Hx711Bench>();
  EXPECT_EQ(m.gramsAt(2 * 72'000'000 - 1), 0);
  EXPECT_EQ(m.gramsAt(2 * 72'000'000), 500);
  // Changing the setting after the bench is built still takes effect, because the weight is looked
  // up at each call.
  r.c7().gramsStep = 1200;  // read live
  EXPECT_EQ(m.gramsAt(3 * 72'000'000), 1200);
}

// ---------------------------------------------------------------- NEC receiver

// The falls of the receiver output from t on, as ticks.
std::vector<int64_t> falls(IrNecBench &ir, int64_t from, int64_t to) {
  std::vector<int64_t> out;
  for (auto &[s, e] : ir.marks)
    if (s >= from && s < to) out.push_back(s);
  return out;
}

TEST(IrNec, TapSendsOneFrame) {
  Rig r(Stand::irNec);
  auto &ir = r.ext<IrNecBench>();
  const int64_t t0 = 5 * kMs;
  r.at(t0);
  ir.tap(5);
  // The frame starts 2 ms after the key press, and its leading low lasts 651,600 ticks, or 9.05
  // ms.
  const int64_t s = t0 + 144'000;
  EXPECT_TRUE(ir.lowAt(s));
  EXPECT_FALSE(ir.lowAt(s - 1));
  EXPECT_TRUE(ir.lowAt(s + 651'599));
  EXPECT_FALSE(ir.lowAt(s + 651'600));
  auto f = falls(ir, s, s + 200 * kMs);
  ASSERT_EQ(f.size(), 34u);  // leader, 32 bits and the final burst
  EXPECT_EQ(f[1], s + 972'000);
  // The gap between two falls gives the bit: 162,000 ticks (2.25 ms) is a 1, anything else here a
  // 0. Fall 1 opens the first bit and fall 33 closes the last.
  uint32_t bits = 0;
  for (int i = 0; i < 32; ++i)
    if (f[static_cast<size_t>(i) + 2] - f[static_cast<size_t>(i) + 1] == 162'000) bits |= 1u << i;
  // The lowest byte came first: 0x00, 0xFF, then 0x43 and its complement 0xBC.
  EXPECT_EQ(bits, 0xBC43FF00u);
  // The frame counts once it begins, not when it is scheduled.
  EXPECT_EQ(ir.frames, 0);
  EXPECT_EQ(ir.lastKey, -1);
  EXPECT_EQ(ir.lastFrameAt, -1);
  // The board wakes at every edge.
  EXPECT_EQ(ir.nextEvent(), s);
  r.at(s - 1);
  EXPECT_EQ(ir.frames, 0);
  r.at(s);
  EXPECT_EQ(ir.frames, 1);
  EXPECT_EQ(ir.lastKey, 5);
  EXPECT_EQ(ir.lastFrameAt, s);
  EXPECT_EQ(ir.nextEvent(), s + 651'600);
}

// While the key is held, a repeat follows every 7,776,000 ticks (108 ms), measured from the
// frame's start. Each has its long low and a second one 11.25 ms after it began.
TEST(IrNec, HoldSendsRepeatsAndATapWaits) {
  Rig r(Stand::irNec);
  auto &ir = r.ext<IrNecBench>();
  ir.hold(7);
  EXPECT_EQ(ir.repeats, 0);
  const int64_t s = 144'000;
  r.at(s + 9 * 7'776'000 - 1);
  EXPECT_EQ(ir.repeats, 8);
  r.at(s + 9 * 7'776'000);
  EXPECT_EQ(ir.repeats, 9);
  for (int b = 1; b <= 9; ++b) {
    EXPECT_TRUE(ir.lowAt(s + b * 7'776'000));
    EXPECT_TRUE(ir.lowAt(s + b * 7'776'000 + 810'000));
    EXPECT_FALSE(ir.lowAt(s + b * 7'776'000 + 651'600));
  }
  const int64_t lastEnd = ir.marks.back().second;
  ir.tap(6);
  // The new key does not cut into the repeat on air; its frame starts 20 ms after the last low
  // ends.
  r.at(lastEnd + 1'440'000);
  EXPECT_EQ(ir.lastFrameAt, lastEnd + 1'440'000);
}

TEST(IrNec, NoiseGlitchesAreComputed) {
  Rig r(Stand::irNec);
  r.c7().irNoise = true;
  auto &ir = r.ext<IrNecBench>();
  int with = 0;
  for (int64_t s = 0; s < 1000; ++s) {
    auto g = IrNecBench::glitch(s);
    if (!g) continue;
    ++with;
    EXPECT_GE(g->second - g->first, 80 * 72);
    EXPECT_LE(g->second - g->first, 200 * 72);
    EXPECT_GE(g->first, s * IrNecBench::kSlotT);
    // The glitch depends on the slot number alone, so asking again must give the same one;
    // otherwise `lowAt` and `nextEvent` could disagree.
    EXPECT_EQ(IrNecBench::glitch(s), g);
  }
  EXPECT_NEAR(with, 600, 60);
  // nextEvent walks the glitch edges one by one.
  int64_t t = 0;
  int edges = 0;
  while (t < 40 * kMs) {
    const int64_t e = ir.nextEvent();
    ASSERT_GT(e, t);
    // An event has to be a real change of level, not just a wake-up.
    EXPECT_NE(ir.lowAt(e), ir.lowAt(e - 1));
    t = e;
    r.at(t);
    ++edges;
  }
  EXPECT_GT(edges, 6);
}

// The seed of a late slot passes 2^63 in the product: it is taken in wrapping unsigned
// arithmetic, keeping the low 31 bits.
TEST(IrNec, GlitchSeedOfLateSlots) {
  for (uint64_t slot : {0ull, 1ull, 1'000'000ull, 1ull << 33, (1ull << 50) / 288'000 * 7}) {
    // 128 bits hold the exact product. Wrapping at 2^64 leaves the low 31 bits alone, so both ways
    // must agree: slot 2^33 gives about 2.3e19, already past 2^64.
    const unsigned __int128 exact = static_cast<unsigned __int128>(slot) * 2'654'435'761u + 12'345u;
    EXPECT_EQ(IrNecBench::glitchSeed(static_cast<int64_t>(slot)), static_cast<uint64_t>(exact % (1ull << 31)));
  }
}

// The period is (psc + 1) × (arr + 1) / 72 µs. With 23 and 41996 that is 13.999 ms, shown as 13.9;
// a null text means the period is long enough for no hint.
TEST(IrNec, CapturePeriod) {
  // The period is cut to the digits shown, never rounded up to the 14 ms it is below.
  struct Case { uint32_t arr; const char *text; uint32_t psc = 71; } cases[] = {
      {0xFFFF, nullptr}, {9999, "is 10.0 ms"}, {999, "is 1.00 ms"},
      {41996, "is 13.9 ms", 23},  // 13.999 ms
      {29996, "is 9.99 ms", 23},  // 9.999 ms
      // Under 10 µs the digits two significant figures need.
      {718, "is 0.0099 ms", 0}, {359, "is 0.0050 ms", 0}, {9, "is 0.00013 ms", 0},
  };
  for (auto &c : cases) {
    Rig r(Stand::irNec);
    r.w(kRccApb1, 1);
    r.w(kTim2 + 0x28, c.psc);
    r.w(kTim2 + 0x2C, c.arr);
    r.w(kTim2 + 0x18, 1);      // CC1S = 01
    r.w(kTim2 + 0x20, 3);      // CC1E | CC1P
    // Loads the prescaler before the counter starts; without it the first period would run
    // undivided.
    r.w(kTim2 + 0x14, 1);      // UG
    r.w(kTim2 + 0x00, 1);      // CEN
    auto &ir = r.ext<IrNecBench>();
    r.at(2 * kMs);
    ir.tap(1);
    // The tap at 2 ms sends its frame at 4 ms, so there is nothing to capture yet; the hint waits
    // for the signal.
    r.at(3 * kMs);
    EXPECT_FALSE(r.hinted("ir-wrap"));
    r.at(5 * kMs);
    if (c.text)
      EXPECT_NE(r.hintEn("ir-wrap").find(c.text), std::string::npos) << c.arr;
    else
      EXPECT_FALSE(r.hinted("ir-wrap"));
  }
}

TEST(IrNec, Pa0AsAnOutput) {
  // 0x2 is push-pull and gets the hint, 0x6 is open-drain and does not.
  for (uint32_t nibble : {0x2u, 0x6u}) {
    Rig r(Stand::irNec);
    r.w(kRccApb2, 0x4);
    r.w(kGpioaCrl, 0x44444440u | nibble);
    EXPECT_EQ(r.hinted("ir-out"), nibble == 0x2);
  }
}

TEST(IrNec, KeyScriptPlacedAtEveryReset) {
  Rig r(Stand::irNec, "ir_hold");
  auto &ir = r.ext<IrNecBench>();
  // Placed ahead: nothing is sent before its time (a panel before the first run shows none).
  EXPECT_EQ(ir.frames, 0);
  EXPECT_EQ(ir.lastKey, -1);
  EXPECT_TRUE(ir.lowAt(300 * kMs));
  r.at(1300 * kMs);
  EXPECT_EQ(ir.frames, 2);
  EXPECT_EQ(ir.repeats, 6);
  EXPECT_EQ(ir.lastKey, 6);
  EXPECT_EQ(ir.lastFrameAt, 1300 * kMs);
  r.board->reset();
  EXPECT_EQ(ir.frames, 0);
  // Two frames of 34 lows and six repeats of two. The script is placed afresh on reset, not added
  // to the old marks, while the counters return to zero.
  EXPECT_EQ(ir.marks.size(), 2u * 34 + 6 * 2);
}

// ---------------------------------------------------------------- settings

TEST(Lab7Cfg, DefaultsAndSetups) {
  Lab7Cfg c;
  c.caps = false;
  c.cascade = true;
  c.grams = 10;
  c.irScript = {{1, 2, 3}};
  c.defaults();
  EXPECT_TRUE(c.caps);
  EXPECT_FALSE(c.cascade);
  EXPECT_EQ(c.grams, 0);
  EXPECT_EQ(c.gramsStepAt, -1);
  EXPECT_EQ(c.gramsStep, 500);
  EXPECT_TRUE(c.irScript.empty());
  EXPECT_EQ(lab7Setups().size(), 16u);
  Lab4Cfg cfg;
  lab7Setups().at("mx_scroll").apply(cfg);
  EXPECT_TRUE(cfg.lab7.cascade);
  // Applied over the cascade setup, a single-module one must switch the chain off again, so
  // nothing of that choice carries over.
  lab7Setups().at("mx_smile").apply(cfg);
  EXPECT_FALSE(cfg.lab7.cascade);
  lab7Setups().at("ir_psc").apply(cfg);
  EXPECT_EQ(cfg.lab7.irScript.size(), 6u);
  EXPECT_EQ(lab7Setups().at("hx_scale").watch, (std::vector<std::string>{"tare", "g10"}));
}

}  // namespace
