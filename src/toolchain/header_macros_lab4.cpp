// Register bit names of the general and advanced timers.
#include "toolchain/stm32.h"

namespace sandbox {

namespace header_macros_lab4 {

std::string u16(uint32_t v) { return "((uint16_t)" + stm32::hex(v, 4) + ")"; }

MacroList build() {
  MacroList m;
  using Bits = std::initializer_list<std::pair<const char *, uint32_t>>;
  auto group = [&](const std::string &prefix, Bits bits) {
    for (auto &[n, v] : bits) m.emplace_back(prefix + n, u16(v));
  };
  group("TIM_CR1_", {{"CEN", 0x1}, {"UDIS", 0x2}, {"URS", 0x4}, {"OPM", 0x8}, {"DIR", 0x10}, {"CMS", 0x60},
                     {"CMS_0", 0x20}, {"CMS_1", 0x40}, {"ARPE", 0x80}, {"CKD", 0x300}, {"CKD_0", 0x100},
                     {"CKD_1", 0x200}});
  group("TIM_SMCR_", {{"SMS", 0x7}, {"SMS_0", 0x1}, {"SMS_1", 0x2}, {"SMS_2", 0x4}, {"TS", 0x70},
                      {"TS_0", 0x10}, {"TS_1", 0x20}, {"TS_2", 0x40}, {"MSM", 0x80}, {"ETF", 0xF00},
                      {"ETPS", 0x3000}, {"ECE", 0x4000}, {"ETP", 0x8000}});
  group("TIM_DIER_", {{"UIE", 0x1}, {"CC1IE", 0x2}, {"CC2IE", 0x4}, {"CC3IE", 0x8}, {"CC4IE", 0x10},
                      {"COMIE", 0x20}, {"TIE", 0x40}, {"BIE", 0x80}, {"UDE", 0x100}, {"CC1DE", 0x200},
                      {"CC2DE", 0x400}, {"CC3DE", 0x800}, {"CC4DE", 0x1000}, {"COMDE", 0x2000},
                      {"TDE", 0x4000}});
  group("TIM_SR_", {{"UIF", 0x1}, {"CC1IF", 0x2}, {"CC2IF", 0x4}, {"CC3IF", 0x8}, {"CC4IF", 0x10},
                    {"COMIF", 0x20}, {"TIF", 0x40}, {"BIF", 0x80}, {"CC1OF", 0x200}, {"CC2OF", 0x400},
                    {"CC3OF", 0x800}, {"CC4OF", 0x1000}});
  group("TIM_EGR_", {{"UG", 0x1}, {"CC1G", 0x2}, {"CC2G", 0x4}, {"CC3G", 0x8}, {"CC4G", 0x10},
                     {"COMG", 0x20}, {"TG", 0x40}, {"BG", 0x80}});
  struct Ch {
    const char *reg;
    int c, s;
  };
  for (Ch ch : {Ch{"CCMR1", 1, 0}, Ch{"CCMR1", 2, 8}, Ch{"CCMR2", 3, 0}, Ch{"CCMR2", 4, 8}}) {
    const std::string c = std::to_string(ch.c);
    const std::string p = std::string("TIM_") + ch.reg + "_";
    for (auto &[f, v] : Bits{{"CC#S", 0x3},     {"CC#S_0", 0x1},   {"CC#S_1", 0x2},   {"OC#FE", 0x4},
                             {"OC#PE", 0x8},    {"OC#M", 0x70},    {"OC#M_0", 0x10},  {"OC#M_1", 0x20},
                             {"OC#M_2", 0x40},  {"OC#CE", 0x80},   {"IC#PSC", 0xC},   {"IC#PSC_0", 0x4},
                             {"IC#PSC_1", 0x8}, {"IC#F", 0xF0},    {"IC#F_0", 0x10},  {"IC#F_1", 0x20},
                             {"IC#F_2", 0x40},  {"IC#F_3", 0x80}}) {
      std::string name = f;
      name.replace(name.find('#'), 1, c);
      m.emplace_back(p + name, u16(v << ch.s));
    }
  }
  for (int c = 1; c <= 4; ++c) {
    const int s = 4 * (c - 1);
    const std::string n = std::to_string(c);
    m.emplace_back("TIM_CCER_CC" + n + "E", u16(1u << s));
    m.emplace_back("TIM_CCER_CC" + n + "P", u16(2u << s));
    if (c <= 3) {
      m.emplace_back("TIM_CCER_CC" + n + "NE", u16(4u << s));
      m.emplace_back("TIM_CCER_CC" + n + "NP", u16(8u << s));
    }
  }
  group("TIM_BDTR_", {{"DTG", 0xFF}, {"LOCK", 0x300}, {"OSSI", 0x400}, {"OSSR", 0x800}, {"BKE", 0x1000},
                      {"BKP", 0x2000}, {"AOE", 0x4000}, {"MOE", 0x8000}});
  for (int c = 1; c <= 4; ++c)
    m.emplace_back("TIM_CCR" + std::to_string(c) + "_CCR" + std::to_string(c), u16(0xFFFF));
  m.emplace_back("TIM_CNT_CNT", u16(0xFFFF));
  m.emplace_back("TIM_PSC_PSC", u16(0xFFFF));
  m.emplace_back("TIM_ARR_ARR", u16(0xFFFF));
  m.emplace_back("TIM1_BASE", "(APB2PERIPH_BASE + 0x2C00)");
  m.emplace_back("TIM2_BASE", "(APB1PERIPH_BASE + 0x0000)");
  m.emplace_back("TIM3_BASE", "(APB1PERIPH_BASE + 0x0400)");
  m.emplace_back("TIM4_BASE", "(APB1PERIPH_BASE + 0x0800)");
  return m;
}

}  // namespace header_macros_lab4

const MacroList &lab4Macros() {
  static const MacroList table = header_macros_lab4::build();
  return table;
}

}  // namespace sandbox
