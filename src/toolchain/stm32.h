#pragma once
// The built-in macro table that stands in for the device header and the HAL's constants.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "toolchain/lexer.h"

namespace sandbox {

// Name → replacement text, in the order the table is built.
using MacroList = std::vector<std::pair<std::string, std::string>>;

// The whole table (about 1,320 entries); built once on first use, read only afterwards.
const MacroTable &stm32Macros();

// Registers of the I2C, ADC and DMA labs, and of the timer lab.
const MacroList &lab3Macros();
const MacroList &lab4Macros();

namespace stm32 {
// "0x" + upper-case hexadecimal padded to `digits`.
std::string hex(uint64_t value, int digits);
MacroList buildMacros();
// The table's names in build order (for "did you mean" lookups).
const std::vector<std::string> &macroNames();
}  // namespace stm32

namespace header_macros_lab3 {
std::string u8(uint32_t v);
std::string u16(uint32_t v);
std::string u32(uint32_t v);
MacroList build();
}  // namespace header_macros_lab3

namespace header_macros_lab4 {
std::string u16(uint32_t v);
MacroList build();
}  // namespace header_macros_lab4

}  // namespace sandbox
