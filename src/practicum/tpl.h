#pragma once
// Starting programs made from the catalogue's stored templates: a part cut between two
// marker texts, or the template with exact lines replaced. A marker that is missing, or
// a replacement that changes nothing, is a miss: the result says which.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace practicum {

struct TplResult {
  std::string text;
  std::optional<std::string> miss;  // what was not found
  bool ok() const { return !miss.has_value(); }
};

// The first program field of a catalogue example, its bilingual markers kept; none for
// an unknown id.
std::optional<std::string> exTpl(std::string_view id);

// From the first `from` (included) up to the first `to` after it (excluded); an empty
// `to` runs to the end. With keepFrom false the part starts after `from`.
TplResult tplCut(std::string_view text, std::string_view from, std::string_view to, bool keepFrom = true);
// Each (old, new) in turn: the first occurrence of old replaced by new.
TplResult tplReplace(std::string_view text, const std::vector<std::pair<std::string, std::string>> &edits);
// The text of a composed program; a miss is a programming error and throws.
std::string need(const TplResult &r);
// The template with one or two header lines put before its first "#include".
TplResult withHeader(std::string_view text, std::string_view header);

// The cut of a catalogue example's template.
TplResult exPart(std::string_view id, std::string_view from, std::string_view to, bool keepFrom = true);

}  // namespace practicum
