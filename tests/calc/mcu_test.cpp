#include <gtest/gtest.h>

#include "calc/mcu_select.h"

using namespace calc;

namespace {

const char *kDb = R"({"mcu":[
 {"name":"B64","core":"Cortex-M3","fpu":"0","tz":"NO_TZ","mhz":72,"flash_kb":64,"ram_kb":20,"pins":48,"vmin":2.0,"vmax":3.6,"per":{"CAN":1,"USBD":1,"DAC":0}},
 {"name":"A64","core":"Cortex-M3","mhz":72,"flash_kb":64,"ram_kb":20,"pins":48,"per":{"CAN":1.9}},
 {"name":"NoPins","core":"Cortex-M0+","mhz":64,"flash_kb":128,"ram_kb":36,"sub":null,"io":30},
 {"name":"M0","core":"Cortex-M0","mhz":48,"flash_kb":64,"ram_kb":16,"pins":32,"per":{}},
 {"name":"F4","core":"Cortex-M4","fpu":"SP_FPU","mhz":168,"flash_kb":1024,"ram_kb":192,"pins":100,"vmin":1.8,"vmax":3.6,"per":{"CAN":2,"USBOTG":2,"ETH":1}},
 {"name":"U5","core":"Cortex-M33","fpu":"SP_FPU","tz":"TZ","mhz":160,"flash_kb":2048,"ram_kb":786,"pins":64},
 {"name":"SlowPins","core":"Cortex-M3","mhz":24,"flash_kb":64,"ram_kb":20,"pins":36}
]})";

std::vector<std::string> names(const std::vector<Mcu> &v) {
  std::vector<std::string> out;
  for (const Mcu &m : v) out.push_back(m.name);
  return out;
}

}  // namespace

TEST(McuDb, ParsesAndDerives) {
  std::string err;
  auto db = parseMcuDb(kDb, &err);
  ASSERT_TRUE(db) << err;
  ASSERT_EQ(db->size(), 7u);
  const Mcu &b = (*db)[0];
  EXPECT_EQ(b.coreShort(), "M3");
  EXPECT_FALSE(b.hasFpu());
  EXPECT_FALSE(b.hasTz());
  EXPECT_EQ((*db)[1].count("CAN"), 1);  // a real count is truncated
  EXPECT_EQ((*db)[2].coreShort(), "M0+");
  EXPECT_EQ((*db)[2].pins, 0);
  EXPECT_TRUE((*db)[4].hasFpu());
  EXPECT_TRUE((*db)[5].hasTz());
  EXPECT_EQ(mcuCoreText((*db)[5]), "M33+FPU+TZ");
  EXPECT_EQ(mcuSupply(b, true), "2,0…3,6 В");
  EXPECT_EQ(mcuSupply(b, false), "2.0…3.6 V");
  EXPECT_EQ(mcuSupply((*db)[1], false), "—");
  EXPECT_EQ(mcuVolt(1.71), "1.71");
  EXPECT_EQ(mcuSubtitle((*db)[4], false), "M4 FPU · 168 MHz · Flash 1 MB · RAM 192 KB · 100 pins");
  EXPECT_EQ(mcuSubtitle((*db)[2], true), "M0+ · 64 МГц · Flash 128 КБ · ОЗУ 36 КБ");
}

TEST(McuDb, Filters) {
  auto db = *parseMcuDb(kDb);
  McuQuery q;
  q.minFlash = 64;
  q.minRam = 16;
  q.maxPins = 64;
  auto r = selectMcu(db, q);
  EXPECT_EQ(names(r), (std::vector<std::string>{"M0", "SlowPins", "A64", "B64", "U5"}));
  q.maxPins = 0;
  EXPECT_EQ(selectMcu(db, q).size(), 7u);
  q.cores = {"M0+"};
  EXPECT_EQ(names(selectMcu(db, q)), (std::vector<std::string>{"NoPins"}));
  q.cores = {};
  q.needFpu = true;
  EXPECT_EQ(names(selectMcu(db, q)), (std::vector<std::string>{"F4", "U5"}));
  q.needTz = true;
  EXPECT_EQ(names(selectMcu(db, q)), (std::vector<std::string>{"U5"}));
  q = {};
  q.peripherals = {"CAN"};
  EXPECT_EQ(names(selectMcu(db, q)), (std::vector<std::string>{"A64", "B64", "F4"}));
  q.peripherals = {"DAC"};
  EXPECT_TRUE(selectMcu(db, q).empty());
  q = {};
  q.minMhz = 100;
  EXPECT_EQ(names(selectMcu(db, q)), (std::vector<std::string>{"F4", "U5"}));
}

TEST(McuDb, RejectsWrongTypes) {
  for (const char *bad : {R"({"mcu":[{"name":"X","mhz":72.0}]})", R"({"mcu":[{"name":"X","per":{"CAN":null}}]})",
                          R"({"mcu":[{"name":"X","per":{"CAN":"1"}}]})", R"({"mcu":[{"core":"Cortex-M3"}]})",
                          R"({"mcu":[{"name":"X","core":3}]})", R"({"mcu":[{"name":"X","vmin":"1.8"}]})",
                          R"({"mcu":[1]})", R"({"nomcu":[]})", R"([])", "{", R"({"mcu":[{"name":"X","io":1.5}]})"}) {
    std::string err;
    EXPECT_FALSE(parseMcuDb(bad, &err)) << bad;
    EXPECT_FALSE(err.empty());
  }
  EXPECT_TRUE(parseMcuDb(R"({"mcu":[{"name":"X","core":null,"pins":null}]})"));
}

TEST(McuDb, Sizes) {
  EXPECT_EQ(mcuKb(1024, true), "1 МБ");
  EXPECT_EQ(mcuKb(1536, true), "1536 КБ");
  EXPECT_EQ(mcuKb(2048, true), "2 МБ");
  EXPECT_EQ(mcuKb(64, true), "64 КБ");
  // Units follow the interface language.
  EXPECT_EQ(mcuKb(2048, false), "2 MB");
  EXPECT_EQ(mcuKb(64, false), "64 KB");
  EXPECT_EQ(mcuMhz(72, false), "72 MHz");
  EXPECT_EQ(mcuMhz(72, true), "72 МГц");
}

TEST(McuDb, Comparison) {
  auto db = *parseMcuDb(kDb);
  std::vector<const Mcu *> cmp;
  for (int i = 0; i < 4; ++i) mcuToggleCompare(cmp, &db[static_cast<size_t>(i)]);
  ASSERT_EQ(cmp.size(), 3u);
  EXPECT_EQ(cmp[0], &db[1]);
  mcuToggleCompare(cmp, &db[2]);
  EXPECT_EQ(cmp.size(), 2u);
  EXPECT_EQ(cmp[1], &db[3]);
}

TEST(McuDb, LoaderCachesOnlySuccess) {
  clearMcuDbCache();
  EXPECT_FALSE(loadMcuDb(VOLTARIA_FIXTURES_DIR "/calc/broken").db);
  auto good = loadMcuDb(VOLTARIA_FIXTURES_DIR "/calc/good");
  ASSERT_TRUE(good.db) << good.error;
  EXPECT_TRUE(loadMcuDb(VOLTARIA_FIXTURES_DIR "/calc/broken").db);
  clearMcuDbCache();
}
