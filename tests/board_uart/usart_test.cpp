#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/periph_terminal.h"
#include "board/periph_uart.h"

using namespace sandbox;

namespace {

constexpr uint32_t kApb2Enr = kRccBase + 0x18, kApb1Enr = kRccBase + 0x1C;
constexpr uint32_t SR = 0x00, DR = 0x04, BRR = 0x08, CR1 = 0x0C;
constexpr uint32_t UE = 0x2000, TE = 0x08, RE = 0x04;

// A board with port A, USART1 and USART2 clocked; PA9/PA2 set up as TX and PA10/PA3 as RX.
struct Rig {
  SignalGen gen;
  Board board;
  UsartPeriph *u1, *u2;
  explicit Rig(Stand s = Stand::uart) : board(gen, s) {
    u1 = usartOf(board, 1);
    u2 = usartOf(board, 2);
    board.write(kApb2Enr, 0x4 | 0x4000);
    board.write(kApb1Enr, 0x20000);
    board.write(kGpioaBase + 4, 0x444444B4);  // PA9 AF push-pull, PA10 input
    board.write(kGpioaBase + 0, 0x44444B44);  // PA2 AF push-pull, PA3 input
  }
  uint32_t base(int n) const { return n == 1 ? 0x40013800 : 0x40004400; }
  void w(uint32_t off, uint32_t v, int n = 1) { board.write(base(n) + off, v); }
  uint32_t r(uint32_t off, int n = 1) { return *board.read(base(n) + off); }
  void at(int64_t t) { board.advanceTo(t); }
  std::vector<std::string> keys() {
    std::vector<std::string> k;
    for (auto &h : board.takeHints()) k.push_back(h.key);
    return k;
  }
};

std::string wireBytes(const UartWire &w) {
  std::string s;
  for (size_t i = 0; i < w.size(); ++i) s += static_cast<char>(w.frame(i).byte);
  return s;
}

}  // namespace

TEST(Usart, ResetAndRegisters) {
  Rig r;
  EXPECT_EQ(r.r(SR), 0xC0u);
  EXPECT_EQ(r.u1->name(), "USART1");
  EXPECT_EQ(r.u2->name(), "USART2");
  r.w(BRR, 0x12345);  // 16 bits kept
  EXPECT_EQ(r.r(BRR), 0x2345u);
  r.w(0x18, 0x77);
  EXPECT_EQ(r.r(0x18), 0x77u);
  EXPECT_EQ(r.r(0x1C), 0u);
  r.board.reset();
  EXPECT_EQ(r.u1->brr, 0u);
  EXPECT_EQ(r.u1->sr, 0xC0u);
}

TEST(Usart, ClockAndRate) {
  struct { int n, mhz; uint32_t brr; int pclk; int64_t ticks, baud; } cases[] = {
      {1, 8, 833, 8, 7497, 9604},   {2, 8, 833, 8, 7497, 9604},   {1, 72, 7500, 72, 7500, 9600},
      {2, 72, 3750, 36, 7500, 9600}, {2, 72, 7500, 36, 15000, 4800}, {1, 72, 625, 72, 625, 115200},
      {1, 8, 7500, 8, 67500, 1067}, {1, 72, 0, 72, 0, 0},
  };
  for (auto &c : cases) {
    Rig r;
    r.board.clockMhz = c.mhz;
    r.w(BRR, c.brr, c.n);
    UsartPeriph *u = c.n == 1 ? r.u1 : r.u2;
    EXPECT_EQ(u->pclkMhz(), c.pclk) << c.n << " " << c.brr;
    EXPECT_EQ(u->bitTicks(), c.ticks) << c.n << " " << c.brr;
    EXPECT_EQ(u->baud(), c.baud) << c.n << " " << c.brr;
  }
}

TEST(Usart, SecondWaitingByteReplacesTheFirst) {
  Rig r(Stand::leds);  // no terminal consumes the wire
  r.w(BRR, 833);
  r.w(CR1, UE | TE);
  r.at(1000);
  r.w(DR, 'A');
  EXPECT_EQ(r.r(SR) & 0xC0u, 0x80u);  // TXE set again, TC clear: shifting
  r.w(DR, 'B');
  EXPECT_EQ(r.r(SR) & 0x80u, 0u);     // B waits
  r.w(DR, 'C');                       // and is replaced
  int64_t b = 7497;
  r.at(1000 + 10 * b);                // A done, C starts without a gap
  EXPECT_EQ(r.r(SR) & 0xC0u, 0x80u);
  r.at(1000 + 20 * b);
  EXPECT_EQ(r.r(SR) & 0xC0u, 0xC0u);
  EXPECT_EQ(wireBytes(r.u1->wire), "AC");
  EXPECT_EQ(r.u1->wire.frame(1).start, 1000 + 10 * b);
  EXPECT_EQ(r.u1->txCount, 2);
  EXPECT_EQ(r.u1->txEnd, kNever);
  EXPECT_TRUE(r.keys().empty());
}

TEST(Usart, ZeroBrr) {
  Rig r;
  r.w(CR1, UE | TE | RE);
  r.at(500);
  r.w(DR, 'x');
  EXPECT_EQ(r.u1->baud(), 0);
  EXPECT_EQ(r.u1->bitTicks(), 0);
  EXPECT_EQ(r.u1->rxBitTicks(), 0);
  EXPECT_EQ(r.r(SR) & 0x40u, 0u);
  EXPECT_EQ(r.board.nextEvent(), 501);
  r.at(501);
  EXPECT_EQ(r.r(SR) & 0x40u, 0x40u);
  EXPECT_EQ(r.u1->wire.size(), 0u);
  EXPECT_EQ(r.keys(), std::vector<std::string>{"USART1-brr"});
}

TEST(Usart, TransmitHints) {
  {
    Rig r;
    r.w(BRR, 833);
    r.w(DR, 'x');  // CR1 still 0
    r.w(CR1, UE);
    r.w(DR, 'y');  // TE still off
    EXPECT_EQ(r.keys(), std::vector<std::string>{"USART1-te"});
    EXPECT_EQ(r.u1->txCount, 0);
  }
  {
    Rig r;
    r.board.write(kGpioaBase + 0, 0x44444444);  // PA2 left an input
    r.w(BRR, 833, 2);
    r.w(CR1, UE | TE, 2);
    r.w(DR, 'x', 2);
    auto hints = r.board.takeHints();
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].key, "USART2-tx");
    EXPECT_EQ(hints[0].en,
              "USART2 transmits but PA2 is not in alternate-function mode — nothing reaches the wire. Use nibble 0xB "
              "(AF push-pull 50 MHz) or 0xA/0x9");
    EXPECT_EQ(r.u2->wire.size(), 0u);
    EXPECT_EQ(r.u2->txCount, 1);
  }
}

TEST(Usart, ReceiveOverrunAndFlags) {
  Rig r;
  TerminalDevice *term = terminalOf(r.board);
  ASSERT_NE(term, nullptr);
  r.w(BRR, 833);
  r.w(CR1, UE | RE);
  term->baud = 9600;
  term->send("ab");
  r.at(200'000);
  EXPECT_EQ(r.r(SR) & 0x2Fu, 0x28u);  // RXNE and ORE
  EXPECT_EQ(r.u1->dr, static_cast<uint32_t>('a'));
  EXPECT_EQ(r.r(DR), static_cast<uint32_t>('a'));
  EXPECT_EQ(r.r(SR) & 0x2Fu, 0u);     // one DR read clears RXNE, ORE and FE
}

TEST(Usart, StatusWriteClearsOnlyItsBits) {
  Rig r;
  r.u1->sr = 0x20 | 0x40 | 0x80 | 0x08 | 0x02 | 0x100 | 0x200;
  r.w(SR, 0);
  EXPECT_EQ(r.r(SR), 0x80u | 0x08u | 0x02u);
  r.u1->sr = 0x20 | 0x40;
  r.w(SR, 0x40);  // ones leave their bits alone
  EXPECT_EQ(r.r(SR), 0x40u);
}

TEST(Usart, ReceivePinMustBeAnInput) {
  Rig r;
  r.board.write(kGpioaBase + 4, 0x444442B4);  // PA10 an output
  r.w(BRR, 833);
  r.w(CR1, UE | RE);
  terminalOf(r.board)->send("z");
  r.at(200'000);
  EXPECT_EQ(r.r(SR) & 0x20u, 0u);
  auto hints = r.board.takeHints();
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].key, "USART1-rx");
  EXPECT_EQ(hints[0].ru, "USART1: PA10 должен быть входом (полубайт 0x4 или 0x8), иначе приёмник не видит линию");
}

TEST(Usart, InterruptRequests) {
  struct { uint32_t cr1, sr; int n; int irq; } cases[] = {
      {0x20, 0x20, 1, 37}, {0x20, 0x08, 1, 37}, {0x20, 0xC0, 1, -1}, {0x80, 0x80, 2, 38},
      {0x40, 0x40, 1, 37}, {0x40, 0x80, 1, -1}, {0x00, 0xE8, 2, -1},
  };
  for (auto &c : cases) {
    Rig r;
    UsartPeriph *u = c.n == 1 ? r.u1 : r.u2;
    u->cr1 = UE | c.cr1;
    u->sr = c.sr;
    EXPECT_EQ(u->irq().value_or(-1), c.irq) << std::hex << c.cr1 << " " << c.sr;
    IrqList l;
    u->irqs(l);
    EXPECT_EQ(l.n, c.irq < 0 ? 0 : 1);
  }
}

TEST(Usart, TransmitIsCapturedOnThePin) {
  Rig r;
  r.board.enableCapture();
  r.w(BRR, 625);
  r.board.clockMhz = 72;
  r.w(CR1, UE | TE);
  r.at(10'000);
  r.w(DR, 0x55);
  r.at(20'000);
  const EdgeLog &pa9 = r.board.capture->logs[9];
  ASSERT_GE(pa9.size(), 10u);
  EXPECT_EQ(pa9.times[pa9.size() - 10], 10'000);
  EXPECT_FALSE(pa9.levels[pa9.size() - 10]);
  EXPECT_TRUE(pa9.last());
  EXPECT_FALSE(*r.u1->afLevel(0, 9, 10'000));
  EXPECT_TRUE(*r.u1->afLevel(0, 9, 10'625));
}

TEST(Usart, UnsampledWireOnAStandWithoutTerminal) {
  Rig r(Stand::leds);
  r.board.clockMhz = 72;
  r.w(BRR, 625);
  r.w(CR1, UE | TE);
  size_t most = 0;
  for (int i = 0; i < 12'000; ++i) {
    r.w(DR, i & 0xFF);
    r.at(r.u1->txEnd);
    most = std::max(most, r.u1->wire.size());
  }
  EXPECT_LE(most, UartWire::kCap + 1);
  EXPECT_EQ(r.u1->txCount, 12'000);
}
