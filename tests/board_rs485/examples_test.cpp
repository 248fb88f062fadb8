/*
 * Runs the ready Modbus example programs on a simulated RS-485 stand and checks the program's
 * globals, the bus counters and frame log, and the hint keys raised on the way. Headless ties
 * these together: it sets the bench, resets the board, builds the machine and advances it to an
 * absolute time while gathering messages. Further tests patch two faulty masters, compare cached
 * edges with the line state tick by tick, and decode the capture log of PA3 back into bytes. Each
 * run builds its own board, so nothing carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/lab4_cfg.h"
#include "board/machine.h"
#include "board/periph_rs485.h"
#include "board/scope.h"
#include "sandbox/examples/examples.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

// Ticks in one millisecond at 72 MHz, so 1000 * kMs is one second of board time.
constexpr int64_t kMs = 72'000;

// Member order matters: board is constructed from gen, and machine is built from program and
// board, so they are created in this sequence and destroyed in reverse.
struct Headless {
  SignalGen gen;
  Board board;
  Program program;
  std::unique_ptr<Machine> machine;
  std::vector<std::string> keys;
  Headless(const std::string &source, const std::function<void(Lab4Cfg &)> &setup)
      : board(gen, Stand::modbus), program(compileC(source)) {
    if (setup) {
      setup(cfg());
      // The reset follows the changed settings and comes before the machine exists, so the program
      // starts on a board that was reset with its final bench.
      board.reset();
    }
    machine = std::make_unique<Machine>(program, board);
  }
  // Neither this cast nor the one in bus() is checked before the dereference, so both rely on the
  // modbus stand chosen in the constructor.
  Lab4Cfg &cfg() { return *dynamic_cast<Lab4Cfg *>(board.lab4Cfg.get()); }
  Rs485Bus &bus() { return *dynamic_cast<Rs485Bus *>(board.ext.get()); }
  // An unknown name gives -999999, which fails a comparison with a readable number instead of
  // throwing.
  int64_t global(const char *name) { return machine->global(name).value_or(-999999); }
  // The argument is an absolute board time, not a duration: runTo(1400 * kMs) after runTo(1000 *
  // kMs) adds 400 ms. A program that halts or fails ends the loop early, so board.time can stay
  // below the target; the iteration cap ends a run that stops making progress.
  void runTo(int64_t ticks) {
    for (int i = 0; i < 100000 && board.time < ticks; ++i) {
      machine->runUntil(ticks, 150'000);
      // Messages are drained before the state is tested, so those of a final, failing slice are
      // kept too. One without a key is stored as its kind and text, which makes it show up in any
      // comparison of keys.
      for (auto &m : machine->takeMessages())
        keys.push_back(m.key ? *m.key : "(" + std::string(msgKindName(m.kind)) + ") " + m.en);
      if (machine->state == VmState::halted || machine->state == VmState::error) break;
    }
  }
};

// The bench each example is shown with.
std::function<void(Lab4Cfg &)> setupOf(const std::string &id) {
  // Only this example needs a changed bench. The others get an empty function, for which Headless
  // skips both the setup and the reset.
  if (id == "mb_term")
    return [](Lab4Cfg &c) {
      c.mbTerm = false;
      c.mbCableIdx = 2;
      c.mbBaudIdx = 2;
    };
  return {};
}

// Changes the first occurrence only. A missing text is reported and the string comes back
// unchanged; the check is an EXPECT because ASSERT cannot be used in a function that returns a
// value.
std::string replaced(std::string s, const std::string &from, const std::string &to) {
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

}  // namespace

TEST(ModbusExamples, EveryExampleRunsASecondInBothLanguages) {
  // Examples absent from this map must finish with no message at all.
  const std::map<std::string, std::vector<std::string>> hints = {
      {"mb_bad_crc", {"mb-crc-order"}}, {"mb_no_de", {"mb-collision"}}, {"mb_de_early", {"mb-de-early"}}};
  int count = 0;
  for (const auto &e : examplesFor(Stand::modbus)) {
    EXPECT_EQ(e.codeRu, e.codeEn) << e.id << ": one bilingual template";
    for (bool ru : {true, false}) {
      ++count;
      Headless h(e.code(ru), setupOf(e.id));
      h.runTo(1000 * kMs);
      EXPECT_NE(h.machine->state, VmState::error) << e.id;
      EXPECT_GE(h.board.time, 1000 * kMs) << e.id;
      auto it = hints.find(e.id);
      // The whole list is compared, so a hint raised twice, or an extra message, fails as well as
      // a missing one.
      EXPECT_EQ(h.keys, it == hints.end() ? std::vector<std::string>{} : it->second) << e.id;
      bool bug = e.titleEn.rfind("Error: ", 0) == 0;
      EXPECT_EQ(bug, e.titleRu.rfind("Ошибка: ", 0) == 0) << e.id;
      // mb_term is titled as an error yet has no entry in hints: its fault must not raise a
      // message.
      EXPECT_EQ(bug, e.id == "mb_bad_crc" || e.id == "mb_no_de" || e.id == "mb_de_early" || e.id == "mb_term") << e.id;
    }
  }
  // Eight examples, each run in two languages. Adding an example means changing this number.
  EXPECT_EQ(count, 16);
  ASSERT_GE(examplesFor(Stand::modbus).size(), 2u);
  EXPECT_EQ(examplesFor(Stand::modbus)[0].id, "mb_read");
  EXPECT_EQ(examplesFor(Stand::modbus)[1].id, "mb_write06");
}

TEST(ModbusExamples, WhatTheyShow) {
  {
    Headless h(findExample("mb_read")->code(false), {});
    h.runTo(1000 * kMs);
    // The register holds tenths, so 245 stands for 24.5. Status 9 matches the nine bytes of the
    // answer: address, function, byte count, four data bytes and two of CRC.
    EXPECT_EQ(h.global("temp"), 245);
    EXPECT_EQ(h.global("hum"), 456);
    EXPECT_EQ(h.global("status"), 9);
    Rs485Bus &b = h.bus();
    EXPECT_EQ(b.requests, 5);
    EXPECT_EQ(b.answers, 5);
    ASSERT_GE(b.entries.size(), 2u);
    EXPECT_EQ(b.entries[0].hex(), "01 03 00 00 00 02 C4 0B");
    // 0x00F5 is 245 and 0x01C8 is 456, the values the program ends up with.
    EXPECT_EQ(b.entries[1].hex(), "01 03 04 00 F5 01 C8 EA 07");
    h.cfg().mbTemp = -12.5;  // the panel moves the temperature while it runs
    h.runTo(1400 * kMs);
    // On the wire this is 0xFF83, or 65411 unsigned, so the program has to treat the register as
    // signed to arrive at -125.
    EXPECT_EQ(h.global("temp"), -125);
  }
  {
    Headless h(findExample("mb_write06")->code(true), {});
    h.runTo(1800 * kMs);
    Rs485Bus &b = h.bus();
    EXPECT_EQ(h.global("status"), 8);
    // Index 1 is the slave with address 2, as the log line of the mb_write16 request shows.
    EXPECT_EQ(b.slaves[1].holding[0], h.global("relays"));
    EXPECT_EQ(b.slaves[1].holding[0], 8);  // the fourth step: relay K4
    EXPECT_EQ(b.answers, 4);
    EXPECT_EQ(b.entries[1].bytes, b.entries[0].bytes);  // function 06 answers with an echo
  }
  {
    Headless h(findExample("mb_write16")->code(false), {});
    h.runTo(1000 * kMs);
    Rs485Bus &b = h.bus();
    EXPECT_EQ(h.global("status"), 11);
    // The round number is recovered from the slave's register, so the test does not depend on how
    // many rounds fit into a second. The values read back must then belong to that same round.
    int64_t n = b.slaves[1].holding[1] - 1000;
    EXPECT_GE(n, 2);
    EXPECT_EQ(h.global("back1"), 1000 + n);
    EXPECT_EQ(h.global("back3"), 3000 + n);
    EXPECT_EQ(b.slaves[1].holding[3], 3000 + n);
    EXPECT_EQ(b.entries[0].en, "→ 2: 16: write 3 regs from 0x0001");
    // Six bytes in hex take 6 * 2 digits and 5 spaces, 17 characters, which leaves the CRC out of
    // the comparison.
    EXPECT_EQ(b.entries[1].hex().substr(0, 17), "02 10 00 01 00 03");
  }
  {
    Headless h(findExample("mb_exception")->code(true), {});
    h.runTo(500 * kMs);
    Rs485Bus &b = h.bus();
    EXPECT_EQ(h.global("status"), -102);
    EXPECT_EQ(b.exceptions, 3);
    // 0x83 is function 03 with its high bit set, and 02 is the exception code that goes with
    // status -102.
    EXPECT_EQ(b.entries[1].hex(), "01 83 02 C0 F1");
    EXPECT_EQ(b.entries[1].status, MbStatus::exception);
  }
  {
    Headless h(findExample("mb_bad_crc")->code(false), {});
    h.runTo(700 * kMs);
    Rs485Bus &b = h.bus();
    EXPECT_EQ(b.answers, 0);
    EXPECT_EQ(b.crcErrors, b.requests);
    // The same request as in mb_read with its last two bytes swapped: 0B C4 instead of C4 0B.
    EXPECT_EQ(b.entries[0].hex(), "01 03 00 00 00 02 0B C4");
    EXPECT_EQ(h.global("status"), -1);
  }
  {
    Headless h(findExample("mb_no_de")->code(false), {});
    h.runTo(700 * kMs);
    Rs485Bus &b = h.bus();
    EXPECT_GE(b.collisions, 3);
    EXPECT_EQ(b.answers, 0);
    EXPECT_EQ(h.global("status"), -1);
  }
  {
    Headless h(findExample("mb_de_early")->code(false), {});
    h.runTo(700 * kMs);
    Rs485Bus &b = h.bus();
    // One shortened frame counts in both counters, because without its last byte the CRC cannot
    // match either.
    EXPECT_EQ(b.cutFrames, b.requests);
    EXPECT_EQ(b.crcErrors, b.requests);
    EXPECT_EQ(b.answers, 0);
    EXPECT_EQ(b.entries[0].bytes.size(), 7u);  // the slave sees 7 bytes
  }
  {
    Headless h(findExample("mb_term")->code(false), setupOf("mb_term"));
    h.runTo(200 * kMs);
    Rs485Bus &b = h.bus();
    EXPECT_EQ(h.global("temp"), 245);
    EXPECT_EQ(h.global("status"), 7);
    EXPECT_GE(b.answers, 9);
    // The exchange itself is free of errors on this bench, so the fault can be seen only in the
    // shape of the signal.
    EXPECT_EQ(b.crcErrors + b.collisions + b.cutFrames, 0);
    // Past the last edge of an answer the A−B line still rings around its level.
    const UartFrame &last = b.slaveFrames.back();
    auto ab = b.nodeSignal(h.board, 200);
    ASSERT_TRUE(ab);
    double stop = static_cast<double>(last.end());
    // The limits start inverted so that the first sample replaces both. The 216 samples begin 300
    // ticks after the frame's end; a settled line would give a spread near zero.
    double lo = 10, hi = -10;
    for (int x = 0; x < 1728; x += 8) {
      double v = ab(stop + 300 + x);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_GT(hi - lo, 0.1);
  }
}

// The practicum's fixes of the two planted faults make every request answered.
TEST(ModbusExamples, FixedMastersExchangeCleanly) {
  struct Case {
    const char *id, *from, *to;
  };
  // The marker comment is part of the searched text, so the replacement hits the marked wait and
  // not another wait for TXE. TXE only says the data register is empty, while TC waits until the
  // last byte has left the shifter.
  for (Case c : {Case{"mb_bad_crc", "req[6] = c >> 8;", "req[6] = c & 0xFF;"},
                 Case{"mb_de_early", "while (!(USART2->SR & USART_SR_TXE)) { }  // [[ошибка",
                      "while (!(USART2->SR & USART_SR_TC)) { }  // [[ошибка"}}) {
    std::string code = findExample(c.id)->codeRu;
    code = replaced(code, c.from, c.to);
    // The byte order takes two edits, low byte into req[6] and high byte into req[7]; one alone
    // would send the same half twice.
    if (std::string(c.id) == "mb_bad_crc") code = replaced(code, "req[7] = c & 0xFF;", "req[7] = c >> 8;");
    Headless h(localizeTemplate(code, true), {});
    h.runTo(700 * kMs);
    Rs485Bus &b = h.bus();
    EXPECT_GE(b.answers, 2) << c.id;
    EXPECT_EQ(b.answers, b.requests) << c.id;
    EXPECT_EQ(b.crcErrors + b.collisions + b.cutFrames, 0) << c.id;
    EXPECT_TRUE(h.keys.empty()) << c.id;
  }
}

// The practicum cuts the masters' common head out of mb_read.
TEST(ModbusExamples, ReadExampleHoldsTheMasterHead) {
  const std::string &tpl = findExample("mb_read")->codeRu;
  size_t inc = tpl.find("#include");
  ASSERT_NE(inc, std::string::npos);
  size_t end = tpl.find("\nint temp, hum;", inc);
  ASSERT_NE(end, std::string::npos);
  std::string head = tpl.substr(inc, end - inc);
  size_t at = 0;
  // Each search starts where the previous part was found, so the order is checked as well as the
  // presence. A missing part leaves the position alone and the rest are still looked for.
  for (const char *part : {"uint8_t rx[64];", "rxn", "status", "void USART2_IRQHandler(void)", "crc16(", "rs485_init(",
                           "rs485_send(", "int mb_request("}) {
    size_t p = head.find(part, at);
    EXPECT_NE(p, std::string::npos) << part;
    if (p != std::string::npos) at = p;
  }
}

// The edge cache follows the bus piece by piece while the program runs and the scope
// looks; over two seconds old records are pruned. The edges it holds must still be
// exactly those of the lines, tick by tick.
TEST(ModbusExamples, EdgeCacheAgreesWithTheLinesTickByTick) {
  using Line = Rs485Bus::Line;
  Headless h(findExample("mb_term")->code(false), setupOf("mb_term"));
  Rs485Bus &b = h.bus();
  // The last step is 143 * 16 = 2288 ms, far enough past two seconds for pruning to have happened.
  // The queries inside the loop make the cache grow in pieces.
  for (int64_t t = 16 * kMs; t <= 2300 * kMs; t += 16 * kMs) {
    h.runTo(t);
    auto ab = b.nodeSignal(h.board, 200);
    ASSERT_TRUE(ab);
    ab(static_cast<double>(t - 3 * kMs));
    b.falls(Line::ro);
  }
  ASSERT_FALSE(b.drivers.empty());
  EXPECT_GT(b.drivers.front().to, h.board.time - 2100 * kMs);  // pruned as it went
  const int64_t hi = h.board.time, lo = hi - 8 * kMs;
  for (Line kind : {Line::bus, Line::ro}) {
    std::vector<int64_t> expected, cached;
    // Starting from the level at lo means a fall exactly at lo is not counted, matching the f > lo
    // filter on the cached list.
    bool prev = kind == Line::bus ? b.busAt(lo) : b.roAt(lo);
    for (int64_t t = lo + 1; t <= hi; ++t) {
      bool now = kind == Line::bus ? b.busAt(t) : b.roAt(t);
      if (prev && !now) expected.push_back(t);
      prev = now;
    }
    for (int64_t f : b.falls(kind))
      if (f > lo && f <= hi) cached.push_back(f);
    // Without a minimum, two empty lists would pass as equal.
    EXPECT_GE(expected.size(), 8u);
    EXPECT_EQ(cached, expected);
  }
  const auto &br = b.breaks();
  for (int64_t t = lo + 1; t <= hi; ++t) {
    // Checked in one direction only: each tick where the ideal voltage changes must be listed,
    // while the list may hold more. binary_search also needs it sorted.
    if (b.vIdeal(t) != b.vIdeal(t - 1)) {
      EXPECT_TRUE(std::binary_search(br.begin(), br.end(), t)) << t;
    }
  }
}

// The slaves' answers reach USART2's RX pin: PA3's log reads back as every byte they sent,
// and a scope channel on PA3 crosses the middle level at each logged change.
TEST(ModbusPins, AnswersOnRoPa3) {
  Headless h(findExample("mb_read")->code(false), {});
  // Capture is switched on before the program runs so that the log covers the first answer.
  h.board.enableCapture();
  h.runTo(1000 * kMs);
  Rs485Bus &b = h.bus();
  ASSERT_EQ(b.answers, 5);
  std::vector<int> answered;
  for (const MbEntry &e : b.entries)
    if (e.from != 0) answered.insert(answered.end(), e.bytes.begin(), e.bytes.end());
  h.board.syncCapture();
  const EdgeLog &pa3 = h.board.capture->logs[3];
  // A receiver on the log: each fall starts a frame, sampled in the middle of its bits.
  std::vector<int> read;
  const int64_t bit = b.bt();
  // upper_bound looks strictly after t, so -1 lets a change at tick 0 be found.
  int64_t t = -1;
  for (;;) {
    auto it = std::upper_bound(pa3.times.begin(), pa3.times.end(), t);
    while (it != pa3.times.end() && pa3.levels[static_cast<size_t>(it - pa3.times.begin())]) ++it;
    // A frame whose ten bits do not all fit before the present time is left out.
    if (it == pa3.times.end() || *it + 10 * bit > h.board.time) break;
    int v = 0;
    // Bits come lowest first, the first one sampled 1.5 bit times after the fall. With a bit of
    // 100 ticks the samples lie at 150, 250 and so on up to 850.
    for (int k = 0; k < 8; ++k)
      if (pa3.levelAt(static_cast<double>(*it + (3 * bit) / 2 + k * bit))) v |= 1 << k;
    read.push_back(v);
    // The search resumes in the middle of the stop bit, past all falls inside the data but before
    // a following start bit at 10 bit times.
    t = *it + (19 * bit) / 2;
  }
  EXPECT_EQ(read, answered);
  // Between the answers RO is high (the master's own frames go out with the receiver off).
  for (size_t i = 0; i < pa3.size(); i += 7) EXPECT_EQ(pa3.levels[i], b.roAt(pa3.times[i])) << pa3.times[i];
  Scope sc;
  sc.channels[0].on = true;
  sc.channels[0].probe = 3;
  auto src = sc.source(h.board, 0);
  ASSERT_TRUE(src);
  // 1.65 is half of 3.3 V. The window reaches 72 ticks, 1 µs, past the present so that a change at
  // the very end is still inside it.
  EXPECT_EQ(static_cast<int64_t>(src->crossings(0, static_cast<double>(h.board.time + 72), 1.65).size()), pa3.changes());
}
