#pragma once
// The MOSFET stand's example setups and their notes.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "analog/mos_modes.h"

namespace sandbox {

struct MosPreset {
  std::function<void(mos_modes::MosBench &)> setup;
  std::string noteRu, noteEn;
};

using MosPresetMap = std::map<std::string, MosPreset, std::less<>>;
const MosPresetMap &mosModesSetups();

struct MosBenchPreset {
  // A known id restores the defaults and applies its setup; anything else leaves the bench alone.
  static void preset(mos_modes::MosBench &bench, const std::optional<std::string> &id);
};

}  // namespace sandbox
