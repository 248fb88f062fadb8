/*
 * Turns measured numbers into bilingual verdict text and derives frequency, duty and delay from a
 * run's recorded pin edges. The text helpers pass their decimals through n, so rounding and the
 * decimal mark are settled in one place. The measurements start from edges, which splits one pin's
 * log into rises and falls, and then pair those lists by binary search, which relies on the log
 * being in time order. A measurement with nothing to pair returns nullopt, not zero.
 */
#include "practicum/toolkit.h"

#include <algorithm>
#include <cmath>

#include "base/numtext.h"
#include "board/stand.h"

namespace practicum {

std::string n(int decimals, bool ru, double x) {
  return base::fixedReadout(x, decimals, ru ? ',' : '.');
}

// A negative tolerance means none is quoted, so the figure stays in whole percent.
std::pair<std::string, std::string> off(double a, double b) { return off(a, b, -1); }

std::pair<std::string, std::string> off(double a, double b, double tolPct) {
  // Negated so that a zero reference also lands here: a / 0 gives infinity and 0 / 0 gives NaN,
  // and neither is below kFarOff.
  const double pct = std::fabs((a - b) / b * 100.0);
  // A hundredfold miss needs no figure, and an absurd entry must not print hundreds of digits.
  if (!(pct < kFarOff)) {
    if (a > b) return {"намного больше", "far too high"};
    return {"намного меньше", "far too low"};
  }
  int decimals = 0;
  // Adds decimals until the rounded figure differs from both the tolerance and 0. With pct 5.04
  // and tolPct 5, "5" and "5.0" still read as the limit, so the text becomes "5.04".
  if (tolPct >= 0 && pct > 0)
    while (decimals < 3) {
      const double scale = std::pow(10.0, decimals), shown = std::round(pct * scale) / scale;
      if (std::fabs(shown - tolPct) > 1e-9 && shown != 0) break;
      ++decimals;
    }
  const std::string p = n(decimals, false, pct);
  const std::string pr = n(decimals, true, pct);
  if (a > b) return {"на " + pr + " % больше", p + " % too high"};
  return {"на " + pr + " % меньше", p + " % too low"};
}

std::string_view ruForm(int64_t count, std::string_view one, std::string_view few, std::string_view many) {
  const int64_t n10 = base::floorMod(count, 10), n100 = base::floorMod(count, 100);
  // Has to come before the last-digit tests: 112 ends in 2 but takes the many form because 112 mod
  // 100 is 12.
  if (n100 >= 11 && n100 <= 14) return many;
  if (n10 == 1) return one;
  if (n10 >= 2 && n10 <= 4) return few;
  return many;
}

std::string ruCount(int64_t count, std::string_view one, std::string_view few, std::string_view many) {
  return base::itos(count) + " " + std::string(ruForm(count, one, few, many));
}

std::string enCount(int64_t count, std::string_view one, std::string_view many) {
  return base::itos(count) + " " + std::string(count == 1 ? one : many);
}

std::string capped(std::string_view text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes are not counted, so the limit is in code points and the cut falls
    // before a lead byte, never inside a character. Text of exactly maxChars comes back without
    // the ellipsis.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == maxChars) return std::string(text.substr(0, i)) + "…";
  }
  return std::string(text);
}

std::string ohmTxt(bool ru, double r) {
  if (r >= 1000) {
    const double k = r / 1000;
    // 10000 gives "10 kΩ", while 4700 keeps one decimal and gives "4.7 kΩ".
    const bool whole = std::fmod(r, 1000.0) == 0;
    return n(whole ? 0 : 1, ru, k) + (ru ? " кОм" : " kΩ");
  }
  return n(0, ru, r) + (ru ? " Ом" : " Ω");
}

std::string farTxt(bool ru, double c) { return n(0, ru, c * 1e9) + (ru ? " нФ" : " nF"); }

std::string capTxt(bool ru, double c) {
  if (c >= 1e-6) return n(0, ru, c * 1e6) + (ru ? " мкФ" : " µF");
  return farTxt(ru, c);
}

std::string hex(int64_t v, int width) {
  // The cast makes a negative value appear as its 64-bit two's complement. The width counts digits
  // only, without the "0x".
  std::string d = base::hexDigits(static_cast<uint64_t>(v), true);
  if (static_cast<int>(d.size()) < width) d.insert(0, static_cast<size_t>(width) - d.size(), '0');
  return "0x" + d;
}

Edges edges(const sandbox::PinCapture &capture, int pin, int fromMs) {
  Edges e;
  // A pin outside the capture gives empty lists, which callers treat like a pin that never
  // switched.
  if (pin < 0 || pin >= static_cast<int>(capture.logs.size())) return e;
  const sandbox::EdgeLog &log = capture.logs[static_cast<size_t>(pin)];
  const int64_t from = int64_t(fromMs) * sandbox::kTicksPerMs;
  for (size_t i = 0; i < log.times.size(); ++i) {
    // Kept times stay absolute, not relative to fromMs, so edges of different pins can be compared
    // directly.
    if (log.times[i] < from) continue;
    (log.levels[i] ? e.rises : e.falls).push_back(static_cast<double>(log.times[i]));
  }
  return e;
}

std::optional<FreqDuty> freqDutyOf(const sandbox::PinCapture &capture) { return freqDutyFrom(capture, 2); }

std::optional<FreqDuty> freqDutyFrom(const sandbox::PinCapture &capture, int fromMs) {
  const Edges e = edges(capture, 0, fromMs);
  if (e.rises.size() < 2) return std::nullopt;
  // N rises span N - 1 periods, so the mean needs only the first and last one.
  const double period = (e.rises.back() - e.rises.front()) / static_cast<double>(e.rises.size() - 1);
  double high = 0;
  int pairs = 0;
  for (size_t i = 0; i + 1 < e.rises.size(); ++i) {
    auto f = std::upper_bound(e.falls.begin(), e.falls.end(), e.rises[i]);
    // A fall counts only if it comes before or at the next rise. Rises at 0, 100, 200 with falls
    // at 30 and 130 give a high time of 60 over 2 pairs, and so 30 % duty.
    if (f != e.falls.end() && *f <= e.rises[i + 1]) {
      high += *f - e.rises[i];
      ++pairs;
    }
  }
  if (pairs == 0 || period <= 0) return std::nullopt;
  return FreqDuty{high * 100.0 / pairs / period, static_cast<double>(sandbox::kTicksPerSecond) / period};
}

std::optional<double> delayOf(const sandbox::PinCapture &capture) {
  const Edges a = edges(capture, 0, 2), b = edges(capture, 1, 2);
  double sum = 0;
  int count = 0;
  for (double r : a.rises) {
    // A PA1 rise on the same tick counts as zero delay. PA0 rises after the last PA1 rise are left
    // out of both sum and count.
    auto it = std::lower_bound(b.rises.begin(), b.rises.end(), r);
    if (it == b.rises.end()) continue;
    sum += *it - r;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return sum / count / static_cast<double>(sandbox::kTicksPerSecond);
}

PrVerdict unfollowed(const std::string &moveRu, const std::string &moveEn, const std::optional<std::string> &shownRu,
                     const std::optional<std::string> &shownEn) {
  if (!shownRu || !shownEn)
    return {false, moveRu + ", и после этого в терминале не появилось ни одной строки.",
            moveEn + ", and the terminal got no line after that."};
  return {false,
          moveRu + ", а строки после этого показывают " + *shownRu +
              " — показания не следуют за входом: каждая строка должна быть свежим измерением.",
          moveEn + ", and the lines after that show " + *shownEn +
              " — the reading does not follow the input: every line has to be a fresh measurement."};
}

}  // namespace practicum
