/*
 * Tests a section against the search filter and ranks texts by how often they occur. A section
 * passes only if it meets every restriction that is set.
 */
#include "ui/search/search_filter.h"

#include <algorithm>
#include <map>

#include "base/utf.h"
#include "content/manifest.h"

namespace ui::search_screen {

const SearchFilter &SearchFilter::empty() {
  // Built at the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const SearchFilter e;
  return e;
}

bool SearchFilter::passes(const content::Section &s) const {
  if (track_ && s.track != *track_) return false;
  if (part_ && s.part != *part_) return false;
  if (level_ && s.level != *level_) return false;
  if (mcu_ && std::find(s.mcu.begin(), s.mcu.end(), *mcu_) == s.mcu.end()) return false;
  return true;
}

std::vector<std::string> byFrequency(const std::vector<std::string> &texts) {
  std::map<std::string, int> counts;
  for (const std::string &t : texts) ++counts[t];
  struct Entry {
    std::u16string units;
    const std::string *text;
    int n;
  };
  std::vector<Entry> entries;
  entries.reserve(counts.size());
  // Entries point at the map's own keys, so the map must stay unchanged until the result is copied
  // out.
  for (const auto &[text, n] : counts) entries.push_back({base::toUtf16(text), &text, n});
  // UTF-8 byte order and UTF-16 unit order part ways above U+E000, so compare the units.
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    if (a.n != b.n) return a.n > b.n;
    return a.units < b.units;
  });
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const Entry &e : entries) out.push_back(*e.text);
  return out;
}

}  // namespace ui::search_screen
