#include <gtest/gtest.h>

#include "toolchain/parser.h"
#include "toolchain/stm32.h"

using namespace sandbox;

namespace {

Unit parse(std::string_view src) {
  Preprocessor pp(stm32Macros());
  Parser p(pp.run(src));
  return p.parseUnit();
}

SandboxError parseError(std::string_view src) {
  try {
    parse(src);
  } catch (const SandboxError &e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << src;
  return SandboxError(0, "", "");
}

// A compact s-expression of an expression tree.
std::string show(const Expr &e) {
  switch (e.kind) {
    case ExprKind::NumLit: return std::to_string(as<NumLit>(e).value);
    case ExprKind::StrLit: return "str" + std::to_string(as<StrLit>(e).bytes.size());
    case ExprKind::Ident: return as<Ident>(e).name;
    case ExprKind::Unary: return "(" + as<Unary>(e).op + " " + show(*as<Unary>(e).operand) + ")";
    case ExprKind::IncDec: {
      const auto &x = as<IncDec>(e);
      std::string op = x.inc ? "++" : "--";
      return x.prefix ? "(" + op + " " + show(*x.operand) + ")" : "(" + show(*x.operand) + " " + op + ")";
    }
    case ExprKind::Cast: return "(cast " + as<Cast>(e).type.name() + " " + show(*as<Cast>(e).operand) + ")";
    case ExprKind::SizeOf: {
      const auto &s = as<SizeOf>(e);
      return s.type ? "(sizeof-type " + s.type->name() + ")" : "(sizeof " + show(*s.operand) + ")";
    }
    case ExprKind::Binary: {
      const auto &b = as<Binary>(e);
      return "(" + show(*b.left) + " " + b.op + " " + show(*b.right) + ")";
    }
    case ExprKind::Cond: {
      const auto &c = as<Cond>(e);
      return "(" + show(*c.cond) + " ? " + show(*c.then) + " : " + show(*c.els) + ")";
    }
    case ExprKind::Assign: {
      const auto &a = as<Assign>(e);
      return "(" + show(*a.target) + " " + a.op + " " + show(*a.value) + ")";
    }
    case ExprKind::Comma: return "(" + show(*as<Comma>(e).left) + " , " + show(*as<Comma>(e).right) + ")";
    case ExprKind::Index: return show(*as<Index>(e).base) + "[" + show(*as<Index>(e).index) + "]";
    case ExprKind::Call: {
      std::string s = as<Call>(e).name + "(";
      for (const auto &a : as<Call>(e).args) s += show(*a) + ";";
      return s + ")";
    }
    case ExprKind::Member:
      return show(*as<Member>(e).base) + (as<Member>(e).arrow ? "->" : ".") + as<Member>(e).field;
    case ExprKind::InitList: return "{" + std::to_string(as<InitList>(e).values.size()) + "}";
  }
  return "?";
}

std::string exprOf(const std::string &text) {
  Unit u = parse("int main(void) { " + text + "; }");
  const Stmt &s = *u.funcs[0]->body->stmts[0];
  return show(*as<ExprStmt>(s).expr);
}

}  // namespace

TEST(Parser, ExpressionShapes) {
  struct Case {
    const char *text, *shape;
  } cases[] = {
      {"a = b = 3", "(a = (b = 3))"},
      {"a - b - c", "((a - b) - c)"},
      {"a || b && c", "(a || (b && c))"},
      {"x << 1 + 2", "(x << (1 + 2))"},
      {"a & b == c", "(a & (b == c))"},
      {"c ? d : e ? f : g", "(c ? d : (e ? f : g))"},
      {"-x++", "(- (x ++))"},
      {"*p++", "(* (p ++))"},
      {"(uint8_t)x + 1", "((cast uint8_t x) + 1)"},
      {"sizeof(int)", "(sizeof-type int32_t)"},
      {"sizeof x", "(sizeof x)"},
      {"(GPIO_TypeDef *)0x40010800", "(cast GPIO_TypeDef * 1073809408)"},
      {"\"ab\" \"cd\"", "str4"},
      {"f(1, 2)", "f(1;2;)"},
      {"s.x + p->x", "(s.x + p->x)"},
      {"a, b, c", "((a , b) , c)"},
      {"x += y ? 1 : 2", "(x += (y ? 1 : 2))"},
      {"CAN1->sTxMailBox[0].TIR", "CAN1->sTxMailBox[0].TIR"},
      {"GPIOC->ODR ^= GPIO_PIN_13", "(GPIOC->ODR ^= (cast uint16_t 8192))"},
  };
  for (const Case &c : cases) EXPECT_EQ(exprOf(c.text), c.shape) << c.text;
}

TEST(Parser, Declarations) {
  Unit u = parse(";\n\nunsigned long a; short int b; char c; const volatile static int k = 3;\n"
                 "unsigned char d; int *p, q[4], r; uint8_t buf[] = \"hi\"; int t[] = {1, 2, 3,};\n"
                 "#define N 8\nint m[N*2+1]; GPIO_TypeDef *port = GPIOC;\n"
                 "GPIO_InitTypeDef g = {.Pin = GPIO_PIN_13, .Mode = GPIO_MODE_OUTPUT_PP};\n"
                 "void f(void); int h(int a[], const char *s);");
  ASSERT_EQ(u.globals.size(), 13u);
  std::vector<std::string> names;
  for (const auto &g : u.globals) names.push_back(g->type.name());
  EXPECT_EQ(names, (std::vector<std::string>{"uint32_t", "int16_t", "char", "int32_t", "uint8_t", "int32_t *",
                                             "int32_t[4]", "int32_t", "uint8_t[3]", "int32_t[3]", "int32_t[17]",
                                             "GPIO_TypeDef *", "GPIO_InitTypeDef"}));
  EXPECT_TRUE(u.globals[3]->type.isConst);
  EXPECT_TRUE(u.globals[3]->isStatic);
  EXPECT_EQ(u.globals[3]->line, 3);
  const auto &g = as<InitList>(*u.globals[12]->init);
  EXPECT_EQ(*g.fields[0], "Pin");
  EXPECT_EQ(*g.fields[1], "Mode");
  ASSERT_EQ(u.funcs.size(), 2u);
  EXPECT_FALSE(u.funcs[0]->body);
  EXPECT_TRUE(u.funcs[0]->params.empty());
  EXPECT_EQ(u.funcs[1]->params[0].type.name(), "int32_t *");
  EXPECT_EQ(u.funcs[1]->params[1].type.name(), "const char *");
  EXPECT_TRUE(parse("").globals.empty());
}

TEST(Parser, Statements) {
  Unit u = parse("int main(void) {\n for (;;) {}\n for (int i = 0; i < 10; i++) ;\n do x++; while (x < 5);\n"
                 " if (a) if (b) x = 1; else x = 2;\n switch (x) { case 1: break; default: ; }\n}");
  const auto &st = u.funcs[0]->body->stmts;
  ASSERT_EQ(st.size(), 5u);
  const auto &f0 = as<For>(*st[0]);
  EXPECT_FALSE(f0.init);
  EXPECT_FALSE(f0.cond);
  EXPECT_FALSE(f0.step);
  EXPECT_EQ(as<For>(*st[1]).init->kind, StmtKind::DeclGroup);
  EXPECT_EQ(as<DoWhile>(*st[2]).whileLine, 4);
  const auto &outer = as<If>(*st[3]);
  EXPECT_FALSE(outer.els);
  EXPECT_TRUE(as<If>(*outer.then).els);
  EXPECT_EQ(as<Switch>(*st[4]).body->stmts.size(), 4u);
}

TEST(Parser, Errors) {
  struct Case {
    const char *src;
    int line;
    const char *en;
  } cases[] = {
      {"x = 5;", 1, "Expected a function or variable declaration, got “x”. Code outside functions is not run — move it into main()"},
      {"int a\nint b;", 1, "Expected “;” after the declaration, got “int”"},
      {"float f;", 1, "Floating types (float) are not supported — integers only"},
      {"uint64_t v;", 1, "64-bit types are not supported"},
      {"struct S s;", 1, "“struct” is not supported: only integer types, arrays and GPIO_InitTypeDef"},
      {"uint8_t int x;", 1, "Extra word next to type uint8_t"},
      {"uint8_t uint16_t x;", 1, "Two types in a row: uint8_t and uint16_t"},
      {"long long n;", 1, "long long (64-bit) is not supported"},
      {"const x;", 1, "No type given (only const/volatile/static)"},
      {"GPIO_TypeDef port;", 1, "Peripheral registers are used through a pointer: GPIO_TypeDef *port = GPIOC;"},
      {"int **pp;", 1, "Pointers to pointers are not supported"},
      {"void *v;", 1, "void * is not supported — give a type: uint8_t *, char *"},
      {"void v;", 1, "Variable “v” cannot be void"},
      {"int *a[3];", 1, "Arrays may hold integers only"},
      {"int z[];", 1, "Array “z” has no size — give [N] or an initializer list"},
      {"int m[0];", 1, "Array “m” size must be 1…4096, not 0"},
      {"int m[4097];", 1, "Array “m” size must be 1…4096, not 4097"},
      {"int m[2][2];", 1, "Multi-dimensional arrays are not supported"},
      {"int m[8/0];", 1, "Array size must be a number or a #define constant"},
      {"int n = 3; int m[n];", 1, "Array size must be a number or a #define constant"},
      {"int m[1 << 70];", 1, "Array size must be a number or a #define constant"},
      {"int m[4294967295 * 4294967295 * 4294967295 * 4294967295 + 5];", 1, "Array “m” size must be 1…4096, not -17179869178"},
      {"int m[(1 << 63) / -1];", 1, "Array “m” size must be 1…4096, not -9223372036854775808"},
      {"int a[] = {};", 1, "Array “a” size must be 1…4096, not 0"},
      {"int a[] = {{1}};", 1, "Nested braces are not supported"},
      {"void f(x) {}", 1, "Expected a parameter type, got “x”"},
      {"void f(int *a[]) {}", 1, "An array parameter may hold integers only"},
      {"void f(void x) {}", 1, "A parameter cannot be void"},
      {"void f(GPIO_InitTypeDef g) {}", 1, "Pass the struct by pointer: GPIO_InitTypeDef *g"},
      {"flaot x;", 1, "The lab does not know type “flaot”. Available: integers (int, uint8_t…uint32_t), GPIO_TypeDef * and GPIO_InitTypeDef"},
      {"int main(void) {\n TIM_TypeDef *t = TIM2;\n}", 2, "The lab does not know type “TIM_TypeDef”. Available: integers (int, uint8_t…uint32_t), GPIO_TypeDef * and GPIO_InitTypeDef"},
      {"int main(void)\n{\n x = 1;\n", 3, "Missing “}” — the block from line 2 is not closed"},
      {"int main(void) { int f(void); }", 1, "A function cannot be declared inside another function"},
      {"int main(void) {\n do x++;\n x--;\n}", 3, "do { … } must be followed by while (condition);"},
      {"int main(void) { switch (x) x = 1; }", 1, "The switch body must be in braces"},
      {"int main(void) { goto end; }", 1, "“goto” is not supported — use loops and break"},
      {"int main(void) { else x = 3; }", 1, "else without if — check braces and “;” before else"},
      {"int main(void) { (f)(1); }", 1, "Only a named function can be called"},
      {"int main(void) { a[0](1); }", 1, "Only a named function can be called"},
      {"int main(void) { x = int; }", 1, "Expected an expression, got type “int”"},
      {"int main(void) { x = ; }", 1, "Unexpected “;”"},
      {"int main(void) {\n x =", 2, "The program ends in the middle of an expression"},
      {"int main(void) {\n x = 1\n}", 2, "Expected “;” at the end of the statement, got “}”"},
      {"int main(void) { if 1 {} }", 1, "Expected “(” after if, got “1”"},
      {"int main(void) { f(1; }", 1, "Expected “)” after the arguments of f(), got “;”"},
      {"int main(void) { x = (1 + 2; }", 1, "Expected “)” (closing parenthesis), got “;”"},
      {"int main(void) { p->; }", 1, "Expected a field name, got “;”"},
      {"int f(void) x", 1, "Expected “{” after the header of f(), got “x”"},
  };
  for (const Case &c : cases) {
    SandboxError e = parseError(c.src);
    EXPECT_EQ(e.en, c.en) << c.src;
    EXPECT_EQ(e.line, c.line) << c.src;
  }
  EXPECT_EQ(parseError("USART_TypeDef u;").ru,
            "USART_TypeDef — это регистры блока, их берут указателем: USART_TypeDef *p = USART…;");
  EXPECT_EQ(parseError("GPIO_TypeDef port;").ru,
            "GPIO_TypeDef — это регистры блока, их берут указателем: GPIO_TypeDef *port = GPIOC;");
  EXPECT_EQ(parseError("int main(void) {\n x = 1\n}").ru, "Ожидалась «;» в конце строки, а встретилось «}»");
  EXPECT_EQ(parseError("int main(void) { x = 1").ru, "Ожидалась «;» в конце строки, а встретилось конец программы");
}

TEST(Parser, NestingIsBounded) {
  // Deep nesting of any kind ends in an error, never in a stack overflow.
  const std::string deep(3000, '(');
  const std::string chain = [] {
    std::string s = "x";
    for (int i = 0; i < 3000; ++i) s += " + x";
    return s;
  }();
  std::string blocks;
  for (int i = 0; i < 1000; ++i) blocks += "if (x) ";
  const char *en = "Nesting too deep — simplify the expression or split the code into functions";
  EXPECT_EQ(parseError("int main(void) { x = " + deep + "1; }").en, en);
  EXPECT_EQ(parseError("int main(void) { x = " + chain + "; }").en, en);
  EXPECT_EQ(parseError("int main(void) { " + blocks + "x = 1; }").en, en);
  EXPECT_EQ(parseError("int main(void) { x = " + std::string(3000, '-') + "1; }").en, en);
  EXPECT_EQ(parseError("int main(void) { " + std::string(3000, '{') + " }").en, en);
  // Ordinary nesting stays well inside the bound.
  EXPECT_NO_THROW(parse("int main(void) { x = ((((((((((1)))))))))) + a[b[c[d[0]]]]; }"));
}
