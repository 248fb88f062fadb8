#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <vector>

#include "board/modbus.h"
#include "rig.h"

using namespace rs485_test;
using Line = Rs485Bus::Line;
using Bytes = std::vector<int>;

namespace {

const Bytes kRead = modbusFrame({0x01, 0x03, 0x00, 0x00, 0x00, 0x02});  // 01 03 00 00 00 02 C4 0B
const Bytes kAnswer = modbusFrame({0x01, 0x03, 0x04, 0x00, 0xF5, 0x01, 0xC8});

std::vector<MbStatus> statuses(const Rs485Bus &b) {
  std::vector<MbStatus> out;
  for (auto &e : b.entries) out.push_back(e.status);
  return out;
}

// Bytes the allocator has handed out (glibc; the sanitizers' allocators report none).
size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

}  // namespace

TEST(Rs485Timing, FollowsTheSlaveBaudSetting) {
  struct Case {
    int idx;
    int64_t baud, bt, t15, t35;
  };
  Rig g;
  for (Case c : {Case{0, 9600, 7500, 123'750, 288'750}, Case{1, 19200, 3750, 61'875, 144'375},
                 Case{2, 115200, 625, 54'000, 126'000}}) {
    g.cfg().mbBaudIdx = c.idx;  // read at every use, never copied
    EXPECT_EQ(g.bus().slaveBaud(), c.baud);
    EXPECT_EQ(g.bus().bt(), c.bt);
    EXPECT_EQ(g.bus().t15(), c.t15);
    EXPECT_EQ(g.bus().t35(), c.t35);
  }
  g.cfg().mbTemp = -12.5;
  EXPECT_EQ(g.bus().tempReg(), -125);
  g.cfg().mbTemp = 31.5;
  g.wait(10);
  EXPECT_EQ(g.bus().slaves[0].holding[0], 315);  // set again on every advance
  EXPECT_EQ(g.bus().slaves[0].input[0], 315);
}

TEST(Rs485Bus, ReadRequestIsAnsweredAfterSilenceAndReachesUsart2) {
  Rig g;
  ASSERT_EQ(g.board.nodes, &g.bus());
  g.request(kRead);
  const int64_t lastStart = g.usart().wire.frame(g.usart().wire.size() - 1).start;
  g.wait(30 * kMs);
  Rs485Bus &b = g.bus();
  ASSERT_EQ(b.entries.size(), 2u);
  EXPECT_EQ(b.entries[0].from, 0);
  EXPECT_EQ(b.entries[0].bytes, kRead);
  EXPECT_EQ(b.entries[0].status, MbStatus::ok);
  EXPECT_EQ(b.entries[0].en, "→ 1: 03: read 2 regs from 0x0000");
  EXPECT_EQ(b.entries[0].ru, "→ 1: 03: читать 2 рег. с 0x0000");
  EXPECT_EQ(b.entries[0].at, g.usart().wire.frame(0).start);
  EXPECT_EQ(b.entries[1].from, 1);
  EXPECT_EQ(b.entries[1].bytes, kAnswer);
  EXPECT_EQ(b.entries[1].status, MbStatus::ok);
  EXPECT_EQ(b.entries[1].en, "03: 2 regs: 00F5 01C8");
  // 3.5 characters plus 1 ms after the middle of the last stop bit.
  ASSERT_FALSE(b.slaveFrames.empty());
  EXPECT_EQ(b.slaveFrames[0].start, lastStart + (19 * 7500) / 2 + 288'750 + 72'000);
  EXPECT_EQ(b.entries[1].at, b.slaveFrames[0].start);
  EXPECT_EQ(b.requests, 1);
  EXPECT_EQ(b.answers, 1);
  EXPECT_EQ(b.slaves[0].requests, 1);
  EXPECT_EQ(b.crcErrors + b.exceptions + b.collisions + b.cutFrames, 0);
  EXPECT_EQ(g.received, kAnswer);
  EXPECT_TRUE(g.board.hints.empty());
  // While the slave drives and DE is low, one driver carries the level; idle is bias high.
  int64_t s = b.slaveFrames[0].start;
  EXPECT_EQ(b.busState(s + 10), std::make_pair(1, false));
  EXPECT_EQ(b.busState(s + 7500 + 10), std::make_pair(1, true));
  EXPECT_EQ(b.busState(g.board.time), std::make_pair(0, true));
  EXPECT_EQ(b.slaveAt(s), 1);
  EXPECT_EQ(b.slaveAt(s - 1441), 0);
  EXPECT_GT(b.logRev, 0);
}

TEST(Rs485Bus, RequestOutcomesInTheLog) {
  struct Case {
    const char *what;
    Bytes frame;
    MbStatus status;
    std::string en;
    const char *hint;  // or nullptr
    int64_t crcErrors, exceptions, answers;
  };
  Bytes swapped = kRead;
  std::swap(swapped[6], swapped[7]);
  const std::vector<Case> cases = {
      {"CRC high byte first", swapped, MbStatus::crc, "CRC mismatch — the slaves stay silent (03: read 2 regs from 0x0000)",
       "mb-crc-order", 1, 0, 0},
      {"a broken CRC", Bytes{1, 3, 0, 0, 0, 2, 0x12, 0x34}, MbStatus::crc, "CRC mismatch — the slaves stay silent (03: read 2 regs from 0x0000)", nullptr, 1, 0, 0},
      {"address 5", modbusFrame({5, 3, 0, 0, 0, 2}), MbStatus::foreign,
       "address 5 — no such slave, no answer (03: read 2 regs from 0x0000)", nullptr, 0, 0, 0},
      {"register 8", modbusFrame({1, 3, 0, 8, 0, 1}), MbStatus::ok, "→ 1: 03: read 1 regs from 0x0008", nullptr, 0, 1, 1},
  };
  for (const Case &c : cases) {
    Rig g;
    g.request(c.frame);
    g.wait(40 * kMs);
    Rs485Bus &b = g.bus();
    ASSERT_FALSE(b.entries.empty()) << c.what;
    EXPECT_EQ(b.entries[0].status, c.status) << c.what;
    EXPECT_EQ(b.entries[0].en, c.en) << c.what;
    EXPECT_EQ(b.requests, 1) << c.what;
    EXPECT_EQ(b.crcErrors, c.crcErrors) << c.what;
    EXPECT_EQ(b.exceptions, c.exceptions) << c.what;
    EXPECT_EQ(b.answers, c.answers) << c.what;
    EXPECT_EQ(b.slaveFrames.empty(), c.answers == 0) << c.what;
    if (c.hint) EXPECT_TRUE(g.hinted(c.hint)) << c.what;
    else EXPECT_TRUE(g.board.hints.empty()) << c.what;
    if (c.exceptions) {
      ASSERT_EQ(b.entries.size(), 2u);
      EXPECT_EQ(b.entries[1].status, MbStatus::exception);
      EXPECT_EQ(b.entries[1].bytes, (Bytes{0x01, 0x83, 0x02, 0xC0, 0xF1}));
      EXPECT_EQ(b.entries[1].en, "exception 02: illegal data address (function 3)");
    }
  }
}

TEST(Rs485Bus, BroadcastWritesEverySlaveAndNobodyAnswers) {
  Rig g;
  g.request(modbusFrame({0, 6, 0, 0, 0, 5}));
  g.wait(30 * kMs);
  Rs485Bus &b = g.bus();
  ASSERT_EQ(b.entries.size(), 1u);
  EXPECT_EQ(b.entries[0].status, MbStatus::ok);
  EXPECT_EQ(b.entries[0].en, "→ all: 06: write 0x0000 = 0x0005");
  EXPECT_EQ(b.entries[0].ru, "→ всем: 06: запись 0x0000 = 0x0005");
  EXPECT_EQ(b.slaves[1].holding[0], 5);
  EXPECT_EQ(b.slaves[0].holding[0], 245);  // the temperature came back at the next advance
  EXPECT_EQ(b.slaves[0].requests, 1);
  EXPECT_EQ(b.slaves[1].requests, 1);
  EXPECT_TRUE(b.slaveFrames.empty());
  EXPECT_EQ(b.answers, 0);
}

TEST(Rs485Bus, GapsInsideARequest) {
  // A pause between t1.5 and t3.5 gives one broken frame, even when the next start bit begins within a
  // character of t3.5 (9600 Bd: t3.5 = 4.01 ms; 19200 Bd: 2.005 ms); a longer one splits it in two.
  struct Case {
    int baudIdx;
    uint32_t brr;
    int64_t gapUs;
    bool split;
  };
  for (Case c : {Case{0, 3750, 2000, false}, Case{0, 3750, 3050, false}, Case{0, 3750, 3500, false},
                 Case{0, 3750, 3900, false}, Case{0, 3750, 5000, true}, Case{1, 1875, 1600, false},
                 Case{1, 1875, 1900, false}, Case{1, 1875, 3000, true}}) {
    Rig g(c.brr);
    g.cfg().mbBaudIdx = c.baudIdx;
    g.de(true);
    for (int i = 0; i < 3; ++i) g.put(kRead[static_cast<size_t>(i)]);
    g.waitTc();
    g.wait(c.gapUs * kMs / 1000);
    for (size_t i = 3; i < kRead.size(); ++i) g.put(kRead[i]);
    g.waitTc();
    g.de(false);
    g.wait(30 * kMs);
    Rs485Bus &b = g.bus();
    SCOPED_TRACE(std::to_string(c.baudIdx) + " " + std::to_string(c.gapUs));
    EXPECT_TRUE(b.slaveFrames.empty());
    if (!c.split) {
      ASSERT_EQ(b.entries.size(), 1u);
      EXPECT_EQ(b.entries[0].status, MbStatus::broken);
      EXPECT_EQ(b.entries[0].bytes, kRead);
      EXPECT_EQ(b.entries[0].en, "a gap inside the frame longer than 1.5 characters — the slaves dropped it");
      EXPECT_TRUE(g.hinted("mb-gap"));
      EXPECT_EQ(b.requests, 1);
      EXPECT_EQ(b.crcErrors, 0);
    } else {
      EXPECT_EQ(statuses(b), (std::vector<MbStatus>{MbStatus::crc, MbStatus::crc}));
      ASSERT_EQ(b.entries.size(), 2u);
      EXPECT_EQ(b.entries[0].en, "CRC mismatch — the slaves stay silent (3 bytes — not a frame)");
      EXPECT_EQ(b.entries[1].bytes.size(), 5u);
      EXPECT_EQ(b.requests, 2);
      EXPECT_FALSE(g.hinted("mb-gap"));
    }
  }
}

TEST(Rs485Bus, NoDeMeansSilenceAndOneLostEntry) {
  Rig g;
  for (int b : kRead) g.put(b);  // DE never raised
  g.waitTc();
  Rs485Bus &b = g.bus();
  EXPECT_TRUE(g.hinted("mb-no-de"));
  EXPECT_TRUE(b.falls(Line::bus).empty());
  EXPECT_TRUE(b.falls(Line::ro).empty());
  EXPECT_TRUE(b.entries.empty());  // logged only after t3.5 of silence
  g.wait(b.t35() + 1000);
  ASSERT_EQ(b.entries.size(), 1u);
  EXPECT_EQ(b.entries[0].status, MbStatus::lost);
  EXPECT_EQ(b.entries[0].bytes, kRead);
  EXPECT_EQ(b.entries[0].at, g.usart().wire.frame(0).start);
  EXPECT_EQ(b.entries[0].en, "8 bytes left USART2 with DE = 0 — silence on the bus");
  EXPECT_EQ(b.entries[0].ru, "8 байт ушли из USART2 при DE = 0 — на шине тишина");
  EXPECT_EQ(b.requests, 0);
  EXPECT_EQ(b.cutFrames, 0);
}

TEST(Rs485Bus, DeReleasedOnTxeCutsTheLastByte) {
  Rig g;
  g.de(true);
  for (int b : kRead) g.put(b);
  while (!(g.r(kSr) & kTXE)) g.wait(70);  // the last byte has only just started
  g.de(false);
  g.wait(40 * kMs);
  Rs485Bus &b = g.bus();
  EXPECT_EQ(b.cutFrames, 1);
  EXPECT_TRUE(g.hinted("mb-de-early"));
  ASSERT_EQ(b.entries.size(), 1u);
  EXPECT_EQ(b.entries[0].status, MbStatus::crc);
  EXPECT_EQ(b.entries[0].bytes, Bytes(kRead.begin(), kRead.end() - 1));  // the slaves saw 7 bytes
  EXPECT_EQ(b.crcErrors, 1);
  EXPECT_TRUE(b.slaveFrames.empty());
  EXPECT_FALSE(g.hinted("mb-no-de"));
}

// DE switched on while a character is already going out: the bus carries what DE let
// through, and the character is neither lost nor cut.
TEST(Rs485Bus, DeRaisedDuringACharacterIsNeitherLostNorCut) {
  Rig g;
  g.put(0x00);
  g.wait(2000);
  g.de(true);
  g.waitTc();
  g.wait(10 * kMs);
  Rs485Bus &b = g.bus();
  EXPECT_EQ(b.cutFrames, 0);
  EXPECT_FALSE(g.hinted("mb-no-de"));
  EXPECT_FALSE(g.hinted("mb-de-early"));
  for (const MbEntry &e : b.entries) EXPECT_NE(e.status, MbStatus::lost);
  EXPECT_TRUE(b.lost.empty());
  EXPECT_FALSE(b.busAt(g.usart().wire.frame(0).start + 3000));  // the rest of the zero byte is on the bus
}

TEST(Rs485Bus, DeKeptHighCollidesWithTheAnswer) {
  Rig g;
  g.de(true);
  for (int b : kRead) g.put(b);
  g.waitTc();
  g.wait(6 * kMs);  // into the answer's first character
  Rs485Bus &b = g.bus();
  ASSERT_FALSE(b.slaveFrames.empty());
  const int64_t s = b.slaveFrames[0].start;
  g.board.advanceTo(s + 100);
  EXPECT_EQ(b.busState(s + 100), std::make_pair(2, false));   // the master idles high, the slave sends 0
  EXPECT_EQ(b.busState(s - 100), std::make_pair(2, true));    // both drivers on, both high
  EXPECT_TRUE((g.r(kIdr) >> 3) & 1);                            // RO is switched off and pulled high
  EXPECT_EQ(b.pinLevel(0, 3), std::optional<bool>(true));
  EXPECT_EQ(b.pinLevel(0, 2), std::nullopt);
  EXPECT_DOUBLE_EQ(b.vIdeal(s + 100), 0.05);
  g.wait(30 * kMs);
  ASSERT_EQ(b.entries.size(), 2u);
  EXPECT_EQ(b.entries[1].status, MbStatus::collision);
  EXPECT_EQ(b.entries[1].from, 1);
  EXPECT_EQ(b.entries[1].en, "collision: master DE = 1");
  EXPECT_EQ(b.collisions, 1);
  EXPECT_EQ(b.answers, 0);
  EXPECT_TRUE(g.received.empty());
  EXPECT_NE(g.hintEn("mb-collision").find("slave 1 answers while the master DE is still 1"), std::string::npos);
  EXPECT_NE(g.hintEn("mb-collision").find("Release DE right after TC"), std::string::npos);
}

// The next request after the answer has ended: within t3.5 the drivers never met, so the
// answer stands and counts, and the request is the master's short gap, dropped by the
// slaves; after t3.5 it is answered. Sent that early, the request is no collision at any
// baud rate.
TEST(Rs485Bus, RequestSoonAfterTheAnswerIsAShortGapNotACollision) {
  struct Case {
    int baudIdx;
    uint32_t brr;
    int64_t gap;  // after the end of the answer's last stop bit
    bool early;
  };
  for (Case c : {Case{0, 3750, 3000, true}, Case{0, 3750, 200'000, true}, Case{0, 3750, 300'000, false},
                 Case{1, 1875, 3000, true}, Case{1, 1875, 150'000, false}}) {
    Rig g(c.brr);
    g.cfg().mbBaudIdx = c.baudIdx;
    const std::string what = std::to_string(c.baudIdx) + " " + std::to_string(c.gap);
    Rs485Bus &b = g.bus();
    g.request(kRead);
    g.wait(b.t35() + 2 * kMs);
    ASSERT_FALSE(b.slaveFrames.empty()) << what;
    g.wait(b.slaveFrames.back().end() + c.gap - g.board.time);
    g.request(kRead);
    g.wait(60 * kMs);
    ASSERT_GE(b.entries.size(), 3u) << what;
    EXPECT_EQ(b.entries[1].from, 1) << what;
    EXPECT_EQ(b.entries[1].status, MbStatus::ok) << what;
    EXPECT_EQ(b.entries[2].from, 0) << what;
    EXPECT_EQ(b.entries[2].bytes, kRead) << what;
    EXPECT_EQ(b.collisions, 0) << what;
    EXPECT_FALSE(g.hinted("mb-collision")) << what;
    EXPECT_FALSE(g.hinted("mb-gap")) << what;
    EXPECT_EQ(b.requests, 2) << what;
    EXPECT_EQ(b.answers, c.early ? 1 : 2) << what;
    EXPECT_EQ(b.entries.size(), c.early ? 3u : 4u) << what;
    Bytes got = kAnswer;
    if (!c.early) got.insert(got.end(), kAnswer.begin(), kAnswer.end());
    EXPECT_EQ(g.received, got) << what;
    EXPECT_EQ(g.hinted("mb-t35"), c.early) << what;
    if (!c.early) continue;
    EXPECT_EQ(b.entries[2].status, MbStatus::broken) << what;
    EXPECT_EQ(b.entries[2].en,
              "less than 3.5 characters of silence after the answer — the slaves took the request for the answer's "
              "tail and dropped it")
        << what;
    EXPECT_NE(g.hintEn("mb-t35").find("Wait for the answer to end (or its time-out), then t3.5"), std::string::npos);
  }
}

// A master that sends its next request without waiting for the answer: when the request
// starts before the answer, the answer overlaps it, and the frame (still the master's) is
// logged as a collision, not as a bad CRC; when it starts inside the answer, the answer is
// the collision. One that waits for the answer exchanges cleanly. At 9600 and 19200 Bd.
TEST(Rs485Bus, NextRequestOverAnAnswerIsACollision) {
  struct Case {
    int baudIdx;
    uint32_t brr;
    int64_t afterTc;  // past t3.5: a frame of its own
    int from;         // the collision's frame, or -1: none
  };
  for (Case c : {Case{0, 3750, 36'000, 0}, Case{0, 3750, 54'000, 0}, Case{0, 3750, 8 * kMs, 1},
                 Case{0, 3750, 30 * kMs, -1}, Case{1, 1875, 36'000, 0}, Case{1, 1875, 20 * kMs, -1}}) {
    Rig g(c.brr);
    g.cfg().mbBaudIdx = c.baudIdx;
    const std::string what = std::to_string(c.baudIdx) + " " + std::to_string(c.afterTc);
    Rs485Bus &b = g.bus();
    g.request(kRead);
    g.wait(b.t35() + c.afterTc);
    g.request(kRead);
    g.wait(60 * kMs);
    // The frame where the drivers first met keeps the sender it began with; what is left of
    // the answer after it may close as a collision of its own.
    int collided = 0;
    for (const MbEntry &e : b.entries) {
      EXPECT_NE(e.status, MbStatus::crc) << what << ": " << e.en;
      if (e.status != MbStatus::collision) continue;
      if (collided++ == 0) EXPECT_EQ(e.from, c.from) << what << ": " << e.hex();
      EXPECT_EQ(e.en, "collision: master DE = 1") << what;
    }
    EXPECT_EQ(b.requests, c.from == 1 ? 1 : 2) << what;
    EXPECT_EQ(b.crcErrors, 0) << what;
    if (c.from < 0) {
      EXPECT_EQ(collided, 0) << what;
      EXPECT_EQ(b.answers, 2) << what;
      EXPECT_FALSE(g.hinted("mb-collision")) << what;
      continue;
    }
    EXPECT_GE(collided, 1) << what;
    EXPECT_EQ(b.collisions, collided) << what;
    // DE was released after TC: the advice is to wait, not to release it.
    EXPECT_NE(g.hintEn("mb-collision").find("slave 1 answers while the master raises DE again"), std::string::npos)
        << what;
    EXPECT_NE(g.hintEn("mb-collision").find("then 3.5 characters of silence"), std::string::npos) << what;
  }
}

TEST(Rs485Bus, BaudMismatchHintAtTheNextGpioWrite) {
  Rig g(1875);  // 19200 Bd at PCLK1 36 MHz, the slaves at 9600
  EXPECT_FALSE(g.hinted("mb-baud"));
  g.de(false);
  EXPECT_EQ(g.hintEn("mb-baud"),
            "USART2 runs at 19200 baud while the slaves use 9600: they see garbage. At PCLK1 36 MHz BRR = 3750");

  Rig ok(1875);
  ok.cfg().mbBaudIdx = 1;
  ok.de(false);
  EXPECT_FALSE(ok.hinted("mb-baud"));
  Rig near(3800);  // 9474 Bd: 1.3 % off is within 3 %
  near.de(false);
  EXPECT_FALSE(near.hinted("mb-baud"));
}

TEST(Rs485Bus, LogKeepsTheNewest200AndResetClearsEverything) {
  Rig g;
  Rs485Bus &b = g.bus();
  int64_t rev = b.logRev;
  for (int i = 0; i < 201; ++i) b.log({i, 0, {i & 0xFF}, MbStatus::ok, "", ""});
  ASSERT_EQ(b.entries.size(), 200u);
  EXPECT_EQ(b.entries.front().at, 1);
  EXPECT_EQ(b.entries.back().at, 200);
  EXPECT_EQ(b.logRev, rev + 201);

  g.request(kRead);
  g.wait(30 * kMs);
  b.slaves[1].holding[3] = 7;
  g.board.reset();
  EXPECT_TRUE(b.entries.empty());
  EXPECT_TRUE(b.slaveFrames.empty());
  EXPECT_TRUE(b.drivers.empty());
  EXPECT_EQ(b.requests + b.answers, 0);
  EXPECT_EQ(b.slaves[0].holding, (std::vector<int64_t>{245, 456, 10, 1, 0, 0, 0, 257}));
  EXPECT_EQ(b.slaves[0].input, (std::vector<int64_t>{245, 456, 0, 257}));
  EXPECT_EQ(b.slaves[1].holding, std::vector<int64_t>(8, 0));
  EXPECT_EQ(b.slaves[0].requests, 0);
  EXPECT_EQ(b.txChecked, -1);
  EXPECT_EQ(b.lastEnd, -1);
  EXPECT_EQ(b.rxPos, 0);
  EXPECT_FALSE(b.deAt(0));
}

// Two wire states that the count of frames and the last start (modulo 1,000,003)
// cannot tell apart must still give their own edges.
TEST(Rs485Bus, EdgeCacheSeesEveryChangeOfTheWire) {
  Rig g;
  g.de(true);
  g.wait(1000);
  Rs485Bus &b = g.bus();
  UartWire &w = g.usart().wire;
  const int64_t s = g.board.time + 1000;
  w.add(s, 7500, 0x00);
  EXPECT_EQ(b.nextFall(s - 10, Line::bus), std::optional<int64_t>(s));
  w.prune(s + 75'001);  // the frame goes…
  ASSERT_EQ(w.size(), 0u);
  w.add(s + 1'000'003, 7500, 0x00);  // …and one as many ticks later takes its place
  EXPECT_EQ(b.nextFall(s + 1, Line::bus), std::optional<int64_t>(s + 1'000'003));
  EXPECT_EQ(b.nextFall(s - 10, Line::bus), std::optional<int64_t>(s + 1'000'003));
}

// A byte sent, then PA2 made a plain output driving low, its port's clock switched off and
// on, and PA2 given back to USART2: DI and the bus read at every tick the same before and
// after each change, and the byte still reads on DI after PA2 was taken from USART2.
TEST(Rs485Bus, TxReadsAsPa2WasSetUpThen) {
  Rig g;
  g.de(true);
  g.wait(1000);
  const int64_t from = g.board.time;
  g.put(0x55);
  g.waitTc();
  g.wait(5000);
  Rs485Bus &b = g.bus();
  auto levels = [&b, from](int64_t to) {
    std::string out;
    for (int64_t t = from; t < to; t += 97) out += static_cast<char>('0' + b.txAt(t) + 2 * b.busAt(t));
    return out;
  };
  std::string seen = levels(g.board.time);
  EXPECT_NE(seen.find('0'), std::string::npos);  // the start bit, low on DI and the bus
  std::vector<bool> di;  // DI just after each change
  for (const auto &[a, v] : std::vector<std::pair<uint32_t, uint32_t>>{
           {kCrl, 0x44444224}, {kBsrr, 4u << 16}, {kApb2, 0}, {kApb2, 1u << 2}, {kCrl, 0x44444B24}}) {
    g.wait(3000);
    const int64_t t = g.board.time;
    const std::string before = levels(t);
    EXPECT_EQ(before.substr(0, seen.size()), seen);
    g.w(a, v);
    g.wait(3000);
    EXPECT_EQ(levels(t), before);
    di.push_back(b.txAt(t + 100));
    seen = before;
  }
  // A plain output at its latch's 0, still 0; released with the clock off, low again with it
  // on; the idle USART2.
  EXPECT_EQ(di, (std::vector<bool>{false, false, true, false, true}));
}

// A program toggling DE as fast as it can with nobody answering: what the bus works out
// from the DE changes stays as bounded as the DE log itself, and the bus still works.
TEST(Rs485Bus, TenMillionDeChangesKeepTheRecordsBounded) {
  Rig r;
  Rs485Bus &bus = r.bus();
  bus.nodeSignal(r.board, 200)(0);  // the scope's A−B steps are kept up as well
  const size_t heap0 = heapInUse();
  constexpr int64_t kEdges = 10'000'000;
  for (int64_t i = 1; i <= kEdges; ++i) {
    r.board.time = i * 8;
    r.board.ports[0].odr ^= 2;
    bus.gpioChanged();
    if (i % 16 == 0) bus.advance(r.board.time);
  }
  EXPECT_EQ(bus.deLog.changes(), kEdges);
  EXPECT_LE(bus.breaks().size(), 2 * EdgeLog::kCap);
  const size_t heap1 = heapInUse();
  EXPECT_LT(heap1 > heap0 ? heap1 - heap0 : 0, size_t{4} << 20);  // 10 million changes in under 4 MB
  r.wait(10 * kMs);
  r.request(kRead);
  r.wait(40 * kMs);
  EXPECT_EQ(r.received, kAnswer);
}

TEST(Rs485Scope, NodesNamesAndLogicLines) {
  Rig g;
  Rs485Bus &b = g.bus();
  EXPECT_EQ(b.probes(), (std::vector<int>{200, 201, 202, 203}));
  EXPECT_EQ(b.nodeName(200), "A\u2212B");
  EXPECT_EQ(b.nodeName(201), "TX");
  EXPECT_EQ(b.nodeName(202), "DE");
  EXPECT_EQ(b.nodeName(203), "RO");
  EXPECT_EQ(b.nodeName(204), "RO");
  EXPECT_FALSE(b.nodeSignal(g.board, 204));
  EXPECT_FALSE(b.nodeSignal(g.board, 100));
  SignalGen gen2;
  Board other(gen2, Stand::leds);
  EXPECT_FALSE(b.nodeSignal(other, 200));

  // The idle bus: the bias across the terminators, or without them.
  g.wait(1000);
  auto ab = b.nodeSignal(g.board, 200);
  ASSERT_TRUE(ab);
  EXPECT_DOUBLE_EQ(ab(500.0), 0.25);
  g.cfg().mbTerm = false;
  EXPECT_DOUBLE_EQ(ab(500.0), 0.9);
  g.cfg().mbTerm = true;

  g.de(true);
  g.put(0x55);
  g.waitTc();
  const int64_t s = g.usart().wire.frame(0).start;
  auto tx = b.nodeSignal(g.board, 201), de = b.nodeSignal(g.board, 202), ro = b.nodeSignal(g.board, 203);
  EXPECT_DOUBLE_EQ(tx(static_cast<double>(s) - 5), 3.3);
  EXPECT_DOUBLE_EQ(tx(static_cast<double>(s) + 5.7), 0.0);  // the start bit
  EXPECT_DOUBLE_EQ(tx(static_cast<double>(s + 7500) + 5), 3.3);  // 0x55: bit 0 is 1
  EXPECT_DOUBLE_EQ(de(static_cast<double>(s)), 3.3);
  EXPECT_DOUBLE_EQ(ro(static_cast<double>(s) + 5), 3.3);  // the receiver is off while DE is up
  EXPECT_NEAR(ab(static_cast<double>(s) + 2000), -2.0, 1e-6);
}

TEST(Rs485Scope, CableTimesAndSamplingStep) {
  Rig g;
  Rs485Bus &b = g.bus();
  struct Case {
    int idx;
    double rise, trt, step;
  };
  for (Case c : {Case{0, 1.445, 7.2, 1.0}, Case{1, 1.94, 72.0, 1.0}, Case{2, 73.44, 864.0, 12.24}}) {
    g.cfg().mbCableIdx = c.idx;
    EXPECT_NEAR(b.rise(), c.rise, 0.01) << c.idx;
    EXPECT_NEAR(b.trt(), c.trt, 1e-9) << c.idx;
    EXPECT_NEAR(b.stepT(), c.step, 0.01) << c.idx;
  }
}

// 1200 m without terminators: an edge rings with twice the round trip (24 µs); with
// terminators it is a plain exponential of about 1 µs.
TEST(Rs485Scope, LongCableRingsWithoutTerminators) {
  Rig g;
  g.cfg().mbCableIdx = 2;
  g.cfg().mbBaudIdx = 2;
  g.cfg().mbTerm = false;
  g.wait(1000);
  const int64_t t0 = g.board.time;
  g.de(true);  // the master's driver takes the idle bus from 0.9 V to +2 V
  g.wait(72 * 60);
  Rs485Bus &b = g.bus();
  auto ab = b.nodeSignal(g.board, 200);
  ASSERT_TRUE(ab);
  EXPECT_NEAR(ab(static_cast<double>(t0)), 0.9, 1e-9);
  std::vector<double> crossings;
  double prev = ab(static_cast<double>(t0) + 200) - 2.0;
  for (int x = 201; x < 72 * 60; ++x) {
    double v = ab(static_cast<double>(t0 + x)) - 2.0;
    if ((v > 0) != (prev > 0)) crossings.push_back(x);
    prev = v;
  }
  ASSERT_GE(crossings.size(), 4u);
  for (size_t i = 1; i < crossings.size(); ++i)
    EXPECT_NEAR((crossings[i] - crossings[i - 1]) * 2 / 72.0, 24.0, 1.0);  // the period in µs

  g.cfg().mbTerm = true;
  double last = -10;
  for (int x = 0; x < 72 * 10; ++x) {
    double v = ab(static_cast<double>(t0 + x));
    EXPECT_GE(v, last - 1e-12);
    last = v;
  }
  EXPECT_NEAR(ab(static_cast<double>(t0) + 73.44), 2.0 - 1.75 / std::exp(1.0), 1e-3);
  EXPECT_NEAR(ab(static_cast<double>(t0) + 720), 2.0, 1e-3);
}

// USART2's IDLE rises a whole frame after the first stop bit of the answer's last character on
// RO, not before, and a master in 8E1 is told the sensors take 8N1.
TEST(Rs485Bus, IdleAfterTheAnswerAndAFormatTheSensorsCannotTake) {
  Rig g;
  g.request(kRead);
  g.wait(10 * kMs);
  Rs485Bus &b = g.bus();
  ASSERT_EQ(b.slaveFrames.size(), kAnswer.size());
  const int64_t idle = b.slaveFrames.back().start + 20 * 7500;
  g.wait(idle - 1 - g.board.time);
  EXPECT_EQ(g.r(kSr) & 0x10u, 0u);
  g.board.advanceTo(idle);
  EXPECT_EQ(g.r(kSr) & 0x10u, 0x10u);
  (void)g.r(kDr);
  g.wait(5 * kMs);
  EXPECT_EQ(g.r(kSr) & 0x10u, 0u);
  EXPECT_EQ(g.received, kAnswer);
  EXPECT_FALSE(g.hinted("USART2-format"));

  Rig p;
  p.w(kCr1, 0x2000 | 0x08 | 0x04 | 0x1000 | 0x400);  // M and PCE: 8E1
  p.request(kRead);
  p.wait(30 * kMs);
  EXPECT_TRUE(p.hinted("USART2-format"));
  EXPECT_EQ(p.bus().answers, 0);
}
