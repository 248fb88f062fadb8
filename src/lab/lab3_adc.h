#pragma once
// The numbers behind the ADC section of the lab-3 panel and its pictures: the raw
// samples against the columns the program prints, the effective bits of a spread, the
// filter gain, and the ranges and bins the plot and the histogram use.
#include <optional>
#include <vector>

#include "board/periph_adc.h"

namespace sandbox {

class Board;

inline constexpr double kAdcLsb = 3.3 / 4096;
inline constexpr int kAdcRawKept = 1000;  // raw samples the statistics and histogram look at

// The code of a voltage: v / LSB − 0.5.
double adcCode(double volts);
// Effective bits of a spread of σ codes: 12 up to the quantisation noise 1/√12, then
// 12 − log2(σ·√12).
double enobOf(double sd);

struct AdcSectionData {
  std::vector<double> raw;                       // the last 1000 channel-0 codes, oldest first
  std::optional<AdcStats> rawStats;
  std::vector<std::vector<double>> rows;         // the printed numbers, the last 400 lines
  std::vector<std::optional<AdcStats>> columns;  // one per column of the longest row
  std::optional<AdcStats> col2;
  std::optional<double> gain;                    // raw σ / column-2 σ
  std::optional<double> truth;                   // the noiseless input of the newest conversion, V
  std::vector<double> col2Values;                // index 1 of each row that has it, when col2 exists
};

// Everything the section reads from the board's ADC and terminal, afresh.
AdcSectionData adcSectionData(const Board &board);
// The gain of a filter: raw σ over column-2 σ, none without both or with σ₂ = 0.
std::optional<double> filterGain(const std::optional<AdcStats> &raw, const std::optional<AdcStats> &col2);

// The histogram of the raw codes and the column-2 values on one scale.
struct HistBins {
  double lo = 0, hi = 0;
  int bins = 0;
  double width = 1;          // code units per bin
  std::vector<double> raw;   // fractions of the raw codes per bin
  std::vector<double> col2;  // fractions of the column-2 values per bin; empty without them
  double top = 0;            // the largest fraction of either
};
// None with fewer than 2 raw codes.
std::optional<HistBins> histBins(const std::vector<double> &raw, const std::vector<double> &col2);

// The value range of the terminal plot: the smallest and largest value, widened to the
// middle ± 4 when narrower than 8.
std::pair<double, double> plotRange(const std::vector<std::vector<double>> &rows);
// The value range of the ADC picture's sample plot: all codes ± 2, at least 16 wide.
std::pair<double, double> samplePlotRange(const std::vector<double> &codes);

}  // namespace sandbox
