// The built-in device header: register bit masks, base addresses, interrupt numbers and
// HAL constants, as text that the preprocessor expands like program macros.
#include "toolchain/stm32.h"

namespace sandbox {

namespace stm32 {

std::string hex(uint64_t value, int digits) {
  static const char *kDigits = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(s.size()) < digits) s.insert(s.begin(), '0');
  return "0x" + s;
}

namespace {

using Bits = std::initializer_list<std::pair<const char *, uint32_t>>;

std::string t32(uint32_t v) { return "((uint32_t)" + hex(v, 8) + ")"; }
std::string t16(uint32_t v) { return "((uint16_t)" + hex(v, 4) + ")"; }
std::string t8(uint32_t v) { return "((uint8_t)" + hex(v, 2) + ")"; }

void constantGroup(MacroList &m) {
  auto g = [&](const std::string &prefix, std::string (*f)(uint32_t), Bits bits) {
    for (auto &[n, v] : bits) m.emplace_back(prefix + n, f(v));
  };
  g("RCC_APB2ENR_", t32,
    {{"AFIOEN", 0x1}, {"IOPAEN", 0x4}, {"IOPBEN", 0x8}, {"IOPCEN", 0x10}, {"IOPDEN", 0x20},
     {"ADC1EN", 0x200}, {"ADC2EN", 0x400}, {"TIM1EN", 0x800}, {"SPI1EN", 0x1000}, {"USART1EN", 0x4000},
     {"TIM15EN", 0x10000}, {"TIM16EN", 0x20000}, {"TIM17EN", 0x40000}, {"IOPEEN", 0x40}, {"IOPFEN", 0x80},
     {"IOPGEN", 0x100}, {"TIM8EN", 0x2000}, {"ADC3EN", 0x8000}, {"TIM9EN", 0x80000},
     {"TIM10EN", 0x100000}, {"TIM11EN", 0x200000}});
  g("RCC_APB1ENR_", t32,
    {{"TIM2EN", 0x1}, {"TIM3EN", 0x2}, {"WWDGEN", 0x800}, {"USART2EN", 0x20000}, {"I2C1EN", 0x200000},
     {"CAN1EN", 0x2000000}, {"BKPEN", 0x8000000}, {"PWREN", 0x10000000}, {"TIM4EN", 0x4},
     {"SPI2EN", 0x4000}, {"USART3EN", 0x40000}, {"I2C2EN", 0x400000}, {"USBEN", 0x800000},
     {"TIM5EN", 0x8}, {"TIM6EN", 0x10}, {"TIM7EN", 0x20}, {"SPI3EN", 0x8000}, {"UART4EN", 0x80000},
     {"UART5EN", 0x100000}, {"DACEN", 0x20000000}, {"CECEN", 0x40000000}, {"TIM12EN", 0x40},
     {"TIM13EN", 0x80}, {"TIM14EN", 0x100}, {"CAN2EN", 0x4000000}});
  g("AFIO_MAPR_", t32,
    {{"SPI1_REMAP", 0x1}, {"I2C1_REMAP", 0x2}, {"USART1_REMAP", 0x4}, {"USART2_REMAP", 0x8},
     {"USART3_REMAP", 0x30}, {"USART3_REMAP_0", 0x10}, {"USART3_REMAP_1", 0x20},
     {"USART3_REMAP_NOREMAP", 0x0}, {"USART3_REMAP_PARTIALREMAP", 0x10}, {"USART3_REMAP_FULLREMAP", 0x30},
     {"TIM1_REMAP", 0xC0}, {"TIM1_REMAP_0", 0x40}, {"TIM1_REMAP_1", 0x80}, {"TIM1_REMAP_NOREMAP", 0x0},
     {"TIM1_REMAP_PARTIALREMAP", 0x40}, {"TIM1_REMAP_FULLREMAP", 0xC0}, {"TIM2_REMAP", 0x300},
     {"TIM2_REMAP_0", 0x100}, {"TIM2_REMAP_1", 0x200}, {"TIM2_REMAP_NOREMAP", 0x0},
     {"TIM2_REMAP_PARTIALREMAP1", 0x100}, {"TIM2_REMAP_PARTIALREMAP2", 0x200},
     {"TIM2_REMAP_FULLREMAP", 0x300}, {"TIM3_REMAP", 0xC00}, {"TIM3_REMAP_0", 0x400},
     {"TIM3_REMAP_1", 0x800}, {"TIM3_REMAP_NOREMAP", 0x0}, {"TIM3_REMAP_PARTIALREMAP", 0x800},
     {"TIM3_REMAP_FULLREMAP", 0xC00}, {"TIM4_REMAP", 0x1000}, {"CAN_REMAP", 0x6000},
     {"CAN_REMAP_0", 0x2000}, {"CAN_REMAP_1", 0x4000}, {"CAN_REMAP_REMAP1", 0x0},
     {"CAN_REMAP_REMAP2", 0x4000}, {"CAN_REMAP_REMAP3", 0x6000}, {"PD01_REMAP", 0x8000},
     {"TIM5CH4_IREMAP", 0x10000}, {"ADC1_ETRGINJ_REMAP", 0x20000}, {"ADC1_ETRGREG_REMAP", 0x40000},
     {"ADC2_ETRGINJ_REMAP", 0x80000}, {"ADC2_ETRGREG_REMAP", 0x100000}, {"SWJ_CFG", 0x7000000},
     {"SWJ_CFG_0", 0x1000000}, {"SWJ_CFG_1", 0x2000000}, {"SWJ_CFG_2", 0x4000000}, {"SWJ_CFG_RESET", 0x0},
     {"SWJ_CFG_NOJNTRST", 0x1000000}, {"SWJ_CFG_JTAGDISABLE", 0x2000000}, {"SWJ_CFG_DISABLE", 0x4000000},
     {"ETH_REMAP", 0x200000}, {"CAN2_REMAP", 0x400000}, {"MII_RMII_SEL", 0x800000},
     {"SPI3_REMAP", 0x10000000}, {"TIM2ITR1_IREMAP", 0x20000000}, {"PTP_PPS_REMAP", 0x40000000}});
  g("CAN_MCR_", t16,
    {{"INRQ", 0x1}, {"SLEEP", 0x2}, {"TXFP", 0x4}, {"RFLM", 0x8}, {"NART", 0x10}, {"AWUM", 0x20},
     {"ABOM", 0x40}, {"TTCM", 0x80}, {"RESET", 0x8000}});
  g("CAN_MSR_", t16,
    {{"INAK", 0x1}, {"SLAK", 0x2}, {"ERRI", 0x4}, {"WKUI", 0x8}, {"SLAKI", 0x10}, {"TXM", 0x100},
     {"RXM", 0x200}, {"SAMP", 0x400}, {"RX", 0x800}});
  g("CAN_TSR_", t32,
    {{"RQCP0", 0x1}, {"TXOK0", 0x2}, {"ALST0", 0x4}, {"TERR0", 0x8}, {"ABRQ0", 0x80}, {"RQCP1", 0x100},
     {"TXOK1", 0x200}, {"ALST1", 0x400}, {"TERR1", 0x800}, {"ABRQ1", 0x8000}, {"RQCP2", 0x10000},
     {"TXOK2", 0x20000}, {"ALST2", 0x40000}, {"TERR2", 0x80000}, {"ABRQ2", 0x800000},
     {"CODE", 0x3000000}, {"TME", 0x1C000000}, {"TME0", 0x4000000}, {"TME1", 0x8000000},
     {"TME2", 0x10000000}, {"LOW", 0xE0000000}, {"LOW0", 0x20000000}, {"LOW1", 0x40000000},
     {"LOW2", 0x80000000}});
  g("CAN_IER_", t32,
    {{"TMEIE", 0x1}, {"FMPIE0", 0x2}, {"FFIE0", 0x4}, {"FOVIE0", 0x8}, {"FMPIE1", 0x10}, {"FFIE1", 0x20},
     {"FOVIE1", 0x40}, {"EWGIE", 0x100}, {"EPVIE", 0x200}, {"BOFIE", 0x400}, {"LECIE", 0x800},
     {"ERRIE", 0x8000}, {"WKUIE", 0x10000}, {"SLKIE", 0x20000}});
  g("CAN_ESR_", t32,
    {{"EWGF", 0x1}, {"EPVF", 0x2}, {"BOFF", 0x4}, {"LEC", 0x70}, {"LEC_0", 0x10}, {"LEC_1", 0x20},
     {"LEC_2", 0x40}, {"TEC", 0xFF0000}, {"REC", 0xFF000000}});
  g("CAN_BTR_", t32,
    {{"BRP", 0x3FF}, {"TS1", 0xF0000}, {"TS2", 0x700000}, {"SJW", 0x3000000}, {"LBKM", 0x40000000},
     {"SILM", 0x80000000}});
  g("CAN_FMR_", t8, {{"FINIT", 0x1}});
  g("SPI_CR1_", t16,
    {{"CPHA", 0x1}, {"CPOL", 0x2}, {"MSTR", 0x4}, {"BR", 0x38}, {"BR_0", 0x8}, {"BR_1", 0x10},
     {"BR_2", 0x20}, {"SPE", 0x40}, {"LSBFIRST", 0x80}, {"SSI", 0x100}, {"SSM", 0x200}, {"RXONLY", 0x400},
     {"DFF", 0x800}, {"CRCNEXT", 0x1000}, {"CRCEN", 0x2000}, {"BIDIOE", 0x4000}, {"BIDIMODE", 0x8000}});
  g("SPI_CR2_", t8,
    {{"RXDMAEN", 0x1}, {"TXDMAEN", 0x2}, {"SSOE", 0x4}, {"ERRIE", 0x20}, {"RXNEIE", 0x40},
     {"TXEIE", 0x80}});
  g("SPI_SR_", t8,
    {{"RXNE", 0x1}, {"TXE", 0x2}, {"CHSIDE", 0x4}, {"UDR", 0x8}, {"CRCERR", 0x10}, {"MODF", 0x20},
     {"OVR", 0x40}, {"BSY", 0x80}});
  g("USART_SR_", t16,
    {{"PE", 0x1}, {"FE", 0x2}, {"NE", 0x4}, {"ORE", 0x8}, {"IDLE", 0x10}, {"RXNE", 0x20}, {"TC", 0x40},
     {"TXE", 0x80}, {"LBD", 0x100}, {"CTS", 0x200}});
  g("USART_CR1_", t16,
    {{"SBK", 0x1}, {"RWU", 0x2}, {"RE", 0x4}, {"TE", 0x8}, {"IDLEIE", 0x10}, {"RXNEIE", 0x20},
     {"TCIE", 0x40}, {"TXEIE", 0x80}, {"PEIE", 0x100}, {"PS", 0x200}, {"PCE", 0x400}, {"WAKE", 0x800},
     {"M", 0x1000}, {"UE", 0x2000}, {"OVER8", 0x8000}});
  g("USART_CR2_", t16,
    {{"ADD", 0xF}, {"LBDL", 0x20}, {"LBDIE", 0x40}, {"LBCL", 0x100}, {"CPHA", 0x200}, {"CPOL", 0x400},
     {"CLKEN", 0x800}, {"STOP", 0x3000}, {"STOP_0", 0x1000}, {"STOP_1", 0x2000}, {"LINEN", 0x4000}});
  g("USART_CR3_", t16,
    {{"EIE", 0x1}, {"IREN", 0x2}, {"IRLP", 0x4}, {"HDSEL", 0x8}, {"NACK", 0x10}, {"SCEN", 0x20},
     {"DMAR", 0x40}, {"DMAT", 0x80}, {"RTSE", 0x100}, {"CTSE", 0x200}, {"CTSIE", 0x400},
     {"ONEBIT", 0x800}});
  for (int x = 0; x <= 2; ++x)
    g("CAN_TI" + std::to_string(x) + "R_", t32,
      {{"TXRQ", 0x1}, {"RTR", 0x2}, {"IDE", 0x4}, {"EXID", 0x1FFFF8}, {"STID", 0xFFE00000}});
  for (int x = 0; x <= 2; ++x)
    g("CAN_TDT" + std::to_string(x) + "R_", t32, {{"DLC", 0xF}, {"TGT", 0x100}, {"TIME", 0xFFFF0000}});
  for (int x = 0; x <= 2; ++x)
    g("CAN_TDL" + std::to_string(x) + "R_", t32,
      {{"DATA0", 0xFF}, {"DATA1", 0xFF00}, {"DATA2", 0xFF0000}, {"DATA3", 0xFF000000}});
  for (int x = 0; x <= 2; ++x)
    g("CAN_TDH" + std::to_string(x) + "R_", t32,
      {{"DATA4", 0xFF}, {"DATA5", 0xFF00}, {"DATA6", 0xFF0000}, {"DATA7", 0xFF000000}});
  for (int x = 0; x <= 1; ++x)
    g("CAN_RI" + std::to_string(x) + "R_", t32,
      {{"RTR", 0x2}, {"IDE", 0x4}, {"EXID", 0x1FFFF8}, {"STID", 0xFFE00000}});
  for (int x = 0; x <= 1; ++x)
    g("CAN_RDT" + std::to_string(x) + "R_", t32, {{"DLC", 0xF}, {"FMI", 0xFF00}, {"TIME", 0xFFFF0000}});
  for (int x = 0; x <= 1; ++x)
    g("CAN_RDL" + std::to_string(x) + "R_", t32,
      {{"DATA0", 0xFF}, {"DATA1", 0xFF00}, {"DATA2", 0xFF0000}, {"DATA3", 0xFF000000}});
  for (int x = 0; x <= 1; ++x)
    g("CAN_RDH" + std::to_string(x) + "R_", t32,
      {{"DATA4", 0xFF}, {"DATA5", 0xFF00}, {"DATA6", 0xFF0000}, {"DATA7", 0xFF000000}});
  g("CAN_RF0R_", t8, {{"FMP0", 0x3}, {"FULL0", 0x8}, {"FOVR0", 0x10}, {"RFOM0", 0x20}});
  g("CAN_RF1R_", t8, {{"FMP1", 0x3}, {"FULL1", 0x8}, {"FOVR1", 0x10}, {"RFOM1", 0x20}});
  for (auto [reg, field] : {std::pair{"FM1R", "FBM"}, std::pair{"FS1R", "FSC"}, std::pair{"FFA1R", "FFA"},
                            std::pair{"FA1R", "FACT"}}) {
    const std::string base = std::string("CAN_") + reg + "_" + field;
    m.emplace_back(base, t16(0x3FFF));
    for (int n = 0; n <= 13; ++n) m.emplace_back(base + std::to_string(n), t16(1u << n));
  }
}

void gpioFamilies(MacroList &m) {
  for (int n = 0; n <= 15; ++n) {
    const std::string r = n <= 7 ? "CRL" : "CRH";
    const int s = 4 * (n % 8);
    const std::string p = std::to_string(n);
    m.emplace_back("GPIO_" + r + "_MODE" + p, t32(3u << s));
    m.emplace_back("GPIO_" + r + "_MODE" + p + "_0", t32(1u << s));
    m.emplace_back("GPIO_" + r + "_MODE" + p + "_1", t32(2u << s));
    m.emplace_back("GPIO_" + r + "_CNF" + p, t32(12u << s));
    m.emplace_back("GPIO_" + r + "_CNF" + p + "_0", t32(4u << s));
    m.emplace_back("GPIO_" + r + "_CNF" + p + "_1", t32(8u << s));
    m.emplace_back("GPIO_IDR_IDR" + p, t16(1u << n));
    m.emplace_back("GPIO_ODR_ODR" + p, t16(1u << n));
    m.emplace_back("GPIO_BSRR_BS" + p, t32(1u << n));
    m.emplace_back("GPIO_BSRR_BR" + p, t32(1u << (n + 16)));
    m.emplace_back("GPIO_BRR_BR" + p, t16(1u << n));
    m.emplace_back("GPIO_PIN_" + p, t16(1u << n));
  }
  m.emplace_back("GPIO_CRL_MODE", t32(0x33333333));
  m.emplace_back("GPIO_CRH_MODE", t32(0x33333333));
  m.emplace_back("GPIO_CRL_CNF", t32(0xCCCCCCCC));
  m.emplace_back("GPIO_CRH_CNF", t32(0xCCCCCCCC));
  m.emplace_back("GPIO_PIN_All", t16(0xFFFF));
}

void baseAddresses(MacroList &m) {
  m.insert(m.end(), {{"PERIPH_BASE", "((uint32_t)0x40000000)"},
                     {"APB1PERIPH_BASE", "PERIPH_BASE"},
                     {"APB2PERIPH_BASE", "(PERIPH_BASE + 0x10000)"},
                     {"AHBPERIPH_BASE", "(PERIPH_BASE + 0x20000)"},
                     {"AFIO_BASE", "(APB2PERIPH_BASE + 0x0000)"},
                     {"GPIOA_BASE", "(APB2PERIPH_BASE + 0x0800)"},
                     {"GPIOB_BASE", "(APB2PERIPH_BASE + 0x0C00)"},
                     {"GPIOC_BASE", "(APB2PERIPH_BASE + 0x1000)"},
                     {"SPI1_BASE", "(APB2PERIPH_BASE + 0x3000)"},
                     {"USART1_BASE", "(APB2PERIPH_BASE + 0x3800)"},
                     {"USART2_BASE", "(APB1PERIPH_BASE + 0x4400)"},
                     {"CAN1_BASE", "(APB1PERIPH_BASE + 0x6400)"},
                     {"RCC_BASE", "(AHBPERIPH_BASE + 0x1000)"}});
}

void irqNumbers(MacroList &m) {
  for (auto &[n, v] : Bits{{"DMA1_Channel1_IRQn", 11}, {"DMA1_Channel2_IRQn", 12}, {"DMA1_Channel3_IRQn", 13},
                           {"DMA1_Channel4_IRQn", 14}, {"DMA1_Channel5_IRQn", 15}, {"DMA1_Channel6_IRQn", 16},
                           {"DMA1_Channel7_IRQn", 17}, {"ADC1_2_IRQn", 18}, {"USB_HP_CAN1_TX_IRQn", 19},
                           {"USB_LP_CAN1_RX0_IRQn", 20}, {"CAN1_RX1_IRQn", 21}, {"TIM1_UP_IRQn", 25},
                           {"TIM1_TRG_COM_IRQn", 26}, {"TIM1_CC_IRQn", 27}, {"TIM2_IRQn", 28},
                           {"TIM3_IRQn", 29}, {"TIM4_IRQn", 30}, {"SPI1_IRQn", 35}, {"USART1_IRQn", 37},
                           {"USART2_IRQn", 38}})
    m.emplace_back(n, std::to_string(v));
}

void halConstants(MacroList &m) {
  m.insert(m.end(), {{"GPIO_PIN_RESET", "0"},
                     {"GPIO_PIN_SET", "1"},
                     {"GPIO_MODE_INPUT", "0x00000000u"},
                     {"GPIO_MODE_OUTPUT_PP", "0x00000001u"},
                     {"GPIO_MODE_OUTPUT_OD", "0x00000011u"},
                     {"GPIO_MODE_AF_PP", "0x00000002u"},
                     {"GPIO_MODE_AF_OD", "0x00000012u"},
                     {"GPIO_MODE_AF_INPUT", "GPIO_MODE_INPUT"},
                     {"GPIO_MODE_ANALOG", "0x00000003u"},
                     {"GPIO_NOPULL", "0x00000000u"},
                     {"GPIO_PULLUP", "0x00000001u"},
                     {"GPIO_PULLDOWN", "0x00000002u"},
                     {"GPIO_SPEED_FREQ_LOW", "(GPIO_CRL_MODE0_1)"},
                     {"GPIO_SPEED_FREQ_MEDIUM", "(GPIO_CRL_MODE0_0)"},
                     {"GPIO_SPEED_FREQ_HIGH", "(GPIO_CRL_MODE0)"},
                     {"HAL_OK", "0"},
                     {"HAL_ERROR", "1"},
                     {"HAL_MAX_DELAY", "0xFFFFFFFFU"},
                     {"true", "1"},
                     {"false", "0"},
                     {"NULL", "0"},
                     {"__IO", "volatile"},
                     {"DWT_CTRL_CYCCNTENA_Msk", "0x00000001u"},
                     {"CoreDebug_DEMCR_TRCENA_Msk", "0x01000000u"}});
}

}  // namespace

MacroList buildMacros() {
  MacroList m;
  m.reserve(1400);
  constantGroup(m);
  m.insert(m.end(), lab3Macros().begin(), lab3Macros().end());
  m.insert(m.end(), lab4Macros().begin(), lab4Macros().end());
  gpioFamilies(m);
  baseAddresses(m);
  irqNumbers(m);
  halConstants(m);
  return m;
}

namespace {
struct Built {
  MacroTable table;
  std::vector<std::string> names;
  Built() {
    MacroList list = buildMacros();
    table.reserve(list.size());
    names.reserve(list.size());
    for (auto &[n, t] : list) {
      names.push_back(n);
      table.emplace(n, t);
    }
  }
};
const Built &built() {
  static const Built b;
  return b;
}
}  // namespace

const std::vector<std::string> &macroNames() { return built().names; }

}  // namespace stm32

const MacroTable &stm32Macros() { return stm32::built().table; }

}  // namespace sandbox
