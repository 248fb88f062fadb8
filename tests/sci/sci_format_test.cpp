#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sci/sci_calc.h"

namespace {

constexpr double kPi = 3.141592653589793;

TEST(SciFormat, StandardText) {
  const std::pair<double, const char *> cases[] = {
      {INFINITY, "∞"},
      {-INFINITY, "−∞"},
      {0, "0"},
      {-0.0, "0"},
      {NAN, "NaN"},
      {1e15, "1·10^15"},
      {1e15 - 1, "1000000000000000"},
      {1e-9, "0.000000001"},
      {9.99e-10, "9.99·10^−10"},
      {-2.5e15, "−2.5·10^15"},
      {1.23456789012345e20, "1.2345678901·10^20"},
      {1.23456789012345e-7, "0.000000123456789012"},
      {-3, "−3"},
      {1.5e20, "1.5·10^20"},
      {6.02214076e23, "6.02214076·10^23"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333"},
      {2.0 / 3, "0.666666666667"},
      {1.5e-7, "0.00000015"},
      {1.2345678901234e12, "1234567890120"},
      {1e-10, "1·10^−10"},
      {-1e-10, "−1·10^-10"},
      {kPi, "3.14159265359"},
      {-1234.5, "−1234.5"},
      {0.5, "0.5"},
      // An exact tie at the twelfth digit rounds away from zero.
      {1.00000000005e15, "1.0000000001·10^15"},
      {2.5e-9 + 0, "0.0000000025"},
      {123456789012.5, "123456789013"},
  };
  for (const auto &[x, want] : cases) EXPECT_EQ(sciFormat(x), want) << x;
  EXPECT_EQ(sciFormat(2.5, true), "2,5");
  EXPECT_EQ(sciFormat(-1.5e20, true), "−1,5·10^20");
}

TEST(SciFormat, Engineering) {
  const std::pair<double, const char *> cases[] = {
      {4700, "4.7 k"},     {1000, "1 k"},        {0.001, "1 m"},        {999.9999, "1 k"},
      {1e-15, "0.001 p"},  {0.5, "500 m"},       {12, "12"},            {-2.2e-5, "−22 µ"},
      {1e20, "100000000 T"}, {0, "0"},           {1e-20, "1e−8 p"},     {123456789, "123.457 M"},
  };
  for (const auto &[x, want] : cases) EXPECT_EQ(sciEng(false, x), want) << x;
  EXPECT_EQ(sciEng(true, 4700), "4,7 k");
}

TEST(SciFormat, EngineeringShift) {
  EXPECT_EQ(sciEngShift(0, false, 12500), (std::pair<int, std::string>{3, "12.5"}));
  EXPECT_EQ(sciEngShift(1, false, 12500), (std::pair<int, std::string>{6, "0.0125"}));
  EXPECT_EQ(sciEngShift(-1, false, 12500), (std::pair<int, std::string>{0, "12500"}));
  EXPECT_EQ(sciEngShift(0, true, -0.0047), (std::pair<int, std::string>{-3, "−4,7"}));
  EXPECT_EQ(sciEngShift(0, false, 0), (std::pair<int, std::string>{0, "0"}));
  EXPECT_EQ(sciEngShift(0, false, 1000), (std::pair<int, std::string>{3, "1"}));
  EXPECT_EQ(sciEngShift(3, false, 1), (std::pair<int, std::string>{9, "0.000000001"}));
  EXPECT_EQ(sciEngShift(4, false, 1), (std::pair<int, std::string>{12, "1·10^−12"}));
  EXPECT_EQ(sciEngShift(-8, false, 1), (std::pair<int, std::string>{-24, "1·10^24"}));
}

TEST(SciFormat, Fractions) {
  auto f = [](double x) { return sciFraction(x); };
  EXPECT_EQ(f(0.5), (SciFraction{2, 1}));
  EXPECT_EQ(f(-0.75), (SciFraction{4, -3}));
  EXPECT_EQ(f(1.0 / 997), (SciFraction{997, 1}));
  EXPECT_EQ(f(0.3333), (SciFraction{10000, 3333}));
  EXPECT_EQ(f(1.0 / 3), (SciFraction{3, 1}));
  EXPECT_EQ(f(123.456), (SciFraction{125, 15432}));
  EXPECT_EQ(f(0), (SciFraction{1, 0}));
  EXPECT_EQ(f(-7), (SciFraction{1, -7}));
  EXPECT_FALSE(f(1e12 + 0.5));
  EXPECT_FALSE(f(kPi));
  EXPECT_FALSE(f(std::sqrt(2.0)));
  EXPECT_FALSE(f(1e-7));
  EXPECT_FALSE(f(NAN));
  EXPECT_FALSE(f(INFINITY));
}

TEST(SciFormat, DegreesMinutesSeconds) {
  EXPECT_EQ(sciDms(false, 30.5), "30°30′0″");
  EXPECT_EQ(sciDms(false, 1.2345), "1°14′4.2″");
  EXPECT_EQ(sciDms(false, -0.001), "−0°0′3.6″");
  EXPECT_EQ(sciDms(false, 359.99999), "359°59′59.96″");
  EXPECT_EQ(sciDms(true, 1.2345), "1°14′4,2″");
  EXPECT_EQ(sciDms(false, -0.0), "0°0′0″");
  EXPECT_EQ(sciDms(false, 0.00001), "0°0′0.04″");
  EXPECT_EQ(sciDms(false, INFINITY), "∞");
  EXPECT_EQ(sciDms(false, 1e15), "1·10^15");
}

TEST(SciFormat, FactorsHexBinSup) {
  auto fac = sciFactor(360);
  ASSERT_TRUE(fac);
  EXPECT_EQ(sciFactorText(*fac), "2³·3²·5");
  EXPECT_EQ(sciFactorText(*sciFactor(97)), "97");
  EXPECT_EQ(*sciFactor(1e12), (SciFactors{{2, 12}, {5, 12}}));
  EXPECT_EQ(*sciFactor(997), (SciFactors{{997, 1}}));
  EXPECT_EQ(*sciFactor(999999999989.0), (SciFactors{{999999999989, 1}}));
  EXPECT_EQ(*sciFactor(2 * 7 * 11 * 13 * 17.0), (SciFactors{{2, 1}, {7, 1}, {11, 1}, {13, 1}, {17, 1}}));
  EXPECT_FALSE(sciFactor(1));
  EXPECT_FALSE(sciFactor(1e12 + 1));
  EXPECT_FALSE(sciFactor(2.5));
  EXPECT_EQ(sciSup(-12), "⁻¹²");
  EXPECT_EQ(sciSup(3), "³");
  EXPECT_EQ(sciHex(255), "0xFF");
  EXPECT_EQ(sciHex(-1), "0xFFFFFFFF");
  EXPECT_EQ(sciHex(4294967296.0), "0x100000000");
  EXPECT_EQ(sciHex(9007199254740991.0), "0x1FFFFFFFFFFFFF");
  EXPECT_FALSE(sciHex(-2147483649.0));
  EXPECT_FALSE(sciHex(0.5));
  EXPECT_EQ(sciBin(5), "0b0101");
  EXPECT_EQ(sciBin(256), "0b0001 0000 0000");
  EXPECT_EQ(sciBin(-1), "0b1111 1111 1111 1111 1111 1111 1111 1111");
  EXPECT_EQ(sciBin(0), "0b0000");
  EXPECT_FALSE(sciBin(4294967296.0));
  EXPECT_TRUE(sciIsInt(9007199254740991.0));
  EXPECT_FALSE(sciIsInt(9007199254740992.0));
  EXPECT_FALSE(sciIsInt(NAN));
}

TEST(SciFormat, PreferredSeries) {
  ASSERT_EQ(sciE24().size(), 24u);
  ASSERT_EQ(sciE96().size(), 96u);
  EXPECT_EQ(sciNearest(sciE24(), 4600), 4700);
  EXPECT_EQ(sciNearest(sciE24(), 1.05), 1.1);
  EXPECT_EQ(sciNearest(sciE24(), 1.04), 1.0);
  EXPECT_EQ(sciNearest(sciE24(), 0.95), 0.91);
  EXPECT_EQ(sciNearest(sciE24(), 9.6), 10);
  EXPECT_EQ(sciNearest(sciE96(), 4990.2), 4990);
  EXPECT_EQ(sciNearest(sciE96(), 1000), 1000);
  EXPECT_EQ(sciNearest(sciE96(), 3.3e-9), 3.32e-9);
  EXPECT_FALSE(sciNearest(sciE24(), 0));
  EXPECT_FALSE(sciNearest(sciE24(), -5));
  EXPECT_FALSE(sciNearest(sciE24(), INFINITY));
}

TEST(SciFormat, ComplexRoots) {
  EXPECT_EQ((SciComplex{2, 3}).format(), "2+3i");
  EXPECT_EQ((SciComplex{2, -1}).format(), "2−i");
  EXPECT_EQ((SciComplex{0, -2}).format(), "−2i");
  EXPECT_EQ((SciComplex{0, 1}).format(), "i");
  EXPECT_EQ((SciComplex{-0.5, 0.8660254037844386}).format(), "−0.5+0.866025403784i");
  EXPECT_EQ((SciComplex{-1.5, 0}).format(true), "−1,5");
}

TEST(SciConversions, Table) {
  ASSERT_EQ(kSciConvs.size(), 24u);
  auto conv = [](const char *from, const char *to, double x) -> double {
    for (const auto &c : kSciConvs)
      if (c.from == from && c.to == to) return c.convert(x);
    ADD_FAILURE() << from << " -> " << to;
    return NAN;
  };
  EXPECT_EQ(conv("in", "mm", 1), 25.4);
  EXPECT_EQ(conv("mil", "mm", 1), 0.0254);
  EXPECT_EQ(conv("°C", "°F", 100), 212);
  EXPECT_EQ(conv("°F", "°C", -40), -40);
  EXPECT_EQ(conv("°C", "K", 0), 273.15);
  EXPECT_EQ(conv("dB (P)", "×", 3), 1.9952623149688795);
  EXPECT_EQ(conv("dB (U)", "×", 20), 10);
  EXPECT_EQ(conv("×", "dB (P)", 2), 3.0102999566398116);
  EXPECT_EQ(conv("×", "dB (U)", 2), 6.020599913279623);
  EXPECT_EQ(conv("dBm", "mW", 0), 1);
  EXPECT_EQ(conv("dBm", "mV 50Ω", 0), 223.60679774997897);
  EXPECT_NEAR(conv("mV 50Ω", "dBm", 1000), 13.0103, 1e-4);
  EXPECT_NEAR(conv("AWG", "mm²", 12), 3.31, 0.005);
  EXPECT_NEAR(conv("mm²", "AWG", 2.5), 13.21, 0.005);
  EXPECT_EQ(conv("bar", "psi", 1), 14.503773773021683);
  EXPECT_EQ(conv("bar", "Pa", 1), 100000);
  EXPECT_EQ(conv("psi", "Pa", 1), 6894.757293168);
  EXPECT_TRUE(std::isinf(conv("dB (P)", "×", 1e6)));
  const std::tuple<const char *, const char *, double, const char *> errors[] = {
      {"×", "dB (P)", 0, "отношение > 0"}, {"×", "dB (U)", -1, "отношение > 0"}, {"mW", "dBm", NAN, "отношение > 0"},
      {"mV 50Ω", "dBm", -1, "напряжение > 0"}, {"mm²", "AWG", 0, "сечение > 0"}};
  for (const auto &[from, to, x, msg] : errors) {
    try {
      conv(from, to, x);
      ADD_FAILURE() << from;
    } catch (const SciError &e) {
      EXPECT_EQ(e.message, msg);
      EXPECT_EQ(e.position, 0);
    }
  }
  EXPECT_EQ(sciConvUnit("×", false), "times");
  EXPECT_EQ(sciConvUnit("mV 50Ω", false), "mV 50Ω");
  EXPECT_EQ(sciConvUnit("K", true), "К");
  EXPECT_EQ(sciConvUnit("mV 50Ω", true), "мВ на 50 Ом");
  EXPECT_EQ(sciConvUnit("psi", true), "psi");
  EXPECT_EQ(sciAngleConvert(AngleMode::deg, AngleMode::rad, 180), 3.141592653589793);
  EXPECT_EQ(sciAngleConvert(AngleMode::grad, AngleMode::deg, 100), 90);
  EXPECT_EQ(sciAngleConvert(AngleMode::rad, AngleMode::rad, 0.1), 0.1);
}

}  // namespace
