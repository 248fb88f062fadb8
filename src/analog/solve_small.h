#pragma once
// Newton's steps over a period solve a few unknowns at a time: a plain dense elimination.
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace sandbox {

// J·x = b for a small dense J (row-major, n × n), by elimination with partial pivoting; b
// becomes x. False where a pivot is no larger than tiny (J singular for the purpose).
inline bool solveSmall(std::vector<double> J, std::vector<double> &b, double tiny) {
  const size_t n = b.size();
  for (size_t col = 0; col < n; ++col) {
    size_t piv = col;
    for (size_t r = col + 1; r < n; ++r)
      if (std::fabs(J[r * n + col]) > std::fabs(J[piv * n + col])) piv = r;
    if (!(std::fabs(J[piv * n + col]) > tiny)) return false;
    if (piv != col) {
      for (size_t k = 0; k < n; ++k) std::swap(J[col * n + k], J[piv * n + k]);
      std::swap(b[col], b[piv]);
    }
    for (size_t r = col + 1; r < n; ++r) {
      const double m = J[r * n + col] / J[col * n + col];
      for (size_t k = col; k < n; ++k) J[r * n + k] -= m * J[col * n + k];
      b[r] -= m * b[col];
    }
  }
  for (size_t col = n; col-- > 0;) {
    for (size_t k = col + 1; k < n; ++k) b[col] -= J[col * n + k] * b[k];
    b[col] /= J[col * n + col];
  }
  return true;
}

// A · B for small dense square matrices (row-major, n × n).
inline std::vector<double> mulSmall(const std::vector<double> &A, const std::vector<double> &B, size_t n) {
  std::vector<double> C(n * n, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < n; ++k)
      for (size_t j = 0; j < n; ++j) C[i * n + j] += A[i * n + k] * B[k * n + j];
  return C;
}

}  // namespace sandbox
