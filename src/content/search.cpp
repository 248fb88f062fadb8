#include "content/search.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "base/utf.h"
#include "content/json_read.h"
#include "content/text.h"

namespace content {

using namespace detail;

const std::vector<std::string> &stemSuffixes() {
  static const std::vector<std::string> list = {
      "ами", "ями", "ого", "его", "ому", "ему", "ыми", "ими", "ая", "яя", "ое", "ее",
      "ый",  "ий",  "ой",  "ах",  "ях",  "ам",  "ям",  "ов", "ев", "ей", "ии", "ие",
      "ые",  "ом",  "ем",  "у",   "ю",   "а",   "я",   "ы",  "и",  "е",  "о"};
  return list;
}

std::string stem(std::string_view word) {
  size_t len = base::utf16Length(word);
  if (len <= 4) return std::string(word);
  for (const auto &suf : stemSuffixes()) {
    if (word.size() < suf.size() || word.substr(word.size() - suf.size()) != suf) continue;
    // Every suffix letter is one UTF-16 unit in two bytes.
    if (len - suf.size() / 2 >= 4) return std::string(word.substr(0, word.size() - suf.size()));
  }
  return std::string(word);
}

namespace {
bool isWordLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
}
}  // namespace

std::vector<std::string_view> wordRuns(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i, count = 0, end = i;
    while (end < text.size()) {
      size_t j = end;
      if (!isWordLetter(base::nextCodePoint(text, j))) break;
      end = j;
      ++count;
    }
    if (count >= 3) out.push_back(text.substr(start, end - start));
    if (end == start) base::nextCodePoint(text, end);
    i = end;
  }
  return out;
}

struct SearchIndex::Impl {
  struct Weights {
    bool valid = true;
    std::vector<std::pair<int, int64_t>> bySection;  // manifest index of the id, weight
  };
  struct Ident {
    std::string upper;
    Weights w;
  };
  struct SectionText {
    int canon = -1;  // index of the first section with the same id
    std::string titleRu, titleEn;
    std::vector<std::string> tags, subs;
  };

  const Manifest *manifest = nullptr;
  bool hasWords = false, hasIdents = false;
  std::vector<Ident> idents;
  std::unordered_map<std::string, Weights> words;
  std::vector<SectionText> sections;

};

SearchIndex::SearchIndex() : impl_(std::make_unique<Impl>()) {}
SearchIndex::~SearchIndex() = default;

namespace {

// Streams the index into its tables without building a JSON tree: key order is kept
// and big indexes parse in linear time.
struct IndexSax {
  using Impl = SearchIndex::Impl;
  Impl &m;
  explicit IndexSax(Impl &impl) : m(impl) {}

  enum class Table { none, words, idents };
  std::vector<char> stack;  // 'o' object, 'a' array
  bool topObject = false;
  Table table = Table::none;
  std::string entryKey, sectionKey;
  bool entryOpen = false;
  Impl::Weights cur;

  bool objectsOnly(size_t n) const {
    if (stack.size() != n) return false;
    for (char c : stack)
      if (c != 'o') return false;
    return true;
  }
  void commit(Impl::Weights w) {
    if (table == Table::words)
      m.words.insert_or_assign(entryKey, std::move(w));
    else
      m.idents.push_back({toUpper(entryKey), std::move(w)});
  }
  // A value that is not an object or array, or the start of one.
  void value(bool isContainerObject, bool isInteger, int64_t v) {
    if (stack.empty()) return;  // a top level that is not an object stays !topObject
    if (objectsOnly(1)) {
      bool has = isContainerObject && table != Table::none;
      if (table == Table::words) m.hasWords = has;
      if (table == Table::idents) m.hasIdents = has;
      return;
    }
    if (objectsOnly(2) && table != Table::none && (table == Table::words ? m.hasWords : m.hasIdents)) {
      if (isContainerObject) {
        cur = Impl::Weights{};
        entryOpen = true;
      } else {
        Impl::Weights bad;
        bad.valid = false;
        commit(std::move(bad));
      }
      return;
    }
    if (objectsOnly(3) && entryOpen) {
      if (!isInteger) {
        cur.valid = false;
        cur.bySection.clear();
      } else if (cur.valid) {
        int idx = m.manifest->indexOf(sectionKey);
        if (idx >= 0) cur.bySection.emplace_back(idx, v);
      }
    }
  }

  bool null() { return value(false, false, 0), true; }
  bool boolean(bool) { return value(false, false, 0), true; }
  bool number_integer(int64_t v) { return value(false, true, v), true; }
  bool number_unsigned(uint64_t v) {
    return value(false, v <= static_cast<uint64_t>(INT64_MAX), static_cast<int64_t>(v)), true;
  }
  bool number_float(double, const std::string &) { return value(false, false, 0), true; }
  bool string(std::string &) { return value(false, false, 0), true; }
  bool binary(nlohmann::json::binary_t &) { return value(false, false, 0), true; }
  bool start_object(std::size_t) {
    if (stack.empty()) topObject = true;
    value(true, false, 0);
    stack.push_back('o');
    return true;
  }
  bool end_object() {
    stack.pop_back();
    if (objectsOnly(2) && entryOpen) {
      entryOpen = false;
      commit(std::move(cur));
    }
    return true;
  }
  bool start_array(std::size_t) {
    value(false, false, 0);
    stack.push_back('a');
    return true;
  }
  bool end_array() {
    stack.pop_back();
    return true;
  }
  bool key(std::string &k) {
    if (objectsOnly(1)) {
      table = k == "words" ? Table::words : k == "idents" ? Table::idents : Table::none;
    } else if (objectsOnly(2)) {
      entryKey = k;
    } else if (objectsOnly(3)) {
      sectionKey = k;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }
};

}  // namespace

Result<std::shared_ptr<const SearchIndex>> SearchIndex::parse(std::string_view jsonText, const Manifest &manifest) {
  std::shared_ptr<SearchIndex> idx(new SearchIndex());
  Impl &m = *idx->impl_;
  m.manifest = &manifest;
  IndexSax sax(m);
  bool ok = nlohmann::json::sax_parse(jsonText, &sax);
  if (!ok) return Error{ErrorKind::malformed, "search_index.json: not JSON"};
  if (!sax.topObject) return Error{ErrorKind::malformed, "search_index.json: expected an object"};
  m.sections.reserve(manifest.sections.size());
  for (const auto &s : manifest.sections) {
    Impl::SectionText t;
    t.canon = manifest.indexOf(s.id);
    t.titleRu = toLower(s.titleRu);
    t.titleEn = toLower(s.titleEn);
    for (const auto &tag : s.tags) t.tags.push_back(toLower(tag));
    for (const auto &sub : s.subsections) t.subs.push_back(toLower(sub.title));
    m.sections.push_back(std::move(t));
  }
  return std::shared_ptr<const SearchIndex>(std::move(idx));
}

namespace {
int64_t mulSat(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
  return r;
}
int64_t addSat(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b < 0 ? INT64_MIN : INT64_MAX;
  return r;
}
}  // namespace

Result<std::vector<SearchHit>> SearchIndex::search(std::string_view query) const {
  const Impl &m = *impl_;
  std::string_view q = trim(query);
  std::vector<SearchHit> hits;
  if (base::utf16Length(q) < 2) return hits;
  if (!m.hasWords || !m.hasIdents)
    return Error{ErrorKind::malformed, "search_index.json: \"words\" or \"idents\" missing"};

  const size_t n = m.sections.size();
  std::vector<int64_t> score(n, 0);
  std::vector<char> scored(n, 0), ident(n, 0);
  std::vector<int> order;
  auto add = [&](int idx, int64_t pts) {
    if (!scored[idx]) {
      scored[idx] = 1;
      order.push_back(idx);
    }
    score[idx] = addSat(score[idx], pts);
  };

  std::string upperQ = toUpper(q);
  if (base::utf16Length(upperQ) >= 3) {
    for (const auto &id : m.idents) {
      if (id.upper.find(upperQ) == std::string::npos) continue;
      if (!id.w.valid) return Error{ErrorKind::malformed, "search_index.json: bad identifier entry " + id.upper};
      int64_t factor = id.upper == upperQ ? kIdentExact : kIdentPartial;
      for (const auto &[idx, w] : id.w.bySection) {
        add(idx, mulSat(w, factor));
        ident[idx] = 1;
      }
    }
  }

  std::string lowerQ = toLower(q);
  for (std::string_view word : wordRuns(lowerQ)) {
    auto it = m.words.find(stem(word));
    if (it == m.words.end()) continue;
    if (!it->second.valid) return Error{ErrorKind::malformed, "search_index.json: bad word entry " + it->first};
    for (const auto &[idx, w] : it->second.bySection) add(idx, mulSat(w, kWord));
  }

  for (size_t i = 0; i < n; ++i) {
    const auto &t = m.sections[i];
    const Section &sec = m.manifest->sections[i];
    const std::string &title = englishUi && !sec.titleEn.empty() ? t.titleEn : t.titleRu;
    int64_t pts = 0;
    if (title.find(lowerQ) != std::string::npos) pts += kTitle;
    for (const auto &tag : t.tags)
      if (tag.find(lowerQ) != std::string::npos) pts += kTag;
    for (const auto &sub : t.subs)
      if (sub.find(lowerQ) != std::string::npos) pts += kSubsection;
    if (pts) add(t.canon, pts);
  }

  hits.reserve(order.size());
  for (int idx : order) hits.push_back({&m.manifest->sections[idx], score[idx], ident[idx] != 0});
  std::stable_sort(hits.begin(), hits.end(), [](const SearchHit &a, const SearchHit &b) { return a.score > b.score; });
  return hits;
}

}  // namespace content
