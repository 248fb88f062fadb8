#pragma once
// Locale-free number text. Qt sets the C locale from the environment, so
// printf/strtod/iostreams are never used for numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Fixed-decimal text with exact ties rounded away from zero
// (2.5 -> "3", 0.125 at 2 -> "0.13", 2.675 at 2 -> "2.67" since 2.675 is not a tie).
// The sign of a value that rounds to zero is kept ("-0.00"); non-finite values give
// "NaN", "Infinity", "-Infinity".
std::string fixed(double v, int decimals, char sep = '.');

// fixed() for every readout a user sees: a value that rounds to zero shows no minus
// ("-0.004" at 2 -> "0.00", never "-0.00"); anything else reads as fixed() gives it.
std::string fixedReadout(double v, int decimals, char sep = '.');

// Drops the minus of a number text whose digits are all zero ("-0,00" -> "0,00", "-0p" -> "0p").
void dropNegativeZero(std::string &text);

// Shortest text that reads back to the same double ("0.1", "1e+300").
std::string shortest(double v);

// Plain decimal integer.
std::string itos(int64_t v);

// Hexadecimal digits without leading zeros or prefix ("0" for zero).
std::string hexDigits(uint64_t v, bool upper);

// Whole-string parses; leading/trailing blanks are not accepted.
std::optional<double> parseDouble(std::string_view s);
std::optional<int64_t> parseInt(std::string_view s, int base = 10);

// Floor division and non-negative remainder (C++ '/' and '%' truncate).
constexpr int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
constexpr int64_t floorMod(int64_t a, int64_t b) {
  int64_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

// True when v is finite and fits int64 after truncation.
bool fitsInt64(double v);

}  // namespace base
