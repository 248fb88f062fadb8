#include <gtest/gtest.h>

#include <string>

#include "base/random.h"
#include "sci/sci_base.h"

namespace {

struct Worked {
  int bits;
  bool isSigned;
  SciBase base;
  const char *text;
  const char *hex;
  const char *dec;
  bool overflow;
};

TEST(SciBase, WorkedValues) {
  const Worked cases[] = {
      {8, true, SciBase::dec, "127+1", "80", "−128", true},
      {8, true, SciBase::dec, "-128", "80", "−128", false},
      {8, true, SciBase::dec, "-(128)", "80", "−128", true},
      {8, true, SciBase::dec, "255", "FF", "−1", false},
      {8, false, SciBase::dec, "0-1", "FF", "255", true},
      {8, true, SciBase::dec, "0x80 >> 1", "C0", "−64", false},
      {8, false, SciBase::dec, "0x80 >> 1", "40", "64", false},
      {8, true, SciBase::dec, "0x81 rol 1", "03", "3", false},
      {8, true, SciBase::dec, "1 ror 1", "80", "−128", false},
      {8, true, SciBase::dec, "5 xnor 3", "F9", "−7", false},
      {8, true, SciBase::dec, "not 0", "FF", "−1", false},
      {8, true, SciBase::dec, "~5", "FA", "−6", false},
      {8, true, SciBase::dec, "256", "00", "0", true},
      {8, true, SciBase::dec, "128", "80", "−128", false},
      {8, true, SciBase::dec, "-128 / -1", "80", "−128", true},
      {8, true, SciBase::dec, "16 * 16", "00", "0", true},
      {8, true, SciBase::dec, "5 nand 3", "FE", "−2", false},
      {8, true, SciBase::dec, "0x81 rol 8", "81", "−127", false},
      {8, true, SciBase::dec, "0x81 rol 10", "06", "6", false},
      {8, true, SciBase::dec, "0x81 ror 9", "C0", "−64", false},
      {8, true, SciBase::dec, "-1 >> 100", "FF", "−1", false},
      {8, true, SciBase::dec, "1 << 100", "00", "0", false},
      {32, true, SciBase::dec, "1 << 32", "0000 0000", "0", false},
      {32, true, SciBase::dec, "-8 / 3", "FFFF FFFE", "−2", false},
      {32, true, SciBase::dec, "1 OR 2 AND 3", "0000 0003", "3", false},
      {32, true, SciBase::dec, "1 + 2 << 1", "0000 0006", "6", false},
      {32, true, SciBase::hex, "FF AND 0F", "0000 000F", "15", false},
      {32, true, SciBase::hex, "0b1", "0000 00B1", "177", false},
      {32, true, SciBase::dec, "2 * (3 + 4", "0000 000E", "14", false},
      {32, true, SciBase::dec, "-7 mod 2", "FFFF FFFF", "−1", false},
      {32, true, SciBase::dec, "7 mod -2", "0000 0001", "1", false},
      {32, true, SciBase::dec, "0x1F + 0b101 + 0o17", "0000 0033", "51", false},
      {32, true, SciBase::dec, "1111_0000 xor 1", "00A9 8671", "11110001", false},
      {32, true, SciBase::dec, "5 | 2 & 7", "0000 0007", "7", false},
      {32, true, SciBase::dec, "2 × 3 − 1 ≪ 1", "0000 000A", "10", false},
      {32, true, SciBase::dec, "2147483647 + 1", "8000 0000", "−2147483648", true},
      {32, false, SciBase::dec, "1 << -1", "0000 0000", "0", true},
      {64, true, SciBase::dec, "-1", "FFFF FFFF FFFF FFFF", "−1", false},
      {64, false, SciBase::dec, "18446744073709551615", "FFFF FFFF FFFF FFFF", "18446744073709551615", false},
      {64, false, SciBase::dec, "18446744073709551616 + 5", "0000 0000 0000 0005", "5", true},
      {64, true, SciBase::dec, "9223372036854775807 + 1", "8000 0000 0000 0000", "−9223372036854775808", true},
      {64, true, SciBase::hex, "123456789ABCDEF0123", "4567 89AB CDEF 0123", "5001117282205630755", true},
      {16, true, SciBase::oct, "777 + 1", "0200", "512", false},
      {16, true, SciBase::bin, "1010 << 10", "0028", "40", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    SciBaseCalc calc;
    calc.bits = c.bits;
    calc.signed_ = c.isSigned;
    calc.base = c.base;
    uint64_t v = 0;
    try {
      v = calc.eval(c.text);
    } catch (const SciError &e) {
      ADD_FAILURE() << e.toString();
      continue;
    }
    EXPECT_EQ(calc.format(v, SciBase::hex), c.hex);
    EXPECT_EQ(calc.format(v, SciBase::dec), c.dec);
    EXPECT_EQ(calc.overflow, c.overflow);
  }
}

TEST(SciBase, AnswerAndWords) {
  SciBaseCalc calc;
  calc.ans = 41;
  EXPECT_EQ(calc.eval("ans + 1"), 42u);
  EXPECT_EQ(calc.eval("ANS and Ans AND 0x3F"), 41u);
  EXPECT_EQ(calc.eval("-ans"), calc.wrap(-41));
  EXPECT_EQ(calc.eval("- not 0"), 1u);
  calc.overflow = true;
  calc.eval("1");
  EXPECT_FALSE(calc.overflow);
}

TEST(SciBase, Errors) {
  struct Case {
    SciBase base;
    bool isSigned;
    const char *text;
    const char *message;
    int position;
  };
  const Case cases[] = {
      {SciBase::dec, true, "  ", "пусто", 0},
      {SciBase::dec, true, "2 * (3 + 4 5", "нет «)»", 11},
      {SciBase::dec, true, "5 +", "не хватает числа", 3},
      {SciBase::dec, true, "5 5", "лишнее «5»", 2},
      {SciBase::dec, true, "5 # 3", "лишнее «#»", 2},
      {SciBase::dec, true, "1A", "A–F — только в HEX", 0},
      {SciBase::dec, true, "1.5", "только целые", 0},
      {SciBase::dec, true, "2+1,5", "только целые", 2},
      {SciBase::bin, true, "102", "не BIN-число «102»", 0},
      {SciBase::dec, true, "0x", "не DEC-число «0x»", 0},
      {SciBase::dec, true, "0b12", "не DEC-число «0b12»", 0},
      {SciBase::oct, true, "1_9", "не OCT-число «19»", 0},
      {SciBase::dec, true, "7 / 0", "деление на ноль", 5},
      {SciBase::dec, true, "7 mod 0", "mod 0", 7},
      {SciBase::dec, true, "1 << -1", "сдвиг на отрицательное", 7},
      {SciBase::dec, true, "1 rol -2", "сдвиг на отрицательное", 8},
      {SciBase::dec, true, "orb", "A–F — только в HEX", 0},
      {SciBase::dec, true, "1 orx 2", "лишнее «o»", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    SciBaseCalc calc;
    calc.base = c.base;
    calc.signed_ = c.isSigned;
    try {
      calc.eval(c.text);
      ADD_FAILURE() << "no error";
    } catch (const SciError &e) {
      EXPECT_EQ(e.message, c.message);
      EXPECT_EQ(e.position, c.position);
    }
  }
  SciBaseCalc calc;
  EXPECT_THROW(calc.eval(std::string(100000, '(') + "1"), SciError);
  EXPECT_THROW(calc.eval(std::string(100000, '~') + "1"), SciError);
}

TEST(SciBase, Formatting) {
  SciBaseCalc calc;
  calc.bits = 16;
  EXPECT_EQ(calc.format(0, SciBase::bin), "0000 0000 0000 0000");
  EXPECT_EQ(calc.format(0, SciBase::oct), "0");
  calc.bits = 32;
  EXPECT_EQ(calc.format(255, SciBase::hex), "0000 00FF");
  EXPECT_EQ(calc.format(255, SciBase::oct), "377");
  EXPECT_EQ(calc.format(0xFFFFFFFF, SciBase::oct), "37777777777");
  EXPECT_EQ(calc.format(-1, SciBase::dec), "−1");
  calc.bits = 8;
  EXPECT_EQ(calc.format(5, SciBase::bin), "0000 0101");
  EXPECT_EQ(calc.format(0xFF, SciBase::dec), "−1");
  calc.signed_ = false;
  EXPECT_EQ(calc.format(0xFF, SciBase::dec), "255");
  EXPECT_EQ(calc.wrap(0x123), 0x23u);
  EXPECT_EQ(calc.mask(), 0xFFu);
  calc.bits = 64;
  EXPECT_EQ(calc.mask(), ~uint64_t(0));
  calc.signed_ = true;
  EXPECT_EQ(calc.valueOf(~uint64_t(0)), -1);
  EXPECT_EQ(sciBaseLabel(SciBase::oct), std::string("OCT"));
  EXPECT_EQ(sciBaseRadix(SciBase::hex), 16);
}

}  // namespace

namespace {

TEST(SciBase, RandomLinesFailOnlyWithSciError) {
  static const char *const atoms[] = {"1", "0", "FF", "0x", "0b1", "0o7", "_", ".", "(", ")", "+", "-", "−", "*",
                                      "/", "mod", "and", "or", "xor", "xnor", "nand", "not", "~", "<<", ">>", "rol",
                                      "ror", "ans", " ", "|", "&", "≪", "99999999999999999999999", "#"};
  base::Random rng(777);
  for (int round = 0; round < 4000; ++round) {
    std::string line;
    int n = 1 + static_cast<int>(rng.nextInt(12));
    for (int i = 0; i < n; ++i) line += atoms[rng.nextInt(sizeof atoms / sizeof *atoms)];
    SciBaseCalc c;
    c.bits = 8 << rng.nextInt(4);
    c.signed_ = rng.nextBool();
    c.base = static_cast<SciBase>(rng.nextInt(4));
    try {
      uint64_t v = c.eval(line);
      EXPECT_EQ(v & ~c.mask(), 0u) << line;
    } catch (const SciError &) {
    }
  }
}

}  // namespace
