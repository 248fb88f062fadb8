#pragma once
// Register maps of "registers.json": series → blocks → registers → bit fields.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calc {

struct RegField {
  std::string name;
  int lsb = 0, msb = 0;
  std::string desc;
  uint32_t valueOf(uint32_t v) const;
  int width() const { return msb - lsb + 1; }
  // "7:4", or "3" for a one-bit field.
  std::string rangeText() const;
  // "1", or "10  (0b1010)" for a wider field.
  std::string valueText(uint32_t v) const;
};

struct Reg {
  std::string name;
  int64_t offset = 0;
  std::string desc;
  std::vector<RegField> fields;
  // "CR1  +0x00"
  std::string itemText() const;
};

struct RegBlock {
  std::string name, title;
  std::vector<Reg> regs;
  std::string itemText() const { return name + " \u2014 " + title; }
};

struct RegSeries {
  std::string key, letter;
  std::vector<RegBlock> blocks;
  std::string itemText() const { return letter + " \u00B7 " + key; }
};

// The whole document or nothing; `error` (when given) says what is wrong.
std::optional<std::vector<RegSeries>> parseRegMaps(std::string_view json, std::string *error = nullptr);

struct RegMapsLoad {
  std::optional<std::vector<RegSeries>> maps;
  std::string error;  // empty on success
};
// Reads "<assetsDir>/registers.json" once per process: a successful parse is cached and
// returned from then on; a failure is not cached, so the next call tries again.
RegMapsLoad loadRegMaps(const std::string &assetsDir);
void clearRegMapsCache();

// Indices clamped into the lists (the viewer's selection rule).
struct RegChoice {
  int series = 0, block = 0, reg = 0;
};
RegChoice clampChoice(const std::vector<RegSeries> &maps, RegChoice c);

}  // namespace calc
