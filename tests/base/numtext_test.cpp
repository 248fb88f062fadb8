#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/numtext.h"
#include "base/random.h"

using namespace base;

TEST(Fixed, RoundsExactTiesAwayFromZero) {
  struct Case { double v; int d; char sep; const char *want; };
  const Case cases[] = {
      {2.5, 0, '.', "3"},          {-2.5, 0, '.', "-3"},       {0.5, 0, '.', "1"},
      {1.5, 0, '.', "2"},          {0.125, 2, '.', "0.13"},    {-0.125, 2, '.', "-0.13"},
      {2.675, 2, '.', "2.67"},     // 2.675 is just below the tie in binary
      {1.005, 2, '.', "1.00"},     {1562.5, 0, '.', "1563"},  {9.995, 2, '.', "9.99"},
      {99.5, 0, '.', "100"},       {0.05, 1, '.', "0.1"},      {3.14159, 3, ',', "3,142"},
      {1234.0, 2, ',', "1234,00"}, {0.0, 2, '.', "0.00"},      {1e21, 0, '.', "1000000000000000000000"},
  };
  for (const auto &c : cases) EXPECT_EQ(fixed(c.v, c.d, c.sep), c.want) << c.v << " @" << c.d;
}

TEST(Fixed, KeepsSignOfNegativeZeroAndNamesNonFinite) {
  EXPECT_EQ(fixed(-0.0, 1), "-0.0");
  EXPECT_EQ(fixed(-0.004, 2), "-0.00");
  EXPECT_EQ(fixed(std::nan(""), 2), "NaN");
  EXPECT_EQ(fixed(std::numeric_limits<double>::infinity(), 2), "Infinity");
  EXPECT_EQ(fixed(-std::numeric_limits<double>::infinity(), 0), "-Infinity");
}

TEST(Fixed, ReadoutsNeverShowANegativeZero) {
  const double inf = std::numeric_limits<double>::infinity();
  struct { double v; int d; char sep; const char *want; } cases[] = {
      {-0.0, 1, '.', "0.0"},      {-0.004, 2, ',', "0,00"},    {-0.005, 2, '.', "-0.01"},
      {-0.4, 0, '.', "0"},        {-0.5, 0, '.', "-1"},        {-10.0, 1, '.', "-10.0"},
      {-0.04, 1, '.', "0.0"},     {0.004, 2, '.', "0.00"},     {-inf, 1, '.', "-Infinity"},
      {std::nan(""), 1, '.', "NaN"}};
  for (const auto &c : cases) EXPECT_EQ(fixedReadout(c.v, c.d, c.sep), c.want) << c.v << " @" << c.d;
  struct { const char *in, *want; } texts[] = {{"-0", "0"},         {"-0pW", "0pW"},    {"-0,00 мВ", "0,00 мВ"},
                                              {"-0.01", "-0.01"},  {"-0.0 V", "0.0 V"}, {"-Infinity", "-Infinity"},
                                              {"-10", "-10"},      {"-", "-"},          {"-.5", "-.5"}};
  for (const auto &c : texts) {
    std::string t = c.in;
    dropNegativeZero(t);
    EXPECT_EQ(t, c.want) << c.in;
  }
}

TEST(Parse, IsWholeStringAndLocaleFree) {
  EXPECT_EQ(parseDouble("1.5"), 1.5);
  EXPECT_EQ(parseDouble("+2e3"), 2000.0);
  EXPECT_FALSE(parseDouble("1,5"));
  EXPECT_FALSE(parseDouble(" 1"));
  EXPECT_FALSE(parseDouble(""));
  EXPECT_EQ(parseInt("-42"), -42);
  EXPECT_EQ(parseInt("ff", 16), 255);
  EXPECT_FALSE(parseInt("12x"));
  EXPECT_EQ(shortest(0.1), "0.1");
  EXPECT_EQ(itos(-7), "-7");
  EXPECT_EQ(hexDigits(0, true), "0");
  EXPECT_EQ(hexDigits(0x4001244C, true), "4001244C");
  EXPECT_EQ(hexDigits(0xABCDEF0123456789ull, false), "abcdef0123456789");
}

TEST(FloorArith, MatchesMathematicalFloor) {
  struct Case { int64_t a, b, q, r; };
  const Case cases[] = {{7, 2, 3, 1}, {-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1}, {-8, 2, -4, 0}, {0, 5, 0, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(floorDiv(c.a, c.b), c.q) << c.a << "/" << c.b;
    EXPECT_EQ(floorMod(c.a, c.b), c.r) << c.a << "%" << c.b;
  }
  EXPECT_FALSE(fitsInt64(std::nan("")));
  EXPECT_FALSE(fitsInt64(1e19));
  EXPECT_TRUE(fitsInt64(-9.2e18));
}

TEST(Random, SameSeedSameSequenceAndRanges) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    uint64_t x = a.next64();
    EXPECT_EQ(x, b.next64());
    differs |= x != c.next64();
  }
  EXPECT_TRUE(differs);
  for (int i = 0; i < 1000; ++i) {
    double d = a.nextDouble();
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 1.0);
    EXPECT_LT(a.nextInt(7), 7u);
  }
}
