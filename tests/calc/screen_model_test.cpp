#include <gtest/gtest.h>

#include "calc/screen_model.h"

using namespace calc;

TEST(ScreenModel, GroupsAndTabs) {
  const auto &g = calcGroups();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].tabs.size(), 9u);
  EXPECT_EQ(g[1].tabs.size(), 11u);
  EXPECT_EQ(g[2].tabs.size(), 8u);
  EXPECT_EQ(accentOf(0, false), 0xFF00629Bu);
  EXPECT_EQ(accentOf(2, true), 0xFF4DD0C4u);
  L10n en(Lang::en), ru(Lang::ru);
  EXPECT_EQ(remarkPlace(en, 1, 2), "Calculators: Tasks");
  EXPECT_EQ(remarkPlace(ru, 0, 1), "Калькуляторы: " + ru.calcTimer());
  EXPECT_EQ(remarkPlace(en, 2, 99), "Calculators: " + en.calcI2cAddr());
  EXPECT_EQ(tabTitle(ru, TabId::mcu), "Подбор МК");
  EXPECT_EQ(tabTitle(en, TabId::bits), "Dec · Hex · Bin");
  EXPECT_EQ(g[2].tabs[0].id, TabId::sci);
}

TEST(ScreenModel, PageAndNote) {
  EXPECT_EQ(pageSidePadding(1200), 120);
  EXPECT_EQ(pageSidePadding(992), 16);
  auto n = splitNote("f = x\nbody");
  ASSERT_TRUE(n.heading);
  EXPECT_EQ(*n.heading, "f = x");
  EXPECT_EQ(n.body, "body");
  EXPECT_FALSE(splitNote("a = b").heading);
  EXPECT_FALSE(splitNote("a=b\nbody").heading);
}

TEST(ScreenModel, BitsFieldsStayInStep) {
  BitsState s;
  s.edit(Radix::hex, "0x8d");
  EXPECT_EQ(s.value, 141u);
  EXPECT_EQ(s.hexText, "0x8d");
  EXPECT_EQ(s.decText, "141");
  EXPECT_EQ(s.binText, "10001101");
  s.edit(Radix::dec, "-1");
  EXPECT_EQ(s.hexText, "FFFFFFFF");
  EXPECT_EQ(s.binText, std::string(32, '1'));
  s.edit(Radix::dec, "");
  EXPECT_FALSE(s.value);
  EXPECT_EQ(s.hexText, "FFFFFFFF");
  s.toggle(3);  // nothing to flip without a value
  EXPECT_FALSE(s.value);
  s.edit(Radix::dec, "141");
  s.toggle(31);
  EXPECT_EQ(s.value, 141u + 0x80000000u);
  EXPECT_EQ(s.decText, "2147483789");
  EXPECT_EQ(s.hexText, "8000008D");
}
