#pragma once
// The textbook form of a calculator line as plain data: a tree of inline pieces
// (runs, fractions, powers, subscripts, roots, ∫/Σ/Π limits) that a painter draws.
// Nothing here evaluates; malformed text is laid out as far as it goes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Relative sizes of the pieces, as factors of the base font size.
namespace sci_nat {
constexpr double kFracSize = 0.8;     // numerator and denominator
constexpr double kSmallSize = 0.62;   // exponents, subscripts, root index, limits
constexpr double kSmallestSize = 8;   // px: an exponent's own exponent stays legible
constexpr int kSmallWeight = 500;
constexpr double kSupRaise = 0.42;    // exponent moved up by this · size
constexpr double kSubDrop = 0.22;     // subscript moved down
constexpr double kRootIndexLift = 0.55;
constexpr double kLimitSymbol = 1.25;  // ∫ Σ Π symbol size
constexpr double kBar = 1.3;           // fraction bar and root overline width
constexpr double kDefaultSize = 16;
}  // namespace sci_nat

struct NatPiece {
  enum class Kind {
    run,     // text in the base style
    frac,    // a over b, at kFracSize
    sup,     // a raised, small
    sub,     // a lowered, small
    root,    // optional index b (small), √, radicand a under an overline
    limits,  // column: upper b (small), symbol text (large), lower a (small)
  };
  Kind kind = Kind::run;
  std::string text;           // run text, root sign or limits symbol
  std::vector<NatPiece> a;    // numerator, raised/lowered text, radicand, lower limit
  std::vector<NatPiece> b;    // denominator, root index, upper limit
  bool hasIndex = false;      // root: index present

  // A compact text form for tests and debugging: runs as themselves, and
  // frac{a|b}, sup{a}, sub{a}, root{b|a} / root{a}, lim{sym|lower|upper}.
  static std::string dump(const std::vector<NatPiece> &pieces);
};

namespace sci_nat {

// True when the line gains from the textbook form. comma: the Russian notation,
// where "," is a decimal point and only ";" separates arguments.
bool needsNatural(std::string_view text, bool comma);

// The whole line as pieces.
std::vector<NatPiece> build(std::string_view text, bool comma);

// Top-level arguments of the inner text of a call: ";" separates always, ","
// only outside the Russian notation, as the engine reads them.
std::vector<std::u16string> split(std::u16string_view inner, bool comma);
// The index of the ")" that closes the "(" at i, or -1.
int match(std::u16string_view text, int i);
// The index after the postfix marks at i that the engine binds to the operand before them
// ("!", "%", "²", "³", "⁻¹"), or i.
int postfixEnd(std::u16string_view text, int i);
// The index just after the exponent that starts at i (after a "^"), its postfix marks included.
int exponentEnd(std::u16string_view text, int i);

// The input field's styled text: one piece per character of the text.
struct InputRun {
  enum class Style { plain, caret, raised };  // caret: the faint "^" on the baseline
  std::string text;
  Style style = Style::plain;
};
std::vector<InputRun> inputRuns(std::string_view text);
constexpr double kInputRaisedSize = 0.62;
constexpr double kInputRaise = 0.4;
constexpr double kInputCaretAlpha = 0.35;

}  // namespace sci_nat

bool sciNeedsNatural(std::string_view text, bool comma);
