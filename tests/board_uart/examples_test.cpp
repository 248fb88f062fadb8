#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/scope.h"
#include "board/periph_hc05.h"
#include "board/periph_terminal.h"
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
  std::vector<SbMessage> messages;
  Headless(std::string_view source, Stand stand) : board(gen, stand), program(compileC(source)), machine(program, board) {}
  void runTo(int64_t ticks) {
    for (int i = 0; i < 100000 && board.time < ticks; ++i) {
      machine.runUntil(ticks, 150'000);
      for (auto &m : machine.takeMessages()) messages.push_back(std::move(m));
      if (machine.state == VmState::halted || machine.state == VmState::error) break;
    }
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> k;
    for (auto &m : messages) k.push_back(m.key ? *m.key : "(" + std::string(msgKindName(m.kind)) + ") " + m.en);
    return k;
  }
  TerminalDevice &term() { return *terminalOf(board); }
  Hc05Device &hc() { return *hc05Of(board); }
};

std::string code(const char *id, bool ru = true) { return findExample(id)->code(ru); }

}  // namespace

TEST(UartExamples, EveryExampleRunsASecond) {
  // The hint each example shows; the others run without any message.
  const std::map<std::string, std::vector<std::string>> hints = {{"uart_baud", {"uart-baud"}}};
  int count = 0;
  for (Stand s : {Stand::uart, Stand::bt})
    for (const auto &e : examplesFor(s))
      for (bool ru : {true, false}) {
        ++count;
        Headless h(e.code(ru), s);
        h.runTo(1000 * kMs);
        EXPECT_NE(h.machine.state, VmState::error) << e.id;
        EXPECT_NE(h.machine.state, VmState::halted) << e.id;
        EXPECT_GE(h.board.time, 1000 * kMs) << e.id;
        auto it = hints.find(e.id);
        EXPECT_EQ(h.keys(), it == hints.end() ? std::vector<std::string>{} : it->second) << e.id;
        bool bug = e.titleRu.rfind("Ошибка: ", 0) == 0;
        EXPECT_EQ(bug, it != hints.end()) << e.id;
        EXPECT_EQ(bug, e.titleEn.rfind("Bug: ", 0) == 0) << e.id;
      }
  EXPECT_EQ(count, 12);
  EXPECT_EQ(examplesFor(Stand::uart).front().titleEn, "Hello over UART");
  EXPECT_EQ(examplesFor(Stand::bt).front().titleRu, "Светодиод с телефона");
}

TEST(UartExamples, HelloEveryHalfSecond) {
  Headless h(code("uart_hello", false), Stand::uart);
  h.runTo(1000 * kMs);
  EXPECT_EQ(h.term().text(), "Hello, STM32! #0\nHello, STM32! #1\n");
  EXPECT_EQ(h.machine.state, VmState::waiting);  // in delay_ms, not spinning
}

TEST(UartExamples, EchoReturnsWhatTheTerminalTypes) {
  Headless h(code("uart_echo"), Stand::uart);
  h.runTo(20 * kMs);
  EXPECT_EQ(h.term().text(), "Echo ready\n");
  h.term().send("stm32 ok\r\n");
  h.machine.poke();
  h.runTo(100 * kMs);
  EXPECT_EQ(h.term().text(), "Echo ready\nstm32 ok\n");
  EXPECT_TRUE(h.keys().empty());
}

TEST(UartExamples, CommandsDriveTheLed) {
  Headless h(code("uart_cmd", false), Stand::uart);
  h.runTo(20 * kMs);
  EXPECT_FALSE(h.board.ledPc13());
  h.term().send("on\r\n");
  h.runTo(60 * kMs);
  EXPECT_TRUE(h.board.ledPc13());
  h.term().send("status\nnonsense\r\n\r\nhelp\r\nblink\r\n");
  h.runTo(200 * kMs);
  EXPECT_EQ(h.term().text(),
            "Ready. Commands: on, off, blink, status, help\nLED on\non\n? unknown command\n"
            "on, off, blink, status, help\nLED blinks\n");
  bool seen[2] = {false, false};  // blinking: both states show up
  for (int i = 0; i < 8; ++i) {
    h.runTo((300 + 130 * i) * kMs);
    seen[h.board.ledPc13()] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
  h.term().send("off\r\n");
  h.runTo(1500 * kMs);
  EXPECT_FALSE(h.board.ledPc13());
  EXPECT_TRUE(h.keys().empty());
}

TEST(UartExamples, WrongBrrShowsGarbageAndTheHint) {
  for (bool ru : {true, false}) {
    Headless h(code("uart_baud", ru), Stand::uart);
    h.runTo(1000 * kMs);
    EXPECT_NE(h.term().text().find("\uFFFD"), std::string::npos);
    EXPECT_EQ(h.term().text().find("Hello"), std::string::npos);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].kind, MsgKind::hint);
    EXPECT_NE(h.messages[0].en.find("USART1 sends at 1067 baud (fPCLK2 8 MHz / BRR 7500)"), std::string::npos);
    EXPECT_NE(h.messages[0].en.find("BRR = 833"), std::string::npos);
  }
  // The fix the hint suggests gives clean text.
  std::string fixed = code("uart_baud");
  fixed.replace(fixed.find("72000000 / 9600"), 15, "8000000 / 9600");
  Headless h(fixed, Stand::uart);
  h.runTo(1000 * kMs);
  EXPECT_EQ(h.term().text(), "Hello\nHello\n");
  EXPECT_TRUE(h.keys().empty());
}

TEST(BtExamples, AtCommandsRenameTheModule) {
  Headless h(code("bt_at"), Stand::bt);
  h.runTo(1000 * kMs);
  EXPECT_EQ(h.hc().atLog,
            (std::vector<std::string>{"AT → OK", "AT+NAME=Sandbox → OK", "AT+UART? → +UART:9600,0,0 OK"}));
  EXPECT_EQ(h.hc().name, "Sandbox");
  EXPECT_TRUE(h.board.ledPc13());
  EXPECT_EQ(*h.machine.global("n"), 2);  // the last line read is "OK"
  EXPECT_EQ(h.machine.state, VmState::sleep);
}

TEST(BtExamples, ApbOneClockHalvesTheRate) {
  // At 72 MHz USART2 runs from the 36 MHz bus: BRR 7500 gives 4800 Bd and the module,
  // at 9600, never sees a clean "AT".
  std::string src = code("bt_at", false);
  src.replace(src.find("USART2->BRR = 8000000 / 9600;"), 29, "SystemClock_Config();\n  USART2->BRR = 72000000 / 9600;");
  Headless h(src, Stand::bt);
  h.runTo(1000 * kMs);
  EXPECT_EQ(usartOf(h.board, 2)->baud(), 4800);
  EXPECT_FALSE(h.board.ledPc13());
  for (auto &line : h.hc().atLog) EXPECT_NE(line, "AT → OK");
  EXPECT_EQ(h.hc().name, "HC-05");
}

TEST(BtExamples, LedFromThePhone) {
  Headless h(code("bt_led", false), Stand::bt);
  h.runTo(20 * kMs);
  EXPECT_TRUE(h.hc().atLog.empty());  // nothing goes to the module before a phone connects
  h.hc().setConnected(true);
  h.runTo(100 * kMs);
  h.hc().phoneSend("ON");
  h.runTo(250 * kMs);
  EXPECT_TRUE(h.board.ledPc13());
  h.hc().phoneSend("off");
  h.runTo(400 * kMs);
  EXPECT_FALSE(h.board.ledPc13());
  h.hc().phoneSend("blue");
  h.runTo(550 * kMs);
  std::vector<std::string> got;
  for (auto &m : h.hc().chat)
    if (!m.fromPhone) got.push_back(m.text);
  EXPECT_EQ(got, (std::vector<std::string>{"Hello! Send ON or OFF", "LED on", "LED off", "? ON or OFF"}));
  EXPECT_TRUE(h.keys().empty());
}

// ---- The lines a device drives into the RX pins: the pin capture and the scope ----

namespace {

// The bytes a receiver at this bit length reads off a pin's log in [from, to).
std::string decodeLog(const EdgeLog &log, int64_t bit, int64_t from, int64_t to) {
  std::string out;
  int64_t t = from - 1;
  for (;;) {
    auto it = std::upper_bound(log.times.begin(), log.times.end(), t);
    while (it != log.times.end() && log.levels[static_cast<size_t>(it - log.times.begin())]) ++it;
    if (it == log.times.end() || *it + 10 * bit > to) break;
    const int64_t fall = *it;
    int byte = 0;
    for (int k = 0; k < 8; ++k)
      if (log.levelAt(static_cast<double>(fall + (3 * bit) / 2 + k * bit))) byte |= 1 << k;
    out += static_cast<char>(byte);
    t = fall + (19 * bit) / 2;
  }
  return out;
}

// Rising and falling crossings of the pin as a scope channel probes it.
size_t scopeCrossings(Board &b, int pin) {
  b.syncCapture();
  Scope sc;
  sc.channels[0].on = true;
  sc.channels[0].probe = pin;
  auto src = sc.source(b, 0);
  EXPECT_TRUE(src);
  return src ? src->crossings(0, static_cast<double>(b.time + 72), 1.65).size() : 0;
}

}  // namespace

TEST(UartPins, TerminalBytesOnPa10) {
  Headless h(code("uart_echo"), Stand::uart);
  h.board.enableCapture();
  h.runTo(20 * kMs);
  const int64_t sent = h.board.time;
  h.term().send("AB");
  h.machine.poke();
  h.runTo(60 * kMs);
  h.board.syncCapture();
  const EdgeLog &pa10 = h.board.capture->logs[10];
  EXPECT_EQ(decodeLog(pa10, h.term().bitT(), sent, h.board.time), "AB");
  // "A" (0x41) then "B" (0x42): six changes each, after the idle high from when port A's
  // clock came on; the first start bit falls at the very tick the terminal sent it.
  EXPECT_EQ(pa10.changes(), 13);
  EXPECT_FALSE(pa10.levelAt(static_cast<double>(sent)));
  EXPECT_EQ(static_cast<int64_t>(scopeCrossings(h.board, 10)), pa10.changes());
  EXPECT_EQ(decodeLog(h.board.capture->logs[9], h.term().bitT(), sent, h.board.time), "AB");  // the echo
}

TEST(UartPins, PhoneLineOnPa3AndStateOnPa1) {
  Headless h(code("bt_led", false), Stand::bt);
  h.board.enableCapture();
  h.runTo(20 * kMs);
  h.hc().setConnected(true);
  const int64_t connected = h.board.time;
  h.runTo(100 * kMs);
  const int64_t sent = h.board.time;
  h.hc().phoneSend("ON");
  h.runTo(250 * kMs);
  ASSERT_TRUE(h.board.ledPc13());
  h.board.syncCapture();
  const EdgeLog &pa3 = h.board.capture->logs[3];
  EXPECT_EQ(decodeLog(pa3, Hc05Device::kBitTicks, sent, h.board.time), "ON\r\n");
  EXPECT_EQ(static_cast<int64_t>(scopeCrossings(h.board, 3)), pa3.changes());
  const EdgeLog &pa1 = h.board.capture->logs[1];
  EXPECT_TRUE(pa1.levelAt(static_cast<double>(connected)));
  EXPECT_FALSE(pa1.levelAt(static_cast<double>(connected - 1)));
}
