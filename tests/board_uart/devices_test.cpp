#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/periph_hc05.h"
#include "board/periph_terminal.h"

using namespace sandbox;

namespace {

constexpr uint32_t kUsart1 = 0x40013800;

std::string wireBytes(const UartWire &w) {
  std::string s;
  for (size_t i = 0; i < w.size(); ++i) s += static_cast<char>(w.frame(i).byte);
  return s;
}

struct Bt {
  SignalGen gen;
  Board board{gen, Stand::bt};
  Hc05Device *hc = hc05Of(board);
  void type(const std::string &s) {
    for (unsigned char c : s) hc->onByte(c);
  }
  std::string sent() { return wireBytes(hc->wire); }
};

}  // namespace

TEST(Terminal, MadeOnItsStandsWithTheirRates) {
  struct { Stand s; bool has; int64_t baud; } cases[] = {
      {Stand::uart, true, 9600},  {Stand::scope, true, 9600},    {Stand::sonar, true, 9600},
      {Stand::adc, true, 115200}, {Stand::keypad, true, 115200}, {Stand::irNec, true, 115200},
      {Stand::leds, false, 0},    {Stand::bt, false, 0},
  };
  for (auto &c : cases) {
    SignalGen gen;
    Board board(gen, c.s);
    TerminalDevice *t = terminalOf(board);
    EXPECT_EQ(t != nullptr, c.has) << standName(c.s);
    if (t) {
      EXPECT_EQ(t->baud, c.baud) << standName(c.s);
    }
    EXPECT_EQ(hc05Of(board) != nullptr, c.s == Stand::bt);
  }
}

TEST(Terminal, SendQueuesAfterTheWire) {
  SignalGen gen;
  Board board(gen, Stand::uart);
  TerminalDevice *t = terminalOf(board);
  board.advanceTo(1000);
  t->send("ab");
  t->send("c");
  ASSERT_EQ(t->wire.size(), 3u);
  EXPECT_EQ(t->wire.frame(0).start, 1000);
  EXPECT_EQ(t->wire.frame(2).start, 1000 + 2 * 75'000);
  EXPECT_EQ(t->wire.end, 1000 + 3 * 75'000);
  EXPECT_FALSE(*t->inputLevel(0, 10, 1000));  // PA10 sees the start bit
  EXPECT_TRUE(*t->inputLevel(0, 10, 999));
}

TEST(Terminal, KeepsTheNewestBytes) {
  SignalGen gen;
  Board board(gen, Stand::uart);
  TerminalDevice *t = terminalOf(board);
  int64_t rev = t->rev;
  for (int i = 0; i < 4001; ++i) t->rx.sink(i & 0xFF, false, 0);
  ASSERT_EQ(t->received.size(), 3001u);
  EXPECT_EQ(t->received.front().byte, 1000 & 0xFF);
  EXPECT_EQ(t->received.back().byte, 4000 & 0xFF);
  EXPECT_EQ(t->rev, rev + 4001);
  board.reset();
  EXPECT_TRUE(t->received.empty());
  EXPECT_EQ(t->baud, 9600);
}

TEST(Terminal, BaudCheck) {
  struct { int mhz; uint32_t brr; int64_t termBaud; bool hint; } cases[] = {
      {8, 833, 9600, false},   // 9604 Bd: within 3 %
      {72, 625, 9600, true},   // 115200 against 9600
      {72, 625, 115200, false},
      {72, 7423, 10000, false},  // 9700 Bd: exactly 3 % off
      {72, 7424, 10000, true},   // 9698 Bd
      {72, 7500, 9320, true},
  };
  for (auto &c : cases) {
    SignalGen gen;
    Board board(gen, Stand::uart);
    TerminalDevice *t = terminalOf(board);
    t->baud = c.termBaud;
    board.clockMhz = c.mhz;
    board.write(kRccBase + 0x18, 0x4 | 0x4000);
    board.write(kGpioaBase + 4, 0x444444B4);
    board.write(kUsart1 + 0x08, c.brr);
    board.write(kUsart1 + 0x0C, 0x2008);
    for (int i = 0; i < 3; ++i) {
      board.write(kUsart1 + 0x04, 'U');
      board.advanceTo(board.time + 10 * usartOf(board, 1)->bitTicks());
    }
    board.advanceTo(board.time + 2'000'000);
    EXPECT_FALSE(t->received.empty()) << c.brr << " " << c.termBaud;
    auto hints = board.takeHints();
    EXPECT_EQ(hints.size(), c.hint ? 1u : 0u) << c.brr << " " << c.termBaud;
    if (c.hint && c.brr == 625 && !hints.empty()) {
      EXPECT_EQ(hints[0].key, "uart-baud");
      EXPECT_EQ(hints[0].en,
                "The terminal runs at 9600 baud but USART1 sends at 115200 baud (fPCLK2 72 MHz / BRR 625): bits are "
                "sampled in the wrong places — garbage on screen. For 9600 at 72 MHz BRR = 7500");
      EXPECT_EQ(hints[0].ru,
                "Терминал на 9600 бод, а USART1 передаёт на 115200 бод (fPCLK2 72 МГц / BRR 625): биты берутся не в "
                "тех местах — на экране мусор. Для 9600 при 72 МГц BRR = 7500");
    }
  }
}

TEST(Hc05, AtCommands) {
  struct { const char *typed; const char *reply; const char *log; const char *name; } cases[] = {
      {"at\r\n", "OK\r\n", "at → OK", "HC-05"},
      {"  AT \r\n", "OK\r\n", "AT → OK", "HC-05"},
      {"AT+NAME=Robot\r\n", "OK\r\n", "AT+NAME=Robot → OK", "Robot"},
      {"at+name=Робот\r\n", "OK\r\n", "at+name=Робот → OK", "Робот"},
      {"AT+NAME=\r\n", "OK\r\n", "AT+NAME= → OK", ""},
      {"AT+NAMEBot\r\n", "OK\r\n", "AT+NAMEBot → OK", "Bot"},
      {"AT+NAME\r\n", "ERROR:(0)\r\n", "AT+NAME → ERROR:(0)", "HC-05"},
      {"AT+NAME?\r\n", "+NAME:HC-05\r\nOK\r\n", "AT+NAME? → +NAME:HC-05 OK", "HC-05"},
      {"AT+UART?\n", "+UART:9600,0,0\r\nOK\r\n", "AT+UART? → +UART:9600,0,0 OK", "HC-05"},
      {"AT+VERSION?\r\n", "+VERSION:sandbox-model\r\nOK\r\n", "AT+VERSION? → +VERSION:sandbox-model OK", "HC-05"},
      {"AT+ROLE?\r\n", "ERROR:(0)\r\n", "AT+ROLE? → ERROR:(0)", "HC-05"},
  };
  for (auto &c : cases) {
    Bt bt;
    bt.type(c.typed);
    EXPECT_EQ(bt.sent(), c.reply) << c.typed;
    ASSERT_EQ(bt.hc->atLog.size(), 1u) << c.typed;
    EXPECT_EQ(bt.hc->atLog[0], c.log);
    EXPECT_EQ(bt.hc->name, c.name) << c.typed;
  }
}

TEST(Hc05, RenameThenAsk) {
  Bt bt;
  bt.type("AT+NAME=Robot\r\nAT+NAME?\r\n");
  EXPECT_EQ(bt.sent(), "OK\r\n+NAME:Robot\r\nOK\r\n");
  // Replies queue one after another at 9600 Bd.
  EXPECT_EQ(bt.hc->wire.frame(4).start, bt.hc->wire.frame(0).start + 4 * 75'000);
}

TEST(Hc05, LongCommandLineIsThrownAway) {
  Bt bt;
  bt.type(std::string(65, 'A'));
  EXPECT_TRUE(bt.hc->atLine.empty());
  bt.type("\n");
  EXPECT_EQ(bt.sent(), "");
  EXPECT_TRUE(bt.hc->atLog.empty());
  bt.type(std::string(64, ' ') + "\n");  // 64 bytes stay, and trim to nothing
  EXPECT_TRUE(bt.hc->atLog.empty());
}

TEST(Hc05, DataModeLines) {
  Bt bt;
  bt.hc->setConnected(true);
  bt.type("ON\r\n");
  bt.type("\n");
  bt.type(std::string(201, 'x'));
  bt.type("tail");
  ASSERT_EQ(bt.hc->chat.size(), 3u);
  EXPECT_EQ(bt.hc->chat[0].text, "ON");
  EXPECT_FALSE(bt.hc->chat[0].fromPhone);
  EXPECT_EQ(bt.hc->chat[1].text, "");
  EXPECT_EQ(bt.hc->chat[2].text, std::string(201, 'x'));
  EXPECT_EQ(bt.hc->pending(), "tail");
  EXPECT_EQ(bt.sent(), "");  // no AT replies in data mode
  bt.hc->setConnected(false);
  EXPECT_EQ(bt.hc->pending(), "");
}

TEST(Hc05, PhoneSendAndConnection) {
  Bt bt;
  int64_t rev = bt.hc->rev;
  bt.hc->phoneSend("hi");
  EXPECT_TRUE(bt.hc->chat.empty());
  EXPECT_EQ(bt.sent(), "");
  EXPECT_EQ(bt.hc->rev, rev);
  EXPECT_FALSE(*bt.hc->inputLevel(0, 1, 0));
  bt.hc->setConnected(true);
  bt.hc->setConnected(true);
  EXPECT_EQ(bt.hc->rev, rev + 1);
  EXPECT_TRUE(*bt.hc->inputLevel(0, 1, 0));
  bt.hc->phoneSend("Привет");
  ASSERT_EQ(bt.hc->chat.size(), 1u);
  EXPECT_TRUE(bt.hc->chat[0].fromPhone);
  EXPECT_EQ(bt.sent(), "Привет\r\n");
  // A half-typed command survives a mode switch.
  bt.hc->setConnected(false);
  bt.hc->atLine = "AT";
  bt.hc->setConnected(true);
  bt.hc->setConnected(false);
  EXPECT_EQ(bt.hc->atLine, "AT");
  bt.board.reset();
  EXPECT_FALSE(bt.hc->connected);
  EXPECT_TRUE(bt.hc->chat.empty());
  EXPECT_EQ(bt.hc->wire.size(), 0u);
}

TEST(Hc05, PinsSeenByTheBoard) {
  Bt bt;
  bt.board.write(kRccBase + 0x18, 0x4);
  bt.board.write(kGpioaBase + 0, 0x44444B44);  // PA1 and PA3 inputs
  auto idr = [&] { return *bt.board.read(kGpioaBase + 8); };
  EXPECT_EQ(idr() & 0xAu, 0x8u);  // PA3 idles high, STATE low
  bt.hc->setConnected(true);
  EXPECT_EQ(idr() & 0x2u, 0x2u);
  bt.board.advanceTo(1000);
  bt.hc->send("\x01");
  EXPECT_EQ(idr() & 0x8u, 0u);    // the start bit
  bt.board.advanceTo(1000 + 7500);
  EXPECT_EQ(idr() & 0x8u, 0x8u);  // data bit 0
  bt.board.advanceTo(1000 + 2 * 7500);
  EXPECT_EQ(idr() & 0x8u, 0u);
}

TEST(Hc05, LogsAreBounded) {
  Bt bt;
  for (int i = 0; i < 600; ++i) bt.type("AT\r\n");
  EXPECT_EQ(bt.hc->atLog.size(), Hc05Device::kAtLogKeep);
  bt.hc->setConnected(true);
  for (int i = 0; i < 300; ++i) {
    bt.type("line\n");
    bt.hc->phoneSend("answer");
  }
  EXPECT_EQ(bt.hc->chat.size(), Hc05Device::kChatKeep);
  EXPECT_TRUE(bt.hc->chat.back().fromPhone);
}

TEST(Hc05, FrameErrorBecomesQuestionMark) {
  Bt bt;
  bt.hc->setConnected(true);
  bt.hc->rx.sink('A', true, 0);
  bt.hc->rx.sink('\n', false, 0);
  ASSERT_EQ(bt.hc->chat.size(), 1u);
  EXPECT_EQ(bt.hc->chat[0].text, "?");
}

// USART2 in 8E1: the HC-05 takes 8N1, so "AT" with even parity reaches it with framing
// errors where the parity bit is 0, and the hint names both formats.
TEST(Hc05, OtherFormatIsNamed) {
  Bt bt;
  bt.board.clockMhz = 72;
  bt.board.write(kRccBase + 0x18, 0x4);
  bt.board.write(kRccBase + 0x1C, 0x20000);
  bt.board.write(kGpioaBase + 0, 0x44444B44);
  const uint32_t u2 = 0x40004400;
  bt.board.write(u2 + 0x08, 3750);
  bt.board.write(u2 + 0x0C, 0x2000 | 0x08 | 0x1000 | 0x400);  // UE, TE, M, PCE
  for (char c : std::string("AT")) {
    bt.board.write(u2 + 0x04, static_cast<uint32_t>(c));
    bt.board.advanceTo(usartOf(bt.board, 2)->txEnd);
  }
  bt.board.advanceTo(bt.board.time + 1'000'000);
  std::string en;
  for (const BoardHint &h : bt.board.takeHints())
    if (h.key == "USART2-format") en = h.en;
  EXPECT_EQ(en.rfind("USART2 uses the 8E1 format, the HC-05 8N1: ", 0), 0u) << en;
  EXPECT_EQ(bt.hc->atLine, "?T");  // 'A' has two ones: parity 0 where the stop bit goes
}
