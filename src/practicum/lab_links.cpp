/*
 * Builds and queries the map from course reference keys to sandbox example ids. buildLabLinks lays
 * down the hand table first, then merges what autoLinks gathers from setup notes, lab tables and
 * tasks. LinkMap keeps insertion order, so ids added early win when a lookup cuts its list to
 * three. Lookups run from a key to examples, or back from an example id to the section labels that
 * hold it.
 */
#include "practicum/lab_links.h"

#include <algorithm>
#include <charconv>

#include "practicum/lab_links_tables.h"
#include "practicum/task.h"
#include "analog/analog_bench.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/texts/analog_texts.h"
#include "sandbox/presets/mos_modes_presets.h"

namespace practicum {

LinkMap::LinkMap(std::initializer_list<std::pair<std::string, std::vector<std::string>>> rows) {
  for (const auto &[key, ids] : rows)
    for (const std::string &id : ids) add(key, id);
}

// index_ stores positions in entries_, which stay right while the vector grows because entries are
// only appended. An id repeated under a key is dropped, so its first place counts.
void LinkMap::add(const std::string &key, const std::string &id) {
  auto it = index_.find(key);
  if (it == index_.end()) {
    it = index_.emplace(key, entries_.size()).first;
    entries_.emplace_back(key, std::vector<std::string>{});
  }
  auto &ids = entries_[it->second].second;
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

const std::vector<std::string> *LinkMap::find(std::string_view key) const {
  auto it = index_.find(std::string(key));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// One lower-case Cyrillic letter а…я (ё excluded) at i: its byte length, else 0.
size_t cyrLetter(std::string_view t, size_t i) {
  if (i + 1 >= t.size()) return 0;
  const auto a = static_cast<unsigned char>(t[i]), b = static_cast<unsigned char>(t[i + 1]);
  // In UTF-8 а…п are D0 B0…D0 BF and р…я are D1 80…D1 8F; ё is D1 91 and falls outside.
  if (a == 0xD0 && b >= 0xB0 && b <= 0xBF) return 2;
  if (a == 0xD1 && b >= 0x80 && b <= 0x8F) return 2;
  return 0;
}

// A reference "N[л].M" at i: its end, or npos.
size_t refAt(std::string_view t, size_t i) {
  // At most three digits are taken: in "1234.5" the 4 then stands where the dot must be, and there
  // is no reference.
  size_t d = 0;
  while (i + d < t.size() && digit(t[i + d]) && d < 3) ++d;
  if (d == 0) return std::string_view::npos;
  i += d;
  i += cyrLetter(t, i);
  if (i >= t.size() || t[i] != '.') return std::string_view::npos;
  ++i;
  d = 0;
  while (i + d < t.size() && digit(t[i + d]) && d < 2) ++d;
  if (d == 0) return std::string_view::npos;
  return i + d;
}

}  // namespace

std::vector<std::string> labRefsIn(std::string_view t) {
  std::vector<std::string> out;
  size_t i = 0;
  while ((i = t.find('(', i)) != std::string_view::npos) {
    // References collect here first, because a bracket counts only as a whole: "(17.1, see)" gives
    // nothing, not 17.1.
    std::vector<std::string> group;
    size_t p = i + 1;
    bool ok = false;
    while (true) {
      const size_t e = refAt(t, p);
      if (e == std::string_view::npos) break;
      group.emplace_back(t.substr(p, e - p));
      if (e < t.size() && t[e] == ')') {
        ok = true;
        p = e + 1;
        break;
      }
      // At the end of the text e equals the size, which compare accepts: it sees an empty piece
      // and the group ends unclosed.
      if (t.compare(e, 2, ", ") != 0) break;
      p = e + 2;
    }
    if (ok) {
      out.insert(out.end(), group.begin(), group.end());
      i = p;
    } else {
      // Only the failed bracket itself is skipped, so the inner group of "(see (17.1))" is still
      // found.
      ++i;
    }
  }
  return out;
}

LinkMap autoLinks() {
  LinkMap m;
  const sandbox::ScopePresetMap &scope = sandbox::scopePresets();
  const sandbox::MosPresetMap &mos = sandbox::mosModesSetups();
  const auto &opAmp = sandbox::analogSetups();
  const SandboxAnalogL10n anTexts(Lang::ru);
  for (const sandbox::SandboxExample &e : sandbox::catalogue()) {
    // The Russian notes of the example's scope and MOSFET presets, and the op-amp bench's
    // description of the mode the example's setup picks (read off a fresh bench: setting
    // the mode solves no circuit).
    std::vector<std::string> texts;
    if (auto it = scope.find(e.id); it != scope.end()) texts.push_back(it->second.ru);
    if (auto it = mos.find(e.id); it != mos.end()) texts.push_back(it->second.noteRu);
    if (auto it = opAmp.find(e.id); it != opAmp.end()) {
      sandbox::SignalGen gen;
      sandbox::AnalogBench bench(gen);
      it->second(bench);
      texts.push_back(anTexts.anModeAbout(bench.mode));
    }
    for (const std::string &text : texts)
      for (const std::string &key : labRefsIn(text)) m.add(key, e.id);
  }
  // These tables run from example id to reference keys, so key and value swap places in add.
  for (const auto *table : {&lab3Rows(), &lab457Rows(), &lab6Rows()})
    for (const Row &r : *table)
      for (const std::string &key : r.values) m.add(key, r.key);
  for (const PracticumTask &t : practicumTasks())
    if (t.exampleId && !t.section.empty()) m.add(t.section, *t.exampleId);
  return m;
}

LinkMap buildLabLinks() {
  LinkMap m;
  for (const Row &r : sectionRows())
    for (const std::string &id : r.values) m.add(r.key, id);
  // An id the hand table already gave keeps its place; new ones go behind it.
  const LinkMap more = autoLinks();
  for (const auto &[key, ids] : more.entries())
    for (const std::string &id : ids) m.add(key, id);
  return m;
}

const LinkMap &labLinks() {
  static const LinkMap links = buildLabLinks();
  return links;
}

// Ids that findExample doesn't know are skipped, so the result can be shorter than the list.
std::vector<sandbox::SandboxExample> resolve(const std::vector<std::string> &ids) {
  std::vector<sandbox::SandboxExample> out;
  for (const std::string &id : ids)
    if (const sandbox::SandboxExample *e = sandbox::findExample(id)) out.push_back(*e);
  return out;
}

namespace {

std::vector<sandbox::SandboxExample> firstThree(const std::vector<std::string> &ids) {
  // The cut comes before the lookup: an unknown id among the first three uses up a place and no
  // fourth id replaces it.
  return resolve(std::vector<std::string>(ids.begin(), ids.begin() + std::min<std::ptrdiff_t>(3, ids.size())));
}

}  // namespace

// "18.11" gives 11; "36е" has no dot, is read whole, and gives 0 because the parse stops at the
// letter.
int subNo(std::string_view key) {
  const size_t dot = key.rfind('.');
  const std::string_view tail = dot == std::string_view::npos ? key : key.substr(dot + 1);
  int n = 0;
  auto [p, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), n);
  return ec == std::errc() && p == tail.data() + tail.size() && !tail.empty() ? n : 0;
}

std::vector<sandbox::SandboxExample> labLinksForSub(const LinkMap &m, std::string_view key) {
  const auto *ids = m.find(key);
  return ids ? firstThree(*ids) : std::vector<sandbox::SandboxExample>{};
}

// The section's own ids come first, then those of its direct subsections; repeats are dropped
// before the cut to three.
std::vector<sandbox::SandboxExample> labLinksForSection(const LinkMap &m, std::string_view label) {
  std::vector<std::string> ids;
  auto addAll = [&ids](const std::vector<std::string> &list) {
    for (const std::string &id : list)
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  if (const auto *own = m.find(label)) addAll(*own);
  std::vector<const std::pair<std::string, std::vector<std::string>> *> subs;
  for (const auto &e : m.entries()) {
    const std::string &key = e.first;
    // The dot right after the label keeps "1" from taking "13.5", and the ban on a further dot
    // leaves deeper levels out.
    if (key.size() > label.size() + 1 && key.compare(0, label.size(), label) == 0 && key[label.size()] == '.' &&
        key.find('.', label.size() + 1) == std::string::npos)
      subs.push_back(&e);
  }
  // Sorting by number puts 13.5 before 13.10, which text order would reverse.
  std::stable_sort(subs.begin(), subs.end(), [](const auto *a, const auto *b) { return subNo(a->first) < subNo(b->first); });
  for (const auto *e : subs) addAll(e->second);
  return firstThree(ids);
}

std::vector<std::string> labSectionsForExample(const LinkMap &m, std::string_view id) {
  std::vector<std::string> out;
  for (const auto &[key, ids] : m.entries()) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
    // Without a dot find gives npos and the whole key is the label; "17.2" and "17.4" both give
    // "17", listed once.
    std::string label = key.substr(0, key.find('.'));
    if (std::find(out.begin(), out.end(), label) == out.end()) out.push_back(std::move(label));
  }
  return out;
}

std::optional<sandbox::SandboxExample> labExample(const std::optional<std::string> &id) {
  if (!id) return std::nullopt;
  if (const sandbox::SandboxExample *e = sandbox::findExample(*id)) return *e;
  return std::nullopt;
}

std::string labQuery(std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "ex=";
  for (char ch : id) {
    // The unsigned byte keeps c >> 4 within 0…15 for UTF-8 bytes above 127; each such byte is
    // escaped on its own.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace practicum
