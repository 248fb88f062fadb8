#include <gtest/gtest.h>

#include "board/periph_can.h"
#include "board/scope.h"
#include "helpers.h"

using namespace spican_test;

namespace {

constexpr uint32_t MCR = kCan, MSR = kCan + 4, TSR = kCan + 8, RF0R = kCan + 0x0C, IER = kCan + 0x14,
                   ESR = kCan + 0x18, BTR = kCan + 0x1C, FMR = kCan + 0x200, FM1R = kCan + 0x204,
                   FS1R = kCan + 0x20C, FA1R = kCan + 0x21C;
constexpr uint32_t TIR0 = kCan + 0x180, TDTR0 = kCan + 0x184, TDLR0 = kCan + 0x188;
constexpr uint32_t RIR0 = kCan + 0x1B0, RDTR0 = kCan + 0x1B4, RDLR0 = kCan + 0x1B8;
uint32_t bankR1(int n) { return kCan + 0x240 + 8 * n; }

struct CanRig : Rig {
  CanPeriph &can;
  explicit CanRig(Stand s = Stand::can) : Rig(s), can(*dynamic_cast<CanPeriph *>(board.periph(Periph::can))) {
    w(kRccApb2, 0x1D);
    w(kRccApb1, 1u << 25);
  }
  void pins(uint32_t tx = 0xB, uint32_t rx = 0x4) { w(kGpioaCrh, (rx << 12) | (tx << 16)); }
  // Timing under INRQ, an accept-all bank 0, then normal mode.
  void start(uint32_t btr = 0x001C0000, uint32_t mcrExtra = 0) {
    pins();
    w(MCR, 1);
    w(BTR, btr);
    w(FS1R, 1);
    w(bankR1(0), 0);
    w(bankR1(0) + 4, 0);
    w(FA1R, 1);
    w(FMR, 0);
    w(MCR, mcrExtra);
  }
  void send(uint32_t tir, int dlc = 0, uint32_t data = 0) {
    w(TDTR0, static_cast<uint32_t>(dlc));
    w(TDLR0, data);
    w(TIR0, tir | 1);
  }
  void run(int64_t t) {
    while (board.time < t) at(std::min(t, board.time + 72'000));
  }
};

std::vector<int> bitsOf(const char *bytes) {
  std::vector<int> b;
  for (const char *p = bytes; *p; ++p)
    for (int i = 7; i >= 0; --i) b.push_back((*p >> i) & 1);
  return b;
}

}  // namespace

TEST(CanBits, StreamsAndCrc) {
  EXPECT_EQ(canCrc15(bitsOf("123456789")), 0x059Eu);  // the catalogue check value of CRC-15/CAN
  struct Case { CanFrame f; size_t raw, wire; } cases[] = {
      {CanPeriph::sensorFrame(0), 50, 63},
      {CanFrame{}, 34, 50},
      {CanFrame{0x120, false, true, 0, {}}, 34, 47},
  };
  for (auto &c : cases) {
    EXPECT_EQ(canRawBits(c.f).size(), c.raw) << c.f.id;
    EXPECT_EQ(canWireBits(c.f).size(), c.wire) << c.f.id;
  }
  auto zero = canRawBits(CanFrame{});
  EXPECT_EQ(std::count(zero.begin(), zero.end(), 1), 0);  // CRC of all zeros is 0
  EXPECT_EQ(CanPeriph::sensorFrame(0).data[0], 0xEB);
  CanFrame ext{0x1ABCDE0, true, false, 8, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(canRawBits(ext).size(), 1u + 11 + 2 + 18 + 3 + 4 + 64 + 15);
}

TEST(CanRegs, ResetModesAndTiming) {
  CanRig c;
  EXPECT_EQ(c.r(MSR), 0x00000C02u);
  c.w(BTR, 0x001C0000);
  EXPECT_TRUE(c.hinted("can-btr"));
  EXPECT_EQ(c.r(BTR), 0x01230000u);
  EXPECT_DOUBLE_EQ(c.can.bitrate(), 1'000'000.0);
  c.w(MCR, 1);
  EXPECT_EQ(c.r(MSR), 0x00000C01u);
  struct Case { int mhz; uint32_t btr; double rate; bool ok; } cases[] = {
      {8, 0x001C0000, 500'000, true}, {8, 0x001C0001, 250'000, false}, {72, 0x001C0003, 562'500, false},
      {8, 0x002C0000, 8e6 / 17, false}};
  for (auto k : cases) {
    c.board.clockMhz = k.mhz;
    c.w(BTR, k.btr);
    EXPECT_DOUBLE_EQ(c.can.bitrate(), k.rate);
    EXPECT_EQ(c.can.rateOk(), k.ok);
  }
  c.w(MCR, 1u << 15);  // RESET
  EXPECT_EQ(c.r(MCR), 0x00010002u);
}

TEST(CanRegs, MailboxesAndFilterPermissions) {
  CanRig c;
  c.send(0x123u << 21);
  EXPECT_TRUE(c.hinted("can-init"));
  EXPECT_NE(c.hintEn("can-init").find("asleep"), std::string::npos);
  EXPECT_EQ(c.r(TSR) & (1u << 26), 0u);
  c.w(TDLR0, 0x77);
  EXPECT_TRUE(c.hinted("can-busy"));
  EXPECT_EQ(c.r(TDLR0), 0u);
  c.w(TSR, 1u << 7);  // abort
  EXPECT_EQ(c.r(TSR) & ((1u << 26) | 1u), (1u << 26) | 1u);
  // Filters: FINIT is set after reset; an inactive bank is writable also without it.
  c.w(bankR1(2), 0x1234);
  EXPECT_EQ(c.r(bankR1(2)), 0x1234u);
  c.w(FA1R, 1u << 2);
  c.w(FMR, 0);
  c.w(bankR1(2), 0x5678);
  EXPECT_EQ(c.r(bankR1(2)), 0x1234u);
  c.w(FS1R, 3);
  EXPECT_EQ(c.r(FS1R), 0u);
  EXPECT_TRUE(c.hinted("can-finit"));
}

TEST(CanRegs, FilterMatchIndexes) {
  CanRig c;
  CanFrame f{0x120, false, false, 2, {}};
  // Banks 0 and 1 as accept-all 32-bit masks on FIFO 0; bank 0 inactive.
  c.w(FS1R, 3);
  c.w(FA1R, 2);
  auto m = c.can.match(f);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, std::make_pair(0, 1));
  // Bank 0 in 16-bit list mode (four numbers), bank 1 a 32-bit mask: index 4.
  c.w(FS1R, 2);
  c.w(FM1R, 1);
  c.w(bankR1(0), 0x11111111);
  c.w(bankR1(0) + 4, 0x22222222);
  c.w(FA1R, 3);
  m = c.can.match(f);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->second, 4);
  // A 16-bit list entry that holds the frame's image still loses to the 32-bit bank.
  c.w(bankR1(0) + 4, (0x120u << 5) << 16 | 0x2222);
  m = c.can.match(f);
  EXPECT_EQ(m->second, 4);
  // Alone it wins with its own number.
  c.w(FA1R, 1);
  m = c.can.match(f);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->second, 3);
  // 32-bit list: the second register gives counter + 1; FIFO 1 counts apart.
  c.w(FM1R, 4);
  c.w(FS1R, 4);
  c.w(0x40006414 + 0x200, 4);  // FFA1R: bank 2 on FIFO 1
  c.w(bankR1(2), 0x555u << 21);
  c.w(bankR1(2) + 4, 0x120u << 21);
  c.w(FA1R, 4);
  m = c.can.match(f);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, std::make_pair(1, 1));
  c.w(FA1R, 0);
  EXPECT_FALSE(c.can.match(f));
}

TEST(CanRegs, FifoOverrunLockAndRelease) {
  for (bool lock : {false, true}) {
    CanRig c;
    c.start(0x001C0000, lock ? (1u << 3) : 0u);
    c.w(IER, 2 | 1);
    for (int i = 1; i <= 4; ++i) c.can.receive(CanFrame{static_cast<uint32_t>(i), false, false, 1, {uint8_t(i)}}, 144 * i);
    EXPECT_EQ(c.r(RF0R), 3u | 8u | 16u);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i) {
      ids.push_back(c.r(RIR0) >> 21);
      c.w(RF0R, 32);
    }
    EXPECT_EQ(ids, lock ? (std::vector<uint32_t>{1, 2, 3}) : (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_EQ(c.r(RF0R), 16u);  // empty, FOVR kept
    c.w(RF0R, 32);              // RFOM on an empty FIFO changes nothing
    EXPECT_EQ(c.r(RF0R), 16u);
    c.w(RF0R, 16);
    EXPECT_EQ(c.r(RF0R), 0u);
  }
  CanRig c;
  c.start();
  c.can.receive(CanPeriph::sensorFrame(0), 144 * 1000);
  EXPECT_EQ(c.r(RDTR0), (1000u << 16) | 2u);
  EXPECT_EQ(c.r(RDLR0), 0xEBu);
  c.w(IER, 3);
  c.can.tsr |= 1;  // RQCP0
  IrqList l;
  c.can.irqs(l);
  ASSERT_EQ(l.n, 2);
  EXPECT_EQ(l.v[0], 20);
  EXPECT_EQ(l.v[1], 19);
}

TEST(CanBus, SensorScheduleArbitrationAndAnswer) {
  CanRig c;
  c.start();
  c.run(3'600'000 + 9'071);
  EXPECT_TRUE(c.can.log.empty());
  c.run(3'600'000 + 9'072);  // (16 + 47) × 144
  ASSERT_EQ(c.can.log.size(), 1u);
  EXPECT_TRUE(c.can.log[0].ok);
  EXPECT_EQ(c.can.log[0].source, CanSource::sensor);
  EXPECT_EQ(c.r(RF0R) & 3, 1u);
  // A remote request 0x120 is answered at once after it.
  c.send((0x120u << 21) | 2);
  int64_t t0 = c.board.time;
  c.run(t0 + 47 * 144 + 63 * 144);
  ASSERT_EQ(c.can.log.size(), 3u);
  EXPECT_EQ(c.can.log[1].source, CanSource::mcu);
  EXPECT_EQ(c.can.log[1].time, t0 + 47 * 144);
  EXPECT_EQ(c.can.log[2].source, CanSource::sensor);
  EXPECT_EQ(c.can.log[2].time, t0 + 47 * 144 + 63 * 144);
  EXPECT_EQ(c.r(TSR) & 3, 3u);  // RQCP0, TXOK0
  // Both due at the periodic tick: the lower identifier goes first.
  for (uint32_t id : {0x100u, 0x200u}) {
    CanRig k;
    k.start();
    k.run(3'600'000 - 10);
    k.send(id << 21);
    k.can.reqAt[0] = 3'600'000;
    k.run(3'600'000 + 20'000);
    ASSERT_GE(k.can.log.size(), 2u);
    EXPECT_EQ(k.can.log[0].source, id < 0x120 ? CanSource::mcu : CanSource::sensor) << id;
  }
}

TEST(CanBus, WrongRateBusOffAndRecovery) {
  CanRig c;
  c.start(0x01230000, 1u << 6);  // the reset timing (1 Mbit/s at 8 MHz), ABOM
  c.send(0x123u << 21);
  int64_t off = -1;
  for (int i = 0; i < 2000 && off < 0; ++i) {
    c.at(c.board.time + 500);
    if (c.can.busOff) off = c.can.busOffAt;
  }
  ASSERT_GE(off, 0);
  int mcuFails = 0;
  for (auto &e : c.can.log) mcuFails += e.source == CanSource::mcu && !e.ok;
  EXPECT_EQ(mcuFails, 32);
  EXPECT_TRUE(c.hinted("can-rate"));
  EXPECT_TRUE(c.hinted("can-busoff"));
  EXPECT_EQ(c.r(ESR) & 4, 4u);
  c.at(off + CanPeriph::kBusOffRecovery - 1);
  EXPECT_TRUE(c.can.busOff);
  c.at(off + CanPeriph::kBusOffRecovery);
  EXPECT_FALSE(c.can.busOff);
  EXPECT_EQ(c.can.tec, 0);
}

TEST(CanBus, TxPinPlainOutputStopsAt128) {
  for (bool nart : {false, true}) {
    CanRig c;
    c.start(0x001C0000, nart ? (1u << 4) : 0u);
    c.pins(0x2);
    c.send(0x123u << 21);
    c.run(c.board.time + 20 * 72'000);
    EXPECT_EQ(c.can.tec, nart ? 8 : 128);
    EXPECT_FALSE(c.can.busOff);
    EXPECT_TRUE(c.hinted("can-pins"));
    EXPECT_EQ((c.r(TSR) >> 26) & 1, nart ? 1u : 0u);
    EXPECT_EQ(c.r(TSR) & 8, 8u);  // TERR0
  }
}

TEST(CanBus, SilentModeAndScopeStand) {
  CanRig c;
  c.start(0x801C0000);  // SILM
  c.send(0x121u << 21);
  c.run(c.board.time + 200 * 72);
  EXPECT_EQ(c.r(TSR) & 3, 3u);
  for (auto &e : c.can.log) EXPECT_EQ(e.source, CanSource::sensor);
  EXPECT_TRUE(c.can.sensorQueue.empty());

  CanRig s(Stand::scope);
  s.board.enableCapture();
  s.start(0x00010000);  // any rate works on the scope stand
  s.send(0x121u << 21, 1, 0x5A);
  s.run(s.board.time + 72'000);
  ASSERT_EQ(s.can.log.size(), 1u);
  EXPECT_TRUE(s.can.log[0].ok);
  EXPECT_TRUE(s.can.sensorQueue.empty());  // no sensor on the scope stand to answer
  EXPECT_GT(s.board.capture->logs[12].size(), 10u);  // the frame drawn on PA12
}

// The scope stand's bus carries only this node: RX (PA11) reads the bits TX puts on it,
// in IDR, in the pin log and on a scope channel.
TEST(CanBus, ScopeStandRxReadsItsOwnFrame) {
  CanRig s(Stand::scope);
  s.board.enableCapture();
  s.start(0x00010000);
  s.run(1000);  // a program's set-up takes its time
  s.send(0x121u << 21, 1, 0x5A);
  s.run(s.board.time + 72'000);
  ASSERT_EQ(s.can.log.size(), 1u);
  s.board.syncCapture();
  const EdgeLog &tx = s.board.capture->logs[12], &rx = s.board.capture->logs[11];
  ASSERT_GT(tx.size(), 10u);
  EXPECT_GT(rx.changes(), 10);
  // From the frame's start of frame (TX's first dominant bit after its idle high).
  size_t sof = 1;
  while (sof < tx.size() && !(tx.levels[sof - 1] && !tx.levels[sof])) ++sof;
  ASSERT_LT(sof, tx.size());
  EXPECT_TRUE(rx.levelAt(static_cast<double>(tx.times[sof] - 1)));
  for (int64_t t = tx.times[sof]; t < s.board.time; t += 7)
    ASSERT_EQ(rx.levelAt(static_cast<double>(t)), tx.levelAt(static_cast<double>(t))) << t;
  Scope sc;
  sc.channels[0].on = true;
  sc.channels[0].probe = 11;
  auto src = sc.source(s.board, 0);
  ASSERT_TRUE(src);
  EXPECT_EQ(static_cast<int64_t>(src->crossings(0, static_cast<double>(s.board.time + 72), 1.65).size()),
            rx.changes());
  // A program polling IDR during the next frame reads the same bits.
  s.send(0x121u << 21, 1, 0xA5);
  int lows = 0;
  for (int64_t end = s.board.time + 20'000; s.board.time < end;) {
    s.at(s.board.time + 50);
    const bool pa11 = (s.r(0x40010808) >> 11) & 1;
    EXPECT_EQ(pa11, s.board.capture->logs[12].levelAt(static_cast<double>(s.board.time))) << s.board.time;
    lows += !pa11;
  }
  EXPECT_GT(lows, 10);
}

TEST(CanBus, LogKeepsItsCap) {
  CanRig c;  // the controller stays asleep: sensor frames are logged, nothing else
  c.run(CanPeriph::kSensorFirst + 300 * CanPeriph::kSensorPeriod + 10'000);
  ASSERT_EQ(c.can.log.size(), 201u);
  // The oldest kept is the 101st frame: sent at 50 ms + 100 × 100 ms.
  EXPECT_EQ(c.can.log.front().time, CanPeriph::kSensorFirst + 100 * CanPeriph::kSensorPeriod + 63 * 144);
  EXPECT_EQ(CanPeriph::temp10(0), 235);
  EXPECT_EQ(CanPeriph::temp10(5 * 72'000'000LL), 255);
}

TEST(CanRegs, ReceptionRefusedWithItsHint) {
  struct Case { const char *what; uint32_t rx; bool finit; uint32_t fa1r; const char *hint; } cases[] = {
      {"rx pin an output", 0x2, false, 1, "can-rx"},
      {"filters in init", 0x4, true, 1, "can-filter-init"},
      {"no bank active", 0x4, false, 0, "can-nofilter"},
      {"accepted", 0x4, false, 1, nullptr},
  };
  for (auto &k : cases) {
    CanRig c;
    c.start();
    c.pins(0xB, k.rx);
    c.w(FMR, k.finit ? 1 : 0);
    c.w(FA1R, k.fa1r);
    c.can.receive(CanPeriph::sensorFrame(0), 1000);
    EXPECT_EQ(c.r(RF0R) & 3, k.hint ? 0u : 1u) << k.what;
    if (k.hint) {
      EXPECT_TRUE(c.hinted(k.hint)) << k.what;
    }
  }
}

TEST(CanBus, LoopBackReceivesOwnFrame) {
  CanRig c;
  c.start(0x401C0000);  // LBKM at 500 kbit/s
  c.send(0x321u << 21, 1, 0x99);
  c.run(c.board.time + 100 * 144);
  ASSERT_EQ(c.r(RF0R) & 3, 1u);
  EXPECT_EQ(c.r(RIR0) >> 21, 0x321u);
  EXPECT_EQ(c.r(RDLR0), 0x99u);
}

// Several banks accepting a frame: a 32-bit filter beats a 16-bit one, a list beats a
// mask, then the lower bank; the winner's FIFO takes the frame.
TEST(CanRegs, FilterPriority) {
  constexpr uint32_t FFA1R = kCan + 0x214;
  constexpr uint32_t list32 = 0x120u << 21, exact16 = (0x7FFu << 5) << 16 | (0x120u << 5);
  struct Case {
    const char *what;
    uint32_t fs1r, fm1r, ffa1r;
    uint32_t r[4];  // bank 0 R1, R2, bank 1 R1, R2
    int fifo120, fmi120, fifo121;
  } cases[] = {
      {"32-bit list on FIFO 1 over a 32-bit accept-all", 3, 2, 2, {0, 0, list32, list32}, 1, 0, 0},
      {"32-bit list on FIFO 1 over a 16-bit accept-all", 2, 2, 2, {0, 0, list32, list32}, 1, 0, 0},
      {"32-bit mask on FIFO 1 over a 16-bit accept-all", 2, 0, 2, {0, 0, list32, 0xFFE00000}, 1, 0, 0},
      {"16-bit list on FIFO 1 over a 16-bit accept-all", 0, 2, 2, {0, 0, 0x120u << 5, 0x120u << 5}, 1, 0, 0},
      {"16-bit exact mask after a 16-bit accept-all: the lower bank", 0, 0, 2, {0, 0, exact16, exact16}, 0, 0, 0},
      {"two 32-bit accept-alls: the lower bank, on FIFO 1", 3, 0, 1, {0, 0, 0, 0}, 1, 0, 1},
      {"a 32-bit list on FIFO 0 wins over a lower 32-bit mask", 3, 2, 0, {0, 0, list32, list32}, 0, 1, 0},
  };
  for (const Case &k : cases) {
    CanRig c;
    c.w(FS1R, k.fs1r);
    c.w(FM1R, k.fm1r);
    c.w(FFA1R, k.ffa1r);
    for (int j = 0; j < 4; ++j) c.w(bankR1(j / 2) + 4 * (j % 2), k.r[j]);
    c.w(FA1R, 3);
    auto m = c.can.match(CanFrame{0x120, false, false, 2, {}});
    ASSERT_TRUE(m) << k.what;
    EXPECT_EQ(*m, std::make_pair(k.fifo120, k.fmi120)) << k.what;
    m = c.can.match(CanFrame{0x121, false, false, 2, {}});
    ASSERT_TRUE(m) << k.what;
    EXPECT_EQ(m->first, k.fifo121) << k.what;
  }
  // On the bus: everything to FIFO 0, the sensor's 0x120 to FIFO 1.
  CanRig c;
  c.start();
  c.w(FMR, 1);
  c.w(FS1R, 3);
  c.w(FM1R, 2);
  c.w(FFA1R, 2);
  c.w(bankR1(1), list32);
  c.w(bankR1(1) + 4, list32);
  c.w(FA1R, 3);
  c.w(FMR, 0);
  c.run(CanPeriph::kSensorFirst + 10'000);
  EXPECT_EQ(c.r(RF0R) & 3, 0u);
  EXPECT_EQ(c.r(kCan + 0x10) & 3, 1u);
  EXPECT_EQ(c.r(kCan + 0x1C0) >> 21, 0x120u);  // RI1R
}

// Loop-back feeds TX back to RX inside the chip: the controller hears only itself, needs
// no ACK and no pins, and never reads the bus; its frame shows on the bus only without
// SILM, through an alternate-function TX pin, and the sensor reads it only at the bus rate.
TEST(CanBus, LoopBackHearsOnlyItself) {
  struct Case {
    const char *what;
    uint32_t btr, tx, rx;
    int logged;  // the frame in the bus log: -1 not there, 0 there but unreadable, 1 read
  } cases[] = {
      {"loop-back", 0x401C0000, 0xB, 0x4, 1},
      {"loop-back, RX an output", 0x401C0000, 0xB, 0x2, 1},
      {"loop-back, TX a plain output", 0x401C0000, 0x2, 0x4, -1},
      {"loop-back at 1 Mbit/s", 0x40230000, 0xB, 0x4, 0},
      {"silent loop-back, pins at reset", 0xC01C0000, 0x4, 0x4, -1},
      {"silent loop-back at 1 Mbit/s", 0xC0230000, 0xB, 0x4, -1},
  };
  for (const Case &k : cases) {
    CanRig c;
    c.start(k.btr);
    c.pins(k.tx, k.rx);
    c.run(CanPeriph::kSensorFirst + 10'000);  // the sensor's first frame went by
    c.send(0x121u << 21, 1, 0x99);
    c.run(c.board.time + 200 * 144);
    EXPECT_EQ(c.r(TSR) & 0xF, 3u) << k.what;  // RQCP0 and TXOK0, no TERR0
    EXPECT_EQ(c.r(ESR), 0u) << k.what;        // no TEC, REC or LEC
    EXPECT_FALSE(c.hinted("can-pins") || c.hinted("can-rx") || c.hinted("can-rate")) << k.what;
    ASSERT_EQ(c.r(RF0R) & 3, 1u) << k.what;  // its own frame, not the sensor's
    EXPECT_EQ(c.r(RIR0) >> 21, 0x121u) << k.what;
    EXPECT_EQ(c.r(RDLR0), 0x99u) << k.what;
    int mcu = 0, bad = 0;
    for (const CanLogEntry &e : c.can.log) {
      if (e.source == CanSource::mcu) ++mcu;
      else bad += !e.ok;
    }
    EXPECT_EQ(bad, 0) << k.what;
    EXPECT_EQ(mcu, k.logged >= 0 ? 1 : 0) << k.what;
    if (k.logged >= 0) {
      EXPECT_EQ(c.can.log.back().source, k.logged ? CanSource::sensor : CanSource::mcu) << k.what;
    }
  }
}

TEST(CanBus, ClearedPortClockIsNamed) {
  CanRig c;
  c.start();
  c.w(kRccApb2, 1);  // AFIO only: port A's clock cleared, CRH still holds 0xB for PA12
  c.send(0x123u << 21);
  c.run(c.board.time + 72'000);
  EXPECT_EQ(c.can.lec, 3);
  EXPECT_NE(c.hintEn("can-pins").find("port A has no clock"), std::string::npos) << c.hintEn("can-pins");
  EXPECT_EQ(c.hintEn("can-pins").find("alternate-function"), std::string::npos);
}
