#include "toolchain/ast.h"

namespace sandbox {

CType CType::scalar(int bits, bool isSigned, bool isConst) {
  CType t;
  t.kind = TKind::scalar;
  t.bits = bits;
  t.isSigned = isSigned;
  t.isConst = isConst;
  return t;
}

CType CType::ptr(const CType &target, bool isConst) {
  CType t;
  t.kind = TKind::ptr;
  t.isConst = isConst;
  t.elem = std::make_shared<const CType>(target);
  return t;
}

CType CType::periph(const std::string &tag, int len) {
  CType t;
  t.kind = TKind::periph;
  t.tag = tag;
  t.len = len;
  return t;
}

CType CType::array(const CType &elem, int len, bool isConst) {
  CType t;
  t.kind = TKind::array;
  t.isConst = isConst;
  t.len = len;
  t.elem = std::make_shared<const CType>(elem);
  return t;
}

namespace {
CType make(TKind k) {
  CType t;
  t.kind = k;
  return t;
}
}  // namespace

const CType &CType::int32() {
  static const CType t = scalar(32, true);
  return t;
}
const CType &CType::uint32() {
  static const CType t = scalar(32, false);
  return t;
}
const CType &CType::voidType() {
  static const CType t = make(TKind::voidT);
  return t;
}
const CType &CType::initStruct() {
  static const CType t = make(TKind::initStruct);
  return t;
}
const CType &CType::initPtr() {
  static const CType t = make(TKind::initPtr);
  return t;
}

CType CType::withLen(int n) const {
  CType t = *this;
  t.len = n;
  return t;
}

CType CType::withConst() const {
  CType t = *this;
  t.isConst = false;
  return t;
}

std::string CType::name() const {
  switch (kind) {
    case TKind::scalar:
      if (bits == 8 && isSigned) return "char";
      return std::string(isSigned ? "" : "u") + "int" + std::to_string(bits) + "_t";
    case TKind::voidT: return "void";
    case TKind::periph: return tag == "NVIC" ? "NVIC_Type *" : tag + "_TypeDef *";
    case TKind::initStruct: return "GPIO_InitTypeDef";
    case TKind::initPtr: return "GPIO_InitTypeDef *";
    case TKind::array: return elem->name() + "[" + std::to_string(len) + "]";
    case TKind::ptr: return std::string(isConst ? "const " : "") + elem->name() + " *";
  }
  return "";
}

bool CType::same(const CType &o) const {
  if (kind != o.kind) return false;
  if (kind == TKind::periph) return tag == o.tag;
  if (kind == TKind::ptr) return elem->bits == o.elem->bits;
  return true;
}

int CType::size() const {
  switch (kind) {
    case TKind::scalar: return bits / 8;
    case TKind::array: return elem->size() * len;
    case TKind::initStruct: return 16;
    default: return 4;
  }
}

CType CType::promoted() const {
  if (kind != TKind::scalar) return *this;
  if (bits == 32) return isSigned ? int32() : uint32();
  return int32();
}

}  // namespace sandbox
