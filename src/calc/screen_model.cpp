#include "calc/screen_model.h"

#include <algorithm>

namespace calc {

const std::vector<GroupInfo> &calcGroups() {
  static const std::vector<GroupInfo> g = {
      {"developer_board",
       0xFF00629B,
       0xFF7FB2E5,
       {{TabId::uart, "cable"},
        {TabId::timer, "timer"},
        {TabId::pwm, "show_chart"},
        {TabId::adc, "speed"},
        {TabId::clock, "memory"},
        {TabId::bus, "hub"},
        {TabId::gpio, "input"},
        {TabId::reg, "grid_on"},
        {TabId::rtc, "schedule"}}},
      {"design_services",
       0xFF2E7D32,
       0xFF81C784,
       {{TabId::mcu, "manage_search"},
        {TabId::fault, "bug_report"},
        {TabId::sched, "timeline"},
        {TabId::battery, "battery_charging_full"},
        {TabId::divider, "call_split"},
        {TabId::rc, "timelapse"},
        {TabId::resistor, "linear_scale"},
        {TabId::pullup, "vertical_align_top"},
        {TabId::iwdg, "pets"},
        {TabId::ldo, "thermostat"},
        {TabId::xtal, "diamond"}}},
      {"tag",
       0xFF00695C,
       0xFF4DD0C4,
       {{TabId::sci, "calculate"},
        {TabId::bits, "password"},
        {TabId::sysTick, "hourglass_empty"},
        {TabId::can, "directions_car"},
        {TabId::lora, "cell_tower"},
        {TabId::floatQ, "functions"},
        {TabId::crc, "verified"},
        {TabId::i2cAddr, "alternate_email"}}},
  };
  return g;
}

std::string groupLabel(const L10n &t, int group) {
  switch (std::clamp(group, 0, 2)) {
    case 0: return t.calcGroupPeriph();
    case 1: return t.calcGroupTools();
    default: return t.calcGroupProto();
  }
}

std::string tabTitle(const L10n &t, TabId id) {
  switch (id) {
    case TabId::uart: return "UART";
    case TabId::timer: return t.calcTimer();
    case TabId::pwm: return t.calcPwm();
    case TabId::adc: return t.calcAdc();
    case TabId::clock: return t.calcClock();
    case TabId::bus: return "I²C / SPI";
    case TabId::gpio: return "GPIO F1";
    case TabId::reg: return t.calcReg();
    case TabId::rtc: return "RTC";
    case TabId::mcu: return t.s("Подбор МК", "MCU finder");
    case TabId::fault: return t.calcFault();
    case TabId::sched: return t.calcSched();
    case TabId::battery: return t.calcBattery();
    case TabId::divider: return t.calcDivider();
    case TabId::rc: return "RC";
    case TabId::resistor: return t.calcResistor();
    case TabId::pullup: return t.calcPullup();
    case TabId::iwdg: return "IWDG";
    case TabId::ldo: return "LDO";
    case TabId::xtal: return t.calcXtal();
    case TabId::sci: return t.calcSci();
    case TabId::bits: return "Dec \u00B7 Hex \u00B7 Bin";
    case TabId::sysTick: return "SysTick";
    case TabId::can: return "CAN";
    case TabId::lora: return "LoRa";
    case TabId::floatQ: return t.calcFloat();
    case TabId::crc: return "CRC";
    case TabId::i2cAddr: return t.calcI2cAddr();
  }
  return {};
}

uint32_t accentOf(int group, bool dark) {
  const GroupInfo &g = calcGroups()[size_t(std::clamp(group, 0, 2))];
  return dark ? g.darkAccent : g.lightAccent;
}

std::string calcScreenTitle(const L10n &t) { return t.s("Калькуляторы", "Calculators"); }

std::string remarkPlace(const L10n &t, int group, int tab) {
  const auto &tabs = calcGroups()[size_t(std::clamp(group, 0, 2))].tabs;
  int i = std::clamp(tab, 0, int(tabs.size()) - 1);
  return calcScreenTitle(t) + ": " + tabTitle(t, tabs[size_t(i)].id);
}

NoteParts splitNote(std::string_view text) {
  NoteParts p;
  size_t nl = text.find('\n');
  if (nl != std::string_view::npos && text.substr(0, nl).find(" = ") != std::string_view::npos) {
    p.heading = std::string(text.substr(0, nl));
    p.body = std::string(text.substr(nl + 1));
  } else {
    p.body = std::string(text);
  }
  return p;
}

void BitsState::set(std::optional<uint32_t> v, std::optional<Radix> from) {
  value = v;
  if (!v) return;  // the fields keep their texts; the card shows the error
  if (from != Radix::dec) decText = BitsCalc::text(*v, Radix::dec);
  if (from != Radix::hex) hexText = BitsCalc::text(*v, Radix::hex);
  if (from != Radix::bin) binText = BitsCalc::text(*v, Radix::bin);
}

void BitsState::edit(Radix from, std::string text) {
  (from == Radix::dec ? decText : from == Radix::hex ? hexText : binText) = text;
  set(BitsCalc::parse(text, from), from);
}

void BitsState::toggle(int bit) {
  if (!value || bit < 0 || bit > 31) return;
  set(*value ^ (1u << bit), std::nullopt);
}

}  // namespace calc
