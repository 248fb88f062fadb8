#pragma once
// bxCAN (CAN1) as a program sees it — modes, bit timing, three transmit mailboxes, two
// receive FIFOs, 14 filter banks, error counters and bus-off — and the bus it sits on:
// on the can stand a 500 kbit/s bus with a temperature-sensor node, on the scope stand
// the program's frames drawn bit by bit on the TX pin.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/peripheral.h"

namespace sandbox {

class Board;

struct CanFrame {
  uint32_t id = 0;  // 11 or 29 bits
  bool ext = false;
  bool rtr = false;
  int dlc = 0;      // 0..8
  std::array<uint8_t, 8> data{};
};

enum class CanSource { mcu, sensor };
std::string_view canSourceName(CanSource s);  // "mcu", "sensor"

struct CanLogEntry {
  int64_t time = 0;  // tick at which the frame ended
  CanFrame frame;
  CanSource source = CanSource::mcu;
  bool ok = false;
};

// The frame's bits in sending order, 0 dominant: SOF to the CRC.
std::vector<int> canRawBits(const CanFrame &frame);
uint32_t canCrc15(const std::vector<int> &bits);
// The raw bits with stuffing, then ten recessive bits (CRC delimiter, ACK, EOF).
std::vector<int> canWireBits(const CanFrame &frame);

class CanPeriph : public Peripheral {
 public:
  static constexpr int64_t kBitTicks = 144;            // one bit at 500 kbit/s
  static constexpr int64_t kSensorFirst = 3'600'000;   // 50 ms
  static constexpr int64_t kSensorPeriod = 7'200'000;  // 100 ms
  static constexpr int64_t kBusOffRecovery = 202'752;  // 128 × 11 bits
  static constexpr size_t kLogCap = 300, kLogDrop = 100;
  static constexpr uint32_t kAbomBit = 1u << 6;  // MCR.ABOM

  explicit CanPeriph(Board &board);

  // Register side.
  Board &board;
  uint32_t mcr = 0x00010002;
  uint32_t tsr = 0x1C000000;
  uint32_t ier = 0;
  int lec = 0;
  uint32_t btr = 0x01230000;
  uint32_t fmr = 0x2A1C0E01;
  uint32_t fm1r = 0, fs1r = 0, ffa1r = 0, fa1r = 0;
  std::array<uint32_t, 28> filters{};
  std::array<uint32_t, 3> tir{}, tdtr{}, tdlr{}, tdhr{};
  std::array<int64_t, 3> reqAt{};
  struct Fifo {
    std::array<std::array<uint32_t, 4>, 3> msgs{};  // RIR, RDTR, RDLR, RDHR; oldest first
    int count = 0;
  };
  std::array<Fifo, 2> fifos{};
  std::array<bool, 2> fovr{}, full{};
  int tec = 0, rec = 0;
  bool busOff = false;

  // Bus side.
  struct Tx {
    CanFrame frame;
    CanSource source = CanSource::mcu;
    int64_t end = 0;
    int tag = 0;  // mailbox 0..2; for the sensor kQueueHead or kPeriodic
  };
  static constexpr int kQueueHead = -1, kPeriodic = -2;
  struct Queued {
    CanFrame frame;
    int64_t from = 0;
  };
  int64_t busOffAt = 0;
  std::optional<Tx> tx;
  int64_t busFree = 0;
  int64_t nextSensorAt = kSensorFirst;
  std::vector<Queued> sensorQueue;
  int sensorFails = 0;
  int64_t nextStart = -1;
  std::vector<CanLogEntry> log;

  uint32_t read(uint32_t offset) override;
  // Every register reads the controller's state, which only advance and writes move: a
  // loop waiting on TSR, MSR or a FIFO's count waits for the next frame or request.
  bool readSteady(uint32_t) const override { return true; }
  void write(uint32_t offset, uint32_t value) override;
  void advance(int64_t t) override;
  // True when advance(t) has nothing to do: no frame on the bus, none ready by t and no
  // bus-off recovery under way.
  bool quietAt(int64_t t) const { return !tx && nextStart >= 0 && t < nextStart && !(busOff && (mcr & kAbomBit)); }
  void settle(int64_t) {}
  int64_t nextEvent() const override;
  void irqs(IrqList &out) const override;
  void reset() override;
  // On the scope stand the bus holds only this node: RX (PA11, PB8 remapped) reads the
  // bits it puts on TX, and recessive between frames.
  std::optional<bool> inputLevel(int port, int pin, int64_t t) override;
  uint64_t edgePins() const override { return (uint64_t{1} << 11) | (uint64_t{1} << (16 + 8)); }
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override;

  bool initMode() const { return mcr & 1; }
  bool normalMode() const { return !(mcr & 1) && !(mcr & 2); }
  bool sleepMode() const { return !(mcr & 1) && (mcr & 2); }
  bool silent() const { return btr >> 31; }
  bool loopBack() const { return (btr >> 30) & 1; }
  bool onBus() const { return normalMode() && !busOff && !silent(); }
  bool txPinOk() const;
  bool rxPinOk() const;
  double apb1Hz() const;
  double bitrate() const;
  bool rateOk() const;
  uint32_t msr() const;

  CanFrame mailboxFrame(int i) const;
  std::optional<std::pair<int, int>> match(const CanFrame &frame) const;
  void receive(const CanFrame &frame, int64_t t);

  static int temp10(int64_t t);
  static double tempAt(int64_t t) { return temp10(t) / 10.0; }
  static CanFrame sensorFrame(int64_t t);

  std::string rateHintRu() const;
  std::string rateHintEn() const;

 private:
  struct Candidate {
    CanFrame frame;
    CanSource source;
    int tag;
    int64_t ready;
  };
  int candidates(std::array<Candidate, 5> &out) const;
  int64_t earliestReady() const;
  void writeMailbox(int i, int r, uint32_t v);
  void complete(const Tx &t);
  void completeMcu(const Tx &t);
  void retryOrDrop(int i);
  void addLog(const Tx &t, bool ok);
  void rateHint();
  int64_t scopeBitTicks() const;
  void drawWire(int64_t s, int64_t b, const std::vector<int> &bits);

  std::vector<std::pair<int64_t, bool>> edges_;
  // The frames last put on the scope stand's bus, oldest first, each with its bits.
  struct WireFrame {
    int64_t start = 0, bit = 1;
    std::vector<int> bits;
    int64_t end() const { return start + static_cast<int64_t>(bits.size()) * bit; }
  };
  static constexpr size_t kWireKeep = 64;
  std::vector<WireFrame> wire_;
  bool rxPin(int port, int pin) const;
};

}  // namespace sandbox
