#pragma once
#include <string>
#include <string_view>

enum class Lang { ru, en };

// The bilingual interface texts for one language. Immutable and cheap to make.
class L10n {
 public:
  explicit L10n(Lang lang = Lang::ru) : lang(lang) {}
  const Lang lang;

  bool isRu() const { return lang == Lang::ru; }
  // The chooser every text uses: the Russian text for ru, the English text otherwise.
  std::string s(std::string_view ru, std::string_view en) const { return std::string(isRu() ? ru : en); }

  std::string appTitle() const { return "Voltaria"; }
};
