#pragma once
// The hint table ("hints.json") and the linking of code spans to hint pop-overs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/result.h"

namespace content {

struct Hint {
  std::string key;
  std::optional<std::string> en, tr, d, w, p;  // missing stays missing
  // The English interface's description, note and code line ("d_en", "w_en", "p_en"); the
  // code line falls back to `p` where its comment needs no translation.
  std::optional<std::string> dEn, wEn, pEn;
  std::vector<std::string> g, s;               // section labels

  // g in order, then the labels of s not yet listed, without repeats.
  std::vector<std::string> sections() const;

  // One entry of the table; a field of the wrong type fails.
  static Result<Hint> fromJson(std::string key, const nlohmann::ordered_json &entry);
};

// The code span text trimmed, without a final "()".
std::string hintKey(std::string_view spanText);

// Known inline code spans become "[text](hint:key)" links; fenced code is untouched.
std::string linkHints(std::string_view markdown, const std::function<bool(std::string_view)> &known);

// "%XX" for every byte but letters, digits and - _ . ! ~ * ' ( ).
std::string encodeUriComponent(std::string_view s);
// The reverse; a broken escape stays as written.
std::string decodeUriComponent(std::string_view s);

}  // namespace content
