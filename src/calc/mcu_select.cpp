#include "calc/mcu_select.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/numtext.h"
#include "calc/numbers.h"

namespace calc {

using nlohmann::json;

std::string Mcu::coreShort() const {
  std::string s = core;
  const std::string cut = "Cortex-";
  for (size_t p; (p = s.find(cut)) != std::string::npos;) s.erase(p, cut.size());
  return s;
}

bool McuQuery::matches(const Mcu &m) const {
  if (m.mhz < minMhz || m.flash < minFlash || m.ram < minRam) return false;
  if (maxPins > 0 && (m.pins == 0 || m.pins > maxPins)) return false;
  if (!cores.empty() && !cores.count(m.coreShort())) return false;
  if (needFpu && !m.hasFpu()) return false;
  if (needTz && !m.hasTz()) return false;
  for (const std::string &p : peripherals)
    if (m.count(p) <= 0) return false;
  return true;
}

std::vector<const Mcu *> selectMcuRefs(const std::vector<Mcu> &db, const McuQuery &q) {
  std::vector<const Mcu *> out;
  for (const Mcu &m : db)
    if (q.matches(m)) out.push_back(&m);
  std::stable_sort(out.begin(), out.end(), [](const Mcu *a, const Mcu *b) {
    if (a->flash != b->flash) return a->flash < b->flash;
    if (a->ram != b->ram) return a->ram < b->ram;
    if (a->pins != b->pins) return a->pins < b->pins;
    if (a->mhz != b->mhz) return a->mhz < b->mhz;
    return a->name < b->name;
  });
  return out;
}

std::vector<Mcu> selectMcu(const std::vector<Mcu> &db, const McuQuery &q) {
  std::vector<Mcu> out;
  for (const Mcu *m : selectMcuRefs(db, q)) out.push_back(*m);
  return out;
}

namespace {

struct Bad {
  std::string what;
};

// Missing and null are alike.
const json *opt(const json &o, const char *key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string optStr(const json &o, const char *key, const std::string &who) {
  const json *v = opt(o, key);
  if (!v) return {};
  if (!v->is_string()) throw Bad{who + ": \"" + key + "\" is not a string"};
  return v->get<std::string>();
}

int64_t optInt(const json &o, const char *key, const std::string &who) {
  const json *v = opt(o, key);
  if (!v) return 0;
  if (!v->is_number_integer()) throw Bad{who + ": \"" + key + "\" is not an integer"};
  if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    throw Bad{who + ": \"" + key + "\" is too large"};
  return v->get<int64_t>();
}

std::optional<double> optNum(const json &o, const char *key, const std::string &who) {
  const json *v = opt(o, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) throw Bad{who + ": \"" + key + "\" is not a number"};
  return v->get<double>();
}

}  // namespace

std::optional<std::vector<Mcu>> parseMcuDb(std::string_view text, std::string *error) {
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  try {
    if (doc.is_discarded()) throw Bad{"not JSON"};
    if (!doc.is_object()) throw Bad{"the top level is not an object"};
    auto it = doc.find("mcu");
    if (it == doc.end() || !it->is_array()) throw Bad{"no \"mcu\" array"};
    std::vector<Mcu> out;
    for (const json &o : *it) {
      if (!o.is_object()) throw Bad{"an entry is not an object"};
      const json *name = opt(o, "name");
      if (!name || !name->is_string()) throw Bad{"an entry has no name"};
      Mcu m;
      m.name = name->get<std::string>();
      const std::string &who = m.name;
      optStr(o, "sub", who);
      optStr(o, "family", who);
      m.core = optStr(o, "core", who);
      m.fpu = optStr(o, "fpu", who);
      m.tz = optStr(o, "tz", who);
      m.mhz = optInt(o, "mhz", who);
      m.flash = optInt(o, "flash_kb", who);
      m.ram = optInt(o, "ram_kb", who);
      m.pins = optInt(o, "pins", who);
      optInt(o, "io", who);
      m.vmin = optNum(o, "vmin", who);
      m.vmax = optNum(o, "vmax", who);
      if (const json *per = opt(o, "per")) {
        if (!per->is_object()) throw Bad{who + ": \"per\" is not an object"};
        for (auto p = per->begin(); p != per->end(); ++p) {
          if (!p->is_number()) throw Bad{who + ": peripheral " + p.key() + " is not a number"};
          double v = std::trunc(p->get<double>());
          if (p->is_number_integer()) {
            if (p->is_number_unsigned() && p->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
              throw Bad{who + ": peripheral " + p.key() + " is too large"};
            m.per[p.key()] = p->get<int64_t>();
          } else {
            if (!base::fitsInt64(v)) throw Bad{who + ": peripheral " + p.key() + " is too large"};
            m.per[p.key()] = static_cast<int64_t>(v);
          }
        }
      }
      out.push_back(std::move(m));
    }
    return out;
  } catch (const Bad &b) {
    if (error) *error = b.what;
    return std::nullopt;
  } catch (const json::exception &e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

namespace {
std::mutex mcuMutex;
std::optional<std::vector<Mcu>> mcuCache;
}  // namespace

McuDbLoad loadMcuDb(const std::string &assetsDir) {
  {
    std::lock_guard lock(mcuMutex);
    if (mcuCache) return {mcuCache, {}};
  }
  std::ifstream in(assetsDir + "/mcu.json", std::ios::binary);
  if (!in) return {std::nullopt, "mcu.json: cannot be read"};
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string err;
  auto db = parseMcuDb(ss.str(), &err);
  if (!db) return {std::nullopt, "mcu.json: " + err};
  std::lock_guard lock(mcuMutex);
  mcuCache = db;
  return {db, {}};
}

void clearMcuDbCache() {
  std::lock_guard lock(mcuMutex);
  mcuCache.reset();
}

std::string mcuKb(int64_t kb, bool ru) {
  if (kb < 1024 || kb % 1024 != 0) return base::itos(kb) + (ru ? " КБ" : " KB");
  return base::itos(kb / 1024) + (ru ? " МБ" : " MB");
}

std::string mcuMhz(int mhz, bool ru) { return base::itos(mhz) + (ru ? " МГц" : " MHz"); }

std::string mcuCoreText(const Mcu &m) {
  return m.coreShort() + (m.hasFpu() ? "+FPU" : "") + (m.hasTz() ? "+TZ" : "");
}

std::string mcuVolt(double v) {
  std::string s = base::shortest(v);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string mcuSupply(const Mcu &m, bool ru) {
  if (!m.vmin) return "\u2014";
  return dec(mcuVolt(*m.vmin), ru) + "\u2026" + (m.vmax ? dec(mcuVolt(*m.vmax), ru) : std::string("?")) + (ru ? " В" : " V");
}

std::string mcuSubtitle(const Mcu &m, bool ru) {
  std::string s = m.coreShort();
  if (m.hasFpu()) s += " FPU";
  if (m.hasTz()) s += " TZ";
  s += " \u00B7 " + mcuMhz(m.mhz, ru) + " \u00B7 Flash " + mcuKb(m.flash, ru) + " \u00B7 " + (ru ? "ОЗУ" : "RAM") + " " +
       mcuKb(m.ram, ru);
  if (m.pins >= 1) s += " \u00B7 " + base::itos(m.pins) + (ru ? " выв." : " pins");
  return s;
}

void mcuToggleCompare(std::vector<const Mcu *> &compare, const Mcu *m) {
  auto it = std::find(compare.begin(), compare.end(), m);
  if (it != compare.end()) {
    compare.erase(it);
    return;
  }
  if (compare.size() >= 3) compare.erase(compare.begin());
  compare.push_back(m);
}

}  // namespace calc
