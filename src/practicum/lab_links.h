#pragma once
// Links between the course and the sandbox: the examples worth trying for a section or
// subsection, and the sections that discuss an example.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sandbox/examples/examples.h"

namespace practicum {

// Reference key ("36", "36е.9") → example ids, keys and ids in insertion order, no repeats.
class LinkMap {
 public:
  LinkMap() = default;
  LinkMap(std::initializer_list<std::pair<std::string, std::vector<std::string>>> rows);
  void add(const std::string &key, const std::string &id);
  // The ids under a key; null when the key has none.
  const std::vector<std::string> *find(std::string_view key) const;
  const std::vector<std::pair<std::string, std::vector<std::string>>> &entries() const { return entries_; }
  size_t size() const { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, std::vector<std::string>>> entries_;
  std::unordered_map<std::string, size_t> index_;
};

// Every "(17.1)" or "(172.2, 171.6)" group's references, in order.
std::vector<std::string> labRefsIn(std::string_view text);
// The links found in the example setups' notes, the lab tables and the tasks.
LinkMap autoLinks();
// The hand table, then the automatic links.
LinkMap buildLabLinks();
// buildLabLinks, once, on first use.
const LinkMap &labLinks();

std::vector<sandbox::SandboxExample> labLinksForSub(const LinkMap &m, std::string_view key);
std::vector<sandbox::SandboxExample> labLinksForSection(const LinkMap &m, std::string_view label);
std::vector<std::string> labSectionsForExample(const LinkMap &m, std::string_view id);
inline std::vector<sandbox::SandboxExample> labLinksForSub(std::string_view key) {
  return labLinksForSub(labLinks(), key);
}
inline std::vector<sandbox::SandboxExample> labLinksForSection(std::string_view label) {
  return labLinksForSection(labLinks(), label);
}
inline std::vector<std::string> labSectionsForExample(std::string_view id) {
  return labSectionsForExample(labLinks(), id);
}

std::optional<sandbox::SandboxExample> labExample(const std::optional<std::string> &id);
// "ex=" and the id as a URI query component.
std::string labQuery(std::string_view id);
std::vector<sandbox::SandboxExample> resolve(const std::vector<std::string> &ids);
// The number after the last "."; 0 when that is not a number.
int subNo(std::string_view key);

}  // namespace practicum
