#pragma once
// The mpu6050 stand: an MPU6050 at 0x68 on I2C1. Mpu6050 is the chip as the bus sees it
// (registers, pointer, power-up sleep, reset); Mpu6050Bench moves the board's tilt
// towards the settings, filters noise and vibration through the chip's low-pass and
// samples at the rate the registers select. A data read whose low byte comes from
// another sample than its high byte is counted as torn.
#include <array>
#include <cstdint>
#include <memory>

#include "board/bench.h"
#include "board/lab4_cfg.h"
#include "lab/rng.h"

namespace sandbox {

class Mpu6050Bench;

class Mpu6050 : public I2cDevice {
 public:
  static constexpr int kSmplrtDiv = 25, kConfig = 26, kGyroConfig = 27, kAccelConfig = 28;
  static constexpr int kDataFirst = 59, kDataLast = 72, kPwrMgmt1 = 107, kWhoAmI = 117;
  static constexpr int kFifoEn = 35, kIntPinCfg = 55, kIntEnable = 56, kIntStatus = 58, kUserCtrl = 106;
  static constexpr int kFifoCountH = 114, kFifoCountL = 115, kFifoRw = 116;
  static constexpr int kDataRdy = 0x01, kFifoOflow = 0x10;  // INT_ENABLE and INT_STATUS bits
  static constexpr size_t kFifoSize = 1024;

  explicit Mpu6050(Mpu6050Bench &bench);

  Mpu6050Bench &bench;
  std::array<int, 128> regs{};
  int regPointer = 0;
  std::array<int, 14> snapshot{};
  int64_t snapSample = -1;
  int64_t dataReads = 0;
  int64_t tornReads = 0;
  int lastReg = -1;
  int64_t lastSample = -1;
  int firstReg = -1;
  bool sleepHinted = false;
  // Asleep since DEVICE_RESET rather than by the program's own SLEEP bit.
  bool resetSleep = false;
  // The FIFO as a ring, and the byte a read of an empty FIFO repeats.
  std::array<uint8_t, kFifoSize> fifo{};
  size_t fifoHead = 0, fifoCount = 0;
  int fifoLast = 0;

  int address() override { return 0x68; }
  bool ackAddress(double t) override;
  void start() override {}
  void stop(double) override {}
  int read() override;
  // The first byte of a write sets the register pointer; the rest are register writes.
  void write(int byte, bool first) override;
  void reset() override {}
  bool mayHint() const override { return asleep() && !sleepHinted; }

  void writeReg(int reg, int value);
  void powerOn();
  bool asleep() const { return (regs[kPwrMgmt1] & 0x40) != 0; }
  // A new sample is in the data registers: DATA_RDY, and the FIFO takes what FIFO_EN selects.
  void sampled(const std::array<int, 14> &data);
};

class Mpu6050Bench : public BoardExt {
 public:
  static constexpr int64_t kStepT = 72'000;

  explicit Mpu6050Bench(Board &board);

  Board &board;
  std::unique_ptr<Mpu6050> dev;
  std::array<int, 14> data{};
  int64_t sampleNo = 0;
  double roll = 0, pitch = 0, yaw = 0;
  double rollRate = 0, pitchRate = 0;
  int64_t stepAt = 0;
  int divCount = 0;
  Rng rng{5};
  std::array<double, 3> accNoise{};
  std::array<double, 3> gyroNoise{};

  void reset() override;
  void advance(int64_t t) override;
  // The next millisecond step: advance does nothing before it.
  int64_t advanceDue(int64_t) override { return stepAt + kStepT; }
  // The chip talks only through I2C1, whose lines the peripheral answers for.
  uint64_t drivenPins() const override { return 0; }

  int samplePeriodMs() const;
  // The gravity vector in g for a tilt in degrees.
  static std::array<double, 3> gravity(double roll, double pitch);
  // The high byte of value offset / 2 of a sample, or −1 when the sample is no longer kept.
  int hiOf(int offset, int64_t sample) const;

 private:
  // The high bytes of the last 64 samples, by sample number modulo 64.
  struct Highs {
    int64_t sample = -1;
    std::array<int, 7> hi{};
  };
  std::array<Highs, 64> highBytes_{};

  const Lab6Cfg &cfg() const;
  void attach();
  void step();
};

}  // namespace sandbox
