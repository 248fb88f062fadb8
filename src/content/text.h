#pragma once
// Small text helpers with the semantics the content rules are written in:
// ECMAScript white space, Unicode case mapping for Latin, Greek and Cyrillic.
#include <string>
#include <string_view>

namespace content {

// ECMAScript \s: space, tab, line ends, NBSP, U+1680, U+2000–U+200A, U+2028/9,
// U+202F, U+205F, U+3000, U+FEFF, and the other ASCII controls \v \f.
bool isJsSpace(char32_t c);
// ECMAScript line terminators: \n, \r, U+2028, U+2029.
bool isLineTerminator(char32_t c);
inline bool isWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool isDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }

// White space (isJsSpace) removed from both ends, or from the start only.
std::string_view trim(std::string_view s);
std::string_view trimLeft(std::string_view s);

char32_t toLowerCp(char32_t c);
char32_t toUpperCp(char32_t c);
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);

void replaceAll(std::string &s, std::string_view from, std::string_view to);

}  // namespace content
