#pragma once
// What a record of samples, read between them on straight lines, can still tell about a
// periodic signal n steps a period long.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sandbox {

// Harmonics 2…8 (THD's, and the list's 2…7) need two steps a period each of the highest,
// and more: the harmonics above half the steps a period fold onto them (a class B stage's
// H5 reads 8.5 % for 7.7 at 20 steps, its H7 3.0 for 3.2 at 32); from 48 they keep their
// tenth of a percent.
inline constexpr double kHarmSteps = 48;

// The share a sine's amplitude, read off the straight lines between samples n steps a
// period apart, comes out short by: 1 − sinc²(1/n), the triangle kernel's response at
// the fundamental (≈ π²/3n², 5 % at 8 steps).
inline double interpLoss(double n) {
  if (!(n > 0)) return 1;
  const double x = std::numbers::pi / n;
  const double s = std::sin(x) / x;
  return 1 - s * s;
}

// What a sine n steps a period long keeps of its amplitude where it is read off the straight
// lines between samples: at a point u of the way from one sample to the next (0 ≤ u < 1) the
// line gives the sine times e^(−iuφ)·((1 − u) + u·e^(iφ)), φ = 2π/n. Summed over the points a
// transform reads, against their count: sinc²(1/n) where the points fall evenly between the
// samples, cos(π/n) where each falls midway (a record of whole steps a period read at the
// middles of its steps, 1e-4 less at 128 steps).
struct LineRead {
  double re = 0, im = 0;
  int points = 0;
  void add(double u, double n) {
    const double phi = 2 * std::numbers::pi / n;
    re += (1 - u) * std::cos(u * phi) + u * std::cos((1 - u) * phi);
    im += -(1 - u) * std::sin(u * phi) + u * std::sin((1 - u) * phi);
    ++points;
  }
  double kept() const { return points > 0 ? std::hypot(re, im) / points : 1; }
};

// Whether a figure whose true value is v, shown with `decimals` decimals, keeps its last
// digit where it reads short by the share `loss`: what it loses stays under half that digit.
inline bool keepsDigit(double v, double loss, int decimals) {
  return std::fabs(v) * loss < 0.5 * std::pow(10.0, -decimals);
}

// Whether gain g, shown with `decimals` decimals, keeps its last digit that way.
inline bool gainHolds(double g, int decimals, double n) { return keepsDigit(g, interpLoss(n), decimals); }

// The fewest whole steps a period, from 8, at which holds(n) (100000 where none up to there).
template <class F>
int stepsWhere(F holds) {
  int n = 8;
  while (n < 100000 && !holds(n)) ++n;
  return n;
}

// The fewest whole steps a period at which gain g keeps its last shown digit.
inline int gainSteps(double g, int decimals) {
  return stepsWhere([&](int n) { return gainHolds(g, decimals, n); });
}

// What the harmonics about n steps a period may still fold onto the fundamental, as a share of
// it, once the loss of a sine is taken back: the samples themselves hold the signal, and only
// the harmonics n ± 1 (and higher) that no sampling n a period can tell apart from it move
// it. Found from the two highest harmonics the samples resolve (below n / 2), taken to fall
// off no slower than 1/h² from there up to n − 1, twice for n ± 1 and four times over for
// room: a sine, however small or large the gain, loses nothing (×92.9 at 8 steps), a pair
// driven into clipping has its fold found (×0.950 read ×0.949 at 128 steps) and a class B
// stage its crossover's (0.607 for 0.594 at 8 steps). at(j): the sample j steps before the
// newest, over `periods` whole periods of n steps. Past kFineSteps steps a period nothing
// folds that any figure shows.
inline constexpr int kFineSteps = 512;
template <class F>
double foldShare(F at, double n, int periods) {
  if (!(n <= kFineSteps)) return 0;
  const int whole = static_cast<int>(std::lround(n));
  if (whole < 6 || std::fabs(n - whole) > 1e-6 || periods < 1) return INFINITY;
  const int top = (whole - 1) / 2;
  const std::array<int, 3> hs{1, top - 1, top};
  std::array<double, 3> re{}, im{};
  std::array<double, kFineSteps> cs, sn;
  for (int k = 0; k < whole; ++k) {
    cs[size_t(k)] = std::cos(2 * std::numbers::pi * k / whole);
    sn[size_t(k)] = std::sin(2 * std::numbers::pi * k / whole);
  }
  for (int j = 0; j < periods * whole; ++j) {
    const double v = at(j);
    for (size_t b = 0; b < hs.size(); ++b) {
      const auto k = static_cast<size_t>((hs[b] * j) % whole);
      re[b] += v * cs[k];
      im[b] += v * sn[k];
    }
  }
  const double one = std::hypot(re[0], im[0]);
  if (!(one > 0)) return INFINITY;
  double most = 0;
  for (size_t b = 1; b < hs.size(); ++b) {
    const double h = hs[b] / (whole - 1.0);
    most = std::max(most, std::hypot(re[b], im[b]) * h * h);
  }
  return 4 * most / one;
}

// About the steps a period at which a fold of `fold` at n steps (falling as 1/n²) lets gain
// g keep its last shown digit: for the note that says where the figure comes back.
inline int foldSteps(double g, double fold, int decimals, double n) {
  const double half = 0.5 * std::pow(10.0, -decimals);
  if (!std::isfinite(fold)) return std::max(12, static_cast<int>(std::ceil(n)) + 1);
  return std::max(static_cast<int>(std::ceil(n * std::sqrt(std::fabs(g) * fold / half))),
                  static_cast<int>(std::floor(n)) + 1);
}

// The share harmonic h reads short by against the fundamental, both read off the
// straight lines at n steps a period (harmonic h has n / h of them a period of its own).
inline double harmLoss(int h, double n) { return 1 - (1 - interpLoss(n / h)) / (1 - interpLoss(n)); }

// The decimals the differential pair's measured gains are shown with.
inline int pairGainDecimals(double g) { return std::fabs(g) >= 10 ? 1 : 3; }
// The decimals the amplifier's gain and THD are shown with.
inline int ampGainDecimals(double g) { return std::fabs(g) >= 10 ? 1 : 2; }
inline int thdDecimals(double thd) { return thd >= 1 ? 1 : 2; }

}  // namespace sandbox
