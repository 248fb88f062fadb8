#pragma once
// Reading an answer box.
#include <optional>
#include <string_view>

namespace practicum {

// "1 200,5" → 1200.5, "−5" (U+2212) → -5; hex boxes take "0x4F", "4fh" and "4F". No value
// for empty or unreadable text.
std::optional<double> prParse(std::string_view text, bool hex);
// True when the box holds nothing but blanks.
bool prBlank(std::string_view text);

}  // namespace practicum
