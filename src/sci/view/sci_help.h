#pragma once
// The key help of the scientific calculator: twelve sections of entries with
// bilingual texts and worked examples, and the look-ups the keypad tips, the help
// sheet and the calculator use.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sci/sci_base.h"
#include "sci/sci_calc.h"
#include "sci/sci_pad.h"

enum class SciHelpKind { calc, pair, frac, dms, fact, eng, solve, base, eqn, drg, fse, conv, rand, edit };

struct SciHelpEx {
  std::string expr;    // decimal comma, ";" between arguments; empty for equations
  std::string result;  // as shown, decimal comma
  std::optional<std::string> keys;
  std::optional<std::string> keysEn;
  SciHelpKind kind = SciHelpKind::calc;
  std::vector<std::string> setup;  // lines evaluated and key actions ("STO A", "M+") before the example
  AngleMode angle = AngleMode::deg;
  AngleMode angleTo = AngleMode::deg;
  int n = 0;  // equation type; -1 for ←ENG; digit count for FSE
  SciBase base = SciBase::dec;
  int bits = 8;
  bool signed_ = false;
  SciFse fse = SciFse::float_;
  std::vector<std::string> coef;
  std::string from;
  std::string to;

  // The text on the left of an example chip, and the result on its right.
  std::string press(bool ru) const;
  std::string shownResult(bool ru) const;
};

struct SciHelpItem {
  std::vector<std::string> keys;
  std::string label;
  std::optional<std::string> labelEn;
  std::string ru;
  std::string en;
  std::vector<SciHelpEx> examples;

  // The first sentence of the text.
  std::string brief(bool ru) const;
  const std::string &heading(bool ru) const { return !ru && labelEn ? *labelEn : label; }
};

struct SciHelpSection {
  std::string ru;
  std::string en;
  bool base = false;
  std::vector<SciHelpItem> items;
};

extern const std::vector<SciHelpSection> kSciHelp;

// The entry that explains a key, or nothing.
const SciHelpItem *sciHelpFor(std::string_view key, bool baseMode);
// The sections to show for a query, in table order.
std::vector<SciHelpSection> sciHelpSearch(std::string_view query, bool ru);
// The text in the language's number notation (English: "2,5" → "2.5", ";" → ",").
std::string sciHelpLocal(std::string_view text, bool ru);
// Lower case for ASCII and Cyrillic, as the search compares.
std::string sciHelpLower(std::string_view text);
