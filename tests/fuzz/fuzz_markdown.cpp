// A section body: the block splitter and what is built on its blocks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view body(reinterpret_cast<const char *>(data), size);
  const auto blocks = content::splitBlocks(body);
  content::tocEntries(blocks);
  for (const content::MdBlock &b : blocks) {
    content::headingParts(b.text);
    content::plainMd(b.text);
  }
  content::linkifyBare(body);
  return 0;
}
