/*
 * Builds a syntax tree from a token list by recursive descent and throws a SandboxError, worded in
 * Russian and English, at the first thing it can't accept. parseUnit reads globals and functions,
 * statements go through stmt, and expressions descend from expr through assign, cond, binary and
 * unary to postfix and primary. All of them share one token cursor, which moves forward only;
 * lookahead uses peek. A declaration is read in a fixed order: declSpec takes the type words,
 * pointer the stars, then the name, then declRest the rest. The depth counter is shared too, and
 * bounds both the recursion here and the height of the tree handed on.
 */
#include "toolchain/parser.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace sandbox {

namespace {

using Err = SandboxError;

// Words declSpec consumes beside a type. Only const, static, extern and register leave a trace
// there; volatile, inline, __IO, __I and __O are read and dropped.
const std::unordered_set<std::string> kQualifiers = {"const",  "volatile", "static", "register", "inline",
                                                     "extern", "__IO",     "__I",    "__O"};
// These words combine freely in declSpec, as in "unsigned short int", whereas a name from kFixed
// or kPeriph must stand as the only type word.
const std::unordered_set<std::string> kBasic = {"void", "char", "short", "int", "long", "signed", "unsigned"};
// Width and signedness of a named scalar type, which is all declSpec needs to build its CType.
struct Fixed {
  int bits;
  bool isSigned;
};
// Named types that are plain integers to this dialect. bool is an unsigned 8-bit value, and the
// two HAL enum types are signed 32-bit ones.
const std::unordered_map<std::string, Fixed> kFixed = {
    {"uint8_t", {8, false}},   {"int8_t", {8, true}},     {"uint16_t", {16, false}},
    {"int16_t", {16, true}},   {"uint32_t", {32, false}}, {"int32_t", {32, true}},
    {"size_t", {32, false}},   {"bool", {8, false}},      {"_Bool", {8, false}},
    {"GPIO_PinState", {32, true}}, {"HAL_StatusTypeDef", {32, true}}};
// Maps a register-block type to the tag its CType carries. These types are usable only through a
// pointer, which pointer() enforces.
const std::unordered_map<std::string, std::string> kPeriph = {
    {"GPIO_TypeDef", "GPIO"}, {"RCC_TypeDef", "RCC"}, {"SPI_TypeDef", "SPI"}, {"USART_TypeDef", "USART"},
    {"CAN_TypeDef", "CAN"},   {"NVIC_Type", "NVIC"},  {"AFIO_TypeDef", "AFIO"}};
// Refused words still count as type words, so atDecl and castAhead send them to declSpec, which
// names the exact reason. Without that, "float x;" would end in a vague error about an unexpected
// token.
const std::unordered_set<std::string> kRefused = {"float",  "double", "uint64_t", "int64_t",
                                                  "struct", "union",  "enum",     "typedef"};

// Names that need the special handling in pointer(). GPIO_InitTypeDef is added by hand because it
// is a struct with no tag in kPeriph; declSpec reaches its last return for it.
const std::unordered_set<std::string> &periphTypes() {
  static const std::unordered_set<std::string> s = [] {
    std::unordered_set<std::string> r;
    for (auto &[n, t] : kPeriph) r.insert(n);
    r.insert("GPIO_InitTypeDef");
    return r;
  }();
  return s;
}

// Binding strength of a binary operator, higher being tighter. Zero means "not a binary operator",
// which also covers "=", "?", "," and closing brackets, so binary() stops there and leaves the
// token to its caller.
int precedence(const Token &t) {
  if (t.kind != TK::punct) return 0;
  static const std::unordered_map<std::string, int> p = {
      {"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5},  {"==", 6}, {"!=", 6}, {"<", 7},
      {">", 7},  {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9},  {"-", 9},  {"*", 10},
      {"/", 10}, {"%", 10}};
  auto it = p.find(t.text);
  return it == p.end() ? 0 : it->second;
}

// C's keywords: none of them may name a variable, a parameter or a function. The type
// words among them never reach a name (the specifiers take them) except after a comma.
bool isKeyword(const std::string &w) {
  static const std::unordered_set<std::string> kw = {
      "auto",     "break",    "case",     "char",     "const",    "continue",     "default",   "do",
      "double",   "else",     "enum",     "extern",   "float",    "for",          "goto",      "if",
      "inline",   "int",      "long",     "register", "restrict", "return",       "short",     "signed",
      "sizeof",   "static",   "struct",   "switch",   "typedef",  "union",        "unsigned",  "void",
      "volatile", "while",    "_Alignas", "_Alignof", "_Atomic",  "_Bool",        "_Complex",  "_Generic",
      "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local"};
  return kw.count(w) > 0;
}

// Matches plain and compound assignment. These are kept out of precedence() because assign()
// handles them itself, grouping from the right.
bool isAssignOp(const Token &t) {
  static const std::unordered_set<std::string> ops = {"=",  "+=", "-=", "*=", "/=", "%=",
                                                      "&=", "|=", "^=", "<<=", ">>="};
  return t.kind == TK::punct && ops.count(t.text) > 0;
}

}  // namespace

// True for every word that can begin or continue a declaration, refused ones included. A new type
// name added to one of the tables above is picked up here without further change, but declSpec
// needs a branch that gives it a meaning.
bool isTypeWord(const std::string &w) {
  // One lookup: this runs for nearly every identifier the parser meets.
  static const std::unordered_set<std::string> all = [] {
    std::unordered_set<std::string> r(kQualifiers.begin(), kQualifiers.end());
    r.insert(kBasic.begin(), kBasic.end());
    for (auto &[n, f] : kFixed) r.insert(n);
    r.insert(periphTypes().begin(), periphTypes().end());
    r.insert(kRefused.begin(), kRefused.end());
    return r;
  }();
  return all.count(w) > 0;
}

Parser::Parser(std::vector<Token> t) : tokens(std::move(t)) {
  if (tokens.empty() || tokens.back().kind != TK::eof) {
    Token eof;
    eof.kind = TK::eof;
    eof.line = tokens.empty() ? 1 : tokens.back().line;
    tokens.push_back(std::move(eof));
  }
}

// Charges one step of recursion through deeper(), so a method that declares a Guard is refused
// before it recurses past the limit.
Parser::Guard::Guard(Parser &parser) : p(parser) { p.deeper(); }

// Adds n levels and refuses the program once the total passes kMaxDepth. Nothing in the parser
// catches this error, so callers that add levels by hand subtract them only on the normal path.
void Parser::deeper(int n) {
  depth += n;
  if (depth > kMaxDepth)
    throw Err(cur().line, "Слишком глубокая вложенность — упростите выражение или разбейте код на функции",
              "Nesting too deep — simplify the expression or split the code into functions");
}

// ---------------------------------------------------------------------------
// Cursor

bool Parser::is(std::string_view text) const {
  // Keywords have no token kind of their own, so this compares text and serves for "while" as well
  // as for "(". The end token never matches.
  const Token &t = cur();
  return t.kind != TK::eof && t.kind != TK::number && t.text == text;
}

bool Parser::accept(std::string_view text) {
  if (!is(text)) return false;
  advance();
  return true;
}

// Consumes the given token or throws, naming what was found instead. The ru and en parts are
// optional hints on where the token belongs.
void Parser::expect(std::string_view tv, const std::string &ru, const std::string &en) {
  if (accept(tv)) return;
  const std::string text(tv);
  const Token &t = cur();
  const bool end = t.kind == TK::eof;
  // A missing ";" or ")" belongs at the end of what was already read. The next token may stand
  // several lines lower, and reporting its line would point the user at correct code.
  const int line = (text == ";" || text == ")") ? prevLine() : t.line;
  throw Err(line,
            "Ожидалась «" + text + "»" + (ru.empty() ? "" : " " + ru) + ", а встретилось " +
                (end ? std::string("конец программы") : "«" + t.text + "»"),
            "Expected “" + text + "”" + (en.empty() ? "" : " " + en) + ", got " +
                (end ? std::string("end of program") : "“" + t.text + "”"));
}

// Takes any identifier token, keywords included, so it suits field names. Names being declared go
// through declaredName, which adds the keyword check.
std::string Parser::ident(const std::string &ru, const std::string &en) {
  const Token &t = cur();
  if (t.kind != TK::ident)
    throw Err(t.line, "Ожидалось " + ru + ", а встретилось «" + t.text + "»",
              "Expected " + en + ", got “" + t.text + "”");
  std::string name = t.text;
  advance();
  return name;
}

std::string Parser::declaredName(const std::string &ru, const std::string &en, const char *whatRu,
                                 const char *whatEn) {
  // Saved before ident() advances, so that the keyword error points at the name itself.
  const int line = cur().line;
  std::string name = ident(ru, en);
  if (isKeyword(name))
    throw Err(line, "«" + name + "» — ключевое слово, его нельзя взять именем " + whatRu,
              "“" + name + "” is a keyword and cannot name a " + whatEn);
  return name;
}

// An identifier in the type tables starts a declaration. The tables are fixed because the dialect
// has no typedef, so no symbol table is needed to tell a declaration from an expression.
bool Parser::atDecl() const { return cur().kind == TK::ident && isTypeWord(cur().text); }

// ---------------------------------------------------------------------------
// Top level and declarations

Unit Parser::parseUnit() {
  Unit unit;
  while (cur().kind != TK::eof) {
    // Stray semicolons between declarations are skipped, for instance one after a function's
    // closing brace.
    if (accept(";")) continue;
    // Must come before the atDecl test: "foo x;" then gets the message about an unknown type
    // instead of the one about code outside functions.
    unknownType();
    const int line = cur().line;
    if (!atDecl())
      throw Err(line,
                "Ожидалось объявление функции или переменной, а встретилось «" + cur().text +
                    "». Код вне функций не выполняется — перенесите его в main()",
                "Expected a function or variable declaration, got “" + cur().text +
                    "”. Code outside functions is not run — move it into main()");
    // base is kept apart from declared because stars belong to one name only. In "int *p, n;"
    // declared is the pointer type for p, while declRest applies base again for n.
    CType base = declSpec();
    CType declared = pointer(base, line);
    const int nameLine = cur().line;
    std::string name = ident("имя", "a name");
    // Checked here and not through declaredName because the message depends on whether a "("
    // follows, which is known only once the name has been read.
    if (isKeyword(name)) {
      const bool fn = is("(");
      throw Err(nameLine, "«" + name + "» — ключевое слово, его нельзя взять именем " + (fn ? "функции" : "переменной"),
                "“" + name + "” is a keyword and cannot name a " + (fn ? "function" : "variable"));
    }
    // Without a "(" this is a variable list. Its group is flattened into globals in source order.
    if (!is("(")) {
      auto group = declRest(base, std::move(declared), std::move(name), nameLine, line);
      for (auto &d : group->decls) unit.globals.push_back(std::move(d));
      continue;
    }
    advance();
    auto fd = std::make_unique<FuncDef>();
    fd->line = line;
    fd->ret = std::move(declared);
    fd->name = std::move(name);
    fd->params = params();
    // A ";" here makes it a prototype, which is stored among the functions with a null body. Code
    // that walks funcs must allow for that.
    if (!accept(";")) {
      if (!is("{"))
        expect("{", "после заголовка функции " + fd->name + "()", "after the header of " + fd->name + "()");
      fd->body = block();
    }
    unit.funcs.push_back(std::move(fd));
  }
  return unit;
}

// Reads type words in any order, so "unsigned const char" and "const unsigned char" give the same
// type. Besides the returned type it leaves isStatic and storage set for the caller; the next call
// overwrites both, even one made for a cast, so read them at once.
CType Parser::declSpec() {
  const int line = cur().line;
  isStatic = false;
  storage.clear();
  bool cnst = false, uns = false, sgn = false, chr = false, shrt = false, intw = false, voidw = false;
  int longs = 0;
  std::string tname;
  while (atDecl()) {
    const std::string w = cur().text;
    if (kRefused.count(w)) {
      if (w == "float" || w == "double")
        throw Err(line, "Дробные типы (" + w + ") лаборатория не поддерживает — только целые",
                  "Floating types (" + w + ") are not supported — integers only");
      if (w == "uint64_t" || w == "int64_t")
        throw Err(line, "64-битные типы лаборатория не поддерживает", "64-bit types are not supported");
      throw Err(line, "«" + w + "» лаборатория не поддерживает: есть только целые типы, массивы и GPIO_InitTypeDef",
                "“" + w + "” is not supported: only integer types, arrays and GPIO_InitTypeDef");
    }
    // Storage classes exclude each other, and a repeated one is refused as well. The word is kept
    // so that params() can reject static and extern.
    if (w == "static" || w == "extern" || w == "register") {
      if (!storage.empty())
        throw Err(line, "Два класса памяти в одном объявлении: " + storage + " и " + w,
                  "Two storage classes in one declaration: " + storage + " and " + w);
      storage = w;
    }
    if (w == "const") cnst = true;
    else if (w == "static") isStatic = true;
    else if (w == "unsigned") uns = true;
    else if (w == "signed") sgn = true;
    else if (w == "char") chr = true;
    else if (w == "short") shrt = true;
    else if (w == "int") intw = true;
    else if (w == "void") voidw = true;
    else if (w == "long") ++longs;
    else if (kFixed.count(w) || periphTypes().count(w)) {
      if (!tname.empty())
        throw Err(line, "Два типа подряд: " + tname + " и " + w, "Two types in a row: " + tname + " and " + w);
      tname = w;
    }
    advance();
  }
  if (longs >= 2)
    throw Err(line, "long long (64 бита) лаборатория не поддерживает", "long long (64-bit) is not supported");
  // True when at least one built-in type word was seen. It tells "const x" (no type at all) from
  // "unsigned x" (an int), and catches mixtures such as "unsigned uint8_t".
  const bool basic = uns || sgn || chr || shrt || intw || voidw || longs > 0;
  if (tname.empty()) {
    if (voidw) return CType::voidType();
    // Both int and long are 32 bits wide, and a type is signed unless unsigned was written, plain
    // char included. For example "unsigned short int" sets uns, shrt and intw and gives 16 bits,
    // unsigned.
    if (basic) return CType::scalar(chr ? 8 : shrt ? 16 : 32, !uns, cnst);
    throw Err(line, "Не указан тип (только const/volatile/static)", "No type given (only const/volatile/static)");
  }
  if (basic) throw Err(line, "Лишнее слово рядом с типом " + tname, "Extra word next to type " + tname);
  if (auto f = kFixed.find(tname); f != kFixed.end()) return CType::scalar(f->second.bits, f->second.isSigned, cnst);
  // A length of -7 marks a bare type name whose stars have not been counted yet. pointer() must
  // see every type returned from here, since it replaces the mark with a usable type or throws.
  if (auto p = kPeriph.find(tname); p != kPeriph.end()) return CType::periph(p->second, -7);
  return CType::initStruct().withLen(-7);
}

// Counts the stars after base and returns the finished type. At most one star is accepted, and the
// -7 marks set by declSpec are resolved here. base stays unchanged, so the caller can use it for
// the next name in the list.
CType Parser::pointer(const CType &base, int line) {
  int n = 0;
  while (accept("*")) {
    ++n;
    // Qualifiers after a star, as in "char *const p", are accepted and dropped; only constness of
    // the pointed-to value is recorded.
    while (accept("const") || accept("volatile")) {
    }
  }
  auto twoStars = [&] {
    return Err(line, "Указатель на указатель лаборатория не поддерживает", "Pointers to pointers are not supported");
  };
  if (base.kind == TKind::initStruct && base.len == -7) {
    if (n == 0) return CType::initStruct();
    if (n == 1) return CType::initPtr();
    throw twoStars();
  }
  if (base.kind == TKind::periph && base.len == -7) {
    if (n == 1) return CType::periph(base.tag);
    if (n == 0) {
      CType p = CType::periph(base.tag);
      std::string full = p.name();
      // Cuts the last two characters of the type's name to show it without its pointer suffix, so
      // it depends on how CType::name() spells pointers.
      std::string bare = full.substr(0, full.size() - 2);
      std::string example = base.tag == "GPIO" ? "GPIO_TypeDef *port = GPIOC;" : full + "p = " + base.tag + "…;";
      throw Err(line, bare + " — это регистры блока, их берут указателем: " + example,
                "Peripheral registers are used through a pointer: GPIO_TypeDef *port = GPIOC;");
    }
    throw twoStars();
  }
  if (n == 0) return base;
  if (n == 1) {
    // The target's constness travels as the second argument, so "const char *" differs from "char
    // *" in the pointer type.
    if (base.kind == TKind::scalar) return CType::ptr(base.withConst(), base.isConst);
    if (base.kind == TKind::voidT)
      throw Err(line, "void * лаборатория не поддерживает — укажите тип: uint8_t *, char *",
                "void * is not supported — give a type: uint8_t *, char *");
  }
  throw twoStars();
}

// Finishes a declaration whose first name has been read: array size, initialiser, further names
// after commas, and the closing ";". Callers must not expect that semicolon again.
std::unique_ptr<DeclGroup> Parser::declRest(const CType &base, CType type, std::string name, int nameLine,
                                            int line) {
  // Copied before any initialiser is parsed. A cast or sizeof inside one calls declSpec, which
  // resets isStatic: in "static int a = (int)x, b;" b would otherwise lose its static.
  const bool st = isStatic;
  auto group = std::make_unique<DeclGroup>(line);
  for (;;) {
    if (type.kind == TKind::voidT)
      throw Err(nameLine, "Переменная «" + name + "» не может быть void", "Variable “" + name + "” cannot be void");
    // Set for "[]", whose length stays 0 until the initialiser has been read.
    bool open = false;
    auto sizeError = [&](int64_t v) {
      return Err(nameLine, "Размер массива «" + name + "» — от 1 до 4096, а не " + std::to_string(v),
                 "Array “" + name + "” size must be 1…4096, not " + std::to_string(v));
    };
    if (accept("[")) {
      if (type.kind != TKind::scalar)
        throw Err(nameLine, "Массивы — только из целых чисел", "Arrays may hold integers only");
      int64_t len = 0;
      if (accept("]")) {
        open = true;
      } else {
        // cond() is used so that a comma can't be part of the size. The tree is evaluated at once
        // and then discarded.
        ExprP e = cond();
        len = constEval(*e);
        if (len < 1 || len > 4096) throw sizeError(len);
        expect("]");
      }
      if (is("["))
        throw Err(nameLine, "Многомерные массивы лаборатория не поддерживает", "Multi-dimensional arrays are not supported");
      type = CType::array(type.withConst(), static_cast<int>(len), type.isConst);
    }
    ExprP init;
    if (accept("=")) {
      if (is("{")) init = initList();
      else init = assign();
    }
    if (open) {
      int64_t len;
      // A string needs one extra element for its terminating zero, which the literal's bytes don't
      // hold: "abc" gives length 4. A list gives its number of values, so {1, 2, 3} gives 3 and an
      // empty list fails the bounds check below.
      if (init && init->kind == ExprKind::StrLit) len = static_cast<int64_t>(as<StrLit>(*init).bytes.size()) + 1;
      else if (init && init->kind == ExprKind::InitList) len = static_cast<int64_t>(as<InitList>(*init).values.size());
      else
        throw Err(nameLine, "У массива «" + name + "» не указан размер — задайте [N] или список значений",
                  "Array “" + name + "” has no size — give [N] or an initializer list");
      // A length taken from the initialiser obeys the same bounds as a written one.
      if (len < 1 || len > 4096) throw sizeError(len);
      type.len = static_cast<int>(len);
    }
    group->decls.push_back(std::make_unique<VarDecl>(nameLine, type, std::move(name), std::move(init), st));
    if (!accept(",")) break;
    // Starts again from base, so the stars and array size of the previous name don't carry over.
    type = pointer(base, cur().line);
    nameLine = cur().line;
    name = declaredName("имя переменной", "a variable name", "переменной", "variable");
  }
  expect(";", "после объявления", "after the declaration");
  return group;
}

// Parses a flat brace list. values and fields stay the same length: fields[i] holds the name for
// ".name = value" and is empty for a positional value. Whether the fields suit the declared type
// is not checked here.
std::unique_ptr<InitList> Parser::initList() {
  auto list = std::make_unique<InitList>(cur().line);
  expect("{");
  while (!is("}") && cur().kind != TK::eof) {
    if (is("{"))
      throw Err(cur().line, "Вложенные списки в фигурных скобках не поддерживаются", "Nested braces are not supported");
    std::optional<std::string> field;
    if (accept(".")) {
      field = ident("имя поля", "a field name");
      expect("=");
    }
    list->values.push_back(assign());
    list->fields.push_back(std::move(field));
    // After a comma the loop tests for "}" again, which is what permits a trailing comma and an
    // empty list.
    if (!accept(",")) break;
  }
  expect("}", "в конце списка значений", "at the end of the initializer");
  return list;
}

// Called with "(" already consumed, and consumes the matching ")". Each parameter needs a name,
// even in a prototype.
std::vector<Param> Parser::params() {
  std::vector<Param> out;
  if (accept(")")) return out;
  // "(void)" means no parameters. Two tokens are examined because void followed by anything else
  // is treated as an ordinary, and then rejected, parameter type.
  if (is("void") && peek(1).kind == TK::punct && peek(1).text == ")") {
    advance();
    advance();
    return out;
  }
  for (;;) {
    const int line = cur().line;
    if (!atDecl())
      throw Err(line, "Ожидался тип параметра, а встретилось «" + cur().text + "»",
                "Expected a parameter type, got “" + cur().text + "”");
    CType base = declSpec();
    // C lets a parameter carry no storage class but register.
    if (storage == "static" || storage == "extern")
      throw Err(line, "Класс памяти " + storage + " у параметра недопустим (разрешён только register)",
                "Storage class " + storage + " is not allowed on a parameter (only register is)");
    CType type = pointer(base, line);
    std::string name = declaredName("имя параметра", "a parameter name", "параметра", "parameter");
    if (accept("[")) {
      // The size is parsed for its syntax only. As in C, an array parameter becomes a pointer, so
      // "uint8_t buf[16]" and "uint8_t *buf" give the same type.
      if (!is("]")) cond();
      expect("]");
      if (type.kind != TKind::scalar)
        throw Err(line, "Массив-параметр — только из целых чисел", "An array parameter may hold integers only");
      type = CType::ptr(type.withConst(), type.isConst);
    }
    if (type.kind == TKind::voidT) throw Err(line, "Параметр не может быть void", "A parameter cannot be void");
    if (type.kind == TKind::initStruct)
      throw Err(line, "Структуру передавайте указателем: GPIO_InitTypeDef *" + name,
                "Pass the struct by pointer: GPIO_InitTypeDef *" + name);
    out.push_back({std::move(type), std::move(name)});
    if (accept(",")) continue;
    expect(")", "после параметров", "after parameters");
    break;
  }
  return out;
}

// Evaluates an array size straight from the tree, because the length must be known while parsing.
// For "4 * 3 + 2" the left side yields 12 and the sum 14. Names, calls and operators not listed
// are refused; macros were replaced by numbers before parsing.
int64_t Parser::constEval(const Expr &e) {
  auto bad = [&](int line) {
    return Err(line, "Размер массива должен быть числом или #define-константой",
               "Array size must be a number or a #define constant");
  };
  switch (e.kind) {
    case ExprKind::NumLit: return as<NumLit>(e).value;
    case ExprKind::Cast: return constEval(*as<Cast>(e).operand);
    case ExprKind::Unary: {
      const auto &u = as<Unary>(e);
      // Negating through unsigned keeps the smallest int64_t value defined; a signed negation of
      // it would overflow.
      if (u.op == "-") return static_cast<int64_t>(0 - static_cast<uint64_t>(constEval(*u.operand)));
      if (u.op == "+") return constEval(*u.operand);
      throw bad(e.line);
    }
    case ExprKind::Binary: {
      const auto &b = as<Binary>(e);
      // Wrapping 64-bit arithmetic: nothing here may overflow a signed type.
      const int64_t l = constEval(*b.left), r = constEval(*b.right);
      const uint64_t ul = static_cast<uint64_t>(l), ur = static_cast<uint64_t>(r);
      if (b.op == "+") return static_cast<int64_t>(ul + ur);
      if (b.op == "-") return static_cast<int64_t>(ul - ur);
      if (b.op == "*") return static_cast<int64_t>(ul * ur);
      if (b.op == "/") {
        if (r == 0) throw bad(e.line);
        // The smallest int64_t divided by -1 doesn't fit and would be undefined, so this divisor
        // is handled as a wrapping negation.
        if (r == -1) return static_cast<int64_t>(0 - ul);
        return l / r;
      }
      if (b.op == "<<") {
        // Shifting a 64-bit value by a negative count or by 64 and more is undefined in C++, so
        // such counts are refused first.
        if (r < 0 || r > 63) throw bad(e.line);
        return static_cast<int64_t>(ul << r);
      }
      throw bad(e.line);
    }
    default: throw bad(e.line);
  }
}

// Guesses that an unrecognised word was meant as a type, so that "foo x;" gets a helpful message.
// It consumes nothing and returns quietly when the tokens could be an expression.
void Parser::unknownType() {
  const Token &t = cur();
  if (t.kind != TK::ident || isTypeWord(t.text)) return;
  // After these words a name or a "*" is normal, as in "return x" or "case LIMIT", so the
  // two-words-in-a-row test would misfire.
  static const std::unordered_set<std::string> skip = {"return", "else",   "do",     "goto",
                                                       "case",   "sizeof", "default"};
  if (skip.count(t.text)) return;
  const Token &n1 = peek(1);
  bool hit = n1.kind == TK::ident;
  if (!hit && n1.kind == TK::punct && n1.text == "*") {
    const Token &n2 = peek(2), &n3 = peek(3);
    // "a * b;" is left alone as a multiplication, while "foo *p = 0;" is reported because more
    // than a semicolon follows the name.
    hit = n2.kind == TK::ident && !(n3.kind == TK::punct && n3.text == ";");
  }
  if (hit)
    throw Err(t.line,
              "Тип «" + t.text +
                  "» лаборатория не знает. Есть целые (int, uint8_t…uint32_t), GPIO_TypeDef * и GPIO_InitTypeDef",
              "The lab does not know type “" + t.text +
                  "”. Available: integers (int, uint8_t…uint32_t), GPIO_TypeDef * and GPIO_InitTypeDef");
}

// ---------------------------------------------------------------------------
// Statements

std::unique_ptr<Block> Parser::block() {
  const int line = cur().line;
  expect("{");
  auto b = std::make_unique<Block>(line);
  while (!is("}")) {
    if (cur().kind == TK::eof)
      throw Err(prevLine(), "Не хватает «}» — блок с строки " + std::to_string(line) + " не закрыт",
                "Missing “}” — the block from line " + std::to_string(line) + " is not closed");
    b->stmts.push_back(stmt());
  }
  advance();
  return b;
}

std::unique_ptr<DeclGroup> Parser::localDecl(int line) {
  CType base = declSpec();
  CType declared = pointer(base, line);
  const int nameLine = cur().line;
  std::string name = declaredName("имя переменной", "a variable name", "переменной", "variable");
  // Caught here because declRest would only complain about a missing ";" at this point.
  if (is("("))
    throw Err(cur().line, "Функцию нельзя объявить внутри другой функции",
              "A function cannot be declared inside another function");
  return declRest(base, std::move(declared), std::move(name), nameLine, line);
}

// The body of if, else, while, for or do: any statement but a declaration, which C
// allows only inside a block.
StmtP Parser::body(const char *keyword) {
  if (atDecl())
    throw Err(cur().line,
              std::string("Объявление не может быть телом ") + keyword + " — заключите его в фигурные скобки { … }",
              std::string("A declaration cannot be the body of ") + keyword + " — put it in braces { … }");
  return stmt();
}

StmtP Parser::stmt() {
  // Nested blocks and bodies all pass through stmt, so this single guard bounds statement nesting.
  Guard guard(*this);
  const int line = cur().line;
  if (is("{")) return block();
  if (accept(";")) return std::make_unique<EmptyStmt>(line);
  unknownType();
  if (atDecl()) return localDecl(line);
  if (cur().kind == TK::ident) {
    const std::string kw = cur().text;
    if (kw == "if") {
      advance();
      expect("(", "после if", "after if");
      ExprP c = expr();
      expect(")", "после условия if", "after the if condition");
      StmtP then = body("if");
      StmtP els;
      // The inner body is parsed first and takes an else that follows it, so each else belongs to
      // the nearest if, as C requires.
      if (accept("else")) els = body("else");
      return std::make_unique<If>(line, std::move(c), std::move(then), std::move(els));
    }
    if (kw == "while") {
      advance();
      expect("(", "после while", "after while");
      ExprP c = expr();
      expect(")", "после условия while", "after the while condition");
      // The new variable hides the method of the same name within its own initialiser, hence the
      // explicit this.
      StmtP body = this->body("while");
      return std::make_unique<While>(line, std::move(c), std::move(body));
    }
    if (kw == "do") {
      advance();
      StmtP body = this->body("do");
      if (!is("while"))
        throw Err(cur().line, "После тела do { … } нужно while (условие);",
                  "do { … } must be followed by while (condition);");
      // The condition stands on its own line in a multi-line do loop, so that line is stored
      // beside the line of the do.
      const int whileLine = cur().line;
      advance();
      expect("(");
      ExprP c = expr();
      expect(")");
      expect(";", "после do … while (…)", "after do … while (…)");
      return std::make_unique<DoWhile>(line, std::move(body), std::move(c), whileLine);
    }
    if (kw == "for") {
      advance();
      expect("(", "после for", "after for");
      auto f = std::make_unique<For>(line);
      unknownType();
      // Each of the three forms of the first part leaves its ";" consumed: localDecl through
      // declRest, accept for an empty part, and expect after an expression. The condition and step
      // stay null when left out.
      if (atDecl()) {
        f->init = localDecl(cur().line);
      } else if (!accept(";")) {
        ExprP e = expr();
        expect(";", "в заголовке for", "in the for header");
        f->init = std::make_unique<ExprStmt>(line, std::move(e));
      }
      if (!is(";")) f->cond = expr();
      expect(";", "в заголовке for", "in the for header");
      if (!is(")")) f->step = expr();
      expect(")", "после заголовка for", "after the for header");
      f->body = body("for");
      return f;
    }
    if (kw == "break") {
      advance();
      expect(";", "после break", "after break");
      return std::make_unique<Break>(line);
    }
    if (kw == "continue") {
      advance();
      expect(";", "после continue", "after continue");
      return std::make_unique<Continue>(line);
    }
    if (kw == "return") {
      advance();
      ExprP v;
      if (!is(";")) v = expr();
      expect(";", "после return", "after return");
      return std::make_unique<Return>(line, std::move(v));
    }
    if (kw == "switch") {
      advance();
      expect("(", "после switch", "after switch");
      ExprP v = expr();
      expect(")", "после выражения switch", "after the switch expression");
      if (!is("{"))
        throw Err(cur().line, "Тело switch пишется в фигурных скобках", "The switch body must be in braces");
      // The body is an ordinary block. Labels are statements of their own among the others, so
      // fall-through follows from the order of the list.
      auto body = block();
      return std::make_unique<Switch>(line, std::move(v), std::move(body));
    }
    if (kw == "case") {
      advance();
      // cond() handles a whole "?:" itself and stops at the label's own colon; expr() would also
      // take in commas.
      ExprP v = cond();
      expect(":", "после case", "after case");
      return std::make_unique<CaseLabel>(line, std::move(v));
    }
    if (kw == "default") {
      advance();
      expect(":", "после default", "after default");
      // A null value is what tells default from case.
      return std::make_unique<CaseLabel>(line, nullptr);
    }
    if (kw == "goto")
      throw Err(line, "«goto» лаборатория не поддерживает — используйте циклы и break",
                "“goto” is not supported — use loops and break");
    if (kw == "else")
      throw Err(line, "else без if — проверьте скобки и «;» перед else",
                "else without if — check braces and “;” before else");
  }
  ExprP e = expr();
  expect(";", "в конце строки", "at the end of the statement");
  return std::make_unique<ExprStmt>(line, std::move(e));
}

// ---------------------------------------------------------------------------
// Expressions

ExprP Parser::expr() {
  ExprP left = assign();
  int folds = 0;
  while (is(",")) {
    const int line = cur().line;
    advance();
    ExprP right = assign();
    left = std::make_unique<Comma>(line, std::move(left), std::move(right));
    // The loop adds no recursion here, yet each comma makes the tree deeper. The levels are
    // counted while the chain grows and returned at its end, so a long chain is refused but
    // separate statements don't add up.
    deeper(2);
    folds += 2;
  }
  depth -= folds;
  return left;
}

ExprP Parser::assign() {
  Guard guard(*this);
  ExprP left = cond();
  if (isAssignOp(cur())) {
    const std::string op = cur().text;
    const int line = cur().line;
    advance();
    // Recursion groups from the right: "a = b = 3" becomes a = (b = 3). Whether the left side can
    // be assigned to is not checked here.
    ExprP right = assign();
    return std::make_unique<Assign>(line, op, std::move(left), std::move(right));
  }
  return left;
}

ExprP Parser::cond() {
  Guard guard(*this);
  ExprP c = binary(1);
  if (!is("?")) return c;
  const int line = cur().line;
  advance();
  // The middle part is enclosed by "?" and ":", so a full expression with commas is allowed. The
  // last part calls cond() again, which makes "a ? b : c ? d : e" nest to the right.
  ExprP t = expr();
  expect(":", "в операторе ?:", "in the ?: operator");
  ExprP e = cond();
  return std::make_unique<Cond>(line, std::move(c), std::move(t), std::move(e));
}

// Precedence climbing: takes operators that bind at least as tightly as minPrec and leaves looser
// ones to the caller. In "a + b * c" the right side of "+" is read with minimum 10, so it takes in
// "* c" before the sum is built.
ExprP Parser::binary(int minPrec) {
  ExprP left = unary();
  int folds = 0;
  for (;;) {
    const int p = precedence(cur());
    if (p == 0 || p < minPrec) break;
    const std::string op = cur().text;
    const int line = cur().line;
    advance();
    // Asking for p + 1 makes equal operators group from the left. In "a - b - c" the right side
    // stops at the second "-" (9 is below 10), which gives (a - b) - c.
    ExprP right = binary(p + 1);
    left = std::make_unique<Binary>(line, op, std::move(left), std::move(right));
    // A chain of operators nests the tree (and the compiler's recursion) one level per
    // operator; each level costs the compiler more stack than a parser level.
    deeper(2);
    folds += 2;
  }
  depth -= folds;
  return left;
}

// A "(" followed by a type word can only be a cast or the operand of sizeof, since type words
// can't name variables. Nothing is consumed.
bool Parser::castAhead() const {
  return is("(") && peek(1).kind == TK::ident && isTypeWord(peek(1).text);
}

ExprP Parser::unary() {
  Guard guard(*this);
  const Token &t = cur();
  const int line = t.line;
  if (t.kind == TK::punct) {
    const std::string op = t.text;
    if (op == "-" || op == "+" || op == "!" || op == "~" || op == "&" || op == "*") {
      advance();
      // An address or a dereference costs the compiler about three times the stack of
      // another operator (the place is probed for its type first).
      const int extra = (op == "*" || op == "&") ? 2 : 0;
      deeper(extra);
      // Operators apply from the right, so "-*p" negates the value read through p.
      ExprP operand = unary();
      depth -= extra;
      return std::make_unique<Unary>(line, op, std::move(operand));
    }
    if (op == "++" || op == "--") {
      advance();
      return std::make_unique<IncDec>(line, op == "++", true, unary());
    }
    if (castAhead()) {
      advance();
      CType base = declSpec();
      CType type = pointer(base, line);
      expect(")", "после типа в приведении", "after the cast type");
      // A cast covers one unary operand only: "(uint8_t)x + 1" casts x and then adds.
      return std::make_unique<Cast>(line, std::move(type), unary());
    }
  }
  if (t.kind == TK::ident && t.text == "sizeof") {
    advance();
    // "sizeof(int)" holds a type and "sizeof(x)" an expression; exactly one of the node's two
    // operands is set. Returning right after the type's ")" lets "sizeof(int) * 2" continue in
    // binary() as a product.
    if (castAhead()) {
      advance();
      CType base = declSpec();
      CType type = pointer(base, line);
      expect(")");
      return std::make_unique<SizeOf>(line, std::move(type), nullptr);
    }
    return std::make_unique<SizeOf>(line, std::nullopt, unary());
  }
  return postfix();
}

// Applies suffixes from left to right, each wrapping the node so far, so "a[i].f" is the field f
// of a[i].
ExprP Parser::postfix() {
  // Noted before primary() runs because parentheses leave no node: "(f)" also comes back as an
  // Ident, and this flag is what lets the call check refuse "(f)(x)".
  const bool plainName = cur().kind == TK::ident;
  ExprP e = primary();
  bool named = plainName && e->kind == ExprKind::Ident;
  int folds = 0;
  for (;;) {
    const int line = cur().line;
    if (accept("[")) {
      ExprP i = expr();
      expect("]");
      e = std::make_unique<Index>(line, std::move(e), std::move(i));
      // Added to the two levels counted below for every suffix, so an index costs three in all.
      // folds keeps the same sum, which must match for depth to be restored.
      deeper(1);
      ++folds;
    } else if (is("(")) {
      if (!named) throw Err(line, "Вызывать можно только функцию по имени", "Only a named function can be called");
      advance();
      const std::string name = as<Ident>(*e).name;
      std::vector<ExprP> args;
      if (!is(")")) {
        args.push_back(assign());
        while (accept(",")) args.push_back(assign());
      }
      expect(")", "после аргументов " + name + "()", "after the arguments of " + name + "()");
      e = std::make_unique<Call>(line, name, std::move(args));
    } else if (is("->") || is(".")) {
      const bool arrow = is("->");
      advance();
      std::string f = ident("имя поля", "a field name");
      e = std::make_unique<Member>(line, std::move(e), std::move(f), arrow);
    } else if (is("++") || is("--")) {
      const bool inc = is("++");
      advance();
      e = std::make_unique<IncDec>(line, inc, false, std::move(e));
    } else {
      break;
    }
    // Once a suffix has been applied the node is no longer a plain name, so "f(1)(2)" is refused
    // at the second "(".
    named = false;
    deeper(2);
    folds += 2;
  }
  depth -= folds;
  return e;
}

ExprP Parser::primary() {
  const Token &t = cur();
  const int line = t.line;
  switch (t.kind) {
    case TK::number: {
      auto n = std::make_unique<NumLit>(line, t.value, t.isUnsigned);
      advance();
      return n;
    }
    case TK::string: {
      std::vector<uint8_t> bytes;
      // Adjacent literals join into one, as in C: "ab" "cd" gives a single literal of four bytes.
      while (cur().kind == TK::string) {
        bytes.insert(bytes.end(), cur().bytes.begin(), cur().bytes.end());
        advance();
      }
      return std::make_unique<StrLit>(line, std::move(bytes));
    }
    case TK::ident: {
      if (isTypeWord(t.text))
        throw Err(line, "Здесь ожидалось выражение, а встретился тип «" + t.text + "»",
                  "Expected an expression, got type “" + t.text + "”");
      auto id = std::make_unique<Ident>(line, t.text);
      advance();
      return id;
    }
    case TK::eof:
      // Reported on the last line read, since the end token has no text to show.
      throw Err(prevLine(), "Программа оборвалась посреди выражения", "The program ends in the middle of an expression");
    case TK::punct:
      if (t.text == "(") {
        advance();
        ExprP e = expr();
        expect(")", "закрывающая скобка", "(closing parenthesis)");
        // The inner tree is returned as it is; grouping is already expressed by its shape.
        return e;
      }
      break;
  }
  throw Err(line, "Неожиданное «" + t.text + "»", "Unexpected “" + t.text + "”");
}

}  // namespace sandbox
