#include "calc/numbers.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace calc;

namespace {
const std::string T = "\u2009";  // thin space
}

TEST(ParseNumber, AcceptsTheWrittenForms) {
  struct Case {
    const char *in;
    uint32_t out;
  } cases[] = {{"0x1F", 31},        {"0B101", 5},        {"115 200", 115200}, {"1'000'000", 1000000},
               {"1_000_000", 1000000}, {"115200u", 115200}, {"0xFFU", 255},     {"+7", 7},
               {"4294967295", 4294967295u}, {"  42\t", 42}, {"-0", 0},           {"0x44AA200", 72000000}};
  for (const Case &c : cases) {
    auto v = parseNumber(c.in);
    ASSERT_TRUE(v.has_value()) << c.in;
    EXPECT_EQ(*v, c.out) << c.in;
  }
}

TEST(ParseNumber, RejectsEverythingElse) {
  for (const char *in : {"4294967296", "-5", "12.5", "0x", "u", "", "   ", "0b102", "abc", "+-5", "1e3",
                         "99999999999999999999999"})
    EXPECT_FALSE(parseNumber(in).has_value()) << in;
}

TEST(ParseEng, PrefixesAndSchematicForm) {
  struct Case {
    const char *in;
    double out;
  } cases[] = {{"4k7", 4700},      {"2M2", 2200000},   {"1n5", 1.5e-9},   {"4,7к", 4700},   {"10мк", 1e-5},
               {"10м", 0.01},      {"10М", 1e7},       {"20u", 2e-5},     {"20µ", 2e-5},    {"1e3", 1000},
               {"1 000", 1000},    {"72,5M", 72.5e6},  {"100p", 1e-10},   {"3,3", 3.3},     {"-2.5", -2.5},
               {"1G", 1e9},        {"5Г", 5e9},        {"7п", 7e-12},     {"1e-400", 0},    {"10K", 1e4}};
  for (const Case &c : cases) {
    auto v = parseEng(c.in);
    ASSERT_TRUE(v.has_value()) << c.in;
    EXPECT_NEAR(*v, c.out, std::fabs(c.out) * 1e-12) << c.in;
  }
  for (const char *in : {"1e999", "k", "1.2.3", "", "1k2k", "abc", "1x", "inf", "nan", "+-1", "1μ"})
    EXPECT_FALSE(parseEng(in).has_value()) << in;
}

TEST(ParseReal, CommaButNoPrefixes) {
  EXPECT_EQ(parseReal("1,5"), 1.5);
  EXPECT_EQ(parseReal(" 1 000 "), 1000);
  EXPECT_FALSE(parseReal("1k").has_value());
  EXPECT_FALSE(parseReal("").has_value());
}

TEST(EngFormat, Table) {
  EXPECT_EQ(engFormat(false, "Hz", 1000), "1.00 kHz");
  EXPECT_EQ(engFormat(false, "Hz", 999.7), "1.00 kHz");
  EXPECT_EQ(engFormat(false, "Hz", 999.4), "999 Hz");
  EXPECT_EQ(engFormat(false, "Hz", 99.97), "100.0 Hz");
  EXPECT_EQ(engFormat(true, "Гц", 72000000), "72,0 МГц");
  EXPECT_EQ(engFormat(false, "s", 0.000001), "1.00 µs");
  EXPECT_EQ(engFormat(true, "с", 0.000001), "1,00 мкс");
  EXPECT_EQ(engFormat(false, "", 4700), "4.70 k");
  EXPECT_EQ(engFormat(false, "V", -2500), "-2.50 kV");
  EXPECT_EQ(engFormat(false, "Ω", 0), "0 Ω");
  EXPECT_EQ(engFormat(false, "", 0), "0");
  EXPECT_EQ(engFormat(false, "", 12), "12.0");
  EXPECT_EQ(engFormat(false, "F", 1e-15), "0.00 pF");
  EXPECT_EQ(engFormat(false, "V", std::nan("")), "\u2014");
  EXPECT_EQ(engFormat(false, "V", std::numeric_limits<double>::infinity()), "\u2014");
}

TEST(Grouped, ThinSpacesAndComma) {
  EXPECT_EQ(grouped(72000000), "72" + T + "000" + T + "000");
  EXPECT_EQ(grouped(1234.5, 2, true), "1" + T + "234,50");
  EXPECT_EQ(grouped(72), "72");
  EXPECT_EQ(grouped(0.25, 4, true), "0,2500");
  EXPECT_EQ(grouped(-123456), "-123" + T + "456");
  EXPECT_EQ(grouped(1000), "1" + T + "000");
  EXPECT_EQ(grouped(999), "999");
  EXPECT_EQ(grouped(2, 2, true), "2,00");
  EXPECT_EQ(grouped(2.5), "3");  // ties away from zero
  EXPECT_EQ(grouped(-0.001, 2, true), "0,00");
}

TEST(Mhz, WholeOrThreeDecimals) {
  EXPECT_EQ(mhz(72000000, false), "72 MHz");
  EXPECT_EQ(mhz(48000000, true), "48 МГц");
  EXPECT_EQ(mhz(40500000, false), "40.500 MHz");
  EXPECT_EQ(mhz(13714285, false), "13.714 MHz");
  EXPECT_EQ(mhz(1562500, true), "1,563 МГц");
}

TEST(Dec, OnlyRussianTurnsThePoint) {
  EXPECT_EQ(dec("87.5", true), "87,5");
  EXPECT_EQ(dec("87.5", false), "87.5");
}

TEST(BitTexts, HexBinSetBits) {
  EXPECT_EQ(hex32(141), "0x0000008D");
  EXPECT_EQ(bin32(141), "0000 0000 0000 0000 0000 0000 1000 1101");
  EXPECT_EQ(setBits(141), (std::vector<int>{0, 2, 3, 7}));
  EXPECT_TRUE(setBits(0).empty());
  EXPECT_EQ(hexUpper(625), "271");
  EXPECT_EQ(hexPad(5, 2), "05");
  EXPECT_EQ(binPad(5, 8), "00000101");
}

TEST(RoundInt, HalvesAwayAndNonFinite) {
  EXPECT_EQ(roundInt(2.5), 3);
  EXPECT_EQ(roundInt(-2.5), -3);
  EXPECT_FALSE(roundInt(std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(roundInt(std::nan("")).has_value());
  EXPECT_FALSE(roundInt(1e30).has_value());
}
