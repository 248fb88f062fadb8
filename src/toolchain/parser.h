#pragma once
// Recursive-descent parser of the sandbox's C dialect: tokens → syntax tree.
#include <string>
#include <string_view>
#include <vector>

#include "toolchain/ast.h"
#include "toolchain/lexer.h"

namespace sandbox {

bool isTypeWord(const std::string &word);

class Parser {
public:
  explicit Parser(std::vector<Token> tokens);

  Unit parseUnit();

  // Untrusted input: nesting of statements and expressions is bounded so that neither
  // the parser nor the compiler can run out of stack. One level of parentheses counts
  // about three, one operator of a chain (binary, comma, postfix) two.
  static constexpr int kMaxDepth = 256;

  // Cursor.
  bool is(std::string_view text) const;
  bool accept(std::string_view text);
  void expect(std::string_view text, const std::string &ru = "", const std::string &en = "");
  std::string ident(const std::string &ru, const std::string &en);
  bool atDecl() const;

  // Declarations.
  CType declSpec();
  CType pointer(const CType &base, int line);
  std::unique_ptr<DeclGroup> declRest(const CType &base, CType declared, std::string name, int nameLine,
                                      int line);
  std::unique_ptr<InitList> initList();
  std::vector<Param> params();
  int64_t constEval(const Expr &e);
  void unknownType();

  // Statements and expressions.
  std::unique_ptr<Block> block();
  StmtP stmt();
  ExprP expr();
  ExprP assign();
  ExprP cond();
  ExprP binary(int minPrec);
  ExprP unary();
  ExprP postfix();
  ExprP primary();
  bool castAhead() const;

private:
  struct Guard {
    Guard(Parser &p);
    ~Guard() { --p.depth; }
    Parser &p;
  };
  const Token &cur() const { return tokens[pos]; }
  const Token &peek(size_t k) const { return tokens[std::min(pos + k, tokens.size() - 1)]; }
  void advance() {
    if (pos + 1 < tokens.size()) ++pos;
  }
  int prevLine() const { return pos > 0 ? tokens[pos - 1].line : tokens[0].line; }
  void deeper(int n = 1);
  std::unique_ptr<DeclGroup> localDecl(int line);
  std::string declaredName(const std::string &ru, const std::string &en, const char *whatRu, const char *whatEn);
  StmtP body(const char *keyword);

  std::vector<Token> tokens;
  size_t pos = 0;
  bool isStatic = false;
  std::string storage;  // the storage class of the specifier list just read, or ""
  int depth = 0;
};

}  // namespace sandbox
