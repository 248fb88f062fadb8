#pragma once
// The MCU finder: "mcu.json" variants, the query and its ordering.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace calc {

struct Mcu {
  std::string name, core, fpu, tz;
  int64_t mhz = 0, flash = 0, ram = 0, pins = 0;
  std::optional<double> vmin, vmax;
  std::map<std::string, int64_t> per;

  std::string coreShort() const;
  bool hasFpu() const { return !fpu.empty() && fpu != "0" && fpu != "NO_FPU"; }
  bool hasTz() const { return !tz.empty() && tz != "NO_TZ"; }
  bool perKnown() const { return !per.empty(); }
  int64_t count(const std::string &key) const {
    auto it = per.find(key);
    return it == per.end() ? 0 : it->second;
  }
};

struct McuQuery {
  int64_t minMhz = 0, minFlash = 0, minRam = 0, maxPins = 0;
  std::set<std::string> cores;
  bool needFpu = false, needTz = false;
  std::set<std::string> peripherals;
  bool matches(const Mcu &m) const;
};

// The chips of the finder, in order.
inline const std::vector<std::string> kMcuCores = {"M0", "M0+", "M3", "M4", "M7", "M33", "M55"};
inline const std::vector<std::string> kMcuPeripherals = {"CAN", "USBD", "USBOTG", "ETH", "DAC",
                                                        "SDIO", "LCD", "Crypto", "Touch"};

std::optional<std::vector<Mcu>> parseMcuDb(std::string_view json, std::string *error = nullptr);
std::vector<Mcu> selectMcu(const std::vector<Mcu> &db, const McuQuery &q);
// The same matches as pointers into `db`, for lists that keep the variants by identity.
std::vector<const Mcu *> selectMcuRefs(const std::vector<Mcu> &db, const McuQuery &q);

struct McuDbLoad {
  std::optional<std::vector<Mcu>> db;
  std::string error;
};
// Reads "<assetsDir>/mcu.json" once per process; only a successful parse is cached.
McuDbLoad loadMcuDb(const std::string &assetsDir);
void clearMcuDbCache();

// Sizes: "64 КБ", "1 МБ", "1536 КБ" ("64 KB", "1 MB" in English).
std::string mcuKb(int64_t kb, bool ru);
// "72 МГц" / "72 MHz".
std::string mcuMhz(int mhz, bool ru);
// "M4+FPU+TZ"
std::string mcuCoreText(const Mcu &m);
// "3.6", "2.0", "1.71": shortest form with at least one decimal.
std::string mcuVolt(double v);
// "1,71…3,6 В" / "1.71…3.6 V" or "—".
std::string mcuSupply(const Mcu &m, bool ru);
// The list row's subtitle.
std::string mcuSubtitle(const Mcu &m, bool ru);

// The comparison: at most three, the oldest dropped; a compared variant toggles out.
void mcuToggleCompare(std::vector<const Mcu *> &compare, const Mcu *m);

}  // namespace calc
