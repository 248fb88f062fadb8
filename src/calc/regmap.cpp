#include "calc/regmap.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/numtext.h"
#include "calc/numbers.h"

namespace calc {

using nlohmann::json;

uint32_t RegField::valueOf(uint32_t v) const {
  int w = width();
  uint64_t mask = w >= 32 ? 0xFFFFFFFFull : (uint64_t{1} << w) - 1;
  return static_cast<uint32_t>((uint64_t{v} >> lsb) & mask);
}

std::string RegField::rangeText() const {
  return lsb == msb ? base::itos(lsb) : base::itos(msb) + ":" + base::itos(lsb);
}

std::string RegField::valueText(uint32_t v) const {
  uint32_t x = valueOf(v);
  if (width() == 1) return base::itos(x);
  return base::itos(x) + "  (0b" + binPad(x, width()) + ")";
}

std::string Reg::itemText() const {
  return name + "  +0x" + hexPad(static_cast<uint64_t>(offset), 2);
}

namespace {

struct Bad {
  std::string what;
};

const json &need(const json &obj, const char *key, const std::string &where) {
  auto it = obj.find(key);
  if (it == obj.end()) throw Bad{where + ": missing \"" + key + "\""};
  return *it;
}

std::string str(const json &obj, const char *key, const std::string &where) {
  const json &v = need(obj, key, where);
  if (!v.is_string()) throw Bad{where + ": \"" + key + "\" is not a string"};
  return v.get<std::string>();
}

int64_t integer(const json &v, const std::string &what) {
  if (!v.is_number_integer()) throw Bad{what + " is not an integer"};
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) throw Bad{what + " is too large"};
  return v.get<int64_t>();
}

const json &array(const json &obj, const char *key, const std::string &where) {
  const json &v = need(obj, key, where);
  if (!v.is_array()) throw Bad{where + ": \"" + key + "\" is not an array"};
  return v;
}

}  // namespace

std::optional<std::vector<RegSeries>> parseRegMaps(std::string_view text, std::string *error) {
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  try {
    if (doc.is_discarded()) throw Bad{"not JSON"};
    if (!doc.is_object()) throw Bad{"the top level is not an object"};
    const json &series = array(doc, "series", "document");
    if (series.empty()) throw Bad{"no series"};
    std::vector<RegSeries> out;
    for (const json &s : series) {
      if (!s.is_object()) throw Bad{"a series is not an object"};
      RegSeries rs;
      rs.key = str(s, "key", "series");
      rs.letter = str(s, "letter", "series " + rs.key);
      const json &blocks = array(s, "blocks", "series " + rs.key);
      if (blocks.empty()) throw Bad{"series " + rs.key + " has no blocks"};
      for (const json &b : blocks) {
        if (!b.is_object()) throw Bad{"a block of " + rs.key + " is not an object"};
        RegBlock rb;
        rb.name = str(b, "name", "block");
        rb.title = str(b, "title", "block " + rb.name);
        const json &regs = array(b, "regs", "block " + rb.name);
        if (regs.empty()) throw Bad{"block " + rb.name + " has no registers"};
        for (const json &r : regs) {
          if (!r.is_object()) throw Bad{"a register of " + rb.name + " is not an object"};
          Reg reg;
          std::string where = rb.name;
          reg.name = str(r, "n", where);
          where += "." + reg.name;
          reg.offset = integer(need(r, "o", where), where + " \"o\"");
          if (reg.offset < 0) throw Bad{where + " has a negative offset"};
          integer(need(r, "w", where), where + " \"w\"");
          reg.desc = str(r, "d", where);
          const json &fields = array(r, "f", where);
          for (const json &f : fields) {
            if (!f.is_array() || f.size() < 4) throw Bad{where + ": a field entry has fewer than four elements"};
            if (!f[0].is_string() || !f[3].is_string()) throw Bad{where + ": a field name or description is not a string"};
            RegField rf;
            rf.name = f[0].get<std::string>();
            int64_t lsb = integer(f[1], where + "." + rf.name + " lsb");
            int64_t msb = integer(f[2], where + "." + rf.name + " msb");
            if (lsb < 0 || lsb > msb || msb > 31) throw Bad{where + "." + rf.name + ": bits out of 0..31"};
            rf.lsb = static_cast<int>(lsb);
            rf.msb = static_cast<int>(msb);
            rf.desc = f[3].get<std::string>();
            reg.fields.push_back(std::move(rf));
          }
          rb.regs.push_back(std::move(reg));
        }
        rs.blocks.push_back(std::move(rb));
      }
      out.push_back(std::move(rs));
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
std::mutex regMutex;
std::optional<std::vector<RegSeries>> regCache;

std::optional<std::string> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

RegMapsLoad loadRegMaps(const std::string &assetsDir) {
  {
    std::lock_guard lock(regMutex);
    if (regCache) return {regCache, {}};
  }
  auto text = readFile(assetsDir + "/registers.json");
  if (!text) return {std::nullopt, "registers.json: cannot be read"};
  std::string err;
  auto maps = parseRegMaps(*text, &err);
  if (!maps) return {std::nullopt, "registers.json: " + err};
  std::lock_guard lock(regMutex);
  regCache = maps;
  return {maps, {}};
}

void clearRegMapsCache() {
  std::lock_guard lock(regMutex);
  regCache.reset();
}

RegChoice clampChoice(const std::vector<RegSeries> &maps, RegChoice c) {
  auto clamp = [](int v, size_t n) { return n == 0 ? 0 : v < 0 ? 0 : v >= static_cast<int>(n) ? static_cast<int>(n) - 1 : v; };
  c.series = clamp(c.series, maps.size());
  if (maps.empty()) return {0, 0, 0};
  const auto &blocks = maps[static_cast<size_t>(c.series)].blocks;
  c.block = clamp(c.block, blocks.size());
  c.reg = blocks.empty() ? 0 : clamp(c.reg, blocks[static_cast<size_t>(c.block)].regs.size());
  return c;
}

}  // namespace calc
