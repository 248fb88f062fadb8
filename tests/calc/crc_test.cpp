#include <gtest/gtest.h>

#include "calc/calc_tools.h"

using namespace calc;

namespace {
std::vector<uint8_t> bytes(const char *s) { return std::vector<uint8_t>(s, s + std::char_traits<char>::length(s)); }
}  // namespace

TEST(Crc, CatalogueCheckValuesOfThePresets) {
  const char *expected[] = {"0xF4", "0x4B37", "0x31C3", "0xCBF43926", "0x0376E6E7"};
  ASSERT_EQ(crcPresets().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const CrcSpec &c = crcPresets()[i];
    EXPECT_EQ(c.format(c.compute(bytes("123456789"))), expected[i]) << c.name;
  }
}

TEST(Crc, OtherCatalogueDefinitions) {
  struct Case {
    CrcSpec spec;
    uint32_t check;
  } cases[] = {
      {{"KERMIT", 16, 0x1021, 0, 0, true, true}, 0x2189},
      {{"ARC", 16, 0x8005, 0, 0, true, true}, 0xBB3D},
      {{"IBM-3740", 16, 0x1021, 0xFFFF, 0, false, false}, 0x29B1},
      {{"MAXIM-DOW", 8, 0x31, 0, 0, true, true}, 0xA1},
      {{"CRC-32C", 32, 0x1EDC6F41, 0xFFFFFFFF, 0xFFFFFFFF, true, true}, 0xE3069283},
      {{"BZIP2", 32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, false, false}, 0xFC891918},
      {{"OPENPGP", 24, 0x864CFB, 0xB704CE, 0, false, false}, 0x21CF02},
      {{"CRC-10/ATM", 10, 0x233, 0, 0, false, false}, 0x199},
  };
  for (const Case &c : cases) EXPECT_EQ(c.spec.compute(bytes("123456789")), c.check) << c.spec.name;
}

TEST(Crc, ReadingData) {
  auto t = CrcSpec::parseBytes("123", false);
  auto h = CrcSpec::parseBytes("31 32 33", true);
  ASSERT_TRUE(t && h);
  EXPECT_EQ(*t, *h);
  EXPECT_EQ(*CrcSpec::parseBytes("0x31,0x32,0x33", true), *t);
  EXPECT_EQ(*CrcSpec::parseBytes("313233", true), *t);
  EXPECT_FALSE(CrcSpec::parseBytes("313", true));
  EXPECT_FALSE(CrcSpec::parseBytes("0X31", true));
  EXPECT_FALSE(CrcSpec::parseBytes("", true));
  EXPECT_FALSE(CrcSpec::parseBytes("zz", true));
  EXPECT_TRUE(CrcSpec::parseBytes("привет", false)->empty());
  EXPECT_EQ(*CrcSpec::parseBytes("aпb\u00E9", false), (std::vector<uint8_t>{'a', 'b', 0xE9}));
  EXPECT_EQ(CrcSpec::parseBytes("a\U0001F600b", false)->size(), 2u);  // both surrogate halves dropped
}

TEST(Crc, PaddingAndFormat) {
  EXPECT_EQ(CrcSpec::padToWords(bytes("123456789")).size(), 12u);
  EXPECT_EQ(CrcSpec::padToWords(bytes("1234")).size(), 4u);
  EXPECT_EQ(CrcSpec::padToWords(bytes("12345")).size(), 8u);
  EXPECT_EQ(crcPresets()[0].format(0x0A), "0x0A");
  EXPECT_EQ(crcPresets()[1].format(0x0A), "0x000A");
  EXPECT_EQ(crcPresets()[3].format(0x0A), "0x0000000A");
  EXPECT_EQ(CrcSpec::reflect(0x01, 8), 0x80u);
  EXPECT_EQ(CrcSpec::reflect(0x1, 32), 0x80000000u);
  // No data leaves the start value.
  EXPECT_EQ(crcPresets()[4].compute({}), 0xFFFFFFFFu);
}
