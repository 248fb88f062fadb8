/*
 * Builds program texts by cutting and editing catalogue examples. Each step reports a missing
 * marker through miss in its TplResult instead of throwing, and need turns such a miss into an
 * exception where the text is required.
 */
#include "practicum/tpl.h"

#include <stdexcept>

#include "sandbox/examples/examples.h"

namespace practicum {

std::optional<std::string> exTpl(std::string_view id) {
  const sandbox::SandboxExample *e = sandbox::findExample(id);
  if (!e) return std::nullopt;
  return e->codeRu;
}

TplResult tplCut(std::string_view text, std::string_view from, std::string_view to, bool keepFrom) {
  TplResult r;
  const size_t a = text.find(from);
  if (from.empty() || a == std::string_view::npos) {
    r.miss = "marker not found: " + std::string(from);
    return r;
  }
  const size_t start = keepFrom ? a : a + from.size();
  size_t end = text.size();
  if (!to.empty()) {
    // The search starts behind the opening marker, so both markers may be the same string. Cutting
    // "a[b]c" from "[" to "]" gives "b", or "[b" with keepFrom; the closing marker is never
    // included.
    end = text.find(to, a + from.size());
    if (end == std::string_view::npos) {
      r.miss = "marker not found: " + std::string(to);
      return r;
    }
  }
  r.text = std::string(text.substr(start, end - start));
  return r;
}

TplResult tplReplace(std::string_view text, const std::vector<std::pair<std::string, std::string>> &edits) {
  TplResult r;
  r.text = std::string(text);
  // Edits apply in order, each to the first match in the text left by the earlier ones. After a
  // miss, text still holds the edits already made, so check miss before using it.
  for (const auto &[from, to] : edits) {
    const size_t p = from.empty() ? std::string::npos : r.text.find(from);
    if (p == std::string::npos) {
      r.miss = "line not found: " + from;
      return r;
    }
    if (from == to) {
      r.miss = "replacement changes nothing: " + from;
      return r;
    }
    r.text.replace(p, from.size(), to);
  }
  return r;
}

std::string need(const TplResult &r) {
  if (!r.ok()) throw std::logic_error("practicum template: " + *r.miss);
  return r.text;
}

TplResult withHeader(std::string_view text, std::string_view header) {
  TplResult r;
  const size_t p = text.find("#include");
  if (p == std::string_view::npos) {
    r.miss = "marker not found: #include";
    return r;
  }
  // The header goes in directly before the first "#include", with no line break added, so it must
  // bring its own.
  r.text = std::string(text.substr(0, p)) + std::string(header) + std::string(text.substr(p));
  return r;
}

TplResult exPart(std::string_view id, std::string_view from, std::string_view to, bool keepFrom) {
  auto t = exTpl(id);
  if (!t) return {{}, "no catalogue example " + std::string(id)};
  return tplCut(*t, from, to, keepFrom);
}

}  // namespace practicum
