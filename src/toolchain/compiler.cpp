// The compiler from the syntax tree to the virtual machine's flat code, and compileC.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <unordered_map>

#include "toolchain/ast.h"
#include "toolchain/lexer.h"
#include "toolchain/parser.h"
#include "toolchain/program.h"
#include "toolchain/regs.h"
#include "toolchain/stm32.h"

namespace sandbox {

namespace {

using Err = SandboxError;

struct Var {
  std::string name;
  CType type;
  bool isGlobal = false;
  int slot = 0;
  int line = 0;
};

// One block's variables in declaration order, with a name index.
struct Scope {
  std::vector<Var> vars;
  std::unordered_map<std::string, size_t> index;
  const Var *find(const std::string &name) const {
    auto it = index.find(name);
    return it == index.end() ? nullptr : &vars[it->second];
  }
  void add(Var v) {
    index[v.name] = vars.size();
    vars.push_back(std::move(v));
  }
};

struct Loop {
  bool isSwitch = false;
  std::vector<size_t> breaks, continues;
};

const char *kFieldNames[4] = {"Pin", "Mode", "Pull", "Speed"};

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isZeroLiteral(const Expr &e) { return e.kind == ExprKind::NumLit && as<NumLit>(e).value == 0; }
bool isTrueLiteral(const Expr *e) { return e && e->kind == ExprKind::NumLit && as<NumLit>(*e).value != 0; }

int convCode(const CType &t) { return (t.bits == 32 ? 0 : t.bits == 8 ? 2 : 4) + (t.isSigned ? 0 : 1); }
int flagOf(const CType &t) { return t.isSigned ? 0 : 1; }
bool isComparison(const std::string &op) {
  return op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
}

class Compiler;

// ---------------------------------------------------------------------------
// Places that can be read and written.
class LValue {
public:
  explicit LValue(Compiler &c) : c(c) {}
  virtual ~LValue() = default;
  virtual void prep() {}
  virtual void load() = 0;
  virtual void loadKeep() { load(); }
  virtual void store() = 0;
  virtual CType type() const = 0;
  virtual std::string name() const = 0;

protected:
  Compiler &c;
};
using LValueP = std::unique_ptr<LValue>;

class Compiler {
public:
  Program compile(const Unit &unit);

  // Code emission.
  void emit(Op op) { code.push_back(static_cast<int64_t>(op)); }
  void emit(Op op, int64_t a) {
    code.push_back(static_cast<int64_t>(op));
    code.push_back(a);
  }
  void emit(Op op, int64_t a, int64_t b) {
    code.push_back(static_cast<int64_t>(op));
    code.push_back(a);
    code.push_back(b);
  }
  size_t jump(Op op) {
    emit(op, -1);
    return code.size() - 1;
  }
  void patch(size_t pos, size_t target) { code[pos] = static_cast<int64_t>(target); }
  [[noreturn]] void err(int line, const std::string &ru, const std::string &en) { throw Err(line, ru, en); }

  // Expressions.
  CType expr(const Expr &e);
  CType scalar(const Expr &e);
  void needScalar(const CType &t, int line);
  void cond(const Expr &e);
  void valueAs(const Expr &e, const CType &dest, int line, const std::string &label);
  void conv(const CType &t) {
    if (t.kind == TKind::scalar) emit(Op::CONV, convCode(t));
  }
  CType common(const CType &a, const CType &b) const {
    return a.promoted().isSigned && b.promoted().isSigned ? CType::int32() : CType::uint32();
  }
  void alignOperands(const CType &l, const CType &r, const CType &common) {
    if (common.isSigned) return;
    if (l.promoted().isSigned) emit(Op::CONV2, 1);
    if (r.promoted().isSigned) emit(Op::CONV, 1);
  }
  int strConst(const std::vector<uint8_t> &bytes);
  int sizeOf(const SizeOf &s);
  CType call(const Call &c);
  CType ident(const Ident &id);
  CType cast(const Cast &c);
  CType unary(const Unary &u);
  CType incDec(const IncDec &e);
  CType binary(const Binary &b);
  CType assign(const Assign &a);

  // Places.
  LValueP lvalue(const Expr &e, int line);
  // A register access path: field names and index expressions, outside in reversed.
  struct PathEl {
    const std::string *name;
    const Expr *index;
  };
  LValueP regPath(const Expr &e, int line);
  LValueP resolveReg(const Expr &base, const std::string &kind, const std::vector<PathEl> &path, int line);
  CType pointerOf(const Expr &e, int line);
  CType arrayPtr(const Var &v);
  std::optional<std::string> periphTag(const Expr &e);
  void checkWritable(const LValue &lv, int line);
  int field(const std::string &name, int line);
  [[noreturn]] void unknown(const std::string &name, int line);
  const Var *lookupVar(const std::string &name) const;
  CType derefType(const Expr &ptr, int line);

  // Statements.
  void function(const FuncDef &fd);
  void stmt(const Stmt &s);
  void switchStmt(const Switch &s);
  void line(int n) { emit(Op::LINE, n); }
  static bool isEmptyBody(const Stmt &s) {
    return s.kind == StmtKind::EmptyStmt || (s.kind == StmtKind::Block && as<Block>(s).stmts.empty());
  }
  int64_t constValue(const Expr &e);
  void declLocal(const VarDecl &d);
  void declInit(const Var &v, const Expr *init, int line);
  void loopBody(const Stmt &body, bool isSwitch);

  int newName(const std::string &n) {
    names.push_back(n);
    return static_cast<int>(names.size()) - 1;
  }

  std::vector<int64_t> code;
  std::vector<std::string> names;
  std::vector<FuncInfo> funcs;
  std::vector<std::vector<int64_t>> roArrays;
  std::unordered_map<std::string, int> funcIndex;
  std::unordered_map<std::string, const FuncDef *> funcDefs;
  std::unordered_map<std::string, Var> globals;
  std::vector<std::string> globalOrder;
  int globalCount = 0;
  std::vector<Scope> scopes;
  int localCount = 0;
  std::vector<Loop> loops;
  std::unordered_map<const CaseLabel *, int64_t> caseTargets;
  std::map<std::vector<uint8_t>, int> strIndex;
  struct StaticInit {
    Var var;
    const Expr *init;
    int line;
  };
  std::vector<StaticInit> staticInits;
  const FuncDef *current = nullptr;
  std::unordered_map<const Expr *, CType> derefTypes;
};

// --- place classes ----------------------------------------------------------

class VarLV : public LValue {
public:
  VarLV(Compiler &c, Var v) : LValue(c), v(std::move(v)) {}
  void load() override { c.emit(v.isGlobal ? Op::LDG : Op::LDL, v.slot); }
  void store() override { c.emit(v.isGlobal ? Op::STG : Op::STL, v.slot); }
  CType type() const override { return v.type; }
  std::string name() const override { return v.name; }
  Var v;
};

class ElemLV : public LValue {
public:
  ElemLV(Compiler &c, Var v, const Expr &index) : LValue(c), v(std::move(v)), index(index) {}
  void prep() override { c.scalar(index); }
  void load() override { c.emit(v.isGlobal ? Op::LDEG : Op::LDEL, v.slot, nameIndex()); }
  void loadKeep() override {
    c.emit(Op::DUP);
    load();
  }
  void store() override { c.emit(v.isGlobal ? Op::STEG : Op::STEL, v.slot, nameIndex()); }
  CType type() const override { return *v.type.elem; }
  std::string name() const override { return v.name; }
  int nameIndex() {
    if (nm < 0) nm = c.newName(v.name);
    return nm;
  }
  Var v;
  const Expr &index;
  int nm = -1;
};

class DerefLV : public LValue {
public:
  DerefLV(Compiler &c, const Expr &ptr, const Expr *index, int line, CType pt)
      : LValue(c), ptr(ptr), index(index), line(line), pt(std::move(pt)) {}
  void prep() override {
    c.expr(ptr);
    if (index) {
      c.scalar(*index);
      c.emit(Op::PADD);
    }
  }
  void load() override {
    c.emit(Op::LDP);
    c.conv(*pt.elem);
  }
  void loadKeep() override {
    c.emit(Op::DUP);
    load();
  }
  void store() override { c.emit(Op::STP); }
  CType type() const override { return *pt.elem; }
  std::string name() const override {
    return ptr.kind == ExprKind::Ident ? "*" + as<Ident>(ptr).name : "*…";
  }
  const Expr &ptr;
  const Expr *index;
  int line;
  CType pt;
};

class FieldLV : public LValue {
public:
  FieldLV(Compiler &c, Var v, int f) : LValue(c), v(std::move(v)), f(f) {}
  void load() override { c.emit(v.isGlobal ? Op::LDFG : Op::LDFL, v.slot, f); }
  void store() override { c.emit(v.isGlobal ? Op::STFG : Op::STFL, v.slot, f); }
  CType type() const override { return CType::uint32(); }
  std::string name() const override { return v.name + "." + kFieldNames[f]; }
  Var v;
  int f;
};

class RegLV : public LValue {
public:
  RegLV(Compiler &c, const Expr &base, std::string kind) : LValue(c), base(base), kind(std::move(kind)) {}
  void prep() override {
    CType t = c.expr(base);
    if (t.kind != TKind::periph || t.tag != kind)
      c.err(base.line, "Ожидался " + kind + "_TypeDef *", "Expected " + kind + "_TypeDef *");
    for (auto &[idx, stride] : indexes) {
      c.scalar(*idx);
      c.emit(Op::PUSH, stride);
      c.emit(Op::MUL, 1);
      c.emit(Op::ADD, 1);
    }
  }
  void load() override { c.emit(Op::RDREG, offset); }
  void loadKeep() override {
    c.emit(Op::DUP);
    load();
  }
  void store() override { c.emit(Op::WRREG, offset); }
  CType type() const override { return width == 16 ? CType::scalar(16, false) : CType::uint32(); }
  std::string name() const override {
    std::string b = base.kind == ExprKind::Ident ? as<Ident>(base).name : kind;
    return b + "->" + display;
  }
  const Expr &base;
  std::string kind;
  int offset = 0;
  std::vector<std::pair<const Expr *, int>> indexes;
  int width = 32;
  std::string display;
};

// --- names ---------------------------------------------------------------------

const Var *Compiler::lookupVar(const std::string &name) const {
  for (auto s = scopes.rbegin(); s != scopes.rend(); ++s)
    if (const Var *v = s->find(name)) return v;
  auto g = globals.find(name);
  return g == globals.end() ? nullptr : &g->second;
}

namespace {

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool oneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// GPIOD…GPIOG: ports the board does not have.
bool missingPort(std::string_view n) { return n.size() == 5 && n.substr(0, 4) == "GPIO" && oneOf(n[4], "DEFG"); }

// USART3–5, UART4/5, SPI2/3, CAN2, I2C1/2, TIMn, ADCn, DMAn and DMAn_Channeln.
bool missingBlock(std::string_view n) {
  auto digitAfter = [&](std::string_view prefix, std::string_view digits) {
    return n.size() == prefix.size() + 1 && n.substr(0, prefix.size()) == prefix && oneOf(n.back(), digits);
  };
  if (digitAfter("USART", "345") || digitAfter("UART", "45") || digitAfter("SPI", "23") || n == "CAN2" ||
      digitAfter("I2C", "12") || digitAfter("ADC", "0123456789"))
    return true;
  if (n.substr(0, 3) == "TIM" && allDigits(n.substr(3))) return true;
  if (n.size() >= 4 && n.substr(0, 3) == "DMA" && n[3] >= '0' && n[3] <= '9')
    return n.size() == 4 || (n.size() == 13 && n.substr(4, 8) == "_Channel" && n[12] >= '0' && n[12] <= '9');
  return false;
}

}  // namespace

void Compiler::unknown(const std::string &name, int line) {
  if (missingPort(name))
    err(line, "Порта " + name + " на плате лаборатории нет — есть GPIOA, GPIOB, GPIOC",
        "There is no " + name + " on the lab board — use GPIOA, GPIOB, GPIOC");
  if (missingBlock(name))
    err(line,
        "Блока " + name +
            " в модели лаборатории нет — есть SPI1, USART1, USART2, CAN1, I2C1, ADC1, TIM1–TIM4, DMA1 (DMA1_Channel1…7)",
        "There is no " + name +
            " in the lab model — use SPI1, USART1, USART2, CAN1, I2C1, ADC1, TIM1–TIM4, DMA1 (DMA1_Channel1…7)");
  if (funcIndex.count(name) || findBuiltin(name))
    err(line, name + " — функция; вызов пишется со скобками: " + name + "(…)",
        name + " is a function; call it with parentheses: " + name + "(…)");
  const std::string key = lower(name);
  std::string found;
  auto tryName = [&](const std::string &n) {
    if (found.empty() && lower(n) == key) found = n;
  };
  for (const std::string &n : stm32::macroNames()) tryName(n);
  for (const PeriphInstance &p : periphInstances) tryName(p.name);
  for (const std::string &n : globalOrder) tryName(n);
  for (const auto &s : scopes)
    for (const Var &v : s.vars) tryName(v.name);
  if (!found.empty())
    err(line,
        "Неизвестное имя «" + name + "». Возможно, «" + found + "»? В C большие и маленькие буквы различаются",
        "Unknown name “" + name + "”. Did you mean “" + found + "”? C is case-sensitive");
  err(line, "Неизвестное имя «" + name + "» — переменная не объявлена или опечатка в макросе",
      "Unknown name “" + name + "” — undeclared variable or a misspelt macro");
}

// --- expressions ---------------------------------------------------------------

void Compiler::needScalar(const CType &t, int line) {
  if (t.kind == TKind::voidT)
    err(line, "Функция ничего не возвращает (void) — её значение использовать нельзя",
        "The function returns void — its value cannot be used");
  if (t.kind != TKind::scalar) err(line, "Здесь нужно число, а не " + t.name(), "A number is needed here, not " + t.name());
}

CType Compiler::scalar(const Expr &e) {
  CType t = expr(e);
  needScalar(t, e.line);
  return t;
}

void Compiler::cond(const Expr &e) {
  CType t = expr(e);
  if (!t.isPointerLike()) needScalar(t, e.line);
}

void Compiler::valueAs(const Expr &e, const CType &dest, int line, const std::string &label) {
  if (dest.kind == TKind::scalar) {
    scalar(e);
    conv(dest);
    return;
  }
  if (dest.kind == TKind::ptr && isZeroLiteral(e)) {
    emit(Op::PUSH, 0);
    return;
  }
  CType t = expr(e);
  const std::string ru = "«" + label + "» — " + dest.name() + ", а передаётся " + t.name();
  const std::string en = "“" + label + "” is " + dest.name() + " but gets " + t.name();
  if (dest.kind == TKind::ptr && t.kind == TKind::ptr) {
    if (dest.elem->bits != t.elem->bits) err(line, ru + ": разная ширина элементов", en + ": element widths differ");
    return;
  }
  if (!dest.same(t)) err(line, ru, en);
}

int Compiler::strConst(const std::vector<uint8_t> &bytes) {
  auto it = strIndex.find(bytes);
  if (it != strIndex.end()) return it->second;
  std::vector<int64_t> arr(bytes.begin(), bytes.end());
  arr.push_back(0);
  roArrays.push_back(std::move(arr));
  const int idx = static_cast<int>(roArrays.size()) - 1;
  strIndex.emplace(bytes, idx);
  return idx;
}

CType Compiler::expr(const Expr &e) {
  switch (e.kind) {
    case ExprKind::NumLit: {
      const auto &n = as<NumLit>(e);
      emit(Op::PUSH, n.value);
      return n.isUnsigned ? CType::uint32() : CType::int32();
    }
    case ExprKind::StrLit: {
      const int i = strConst(as<StrLit>(e).bytes);
      emit(Op::PUSH, static_cast<int64_t>(i + 1) * kPtrScale);
      return CType::ptr(CType::scalar(8, true), true);
    }
    case ExprKind::Ident: return ident(as<Ident>(e));
    case ExprKind::SizeOf:
      emit(Op::PUSH, sizeOf(as<SizeOf>(e)));
      return CType::uint32();
    case ExprKind::Comma: {
      const auto &c = as<Comma>(e);
      expr(*c.left);
      emit(Op::POP);
      return expr(*c.right);
    }
    case ExprKind::Cond: {
      const auto &c = as<Cond>(e);
      cond(*c.cond);
      const size_t j1 = jump(Op::JZ);
      CType a = scalar(*c.then);
      const size_t j2 = jump(Op::JMP);
      patch(j1, code.size());
      CType b = scalar(*c.els);
      patch(j2, code.size());
      if (a.promoted().isSigned != b.promoted().isSigned) emit(Op::CONV, 1);
      return common(a, b);
    }
    case ExprKind::Cast: return cast(as<Cast>(e));
    case ExprKind::Unary: return unary(as<Unary>(e));
    case ExprKind::IncDec: return incDec(as<IncDec>(e));
    case ExprKind::Binary: return binary(as<Binary>(e));
    case ExprKind::Assign: return assign(as<Assign>(e));
    case ExprKind::Index:
    case ExprKind::Member: {
      LValueP p = lvalue(e, e.line);
      p->prep();
      p->load();
      return p->type().promoted();
    }
    case ExprKind::Call: return call(as<Call>(e));
    case ExprKind::InitList:
      err(e.line, "Список в фигурных скобках допустим только при объявлении",
          "A brace list is allowed only in a declaration");
  }
  err(e.line, "Непонятное выражение", "Unknown expression");
}

CType Compiler::ident(const Ident &id) {
  if (const Var *v = lookupVar(id.name)) {
    if (v->type.kind == TKind::array) return arrayPtr(*v);
    if (v->type.kind == TKind::initStruct)
      err(id.line, "Структуру «" + id.name + "» передают адресом: &" + id.name,
          "Pass struct “" + id.name + "” by address: &" + id.name);
    emit(v->isGlobal ? Op::LDG : Op::LDL, v->slot);
    return v->type.kind == TKind::scalar ? v->type.promoted() : v->type;
  }
  if (const PeriphInstance *p = findInstance(id.name)) {
    emit(Op::PUSH, p->base);
    return CType::periph(p->kind);
  }
  unknown(id.name, id.line);
}

CType Compiler::arrayPtr(const Var &v) {
  emit(v.isGlobal ? Op::LDG : Op::LDL, v.slot);
  emit(Op::MKPTR);
  return CType::ptr(*v.type.elem, v.type.isConst);
}

CType Compiler::pointerOf(const Expr &e, int line) {
  CType t = expr(e);  // an array name arrives as a pointer to its element 0
  if (t.kind != TKind::ptr)
    err(line, "Здесь нужен массив или указатель, а не " + t.name(), "An array or a pointer is needed here, not " + t.name());
  return t;
}

int Compiler::sizeOf(const SizeOf &s) {
  if (s.type) return s.type->size();
  const Expr &e = *s.operand;
  auto fail = [&]() {
    err(s.line, "sizeof понимает тип, переменную, строку или элемент массива",
        "sizeof understands a type, a variable, a string or an array element");
  };
  switch (e.kind) {
    case ExprKind::Ident:
      if (const Var *v = lookupVar(as<Ident>(e).name)) return v->type.size();
      break;
    case ExprKind::StrLit: return static_cast<int>(as<StrLit>(e).bytes.size()) + 1;
    case ExprKind::NumLit: return 4;
    case ExprKind::Index: {
      const auto &ix = as<Index>(e);
      if (ix.base->kind == ExprKind::Ident)
        if (const Var *v = lookupVar(as<Ident>(*ix.base).name))
          if (v->type.kind == TKind::array || v->type.kind == TKind::ptr) return v->type.elem->size();
      break;
    }
    case ExprKind::Unary: {
      const auto &u = as<Unary>(e);
      if (u.op == "*" && u.operand->kind == ExprKind::Ident)
        if (const Var *v = lookupVar(as<Ident>(*u.operand).name))
          if (v->type.kind == TKind::ptr) return v->type.elem->size();
      break;
    }
    default: break;
  }
  fail();
  return 0;
}

CType Compiler::cast(const Cast &c) {
  const CType &to = c.type;
  CType t = expr(*c.operand);
  switch (to.kind) {
    case TKind::scalar:
      if (t.isPointerLike() && to.bits == 32) return to.promoted();
      needScalar(t, c.operand->line);
      conv(to);
      return to.promoted();
    case TKind::periph:
      if (t.kind == TKind::scalar || (t.kind == TKind::periph && t.tag == to.tag)) return to;
      err(c.line, "Такое приведение не поддерживается", "This cast is not supported");
    case TKind::ptr:
      if (t.kind == TKind::ptr) return to;
      err(c.line, "Число в указатель лаборатория не превращает — указатель берут от массива или строки",
          "The lab does not turn numbers into pointers — take a pointer to an array or a string");
    case TKind::voidT: return CType::voidType();
    default: err(c.line, "Приведение к " + to.name() + " не поддерживается", "Cast to " + to.name() + " is not supported");
  }
}

CType Compiler::unary(const Unary &u) {
  const Expr &o = *u.operand;
  if (u.op == "&") {
    if (o.kind == ExprKind::Member || o.kind == ExprKind::Index) {
      if (LValueP r = regPath(o, u.line)) {
        auto &reg = static_cast<RegLV &>(*r);
        reg.prep();
        emit(Op::PUSH, reg.offset);
        emit(Op::ADD, 1);
        return CType::uint32();
      }
    }
    if (o.kind == ExprKind::Ident) {
      const Var *v = lookupVar(as<Ident>(o).name);
      if (v && v->type.kind == TKind::initStruct) {
        emit(v->isGlobal ? Op::LDG : Op::LDL, v->slot);
        return CType::initPtr();
      }
      if (v && v->type.kind == TKind::array) return ident(as<Ident>(o));
    }
    if (o.kind == ExprKind::Index) {
      const auto &ix = as<Index>(o);
      CType a = pointerOf(*ix.base, ix.base->line);
      scalar(*ix.index);
      emit(Op::PADD);
      return a;
    }
    err(u.line, "Адрес (&) лаборатория берёт у массива, его элемента (&buf[i]), регистра (&ADC1->DR) и у GPIO_InitTypeDef",
        "The lab takes an address (&) of an array, an element (&buf[i]), a register (&ADC1->DR) or GPIO_InitTypeDef");
  }
  if (u.op == "*") {
    LValueP p = lvalue(u, u.line);
    p->prep();
    p->load();
    return p->type().promoted();
  }
  if (u.op == "!") {
    cond(o);
    emit(Op::LNOT);
    return CType::int32();
  }
  CType p = scalar(o).promoted();
  if (u.op == "-") emit(Op::NEG, flagOf(p));
  else if (u.op == "~") emit(Op::BNOT, flagOf(p));
  return p;
}

CType Compiler::incDec(const IncDec &e) {
  LValueP p = lvalue(*e.operand, e.line);
  checkWritable(*p, e.line);
  const CType t = p->type();
  if (t.kind == TKind::ptr) {
    p->prep();
    p->loadKeep();
    emit(Op::PUSH, e.inc ? 1 : -1);
    emit(Op::PADD);
    p->store();
    if (!e.prefix) {
      emit(Op::PUSH, e.inc ? -1 : 1);
      emit(Op::PADD);
    }
    return t;
  }
  if (t.kind != TKind::scalar)
    err(e.line, "++/-- работают только с числами и указателями", "++/-- work with numbers and pointers only");
  const int f = flagOf(t.promoted());
  p->prep();
  p->loadKeep();
  emit(Op::PUSH, 1);
  emit(e.inc ? Op::ADD : Op::SUB, f);
  conv(t);
  p->store();
  if (!e.prefix) {
    emit(Op::PUSH, 1);
    emit(e.inc ? Op::SUB : Op::ADD, f);
    conv(t);
  }
  return t.promoted();
}

CType Compiler::binary(const Binary &b) {
  if (b.op == "&&" || b.op == "||") {
    const bool isAnd = b.op == "&&";
    const Op j = isAnd ? Op::JZ : Op::JNZ;
    cond(*b.left);
    const size_t j1 = jump(j);
    cond(*b.right);
    const size_t j2 = jump(j);
    emit(Op::PUSH, isAnd ? 1 : 0);
    const size_t j3 = jump(Op::JMP);
    patch(j1, code.size());
    patch(j2, code.size());
    emit(Op::PUSH, isAnd ? 0 : 1);
    patch(j3, code.size());
    return CType::int32();
  }
  const CType lt = expr(*b.left);
  const CType rt = expr(*b.right);
  const bool lp = lt.isPointerLike(), rp = rt.isPointerLike();
  if (!lp && !rp) {
    needScalar(lt, b.left->line);
    needScalar(rt, b.right->line);
    if (b.op == "<<" || b.op == ">>") {
      const CType p = lt.promoted();
      emit(b.op == "<<" ? Op::SHL : Op::SHR, flagOf(p));
      return p;
    }
    const CType c = common(lt, rt);
    static const std::unordered_map<std::string, Op> cmp = {{"==", Op::EQ}, {"!=", Op::NE}, {"<", Op::LT},
                                                            {"<=", Op::LE}, {">", Op::GT},  {">=", Op::GE}};
    static const std::unordered_map<std::string, Op> arith = {{"+", Op::ADD}, {"-", Op::SUB}, {"*", Op::MUL},
                                                              {"/", Op::DIV}, {"%", Op::MOD}, {"&", Op::AND},
                                                              {"|", Op::OR},  {"^", Op::XOR}};
    if (auto it = cmp.find(b.op); it != cmp.end()) {
      alignOperands(lt, rt, c);
      emit(it->second);
      return CType::int32();
    }
    if (auto it = arith.find(b.op); it != arith.end()) {
      alignOperands(lt, rt, c);
      emit(it->second, flagOf(c));
      return c;
    }
    err(b.line, "Оператор " + b.op + " не поддерживается", "Operator " + b.op + " is not supported");
  }
  if (!isComparison(b.op)) {
    if (lt.kind == TKind::ptr && rt.kind == TKind::scalar && (b.op == "+" || b.op == "-")) {
      if (b.op == "-") emit(Op::NEG, 0);
      emit(Op::PADD);
      return lt;
    }
    if (lt.kind == TKind::scalar && rt.kind == TKind::ptr && b.op == "+") {
      emit(Op::PADD);
      return rt;
    }
    if (lt.kind == TKind::ptr && rt.kind == TKind::ptr && b.op == "-") {
      emit(Op::PSUB);
      return CType::int32();
    }
    err(b.line, "Оператор " + b.op + " с указателем не поддерживается",
        "Operator " + b.op + " with a pointer is not supported");
  }
  const bool sameKind = lp && rp && lt.kind == rt.kind;
  const bool withNull = (lp && isZeroLiteral(*b.right)) || (rp && isZeroLiteral(*b.left));
  if (!sameKind && !withNull)
    err(b.line, "Сравнивать можно указатели одного вида или указатель с NULL",
        "Compare pointers of one kind or a pointer with NULL");
  static const std::unordered_map<std::string, Op> cmp = {{"==", Op::EQ}, {"!=", Op::NE}, {"<", Op::LT},
                                                          {"<=", Op::LE}, {">", Op::GT},  {">=", Op::GE}};
  emit(cmp.at(b.op));
  return CType::int32();
}

CType Compiler::assign(const Assign &a) {
  LValueP p = lvalue(*a.target, a.line);
  checkWritable(*p, a.line);
  const CType t = p->type();
  if (t.kind == TKind::ptr && (a.op == "+=" || a.op == "-=")) {
    p->prep();
    p->loadKeep();
    scalar(*a.value);
    if (a.op == "-=") emit(Op::NEG, 0);
    emit(Op::PADD);
    p->store();
    return t;
  }
  if (t.kind != TKind::scalar) {
    if (a.op != "=")
      err(a.line, "Составное присваивание — только для чисел", "Compound assignment is for numbers only");
    p->prep();
    valueAs(*a.value, t, a.line, p->name());
    p->store();
    return t;
  }
  p->prep();
  if (a.op == "=") {
    scalar(*a.value);
  } else if (a.op == "<<=" || a.op == ">>=") {
    p->loadKeep();
    scalar(*a.value);
    emit(a.op == "<<=" ? Op::SHL : Op::SHR, flagOf(t.promoted()));
  } else {
    p->loadKeep();
    const CType rt = scalar(*a.value);
    const CType c = common(t.promoted(), rt);
    alignOperands(t.promoted(), rt, c);
    static const std::unordered_map<std::string, Op> ops = {{"+=", Op::ADD}, {"-=", Op::SUB}, {"*=", Op::MUL},
                                                            {"/=", Op::DIV}, {"%=", Op::MOD}, {"&=", Op::AND},
                                                            {"|=", Op::OR}};
    auto it = ops.find(a.op);
    emit(it == ops.end() ? Op::XOR : it->second, flagOf(c));
  }
  conv(t);
  p->store();
  return t.promoted();
}

CType Compiler::call(const Call &c) {
  const std::string &name = c.name;
  const std::string given = std::to_string(c.args.size());
  auto countError = [&](size_t expected) {
    const std::string ex = std::to_string(expected);
    err(c.line, name + "() ждёт аргументов: " + ex + ", передано: " + given,
        name + "() expects " + ex + " argument(s), got " + given);
  };
  if (auto it = funcIndex.find(name); it != funcIndex.end()) {
    if (irqVectorNumber(name) >= 0)
      err(c.line, name + " вызывает само прерывание, а не программа", name + " is called by the interrupt, not by the program");
    const FuncDef &fd = *funcDefs.at(name);
    if (c.args.size() != fd.params.size()) countError(fd.params.size());
    for (size_t i = 0; i < c.args.size(); ++i)
      valueAs(*c.args[i], fd.params[i].type, c.line, name + "(): аргумент " + std::to_string(i + 1));
    emit(Op::CALL, it->second);
    return fd.ret.kind == TKind::scalar ? fd.ret.promoted() : fd.ret;
  }
  if (const Builtin *b = findBuiltin(name)) {
    const std::string args = b->args;
    if (c.args.size() != args.size()) countError(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      const Expr &a = *c.args[i];
      const std::string n = std::to_string(i + 1);
      if (args[i] == 'g') {
        CType t = expr(a);
        if (t.kind != TKind::periph || t.tag != "GPIO")
          err(c.line, "Аргумент " + n + " функции " + name + "() — порт: GPIOA, GPIOB или GPIOC",
              "Argument " + n + " of " + name + "() is a port: GPIOA, GPIOB or GPIOC");
      } else if (args[i] == 'i') {
        CType t = expr(a);
        if (t.kind != TKind::initPtr)
          err(c.line, "Аргумент " + n + " функции " + name + "() — адрес структуры: &init",
              "Argument " + n + " of " + name + "() is the address of a struct: &init");
      } else {
        scalar(a);
        emit(Op::CONV, 1);
      }
    }
    emit(Op::BUILTIN, b->id, static_cast<int64_t>(args.size()));
    return b->result == 'v' ? CType::voidType() : CType::uint32();
  }
  if (lookupVar(name))
    err(c.line, "«" + name + "» — переменная, а не функция", "“" + name + "” is a variable, not a function");
  if (name.rfind("HAL_", 0) == 0 || name.rfind("__HAL", 0) == 0)
    err(c.line,
        "Функцию " + name +
            "() лаборатория не знает. Из HAL есть: HAL_Init, HAL_Delay, HAL_GetTick, HAL_GPIO_Init, "
            "HAL_GPIO_WritePin, HAL_GPIO_TogglePin, HAL_GPIO_ReadPin, __HAL_RCC_GPIOx_CLK_ENABLE. UART, SPI и CAN — на "
            "регистрах",
        "The lab does not know " + name +
            "(). Available HAL: HAL_Init, HAL_Delay, HAL_GetTick, HAL_GPIO_Init, HAL_GPIO_WritePin, "
            "HAL_GPIO_TogglePin, HAL_GPIO_ReadPin, __HAL_RCC_GPIOx_CLK_ENABLE. UART, SPI and CAN — via registers");
  if (name == "printf" || name == "puts" || name == "sprintf")
    err(c.line, name + "() в лаборатории нет — пишите байты в USART1->DR (см. пример «Hello по UART»)",
        "There is no " + name + "() — write bytes to USART1->DR (see the “Hello over UART” example)");
  err(c.line, "Функция " + name + "() не объявлена", "Function " + name + "() is not declared");
}

// --- places ----------------------------------------------------------------------

int Compiler::field(const std::string &name, int line) {
  for (int i = 0; i < 4; ++i)
    if (name == kFieldNames[i]) return i;
  err(line, "У GPIO_InitTypeDef есть поля Pin, Mode, Pull, Speed — «" + name + "» нет",
      "GPIO_InitTypeDef has fields Pin, Mode, Pull, Speed — not “" + name + "”");
}

std::optional<std::string> Compiler::periphTag(const Expr &e) {
  if (e.kind == ExprKind::Ident) {
    const std::string &n = as<Ident>(e).name;
    if (const Var *v = lookupVar(n)) {
      if (v->type.kind == TKind::periph) return v->type.tag;
      return std::nullopt;
    }
    if (const PeriphInstance *p = findInstance(n)) return std::string(p->kind);
    return std::nullopt;
  }
  if (e.kind == ExprKind::Cast && as<Cast>(e).type.kind == TKind::periph) return as<Cast>(e).type.tag;
  return std::nullopt;
}

LValueP Compiler::regPath(const Expr &e, int line) {
  std::vector<PathEl> path;
  const Expr *cur = &e;
  const Expr *base = nullptr;
  while (!base) {
    if (cur->kind == ExprKind::Member) {
      const auto &m = as<Member>(*cur);
      path.push_back({&m.field, nullptr});
      if (m.arrow) base = m.base.get();
      else cur = m.base.get();
    } else if (cur->kind == ExprKind::Index) {
      const auto &ix = as<Index>(*cur);
      path.push_back({nullptr, ix.index.get()});
      cur = ix.base.get();
    } else {
      return nullptr;
    }
  }
  std::reverse(path.begin(), path.end());
  std::optional<std::string> kind = periphTag(*base);
  if (!kind || !regMap(*kind)) return nullptr;
  return resolveReg(*base, *kind, path, line);
}

LValueP Compiler::resolveReg(const Expr &base, const std::string &kindTag, const std::vector<PathEl> &path, int line) {
  const std::string *kind = &kindTag;
  const RegMap *map = regMap(kindTag);
  auto reg = std::make_unique<RegLV>(*this, base, kindTag);
  bool inStruct = false;
  size_t i = 0;
  for (;;) {
    if (!path[i].name)
      err(line, "Лишние квадратные скобки после " + reg->display, "Unexpected brackets after " + reg->display);
    const std::string &name = *path[i].name;
    const RegDef *def = map->find(name);
    if (!def)
      err(line, "У блока " + *kind + " нет регистра " + name + ". Есть: " + map->keys(),
          *kind + " has no register " + name + ". Available: " + map->keys());
    reg->display = inStruct ? reg->display + "." + name : name;
    reg->offset += def->offset;
    ++i;
    if (def->count > 0) {
      const std::string cnt = std::to_string(def->count);
      if (i >= path.size() || !path[i].index)
        err(line, reg->display + " — массив из " + cnt + ": укажите номер, например " + reg->display + "[0]",
            reg->display + " is an array of " + cnt + ": give an index, e.g. " + reg->display + "[0]");
      const Expr *idx = path[i].index;
      if (idx->kind == ExprKind::NumLit) {
        const int64_t v = as<NumLit>(*idx).value;
        if (v < 0 || v >= def->count) {
          const std::string last = std::to_string(def->count - 1);
          err(line, reg->display + "[" + std::to_string(v) + "]: номера от 0 до " + last,
              reg->display + "[" + std::to_string(v) + "]: indices 0…" + last);
        }
      }
      reg->indexes.emplace_back(idx, def->stride);
      reg->display += "[…]";
      ++i;
      if (def->fields) {
        if (i >= path.size())
          err(line, reg->display + " — структура: укажите поле (" + def->fields->keys() + ")",
              reg->display + " is a struct: name a field (" + def->fields->keys() + ")");
        map = def->fields;
        inStruct = true;
        continue;
      }
    }
    reg->width = def->width;
    if (i < path.size())
      err(line, "После " + reg->display + " лишнее обращение", "Unexpected access after " + reg->display);
    break;
  }
  return reg;
}

CType Compiler::derefType(const Expr &p, int line) {
  if (p.kind == ExprKind::StrLit) return CType::ptr(CType::scalar(8, true), true);
  if (p.kind == ExprKind::Ident) {
    const std::string &n = as<Ident>(p).name;
    const Var *v = lookupVar(n);
    if (v && v->type.kind == TKind::ptr) return v->type;
    if (v && v->type.kind == TKind::array) return CType::ptr(*v->type.elem, v->type.isConst);
    if (!v && !findInstance(n)) unknown(n, line);
    // A variable of another type, or a peripheral block named without "->".
    err(line, "«" + n + "» — не массив и не указатель: [] и * к нему не применить",
        "“" + n + "” is neither an array nor a pointer: [] and * do not apply");
  }
  // Compile only to learn the type, then drop the code again. The type is kept, so that
  // nested dereferences are not compiled again and again (that would be exponential).
  auto known = derefTypes.find(&p);
  CType t;
  if (known != derefTypes.end()) {
    t = known->second;
  } else {
    const size_t codeMark = code.size(), nameMark = names.size();
    t = expr(p);
    code.resize(codeMark);
    names.resize(nameMark);
    derefTypes.emplace(&p, t);
  }
  if (t.kind != TKind::ptr)
    err(line, "Разыменовать (*) можно только указатель — к регистрам обращаются так: GPIOC->ODR",
        "Only a pointer can be dereferenced (*) — access registers like GPIOC->ODR");
  return t;
}

LValueP Compiler::lvalue(const Expr &e, int line) {
  if (e.kind == ExprKind::Ident) {
    const std::string &n = as<Ident>(e).name;
    if (const Var *v = lookupVar(n)) {
      if (v->type.kind == TKind::array)
        err(line, "Массиву «" + n + "» целиком присвоить нельзя — только элементу: " + n + "[i] = …",
            "Array “" + n + "” cannot be assigned as a whole — assign an element: " + n + "[i] = …");
      if (v->type.kind == TKind::initStruct)
        err(line, "Структуре «" + n + "» присваивают по полям: " + n + ".Pin = …",
            "Assign struct “" + n + "” field by field: " + n + ".Pin = …");
      return std::make_unique<VarLV>(*this, *v);
    }
    if (findInstance(n))
      err(line, n + " — адрес периферии, его нельзя менять. Регистр пишется так: " + n + "->…",
          n + " is a peripheral address and cannot change. Write a register: " + n + "->…");
    unknown(n, line);
  }
  if (e.kind == ExprKind::Member || e.kind == ExprKind::Index)
    if (LValueP r = regPath(e, line)) return r;
  if (e.kind == ExprKind::Index) {
    const auto &ix = as<Index>(e);
    if (ix.base->kind == ExprKind::Ident) {
      const std::string &n = as<Ident>(*ix.base).name;
      const Var *v = lookupVar(n);
      if (v && v->type.kind == TKind::array) return std::make_unique<ElemLV>(*this, *v, *ix.index);
      if (!v && !findInstance(n)) unknown(n, line);
    }
    CType pt = derefType(*ix.base, line);
    return std::make_unique<DerefLV>(*this, *ix.base, ix.index.get(), line, std::move(pt));
  }
  if (e.kind == ExprKind::Unary && as<Unary>(e).op == "*") {
    const Expr &p = *as<Unary>(e).operand;
    CType pt = derefType(p, line);
    return std::make_unique<DerefLV>(*this, p, nullptr, line, std::move(pt));
  }
  if (e.kind == ExprKind::Member) {
    const auto &m = as<Member>(e);
    if (m.base->kind == ExprKind::Ident) {
      const std::string &a = as<Ident>(*m.base).name;
      const Var *v = lookupVar(a);
      const bool inst = !v && findInstance(a);
      if (!v && !inst) unknown(a, line);
      if (v && ((m.arrow && v->type.kind == TKind::initPtr) || (!m.arrow && v->type.kind == TKind::initStruct)))
        return std::make_unique<FieldLV>(*this, *v, field(m.field, line));
      if (v && m.arrow && v->type.kind == TKind::initStruct)
        err(line, "«" + a + "» — структура, не указатель: пишите " + a + "." + m.field,
            "“" + a + "” is a struct, not a pointer: write " + a + "." + m.field);
      if (!m.arrow && (inst || (v && (v->type.kind == TKind::periph || v->type.kind == TKind::initPtr ||
                                      v->type.kind == TKind::ptr))))
        err(line, a + " — указатель: к регистру обращаются стрелкой " + a + "->" + m.field,
            a + " is a pointer: use an arrow " + a + "->" + m.field);
    }
    if (m.arrow)
      err(line, "Стрелка -> — у блока периферии (GPIOA, USART1, CAN1…) или указателя на GPIO_InitTypeDef",
          "The arrow -> applies to a peripheral (GPIOA, USART1, CAN1…) or a GPIO_InitTypeDef pointer");
    err(line, "Точка — у структуры GPIO_InitTypeDef или элемента массива регистров (sTxMailBox[0].TIR)",
        "A dot applies to GPIO_InitTypeDef or to a register array element (sTxMailBox[0].TIR)");
  }
  err(line, "Слева от «=» должна быть переменная, элемент массива, *указатель или регистр",
      "The left side of “=” must be a variable, an array element, *pointer or a register");
}

void Compiler::checkWritable(const LValue &lv, int line) {
  bool isConst = false;
  if (auto *v = dynamic_cast<const VarLV *>(&lv)) isConst = v->v.type.kind != TKind::ptr && v->v.type.isConst;
  else if (auto *el = dynamic_cast<const ElemLV *>(&lv)) isConst = el->v.type.isConst;
  else if (auto *d = dynamic_cast<const DerefLV *>(&lv)) isConst = d->pt.isConst;
  else if (auto *r = dynamic_cast<const RegLV *>(&lv)) {
    if (r->kind == "GPIO" && r->display == "IDR")
      err(line, "IDR — регистр только для чтения: он показывает уровни на выводах. Выход задают ODR, BSRR, BRR",
          "IDR is read-only: it shows pin levels. Outputs are set by ODR, BSRR, BRR");
  }
  if (isConst)
    err(line, "«" + lv.name() + "» объявлена как const — менять её нельзя", "“" + lv.name() + "” is const — it cannot be changed");
}

// --- declarations ------------------------------------------------------------------

void Compiler::declLocal(const VarDecl &d) {
  if (const Var *v = scopes.back().find(d.name))
    err(d.line, "Переменная «" + d.name + "» уже объявлена в этом блоке (строка " + std::to_string(v->line) + ")",
        "Variable “" + d.name + "” is already declared in this block (line " + std::to_string(v->line) + ")");
  Var v{d.name, d.type, false, 0, d.line};
  // As in C, the name is in scope from the end of its declarator, so its own
  // initialiser already sees it (and not an outer variable of the same name).
  if (!d.isStatic) {
    v.slot = localCount++;
    scopes.back().add(v);
    line(d.line);
    declInit(v, d.init.get(), d.line);
  } else {
    v.isGlobal = true;
    v.slot = globalCount++;
    staticInits.push_back({v, d.init.get(), d.line});
    scopes.back().add(std::move(v));
  }
}

void Compiler::declInit(const Var &v, const Expr *init, int ln) {
  const bool g = v.isGlobal;
  if (v.type.kind == TKind::array) {
    const int len = v.type.len;
    const CType &el = *v.type.elem;
    emit(g ? Op::ALLOCG : Op::ALLOCL, v.slot, len);
    if (!init) return;
    if (init->kind == ExprKind::StrLit) {
      const auto &bytes = as<StrLit>(*init).bytes;
      if (el.bits != 8)
        err(ln, "Строкой задают только массив char/uint8_t", "Only a char/uint8_t array can be initialised with a string");
      if (static_cast<int64_t>(bytes.size()) > len) {
        const std::string cnt = std::to_string(bytes.size()), l = std::to_string(len);
        err(ln, "Строка длиннее массива «" + v.name + "» (" + cnt + " > " + l + ")",
            "The string is longer than array “" + v.name + "” (" + cnt + " > " + l + ")");
      }
      const int nm = newName(v.name);
      for (size_t i = 0; i < bytes.size(); ++i) {
        emit(Op::PUSH, static_cast<int64_t>(i));
        emit(Op::PUSH, bytes[i]);
        conv(el);
        emit(g ? Op::STEG : Op::STEL, v.slot, nm);
        emit(Op::POP);
      }
      return;
    }
    if (init->kind != ExprKind::InitList)
      err(ln, "Массив «" + v.name + "» задают списком в фигурных скобках: = {1, 2, 3}",
          "Initialise array “" + v.name + "” with a brace list: = {1, 2, 3}");
    const auto &list = as<InitList>(*init);
    if (static_cast<int64_t>(list.values.size()) > len) {
      const std::string cnt = std::to_string(list.values.size()), l = std::to_string(len);
      err(ln, "В списке " + cnt + " значений, а массив «" + v.name + "» на " + l,
          "The list has " + cnt + " values but array “" + v.name + "” holds " + l);
    }
    const int nm = newName(v.name);
    for (size_t i = 0; i < list.values.size(); ++i) {
      if (list.fields[i]) err(ln, "У массива нет полей", "Arrays have no fields");
      emit(Op::PUSH, static_cast<int64_t>(i));
      scalar(*list.values[i]);
      conv(el);
      emit(g ? Op::STEG : Op::STEL, v.slot, nm);
      emit(Op::POP);
    }
    return;
  }
  if (v.type.kind == TKind::initStruct) {
    emit(g ? Op::ALLOCG : Op::ALLOCL, v.slot, 4);
    if (!init) return;
    if (init->kind != ExprKind::InitList)
      err(ln, "GPIO_InitTypeDef задают списком: = {0} или {.Pin = GPIO_PIN_13, …}",
          "Initialise GPIO_InitTypeDef with a list: = {0} or {.Pin = GPIO_PIN_13, …}");
    const auto &list = as<InitList>(*init);
    for (size_t i = 0; i < list.values.size(); ++i) {
      int f;
      if (list.fields[i]) {
        f = field(*list.fields[i], ln);
      } else {
        if (i > 3) {
          const std::string what = std::to_string(i);
          err(ln, "У GPIO_InitTypeDef есть поля Pin, Mode, Pull, Speed — «" + what + "» нет",
              "GPIO_InitTypeDef has fields Pin, Mode, Pull, Speed — not “" + what + "”");
        }
        f = static_cast<int>(i);
      }
      scalar(*list.values[i]);
      emit(Op::CONV, 1);
      emit(g ? Op::STFG : Op::STFL, v.slot, f);
      emit(Op::POP);
    }
    return;
  }
  if (init && init->kind == ExprKind::InitList)
    err(ln, "Список в фигурных скобках — только для массива или GPIO_InitTypeDef",
        "A brace list is only for an array or GPIO_InitTypeDef");
  if (!init) emit(Op::PUSH, 0);
  else valueAs(*init, v.type, ln, v.name);
  emit(g ? Op::STG : Op::STL, v.slot);
  emit(Op::POP);
}

// --- statements ----------------------------------------------------------------------

void Compiler::loopBody(const Stmt &body, bool isSwitch) {
  loops.push_back(Loop{isSwitch, {}, {}});
  stmt(body);
}

void Compiler::function(const FuncDef &fd) {
  FuncInfo &info = funcs[funcIndex.at(fd.name)];
  info.addr = static_cast<int64_t>(code.size());
  current = &fd;
  localCount = 0;
  scopes.assign(1, {});
  for (const Param &p : fd.params) {
    if (scopes.back().find(p.name))
      err(fd.line, "Два параметра с именем «" + p.name + "»", "Two parameters named “" + p.name + "”");
    scopes.back().add(Var{p.name, p.type, false, localCount++, fd.line});
  }
  for (const StmtP &s : fd.body->stmts) stmt(*s);
  emit(Op::PUSH, 0);
  emit(Op::RET);
  funcs[funcIndex.at(fd.name)].locals = localCount;
  scopes.clear();
  current = nullptr;
}

void Compiler::stmt(const Stmt &s) {
  const int L = s.line;
  switch (s.kind) {
    case StmtKind::Block:
      scopes.emplace_back();
      for (const StmtP &x : as<Block>(s).stmts) stmt(*x);
      scopes.pop_back();
      return;
    case StmtKind::EmptyStmt: line(L); return;
    case StmtKind::ExprStmt:
      line(L);
      expr(*as<ExprStmt>(s).expr);
      emit(Op::POP);
      return;
    case StmtKind::DeclGroup:
      for (const auto &d : as<DeclGroup>(s).decls) declLocal(*d);
      return;
    case StmtKind::VarDecl: declLocal(as<VarDecl>(s)); return;
    case StmtKind::If: {
      const auto &f = as<If>(s);
      line(L);
      cond(*f.cond);
      const size_t je = jump(Op::JZ);
      stmt(*f.then);
      if (f.els) {
        const size_t jf = jump(Op::JMP);
        patch(je, code.size());
        stmt(*f.els);
        patch(jf, code.size());
      } else {
        patch(je, code.size());
      }
      return;
    }
    case StmtKind::While: {
      const auto &w = as<While>(s);
      const bool forever = isTrueLiteral(w.cond.get());
      if (forever && isEmptyBody(*w.body)) {
        line(L);
        emit(Op::IDLE);
        return;
      }
      const size_t top = code.size();
      line(L);
      size_t je = 0;
      if (!forever) {
        cond(*w.cond);
        je = jump(Op::JZ);
      }
      loopBody(*w.body, false);
      Loop lp = std::move(loops.back());
      loops.pop_back();
      emit(Op::JMP, static_cast<int64_t>(top));
      const size_t end = code.size();
      if (!forever) patch(je, end);
      for (size_t b : lp.breaks) patch(b, end);
      for (size_t c : lp.continues) patch(c, top);
      return;
    }
    case StmtKind::DoWhile: {
      const auto &d = as<DoWhile>(s);
      const size_t top = code.size();
      loopBody(*d.body, false);
      Loop lp = std::move(loops.back());
      loops.pop_back();
      const size_t c = code.size();
      line(d.whileLine);
      cond(*d.cond);
      emit(Op::JNZ, static_cast<int64_t>(top));
      const size_t end = code.size();
      for (size_t b : lp.breaks) patch(b, end);
      for (size_t x : lp.continues) patch(x, c);
      return;
    }
    case StmtKind::For: {
      const auto &f = as<For>(s);
      scopes.emplace_back();
      if (f.init) stmt(*f.init);
      const bool forever = !f.cond || isTrueLiteral(f.cond.get());
      if (forever && !f.step && isEmptyBody(*f.body)) {
        line(L);
        emit(Op::IDLE);
        scopes.pop_back();
        return;
      }
      const size_t top = code.size();
      line(L);
      size_t je = 0;
      if (!forever) {
        cond(*f.cond);
        je = jump(Op::JZ);
      }
      loopBody(*f.body, false);
      Loop lp = std::move(loops.back());
      loops.pop_back();
      const size_t c = code.size();
      if (f.step) {
        line(L);
        expr(*f.step);
        emit(Op::POP);
      }
      emit(Op::JMP, static_cast<int64_t>(top));
      const size_t end = code.size();
      if (!forever) patch(je, end);
      for (size_t b : lp.breaks) patch(b, end);
      for (size_t x : lp.continues) patch(x, c);
      scopes.pop_back();
      return;
    }
    case StmtKind::Break: {
      if (loops.empty()) err(L, "break вне цикла и switch", "break outside a loop or switch");
      line(L);
      loops.back().breaks.push_back(jump(Op::JMP));
      return;
    }
    case StmtKind::Continue: {
      auto it = std::find_if(loops.rbegin(), loops.rend(), [](const Loop &l) { return !l.isSwitch; });
      if (it == loops.rend()) err(L, "continue вне цикла", "continue outside a loop");
      line(L);
      it->continues.push_back(jump(Op::JMP));
      return;
    }
    case StmtKind::Return: {
      const auto &r = as<Return>(s);
      const FuncDef &fd = *current;
      line(L);
      if (!r.value) {
        if (fd.ret.kind != TKind::voidT)
          err(L, fd.name + "() должна вернуть значение: return <число>;", fd.name + "() must return a value");
        emit(Op::PUSH, 0);
      } else {
        if (fd.ret.kind == TKind::voidT)
          err(L, fd.name + "() объявлена как void — вернуть значение нельзя", fd.name + "() is void — it cannot return a value");
        valueAs(*r.value, fd.ret, L, fd.name + "()");
      }
      emit(Op::RET);
      return;
    }
    case StmtKind::Switch: switchStmt(as<Switch>(s)); return;
    case StmtKind::CaseLabel: {
      const auto &c = as<CaseLabel>(s);
      if (auto t = caseTargets.find(&c); t != caseTargets.end()) {
        t->second = static_cast<int64_t>(code.size());
        return;
      }
      const std::string kw = c.value ? "case" : "default";
      err(L, kw + " должен стоять прямо в теле switch", kw + " must be directly inside a switch body");
    }
  }
  err(L, "Непонятный оператор", "Unknown statement");
}

void Compiler::switchStmt(const Switch &s) {
  line(s.line);
  const CType t = scalar(*s.value).promoted();
  const int h = localCount++;
  emit(Op::STL, h);
  emit(Op::POP);
  std::unordered_map<const CaseLabel *, int64_t> labels;
  std::vector<std::pair<size_t, const CaseLabel *>> jumps;
  std::map<int64_t, int> seen;
  const CaseLabel *def = nullptr;
  for (const StmtP &x : s.body->stmts) {
    if (x->kind != StmtKind::CaseLabel) continue;
    const auto &c = as<CaseLabel>(*x);
    labels.emplace(&c, -1);
    if (!c.value) {
      if (def) err(c.line, "Второй default в switch", "A second default in switch");
      def = &c;
      continue;
    }
    const uint64_t raw = static_cast<uint64_t>(constValue(*c.value)) & 0xFFFFFFFFull;
    const int64_t v = t.isSigned ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(raw)))
                                 : static_cast<int64_t>(raw);
    if (auto it = seen.find(v); it != seen.end()) {
      const std::string vs = std::to_string(v), ls = std::to_string(it->second);
      err(c.line, "case " + vs + " уже есть (строка " + ls + ")", "case " + vs + " already exists (line " + ls + ")");
    }
    seen.emplace(v, c.line);
    emit(Op::LDL, h);
    emit(Op::PUSH, v);
    emit(Op::EQ);
    jumps.emplace_back(jump(Op::JNZ), &c);
  }
  const size_t jd = jump(Op::JMP);
  std::unordered_map<const CaseLabel *, int64_t> outer = std::move(caseTargets);
  caseTargets = std::move(labels);
  loops.push_back(Loop{true, {}, {}});
  scopes.emplace_back();
  for (const StmtP &x : s.body->stmts) stmt(*x);
  scopes.pop_back();
  Loop lp = std::move(loops.back());
  loops.pop_back();
  labels = std::move(caseTargets);
  caseTargets = std::move(outer);
  const size_t end = code.size();
  auto addrOf = [&](const CaseLabel *c) {
    auto l = labels.find(c);
    return l == labels.end() || l->second < 0 ? end : static_cast<size_t>(l->second);
  };
  for (auto &[pos, c] : jumps) patch(pos, addrOf(c));
  patch(jd, def ? addrOf(def) : end);
  for (size_t b : lp.breaks) patch(b, end);
}

int64_t Compiler::constValue(const Expr &e) {
  auto bad = [&]() {
    return Err(e.line, "Метка case должна быть константой: числом, символом или #define",
               "A case label must be a constant: a number, a character or a #define");
  };
  switch (e.kind) {
    case ExprKind::NumLit: return as<NumLit>(e).value;
    case ExprKind::Unary: {
      const auto &u = as<Unary>(e);
      const uint64_t v = static_cast<uint64_t>(constValue(*u.operand));
      if (u.op == "-") return static_cast<int64_t>(0 - v);
      if (u.op == "+") return static_cast<int64_t>(v);
      if (u.op == "~") return static_cast<int64_t>(~v);
      if (u.op == "!") return v == 0 ? 1 : 0;
      throw bad();
    }
    case ExprKind::Binary: {
      const auto &b = as<Binary>(e);
      const std::string &op = b.op;
      static const std::set<std::string> ok = {"+", "-", "*", "<<", ">>", "&", "|", "^", "/", "%"};
      if (!ok.count(op)) throw bad();
      // 64-bit wrapping arithmetic; shifts outside 0…63 and zero divisors are refused.
      const int64_t l = constValue(*b.left), r = constValue(*b.right);
      const uint64_t ul = static_cast<uint64_t>(l), ur = static_cast<uint64_t>(r);
      if (op == "+") return static_cast<int64_t>(ul + ur);
      if (op == "-") return static_cast<int64_t>(ul - ur);
      if (op == "*") return static_cast<int64_t>(ul * ur);
      if (op == "&") return l & r;
      if (op == "|") return l | r;
      if (op == "^") return l ^ r;
      if (op == "<<" || op == ">>") {
        if (r < 0 || r > 63) throw bad();
        return op == "<<" ? static_cast<int64_t>(ul << r) : (l >> r);
      }
      if (r == 0) throw bad();
      if (r == -1) return op == "/" ? static_cast<int64_t>(0 - ul) : 0;
      return op == "/" ? l / r : l % r;
    }
    case ExprKind::Cast: {
      const auto &c = as<Cast>(e);
      const int64_t v = constValue(*c.operand);
      if (c.type.kind != TKind::scalar) return v;
      const uint64_t mask = c.type.bits == 32 ? 0xFFFFFFFFull : c.type.bits == 16 ? 0xFFFFull : 0xFFull;
      const uint64_t low = static_cast<uint64_t>(v) & mask;
      if (c.type.isSigned && (low & ((mask >> 1) + 1))) return static_cast<int64_t>(low | ~mask);
      return static_cast<int64_t>(low);
    }
    default: throw bad();
  }
}

// --- the whole unit ----------------------------------------------------------------

Program Compiler::compile(const Unit &unit) {
  std::set<std::string> withBody;
  for (const auto &f : unit.funcs)
    if (f->body) withBody.insert(f->name);

  for (const auto &fp : unit.funcs) {
    const FuncDef &f = *fp;
    if (!f.body && !withBody.count(f.name) && findBuiltin(f.name)) continue;
    auto it = funcDefs.find(f.name);
    if (it != funcDefs.end()) {
      const FuncDef &first = *it->second;
      if (first.body && f.body)
        err(f.line,
            "Функция " + f.name + "() определена дважды (первый раз — строка " + std::to_string(first.line) + ")",
            "Function " + f.name + "() is defined twice (first on line " + std::to_string(first.line) + ")");
      if (first.params.size() != f.params.size())
        err(f.line, "У " + f.name + "() разное число параметров в объявлении и определении",
            f.name + "() has a different number of parameters in its declaration and definition");
      if (f.body) it->second = &f;
      continue;
    }
    funcDefs[f.name] = &f;
    funcIndex[f.name] = static_cast<int>(funcs.size());
    funcs.push_back(FuncInfo{f.name, static_cast<int>(f.params.size()), -1, 0});
  }

  auto mainIt = funcDefs.find("main");
  if (mainIt == funcDefs.end() || !mainIt->second->body)
    err(1, "Нет функции main() — программа начинается с неё: int main(void) { … }",
        "No main() function — the program starts there: int main(void) { … }");

  std::map<int, int> irqHandlers;
  for (const IrqVector &v : irqVectors) {
    auto it = funcDefs.find(v.name);
    if (it == funcDefs.end() || !it->second->body) continue;
    const FuncDef &f = *it->second;
    if (!f.params.empty() || f.ret.kind != TKind::voidT)
      err(f.line, std::string("Обработчик прерывания ") + v.name + " должен быть void " + v.name + "(void)",
          std::string("Interrupt handler ") + v.name + " must be void " + v.name + "(void)");
    irqHandlers[v.irq] = funcIndex.at(v.name);
  }
  for (const FuncInfo &fi : funcs) {
    const std::string &n = fi.name;
    const std::string suffix = "_IRQHandler";
    if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        irqVectorNumber(n) < 0) {
      std::string list;
      for (const IrqVector &v : irqVectors) list += (list.empty() ? "" : ", ") + std::string(v.name);
      err(funcDefs.at(n)->line, "Обработчика " + n + " в таблице векторов нет. Лаборатория знает: " + list,
          "There is no " + n + " in the vector table. The lab knows: " + list);
    }
  }

  for (const auto &g : unit.globals) {
    if (globals.count(g->name))
      err(g->line, "Переменная «" + g->name + "» уже объявлена", "Variable “" + g->name + "” is already declared");
    if (funcIndex.count(g->name))
      err(g->line, "«" + g->name + "» — уже имя функции", "“" + g->name + "” is already a function name");
    globals.emplace(g->name, Var{g->name, g->type, true, globalCount++, g->line});
    globalOrder.push_back(g->name);
  }

  const int initIdx = static_cast<int>(funcs.size());
  funcs.push_back(FuncInfo{kInitName, 0, -1, 0});
  emit(Op::CALL, initIdx);
  emit(Op::CALL, funcIndex.at("main"));
  emit(Op::HALT);

  for (const auto &f : unit.funcs)
    if (f->body) function(*f);

  funcs[initIdx].addr = static_cast<int64_t>(code.size());
  scopes.assign(1, {});
  localCount = 0;
  for (const auto &g : unit.globals) declInit(globals.at(g->name), g->init.get(), g->line);
  for (size_t i = 0; i < staticInits.size(); ++i) {
    const StaticInit si = staticInits[i];
    // A static local's initialiser sees the variable itself and no other local.
    scopes.assign(1, {});
    scopes.back().add(si.var);
    declInit(si.var, si.init, si.line);
  }
  emit(Op::PUSH, 0);
  emit(Op::RET);
  funcs[initIdx].locals = localCount;
  scopes.clear();

  for (const FuncInfo &fi : funcs)
    if (fi.addr < 0)
      err(funcDefs.at(fi.name)->line, "Функция " + fi.name + "() объявлена, но не написана — нет тела { … }",
          "Function " + fi.name + "() is declared but has no body { … }");

  Program p;
  p.code = std::move(code);
  p.names = std::move(names);
  p.funcs = std::move(funcs);
  p.globalCount = globalCount;
  for (const std::string &n : globalOrder) p.globalSlots.emplace_back(n, globals.at(n).slot);
  p.roArrays = std::move(roArrays);
  p.irqHandlers = std::move(irqHandlers);
  return p;
}

}  // namespace

Program compileC(std::string_view source) {
  Preprocessor pp(stm32Macros());
  Parser parser(pp.run(source));
  Unit unit = parser.parseUnit();
  Compiler compiler;
  return compiler.compile(unit);
}

}  // namespace sandbox
