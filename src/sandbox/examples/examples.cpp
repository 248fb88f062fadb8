#include "sandbox/examples/examples.h"

#include "sandbox/examples/examples_data.h"

namespace sandbox {

std::string SandboxExample::code(bool ru) const { return localizeTemplate(ru ? codeRu : codeEn, ru); }

namespace {

// Position of `what` in text at or after from, before the end of the line; npos if none.
size_t findOnLine(std::string_view text, std::string_view what, size_t from) {
  size_t eol = text.find_first_of("\r\n", from);
  size_t p = text.find(what, from);
  if (p == std::string_view::npos || (eol != std::string_view::npos && p + what.size() > eol))
    return std::string_view::npos;
  return p;
}

}  // namespace

std::string localizeTemplate(std::string_view text, bool ru) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find("[[", i);
    if (open == std::string_view::npos) break;
    // The leftmost "[[" that completes a template on its own line; the first "||" after it
    // parts the halves, and the first run of "]" that is two or longer closes it with its
    // last two, so that a half may end in "]" ("buf[48]]]").
    size_t sep = findOnLine(text, "||", open + 2);
    size_t close = sep == std::string_view::npos ? sep : findOnLine(text, "]]", sep + 2);
    if (close != std::string_view::npos)
      while (close + 2 < text.size() && text[close + 2] == ']') ++close;
    if (close == std::string_view::npos) {
      out.append(text.substr(i, open + 1 - i));
      i = open + 1;
      continue;
    }
    out.append(text.substr(i, open - i));
    if (ru) out.append(text.substr(open + 2, sep - open - 2));
    else out.append(text.substr(sep + 2, close - sep - 2));
    i = close + 2;
  }
  out.append(text.substr(i));
  return out;
}

const std::vector<SandboxExample> &catalogue() {
  static const std::vector<SandboxExample> all = [] {
    std::vector<SandboxExample> v;
    v.reserve(static_cast<size_t>(examples_data::kEntryCount));
    for (int i = 0; i < examples_data::kEntryCount; ++i) {
      const auto &e = examples_data::kEntries[i];
      v.push_back({e.id, standFromName(e.stand).value_or(Stand::leds), e.titleRu, e.titleEn, e.codeRu, e.codeEn});
    }
    return v;
  }();
  return all;
}

std::vector<SandboxExample> examplesFor(Stand stand) {
  std::vector<SandboxExample> out;
  for (const auto &e : catalogue())
    if (e.stand == stand) out.push_back(e);
  return out;
}

const SandboxExample *findExample(std::string_view id) {
  for (const auto &e : catalogue())
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace sandbox
