/*
 * Models a motion sensor in 1 ms steps (72,000 ticks) and serves its registers over I2C. When the
 * chip is addressed, the bench first catches up to that moment, then its data is copied to a
 * snapshot, so a transfer's data registers come from one sample even if the bench steps on
 * meanwhile. Each step moves the tilt and the filtered noise; when a sample is due, its values go
 * into the data bytes and the chip is told, which feeds the interrupt flag and the FIFO. Control
 * also runs the other way: registers the program writes set the filter, the sample period, the
 * ranges and sleep for later steps.
 */
#include "lab/mpu6050.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "board/board.h"
#include "board/periph_i2c.h"
#include "lab/lab4_models.h"

namespace sandbox {

namespace {

constexpr std::array<double, 8> kCornerHz{260, 184, 94, 44, 21, 10, 5, 260};
// Counts per g, picked by bits 3 and 4 of the range register: 16384 spans ±2 g in 16 bits, and
// each further entry doubles the span.
constexpr std::array<double, 4> kAccelLsb{16384, 8192, 4096, 2048};
constexpr std::array<double, 4> kGyroLsb{131, 65.5, 32.8, 16.4};
constexpr std::array<double, 3> kVibG{0, 0.03, 0.12};
constexpr std::array<double, 3> kGyroOffset{1.3, -0.9, 0.7};
constexpr int kTempRaw = -3920;  // 25 °C by TEMP_OUT / 340 + 36.53

// Rounds in 64 bits and then limits, so an overload sticks at the end of the range instead of
// wrapping: 2.5 g at 16384 counts per g is 40960 and reads 32767.
int clamp16(double v) { return static_cast<int>(std::clamp<int64_t>(std::llround(v), -32768, 32767)); }

}  // namespace

// ---- The chip ----

Mpu6050::Mpu6050(Mpu6050Bench &b) : bench(b) {}

// The FIFO bytes may stay as they are, because a zero count puts them out of reach. The −1 values
// mean that no register or sample has been read yet.
void Mpu6050::powerOn() {
  regs.fill(0);
  regs[kPwrMgmt1] = 0x40;
  regPointer = 0;
  snapshot.fill(0);
  snapSample = -1;
  firstReg = lastReg = -1;
  lastSample = -1;
  dataReads = tornReads = 0;
  sleepHinted = resetSleep = false;
  fifoHead = fifoCount = 0;
  fifoLast = 0;
}

// The order matters: the bench must advance before the copy, or the transfer would return data
// from before its own start. The register pointer is kept, so a read goes on from the address set
// by an earlier write.
bool Mpu6050::ackAddress(double t) {
  bench.advance(static_cast<int64_t>(std::floor(t)));
  snapshot = bench.data;
  snapSample = bench.sampleNo;
  firstReg = -1;
  return true;
}

void Mpu6050::write(int byte, bool first) {
  if (first) {
    regPointer = byte & 0x7F;
    return;
  }
  // The pointer moves on even when writeReg ignores the byte, so later bytes of a burst still land
  // in their own registers.
  writeReg(regPointer, byte);
  regPointer = (regPointer + 1) % 128;
}

void Mpu6050::writeReg(int reg, int value) {
  if ((reg >= kDataFirst && reg <= kDataLast) || reg == kWhoAmI) return;
  if (reg == kPwrMgmt1 && (value & 0x80)) {
    regs.fill(0);
    regs[kPwrMgmt1] = 0x40;
    // A device reset clears the bench's data but not the snapshot, which follows at the next
    // address. Sample numbers run on, and sleepHinted is cleared so that the sleep hint can be
    // given again.
    bench.data.fill(0);
    fifoHead = fifoCount = 0;
    resetSleep = true;
    sleepHinted = false;
    return;
  }
  if (reg == kPwrMgmt1) resetSleep = false;  // asleep or awake, now by the program's own write
  if (reg == kUserCtrl) {
    if (value & 0x04) fifoHead = fifoCount = 0;  // FIFO_RESET
    value &= ~0x07;                              // the reset bits clear themselves
  }
  if (reg == kIntStatus || reg == kFifoCountH || reg == kFifoCountL) return;  // read-only
  if (reg == kFifoRw) return;  // the FIFO is filled by the sensors only
  regs[static_cast<size_t>(reg)] = reg == kPwrMgmt1 ? value & 0x7F : value & 0xFF;
}

void Mpu6050::sampled(const std::array<int, 14> &d) {
  // The flag is latched only while its interrupt is enabled; polling the status register with the
  // enable bit clear shows no new data.
  if (regs[kIntEnable] & kDataRdy) regs[kIntStatus] |= kDataRdy;
  if (!(regs[kUserCtrl] & 0x40)) return;  // FIFO_EN of USER_CTRL
  const int sel = regs[kFifoEn];
  // In register order: the accelerometer, the temperature, then each gyroscope axis.
  const std::array<std::pair<int, int>, 5> parts{{{0x08, 0}, {0x80, 6}, {0x40, 8}, {0x20, 10}, {0x10, 12}}};
  // With 0x78 selected, a sample adds 6 + 2 + 2 + 2 = 12 bytes. 85 samples fill 1020 of the 1024
  // bytes, so the 86th pushes out 8 bytes and the oldest byte left is no longer the start of a
  // sample.
  for (const auto &[bit, first] : parts) {
    if (!(sel & bit)) continue;
    const int n = bit == 0x08 ? 6 : 2;
    for (int i = 0; i < n; ++i) {
      if (fifoCount == kFifoSize) {  // full: the oldest byte goes
        fifoHead = (fifoHead + 1) % kFifoSize;
        --fifoCount;
        if (regs[kIntEnable] & kFifoOflow) regs[kIntStatus] |= kFifoOflow;
      }
      fifo[(fifoHead + fifoCount) % kFifoSize] = static_cast<uint8_t>(d[static_cast<size_t>(first + i)]);
      ++fifoCount;
    }
  }
}

int Mpu6050::read() {
  const int a = regPointer;
  int v = 0;
  if (a == kFifoRw) {
    // A burst read of FIFO_R_W goes on reading the FIFO; an empty one repeats its last byte.
    if (fifoCount) {
      fifoLast = fifo[fifoHead];
      fifoHead = (fifoHead + 1) % kFifoSize;
      --fifoCount;
    }
    // Returns before the pointer increment below, which keeps a burst on this register.
    return fifoLast;
  }
  if (a == kFifoCountH || a == kFifoCountL) {
    // The count is live, not part of the snapshot: 300 bytes read as 1 and then 44.
    v = a == kFifoCountH ? static_cast<int>(fifoCount >> 8) : static_cast<int>(fifoCount & 0xFF);
  } else if (a < kDataFirst || a > kDataLast) {
    // The value is taken before the flags are cleared, so the read that clears them still returns
    // them.
    v = a == kWhoAmI ? 0x68 : regs[static_cast<size_t>(a)];
    // INT_STATUS clears on its read, or on any read with INT_RD_CLEAR.
    if (a == kIntStatus || (regs[kIntPinCfg] & 0x10)) regs[kIntStatus] = 0;
  } else {
    if (regs[kIntPinCfg] & 0x10) regs[kIntStatus] = 0;
    v = snapshot[static_cast<size_t>(a - kDataFirst)];
    if (firstReg == -1) {
      // Only the first data byte of a transfer can be torn, since the rest share its snapshot.
      // High bytes sit at odd addresses. If 59 was read from 0x00FF and 60 is then read from
      // 0x0100, the program puts together 0x0000; the high bytes 0 and 1 differ, so it counts. A
      // change in the low byte alone does not.
      firstReg = a;
      ++dataReads;
      // A low byte read in another transfer than its high byte, from a newer sample.
      if (a % 2 == 0 && a == lastReg + 1 && lastSample != snapSample &&
          bench.hiOf(a - 60, lastSample) != snapshot[static_cast<size_t>(a - 60)])
        ++tornReads;
    }
    // Kept across transfers, so that the next one can tell whether it continues this register and
    // from which sample.
    lastReg = a;
    lastSample = snapSample;
    if (asleep() && !sleepHinted) {
      sleepHinted = true;
      // With no sample taken since power-up it reads zeros; put back to sleep, the last sample.
      if (resetSleep)
        bench.board.hint("mpu-sleep",
                         "MPU6050 спит: DEVICE_RESET (бит 7 PWR_MGMT_1, 0x6B) сбросил все регистры, и после сброса "
                         "чип, как при включении, спит (PWR_MGMT_1 = 0x40) — данные обнулены и не обновляются, "
                         "читаются нули. После сброса подождите 100 мс и запишите 0x00 в 0x6B (99.3)",
                         "The MPU6050 is asleep: DEVICE_RESET (bit 7 of PWR_MGMT_1, 0x6B) reset every register, and "
                         "after the reset the chip sleeps as at power-up (PWR_MGMT_1 = 0x40) — the data is cleared and "
                         "no longer updates, zeros are read. After the reset wait 100 ms and write 0x00 to 0x6B (99.3)");
      else if (bench.sampleNo == 0)
        bench.board.hint("mpu-sleep",
                         "MPU6050 спит: после включения PWR_MGMT_1 (0x6B) = 0x40, бит SLEEP — данные не обновляются, "
                         "читаются нули. Разбудить: записать 0x00 в 0x6B (99.3)",
                         "The MPU6050 is asleep: after power-up PWR_MGMT_1 (0x6B) = 0x40, the SLEEP bit — the data never "
                         "updates and reads as zeros. Wake it: write 0x00 to 0x6B (99.3)");
      else
        bench.board.hint("mpu-sleep",
                         "MPU6050 спит: программа сама снова поставила бит SLEEP (бит 6 PWR_MGMT_1, 0x6B) — данные не "
                         "обновляются, читается последний замер до сна. Не пишите 1 в бит 6 регистра 0x6B; разбудить: "
                         "записать 0x00 в 0x6B (99.3)",
                         "The MPU6050 is asleep: the program set the SLEEP bit again itself (bit 6 of PWR_MGMT_1, 0x6B) — "
                         "the data no longer updates, and the last sample before the sleep is read. Do not write 1 to bit "
                         "6 of 0x6B; wake it: write 0x00 to 0x6B (99.3)");
    }
  }
  regPointer = (regPointer + 1) % 128;
  return v;
}

// ---- The bench ----

Mpu6050Bench::Mpu6050Bench(Board &b) : board(b), dev(std::make_unique<Mpu6050>(*this)) {
  reset();
  // Overrides the tilt reset() has just taken from the settings: a new bench starts level and
  // eases to them, while a later reset starts at them.
  roll = pitch = 0;
}

const Lab6Cfg &Mpu6050Bench::cfg() const { return labCfg(board).lab6; }

// The chip is the only slave of the stand's controller, whatever reset the controller saw.
void Mpu6050Bench::attach() {
  if (auto *i2c = dynamic_cast<I2cPeriph *>(board.periph(Periph::i2c))) {
    // Clearing first keeps repeated resets from listing the chip twice. The list gets a plain
    // pointer; dev keeps ownership.
    i2c->slaves.devices.clear();
    i2c->slaves.devices.push_back(dev.get());
  }
}

void Mpu6050Bench::reset() {
  attach();
  dev->powerOn();
  data.fill(0);
  sampleNo = 0;
  // Sample numbers restart at 0, so old entries must go or they could match new numbers.
  highBytes_.fill(Highs{});
  roll = cfg().roll;
  pitch = cfg().pitch;
  yaw = rollRate = pitchRate = 0;
  stepAt = 0;
  divCount = 0;
  rng = Rng(5);
  accNoise.fill(0);
  gyroNoise.fill(0);
}

// The divider counts from 1 ms with filter settings 1 to 6 and from 0.125 ms with 0 and 7. Setting
// 3 with divider 9 gives 10 ms; setting 0 with divider 0 gives 0.125, which rounds to 0 and is
// raised to one step.
int Mpu6050Bench::samplePeriodMs() const {
  const int dlpf = dev->regs[Mpu6050::kConfig] & 7;
  const double base = dlpf >= 1 && dlpf <= 6 ? 1.0 : 0.125;
  return std::max<int>(1, static_cast<int>(std::lround((dev->regs[Mpu6050::kSmplrtDiv] + 1) * base)));
}

// The result has length 1: level gives (0, 0, 1), and a pitch of 30° gives (−0.5, 0, 0.866).
std::array<double, 3> Mpu6050Bench::gravity(double r, double p) {
  const double rr = r * std::numbers::pi / 180, pr = p * std::numbers::pi / 180;
  return {-std::sin(pr), std::sin(rr) * std::cos(pr), std::cos(rr) * std::cos(pr)};
}

int Mpu6050Bench::hiOf(int offset, int64_t sample) const {
  if (sample < 0 || offset < 0 || offset > 13) return -1;
  const Highs &h = highBytes_[static_cast<size_t>(sample % 64)];
  // Sample 65 overwrites the slot of sample 1, so the stored number is checked. The −1 equals no
  // real byte, so a high byte that old counts as different.
  if (h.sample != sample) return -1;
  return h.hi[static_cast<size_t>(offset / 2)];
}

void Mpu6050Bench::advance(int64_t t) {
  while (t >= stepAt + kStepT) step();
}

void Mpu6050Bench::step() {
  stepAt += kStepT;
  const Lab6Cfg &c = cfg();
  const double a = 1 - std::exp(-0.004);  // a 250 ms time constant
  const double newRoll = roll + (c.roll - roll) * a;
  const double newPitch = pitch + (c.pitch - pitch) * a;
  // Rates need the old angles, so they come before the update. From 0° towards 10° the first step
  // moves 0.0399°, a rate of 39.9° per second.
  rollRate = (newRoll - roll) / 0.001;
  pitchRate = (newPitch - pitch) / 0.001;
  roll = newRoll;
  pitch = newPitch;
  yaw += c.yawRate * 0.001;
  const auto &regs = dev->regs;
  // The share of the gap a one-pole low-pass closes in 1 ms: about 0.81 at 260 Hz and 0.03 at 5
  // Hz.
  const double b = 1 - std::exp(-2 * std::numbers::pi * kCornerHz[static_cast<size_t>(regs[Mpu6050::kConfig] & 7)] * 0.001);
  const double v = kVibG[static_cast<size_t>(std::clamp(c.vibIdx, 0, 2))];
  for (size_t i = 0; i < 3; ++i) {
    accNoise[i] += (rng.gauss() * (v + 0.004) * 2.2 - accNoise[i]) * b;
    gyroNoise[i] += (rng.gauss() * (v * 4 + 0.06) * 2.2 - gyroNoise[i]) * b;
  }
  // Sleep stops only the sampling; tilt and noise have already moved on, so the first sample after
  // waking shows the present tilt.
  if (dev->asleep()) return;
  if (++divCount < samplePeriodMs()) return;
  divCount = 0;
  const auto g = gravity(roll, pitch);
  const double aLsb = kAccelLsb[static_cast<size_t>((regs[Mpu6050::kAccelConfig] >> 3) & 3)];
  const double gLsb = kGyroLsb[static_cast<size_t>((regs[Mpu6050::kGyroConfig] >> 3) & 3)];
  const std::array<double, 3> rates{rollRate, pitchRate, c.yawRate};
  std::array<int, 7> vals{};
  for (size_t i = 0; i < 3; ++i) vals[i] = clamp16((g[i] + accNoise[i]) * aLsb);
  vals[3] = kTempRaw;
  // The fixed offset shows even at rest: 1.3 at 131 counts per degree per second is about 170
  // counts on the first axis.
  for (size_t i = 0; i < 3; ++i) vals[4 + i] = clamp16((rates[i] + kGyroOffset[i] + gyroNoise[i]) * gLsb);
  ++sampleNo;
  Highs &h = highBytes_[static_cast<size_t>(sampleNo % 64)];
  h.sample = sampleNo;
  for (size_t i = 0; i < 7; ++i) {
    // Two's complement, high byte first: the temperature −3920 becomes 0xF0B0, stored as 240 and
    // 176.
    const int u = vals[i] & 0xFFFF;
    data[2 * i] = u >> 8;
    data[2 * i + 1] = u & 0xFF;
    h.hi[i] = u >> 8;
  }
  dev->sampled(data);
}

}  // namespace sandbox
