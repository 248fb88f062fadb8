#include "content/highlight.h"

#include <gtest/gtest.h>

using namespace content;

namespace {
// "text:role" per span, "-" for unstyled; white space spans left out.
std::vector<std::string> roles(std::string_view code) {
  static const char *names[] = {"comment", "string", "pre", "number", "keyword", "type", "macro", "call"};
  std::vector<std::string> out;
  std::string joined;
  for (const auto &s : highlightC(code, CodePalette::light)) {
    joined += s.text;
    EXPECT_EQ(code.substr(s.offset, s.text.size()), s.text);
    if (s.text.find_first_not_of(" \t\n") == std::string::npos) continue;
    out.push_back(s.text + ":" + (s.style ? names[static_cast<int>(s.style->role)] : "-"));
  }
  EXPECT_EQ(joined, code);  // the spans spell the whole text
  return out;
}
using V = std::vector<std::string>;
}  // namespace

TEST(HighlightC, Cases) {
  struct Case {
    const char *code;
    V want;
  } cases[] = {
      {"int main(void) {", {"int:type", "main:call", "(:-", "void:type", ") {:-"}},
      {"GPIOA->ODR |= (1 << 5); // LED", {"GPIOA:macro", "->:-", "ODR:macro", " |= (:-", "1:number", " << :-", "5:number", "); :-", "// LED:comment"}},
      {"uint32_t x = 0x40021000UL;", {"uint32_t:type", "x:-", " = :-", "0x40021000UL:number", ";:-"}},
      {"#include <stdio.h>", {"#include:pre", "<stdio.h>:string"}},
      {"HAL_Delay (100)", {"HAL_Delay:call", " (:-", "100:number", "):-"}},
      {"RCC_TypeDef A( sizeof(int)", {"RCC_TypeDef:type", "A:call", "( :-", "sizeof:keyword", "(:-", "int:type", "):-"}},
      {"f\n(", {"f:-", "\n(:-"}},
      {"s = \"a // b\";", {"s:-", " = :-", "\"a // b\":string", ";:-"}},
      {"/* open\nint", {"/* :-", "open:-", "int:type"}},
      {"  #define LED_PIN 13", {"  #define:pre", "LED_PIN:macro", "13:number"}},
      {"x = 1.5f + 'c';", {"x:-", " = :-", "1.5f:number", " + :-", "'c':string", ";:-"}},
  };
  for (auto &c : cases) EXPECT_EQ(roles(c.code), c.want) << c.code;
}

TEST(HighlightC, StylesFollowThePalette) {
  auto spans = highlightC("while", CodePalette::dark);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].style, (CodeStyle{CodeRole::keyword, 0xFFCF8E6D, false, 600}));
  auto c = highlightC("// x", CodePalette::light);
  EXPECT_EQ(c[0].style, (CodeStyle{CodeRole::comment, 0xFF8C8C8C, true, 400}));
  EXPECT_TRUE(highlightC("", CodePalette::light).empty());
}

TEST(CodeBlock, FenceOrInline) {
  auto b = codeBlockOf("language-c", "int x;\n");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->code, "int x;");
  EXPECT_EQ(b->language, "c");
  auto plain = codeBlockOf("", "x\n");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->language, "");
  EXPECT_FALSE(codeBlockOf("", "inline"));
}
