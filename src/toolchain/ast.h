#pragma once
// C types and the syntax tree that the parser hands to the compiler.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

enum class TKind { scalar, voidT, periph, initStruct, initPtr, array, ptr };

struct CType {
  TKind kind = TKind::scalar;
  int bits = 32;
  bool isSigned = true;
  bool isConst = false;
  std::shared_ptr<const CType> elem;  // array element or pointer target: a scalar
  int len = 0;                         // array length; −7 marks a star still to check
  std::string tag;                     // register block kind of a periph type

  static CType scalar(int bits, bool isSigned, bool isConst = false);
  static CType ptr(const CType &target, bool isConst);
  static CType periph(const std::string &tag, int len = 0);
  static CType array(const CType &elem, int len, bool isConst);
  static const CType &int32();
  static const CType &uint32();
  static const CType &voidType();
  static const CType &initStruct();
  static const CType &initPtr();

  CType withLen(int n) const;
  CType withConst() const;  // a copy with const cleared
  std::string name() const;
  bool same(const CType &o) const;
  int size() const;
  CType promoted() const;

  bool isScalar() const { return kind == TKind::scalar; }
  bool isPointerLike() const {
    return kind == TKind::ptr || kind == TKind::periph || kind == TKind::initPtr;
  }
};

// ---------------------------------------------------------------------------
enum class ExprKind { NumLit, StrLit, Ident, Unary, IncDec, Cast, SizeOf, Binary, Cond, Assign, Comma, Index,
                      Call, Member, InitList };

struct Expr {
  Expr(ExprKind k, int l) : kind(k), line(l) {}
  virtual ~Expr() = default;
  ExprKind kind;
  int line;
};
using ExprP = std::unique_ptr<Expr>;

struct NumLit : Expr {
  NumLit(int l, int64_t v, bool u) : Expr(ExprKind::NumLit, l), value(v), isUnsigned(u) {}
  int64_t value;
  bool isUnsigned;
};
struct StrLit : Expr {
  StrLit(int l, std::vector<uint8_t> b) : Expr(ExprKind::StrLit, l), bytes(std::move(b)) {}
  std::vector<uint8_t> bytes;
};
struct Ident : Expr {
  Ident(int l, std::string n) : Expr(ExprKind::Ident, l), name(std::move(n)) {}
  std::string name;
};
struct Unary : Expr {
  Unary(int l, std::string o, ExprP e) : Expr(ExprKind::Unary, l), op(std::move(o)), operand(std::move(e)) {}
  std::string op;
  ExprP operand;
};
struct IncDec : Expr {
  IncDec(int l, bool i, bool p, ExprP e) : Expr(ExprKind::IncDec, l), inc(i), prefix(p), operand(std::move(e)) {}
  bool inc, prefix;
  ExprP operand;
};
struct Cast : Expr {
  Cast(int l, CType t, ExprP e) : Expr(ExprKind::Cast, l), type(std::move(t)), operand(std::move(e)) {}
  CType type;
  ExprP operand;
};
struct SizeOf : Expr {
  SizeOf(int l, std::optional<CType> t, ExprP e)
      : Expr(ExprKind::SizeOf, l), type(std::move(t)), operand(std::move(e)) {}
  std::optional<CType> type;
  ExprP operand;
};
struct Binary : Expr {
  Binary(int l, std::string o, ExprP a, ExprP b)
      : Expr(ExprKind::Binary, l), op(std::move(o)), left(std::move(a)), right(std::move(b)) {}
  std::string op;
  ExprP left, right;
};
struct Cond : Expr {
  Cond(int l, ExprP c, ExprP t, ExprP e)
      : Expr(ExprKind::Cond, l), cond(std::move(c)), then(std::move(t)), els(std::move(e)) {}
  ExprP cond, then, els;
};
struct Assign : Expr {
  Assign(int l, std::string o, ExprP t, ExprP v)
      : Expr(ExprKind::Assign, l), op(std::move(o)), target(std::move(t)), value(std::move(v)) {}
  std::string op;
  ExprP target, value;
};
struct Comma : Expr {
  Comma(int l, ExprP a, ExprP b) : Expr(ExprKind::Comma, l), left(std::move(a)), right(std::move(b)) {}
  ExprP left, right;
};
struct Index : Expr {
  Index(int l, ExprP b, ExprP i) : Expr(ExprKind::Index, l), base(std::move(b)), index(std::move(i)) {}
  ExprP base, index;
};
struct Call : Expr {
  Call(int l, std::string n, std::vector<ExprP> a) : Expr(ExprKind::Call, l), name(std::move(n)), args(std::move(a)) {}
  std::string name;
  std::vector<ExprP> args;
};
struct Member : Expr {
  Member(int l, ExprP b, std::string f, bool a)
      : Expr(ExprKind::Member, l), base(std::move(b)), field(std::move(f)), arrow(a) {}
  ExprP base;
  std::string field;
  bool arrow;
};
struct InitList : Expr {
  explicit InitList(int l) : Expr(ExprKind::InitList, l) {}
  std::vector<ExprP> values;
  std::vector<std::optional<std::string>> fields;
};

// ---------------------------------------------------------------------------
enum class StmtKind { Block, EmptyStmt, ExprStmt, DeclGroup, VarDecl, If, While, DoWhile, For, Break, Continue,
                      Return, Switch, CaseLabel };

struct Stmt {
  Stmt(StmtKind k, int l) : kind(k), line(l) {}
  virtual ~Stmt() = default;
  StmtKind kind;
  int line;
};
using StmtP = std::unique_ptr<Stmt>;

struct Block : Stmt {
  explicit Block(int l) : Stmt(StmtKind::Block, l) {}
  std::vector<StmtP> stmts;
};
struct EmptyStmt : Stmt {
  explicit EmptyStmt(int l) : Stmt(StmtKind::EmptyStmt, l) {}
};
struct ExprStmt : Stmt {
  ExprStmt(int l, ExprP e) : Stmt(StmtKind::ExprStmt, l), expr(std::move(e)) {}
  ExprP expr;
};
struct VarDecl : Stmt {
  VarDecl(int l, CType t, std::string n, ExprP i, bool s)
      : Stmt(StmtKind::VarDecl, l), type(std::move(t)), name(std::move(n)), init(std::move(i)), isStatic(s) {}
  CType type;
  std::string name;
  ExprP init;  // an expression, an InitList, a StrLit, or null
  bool isStatic;
};
struct DeclGroup : Stmt {
  explicit DeclGroup(int l) : Stmt(StmtKind::DeclGroup, l) {}
  std::vector<std::unique_ptr<VarDecl>> decls;
};
struct If : Stmt {
  If(int l, ExprP c, StmtP t, StmtP e) : Stmt(StmtKind::If, l), cond(std::move(c)), then(std::move(t)), els(std::move(e)) {}
  ExprP cond;
  StmtP then, els;
};
struct While : Stmt {
  While(int l, ExprP c, StmtP b) : Stmt(StmtKind::While, l), cond(std::move(c)), body(std::move(b)) {}
  ExprP cond;
  StmtP body;
};
struct DoWhile : Stmt {
  DoWhile(int l, StmtP b, ExprP c, int w)
      : Stmt(StmtKind::DoWhile, l), body(std::move(b)), cond(std::move(c)), whileLine(w) {}
  StmtP body;
  ExprP cond;
  int whileLine;
};
struct For : Stmt {
  explicit For(int l) : Stmt(StmtKind::For, l) {}
  StmtP init;  // a DeclGroup, an ExprStmt, or null
  ExprP cond, step;
  StmtP body;
};
struct Break : Stmt {
  explicit Break(int l) : Stmt(StmtKind::Break, l) {}
};
struct Continue : Stmt {
  explicit Continue(int l) : Stmt(StmtKind::Continue, l) {}
};
struct Return : Stmt {
  Return(int l, ExprP v) : Stmt(StmtKind::Return, l), value(std::move(v)) {}
  ExprP value;
};
struct Switch : Stmt {
  Switch(int l, ExprP v, std::unique_ptr<Block> b) : Stmt(StmtKind::Switch, l), value(std::move(v)), body(std::move(b)) {}
  ExprP value;
  std::unique_ptr<Block> body;
};
struct CaseLabel : Stmt {
  CaseLabel(int l, ExprP v) : Stmt(StmtKind::CaseLabel, l), value(std::move(v)) {}
  ExprP value;  // null for default
};

struct Param {
  CType type;
  std::string name;
};

struct FuncDef {
  int line = 0;
  CType ret;
  std::string name;
  std::vector<Param> params;
  std::unique_ptr<Block> body;  // null for a prototype
};

struct Unit {
  std::vector<std::unique_ptr<VarDecl>> globals;
  std::vector<std::unique_ptr<FuncDef>> funcs;
};

template <class T, class N>
const T &as(const N &node) {
  return static_cast<const T &>(node);
}

}  // namespace sandbox
