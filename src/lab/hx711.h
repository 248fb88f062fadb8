#pragma once
// The hx711 stand: a 5 kg load cell on an HX711, DOUT on PB0 and PD_SCK on PB1. The chip
// converts at 10 or 80 samples per second when the model is next advanced or read, serves
// the 24 bits MSB first and powers down after PD_SCK stays high over 60 µs.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "board/bench.h"
#include "board/lab4_cfg.h"
#include "board/periph_tim_input.h"
#include "lab/lab4_models.h"
#include "lab/rng.h"

namespace sandbox {

struct HxConversion {
  int64_t t = 0;
  int64_t value = 0;
  double grams = 0;
};

class Hx711Bench : public BoardExt, public DeviceLine {
 public:
  explicit Hx711Bench(Board &board);

  Board &board;
  bool ready = false;
  bool poweredDown = false;
  int64_t word = 0;
  int pulses = 0;
  int nextSel = 1;
  int wordSel = 1;
  int64_t nextConvAt = 0;
  bool sckHigh = false;
  int64_t sckRiseAt = 0;
  int lastSel = 1;
  int64_t reads = 0;
  int64_t notReadyPulses = 0;
  int64_t sleepsMidRead = 0;
  int64_t badPulseReads = 0;
  int lastPulses = 0;
  int64_t lastValue = 0;
  double lastMaxHighUs = 0;
  double maxHighUs = 0;
  Rng rng{17};
  std::vector<HxConversion> log;

  void reset() override;
  void gpioChanged() override;
  void advance(int64_t t) override;
  // The next conversion, or the power-down of a PD_SCK held high.
  int64_t advanceDue(int64_t t) override;
  std::optional<bool> pinLevel(int port, int pin) override;
  uint64_t drivenPins() const override { return uint64_t{1} << 16; }  // PB0 (DOUT)
  uint64_t edgePins() const override { return uint64_t{1} << 16; }
  // DOUT's changes of the chip's own timing: a conversion ready, a power-down.
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override;

  // DOUT as a timer input sees it ahead: low from the next conversion, high from a
  // power-down, else as it stands (the program's PD_SCK writes move it).
  bool lineLevel(int port, int pin, int64_t t) const override;
  int64_t lineNextChange(int port, int pin, int64_t t) const override;
  uint64_t lineRev() const override { return rev_; }

  double gramsAt(int64_t t) const;
  int64_t settleT() const;

 private:
  int64_t periodT() const;
  void convert(int64_t c);
  void finishRead();
  // DOUT as the state gives it.
  bool dout() const;
  // DOUT's changes by the chip's own timing, each the level from that tick on.
  std::vector<std::pair<int64_t, bool>> doutEdges_;
  void noteDout(int64_t t, bool before);

  LabCfgRef cfg_;
  uint64_t rev_ = 0;  // moves whenever what lineLevel answers may have changed
};

}  // namespace sandbox
