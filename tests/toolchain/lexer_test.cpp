/*
 * Runs source text through the line tokenizer, the comment stripper and the preprocessor, and
 * compares token text, values, signedness and line numbers with exact expectations. Helpers at the
 * top either join tokens into one string or catch the SandboxError and return it, so a test can
 * check its English and Russian messages and its line. Preprocessor tests go through pp, which
 * builds a new Preprocessor on the device macros for every call. The last tests check the device
 * macro table itself, first as stored text and then expanded.
 */
#include <gtest/gtest.h>

#include "toolchain/lexer.h"
#include "toolchain/stm32.h"

using namespace sandbox;

namespace {

std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Joins tokens with single spaces, which makes token boundaries visible: "a<<=b" reads back as "a
// <<= b". The eof token is dropped so that expectations need not mention it.
std::string texts(const std::vector<Token> &toks) {
  std::string s;
  for (const Token &t : toks) {
    if (t.kind == TK::eof) continue;
    if (!s.empty()) s += ' ';
    s += t.text;
  }
  return s;
}

// The line number passed in is fixed at 3, which is why callers expect e.line to be 3. If nothing
// is thrown, the failure is recorded without stopping and a blank error is returned, so the
// caller's comparisons still run.
SandboxError lexError(std::string_view line) {
  try {
    tokenizeLine(line, 3);
  } catch (const SandboxError &e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << line;
  return SandboxError(0, "", "");
}

std::vector<Token> pp(std::string_view src) {
  Preprocessor p(stm32Macros());
  return p.run(src);
}

// Like lexError, but for whole sources: line numbers count from 1 at the start of src.
SandboxError ppError(std::string_view src) {
  try {
    pp(src);
  } catch (const SandboxError &e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << src;
  return SandboxError(0, "", "");
}

}  // namespace

TEST(Lexer, TokensOfALine) {
  // The token keeps its spelling, "0x1Fu", beside the decoded value 31, and the u suffix shows up
  // only in isUnsigned.
  auto t = tokenizeLine("x=0x1Fu;", 4);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].kind, TK::ident);
  EXPECT_EQ(t[1].text, "=");
  EXPECT_EQ(t[2].kind, TK::number);
  EXPECT_EQ(t[2].value, 31);
  EXPECT_TRUE(t[2].isUnsigned);
  EXPECT_EQ(t[2].text, "0x1Fu");
  EXPECT_EQ(t[3].line, 4);
  // tokenizeLine adds no eof token of its own; that comes from the preprocessor, which returns one
  // even for empty source.
  EXPECT_TRUE(tokenizeLine(" \t\v\f\r ", 1).empty());
  // The longest operator wins: <<= must not split into << and =, nor ... into single dots.
  EXPECT_EQ(texts(tokenizeLine("a<<=b p->x a ## b ...", 1)), "a <<= b p -> x a ## b ...");
}

// A constant without a suffix is signed up to 2147483647 and unsigned from 2147483648 on, for
// decimal as well as hex. A leading 0 means octal, so 010 is 8 and 08 is an error. In 0x3e2 the e
// is a digit (3 * 256 + 14 * 16 + 2 = 994), while decimal 3e2 is refused as floating point.
TEST(Lexer, Numbers) {
  struct Case {
    const char *text;
    int64_t value;
    bool isUnsigned;
  } cases[] = {{"4294967295", 4294967295LL, true}, {"2147483648", 2147483648LL, true},
               {"2147483647", 2147483647, false},  {"010", 8, false},
               {"0", 0, false},                    {"00", 0, false},
               {"0b101", 5, false},                {"10ul", 10, true},
               {"10LU", 10, true},                 {"0x3e2", 994, false},
               {"0xFFFFFFFF", 4294967295LL, true}};
  for (const Case &c : cases) {
    Token t = lexer::number(c.text, 1);
    EXPECT_EQ(t.value, c.value) << c.text;
    EXPECT_EQ(t.isUnsigned, c.isUnsigned) << c.text;
  }
  struct Bad {
    const char *text, *en;
  } bad[] = {{"4294967296", "Number 4294967296 does not fit in 32 bits"},
             {"0x1000000000000000000000", "Number 0x1000000000000000000000 does not fit in 32 bits"},
             {"08", "Bad number “08”"},
             {"0x", "Bad number “0x”"},
             {"1E5", "Bad number “1E5”"},
             {"1.5", "Floating-point numbers (“1.5”) are not supported — integers only"},
             {"3e2", "Floating-point numbers (“3e2”) are not supported — integers only"},
             {"1.0f", "Floating-point numbers (“1.0f”) are not supported — integers only"}};
  // These go through tokenizeLine rather than lexer::number, which also shows that a malformed
  // spelling such as 1.0f is taken as one piece.
  for (const Bad &b : bad) EXPECT_EQ(lexError(b.text).en, b.en) << b.text;
  EXPECT_EQ(lexError("08").ru, "Неверное число «08»");
  // A very long number is echoed cut to its first 32 characters, in both languages; one of
  // 64 characters is still shown whole.
  const std::string digits32 = "12345678901234567890123456789012";
  // The lengths lie on both sides of the limit: digits32 plus 40 digits plus "x" is 73 characters
  // and is cut, while 64 sevens are not.
  struct Long {
    std::string text, en, ru;
  } longs[] = {
      {std::string(100000, '9'), "Number " + std::string(32, '9') + "… does not fit in 32 bits",
       "Число " + std::string(32, '9') + "… не помещается в 32 бита"},
      {digits32 + std::string(40, '0') + "x", "Bad number “" + digits32 + "…”", "Неверное число «" + digits32 + "…»"},
      {digits32 + std::string(40, '1') + ".5", "Floating-point numbers (“" + digits32 + "…”) are not supported — integers only",
       "Дробные числа («" + digits32 + "…») в лаборатории не поддерживаются — только целые"},
      {std::string(64, '7'), "Number " + std::string(64, '7') + " does not fit in 32 bits",
       "Число " + std::string(64, '7') + " не помещается в 32 бита"},
  };
  for (const Long &l : longs) {
    const SandboxError e = lexError(l.text);
    // Failures print only the length, since the text itself can be 100,000 characters long.
    EXPECT_EQ(e.en, l.en) << l.text.size();
    EXPECT_EQ(e.ru, l.ru) << l.text.size();
  }
  EXPECT_EQ(lexError("08").line, 3);
}

// The odd cases are fixed behaviour: \x1FF stays 511 instead of being cut to a byte, an unknown
// escape gives the character itself (\q is 113), 'ab' takes the first character, and \x without
// digits is 0. 'Я' gives 0x2F, the low byte of its code point U+042F, not a byte of its UTF-8 form
// D0 AF.
TEST(Lexer, CharacterConstants) {
  struct Case {
    const char *text;
    int64_t value;
  } cases[] = {{"'\\n'", 10}, {"'\\x41'", 65}, {"'\\x1FF'", 511}, {"'\\q'", 113}, {"'ab'", 97},
               {"'\\''", 39}, {"'\\\\'", 92},  {"'\\xZZ'", 0},   {"'Я'", 0x2F}, {"'\\\"'", 34}};
  for (const Case &c : cases) {
    auto t = tokenizeLine(c.text, 1);
    ASSERT_EQ(t.size(), 1u) << c.text;
    EXPECT_EQ(t[0].kind, TK::number);
    EXPECT_EQ(t[0].value, c.value) << c.text;
    EXPECT_EQ(t[0].text, c.text);
  }
  EXPECT_EQ(lexError("x = '';").en, "Empty character constant");
  EXPECT_EQ(lexError("x = 'a").en, "Unterminated character constant");
  // A \x escape is bounded to 32 bits instead of overflowing.
  EXPECT_EQ(lexError("'\\x123456789'").en, "Number '\\x123456789' does not fit in 32 bits");
}

TEST(Lexer, StringLiterals) {
  auto t = tokenizeLine("\"A\\x4g\" \"привет\" \"\\012\" \"q\\\"\\\\\"", 1);
  ASSERT_EQ(t.size(), 4u);
  // \x4g stops at the first character that is not a hex digit, giving 4 and then 'g' (103). The
  // bytes hold no terminating zero.
  EXPECT_EQ(t[0].bytes, (std::vector<uint8_t>{65, 4, 103}));
  // Six Cyrillic letters of two UTF-8 bytes each.
  EXPECT_EQ(t[1].bytes.size(), 12u);
  // Octal escapes are not read: \0 is a complete escape and the 1 and 2 after it are ordinary
  // characters.
  EXPECT_EQ(t[2].bytes, (std::vector<uint8_t>{0, '1', '2'}));
  EXPECT_EQ(t[3].bytes, (std::vector<uint8_t>{'q', 34, 92}));
  EXPECT_EQ(t[0].text, "\"A\\x4g\"");
  EXPECT_EQ(lexError("s = \"abc").en, "Unterminated string — missing closing quote");
  // The final backslash has no character to escape, and the string must still be reported as
  // unterminated.
  EXPECT_EQ(lexError("s = \"abc\\").en, "Unterminated string — missing closing quote");
  EXPECT_EQ(lexError("a $ b").en, "Unexpected character “$”");
  EXPECT_EQ(lexError("a ж b").ru, "Непонятный символ «ж»");
}

TEST(Lexer, CommentStripping) {
  // A comment becomes one space; without it a and b would merge into one identifier.
  EXPECT_EQ(stripComments("a/*x*/b"), "a b");
  // Newlines inside a block comment survive, so the code after it keeps its line number.
  EXPECT_EQ(stripComments("a/*1\n2\n3*/b"), "a\n\n b");
  EXPECT_EQ(stripComments("s = \"//no\"; // yes"), "s = \"//no\"; ");
  EXPECT_EQ(stripComments("c = '/*'; /* x */"), "c = '/*';  ");
  // An unclosed quote ends with its line; otherwise it would hide the comment on the next line
  // from the stripper.
  EXPECT_EQ(stripComments("x = 'a;\ny; // c\n"), "x = 'a;\ny; \n");
  EXPECT_EQ(stripComments("a /* never closed\nb"), "a \n ");
}

TEST(Preprocessor, LinesAndSplicing) {
  auto e = pp("");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, TK::eof);
  EXPECT_EQ(e[0].line, 1);
  EXPECT_EQ(pp("\n").back().line, 2);
  auto t = pp("int a = \\\n 5;\nx");
  EXPECT_EQ(texts(t), "int a = 5 ; x");
  EXPECT_EQ(t[3].line, 1);
  EXPECT_EQ(t[5].line, 3);
}

TEST(Preprocessor, Conditionals) {
  // In a block left out, #elif, an open quote and $ raise no error, but the nested #ifdef is still
  // counted; otherwise its #endif would close the outer block.
  EXPECT_EQ(texts(pp("#if 0\n#elif\n'x $\n#ifdef A\n#endif\n#endif\nok")), "ok");
  EXPECT_EQ(texts(pp("#if 5\na\n#endif\n#if -1\nb\n#endif\n#if 0x0\nc\n#else\nd\n#endif")), "a b d");
  // #undef is expected to have no effect on a device macro: GPIO_PIN_5 still counts as defined
  // afterwards.
  EXPECT_EQ(texts(pp("#ifdef GPIO_PIN_5\nyes\n#endif\n#undef GPIO_PIN_5\n#ifdef GPIO_PIN_5\nstill\n#endif")),
            "yes still");
  EXPECT_EQ(texts(pp("#ifndef X\n#define X 1\n#endif\nX")), "1");
  EXPECT_EQ(texts(pp("#include \"main.h\"\n#pragma once\n#\n#Foo\nz")), "z");
  // The operand of a nested #if is checked even inside a block left out, unlike the #elif above.
  EXPECT_EQ(ppError("#if 0\n#if X\n#endif\n#endif").en, "#if understands only 0 or 1");
  EXPECT_EQ(ppError("#if X\n#endif").line, 1);
  EXPECT_EQ(ppError("#ifdef A\nint x;\n").en, "Missing #endif");
  EXPECT_EQ(ppError("#ifdef A\nint x;\n").line, 3);
  EXPECT_EQ(ppError("#else").en, "#else without #if");
  EXPECT_EQ(ppError("#endif").en, "#endif without #if");
  EXPECT_EQ(ppError("\n#elif 1").en, "Directive #elif is not supported");
  EXPECT_EQ(ppError("\n#elif 1").ru, "Директива #elif в лаборатории не поддерживается");
  EXPECT_EQ(ppError("#define").en, "#define needs a name");
  EXPECT_EQ(ppError("#define 1X 2").en, "#define needs a name");
  // A NUL byte inside a directive is named, wherever it stands; in a block left out it is
  // passed over like the rest of the line.
  using namespace std::string_literals;
  struct Nul {
    // std::string with the s suffix keeps the embedded NUL; a plain C string would end there and
    // the test would miss the case.
    std::string src, en, ru;
  } nuls[] = {
      {"#inc\0lude <stm32f1xx.h>\n"s, "The directive #inc holds a NUL byte (\\x00) — remove it",
       "В директиве #inc стоит нулевой байт (\\x00) — удалите его"},
      {"int x;\n#define N 1\0\n"s, "The directive #define N 1 holds a NUL byte (\\x00) — remove it",
       "В директиве #define N 1 стоит нулевой байт (\\x00) — удалите его"},
      {"# \0\n"s, "The directive # holds a NUL byte (\\x00) — remove it", "В директиве # стоит нулевой байт (\\x00) — удалите его"},
      // The directive is quoted on one line, its control bytes and broken UTF-8 as escapes,
      // and cut to a line's worth.
      {"#define X \xff\xfe \x1b[2J abc\0\n"s, "The directive #define X \\xFF\\xFE \\x1B[2J abc holds a NUL byte (\\x00) — remove it",
       "В директиве #define X \\xFF\\xFE \\x1B[2J abc стоит нулевой байт (\\x00) — удалите его"},
      {"#define M " + repeat("1 ", 50'000) + "\0\n"s,
       "The directive #define M " + repeat("1 ", 27) + "1… holds a NUL byte (\\x00) — remove it",
       "В директиве #define M " + repeat("1 ", 27) + "1… стоит нулевой байт (\\x00) — удалите его"},
      {"#define T a\tb\xd0z\0\n"s, "The directive #define T a\\tb\\xD0z holds a NUL byte (\\x00) — remove it",
       "В директиве #define T a\\tb\\xD0z стоит нулевой байт (\\x00) — удалите его"},
  };
  for (const Nul &n : nuls) {
    const SandboxError e = ppError(n.src);
    EXPECT_EQ(e.en, n.en);
    EXPECT_EQ(e.ru, n.ru);
  }
  EXPECT_EQ(ppError("int x;\n#define N 1\0\n"s).line, 2);
  EXPECT_EQ(texts(pp("#if 0\n#inc\0lude\n#endif\nok"s)), "ok");
}

TEST(Preprocessor, Macros) {
  EXPECT_EQ(texts(pp("#define SQ(x) ((x)*(x))\nSQ(a+1)")), "( ( a + 1 ) * ( a + 1 ) )");
  EXPECT_EQ(texts(pp("#define SQ(x) ((x)*(x))\nSQ")), "SQ");
  EXPECT_EQ(texts(pp("#define F() 7\nF()")), "7");
  // The empty parameter between the commas is dropped, so G takes two arguments.
  EXPECT_EQ(texts(pp("#define G(a,,b) a b\nG(1,2)")), "1 2");
  // A becomes B and B becomes A, where expansion stops because A is already being replaced.
  EXPECT_EQ(texts(pp("#define A B\n#define B A\nA")), "A");
  EXPECT_EQ(texts(pp("#define O (1)\n#define N O+O\nN")), "( 1 ) + ( 1 )");
  EXPECT_EQ(texts(pp("#define F(x) f(x)\nF(F(1))")), "f ( f ( 1 ) )");
  // A program may redefine a device macro, although #undef does not remove one.
  EXPECT_EQ(texts(pp("#define GPIO_PIN_5 9\nGPIO_PIN_5")), "9");
  EXPECT_EQ(texts(pp("#define X (a, b)\nX")), "( a , b )");
  auto t = pp("\n\n#define L 1 +\nL 2");
  // Tokens from a macro carry the line where it is used, 4, not the line of its definition, 3.
  EXPECT_EQ(t[0].line, 4);
  EXPECT_EQ(ppError("#define SQ(x) x\nSQ(1,2)").en, "Macro SQ expects 1 argument(s), got 2");
  EXPECT_EQ(ppError("#define SQ(x) x\nSQ(1,2)").ru, "Макрос SQ ждёт аргументов: 1, передано: 2");
  EXPECT_EQ(ppError("#define F() 7\nF(x)").en, "Macro F expects 0 argument(s), got 1");
  EXPECT_EQ(ppError("#define SQ(x) x\nSQ(1").en, "Macro SQ: unclosed parenthesis");
  // The body is tokenized at the definition, so the bad number is reported although Z is never
  // used.
  EXPECT_EQ(ppError("#define Z 1.5\n").line, 1);
}

TEST(Preprocessor, RunawayExpansionIsBounded) {
  // Each level doubles the output: 2^40 tokens unless the size bound stops it.
  std::string src;
  for (int i = 0; i < 40; ++i) src += "#define M" + std::to_string(i + 1) + " M" + std::to_string(i) + " M" + std::to_string(i) + "\n";
  src += "#define M0 x\nM40\n";
  SandboxError e = ppError(src);
  EXPECT_EQ(e.en, "Macro expansion is too deep or too long");
  EXPECT_EQ(e.line, 42);
}

TEST(Preprocessor, DeepAndNestedExpansionIsBounded) {
  std::string chain;
  // Each name is replaced by a single other name, so the output never grows; here it is the depth
  // of the chain that must be limited.
  for (int i = 0; i < 500; ++i) chain += "#define C" + std::to_string(i) + " C" + std::to_string(i + 1) + "\n";
  chain += "C0\n";
  EXPECT_EQ(ppError(chain).en, "Macro expansion is too deep or too long");
}

TEST(Preprocessor, OverlongProgramIsBounded) {
  std::string huge;
  // At 7 bytes a line this is only 490,000 bytes, but 280,000 tokens, so the number of tokens is
  // limited as well as the length.
  for (int i = 0; i < 70000; ++i) huge += "x = 1;\n";
  EXPECT_EQ(ppError(huge).en, "The program is too long for the lab");
}

TEST(Preprocessor, LengthIsCheckedBeforeTokenising) {
  // Each source ends at its line with the length text, without tokenising the rest
  // (a 10 MB line once took 1.5 GB before the check).
  const std::string manyLines = [] {
    std::string s;
    for (int i = 0; i < 300000; ++i) s += "int v = 1;\n";  // 3.3 MB, 11 bytes a line
    return s;
  }();
  struct Case {
    // Names the case in failure messages, where the source would print megabytes.
    const char *what;
    std::string src;
    int line;
  } cases[] = {
      {"10 MB on one line", std::string(10'000'000, 'x'), 1},
      {"10 MB of tokens on one line", "int a;\n" + [] {
         // The expected line for the short-line source is 181,819: 181,818 lines of 11 bytes make
         // 1,999,998, so the 2,000,000-byte limit falls in the next one. By then about 909,000
         // tokens have gone by, so the byte length has to be checked before the tokens.
         std::string s;
         for (int i = 0; i < 2'500'000; ++i) s += "a+a ";
         return s;
       }(), 2},
      {"3 MB of short lines", manyLines, 2'000'000 / 11 + 1},
      {"300,000 tokens on one line", "\n\n" + [] {
         std::string s;
         for (int i = 0; i < 150000; ++i) s += "a+";
         return s;
       }(), 3},
      {"a macro of 300,000 tokens", "#define BIG " + [] {
         std::string s;
         for (int i = 0; i < 150000; ++i) s += "1+";
         return s;
       }(), 1},
  };
  for (const Case &c : cases) {
    const SandboxError e = ppError(c.src);
    EXPECT_EQ(e.en, "The program is too long for the lab") << c.what;
    EXPECT_EQ(e.ru, "Программа слишком длинная для лаборатории") << c.what;
    EXPECT_EQ(e.line, c.line) << c.what;
  }
}

TEST(Lexer, ByteOrderMarkAndInvalidBytes) {
  // A leading byte-order mark is skipped and lines keep their numbers.
  EXPECT_EQ(texts(pp("\xEF\xBB\xBFint x;\ny = 2;")), "int x ; y = 2 ;");
  EXPECT_EQ(ppError("\xEF\xBB\xBF\nint $;").line, 2);
  // Only a leading one: elsewhere it is a character the lexer does not know.
  EXPECT_EQ(ppError("int x;\xEF\xBB\xBF").en, "Unexpected character “\xEF\xBB\xBF”");
  // A byte that starts no well-formed UTF-8 character is written as \xHH.
  struct Case {
    std::string line;
    // The form expected inside the message. For a malformed sequence only its first byte is named,
    // so C0 80 is reported as \xC0.
    const char *ch;
  } cases[] = {
      {"x = \xFF;", "\\xFF"},         // never in UTF-8
      {"x = \xD0;", "\\xD0"},         // a sequence cut short
      {"x = \x80;", "\\x80"},         // a lone continuation byte
      {"x = \xC0\x80;", "\\xC0"},     // an overlong zero
      {"x = \xED\xA0\x80;", "\\xED"}, // an encoded surrogate
      {"x = \xF4\x90\x80\x80;", "\\xF4"},  // beyond U+10FFFF
      {"x = \xC2\xA7;", "\xC2\xA7"},  // § is copied as it is
      {"x = \xE2\x82\xAC;", "\xE2\x82\xAC"},
      {"x = $;", "$"},
  };
  for (const Case &c : cases) {
    const SandboxError e = lexError(c.line);
    EXPECT_EQ(e.en, std::string("Unexpected character “") + c.ch + "”") << c.ch;
    EXPECT_EQ(e.ru, std::string("Непонятный символ «") + c.ch + "»") << c.ch;
    EXPECT_EQ(e.line, 3);
  }
}

TEST(Preprocessor, NestedMacroCallsAreBounded) {
  // Each F multiplies its argument by 16 (2 * 2 * 4) through F2 and F3, so F(F(1)) already gives
  // 256 tokens. The growth comes from nested arguments here, not from a chain of definitions.
  EXPECT_EQ(ppError("#define F(x) F2(x x)\n#define F2(x) F3(x x)\n#define F3(x) x x x x\n"
                    "F(F(F(F(F(F(F(F(F(F(F(1)))))))))))")
                .en,
            "Macro expansion is too deep or too long");
}

TEST(DeviceMacros, TableValues) {
  const MacroTable &m = stm32Macros();
  // The exact sizes here and below are pinned, so adding or removing a device macro means updating
  // them.
  EXPECT_EQ(m.size(), 1323u);
  EXPECT_EQ(stm32::macroNames().size(), m.size());  // no name twice
  struct Case {
    const char *name, *text;
  } cases[] = {
      {"GPIO_PIN_13", "((uint16_t)0x2000)"},         {"GPIO_CRH_MODE13", "((uint32_t)0x00300000)"},
      {"GPIO_CRL_CNF7_0", "((uint32_t)0x40000000)"},  {"GPIO_BSRR_BR13", "((uint32_t)0x20000000)"},
      {"RCC_APB2ENR_IOPCEN", "((uint32_t)0x00000010)"}, {"RCC_APB1ENR_TIM2EN", "((uint32_t)0x00000001)"},
      {"RCC_APB1ENR_CAN1EN", "((uint32_t)0x02000000)"}, {"TIM2_IRQn", "28"},
      {"USART1_IRQn", "37"},                          {"HAL_MAX_DELAY", "0xFFFFFFFFU"},
      {"__IO", "volatile"},                           {"GPIO_MODE_AF_INPUT", "GPIO_MODE_INPUT"},
      {"CAN_FMR_FINIT", "((uint8_t)0x01)"},           {"CAN_FA1R_FACT13", "((uint16_t)0x2000)"},
      {"CAN_TI2R_STID", "((uint32_t)0xFFE00000)"},    {"GPIO_PIN_All", "((uint16_t)0xFFFF)"},
      {"ADC_SMPR2_SMP0", "((uint32_t)0x00000007)"},   {"ADC_SMPR1_SMP17", "((uint32_t)0x00E00000)"},
      {"ADC_SMPR1_SMP10_2", "((uint32_t)0x00000004)"}, {"ADC_SQR3_SQ1", "((uint32_t)0x0000001F)"},
      {"ADC_SQR2_SQ7_4", "((uint32_t)0x00000010)"},   {"ADC_SQR1_SQ16", "((uint32_t)0x000F8000)"},
      {"DMA_ISR_TCIF7", "((uint32_t)0x02000000)"},    {"DMA1_Channel7_BASE", "(AHBPERIPH_BASE + 0x0080)"},
      {"DMA_CCR7_MINC", "((uint16_t)0x0080)"},        {"ADC_SR_EOC", "((uint8_t)0x02)"},
      {"I2C_TRISE_TRISE", "((uint8_t)0x3F)"},         {"I2C_SR2_PEC", "((uint16_t)0xFF00)"},
      {"TIM_CCER_CC4P", "((uint16_t)0x2000)"},        {"TIM_CCMR2_IC4F", "((uint16_t)0xF000)"},
      {"TIM_CCMR1_OC2M", "((uint16_t)0x7000)"},       {"TIM_CCMR2_CC3S", "((uint16_t)0x0003)"},
  };
  for (const Case &c : cases) {
    auto it = m.find(c.name);
    ASSERT_NE(it, m.end()) << c.name;
    // Compares the stored replacement text, not its value: casts, leading zeros and references to
    // other macros must match character for character.
    EXPECT_EQ(it->second, c.text) << c.name;
  }
  // Both names must stay absent from the table, so a program using them sees them as undefined
  // macros.
  EXPECT_EQ(m.count("TIM_CCER_CC4NE"), 0u);
  EXPECT_EQ(m.count("EXTI0_IRQn"), 0u);
  EXPECT_EQ(lab3Macros().size(), 505u);
  EXPECT_EQ(lab4Macros().size(), 165u);
  EXPECT_EQ(stm32::hex(0x2A, 4), "0x002A");
}

TEST(DeviceMacros, ExpandThroughTheParser) {
  EXPECT_EQ(texts(pp("GPIO_SPEED_FREQ_LOW")), "( ( ( uint32_t ) 0x00000002 ) )");
  auto t = pp("USART1_BASE");
  // The bases are expanded one inside the other: 0x40000000 + 0x10000 + 0x3800 = 0x40013800.
  EXPECT_EQ(texts(t), "( ( ( ( uint32_t ) 0x40000000 ) + 0x10000 ) + 0x3800 )");
  EXPECT_EQ(t[0].line, 1);
  auto d = pp("HAL_MAX_DELAY GPIO_MODE_AF_INPUT");
  EXPECT_EQ(d[0].value, 4294967295LL);
  EXPECT_TRUE(d[0].isUnsigned);
  // GPIO_MODE_AF_INPUT reaches its number through GPIO_MODE_INPUT, and the unsigned flag has to
  // survive both steps.
  EXPECT_EQ(d[1].value, 0);
  EXPECT_TRUE(d[1].isUnsigned);
}
