#pragma once
// Search over the weighted index ("search_index.json") plus direct matches in the
// manifest's titles, tags and subsection titles; Russian words go through `stem`.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/manifest.h"
#include "content/result.h"

namespace content {

struct SearchHit {
  const Section *section = nullptr;
  int64_t score = 0;
  bool identHit = false;
};

// The 35 suffixes, tried in this order.
const std::vector<std::string> &stemSuffixes();
// Strips the first listed suffix that leaves at least 4 characters; words of 4
// characters or fewer stay whole. Expects a lower-case word.
std::string stem(std::string_view word);
// Runs of 3 or more letters "а"–"я", "ё", "a"–"z" (either case), left to right.
std::vector<std::string_view> wordRuns(std::string_view text);

// Scoring weights.
inline constexpr int64_t kIdentExact = 40;
inline constexpr int64_t kIdentPartial = 12;
inline constexpr int64_t kWord = 3;
inline constexpr int64_t kTitle = 60;
inline constexpr int64_t kTag = 25;
inline constexpr int64_t kSubsection = 35;

// The parsed index, bound to one manifest. Section ids are resolved once; entries
// are checked when a search reaches them, as the index's failure rules say.
class SearchIndex {
 public:
  // Fails only when the text is not a JSON object.
  static Result<std::shared_ptr<const SearchIndex>> parse(std::string_view json, const Manifest &manifest);

  // Hits best first; equal scores keep the order of first scoring.
  Result<std::vector<SearchHit>> search(std::string_view query) const;

  struct Impl;
  ~SearchIndex();

 private:
  SearchIndex();
  std::unique_ptr<Impl> impl_;
};

}  // namespace content
