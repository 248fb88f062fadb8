#pragma once
// A net without memory is wholly given by its source's present value: where that source
// never repeats (noise, a modulation or sweep off whole cycles, bursts), its solution is
// kept as a function of the value, on an even grid of cells over the source's range, from
// knots solved as they are first needed and read by the cubic through the four knots
// around a value. A cell is read so only once the cubic matched a fresh solve at its
// middle within a tolerance; the samples of a cell that did not are solved as before.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sandbox {

class SrcMap {
 public:
  // Solves the net at source value s from the state start (n values): the solution, or
  // none where it did not converge. It lives until the next call.
  using Solve = std::function<const double *(double s, const double *start)>;

  // Off.
  void off() { *this = {}; }
  // On over the source values lo..hi, for states of n values.
  void reset(double lo, double hi, size_t n, Solve solve, double tol, int cells = kCells) {
    off();
    if (!(hi - lo > 1e-9) || !std::isfinite(hi - lo) || n == 0) return;
    lo_ = lo;
    h_ = (hi - lo) / cells;
    cells_ = cells;
    n_ = n;
    tol_ = tol;
    solve_ = std::move(solve);
    knots_.assign(static_cast<size_t>(cells + 1) * n, 0.0);
    knot_.assign(static_cast<size_t>(cells + 1), 0);
    cell_.assign(static_cast<size_t>(cells), 0);
  }
  bool on() const { return cells_ > 0; }

  // The state at source value s into v (n values); false, v untouched, where s's cell is
  // solved instead. near: a state close to the knots about to be solved (the running net's).
  bool at(double s, double *v, const double *near) {
    const double x = (s - lo_) / h_;
    if (!on() || !(x >= 0 && x <= cells_)) return false;
    const int k = std::min(static_cast<int>(x), cells_ - 1);
    uint8_t &state = cell_[static_cast<size_t>(k)];
    if (state == 2) return false;
    const int a = std::clamp(k - 1, 0, cells_ - 3);
    const double *K = &knots_[static_cast<size_t>(a) * n_];
    auto cubic = [&](size_t i, const std::array<double, 4> &w) {
      return w[0] * K[i] + w[1] * K[n_ + i] + w[2] * K[2 * n_ + i] + w[3] * K[3 * n_ + i];
    };
    if (state == 0) {
      for (int j = a; j < a + 4; ++j)
        if (!knot(j, near)) {
          state = 2;
          return false;
        }
      // The cubic's error is largest about the middle of a cell: it is tried there.
      const double mid = k + 0.5;
      const double *fresh = solve_(lo_ + mid * h_, K + static_cast<ptrdiff_t>(static_cast<size_t>(k - a) * n_));
      if (!fresh) {
        state = 2;
        return false;
      }
      const auto w = weights(mid - a);
      state = 1;
      for (size_t i = 0; i < n_ && state == 1; ++i)
        if (!(std::fabs(cubic(i, w) - fresh[i]) <= tol_)) state = 2;
      if (state == 2) return false;
    }
    const auto w = weights(x - a);
    for (size_t i = 0; i < n_; ++i) v[i] = cubic(i, w);
    return true;
  }

 private:
  static constexpr int kCells = 4096;
  // The weights of the cubic through four evenly spaced knots 0..3, at x.
  static std::array<double, 4> weights(double x) {
    return {-(x - 1) * (x - 2) * (x - 3) / 6, x * (x - 2) * (x - 3) / 2, -x * (x - 1) * (x - 3) / 2,
            x * (x - 1) * (x - 2) / 6};
  }
  // Knot j solved (from near, where the source has come), or false when it would not converge.
  bool knot(int j, const double *near) {
    uint8_t &state = knot_[static_cast<size_t>(j)];
    if (state == 0) {
      const double *sol = solve_(lo_ + j * h_, near);
      state = sol ? 1 : 2;
      if (sol) std::copy(sol, sol + n_, knots_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(j) * n_));
    }
    return state == 1;
  }

  double lo_ = 0, h_ = 0, tol_ = 0;
  int cells_ = 0;  // 0: off
  size_t n_ = 0;
  Solve solve_;
  std::vector<double> knots_;   // (cells + 1) × n
  std::vector<uint8_t> knot_;   // per knot: 0 not yet, 1 solved, 2 did not converge
  std::vector<uint8_t> cell_;   // per cell: 0 not yet tried, 1 read by the cubic, 2 solved
};

// The solve of a map on a net of its own whose source stands at src: the net's DC
// solution from the state given, or none; its Newton passes add to passes.
template <class Net>
SrcMap::Solve dcSolve(std::unique_ptr<Net> &net, double &src, int64_t &passes) {
  return [&net, &src, &passes](double s, const double *start) -> const double * {
    Net &M = *net;
    src = s;
    M.v.assign(start, start + M.v.size());
    const int64_t before = M.passes;
    const bool ok = M.dc(0);
    passes += M.passes - before;
    return ok ? M.v.data() : nullptr;
  };
}

}  // namespace sandbox
