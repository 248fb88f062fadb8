#pragma once
// Reading an answer box.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace practicum {

// "1 200,5" → 1200.5, "−5" (U+2212) → -5, "+5", "≈ 5", "1,200.5" and "1.200,5" (a group
// separator before the decimal one); hex boxes take "0x4F", "4fh", "4F", "$4F", "0b01001111"
// and the Cyrillic letters that look like hex ones ("4А"), and a character in quotes as its code
// ("'Y'" is 0x59, as a decoder shows a byte in text). No value for empty or unreadable text.
std::optional<double> prParse(std::string_view text, bool hex);
// True when the box holds nothing but blanks.
bool prBlank(std::string_view text);
// A box read as a number: prParse's forms. A unit typed after the number is never read or
// converted, since the box's unit is shown beside it: unit holds what followed the number, and
// ownKind tells the box's own unit or a multiple of it ("700 Hz", "0,7 кГц" in a box of Hz) from
// one of another kind ("V" in a box of Hz, any unit in a box without one). The value is then none.
struct BoxValue {
  std::optional<double> value;
  std::string unit;
  bool ownKind = false;
};
BoxValue prParseBox(std::string_view text, bool hex, std::string_view unitRu, std::string_view unitEn);

// ---- Numbers in a program's output
// A decimal number as programs print it: an optional sign ("-", "+", U+2212), digits with an
// optional point or decimal comma ("24,99"), an optional exponent; at is where it starts in the
// text, len its length. Any format: "700", "700.0", "7.00e2", "0700" all read as 700.
struct OutNum {
  double v = 0;
  size_t at = 0, len = 0;
};
// Every number of a line in order. Digits glued to a word's letters ("CH1", "x2") are part of
// the word, hexadecimal words ("0x1F") no number; a comma between digits is a decimal comma
// unless a further comma follows within the same run of digits and commas ("1,2,3" is three).
std::vector<OutNum> numbersIn(std::string_view line);
// The value labelled `label` wherever it stands in the line: the first place the label stands
// as a word of its own (letters in their case: "t" may be a time where "T" is a temperature),
// then blanks, "=", ":" or "~", then a
// number in any format. None when the label is missing or no number follows it.
std::optional<double> labelled(std::string_view line, std::string_view label);
// The same number with where it stands, for quoting it as printed.
std::optional<OutNum> labelledNum(std::string_view line, std::string_view label);
// The same through each of several labels ("f", "freq", "частота"), the first that reads.
std::optional<double> labelled(std::string_view line, std::initializer_list<std::string_view> labels);
// The value that comes before `unit` ("700.0 Hz", "30 %", "12,5см"), with only blanks between
// them; the first such. None when none does.
std::optional<double> beforeUnit(std::string_view line, std::string_view unit);
// The lines of a text, line ends cut off; the unfinished last one left out unless `partial`.
std::vector<std::string> textLines(std::string_view text, bool partial = false);
// What a verdict says was looked for when no line reads: «f = …» / “f = …”.
std::string lookedFor(std::string_view label, bool ru);

}  // namespace practicum
