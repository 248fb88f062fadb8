#pragma once
// Number readers and texts shared by every calculator tab. All locale-free; fixed
// decimals round exact ties away from zero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calc {

enum class Family { f1, f4 };
// "Family.f1" / "Family.f4".
std::string familyName(Family f);

// An unsigned 32-bit integer: decimal, 0x…, 0b…, digit separators (blank, _ and '),
// a trailing C "u"; none for anything else.
std::optional<uint32_t> parseNumber(std::string_view text);

// A finite real with an optional SI prefix ("4k7", "10m", "20µ", "10мк", "1e3").
std::optional<double> parseEng(std::string_view text);

// A real in decimal or exponent notation, "," read as "."; blanks removed; no prefixes.
std::optional<double> parseReal(std::string_view text);

// The value with an SI prefix, three significant digits, and the unit.
std::string engFormat(bool ru, std::string_view unit, double value);

// Fixed notation with thin-space groups of three; the decimal comma when ru, else the point.
std::string grouped(double value, int digits, bool ru);
// A whole number with thin-space groups of three.
std::string grouped(double value);
// Hertz as megahertz: "72 MHz", "40.500 MHz" ("40,500 МГц" when ru).
std::string mhz(int64_t hz, bool ru);
// "." → "," when ru.
std::string dec(std::string_view text, bool ru);

// "0x" and eight upper-case hex digits.
std::string hex32(uint32_t v);
// 32 binary digits in eight groups of four joined by blanks.
std::string bin32(uint32_t v);
// The numbers of the set bits, ascending.
std::vector<int> setBits(uint32_t v);

// Upper-case hexadecimal without leading zeros ("271").
std::string hexUpper(uint64_t v);
// Upper-case hexadecimal, left-filled with zeros to `digits`.
std::string hexPad(uint64_t v, int digits);
// Binary digits left-filled with zeros to `digits`.
std::string binPad(uint64_t v, int digits);

// Rounds halves away from zero to an integer; none for non-finite or out-of-range values.
std::optional<int64_t> roundInt(double v);
// Shortest decimal form that reads back the same ("1.5", "239.5", "15").
std::string shortestText(double v);

// Warning prefix of notes: U+26A0 U+FE0F and a blank.
inline constexpr const char *kWarn = "\u26A0\uFE0F ";

}  // namespace calc
