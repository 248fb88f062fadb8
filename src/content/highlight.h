#pragma once
// The C highlighter: a text cut into spans, each with an optional style taken from
// one of the two nine-colour palettes. Shared by code blocks and the sandbox editor.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace content {

struct CodePalette {
  uint32_t text, keyword, type, comment, string, number, preprocessor, macro, call;  // ARGB

  static const CodePalette light;
  static const CodePalette dark;
};

enum class CodeRole { comment, string, preprocessor, number, keyword, type, macro, call };

struct CodeStyle {
  CodeRole role;
  uint32_t color;
  bool italic = false;  // comments
  int weight = 400;     // keywords are 600
  bool operator==(const CodeStyle &) const = default;
};

struct CodeSpan {
  size_t offset = 0;  // byte offset into the text
  std::string text;
  std::optional<CodeStyle> style;  // none: the palette's text colour
};

// Spans that spell the whole text in order.
std::vector<CodeSpan> highlightC(std::string_view code, const CodePalette &palette);

// The style a role gets under a palette.
CodeStyle codeStyle(CodeRole role, const CodePalette &palette);

// The fenced-code rule of the markdown renderer's "code" element: a class that
// starts with "language-" or text that ends in a line feed is a code block; gives
// (code without one final line feed, language) or none for inline code.
struct CodeBlockSource {
  std::string code;
  std::string language;
};
std::optional<CodeBlockSource> codeBlockOf(std::string_view classAttr, std::string_view text);

}  // namespace content
