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

// M, PCE/PS and STOP set the frame on the line: its length, the parity bit in the top data
// bit's place, and what an 8N1 terminal makes of it (the parity or ninth bit read where its
// stop bit should be).
TEST(Usart, FrameFormatsOnTheLineAndAtTheTerminal) {
  constexpr uint32_t M = 0x1000, PCE = 0x400, PS = 0x200, CR2 = 0x10;
  struct Case {
    const char *fmt;
    uint32_t cr1, cr2;
    int value;
    int64_t bitsLong;  // the frame's length in bits
    int onLine;        // the bits after the start bit, parity included
    int seen;          // what the terminal shows
    bool fe;
  } cases[] = {
      {"8N1", 0, 0, 'A', 10, 0x41, 0x41, false},
      {"8E1", M | PCE, 0, 'A', 11, 0x041, 0x41, true},        // two ones: parity 0 where the stop bit goes
      {"8O1", M | PCE | PS, 0, 'A', 11, 0x141, 0x41, false},
      {"7E1", PCE, 0, 'C', 10, 0xC3, 0xC3, false},            // three ones in seven bits: parity 1 as bit 7
      {"8N2", 0, 0x2000, 'A', 11, 0x41, 0x41, false},
      {"9N1", M, 0, 0x0C1, 11, 0x0C1, 0xC1, true},
      {"9N1", M, 0, 0x1C1, 11, 0x1C1, 0xC1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fmt) + " " + std::to_string(c.value));
    Rig r;
    r.board.clockMhz = 72;
    r.w(BRR, 7500);
    r.w(CR2, c.cr2);
    r.w(CR1, UE | TE | c.cr1);
    EXPECT_EQ(r.u1->formatName(), c.fmt);
    r.at(1000);
    r.w(DR, static_cast<uint32_t>(c.value));
    ASSERT_EQ(r.u1->wire.size(), 1u);
    const UartFrame f = r.u1->wire.frame(0);
    EXPECT_EQ(f.end() - f.start, c.bitsLong * 7500);
    EXPECT_EQ(r.u1->txEnd, f.end());
    EXPECT_EQ(f.byte, c.onLine);
    // The line bit by bit, as the pin and the scope read it.
    EXPECT_FALSE(r.u1->wire.level(1000 + 3750));
    for (int i = 0; i < f.bits; ++i) EXPECT_EQ(r.u1->wire.level(1000 + 3750 + (i + 1) * 7500), ((c.onLine >> i) & 1) != 0) << i;
    r.at(f.end() - 1);
    EXPECT_EQ(r.r(SR) & 0x40u, 0u);
    r.at(f.end());
    EXPECT_EQ(r.r(SR) & 0x40u, 0x40u);
    TerminalDevice *term = terminalOf(r.board);
    ASSERT_EQ(term->received.size(), 1u);
    EXPECT_EQ(term->received[0].byte, c.seen);
    EXPECT_EQ(term->received[0].frameErr, c.fe);
    const auto hints = r.keys();
    const bool hinted = std::find(hints.begin(), hints.end(), "USART1-format") != hints.end();
    EXPECT_EQ(hinted, (c.cr1 & (M | PCE)) != 0);
  }
}

// The receiver samples as many data bits as M says and checks the parity PCE and PS ask for:
// an 8N1 character taken as 8E1 has its stop bit for the parity bit.
TEST(Usart, ReceiverFormatAndParityError) {
  constexpr uint32_t M = 0x1000, PCE = 0x400, PS = 0x200;
  struct Case { uint32_t cr1; char sent; uint32_t dr, flags; } cases[] = {
      {0, 'A', 0x41, 0x20},
      {M | PCE, 'A', 0x141, 0x21},       // three ones: even parity fails, PE
      {M | PCE | PS, 'A', 0x141, 0x20},
      {M | PCE | PS, 'C', 0x143, 0x21},  // four ones: odd fails
      {M, 'A', 0x141, 0x20},
  };
  for (const Case &c : cases) {
    Rig r;
    r.board.clockMhz = 72;
    r.w(BRR, 7500);
    r.w(CR1, UE | RE | c.cr1);
    terminalOf(r.board)->send(std::string(1, c.sent));
    r.at(200'000);
    EXPECT_EQ(r.r(SR) & 0x2Fu, c.flags) << std::hex << c.cr1;
    EXPECT_EQ(r.r(DR), c.dr) << std::hex << c.cr1;
    EXPECT_EQ(r.r(SR) & 0x2Fu, 0u);
  }
  // PEIE asks for the interrupt.
  Rig r;
  r.u1->cr1 = UE | 0x100;
  r.u1->sr = 0x01;
  EXPECT_EQ(r.u1->irq().value_or(-1), 37);
}

// IDLE sets when the line stays at rest a whole frame after the first stop bit of a received
// character, exactly then (the board's next event), not while a later start bit keeps the
// line busy; a DR read clears it and it stays clear until a character comes again.
TEST(Usart, IdleAfterAPacket) {
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "a third character just before the idle frame ends" : "two characters");
    Rig r;
    r.board.clockMhz = 72;
    r.w(BRR, 7500);
    r.w(CR1, UE | RE | 0x10);  // IDLEIE
    TerminalDevice *term = terminalOf(r.board);
    r.at(1000);
    term->send("ab");
    const int64_t fallB = 1000 + 75'000, idle = fallB + 10 * 7500 + 10 * 7500;
    r.at(fallB + 72'000);
    EXPECT_EQ(r.r(SR) & 0x30u, 0x20u);
    EXPECT_EQ(r.r(DR), static_cast<uint32_t>('a'));
    EXPECT_EQ(r.board.nextEvent(), idle);
    if (late) {
      r.at(idle - 1);
      term->send("c");  // its start bit falls a tick before the idle frame would end
    }
    r.at(idle - 1);
    EXPECT_EQ(r.r(SR) & 0x10u, 0u);
    r.at(idle);
    EXPECT_EQ(r.r(SR) & 0x10u, late ? 0u : 0x10u);
    EXPECT_EQ(r.u1->irq().has_value(), !late);
    const int64_t end = late ? idle - 1 + 20 * 7500 : idle;
    r.at(end + 1);
    EXPECT_EQ(r.r(SR) & 0x10u, 0x10u);
    (void)r.r(DR);
    EXPECT_EQ(r.r(SR) & 0x30u, 0u);
    r.at(end + 10'000'000);
    EXPECT_EQ(r.r(SR) & 0x30u, 0u);
    EXPECT_FALSE(r.u1->irq().has_value());
  }
}

// SBK sends a break after the character being sent: the line low for the start, data and stop
// bits, then high; SBK clears itself as it ends, and an 8N1 terminal takes a 0 with a
// framing error.
TEST(Usart, BreakAfterTheCharacterBeingSent) {
  Rig r;
  r.board.enableCapture();
  r.board.clockMhz = 72;
  r.w(BRR, 7500);
  r.w(CR1, UE | TE);
  r.at(1000);
  r.w(DR, 'U');
  r.w(CR1, UE | TE | 0x01);
  EXPECT_EQ(r.r(CR1) & 1u, 1u);
  r.at(1000 + 10 * 7500 + 10);
  EXPECT_FALSE(r.u1->wire.level(1000 + 10 * 7500 + 5));
  const UartFrame brk = r.u1->wire.frame(1);
  EXPECT_TRUE(brk.brk);
  EXPECT_EQ(brk.start, 1000 + 10 * 7500);
  EXPECT_EQ(brk.end() - brk.start, 11 * 7500);
  EXPECT_FALSE(r.u1->wire.level(brk.start + 10 * 7500 - 1));
  EXPECT_TRUE(r.u1->wire.level(brk.start + 10 * 7500));
  EXPECT_EQ(r.r(CR1) & 1u, 1u);
  r.at(brk.end());
  EXPECT_EQ(r.r(CR1) & 1u, 0u);
  EXPECT_EQ(r.r(SR) & 0x40u, 0x40u);
  const EdgeLog &pa9 = r.board.capture->logs[9];
  EXPECT_FALSE(pa9.levelAt(static_cast<double>(brk.start + 9 * 7500)));
  EXPECT_TRUE(pa9.levelAt(static_cast<double>(brk.start + 10 * 7500 + 1)));
  TerminalDevice *term = terminalOf(r.board);
  ASSERT_EQ(term->received.size(), 2u);
  EXPECT_EQ(term->received[1].byte, 0);
  EXPECT_TRUE(term->received[1].frameErr);
}

// Modes the model leaves out say so when their bit is set; the modelled ones stay quiet.
TEST(Usart, ModesLeftOutSaySo) {
  constexpr uint32_t CR2 = 0x10, CR3 = 0x14;
  struct Case { uint32_t off, v; const char *en; } cases[] = {
      {CR3, 0x08, "USART1: single-wire half duplex (HDSEL) — not modelled on this stand, the bit changes nothing"},
      {CR3, 0x40, "USART1: DMA requests from the USART (DMAT/DMAR) — not modelled on this stand, the bit changes nothing"},
      {CR2, 0x4000, "USART1: LIN mode (LINEN) — not modelled on this stand, the bit changes nothing"},
      {CR1, UE | 0x02, "USART1: mute mode (RWU) — not modelled on this stand, the bit changes nothing"},
      {CR2, 0x3000, nullptr},
      {CR1, UE | TE | RE | 0x1000 | 0x400 | 0x200 | 0x10 | 0x100, nullptr},
  };
  for (const Case &c : cases) {
    Rig r;
    r.w(c.off, c.v);
    auto hints = r.board.takeHints();
    if (!c.en) {
      EXPECT_TRUE(hints.empty()) << std::hex << c.v;
      continue;
    }
    ASSERT_EQ(hints.size(), 1u) << std::hex << c.v;
    EXPECT_EQ(hints[0].key, "USART1-unmodelled");
    EXPECT_EQ(hints[0].en, c.en);
  }
}
