#pragma once
// The block layer under the section page: a body split into blocks, the table of
// contents, heading parts, plain text for the find bar, and bare-address links.
// Every function is pure.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace content {

enum class BlockKind { plain, heading, footnote, rule, warning };

struct MdBlock {
  std::string text;  // lines joined by "\n"; never starts or ends with a blank line
  BlockKind kind = BlockKind::plain;
  bool operator==(const MdBlock &) const = default;
};

struct TocEntry {
  int blockIndex = 0;
  std::string number;  // "3.2", "A.1", or ""
  std::string title;   // plain text
  bool operator==(const TocEntry &) const = default;
};

std::vector<MdBlock> splitBlocks(std::string_view body);
std::vector<TocEntry> tocEntries(const std::vector<MdBlock> &blocks);
// (number, title) of a heading block's text; the title keeps its inline markdown.
std::pair<std::string, std::string> headingParts(std::string_view headingText);
std::string plainMd(std::string_view md);
std::string unsub(std::string_view text);
std::string unquote(std::string_view text);
// The find-bar normalisation: trimmed, lower case, "ё" as "е".
std::string findNormalize(std::string_view text);
// Indices of the texts holding the normalised query; none for a query under 2 units.
std::vector<int> findBlocks(const std::vector<std::string> &searchTexts, std::string_view query);
// Bare "www.…/path", "github.com/…" and "gitlab.com/…" addresses become links.
std::string linkifyBare(std::string_view md);

// The pieces of the patterns above, for callers that test single lines.
bool isFenceLine(std::string_view line);   // ^\s*(```|~~~)
bool isListItem(std::string_view line);    // ^([-*+]|\d+[.)])\s
// Group 1 of ^##\s+(.+)$, or false.
bool matchH2(std::string_view line, std::string *text = nullptr);

}  // namespace content
