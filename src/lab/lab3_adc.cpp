/*
 * Turns the board's ADC conversions and the numbers parsed from terminal text into statistics, a
 * filter gain, histogram fractions and plot ranges. adcSectionData takes a fresh snapshot and
 * passes its statistics to filterGain; the remaining functions work only on their arguments.
 * Missing data shows up as an empty optional or a default range, so callers must check the
 * optionals before use.
 */
#include "lab/lab3_adc.h"

#include <algorithm>
#include <cmath>

#include "board/board.h"
#include "board/periph_terminal.h"

namespace sandbox {

double adcCode(double volts) { return volts / kAdcLsb - 0.5; }

double enobOf(double sd) {
  const double q = std::sqrt(12.0);
  // The two branches meet at 1/q, where the logarithm is 0, and a zero spread never reaches log2.
  // A spread of 1 code gives about 10.2 bits.
  if (sd <= 1 / q) return 12;
  return 12 - std::log2(sd * q);
}

std::optional<double> filterGain(const std::optional<AdcStats> &raw, const std::optional<AdcStats> &col2) {
  // Written as a negation so that a NaN spread is refused along with zero.
  if (!raw || !col2 || !(col2->sd > 0)) return std::nullopt;
  const double g = raw->sd / col2->sd;
  if (!std::isfinite(g)) return std::nullopt;
  return g;
}

AdcSectionData adcSectionData(const Board &board) {
  AdcSectionData d;
  if (const auto *adc = dynamic_cast<const AdcPeriph *>(board.periph(Periph::adc))) {
    const auto conv = adc->last(kAdcRawKept, 0);
    d.raw.reserve(conv.size());
    for (const AdcConv &c : conv) d.raw.push_back(c.code);
    d.rawStats = AdcStats::of(d.raw);
    if (!conv.empty()) d.truth = conv.back().volts;
  }
  if (const auto *term = dynamic_cast<const TerminalDevice *>(board.periph(Periph::terminal)))
    d.rows = parsePlot(term->text());
  size_t cols = 0;
  for (const auto &r : d.rows) cols = std::max(cols, r.size());
  std::vector<double> vals;
  for (size_t c = 0; c < cols; ++c) {
    vals.clear();
    // Rows may differ in length, so a short row is skipped and positions in vals need not match
    // row numbers.
    for (const auto &r : d.rows)
      if (r.size() > c) vals.push_back(r[c]);
    d.columns.push_back(AdcStats::of(vals));
  }
  if (cols >= 2) {
    d.col2 = d.columns[1];
    if (d.col2)
      for (const auto &r : d.rows)
        if (r.size() > 1) d.col2Values.push_back(r[1]);
  }
  d.gain = filterGain(d.rawStats, d.col2);
  return d;
}

std::optional<HistBins> histBins(const std::vector<double> &raw, const std::vector<double> &col2) {
  if (raw.size() < 2) return std::nullopt;
  double mn = raw.front(), mx = raw.front();
  for (const auto *set : {&raw, &col2})
    for (double v : *set) {
      if (!std::isfinite(v)) continue;
      mn = std::min(mn, v);
      mx = std::max(mx, v);
    }
  HistBins h;
  h.lo = std::floor(mn);
  h.hi = std::ceil(mx);
  // Codes 2046 to 2049 span 3, so the rounded middle 2048 gives 2044 to 2052: nine bins of width
  // 1.
  if (h.hi - h.lo < 8) {
    h.hi = std::round((h.hi + h.lo) / 2);
    h.lo = h.hi - 4;
    h.hi = h.hi + 4;
  }
  // Limited while still a double: a wild printed value must not overflow the integer.
  double n = std::round(h.hi - h.lo + 1);
  n = n >= 1 ? std::min(n, 120.0) : 1.0;
  h.bins = static_cast<int>(n);
  // The extra 1 keeps hi inside the last bin: 2000 to 2299 gives 120 bins of 2.5, and 2299 falls
  // in bin 119.
  h.width = (h.hi - h.lo + 1) / h.bins;
  auto fill = [&h](const std::vector<double> &vals) {
    std::vector<double> out(size_t(h.bins), 0.0);
    if (vals.empty()) return out;
    for (double v : vals) {
      double b = std::floor((v - h.lo) / h.width);
      // NaN must not reach the index cast; it goes to the first bin, +infinity to the last.
      b = std::clamp(std::isfinite(b) ? b : (v > h.lo ? h.bins - 1.0 : 0.0), 0.0, h.bins - 1.0);
      out[size_t(b)] += 1;
    }
    for (double &f : out) f /= static_cast<double>(vals.size());
    return out;
  };
  h.raw = fill(raw);
  if (!col2.empty()) h.col2 = fill(col2);
  for (double f : h.raw) h.top = std::max(h.top, f);
  for (double f : h.col2) h.top = std::max(h.top, f);
  return h;
}

std::pair<double, double> plotRange(const std::vector<std::vector<double>> &rows) {
  double lo = 0, hi = 0;
  bool any = false;
  for (const auto &r : rows)
    for (double v : r) {
      if (!std::isfinite(v)) continue;
      // Starting from the first finite value keeps the initial 0 from stretching the range.
      if (!any) lo = hi = v, any = true;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  if (hi - lo < 8) {
    const double mid = (hi + lo) / 2;
    lo = mid - 4;
    hi = mid + 4;
  }
  return {lo, hi};
}

std::pair<double, double> samplePlotRange(const std::vector<double> &codes) {
  if (codes.empty()) return {-8, 8};
  double lo = *std::min_element(codes.begin(), codes.end()) - 2;
  double hi = *std::max_element(codes.begin(), codes.end()) + 2;
  // If every code is 2048, the padded span is only 4, so the result becomes 2040 to 2056.
  if (hi - lo < 16) {
    const double mid = (hi + lo) / 2;
    lo = mid - 8;
    hi = mid + 8;
  }
  return {lo, hi};
}

}  // namespace sandbox
