#include <gtest/gtest.h>

#include "calc/regmap.h"

using namespace calc;

namespace {

const char *kDoc = R"({"series":[{"key":"STM32F1","letter":"B","blocks":[
  {"name":"GPIOA","title":"General-purpose I/O","regs":[
    {"n":"CRL","o":0,"w":32,"d":"Configuration register low","f":[["MODE0",0,1,"Mode of pin 0"],["CNF0",2,3,""]]},
    {"n":"IDR","o":8,"w":32,"d":"","f":[]},
    {"n":"X","o":28,"w":32,"d":"","f":[["ALL",0,31,""],["HI",4,7,"",99]]}]},
  {"name":"RCC","title":"Reset and clock control","regs":[{"n":"CR","o":256,"w":32,"d":"","f":[]}]}]}],
  "extra":1})";

std::string with(const std::string &from, const std::string &to) {
  std::string s = kDoc;
  s.replace(s.find(from), from.size(), to);
  return s;
}

}  // namespace

TEST(RegMap, ParsesInFileOrder) {
  std::string err;
  auto m = parseRegMaps(kDoc, &err);
  ASSERT_TRUE(m) << err;
  ASSERT_EQ(m->size(), 1u);
  const RegSeries &s = (*m)[0];
  EXPECT_EQ(s.itemText(), "B · STM32F1");
  ASSERT_EQ(s.blocks.size(), 2u);
  EXPECT_EQ(s.blocks[0].itemText(), "GPIOA — General-purpose I/O");
  const Reg &crl = s.blocks[0].regs[0];
  EXPECT_EQ(crl.itemText(), "CRL  +0x00");
  EXPECT_EQ(s.blocks[0].regs[2].itemText(), "X  +0x1C");
  EXPECT_EQ(s.blocks[1].regs[0].itemText(), "CR  +0x100");
  ASSERT_EQ(crl.fields.size(), 2u);
  EXPECT_EQ(crl.fields[1].name, "CNF0");
  EXPECT_EQ(crl.fields[1].lsb, 2);
  EXPECT_EQ(crl.fields[1].msb, 3);
  EXPECT_TRUE(s.blocks[0].regs[1].fields.empty());
}

TEST(RegMap, FieldValues) {
  RegField hi{"HI", 4, 7, ""};
  EXPECT_EQ(hi.valueText(0xA5), "10  (0b1010)");
  EXPECT_EQ(hi.rangeText(), "7:4");
  RegField lo{"LO", 0, 3, ""};
  EXPECT_EQ(lo.valueText(0xA0), "0  (0b0000)");
  RegField one{"EN", 5, 5, ""};
  EXPECT_EQ(one.rangeText(), "5");
  EXPECT_EQ(one.valueText(0x20), "1");
  RegField all{"ALL", 0, 31, ""};
  EXPECT_EQ(all.valueText(0xFFFFFFFF), "4294967295  (0b11111111111111111111111111111111)");
}

TEST(RegMap, RejectsTheWholeDocument) {
  const std::pair<const char *, const char *> breaks[] = {
      {R"("o":8,"w":32,)", R"("o":8,)"},            // no "w"
      {R"("o":8,)", R"("o":8.0,)"},                 // a real where an integer belongs
      {R"("o":8,)", R"("o":"8",)"},                 // a string
      {R"(["CNF0",2,3,""])", R"(["CNF0",2,3])"},    // a missing field element
      {R"("letter":"B",)", ""},                     // a missing key
      {R"(["CNF0",2,3,""])", R"(["CNF0",3,2,""])"}, // msb below lsb
      {R"(["ALL",0,31,""])", R"(["ALL",0,32,""])"}, // beyond bit 31
      {R"("regs":[{"n":"CR","o":256,"w":32,"d":"","f":[]}])", R"("regs":[])"},
  };
  for (auto [from, to] : breaks) {
    std::string err;
    EXPECT_FALSE(parseRegMaps(with(from, to), &err)) << from;
    EXPECT_FALSE(err.empty());
  }
  EXPECT_FALSE(parseRegMaps("[]"));
  EXPECT_FALSE(parseRegMaps("not json"));
  EXPECT_FALSE(parseRegMaps(R"({"series":[]})"));
}

TEST(RegMap, ClampsTheChoice) {
  auto m = parseRegMaps(kDoc);
  ASSERT_TRUE(m);
  RegChoice c = clampChoice(*m, {5, 5, 5});
  EXPECT_EQ(c.series, 0);
  EXPECT_EQ(c.block, 1);
  EXPECT_EQ(c.reg, 0);
  c = clampChoice(*m, {0, 0, -3});
  EXPECT_EQ(c.reg, 0);
}

TEST(RegMap, LoaderCachesOnlySuccess) {
  clearRegMapsCache();
  auto bad = loadRegMaps(VOLTARIA_FIXTURES_DIR "/calc/no-such-dir");
  EXPECT_FALSE(bad.maps);
  EXPECT_NE(bad.error.find("registers.json"), std::string::npos);
  auto broken = loadRegMaps(VOLTARIA_FIXTURES_DIR "/calc/broken");
  EXPECT_FALSE(broken.maps);
  auto good = loadRegMaps(VOLTARIA_FIXTURES_DIR "/calc/good");
  ASSERT_TRUE(good.maps) << good.error;
  // Cached now: even a wrong folder gets the list.
  EXPECT_TRUE(loadRegMaps(VOLTARIA_FIXTURES_DIR "/calc/broken").maps);
  clearRegMapsCache();
}
