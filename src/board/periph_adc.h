#pragma once
// ADC1 of the adc stand: power-up, calibration, the regular sequence with sampling
// times, single, continuous and scan conversion, EOC and its interrupt, alignment and
// DMA requests, behind a bench with a configurable source and a sample-and-hold.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "board/periph_adc_cfg.h"
#include "board/periph_dma.h"
#include "board/peripheral.h"

namespace sandbox {

class Board;

struct AdcConv {
  int64_t tick = 0;  // when it finished
  int channel = 0;
  int code = 0;      // 12-bit result before alignment
  double volts = 0;  // channel 0: the clean source at the sampling instant
};

struct AdcStats {
  double mean = 0;
  double sd = 0;  // sample standard deviation
  // None for fewer than 4 values.
  static std::optional<AdcStats> of(const std::vector<double> &values);
};

// Rows of numbers from terminal text: complete lines only, split at blanks, commas and
// semicolons; a line with a piece that is not a number is skipped. The last maxRows rows.
std::vector<std::vector<double>> parsePlot(std::string_view text, int maxRows = 400);

class AdcPeriph : public Peripheral {
 public:
  explicit AdcPeriph(Board &board);

  // Registers as written.
  uint32_t sr = 0, cr1 = 0, cr2 = 0, smpr1 = 0, smpr2 = 0, sqr1 = 0, sqr2 = 0, sqr3 = 0;
  uint32_t htr = 0xFFF, ltr = 0, dr = 0;

  bool powered = false;
  bool calibrated = false;
  std::optional<int64_t> calEndT;
  int64_t convEndT = kNever;
  int channel = 0;
  int64_t convStartT = 0;
  int64_t powerUpT = 0;
  int seqIndex = 0;
  double held = 0;  // V on the sample-and-hold capacitor
  std::vector<AdcConv> log;
  int64_t conversions = 0;

  uint32_t read(uint32_t offset) override;
  // Every register but DR, whose read clears EOC.
  bool readSteady(uint32_t offset) const override { return offset != 0x4C; }
  void write(uint32_t offset, uint32_t value) override;
  void advance(int64_t t) override;
  // advance(t) would change nothing: the board then skips it.
  bool quietAt(int64_t t) const { return (!calEndT || t < *calEndT) && t < convEndT; }
  int64_t nextEvent() const override;
  void irqs(IrqList &out) const override;
  void reset() override;

  std::optional<int> irq() const;

  // Readouts.
  double fAdcHz() const;
  double tickPerCyc() const;
  int smpCode(int ch) const;
  double sampleS(int ch) const;
  double convS(int ch) const;
  double sourceR(int ch) const;
  double settleError(double volts) const;
  int seqLen() const;
  std::vector<int> sequence() const;
  // The last n conversions of channel ch, oldest first.
  std::vector<AdcConv> last(int n, int ch = 0) const;

  // The analog input of a channel at tick x (draws noise from the source).
  double input(int ch, double x);
  double gauss();

 private:
  void writeCr2(uint32_t v);
  void startSeq(int64_t now);
  void start(int64_t s);
  void finish(int64_t e);
  int sq(int pos) const;  // SQ1..SQ16
  int64_t convTicks(int pos) const;  // ticks of a conversion at a sequence position
  double uniform();
  bool coin();
  void seed();

  Board &board_;
  DmaPeriph::Reader reader_;  // DMA reads the peripheral address through the bus
  uint64_t rng_ = 0;
  int64_t conv0_ = 0;  // conversions of channel 0 since reset: where planted spikes fall
  std::optional<double> spare_;  // the second normal of the last Box–Muller pair
  double convSampleS_ = 0;       // sampling time of the running conversion
  double decayTs_ = -1, decayTau_ = -1, decay_ = 0;  // the last hold-capacitor factor
};

}  // namespace sandbox
