#pragma once
// The ADC stand's analog bench settings (the lab-3 panel edits them; the board keeps
// one as Board::adcCfg and ADC1 reads it at every conversion).
#include <cstdint>
#include <vector>

namespace sandbox {

enum class AdcSrc { dc, sine, square };

// A pair of spikes of one sign a check plants on channel 0 (AdcCfg::planted).
struct AdcSpikePair {
  int64_t at = 0;  // the conversion of channel 0, counted from reset, that takes the first
  bool up = true;
};

struct AdcCfg {
  AdcSrc source = AdcSrc::dc;
  double vin = 1.65;  // V: DC level or the centre of the wave
  double amp = 1.0;   // V peak to peak
  int freq = 0;       // 0, 1, 2 = 1, 5, 20 Hz
  int noise = 3;      // 0..5 = 0, 0.5, 2, 5, 10, 20 mV (standard deviation)
  int hum = 0;        // 0..3 = 0, 2, 5, 20 mV of 50 Hz
  int enob = 0;       // 0..3 = 12, 11, 10, 9 bits
  int rs = 0;         // 0..3 = 100 Ω, 10 kΩ, 47 kΩ, 100 kΩ on channel 0
  bool spikes = false;
  // Pairs a check plants, the panel never: the second spike comes kPairGap conversions after
  // the first, so a window of five can hold both and a window of three never does. No drawn
  // spike falls within four conversions of a planted one: a third in a window beats a median.
  std::vector<AdcSpikePair> planted;
  static constexpr double kSpikeV = 0.25;
  static constexpr int kPairGap = 3;

  void defaults() { *this = AdcCfg{}; }
  // The source on channel 0 at tick x, without noise, hum or spikes.
  double clean(double x) const;

  double freqHz() const;
  double noiseV() const;
  double humV() const;
  int enobBits() const;
  double rsOhm() const;
  // The spike on conversion n of channel 0: a planted one, none near one, else `drawn`.
  double spikeAt(int64_t n, double drawn) const;
};

}  // namespace sandbox
