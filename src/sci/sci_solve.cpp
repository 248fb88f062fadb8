// SOLVE and the closed-form solvers of the equation panel.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf.h"
#include "sci/sci_calc.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double SciCalc::solveF(std::u16string_view left, std::optional<std::u16string_view> right, double x) {
  double v = evalAtRewritten(left, x);
  if (right) v -= evalAtRewritten(*right, x);
  return v;
}

std::pair<std::string, std::optional<std::string>> SciCalc::splitEq(std::string_view text) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return {std::string(text), std::nullopt};
  if (text.find('=', eq + 1) != std::string_view::npos)
    throw SciError("SOLVE: одно «=»", static_cast<int>(base::utf16Length(text.substr(0, eq))));
  return {std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
}

double SciCalc::solve(std::string_view text, double x0) {
  Work work(*this, false);
  auto [l, r] = splitEq(text);
  std::u16string leftText = sci_calc::rewrite(base::toUtf16(l));
  std::u16string rightText;
  std::optional<std::u16string_view> right;
  if (r) {
    rightText = sci_calc::rewrite(base::toUtf16(*r));
    right = rightText;
  }
  std::u16string_view left = leftText;

  auto f = [&](double x) { return solveF(left, right, x); };
  // A probe: none when the expression fails or the difference is not finite.
  auto value = [&](double x) -> std::optional<double> {
    try {
      double v = f(x);
      if (!std::isfinite(v)) return std::nullopt;
      return v;
    } catch (const SciError &) {
      if (overBudget()) throw;  // the bound ends the whole solve, not one probe
      return std::nullopt;
    }
  };
  auto scale = [&](double x) {
    try {
      return std::fabs(f(x + 1)) + std::fabs(f(x - 1));
    } catch (const SciError &) {
      if (overBudget()) throw;
      return 1.0;
    }
  };
  auto bisect = [&](double lo, double hi, double flo) {
    double m = (lo + hi) / 2;
    for (int i = 0; i < 200; ++i) {
      m = (lo + hi) / 2;
      if (m == lo || m == hi) break;
      double fm = f(m);
      if (fm == 0) break;
      if ((fm < 0) == (flo < 0)) {
        lo = m;
        flo = fm;
      } else {
        hi = m;
      }
    }
    return m;
  };

  // Newton from x0.
  double a = x0;
  for (int step = 0; step < 100; ++step) {
    auto fa = value(a);
    if (!fa) break;
    if (*fa == 0) return clean(a);
    double h = 1e-6 * std::max(std::fabs(a), 1.0);
    auto fp = value(a + h);
    if (!fp) break;
    auto fm = value(a - h);
    if (!fm) break;
    double slope = (*fp - *fm) / (2 * h);
    double next;
    if (slope == 0 || !std::isfinite(slope)) {
      next = a + 1000 * h;
    } else {
      next = a - *fa / slope;
      if (!std::isfinite(next)) break;
      if (std::fabs(next - a) <= 1e-13 * std::max(std::fabs(next), 1.0)) {
        auto fn = value(next);
        if (!fn) break;
        if (std::fabs(*fn) <= 1e-9 * std::max(scale(next), 1.0)) return clean(next);
        break;
      }
    }
    a = next;
  }

  // Widening brackets around the start.
  auto tryPair = [&](double p, double q, double &out) {
    auto fp = value(p);
    auto fq = value(q);
    if (!fp || !fq) return false;
    if (*fp == 0) {
      out = clean(p);
      return true;
    }
    if (*fq == 0) {
      out = clean(q);
      return true;
    }
    if ((*fp < 0) != (*fq < 0)) {
      out = clean(bisect(p, q, *fp));
      return true;
    }
    return false;
  };
  for (double d = 0.001 * std::max(std::fabs(x0), 1.0); d < 1e12; d *= 1.6) {
    double out;
    if (tryPair(x0, x0 + d, out)) return out;
    if (tryPair(x0 - d, x0, out)) return out;
  }
  throw SciError("SOLVE: корень не найден", 0);
}

std::vector<SciComplex> sciQuadratic(double a, double b, double c) {
  if (a != 0 || std::isnan(a)) {
    double D = b * b - 4 * a * c;
    if (D >= -1e-15 * b * b || std::isnan(D)) {
      double s = (D > 0 || std::isnan(D)) ? std::sqrt(D) : 0.0;
      if (b < 0 || std::isnan(b)) s = -s;
      double q = -(b + s) / 2;
      if (q == 0) return {{0, 0}, {0, 0}};
      double x1 = q / a, x2 = c / q;
      if (!(x1 >= x2)) std::swap(x1, x2);
      return {{x1, 0}, {x2, 0}};
    }
    double re = -b / (2 * a), im = std::sqrt(-D) / std::fabs(2 * a);
    double sre = sci_calc::snap(re, im);
    return {{sre, im}, {sre, -im}};
  }
  if (b != 0 || std::isnan(b)) return {{-c / b, 0}};
  if (c != 0 || std::isnan(c)) throw SciError("решений нет", 0);
  throw SciError("любое x — тождество", 0);
}

std::vector<SciComplex> sciCubic(double a, double b, double c, double d) {
  if (a == 0) return sciQuadratic(b, c, d);
  double e = b / a;
  double p = c / a - e * e / 3;
  double q = 2 * e * e * e / 27 - (c / a) * e / 3 + d / a;
  double D = q * q / 4 + p * p * p / 27;
  double t;
  if (p == 0) {
    t = -sci_calc::cbrt(q);
  } else if (D > 0) {
    double sd = std::sqrt(D);
    t = sci_calc::cbrt(-q / 2 + sd) + sci_calc::cbrt(-q / 2 - sd);
  } else {
    double r = 2 * std::sqrt(-p / 3);
    t = r * std::cos(std::acos(std::clamp(3 * q / (p * r), -1.0, 1.0)) / 3);
  }
  double x = t - e / 3;
  for (int i = 0; i < 6; ++i) {
    double slope = (3 * a * x + 2 * b) * x + c;
    if (slope == 0) break;
    double next = x - (((a * x + b) * x + c) * x + d) / slope;
    double diff = std::fabs(next - x);
    if (diff >= 1e-16 * std::max(std::fabs(x), 1.0) || std::isnan(diff)) {
      x = next;
    } else {
      break;
    }
  }
  x = SciCalc::clean(x);
  std::vector<SciComplex> out{{x, 0}};
  for (const SciComplex &r : sciQuadratic(a, b + a * x, c + (b + a * x) * x))
    out.push_back({SciCalc::clean(r.re), sci_calc::snap(r.im, r.re)});
  // NaN coefficients give NaN roots that have no order; they stay as found.
  for (const SciComplex &r : out)
    if (std::isnan(r.re) || std::isnan(r.im)) return out;
  std::stable_sort(out.begin(), out.end(), [](const SciComplex &l, const SciComplex &r) {
    bool lr = l.im == 0, rr = r.im == 0;
    if (lr != rr) return lr;
    if (l.re != r.re) return l.re > r.re;
    return l.im > r.im;
  });
  return out;
}

std::optional<std::vector<double>> sciLinear(const std::vector<std::vector<double>> &rows,
                                             const std::vector<double> &rhs) {
  size_t n = rhs.size();
  std::vector<std::vector<double>> M(n);
  double big = 0;
  for (size_t i = 0; i < n; ++i) {
    M[i].assign(n + 1, 0.0);
    for (size_t j = 0; j < n; ++j) M[i][j] = j < rows[i].size() ? rows[i][j] : kNaN;
    M[i][n] = rhs[i];
    for (double v : M[i]) {
      if (std::isnan(v) || std::isnan(big)) big = kNaN;
      else big = std::max(big, std::fabs(v));
    }
  }
  for (size_t j = 0; j < n; ++j) {
    size_t piv = j;
    for (size_t k = j + 1; k < n; ++k)
      if (std::fabs(M[k][j]) > std::fabs(M[piv][j])) piv = k;
    // NaN makes the threshold NaN and the comparison false: carry on as the method does.
    if (std::fabs(M[piv][j]) <= 1e-12 * std::max(big, 1.0)) return std::nullopt;
    std::swap(M[j], M[piv]);
    for (size_t k = 0; k < n; ++k) {
      if (k == j) continue;
      double factor = M[k][j] / M[j][j];
      for (size_t l = j; l <= n; ++l) M[k][l] -= factor * M[j][l];
    }
  }
  std::vector<double> x(n);
  for (size_t k = 0; k < n; ++k) x[k] = SciCalc::clean(M[k][n] / M[k][k]);
  return x;
}
