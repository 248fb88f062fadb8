#include "toolchain/regs.h"

#include <map>

namespace sandbox {

const PeriphInstance *findInstance(const std::string &name) {
  for (const PeriphInstance &p : periphInstances)
    if (name == p.name) return &p;
  return nullptr;
}

const RegDef *RegMap::find(const std::string &name) const {
  for (const RegDef &r : regs)
    if (r.name == name) return &r;
  return nullptr;
}

std::string RegMap::keys() const {
  std::string s;
  for (const RegDef &r : regs) {
    if (!s.empty()) s += ", ";
    s += r.name;
  }
  return s;
}

namespace {

RegMap plain(int width, std::initializer_list<std::pair<const char *, int>> regs) {
  RegMap m;
  for (auto &[n, off] : regs) {
    RegDef d;
    d.name = n;
    d.offset = off;
    d.width = width;
    m.regs.push_back(std::move(d));
  }
  return m;
}

RegDef arrayOf(const char *name, int offset, int count, int stride, const RegMap *fields, int width) {
  RegDef d;
  d.name = name;
  d.offset = offset;
  d.count = count;
  d.stride = stride;
  d.fields = fields;
  d.width = width;
  return d;
}

struct Maps {
  RegMap txBox = plain(32, {{"TIR", 0x0}, {"TDTR", 0x4}, {"TDLR", 0x8}, {"TDHR", 0xC}});
  RegMap rxBox = plain(32, {{"RIR", 0x0}, {"RDTR", 0x4}, {"RDLR", 0x8}, {"RDHR", 0xC}});
  RegMap filter = plain(32, {{"FR1", 0x0}, {"FR2", 0x4}});
  std::map<std::string, RegMap> byKind;

  Maps() {
    byKind["GPIO"] = plain(32, {{"CRL", 0x00}, {"CRH", 0x04}, {"IDR", 0x08}, {"ODR", 0x0C}, {"BSRR", 0x10},
                                {"BRR", 0x14}, {"LCKR", 0x18}});
    byKind["RCC"] = plain(32, {{"CR", 0x00}, {"CFGR", 0x04}, {"CIR", 0x08}, {"APB2RSTR", 0x0C},
                               {"APB1RSTR", 0x10}, {"AHBENR", 0x14}, {"APB2ENR", 0x18}, {"APB1ENR", 0x1C},
                               {"BDCR", 0x20}, {"CSR", 0x24}});
    byKind["SPI"] = plain(16, {{"CR1", 0x00}, {"CR2", 0x04}, {"SR", 0x08}, {"DR", 0x0C}, {"CRCPR", 0x10},
                               {"RXCRCR", 0x14}, {"TXCRCR", 0x18}, {"I2SCFGR", 0x1C}, {"I2SPR", 0x20}});
    byKind["USART"] = plain(16, {{"SR", 0x00}, {"DR", 0x04}, {"BRR", 0x08}, {"CR1", 0x0C}, {"CR2", 0x10},
                                 {"CR3", 0x14}, {"GTPR", 0x18}});
    RegMap can = plain(32, {{"MCR", 0x00}, {"MSR", 0x04}, {"TSR", 0x08}, {"RF0R", 0x0C}, {"RF1R", 0x10},
                            {"IER", 0x14}, {"ESR", 0x18}, {"BTR", 0x1C}});
    can.regs.push_back(arrayOf("sTxMailBox", 0x180, 3, 16, &txBox, 32));
    can.regs.push_back(arrayOf("sFIFOMailBox", 0x1B0, 2, 16, &rxBox, 32));
    for (auto &[n, off] : std::initializer_list<std::pair<const char *, int>>{
             {"FMR", 0x200}, {"FM1R", 0x204}, {"FS1R", 0x20C}, {"FFA1R", 0x214}, {"FA1R", 0x21C}})
      can.regs.push_back(plain(32, {{n, off}}).regs[0]);
    can.regs.push_back(arrayOf("sFilterRegister", 0x240, 14, 8, &filter, 32));
    byKind["CAN"] = std::move(can);
    byKind["I2C"] = plain(16, {{"CR1", 0x00}, {"CR2", 0x04}, {"OAR1", 0x08}, {"OAR2", 0x0C}, {"DR", 0x10},
                               {"SR1", 0x14}, {"SR2", 0x18}, {"CCR", 0x1C}, {"TRISE", 0x20}});
    byKind["ADC"] = plain(32, {{"SR", 0x00},    {"CR1", 0x04},   {"CR2", 0x08},   {"SMPR1", 0x0C},
                               {"SMPR2", 0x10}, {"JOFR1", 0x14}, {"JOFR2", 0x18}, {"JOFR3", 0x1C},
                               {"JOFR4", 0x20}, {"HTR", 0x24},   {"LTR", 0x28},   {"SQR1", 0x2C},
                               {"SQR2", 0x30},  {"SQR3", 0x34},  {"JSQR", 0x38},  {"JDR1", 0x3C},
                               {"JDR2", 0x40},  {"JDR3", 0x44},  {"JDR4", 0x48},  {"DR", 0x4C}});
    byKind["TIM"] = plain(16, {{"CR1", 0x00},  {"CR2", 0x04},  {"SMCR", 0x08}, {"DIER", 0x0C}, {"SR", 0x10},
                               {"EGR", 0x14},  {"CCMR1", 0x18}, {"CCMR2", 0x1C}, {"CCER", 0x20}, {"CNT", 0x24},
                               {"PSC", 0x28},  {"ARR", 0x2C},  {"RCR", 0x30},  {"CCR1", 0x34}, {"CCR2", 0x38},
                               {"CCR3", 0x3C}, {"CCR4", 0x40}, {"BDTR", 0x44}, {"DCR", 0x48},  {"DMAR", 0x4C}});
    byKind["DMA"] = plain(32, {{"ISR", 0x00}, {"IFCR", 0x04}});
    byKind["DMA_Channel"] = plain(32, {{"CCR", 0x00}, {"CNDTR", 0x04}, {"CPAR", 0x08}, {"CMAR", 0x0C}});
    RegMap nvic;
    for (auto &[n, off] : std::initializer_list<std::pair<const char *, int>>{
             {"ISER", 0x000}, {"ICER", 0x080}, {"ISPR", 0x100}, {"ICPR", 0x180}, {"IABR", 0x200}})
      nvic.regs.push_back(arrayOf(n, off, 8, 4, nullptr, 32));
    byKind["NVIC"] = std::move(nvic);
    RegMap afio = plain(32, {{"EVCR", 0x00}, {"MAPR", 0x04}});
    afio.regs.push_back(arrayOf("EXTICR", 0x08, 4, 4, nullptr, 32));
    afio.regs.push_back(plain(32, {{"MAPR2", 0x1C}}).regs[0]);
    byKind["AFIO"] = std::move(afio);
    byKind["DWT"] = plain(32, {{"CTRL", 0x00}, {"CYCCNT", 0x04}});
    byKind["CoreDebug"] = plain(32, {{"DHCSR", 0x00}, {"DCRSR", 0x04}, {"DCRDR", 0x08}, {"DEMCR", 0x0C}});
  }
};

const Maps &maps() {
  static const Maps m;
  return m;
}

}  // namespace

const RegMap *regMap(const std::string &kind) {
  const auto &m = maps().byKind;
  auto it = m.find(kind);
  return it == m.end() ? nullptr : &it->second;
}

}  // namespace sandbox
