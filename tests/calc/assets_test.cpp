// The shipped register maps and MCU list: they parse, and spot facts of the
// reference manual and the datasheets hold.
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "calc/mcu_select.h"
#include "calc/regmap.h"

using namespace calc;

namespace {

std::string readAsset(const char *name) {
  std::ifstream in(std::string(VOLTARIA_ASSETS_DIR) + "/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const RegBlock *block(const RegSeries &s, const std::string &name) {
  for (const RegBlock &b : s.blocks)
    if (b.name == name) return &b;
  return nullptr;
}

const Reg *reg(const RegBlock &b, const std::string &name) {
  for (const Reg &r : b.regs)
    if (r.name == name) return &r;
  return nullptr;
}

const RegField *field(const Reg &r, const std::string &name) {
  for (const RegField &f : r.fields)
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace

TEST(Assets, RegisterMapsParseAndMatchTheManual) {
  std::string err;
  auto maps = parseRegMaps(readAsset("registers.json"), &err);
  ASSERT_TRUE(maps) << err;
  const RegSeries &f1 = (*maps)[0];
  EXPECT_EQ(f1.key, "STM32F1");
  for (const char *b : {"RCC", "GPIOA", "AFIO", "EXTI", "SysTick", "NVIC", "TIM1", "TIM2", "TIM3", "TIM4", "USART1",
                        "SPI1", "I2C1", "ADC1", "DMA1", "CAN", "IWDG", "RTC", "FLASH"})
    EXPECT_NE(block(f1, b), nullptr) << b;

  // Every register has a unique, word-aligned offset and fields that do not overlap.
  for (const RegBlock &b : f1.blocks) {
    std::set<int64_t> offsets;
    for (const Reg &r : b.regs) {
      EXPECT_TRUE(offsets.insert(r.offset).second) << b.name << "." << r.name;
      EXPECT_EQ(r.offset % 4, 0) << b.name << "." << r.name;
      uint32_t used = 0;
      for (const RegField &f : r.fields) {
        uint32_t mask = static_cast<uint32_t>(((uint64_t{1} << f.width()) - 1) << f.lsb);
        EXPECT_EQ(used & mask, 0u) << b.name << "." << r.name << "." << f.name;
        used |= mask;
      }
    }
  }

  struct Fact {
    const char *block, *reg;
    int64_t offset;
    const char *field;
    int lsb, msb;
  } facts[] = {
      {"RCC", "CFGR", 0x04, "PLLMUL", 18, 21},   {"RCC", "CFGR", 0x04, "SW", 0, 1},
      {"RCC", "APB2ENR", 0x18, "USART1EN", 14, 14}, {"RCC", "APB2ENR", 0x18, "IOPCEN", 4, 4},
      {"RCC", "APB1ENR", 0x1C, "I2C1EN", 21, 21}, {"RCC", "BDCR", 0x20, "RTCSEL", 8, 9},
      {"GPIOC", "CRH", 0x04, "MODE13", 20, 21},  {"GPIOA", "BSRR", 0x10, "BR5", 21, 21},
      {"AFIO", "MAPR", 0x04, "SWJ_CFG", 24, 26}, {"AFIO", "EXTICR4", 0x14, "EXTI13", 4, 7},
      {"EXTI", "PR", 0x14, "PR17", 17, 17},      {"SysTick", "LOAD", 0x04, "RELOAD", 0, 23},
      {"TIM1", "BDTR", 0x44, "MOE", 15, 15},     {"TIM2", "CCMR1", 0x18, "OC2M", 12, 14},
      {"TIM3", "CCR2", 0x38, "CCR2", 0, 15},     {"USART2", "BRR", 0x08, "DIV_Mantissa", 4, 15},
      {"USART1", "CR1", 0x0C, "UE", 13, 13},     {"SPI1", "CR1", 0x00, "BR", 3, 5},
      {"I2C1", "CCR", 0x1C, "F_S", 15, 15},      {"I2C2", "CR2", 0x04, "FREQ", 0, 5},
      {"ADC1", "SMPR2", 0x10, "SMP9", 27, 29},   {"ADC1", "SQR1", 0x2C, "L", 20, 23},
      {"DMA1", "CCR3", 0x30, "MINC", 7, 7},      {"DMA1", "CMAR7", 0x8C, "MA", 0, 31},
      {"CAN", "BTR", 0x01C, "TS2", 20, 22},      {"CAN", "F13R2", 0x2AC, "FB", 0, 31},
      {"IWDG", "RLR", 0x08, "RL", 0, 11},        {"RTC", "CRL", 0x04, "RTOFF", 5, 5},
      {"FLASH", "ACR", 0x00, "LATENCY", 0, 2},   {"SCB", "CFSR", 0x28, "NOCP", 19, 19},
      {"NVIC", "IPR9", 0x324, "PRI_37", 12, 15},
  };
  for (const Fact &f : facts) {
    const RegBlock *b = block(f1, f.block);
    ASSERT_NE(b, nullptr) << f.block;
    const Reg *r = reg(*b, f.reg);
    ASSERT_NE(r, nullptr) << f.block << "." << f.reg;
    EXPECT_EQ(r->offset, f.offset) << f.block << "." << f.reg;
    const RegField *fl = field(*r, f.field);
    ASSERT_NE(fl, nullptr) << f.block << "." << f.reg << "." << f.field;
    EXPECT_EQ(fl->lsb, f.lsb) << f.field;
    EXPECT_EQ(fl->msb, f.msb) << f.field;
  }
}

TEST(Assets, McuListParsesAndHoldsTheF1Family) {
  std::string err;
  auto db = parseMcuDb(readAsset("mcu.json"), &err);
  ASSERT_TRUE(db) << err;
  std::map<std::string, const Mcu *> by;
  std::set<std::string> series;
  for (const Mcu &m : *db) {
    EXPECT_TRUE(by.emplace(m.name, &m).second) << "duplicate " << m.name;
    series.insert(m.name.substr(0, 7));
    EXPECT_GT(m.mhz, 0) << m.name;
    EXPECT_GT(m.flash, 0) << m.name;
    EXPECT_GT(m.ram, 0) << m.name;
    ASSERT_TRUE(m.vmin && m.vmax) << m.name;
    EXPECT_LT(*m.vmin, *m.vmax) << m.name;
  }
  for (const char *s : {"STM32F0", "STM32F1", "STM32F2", "STM32F3", "STM32F4", "STM32F7", "STM32G0", "STM32G4",
                        "STM32L0", "STM32L1", "STM32L4", "STM32H7", "STM32U5", "STM32WB"})
    EXPECT_TRUE(series.count(s)) << s;

  const Mcu *c8 = by.at("STM32F103C8");
  EXPECT_EQ(c8->coreShort(), "M3");
  EXPECT_EQ(c8->mhz, 72);
  EXPECT_EQ(c8->flash, 64);
  EXPECT_EQ(c8->ram, 20);
  EXPECT_EQ(c8->pins, 48);
  EXPECT_EQ(c8->count("CAN"), 1);
  EXPECT_EQ(c8->count("USBD"), 1);
  EXPECT_FALSE(c8->hasFpu());
  EXPECT_EQ(by.at("STM32F103ZG")->ram, 96);
  EXPECT_EQ(by.at("STM32F107VC")->count("ETH"), 1);
  EXPECT_EQ(by.at("STM32F100RB")->mhz, 24);
  EXPECT_EQ(by.at("STM32F101T8")->pins, 36);
  EXPECT_TRUE(by.at("STM32F407VG")->hasFpu());
  EXPECT_TRUE(by.at("STM32U575ZI")->hasTz());
  EXPECT_EQ(by.at("STM32G031K8")->coreShort(), "M0+");

  // The finder's default query lists F103C8 among small parts.
  McuQuery q;
  q.minFlash = 64;
  q.minRam = 16;
  q.maxPins = 64;
  q.peripherals = {"CAN"};
  auto r = selectMcu(*db, q);
  ASSERT_FALSE(r.empty());
  bool found = false;
  for (const Mcu &m : r) found = found || m.name == "STM32F103C8";
  EXPECT_TRUE(found);
}
