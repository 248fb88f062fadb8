/*
 * Builds the phrases that depend on an argument, composing both languages before s() picks one.
 */
#include "sandbox/texts/sandbox_texts.h"

#include <array>

std::string SandboxL10n::sbIrqs(int64_t n) const {
  return s("прерываний: " + std::to_string(n), "interrupts: " + std::to_string(n));
}
std::string SandboxL10n::sbMhz(int64_t mhz) const {
  // The choice is two-way: 72 gives the 72 MHz label, and any other value gives the HSI one.
  return mhz == 72 ? s("72 МГц", "72 MHz") : s("8 МГц (HSI)", "8 MHz (HSI)");
}
std::string SandboxL10n::sbSeconds(std::string_view text) const {
  return s(std::string(text) + " с", std::string(text) + " s");
}
std::string SandboxL10n::sbErrAt(int64_t line) const {
  return s("строка " + std::to_string(line), "line " + std::to_string(line));
}
std::string SandboxL10n::sbConnectedTo(std::string_view name) const {
  return s("Подключено к " + std::string(name), "Connected to " + std::string(name));
}
