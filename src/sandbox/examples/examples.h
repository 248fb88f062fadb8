#pragma once
// examples/: the example programs (one folder per stand), their catalogue and its reader.
// The sandbox's catalogue of example programs and the bilingual comment templates.
#include <string>
#include <string_view>
#include <vector>

#include "board/stand.h"

namespace sandbox {

struct SandboxExample {
  std::string id;
  Stand stand = Stand::leds;
  std::string titleRu;
  std::string titleEn;
  std::string codeRu;
  std::string codeEn;

  // The program text of a language with its comment templates resolved.
  std::string code(bool ru) const;
};

// Resolves every "[[" Russian "||" English "]]" template of one line to one half.
std::string localizeTemplate(std::string_view text, bool ru);

// The whole catalogue, in catalogue order.
const std::vector<SandboxExample> &catalogue();

// A new list of the catalogue's examples of a stand, in catalogue order.
std::vector<SandboxExample> examplesFor(Stand stand);

// The first catalogue example with that id, or none.
const SandboxExample *findExample(std::string_view id);

}  // namespace sandbox
