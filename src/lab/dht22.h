#pragma once
// The dht22 stand: a DHT22 on PA1 (open drain with a pull-up). A start pulse of at least
// 800 µs, released after the first second, is answered with the response and 40 bits,
// kept as the intervals in which the sensor pulls the line low.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "board/bench.h"
#include "board/lab4_cfg.h"
#include "board/periph_tim_input.h"
#include "lab/rng.h"

namespace sandbox {

class Dht22Bench : public BoardExt, public DeviceLine {
 public:
  static constexpr int64_t kBootT = 72'000'000;      // silent for the first second
  static constexpr int64_t kIntervalT = 144'000'000;  // measures at most every 2 s
  static constexpr int64_t kFarPast = -10'737'418'240;

  explicit Dht22Bench(Board &board);

  Board &board;
  bool mcuLow = false;
  int64_t lowSince = 0;
  std::vector<std::pair<int64_t, int64_t>> replyLows;
  int64_t replyStart = kNever;
  int64_t replyEnd = kNever;
  int64_t startBegin = -1, startEnd = -1;
  double startUs = 0;
  double intervalS = 0;
  int64_t lastStartAt = -1;
  int64_t measuredAt = kFarPast;
  int humX10 = 0;
  int tempX10 = 0;
  std::vector<int> bytes;
  int64_t frames = 0;
  int64_t badStarts = 0;
  int64_t fastPolls = 0;
  bool stale = false;
  Rng rng{11};
  // Spans of the last answer in which the program drove PA1 push-pull high: the output
  // holds the line up against the sensor's pull-down. The last end is the never tick
  // while it still does.
  std::vector<std::pair<int64_t, int64_t>> heldHigh;
  bool ppHigh = false;

  void reset() override;
  void gpioChanged() override;
  std::optional<bool> pinLevel(int port, int pin) override;
  uint64_t drivenPins() const override { return uint64_t{1} << 1; }  // PA1
  uint64_t edgePins() const override { return uint64_t{1} << 1; }
  uint64_t contendedPins() const override { return uint64_t{1} << 1; }
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override;
  // The line rises through the module's 10 kΩ pull-up into about 100 pF.
  std::optional<PullRise> pullRise(int port, int pin) const override;
  bool advances() const override { return false; }
  // PA1 as the sensor leaves it to a timer input: its answer is known ahead, edge by edge.
  bool lineLevel(int /*port*/, int /*pin*/, int64_t t) const override { return !sensorLowAt(t); }
  int64_t lineNextChange(int port, int pin, int64_t t) const override;
  uint64_t lineRev() const override { return rev_; }

  // The five bytes of an answer: humidity, temperature in sign and magnitude, checksum.
  static std::array<int, 5> frame(int humX10, int tempX10);
  double tempAt(int64_t t) const;
  bool sensorLowAt(int64_t t) const;
  bool lineAt(int64_t t) const;
  // Lows of the last answer, begun by the board's time, that met the program's push-pull
  // high: the sensor could not pull the line down, so the exchange failed.
  int64_t heldLows() const;
  // An answer has begun and each of its lows met the push-pull high for its whole
  // length: the line never went low at the pin, so nothing of the answer reached it.
  bool answerLost() const;
  // Humidity in % and temperature in °C as a receiver reads the last answer.
  std::optional<std::pair<double, double>> decoded() const;

 private:
  const Lab6Cfg &cfg() const;
  bool programDrivesLow() const;
  bool programDrivesHigh() const;
  void silence();
  bool heldAt(int64_t t) const;
  void ppHint();
  uint64_t rev_ = 0;  // moves whenever the answer's lows change
};

}  // namespace sandbox
