#pragma once
// Lexer and preprocessor of the sandbox's C dialect.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "toolchain/program.h"

namespace sandbox {

enum class TK { ident, number, string, punct, eof };

struct Token {
  TK kind = TK::eof;
  std::string text;   // exact source text ("" for the end token)
  int line = 0;
  int64_t value = 0;  // number and character constants
  bool isUnsigned = false;
  std::vector<uint8_t> bytes;  // string literals: UTF-8 after escapes, no terminating 0
};

// Removes comments; every line feed inside a comment survives, so line numbers hold.
std::string stripComments(std::string_view text);
// Tokens of one (spliced) line, each carrying `line`. More than maxTokens tokens end in
// "The program is too long for the lab" before any more are made.
std::vector<Token> tokenizeLine(std::string_view text, int line, size_t maxTokens = SIZE_MAX);

namespace lexer {
// Index of the closing quote of the character constant opening at `open`, or the
// length of the text when the line has none.
size_t charEnd(std::string_view text, size_t open);
int64_t charValue(std::string_view body, int line);
Token number(std::string_view written, int line);
struct StringLit {
  std::vector<uint8_t> bytes;
  size_t end;  // index just after the closing quote
};
StringLit string(std::string_view text, size_t open, int line);
void utf8(std::vector<uint8_t> &out, uint32_t codePoint);
}  // namespace lexer

struct Macro {
  std::optional<std::vector<std::string>> params;  // absent: object-like
  std::vector<Token> body;
};

using MacroTable = std::unordered_map<std::string, std::string>;

class Preprocessor {
public:
  explicit Preprocessor(const MacroTable &builtins);

  std::vector<Token> run(std::string_view text);
  std::vector<Token> expand(const std::vector<Token> &tokens, int line,
                            const std::vector<std::string> &hidden = {});
  bool isDefined(const std::string &name) const;

  // Untrusted input: expansion depth and work are bounded. The budget counts every
  // token produced and every macro replaced; real programs stay far below it.
  static constexpr int kMaxExpansionDepth = 200;
  static constexpr size_t kMaxTokens = 200'000;
  // A longer source is refused before it is read at all (the longest example is a few
  // kilobytes; 200,000 tokens of real code take well under this).
  static constexpr size_t kMaxSourceBytes = 2'000'000;

private:
  // The conditional stack; `falses` counts its false entries, so that whether a line is
  // active is known without walking the stack.
  struct CondStack {
    std::vector<bool> v;
    size_t falses = 0;
    void push(bool b) {
      v.push_back(b);
      falses += !b;
    }
    void pop() {
      falses -= !v.back();
      v.pop_back();
    }
    void flip() {
      falses += v.back() ? 1 : -1;
      v.back() = !v.back();
    }
    bool active() const { return falses == 0; }
  };
  void directive(std::string_view text, int line, CondStack &stack, bool active);
  void define(std::string_view args, int line);
  const Macro *lookup(const std::string &name);
  void expandInto(const std::vector<Token> &tokens, size_t from, size_t to, int line,
                  std::vector<std::string> &hidden, std::vector<Token> &out, int depth);
  void push(std::vector<Token> &out, const Token &t, int line, int depth);

  const MacroTable &builtins;
  std::unordered_map<std::string, Macro> macros;
  std::unordered_map<std::string, Macro> cache;
  size_t produced = 0;
};

}  // namespace sandbox
