#pragma once
// Text is UTF-8 everywhere; where lengths are counted or text is cut, the count is in
// UTF-16 code units (a character outside the BMP counts two).
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

size_t utf16Length(std::string_view utf8);
// The longest prefix of at most `units` UTF-16 units that ends on a code-point boundary.
std::string utf16Prefix(std::string_view utf8, size_t units);
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
// Decodes the code point at byte offset i, advancing i; invalid bytes give U+FFFD.
char32_t nextCodePoint(std::string_view utf8, size_t &i);
void appendUtf8(std::string &out, char32_t cp);
// The text on one line: "\\" for a backslash, "\n", "\r", "\t", and "\xHH" for other
// control bytes.
std::string escapeLine(std::string_view text);
// A piece of the student's text quoted in a message (a name, a directive, a line the program
// sent): on one line, each control character and each byte that is not UTF-8 shown as an
// escape ("\n", "\x1B", "\xFF", "\u0085"), cut to maxChars shown characters with "…".
inline constexpr size_t kQuoteChars = 64;
std::string quoteText(std::string_view text, size_t maxChars = kQuoteChars);
// The rule for a whole message that may quote the student's text: every span in « » or “ ”
// as quoteText gives it, and elsewhere each control character but a line break, and each
// byte that is not UTF-8, as an escape. A message of our own passes unchanged.
std::string tidyMessage(std::string_view message);
// Every Cyrillic letter of a section label, or of a text's "36л.2"-style references, in the
// Latin of the section ids ("4в" → "4v", "22ж" → "22zh"); other text unchanged.
std::string latinLabels(std::string_view text);

}  // namespace base
