#include <gtest/gtest.h>

#include "board/board.h"
#include "board/machine.h"

using namespace sandbox;

namespace {

constexpr uint32_t APB2ENR = kRccBase + 0x18;
constexpr uint32_t IDR = 8, ODR = 12, BSRR = 16, BRR = 20;

struct Fixture {
  SignalGen gen;
  Board board;
  explicit Fixture(Stand s = Stand::leds) : board(gen, s) {}
  void clockPorts() { board.write(APB2ENR, 0x1C); }
  std::vector<std::string> keys() {
    std::vector<std::string> k;
    for (auto &h : board.takeHints()) k.push_back(h.key);
    return k;
  }
};

// A peripheral that raises fixed interrupt lines and counts its calls.
struct FakePeriph : Peripheral {
  std::vector<int> lines;
  int64_t next = kNever;
  int writes = 0, advances = 0;
  void write(uint32_t, uint32_t) override { ++writes; }
  void advance(int64_t) override { ++advances; }
  int64_t nextEvent() const override { return next; }
  void irqs(IrqList &out) const override {
    for (int l : lines) out.add(l);
  }
};

}  // namespace

TEST(Board, ResetState) {
  Fixture f;
  auto &b = f.board;
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(b.ports[p].crl, 0x44444444u);
    EXPECT_EQ(b.ports[p].crh, 0x44444444u);
  }
  EXPECT_EQ(b.busRead(kRccBase).value(), 0x83u);
  EXPECT_EQ(b.busRead(kRccBase + 0x14).value(), 0x14u);
  EXPECT_EQ(b.clockMhz, 8);
  EXPECT_EQ(b.nextEvent(), kNever);
  // DMA1 is clocked from reset (AHBENR bit 0 is clear, so it is not).
  EXPECT_EQ(b.busRead(0x40020000).value(), 0u);
  EXPECT_EQ(f.keys(), std::vector<std::string>{"clk:DMA1"});
}

TEST(Board, RegisterBusCases) {
  Fixture f;
  auto &b = f.board;
  // Unclocked port: write ignored, one hint, read gives 0.
  EXPECT_TRUE(b.write(kGpiocBase + ODR, 0x2000));
  EXPECT_TRUE(b.write(kGpiocBase + ODR, 0x2000));
  EXPECT_EQ(b.ports[2].odr, 0u);
  EXPECT_EQ(b.busRead(kGpiocBase + ODR).value(), 0u);
  auto hints = b.takeHints();
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].key, "clk:C");
  EXPECT_NE(hints[0].en.find("RCC_APB2ENR_IOPCEN"), std::string::npos);

  b.write(APB2ENR, 0xFFFFFFFF);
  EXPECT_EQ(b.busRead(APB2ENR).value(), 0x0038FFFDu);
  // BSRR: a set bit wins over the reset bit of the same pin.
  b.write(kGpioaBase + BSRR, 0x00010001);
  EXPECT_EQ(b.ports[0].odr & 1, 1u);
  b.write(kGpioaBase + BRR, 1);
  EXPECT_EQ(b.ports[0].odr & 1, 0u);
  // Undefined GPIO offset and addresses outside the model are refused.
  EXPECT_FALSE(b.write(kGpioaBase + 28, 1));
  EXPECT_FALSE(b.busRead(kGpioaBase + 28).has_value());
  EXPECT_FALSE(b.busRead(0x20000000).has_value());
  EXPECT_FALSE(b.write(0x12345678, 0));
  // BSRR and BRR read 0; IDR is read-only.
  EXPECT_EQ(b.busRead(kGpioaBase + BSRR).value(), 0u);
  f.keys();
  b.write(kGpioaBase + IDR, 5);
  EXPECT_EQ(f.keys(), std::vector<std::string>{"idr-write"});
  // I2C1 on the leds stand: absent.
  b.write(kRccBase + 0x1C, 1u << 21);
  EXPECT_EQ(b.busRead(0x40005400).value(), 0u);
  EXPECT_EQ(f.keys(), std::vector<std::string>{"absent:I2C1"});
  // NVIC: ICER clears, both windows read the enable bits.
  b.write(0xE000E100, 0x21);
  b.write(0xE000E180, 1u << 5);
  EXPECT_EQ(b.iser[0], 1u);
  EXPECT_EQ(b.busRead(0xE000E180).value(), 1u);
  // RCC CFGR writes never change the core clock.
  b.write(kRccBase + 4, 0x1D0402);
  EXPECT_EQ(b.clockMhz, 8);
}

TEST(Board, CycleCounter) {
  Fixture f;
  auto &b = f.board;
  b.time = 900;
  EXPECT_EQ(b.cyccnt(), 0u);
  b.write(0xE000EDFC, 1u << 24);  // TRCENA
  b.write(0xE0001000, 1);         // CYCCNTENA
  b.time += 900;
  EXPECT_EQ(b.cyccnt(), 100u);  // 8 MHz: one count per nine ticks
  b.clockMhz = 72;
  EXPECT_EQ(b.cyccnt(), 100u);  // rebased at the clock change
  b.time += 50;
  EXPECT_EQ(b.cyccnt(), 150u);
  b.write(0xE0001004, 7);  // writing CYCCNT sets it
  b.time += 3;
  EXPECT_EQ(b.cyccnt(), 10u);
}

TEST(Board, HintsOncePerReset) {
  Fixture f;
  auto &b = f.board;
  b.hint("k", "ру", "en");
  b.hint("k", "ру", "en");
  EXPECT_EQ(b.takeHints().size(), 1u);
  EXPECT_TRUE(b.takeHints().empty());
  b.reset();
  b.hint("k", "ру", "en");
  EXPECT_EQ(b.takeHints().size(), 1u);
}

TEST(Board, TimeNeverGoesBack) {
  Fixture f;
  auto fake = std::make_unique<FakePeriph>();
  auto *p = fake.get();
  f.board.setPeriph(Periph::tim2, std::move(fake));
  f.board.advanceTo(1000);
  f.board.advanceTo(10);
  EXPECT_EQ(f.board.time, 1000);
  EXPECT_EQ(p->advances, 4);  // two passes each call, even when t is in the past
}

TEST(Board, PendingIrqsFilteredByNvic) {
  Fixture f;
  auto fake = std::make_unique<FakePeriph>();
  fake->lines = {29, 28};
  fake->next = 5000;
  f.board.setPeriph(Periph::tim3, std::move(fake));
  EXPECT_EQ(f.board.nextEvent(), 5000);
  EXPECT_TRUE(f.board.pendingIrqs().empty());
  EXPECT_EQ(f.board.lowestPendingIrq(), -1);
  f.board.iser[0] = (1u << 28) | (1u << 29);
  EXPECT_EQ(f.board.pendingIrqs().size(), 2u);
  EXPECT_EQ(f.board.lowestPendingIrq(), 28);
}

TEST(Board, UnclockedBlockIgnoresWrites) {
  Fixture f;
  auto fake = std::make_unique<FakePeriph>();
  auto *p = fake.get();
  f.board.setPeriph(Periph::tim2, std::move(fake));
  f.board.write(0x40000000, 1);
  EXPECT_EQ(p->writes, 0);
  EXPECT_EQ(f.keys(), std::vector<std::string>{"clk:TIM2"});
  f.board.write(kRccBase + 0x1C, 1);
  f.board.write(0x40000000, 1);
  EXPECT_EQ(p->writes, 1);
}

TEST(Gpio, Pc13LedAndInputs) {
  Fixture f;
  auto &b = f.board;
  f.clockPorts();
  EXPECT_EQ((b.idr(2) >> 13) & 1, 1u);  // floating input pulled up by the LED
  EXPECT_FALSE(b.ledPc13());
  b.write(kGpiocBase + 4, 0x44244444);  // PC13 push-pull output
  EXPECT_TRUE(b.ledPc13());
  EXPECT_EQ((b.idr(2) >> 13) & 1, 0u);
  // Open-drain with ODR 1: PC13 reads 1, PA1 reads 0 without a model driving it.
  b.write(kGpiocBase + 4, 0x44644444);
  b.write(kGpiocBase + ODR, 0x2000);
  EXPECT_EQ((b.idr(2) >> 13) & 1, 1u);
  b.write(kGpioaBase, 0x44444464);
  b.write(kGpioaBase + ODR, 0x2);
  EXPECT_EQ((b.idr(0) >> 1) & 1, 0u);
  // Analog input reads 0 even pulled.
  b.write(kGpioaBase, 0x44444404);
  EXPECT_EQ((b.idr(0) >> 1) & 1, 0u);
}

TEST(Gpio, ButtonOnPb12) {
  Fixture f;
  auto &b = f.board;
  f.clockPorts();
  // Floating: the hint on the first read of IDR.
  b.busRead(kGpiobBase + IDR);
  EXPECT_EQ(f.keys(), std::vector<std::string>{"float:B12"});
  // Pull-up input: 1 released, 0 pressed.
  b.write(kGpiobBase + 4, 0x44484444);
  b.write(kGpiobBase + BSRR, 1u << 12);
  EXPECT_EQ((b.busRead(kGpiobBase + IDR).value() >> 12) & 1, 1u);
  b.button = true;
  EXPECT_EQ((b.busRead(kGpiobBase + IDR).value() >> 12) & 1, 0u);
  // Pulled down: a press cannot be seen.
  b.write(kGpiobBase + BRR, 1u << 12);
  b.busRead(kGpiobBase + IDR);
  EXPECT_EQ(f.keys(), std::vector<std::string>{"pulldown:B12"});
  // The floating level is a function of 37 ms slots.
  EXPECT_EQ(Board::floatingNoise(0), Board::floatingNoise(2'663'999));
}

TEST(Gpio, HalInitCases) {
  Fixture f;
  auto &b = f.board;
  f.clockPorts();
  auto err = b.halInit(0, {0, 1, 0, 2});
  ASSERT_TRUE(err);
  EXPECT_EQ(err->second, "GPIO_InitTypeDef.Pin is not set");
  err = b.halInit(0, {1, 4, 0, 2});
  ASSERT_TRUE(err);
  EXPECT_EQ(err->second, "Mode 0x4 is not modelled (EXTI interrupts are not simulated)");
  err = b.halInit(0, {1, 0x10110000, 0, 2});
  ASSERT_TRUE(err);
  EXPECT_EQ(err->first, "Режим Mode = 0x10110000 лаборатория не знает (прерывания EXTI не моделируются)");
  // Output with Speed 0: the pin stays an input.
  EXPECT_FALSE(b.halInit(2, {1 << 13, 1, 0, 0}));
  EXPECT_EQ(b.ports[2].mode(13), 0u);
  EXPECT_EQ(f.keys(), std::vector<std::string>{"hal-speed"});
  // Input with pull-up and pull-down.
  EXPECT_FALSE(b.halInit(1, {1 << 12, 0, 1, 0}));
  EXPECT_EQ(b.ports[1].nibble(12), 0b1000u);
  EXPECT_TRUE(b.ports[1].odrBit(12));
  EXPECT_FALSE(b.halInit(1, {1 << 12, 0, 2, 0}));
  EXPECT_FALSE(b.ports[1].odrBit(12));
  // Two pins at once, output open-drain at 2 MHz.
  EXPECT_FALSE(b.halInit(0, {0x0101, 0x11, 0, 2}));
  EXPECT_EQ(b.ports[0].nibble(0), 0b0110u);
  EXPECT_EQ(b.ports[0].nibble(8), 0b0110u);
}

TEST(Gpio, ModeHints) {
  Fixture f;
  auto &b = f.board;
  f.clockPorts();
  b.write(kGpioaBase + ODR, 0x0106);  // PA8 and segments PA1, PA2 while inputs
  auto hints = b.takeHints();
  ASSERT_EQ(hints.size(), 2u);
  EXPECT_EQ(hints[0].key, "mode:A8");
  EXPECT_EQ(hints[1].key, "mode:A1");
  EXPECT_EQ(hints[1].en,
            "PA1 is an input (MODE1 = 00; after reset every pin is an input, CRL = 0x44444444). Writing ODR will not "
            "drive the display segment. Make it an output: GPIOA->CRL = (GPIOA->CRL & ~(0xFu << 4)) | (0x2u << 4)");
  b.write(kGpiocBase + ODR, 0x2000);
  EXPECT_EQ(f.keys(), std::vector<std::string>{"mode:C13"});
}

TEST(Gpio, LedTogglesAndDuty) {
  Fixture f;
  auto &b = f.board;
  f.clockPorts();
  b.write(kGpiocBase + 4, 0x44244444);
  // 21 changes 1 ms apart: the run exceeds 20.
  for (int i = 0; i < 21; ++i) {
    b.time += kTicksPerMs;
    b.write(kGpiocBase + ODR, (i % 2 == 0) ? 0x2000 : 0);
  }
  EXPECT_EQ(b.toggles, 21);
  b.time += 2 * kTicksPerMs;
  b.write(kGpiocBase + ODR, 0);
  EXPECT_EQ(b.toggles, 0);
  // Duty of a 50 % square on PC13.
  b.sampleDuty();
  for (int i = 0; i < 100; ++i) {
    b.time += 1000;
    b.write(kGpiocBase + ODR, (i % 2 == 0) ? 0x2000 : 0);
  }
  auto d = b.sampleDuty();
  EXPECT_NEAR(d[0], 0.5, 1e-9);
  auto again = b.sampleDuty();
  EXPECT_EQ(again[0], b.ledPc13() ? 1.0 : 0.0);
}

TEST(Gpio, BitBangedShiftRegister) {
  Fixture f(Stand::shift);
  auto &b = f.board;
  f.clockPorts();
  b.write(kGpioaBase, 0x22224444);  // PA4..PA7 push-pull outputs
  auto bit = [&](int v) {
    b.write(kGpioaBase + BSRR, v ? (1u << 7) : (1u << 23));
    b.write(kGpioaBase + BSRR, 1u << 5);
    b.write(kGpioaBase + BSRR, 1u << 21);
  };
  for (int i = 0; i < 8; ++i) bit(i == 0 || i >= 4);  // 0x8F: colon and four digits
  for (int i = 0; i < 8; ++i) bit(i >= 1 && i <= 1);
  EXPECT_EQ(b.chain->bitsSinceLatch, 16);
  b.write(kGpioaBase + BSRR, 1u << 4);
  EXPECT_EQ(b.chain->latched, 0x8F40u);
  EXPECT_EQ(b.chain->latches, 1);
  auto lit = b.litState();
  EXPECT_TRUE(lit[10 + 6]);   // digit 0, segment g
  EXPECT_FALSE(lit[10 + 0]);  // segment a off
  EXPECT_TRUE(lit[42]);       // colon (bit 15)
}

// SHCP and STCP raised by one BSRR write (the two clocks tied): the storage register takes
// the shift register as it was before that pulse's shift, one pulse behind it.
TEST(Gpio, TiedClocksLatchOnePulseBehind) {
  Fixture f(Stand::shift);
  auto &b = f.board;
  f.clockPorts();
  b.write(kGpioaBase, 0x22224444);
  for (int v : {1, 0, 0, 0, 0, 0, 1, 1, 0}) {
    b.write(kGpioaBase + BSRR, v ? (1u << 7) : (1u << 23));
    b.write(kGpioaBase + BSRR, (1u << 5) | (1u << 4));
    b.write(kGpioaBase + BSRR, (1u << 21) | (1u << 20));
  }
  EXPECT_EQ(b.chain->shift, 0x0106u);
  EXPECT_EQ(b.chain->latched, 0x0083u);
  EXPECT_EQ(b.chain->latches, 9);
  EXPECT_EQ(b.chain->bitsSinceLatch, 1);
}

// Port A's clock off and on again: its pins fall and rise in the pin log at those ticks,
// and the lights lit at 1 and the bit-banged chain take the same levels there.
TEST(Gpio, PortClockMovesLightsChainAndLogAtItsTick) {
  struct Case {
    Stand stand;
    uint32_t crl, crh, odr;
    int pin;  // the pin whose log is looked at
  };
  for (const Case &c : {Case{Stand::leds, 0x44444442, 0x44444442, 0x101, 8},  // the LED and segment a
                        Case{Stand::shift, 0x24224444, 0x44444444, 0xA0, 5}}) {  // SHCP and data high
    SCOPED_TRACE(standName(c.stand));
    Fixture f(c.stand);
    auto &b = f.board;
    b.enableCapture();
    f.clockPorts();
    b.write(kGpioaBase, c.crl);
    b.write(kGpioaBase + 4, c.crh);
    b.write(kGpioaBase + ODR, c.odr);
    const int shifted = b.chain ? b.chain->bitsSinceLatch : 0;
    b.sampleDuty();
    b.time = kTicksPerMs;
    b.write(APB2ENR, 0x18);
    EXPECT_FALSE(b.ledPa8());
    EXPECT_EQ(b.segments(), 0u);
    b.time = 2 * kTicksPerMs;
    b.write(APB2ENR, 0x1C);
    const EdgeLog &log = b.capture->logs[static_cast<size_t>(c.pin)];
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.times[1], kTicksPerMs);
    EXPECT_FALSE(log.levels[1]);
    EXPECT_EQ(log.times[2], 2 * kTicksPerMs);
    EXPECT_TRUE(log.levels[2]);
    if (c.stand == Stand::leds) {
      EXPECT_TRUE(b.ledPa8());
      const auto d = b.sampleDuty();
      EXPECT_DOUBLE_EQ(d[1], 0.5);
      EXPECT_DOUBLE_EQ(d[2], 0.5);
    } else {
      // SHCP rose again as the clock came back, data high: one more bit in.
      EXPECT_EQ(b.chain->bitsSinceLatch, shifted + 1);
      EXPECT_EQ(b.chain->shift & 1u, 1u);
    }
  }
}

TEST(Gpio, NoLatchHint) {
  Fixture f(Stand::shift);
  auto &b = f.board;
  f.clockPorts();
  b.write(kGpioaBase, 0x22224444);
  for (int i = 0; i < 32; ++i) {
    b.write(kGpioaBase + BSRR, 1u << 5);
    b.write(kGpioaBase + BSRR, 1u << 21);
  }
  b.advanceTo(b.time);
  auto hints = b.takeHints();
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].key, "no-latch");
  EXPECT_EQ(hints[0].en.substr(0, 8), "32 bits ");
}

namespace sandbox {
namespace {

TEST(TextForms, EnumerationsReadAsTypeDotName) {
  EXPECT_EQ(vmStateText(VmState::ready), "VmState.ready");
  EXPECT_EQ(vmStateText(VmState::halted), "VmState.halted");
  EXPECT_EQ(standText(Stand::leds), "Stand.leds");
  EXPECT_EQ(standText(Stand::trSwitch), "Stand.trSwitch");
  EXPECT_EQ(standText(Stand::irNec), "Stand.irNec");
  SbMessage m{MsgKind::error, 12, "текст", "text", std::nullopt};
  EXPECT_EQ(m.toString(), "[MsgKind.error] 12: текст");
}

}  // namespace
}  // namespace sandbox
