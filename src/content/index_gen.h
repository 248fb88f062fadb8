#pragma once
// Builds "search_index.json" from the manifest and the section bodies. Deterministic:
// keys in byte order, section ids in manifest order, the same bytes on every run.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/manifest.h"

namespace content {

// Weights per occurrence.
inline constexpr int kIndexTitle = 5;    // a word of the section title (either language)
inline constexpr int kIndexHeading = 3;  // a word of a heading or subsection title
inline constexpr int kIndexBody = 1;     // a word of the body text
inline constexpr int kIndexCode = 1;     // an identifier in fenced code or in prose
inline constexpr int kIndexSpan = 2;     // an identifier in an inline code span

// Gives a section's body in "ru" or "en", or none when that file does not exist.
using BodySource = std::function<std::optional<std::string>(const Section &, std::string_view lang)>;

std::string buildSearchIndex(const Manifest &manifest, const BodySource &bodyOf);

// The identifiers of a piece of C code: names of 3 or more characters that are not
// keywords or type words and hold a capital, a digit or "_", or are called.
std::vector<std::string> codeIdentifiers(std::string_view code);

}  // namespace content
