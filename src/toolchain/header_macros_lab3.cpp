// Register bit names of I2C1, ADC1 and DMA1 and the RCC bits they need.
#include "toolchain/stm32.h"

namespace sandbox {

namespace header_macros_lab3 {

std::string u8(uint32_t v) { return "((uint8_t)" + stm32::hex(v, 2) + ")"; }
std::string u16(uint32_t v) { return "((uint16_t)" + stm32::hex(v, 4) + ")"; }
std::string u32(uint32_t v) { return "((uint32_t)" + stm32::hex(v, 8) + ")"; }

MacroList build() {
  MacroList m;
  auto add = [&](std::string name, std::string text) { m.emplace_back(std::move(name), std::move(text)); };
  using Bits = std::initializer_list<std::pair<const char *, uint32_t>>;
  auto group16 = [&](const std::string &prefix, Bits bits) {
    for (auto &[n, v] : bits) add(prefix + n, u16(v));
  };
  auto group32 = [&](const std::string &prefix, Bits bits) {
    for (auto &[n, v] : bits) add(prefix + n, u32(v));
  };

  group16("I2C_CR1_", {{"PE", 0x1}, {"SMBUS", 0x2}, {"SMBTYPE", 0x8}, {"ENARP", 0x10}, {"ENPEC", 0x20},
                       {"ENGC", 0x40}, {"NOSTRETCH", 0x80}, {"START", 0x100}, {"STOP", 0x200},
                       {"ACK", 0x400}, {"POS", 0x800}, {"PEC", 0x1000}, {"ALERT", 0x2000},
                       {"SWRST", 0x8000}});
  group16("I2C_CR2_", {{"FREQ", 0x3F}, {"ITERREN", 0x100}, {"ITEVTEN", 0x200}, {"ITBUFEN", 0x400},
                       {"DMAEN", 0x800}, {"LAST", 0x1000}});
  for (int n = 0; n <= 5; ++n) add("I2C_CR2_FREQ_" + std::to_string(n), u16(1u << n));
  add("I2C_OAR1_ADD1_7", u16(0xFE));
  add("I2C_OAR1_ADDMODE", u16(0x8000));
  group16("I2C_SR1_", {{"SB", 0x1}, {"ADDR", 0x2}, {"BTF", 0x4}, {"ADD10", 0x8}, {"STOPF", 0x10},
                       {"RXNE", 0x40}, {"TXE", 0x80}, {"BERR", 0x100}, {"ARLO", 0x200}, {"AF", 0x400},
                       {"OVR", 0x800}, {"PECERR", 0x1000}, {"TIMEOUT", 0x4000}, {"SMBALERT", 0x8000}});
  group16("I2C_SR2_", {{"MSL", 0x1}, {"BUSY", 0x2}, {"TRA", 0x4}, {"GENCALL", 0x10}, {"SMBDEFAULT", 0x20},
                       {"SMBHOST", 0x40}, {"DUALF", 0x80}, {"PEC", 0xFF00}});
  add("I2C_CCR_CCR", u16(0xFFF));
  add("I2C_CCR_DUTY", u16(0x4000));
  add("I2C_CCR_FS", u16(0x8000));
  add("I2C_TRISE_TRISE", u8(0x3F));
  add("I2C1_BASE", "(APB1PERIPH_BASE + 0x5400)");

  for (auto &[n, v] : Bits{{"AWD", 0x1}, {"EOC", 0x2}, {"JEOC", 0x4}, {"JSTRT", 0x8}, {"STRT", 0x10}})
    add(std::string("ADC_SR_") + n, u8(v));
  group32("ADC_CR1_", {{"AWDCH", 0x1F}, {"EOCIE", 0x20}, {"AWDIE", 0x40}, {"JEOCIE", 0x80}, {"SCAN", 0x100},
                       {"AWDSGL", 0x200}, {"JAUTO", 0x400}, {"DISCEN", 0x800}, {"JDISCEN", 0x1000},
                       {"DISCNUM", 0xE000}, {"DUALMOD", 0xF0000}, {"JAWDEN", 0x400000},
                       {"AWDEN", 0x800000}});
  group32("ADC_CR2_", {{"ADON", 0x1}, {"CONT", 0x2}, {"CAL", 0x4}, {"RSTCAL", 0x8}, {"DMA", 0x100},
                       {"ALIGN", 0x800}, {"JEXTSEL", 0x7000}, {"JEXTTRIG", 0x8000}, {"EXTSEL", 0xE0000},
                       {"EXTSEL_0", 0x20000}, {"EXTSEL_1", 0x40000}, {"EXTSEL_2", 0x80000},
                       {"EXTTRIG", 0x100000}, {"JSWSTART", 0x200000}, {"SWSTART", 0x400000},
                       {"TSVREFE", 0x800000}});
  for (int n = 0; n <= 17; ++n) {
    const std::string r = n <= 9 ? "SMPR2" : "SMPR1";
    const int s = 3 * (n % 10);
    const std::string base = "ADC_" + r + "_SMP" + std::to_string(n);
    add(base, u32(7u << s));
    add(base + "_0", u32(1u << s));
    add(base + "_1", u32(2u << s));
    add(base + "_2", u32(4u << s));
  }
  for (int n = 1; n <= 16; ++n) {
    const std::string r = n <= 6 ? "SQR3" : n <= 12 ? "SQR2" : "SQR1";
    const int s = 5 * ((n - 1) % 6);
    const std::string base = "ADC_" + r + "_SQ" + std::to_string(n);
    add(base, u32(31u << s));
    for (int j = 0; j <= 4; ++j) add(base + "_" + std::to_string(j), u32(1u << (s + j)));
  }
  add("ADC_SQR1_L", u32(0xF00000));
  for (int j = 0; j <= 3; ++j) add("ADC_SQR1_L_" + std::to_string(j), u32(0x100000u << j));
  add("ADC_DR_DATA", u32(0xFFFF));
  add("ADC1_BASE", "(APB2PERIPH_BASE + 0x2400)");

  for (int x = 1; x <= 7; ++x) {
    const int s = 4 * (x - 1);
    const std::string n = std::to_string(x);
    add("DMA_ISR_GIF" + n, u32(1u << s));
    add("DMA_ISR_TCIF" + n, u32(2u << s));
    add("DMA_ISR_HTIF" + n, u32(4u << s));
    add("DMA_ISR_TEIF" + n, u32(8u << s));
    add("DMA_IFCR_CGIF" + n, u32(1u << s));
    add("DMA_IFCR_CTCIF" + n, u32(2u << s));
    add("DMA_IFCR_CHTIF" + n, u32(4u << s));
    add("DMA_IFCR_CTEIF" + n, u32(8u << s));
  }
  const Bits ccr = {{"EN", 0x1},        {"TCIE", 0x2},      {"HTIE", 0x4},    {"TEIE", 0x8},
                    {"DIR", 0x10},      {"CIRC", 0x20},     {"PINC", 0x40},   {"MINC", 0x80},
                    {"PSIZE", 0x300},   {"PSIZE_0", 0x100}, {"PSIZE_1", 0x200}, {"MSIZE", 0xC00},
                    {"MSIZE_0", 0x400}, {"MSIZE_1", 0x800}, {"PL", 0x3000},   {"PL_0", 0x1000},
                    {"PL_1", 0x2000},   {"MEM2MEM", 0x4000}};
  group16("DMA_CCR_", ccr);
  for (int x = 1; x <= 7; ++x) group16("DMA_CCR" + std::to_string(x) + "_", ccr);
  for (int x = 1; x <= 7; ++x) {
    const std::string n = std::to_string(x);
    add("DMA_CNDTR" + n + "_NDT", u16(0xFFFF));
    add("DMA_CPAR" + n + "_PA", u32(0xFFFFFFFF));
    add("DMA_CMAR" + n + "_MA", u32(0xFFFFFFFF));
    add("DMA1_Channel" + n + "_BASE", "(AHBPERIPH_BASE + " + stm32::hex(20 * x - 12, 4) + ")");
  }
  add("DMA1_BASE", "(AHBPERIPH_BASE + 0x0000)");
  group16("RCC_AHBENR_", {{"DMA1EN", 0x1}, {"DMA2EN", 0x2}, {"SRAMEN", 0x4}, {"FLITFEN", 0x10},
                          {"CRCEN", 0x40}});
  group32("RCC_CFGR_", {{"ADCPRE", 0xC000}, {"ADCPRE_0", 0x4000}, {"ADCPRE_1", 0x8000},
                        {"ADCPRE_DIV2", 0x0}, {"ADCPRE_DIV4", 0x4000}, {"ADCPRE_DIV6", 0x8000},
                        {"ADCPRE_DIV8", 0xC000}});
  return m;
}

}  // namespace header_macros_lab3

const MacroList &lab3Macros() {
  static const MacroList table = header_macros_lab3::build();
  return table;
}

}  // namespace sandbox
