/*
 * Pins down what the C compiler emits and what it refuses, by comparing instruction listings,
 * program tables and error texts with exact expected values. A source goes through compileC; one
 * helper turns a function of the resulting Program into text, another wraps bare statements in a
 * main first, and a third catches the thrown SandboxError and returns it for inspection. Most
 * cases sit in tables walked by one loop that prints the source on a mismatch. The listings
 * contain absolute addresses, slot numbers and line numbers, so a change in instruction layout or
 * start-up code shifts many expectations at once. The last tests check the type rules and the
 * opcode, builtin and interrupt tables directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "toolchain/ast.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

// The instructions of one function as "OP a b; OP; …", without addresses.
std::string body(const Program &p, const std::string &name) {
  // A missing name comes back as text instead of a crash, so the failed comparison shows which
  // function was absent.
  auto it = std::find_if(p.funcs.begin(), p.funcs.end(), [&](const FuncInfo &f) { return f.name == name; });
  if (it == p.funcs.end()) return "no function " + name;
  // The end is worked out as the nearest higher start address among the functions, or the end of
  // the code for the last one. In the first test below main starts at 5 and <init> at 15, so
  // main's listing covers words 5 to 14.
  size_t end = p.code.size();
  for (const FuncInfo &f : p.funcs)
    if (f.addr > it->addr && static_cast<size_t>(f.addr) < end) end = f.addr;
  std::string s;
  // Opcodes and operands share one array, so the walk has to begin on an opcode and step by 1 plus
  // the operand count. BUILTIN 6 3 takes three words; treating the 6 as an opcode would garble the
  // rest.
  for (size_t pc = it->addr; pc < end;) {
    const OpInfo *info = opInfo(p.code[pc]);
    if (!s.empty()) s += "; ";
    s += info->name;
    for (int k = 1; k <= info->operands; ++k) s += " " + std::to_string(p.code[pc + k]);
    pc += 1 + info->operands;
  }
  return s;
}

std::string mainOf(const std::string &stmts, const std::string &globals = "") {
  return body(compileC(globals + "\nint main(void) {\n" + stmts + "\n}"), "main");
}

SandboxError compileError(const std::string &src) {
  try {
    compileC(src);
  } catch (const SandboxError &e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << src;
  return SandboxError(0, "", "");
}

}  // namespace

TEST(Compiler, StartupAndMain) {
  Program p = compileC("int main(void){ return 0; }");
  EXPECT_EQ(p.code, (std::vector<int64_t>{46, 1, 46, 0, 51, 49, 1, 1, 0, 22, 0, 47, 1, 0, 47, 1, 0, 47}));
  ASSERT_EQ(p.funcs.size(), 2u);
  // CALL operands are indices into funcs, not addresses. <init> comes after the user's functions,
  // so with main alone it is number 1.
  EXPECT_EQ(p.funcs[0].name, "main");
  EXPECT_EQ(p.funcs[1].name, "<init>");
  EXPECT_EQ(p.funcs[1].addr, 15);
  const std::vector<std::string> dump = disassemble(p);
  EXPECT_EQ(dump.front(), "0: CALL 1");
  EXPECT_EQ(dump.back(), "17: RET");
}

// Jump operands are absolute addresses, and main starts at 5. For c ? 1 : 2 the words are LINE at
// 5, LDG at 7, JZ at 9, PUSH 1 at 11, JMP at 13 and PUSH 2 at 15. JZ 15 therefore reaches the
// second arm and JMP 17 the POP after it. With 2u a single CONV 1 stands at 17, where both arms
// meet, so either result becomes unsigned.
TEST(Compiler, CodeShapes) {
  // CONV operands name the target type: 0 int32_t, 1 uint32_t, 2 char, 3 uint8_t, 5 uint16_t.
  // Arithmetic carries 0 for signed and 1 for unsigned, so uint8_t x + x is ADD 0 with no
  // narrowing: 200 + 200 stays 400. CONV2 converts both operands, so -1 < 1u compares 4294967295
  // with 1 and is false.
  struct Case {
    // Stores leave their value on the stack, hence the POP after each expression statement and the
    // chained x = y = 3. Postfix ++ uses this to rebuild the old value by subtracting 1 from the
    // stored one. For a uint16_t at 65535, 65536 is narrowed to 0 and stored, then 0 - 1 is
    // narrowed back to 65535. Compound assignment uses DUP on the index or register address so
    // that it is evaluated once.
    const char *globals, *stmts, *code;
  } cases[] = {
      {"uint8_t x = 300;", "", "PUSH 0; RET"},
      {"uint32_t x, y;", "x = y;", "LINE 3; LDG 1; CONV 1; STG 0; POP; PUSH 0; RET"},
      {"uint8_t buf[4];", "buf[2] += 5;", "LINE 3; PUSH 2; DUP; LDEG 0 0; PUSH 5; ADD 0; CONV 3; STEG 0 0; POP; PUSH 0; RET"},
      {"uint8_t *p;", "p[1] = 7;", "LINE 3; LDG 0; PUSH 1; PADD; PUSH 7; CONV 3; STP; POP; PUSH 0; RET"},
      {"", "GPIOA->ODR ^= 1;", "LINE 3; PUSH 1073809408; DUP; RDREG 12; PUSH 1; CONV 1; XOR 1; CONV 1; WRREG 12; POP; PUSH 0; RET"},
      {"", "HAL_GPIO_WritePin(GPIOC, GPIO_PIN_13, 1);", "LINE 3; PUSH 1073811456; PUSH 8192; CONV 5; CONV 1; PUSH 1; CONV 1; BUILTIN 6 3; POP; PUSH 0; RET"},
      {"int8_t a = -1; uint32_t b = 1;", "a < b;", "LINE 3; LDG 0; LDG 1; CONV2 1; LT; POP; PUSH 0; RET"},
      {"uint8_t x = 200;", "x + x;", "LINE 3; LDG 0; LDG 0; ADD 0; POP; PUSH 0; RET"},
      {"uint16_t u;", "u++;", "LINE 3; LDG 0; PUSH 1; ADD 0; CONV 5; STG 0; PUSH 1; SUB 0; CONV 5; POP; PUSH 0; RET"},
      {"int c;", "c ? 1 : 2u;", "LINE 3; LDG 0; JZ 15; PUSH 1; JMP 17; PUSH 2; CONV 1; POP; PUSH 0; RET"},
      {"int c;", "c ? 1 : 2;", "LINE 3; LDG 0; JZ 15; PUSH 1; JMP 17; PUSH 2; POP; PUSH 0; RET"},
      {"uint8_t buf[8];", "(uint32_t)buf;", "LINE 3; LDG 0; MKPTR; POP; PUSH 0; RET"},
      {"uint16_t buf[10];", "sizeof(buf) + sizeof(\"abc\");", "LINE 3; PUSH 20; PUSH 4; ADD 1; POP; PUSH 0; RET"},
      {"int x, y;", "x = y = 3;", "LINE 3; PUSH 3; CONV 0; STG 1; CONV 0; STG 0; POP; PUSH 0; RET"},
      {"", "while (1);", "LINE 3; IDLE; PUSH 0; RET"},
      {"", "for (;;) {}", "LINE 3; IDLE; PUSH 0; RET"},
      {"", "while (1) { __NOP(); }", "LINE 3; LINE 3; BUILTIN 16 0; POP; JMP 5; PUSH 0; RET"},
      {"int x;", "do { x++; } while (x < 10);", "LINE 3; LDG 0; PUSH 1; ADD 0; CONV 0; STG 0; PUSH 1; SUB 0; CONV 0; POP; LINE 3; LDG 0; PUSH 10; LT; JNZ 5; PUSH 0; RET"},
      {"", "NVIC->ISER[1] = 1;", "LINE 3; PUSH 3758153984; PUSH 1; PUSH 4; MUL 1; ADD 1; PUSH 1; CONV 1; WRREG 0; POP; PUSH 0; RET"},
      {"int k;", "CAN1->sTxMailBox[k].TIR = 0;", "LINE 3; PUSH 1073767424; LDG 0; PUSH 16; MUL 1; ADD 1; PUSH 0; CONV 1; WRREG 384; POP; PUSH 0; RET"},
      {"", "((GPIO_TypeDef *)0x40010800)->ODR;", "LINE 3; PUSH 1073809408; RDREG 12; POP; PUSH 0; RET"},
      {"GPIO_TypeDef *p = GPIOB;", "p->ODR;", "LINE 3; LDG 0; RDREG 12; POP; PUSH 0; RET"},
      {"", "&ADC1->DR;", "LINE 3; PUSH 1073816576; PUSH 76; ADD 1; POP; PUSH 0; RET"},
      {"", "USART1->DR = 'A';", "LINE 3; PUSH 1073821696; PUSH 65; CONV 5; WRREG 4; POP; PUSH 0; RET"},
      {"const char *s;", "s = \"ab\"; s = \"ab\"; s = 0;", "LINE 3; PUSH 65536; STG 0; POP; LINE 3; PUSH 65536; STG 0; POP; LINE 3; PUSH 0; STG 0; POP; PUSH 0; RET"},
      {"uint8_t *p; uint8_t *q;", "p - q; p + 2; p++;", "LINE 3; LDG 0; LDG 1; PSUB; POP; LINE 3; LDG 0; PUSH 2; PADD; POP; LINE 3; LDG 0; PUSH 1; PADD; STG 0; PUSH -1; PADD; POP; PUSH 0; RET"},
      {"int x;", "switch (x) { case 1: x = 2; case -1: break; default: ; }", "LINE 3; LDG 0; STL 0; POP; LDL 0; PUSH 1; EQ; JNZ 28; LDL 0; PUSH -1; EQ; JNZ 37; JMP 41; LINE 3; PUSH 2; CONV 0; STG 0; POP; LINE 3; JMP 43; LINE 3; PUSH 0; RET"},
      {"uint32_t x;", "switch (x) { case -1: ; }", "LINE 3; LDG 0; STL 0; POP; LDL 0; PUSH 4294967295; EQ; JNZ 21; JMP 23; LINE 3; PUSH 0; RET"},
      {"uint8_t x;", "switch (x) { case 256: ; }", "LINE 3; LDG 0; STL 0; POP; LDL 0; PUSH 256; EQ; JNZ 21; JMP 23; LINE 3; PUSH 0; RET"},
  };
  // A switch saves its value in a local slot, emits all comparisons first and then the bodies in
  // source order, which gives fall-through. In the three-label row case 1 goes to 28, case -1 to
  // 37 and default to 41, while break jumps to 43. Labels are converted to the promoted type of
  // the value: -1 against uint32_t becomes 4294967295, but 256 against uint8_t stays 256 and can
  // never match.
  for (const Case &c : cases) EXPECT_EQ(mainOf(c.stmts, c.globals), c.code) << c.globals << " | " << c.stmts;
}

// One source exercises each kind of initialiser, because they share the slot numbering, the name
// table and the <init> function checked below.
TEST(Compiler, InitialisersAndProgramTables) {
  Program p = compileC("uint8_t x = 300;\nuint8_t buf[4] = {1, 2};\nchar s[5] = \"hello\";\n"
                       "GPIO_InitTypeDef g = {.Pin = GPIO_PIN_5, .Mode = GPIO_MODE_OUTPUT_PP};\n"
                       "void TIM2_IRQHandler(void) {}\nint f(void) { static int n = 4; return n++; }\n"
                       "int main(void) { return \"ab\"[0] + \"ab\"[1] + \"cd\"[0]; }");
  // Initialisers become ordinary stores, run before main. 300 passes CONV 3 and is stored as 44.
  // ALLOCG takes a slot and an element count; buf gets two stores for its two listed values.
  // "hello" exactly fills s[5], so no terminator is stored, as C allows. In g, Pin is field 0 and
  // Mode field 1. The static n of f is set here as slot 4, once, and not on each call of f.
  EXPECT_EQ(body(p, "<init>"),
            "PUSH 300; CONV 3; STG 0; POP; ALLOCG 1 4; PUSH 0; PUSH 1; CONV 3; STEG 1 0; POP; PUSH 1; PUSH 2; CONV 3; "
            "STEG 1 0; POP; ALLOCG 2 5; PUSH 0; PUSH 104; CONV 2; STEG 2 1; POP; PUSH 1; PUSH 101; CONV 2; STEG 2 1; "
            "POP; PUSH 2; PUSH 108; CONV 2; STEG 2 1; POP; PUSH 3; PUSH 108; CONV 2; STEG 2 1; POP; PUSH 4; PUSH 111; "
            "CONV 2; STEG 2 1; POP; ALLOCG 3 4; PUSH 32; CONV 5; CONV 1; STFG 3 0; POP; PUSH 1; CONV 1; STFG 3 1; POP; "
            "PUSH 4; CONV 0; STG 4; POP; PUSH 0; RET");
  // Five slots but four names below: the static local takes a global slot without being listed,
  // which is why globalSlot("n") gives -1 at the end.
  EXPECT_EQ(p.globalCount, 5);
  EXPECT_EQ(p.globalSlots, (std::vector<std::pair<std::string, int>>{{"x", 0}, {"buf", 1}, {"s", 2}, {"g", 3}}));
  // The second operand of STEG indexes this list: STEG 1 0 refers to "buf" and STEG 2 1 to "s".
  EXPECT_EQ(p.names, (std::vector<std::string>{"buf", "s"}));
  // Equal literals share one array: "ab" is used twice and stored once, next to "cd". "hello" is
  // absent because it was expanded into stores. The stored arrays do carry the terminating 0.
  ASSERT_EQ(p.roArrays.size(), 2u);
  EXPECT_EQ(p.roArrays[0], (std::vector<int64_t>{'a', 'b', 0}));
  // Maps an interrupt number to a function index: TIM2 is 28, and its handler is the first
  // function in the source.
  EXPECT_EQ(p.irqHandlers, (std::map<int, int>{{28, 0}}));
  EXPECT_EQ(p.handlerOf(28), 0);
  EXPECT_EQ(p.funcs.back().name, "<init>");
  // Function 1 is f; its static variable takes up no local slot.
  EXPECT_EQ(p.funcs[1].locals, 0);
  EXPECT_EQ(p.globalSlot("buf"), 1);
  EXPECT_EQ(p.globalSlot("n"), -1);
}

TEST(Compiler, FunctionsAndBuiltins) {
  // A prototype alone does not hide the builtin: the call still compiles to BUILTIN 0 1, meaning
  // id 0 with one argument. The POP after it shows that even a void call leaves a value on the
  // stack.
  Program p = compileC("void HAL_Delay(uint32_t ms);\nint main(void) { HAL_Delay(5); }");
  EXPECT_EQ(body(p, "main"), "LINE 2; PUSH 5; CONV 1; BUILTIN 0 1; POP; PUSH 0; RET");
  // Once the program supplies a body, the same call goes to that function, even though the body
  // comes after the call. So the choice cannot be made until the whole source is known.
  Program q = compileC("void HAL_Delay(uint32_t ms);\nint main(void) { HAL_Delay(5); }\nvoid HAL_Delay(uint32_t ms) {}");
  EXPECT_EQ(body(q, "main"), "LINE 2; PUSH 5; CONV 1; CALL 0; POP; PUSH 0; RET");
  Program r = compileC("int add(int a, uint8_t b) { int s = a + b; return s; }\nint main(void) { return add(1, 300); }");
  EXPECT_EQ(r.funcs[0].params, 2);
  // Parameters count as locals: a, b and s make three.
  EXPECT_EQ(r.funcs[0].locals, 3);
  // Arguments are converted to the parameter types at the call site, so 300 reaches the uint8_t
  // parameter as 44 and add returns 45. The returned value is converted to main's return type in
  // turn.
  EXPECT_EQ(body(r, "main"), "LINE 2; PUSH 1; CONV 0; PUSH 300; CONV 3; CALL 0; CONV 0; RET; PUSH 0; RET");
  Program s = compileC("int main(void) { uint32_t t = HAL_GetTick(); switch (t) { case 1: break; } }");
  // One slot for t and one hidden slot that holds the switch value during the comparisons.
  EXPECT_EQ(s.funcs[0].locals, 2);
}

TEST(Compiler, Errors) {
  struct Case {
    // Keep one mistake per program: compilation ends at the first error thrown, so a second one
    // would go unseen.
    const char *src;
    int line;
    // Compared in full, including the lists of handlers, HAL functions, peripherals and registers.
    // Extending the modelled hardware means updating the rows that spell out those lists.
    const char *en;
  } cases[] = {
      {"", 1, "No main() function — the program starts there: int main(void) { … }"},
      {"int main(void);", 1, "No main() function — the program starts there: int main(void) { … }"},
      {"\n\nvoid f(void);\nint main(void){ f(); }", 3, "Function f() is declared but has no body { … }"},
      {"void f(void);\nint main(void){ }", 1, "Function f() is declared but has no body { … }"},
      {"int f(void) {}\nint f(void) {}\nint main(void) {}", 2, "Function f() is defined twice (first on line 1)"},
      {"int f(int a);\nint f(void) {}\nint main(void) {}", 2, "f() has a different number of parameters in its declaration and definition"},
      {"void TIM5_IRQHandler(void) {}\nint main(void) {}", 1,
       "There is no TIM5_IRQHandler in the vector table. The lab knows: DMA1_Channel1_IRQHandler, "
       "DMA1_Channel2_IRQHandler, DMA1_Channel3_IRQHandler, DMA1_Channel4_IRQHandler, DMA1_Channel5_IRQHandler, "
       "DMA1_Channel6_IRQHandler, DMA1_Channel7_IRQHandler, ADC1_2_IRQHandler, USB_HP_CAN1_TX_IRQHandler, "
       "USB_LP_CAN1_RX0_IRQHandler, TIM1_UP_IRQHandler, TIM1_TRG_COM_IRQHandler, TIM1_CC_IRQHandler, "
       "TIM2_IRQHandler, TIM3_IRQHandler, TIM4_IRQHandler, SPI1_IRQHandler, USART1_IRQHandler, USART2_IRQHandler"},
      {"int TIM2_IRQHandler(void) {}\nint main(void) {}", 1, "Interrupt handler TIM2_IRQHandler must be void TIM2_IRQHandler(void)"},
      {"void TIM2_IRQHandler(int x) {}\nint main(void) {}", 1, "Interrupt handler TIM2_IRQHandler must be void TIM2_IRQHandler(void)"},
      {"void TIM2_IRQHandler(void) {}\nint main(void) { TIM2_IRQHandler(); }", 2, "TIM2_IRQHandler is called by the interrupt, not by the program"},
      {"int f(void) {}\nint f;\nint main(void) {}", 2, "“f” is already a function name"},
      {"int x;\nint x;\nint main(void) {}", 2, "Variable “x” is already declared"},
      {"int main(void) {\n HAL_Delay();\n}", 2, "HAL_Delay() expects 1 argument(s), got 0"},
      {"int main(void) { GPIO_InitTypeDef init; HAL_GPIO_Init(GPIOA, init); }", 1, "Pass struct “init” by address: &init"},
      {"int main(void) { GPIO_InitTypeDef init; HAL_GPIO_Init(5, &init); }", 1, "Argument 1 of HAL_GPIO_Init() is a port: GPIOA, GPIOB or GPIOC"},
      {"int main(void) { HAL_GPIO_Init(GPIOA, 0); }", 1, "Argument 2 of HAL_GPIO_Init() is the address of a struct: &init"},
      {"int main(void) { HAL_UART_Transmit(1); }", 1,
       "The lab does not know HAL_UART_Transmit(). Available HAL: HAL_Init, HAL_Delay, HAL_GetTick, HAL_GPIO_Init, "
       "HAL_GPIO_WritePin, HAL_GPIO_TogglePin, HAL_GPIO_ReadPin, __HAL_RCC_GPIOx_CLK_ENABLE. UART, SPI and CAN — via registers"},
      {"int main(void) { printf(\"x\"); }", 1, "There is no printf() — write bytes to USART1->DR (see the “Hello over UART” example)"},
      {"int main(void) { foo(); }", 1, "Function foo() is not declared"},
      {"int main(void) { int foo; foo(); }", 1, "“foo” is a variable, not a function"},
      {"void f(void) {}\nint main(void) { int y = f(); }", 2, "The function returns void — its value cannot be used"},
      {"int f(uint8_t *p) { return 0; }\nint main(void) { uint16_t w[2]; f(w); }", 2, "“f(): аргумент 1” is uint8_t * but gets uint16_t *: element widths differ"},
      {"int f(uint8_t *p) { return 0; }\nint main(void) { f(5); }", 2, "“f(): аргумент 1” is uint8_t * but gets int32_t"},
      {"int main(void) { uint8_t buf[4] = {1, 2, 3, 4, 5}; }", 1, "The list has 5 values but array “buf” holds 4"},
      {"int main(void) { char s[2] = \"abc\"; }", 1, "The string is longer than array “s” (3 > 2)"},
      {"int main(void) { uint16_t w[4] = \"ab\"; }", 1, "Only a char/uint8_t array can be initialised with a string"},
      {"int main(void) { uint8_t a[2] = 5; }", 1, "Initialise array “a” with a brace list: = {1, 2, 3}"},
      {"int main(void) { uint8_t a[2] = {.x = 1}; }", 1, "Arrays have no fields"},
      {"int main(void) { GPIO_InitTypeDef g = {.Speed2 = 1}; }", 1, "GPIO_InitTypeDef has fields Pin, Mode, Pull, Speed — not “Speed2”"},
      {"int main(void) { GPIO_InitTypeDef g = {1, 2, 3, 4, 5}; }", 1, "GPIO_InitTypeDef has fields Pin, Mode, Pull, Speed — not “4”"},
      {"int main(void) { GPIO_InitTypeDef g = 0; }", 1, "Initialise GPIO_InitTypeDef with a list: = {0} or {.Pin = GPIO_PIN_13, …}"},
      {"int main(void) { int x = {1}; }", 1, "A brace list is only for an array or GPIO_InitTypeDef"},
      {"int main(void) {\n int x;\n int x;\n}", 3, "Variable “x” is already declared in this block (line 2)"},
      {"void f(int a) { int a; }\nint main(void) {}", 1, "Variable “a” is already declared in this block (line 1)"},
      {"void f(int a, int a) {}\nint main(void) {}", 1, "Two parameters named “a”"},
      {"int main(void) { uint8_t buf[8]; (uint16_t)buf; }", 1, "A number is needed here, not uint8_t *"},
      {"int main(void) { uint8_t *p; p == 1; }", 1, "Compare pointers of one kind or a pointer with NULL"},
      {"int main(void) { GPIOA * 2; }", 1, "Operator * with a pointer is not supported"},
      {"int main(void) { int x; sizeof(x + 1); }", 1, "sizeof understands a type, a variable, a string or an array element"},
      {"int main(void) { int x; (uint8_t *)x; }", 1, "The lab does not turn numbers into pointers — take a pointer to an array or a string"},
      {"int main(void) { uint8_t *p; (GPIO_TypeDef *)p; }", 1, "This cast is not supported"},
      {"int main(void) { int x; (GPIO_InitTypeDef)x; }", 1, "Cast to GPIO_InitTypeDef is not supported"},
      {"int main(void) { int x; &x; }", 1, "The lab takes an address (&) of an array, an element (&buf[i]), a register (&ADC1->DR) or GPIO_InitTypeDef"},
      {"int main(void) { GPIOA->ODR++; GPIO_InitTypeDef g; g++; }", 1, "Assign struct “g” field by field: g.Pin = …"},
      {"int main(void) { uint8_t *p; p *= 2; }", 1, "Compound assignment is for numbers only"},
      {"int main(void) { int a[2]; a = 0; }", 1, "Array “a” cannot be assigned as a whole — assign an element: a[i] = …"},
      {"int main(void) { GPIOA = 0; }", 1, "GPIOA is a peripheral address and cannot change. Write a register: GPIOA->…"},
      {"int main(void) { GPIOA.ODR = 1; }", 1, "GPIOA is a pointer: use an arrow GPIOA->ODR"},
      {"int main(void) { GPIO_InitTypeDef init; init->Pin = 1; }", 1, "“init” is a struct, not a pointer: write init.Pin"},
      {"int main(void) { int x; x.Pin = 1; }", 1, "A dot applies to GPIO_InitTypeDef or to a register array element (sTxMailBox[0].TIR)"},
      {"int main(void) { int x; x->Pin = 1; }", 1, "The arrow -> applies to a peripheral (GPIOA, USART1, CAN1…) or a GPIO_InitTypeDef pointer"},
      {"int main(void) { int x; 5 = x; }", 1, "The left side of “=” must be a variable, an array element, *pointer or a register"},
      {"int main(void) { GPIO_InitTypeDef g; g.Spd = 1; }", 1, "GPIO_InitTypeDef has fields Pin, Mode, Pull, Speed — not “Spd”"},
      {"int main(void) { const uint8_t t[2] = {1, 2}; t[0] = 3; }", 1, "“t” is const — it cannot be changed"},
      {"int main(void) { const char *s = \"ab\"; s[0] = 1; }", 1, "“*s” is const — it cannot be changed"},
      {"int main(void) { *\"ab\" = 1; }", 1, "“*…” is const — it cannot be changed"},
      {"int main(void) { const int k = 1; k++; }", 1, "“k” is const — it cannot be changed"},
      {"int main(void) { GPIOA->IDR = 1; }", 1, "IDR is read-only: it shows pin levels. Outputs are set by ODR, BSRR, BRR"},
      {"int main(void) { GPIOA->IDR |= 1; }", 1, "IDR is read-only: it shows pin levels. Outputs are set by ODR, BSRR, BRR"},
      {"int main(void) { int x; *x = 1; }", 1, "“x” is neither an array nor a pointer: [] and * do not apply"},
      {"int main(void) { *GPIOA = 1; }", 1, "“GPIOA” is neither an array nor a pointer: [] and * do not apply"},
      {"int main(void) { TIM2[0] = 1; }", 1, "“TIM2” is neither an array nor a pointer: [] and * do not apply"},
      {"int main(void) { int x; *(x + 1) = 1; }", 1, "Only a pointer can be dereferenced (*) — access registers like GPIOC->ODR"},
      {"int main(void) { NVIC->ISER[8] = 1; }", 1, "ISER[8]: indices 0…7"},
      {"int main(void) { NVIC->ISER = 1; }", 1, "ISER is an array of 8: give an index, e.g. ISER[0]"},
      {"int main(void) { CAN1->sTxMailBox[0] = 1; }", 1, "sTxMailBox[…] is a struct: name a field (TIR, TDTR, TDLR, TDHR)"},
      {"int main(void) { CAN1->sTxMailBox[0].TIR[1] = 1; }", 1, "Unexpected access after sTxMailBox[…].TIR"},
      {"int main(void) { GPIOA->ODR[1] = 1; }", 1, "Unexpected access after ODR"},
      {"int main(void) { CAN1->sTxMailBox[0][1] = 1; }", 1, "Unexpected brackets after sTxMailBox[…]"},
      {"int main(void) { GPIO_TypeDef *p = GPIOA; p++; }", 1, "++/-- work with numbers and pointers only"},
      {"int main(void) { int x; &x[1]; }", 1, "An array or a pointer is needed here, not int32_t"},
      {"int f(int a) { return a; }\nint main(void) { f(1, 2); }", 2, "f() expects 1 argument(s), got 2"},
      {"int main(void) { GPIOA->ODX = 1; }", 1, "GPIO has no register ODX. Available: CRL, CRH, IDR, ODR, BSRR, BRR, LCKR"},
      {"int main(void) { GPIOD->ODR = 1; }", 1, "There is no GPIOD on the lab board — use GPIOA, GPIOB, GPIOC"},
      {"int main(void) { USART3->DR = 1; }", 1, "There is no USART3 in the lab model — use SPI1, USART1, USART2, CAN1, I2C1, ADC1, TIM1–TIM4, DMA1 (DMA1_Channel1…7)"},
      {"int main(void) { TIM15->CNT = 1; }", 1, "There is no TIM15 in the lab model — use SPI1, USART1, USART2, CAN1, I2C1, ADC1, TIM1–TIM4, DMA1 (DMA1_Channel1…7)"},
      {"int main(void) { DMA2_Channel3->CCR = 1; }", 1, "There is no DMA2_Channel3 in the lab model — use SPI1, USART1, USART2, CAN1, I2C1, ADC1, TIM1–TIM4, DMA1 (DMA1_Channel1…7)"},
      {"int main(void) { UART4->DR = 1; }", 1, "There is no UART4 in the lab model — use SPI1, USART1, USART2, CAN1, I2C1, ADC1, TIM1–TIM4, DMA1 (DMA1_Channel1…7)"},
      {"int main(void) { TIMER->CNT = 1; }", 1, "Unknown name “TIMER” — undeclared variable or a misspelt macro"},
      {"int main(void) { DMA1_Channel8->CCR = 1; }", 1, "There is no DMA1_Channel8 in the lab model — use SPI1, USART1, USART2, CAN1, I2C1, ADC1, TIM1–TIM4, DMA1 (DMA1_Channel1…7)"},
      {"int main(void) { GPIOG->ODR = 1; }", 1, "There is no GPIOG on the lab board — use GPIOA, GPIOB, GPIOC"},
      {"int main(void) { gpioa->ODR = 1; }", 1, "Unknown name “gpioa”. Did you mean “GPIOA”? C is case-sensitive"},
      {"int main(void) { int x = gpio_pin_5; }", 1, "Unknown name “gpio_pin_5”. Did you mean “GPIO_PIN_5”? C is case-sensitive"},
      {"int Count;\nint main(void) { count = 1; }", 2, "Unknown name “count”. Did you mean “Count”? C is case-sensitive"},
      {"int main(void) { int x = HAL_Delay; }", 1, "HAL_Delay is a function; call it with parentheses: HAL_Delay(…)"},
      {"int main(void) { zz = 1; }", 1, "Unknown name “zz” — undeclared variable or a misspelt macro"},
      {"int main(void) { break; }", 1, "break outside a loop or switch"},
      {"int main(void) { switch (1) { case 1: continue; } }", 1, "continue outside a loop"},
      {"int f(void) { return; }\nint main(void) {}", 1, "f() must return a value"},
      {"void g(void) { return 1; }\nint main(void) {}", 1, "g() is void — it cannot return a value"},
      {"int main(void) { int x; switch (x) { case 1: case 1: ; } }", 1, "case 1 already exists (line 1)"},
      {"int main(void) { int x; switch (x) { default: break; default: break; } }", 1, "A second default in switch"},
      {"int main(void) { int x; switch (x) { { case 1: ; } } }", 1, "case must be directly inside a switch body"},
      {"int main(void) { int x; case 1: ; }", 1, "case must be directly inside a switch body"},
      {"int main(void) { int x, y; switch (x) { case y: ; } }", 1, "A case label must be a constant: a number, a character or a #define"},
      {"int main(void) { int x; switch (x) { case 1 << -1: ; } }", 1, "A case label must be a constant: a number, a character or a #define"},
      {"int main(void) { int x; switch (x) { case 1 << 64: ; } }", 1, "A case label must be a constant: a number, a character or a #define"},
      {"int main(void) { int x; switch (x) { case 5 / 0: ; } }", 1, "A case label must be a constant: a number, a character or a #define"},
      {"int f(void) { static int n = k; int k; return n; }\nint main(void) {}", 1, "Unknown name “k” — undeclared variable or a misspelt macro"},
      {"int main(void) { int x; x = \"ab\" + \"cd\"; }", 1, "Operator + with a pointer is not supported"},
  };
  // The constant-label rows include 1 << -1, 1 << 64 and 5 / 0. These must be refused as
  // non-constants, because evaluating them in the compiler's own C++ would be undefined behaviour.
  for (const Case &c : cases) {
    SandboxError e = compileError(c.src);
    EXPECT_EQ(e.en, c.en) << c.src;
    EXPECT_EQ(e.line, c.line) << c.src;
  }
  // A name of 100,000 letters is echoed cut, in both languages, and the rest of the
  // message stays whole.
  const SandboxError longName = compileError("int main(void) { " + std::string(100000, 'v') + " = 1; }");
  // The cut falls after 32 letters and is marked with an ellipsis, so the message length does not
  // grow with the source.
  EXPECT_EQ(longName.en, "Unknown name “" + std::string(32, 'v') + "…” — undeclared variable or a misspelt macro");
  EXPECT_EQ(longName.ru, "Неизвестное имя «" + std::string(32, 'v') + "…» — переменная не объявлена или опечатка в макросе");
}

// The counterpart of the error table: forms close to refused ones that have to compile. Examples
// are NULL compared from either side, a repeated prototype, a struct pointer used with an arrow,
// and an array or register address cast to uint32_t, where a cast to uint16_t is an error.
TEST(Compiler, AcceptedPrograms) {
  const char *programs[] = {
      "__IO uint32_t ticks;\nint main(void) { uint8_t *p = 0; if (p == 0 && 0 != p) {} GPIOA == GPIOB; }",
      "int main(void) { uint32_t x = HAL_GetTick(); x = HAL_MAX_DELAY; return x > 0; }",
      "int main(void) { GPIO_InitTypeDef g; GPIO_InitTypeDef *ip = &g; ip->Pin = GPIO_PIN_0; HAL_GPIO_Init(GPIOB, ip); }",
      "int main(void) { DMA1_Channel1->CPAR = (uint32_t)&ADC1->DR; uint16_t buf[8]; DMA1_Channel1->CMAR = (uint32_t)buf; }",
      "void f(void);\nvoid f(void);\nvoid f(void) {}\nint main(void) { f(); }",
      "int main(void) { char c = 'A'; c += '\\n'; return c; }",
      "static inline void g(void) {}\nint main(void) { g(); }",
      "int main(void) { USART2->DR; SPI1->CR1 |= SPI_CR1_SPE; I2C1->CR1 |= I2C_CR1_START; TIM1->BDTR |= TIM_BDTR_MOE; }",
      "int main(void) { CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk; DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk; AFIO->EXTICR[1] = 0; }",
  };
  // Reaching the end without an exception is the whole check; the generated code is not looked at.
  // Catching inside the loop lets the remaining programs run after a failure.
  for (const char *src : programs) {
    try {
      compileC(src);
    } catch (const SandboxError &e) {
      ADD_FAILURE() << src << "\n" << e.toString();
    }
  }
}

// The line has to be that of the offending token or declaration, not of the statement around it.
// In "int a,\n int;" it is 2, and for an if whose body is a declaration on the next line it is the
// declaration's line.
TEST(Compiler, RefusesWhatCRefuses) {
  // Programs a C compiler rejects: each fails at its line with its text.
  struct Case {
    const char *src;
    int line;
    const char *en;  // the start of the English text
  } cases[] = {
      {"int main(void) {\n int return = 4;\n return return + 1;\n}", 2, "“return” is a keyword and cannot name a variable"},
      {"int main(void) {\n int while = 3;\n}", 2, "“while” is a keyword and cannot name a variable"},
      {"int x, *sizeof;\nint main(void) {}", 1, "“sizeof” is a keyword and cannot name a variable"},
      {"int a,\n int;\nint main(void) {}", 2, "“int” is a keyword and cannot name a variable"},
      {"int if(void) { return 0; }\nint main(void) {}", 1, "“if” is a keyword and cannot name a function"},
      {"int main(void) {}\nint f(int a,\n int for) { return a; }", 3, "“for” is a keyword and cannot name a parameter"},
      {"int main(void) {\n if (5)\n int i = 0;\n}", 3, "A declaration cannot be the body of if"},
      {"int main(void) {\n if (5) {} else static int i;\n}", 2, "A declaration cannot be the body of else"},
      {"int main(void) {\n while (1) uint8_t b;\n}", 2, "A declaration cannot be the body of while"},
      {"int main(void) {\n for (;;) int i;\n}", 2, "A declaration cannot be the body of for"},
      {"int main(void) {\n for (int i = 0; i < 2; i++) const int k = i;\n}", 2, "A declaration cannot be the body of for"},
      {"int main(void) {\n do int i; while (0);\n}", 2, "A declaration cannot be the body of do"},
      {"static extern int a;\nint main(void) {}", 1, "Two storage classes in one declaration: static and extern"},
      {"int main(void) {}\nextern static int f(void);", 2, "Two storage classes in one declaration: extern and static"},
      {"int main(void) {\n register static int x;\n}", 2, "Two storage classes in one declaration: register and static"},
      {"static int static n;\nint main(void) {}", 1, "Two storage classes in one declaration: static and static"},
      {"int f(static int a) { return a; }\nint main(void) {}", 1, "Storage class static is not allowed on a parameter"},
      {"int main(void) {}\nint f(int a,\n  extern int b) { return a; }", 3, "Storage class extern is not allowed on a parameter"},
  };
  for (const Case &c : cases) {
    const SandboxError e = compileError(c.src);
    EXPECT_EQ(e.line, c.line) << c.src;
    // rfind at position 0 is a starts-with test, so the advice that follows the quoted part may be
    // reworded without touching the table.
    EXPECT_EQ(e.en.rfind(c.en, 0), 0u) << c.src << "\n" << e.en;
    EXPECT_FALSE(e.ru.empty()) << c.src;
  }
  // The loop only asks that a Russian text exists; these checks fix the full wording for one
  // example of each kind of refusal.
  EXPECT_EQ(compileError("int main(void) { int return = 4; }").ru, "«return» — ключевое слово, его нельзя взять именем переменной");
  EXPECT_EQ(compileError("int main(void) { for (;;) int i; }").ru,
            "Объявление не может быть телом for — заключите его в фигурные скобки { … }");
  EXPECT_EQ(compileError("static extern int a;").ru, "Два класса памяти в одном объявлении: static и extern");
  EXPECT_EQ(compileError("int f(static int a) { return a; }").ru,
            "Класс памяти static у параметра недопустим (разрешён только register)");
  // What C allows stays allowed: register on a parameter, inline beside static, a block
  // as the body, names that only contain a keyword.
  for (const char *ok : {"int f(register int a) { return a; }\nint main(void) { f(1); }",
                         "static inline int g(void) { return 1; }\nint main(void) { if (g()) { int i = 0; } }",
                         "int main(void) { int returned = 1, if_ = 2, _while = 3; for (;;) { int i; } }"}) {
    // Here success means that nothing is thrown. Names such as returned and if_ would fail if
    // keywords were matched by prefix instead of by whole word.
    try {
      compileC(ok);
    } catch (const SandboxError &e) {
      ADD_FAILURE() << ok << "\n" << e.en;
    }
  }
}

// A variable declared in the head of a for ends with the loop, so using it on the next line is an
// unknown name and not a leftover slot.
TEST(Compiler, LoopScopesAndContinue) {
  EXPECT_EQ(compileError("int main(void) { for (int i = 0; i < 3; i++) {}\n i = 1; }").en,
            "Unknown name “i” — undeclared variable or a misspelt macro");
}

TEST(Compiler, NestedDereferencesCompileOnce) {
  // Each level's pointer holds the next level; a type probe per level must not multiply.
  std::string e = "0";
  // Wraps the expression 25 times: "0", then "*(p + 0)", then "*(p + *(p + 0))" and so on. If
  // finding a type compiled the operand a second time at each level, the work would double per
  // level, up to 2^25, or about 33 million.
  for (int i = 0; i < 25; ++i) e = "*(p + " + e + ")";
  Program p = compileC("uint8_t buf[4]; uint8_t *p = buf;\nint main(void) { int x = " + e + "; }");
  // A loose bound of 80 words per level: it allows for changes in the instructions but not for
  // doubling.
  EXPECT_LT(p.code.size(), 2000u);
}

// Samples the Russian side of messages whose English side is checked in the error table, then the
// formatting done by toString().
TEST(Compiler, RussianTexts) {
  EXPECT_EQ(compileError("int main(void) { foo(); }").ru, "Функция foo() не объявлена");
  EXPECT_EQ(compileError("int main(void) { gpioa->ODR = 1; }").ru,
            "Неизвестное имя «gpioa». Возможно, «GPIOA»? В C большие и маленькие буквы различаются");
  EXPECT_EQ(compileError("int main(void) { const int k = 1; k = 2; }").ru, "«k» объявлена как const — менять её нельзя");
  EXPECT_EQ(compileError("int main(void) { NVIC->ISER[8] = 1; }").ru, "ISER[8]: номера от 0 до 7");
  EXPECT_EQ(compileError("int f(uint8_t *p) { return 0; }\nint main(void) { f(5); }").ru,
            "«f(): аргумент 1» — uint8_t *, а передаётся int32_t");
  EXPECT_EQ(compileError("").toString(), "строка 1: Нет функции main() — программа начинается с неё: int main(void) { … }");
  EXPECT_EQ(SandboxError(0, "X", "Y").toString(), "X");
  EXPECT_EQ(SandboxError(7, "X", "Y").toString(), "строка 7: X");
}

TEST(CType, NamesSizesAndCompatibility) {
  // The arguments are the width in bits and whether the type is signed.
  const CType u8 = CType::scalar(8, false), i8 = CType::scalar(8, true), u16 = CType::scalar(16, false);
  EXPECT_EQ(u16.name(), "uint16_t");
  // A signed 8-bit type prints as char, so messages about an int8_t say char as well.
  EXPECT_EQ(i8.name(), "char");
  EXPECT_EQ(CType::ptr(i8, true).name(), "const char *");
  EXPECT_EQ(CType::array(u8, 10, false).name(), "uint8_t[10]");
  EXPECT_EQ(CType::periph("USART").name(), "USART_TypeDef *");
  EXPECT_EQ(CType::periph("NVIC").name(), "NVIC_Type *");
  // same() is looser than identity. Numbers match whatever their width, since they convert into
  // each other. Pointers must agree in element width but not in sign, so uint8_t * and char * mix
  // while uint8_t * and uint16_t * do not. Peripheral pointers must name the same peripheral type.
  EXPECT_TRUE(u8.same(CType::int32()));
  EXPECT_TRUE(CType::ptr(u8, false).same(CType::ptr(i8, false)));
  EXPECT_FALSE(CType::ptr(u8, false).same(CType::ptr(u16, false)));
  EXPECT_FALSE(CType::periph("GPIO").same(CType::periph("RCC")));
  // Sizes are in bytes: 5 elements of 16 bits make 10, and the init struct's 16 is four fields of
  // 4. A pointer takes 4, as on the 32-bit target.
  EXPECT_EQ(CType::array(u16, 5, false).size(), 10);
  EXPECT_EQ(CType::initStruct().size(), 16);
  EXPECT_EQ(CType::ptr(u8, false).size(), 4);
  // Integer promotion as in C: a uint16_t fits into int and becomes signed, while uint32_t stays
  // unsigned. This decides between the signed and unsigned forms of arithmetic in the listings
  // above. Promotion also yields a plain value, so const is dropped.
  EXPECT_TRUE(u16.promoted().isSigned);
  EXPECT_EQ(u16.promoted().bits, 32);
  EXPECT_FALSE(CType::uint32().promoted().isSigned);
  EXPECT_FALSE(CType::scalar(32, true, true).promoted().isConst);
}

TEST(CodeFormat, TablesAgree) {
  // kOpInfo is indexed by the numeric value of Op, so its rows must stay in the order of the enum.
  // A row added in one place and not the other shifts the names after it, and these two probes are
  // there to notice.
  EXPECT_STREQ(kOpInfo[static_cast<int>(Op::MKPTR)].name, "MKPTR");
  EXPECT_EQ(kOpInfo[static_cast<int>(Op::BUILTIN)].operands, 2);
  // Numbers outside the opcode range give null rather than a read past the table; both ends are
  // tried. Adding opcodes moves the upper limit, and this number with it.
  EXPECT_EQ(opInfo(55), nullptr);
  EXPECT_EQ(opInfo(-1), nullptr);
  // Each builtin's id equals its position, so the id carried by a BUILTIN instruction can index
  // the table directly. Insert new builtins at the end, or renumber the ones behind them and the
  // expected listings.
  for (int i = 0; i < kBuiltinCount; ++i) EXPECT_EQ(kBuiltins[i].id, i);
  EXPECT_EQ(findBuiltin("__WFI")->id, 22);
  // Lookup is case-sensitive, as names are in C.
  EXPECT_EQ(findBuiltin("HAL_delay"), nullptr);
  EXPECT_EQ(irqVectorName(37), "USART1_IRQHandler");
  // A number without a vector in the model gives an empty name, while the lookup from name to
  // number below works in the opposite direction.
  EXPECT_EQ(irqVectorName(21), "");
  EXPECT_EQ(irqVectorNumber("TIM4_IRQHandler"), 30);
}
