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

  Weights readWeights(const Json &entry) const {
    Weights w;
    if (!entry.is_object()) {
      w.valid = false;
      return w;
    }
    for (auto it = entry.begin(); it != entry.end(); ++it) {
      const Json &v = it.value();
      int64_t weight;
      if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
        weight = static_cast<int64_t>(v.get<uint64_t>());
      } else if (v.is_number_integer() && !v.is_number_unsigned()) {
        weight = v.get<int64_t>();
      } else {
        w.valid = false;
        w.bySection.clear();
        return w;
      }
      int idx = manifest->indexOf(it.key());
      if (idx >= 0) w.bySection.emplace_back(idx, weight);
    }
    return w;
  }
};

SearchIndex::SearchIndex() : impl_(std::make_unique<Impl>()) {}
SearchIndex::~SearchIndex() = default;

Result<std::shared_ptr<const SearchIndex>> SearchIndex::parse(std::string_view jsonText, const Manifest &manifest) {
  auto parsed = parseJson(jsonText, "search_index.json");
  if (!parsed) return parsed.error();
  const Json &root = *parsed;
  if (!root.is_object()) return Error{ErrorKind::malformed, "search_index.json: expected an object"};
  std::shared_ptr<SearchIndex> idx(new SearchIndex());
  Impl &m = *idx->impl_;
  m.manifest = &manifest;
  auto words = root.find("words");
  if (words != root.end() && words->is_object()) {
    m.hasWords = true;
    m.words.reserve(words->size());
    for (auto it = words->begin(); it != words->end(); ++it) m.words.emplace(it.key(), m.readWeights(it.value()));
  }
  auto idents = root.find("idents");
  if (idents != root.end() && idents->is_object()) {
    m.hasIdents = true;
    m.idents.reserve(idents->size());
    for (auto it = idents->begin(); it != idents->end(); ++it)
      m.idents.push_back({toUpper(it.key()), m.readWeights(it.value())});
  }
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
