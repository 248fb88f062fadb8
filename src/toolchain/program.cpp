#include "toolchain/program.h"

#include <string>

namespace sandbox {

SandboxError::SandboxError(int line_, std::string ru_, std::string en_)
    : line(line_), ru(std::move(ru_)), en(std::move(en_)), what_(toString()) {}

std::string SandboxError::toString() const {
  if (line < 1) return ru;
  return "строка " + std::to_string(line) + ": " + ru;
}

const Builtin *findBuiltin(std::string_view name) {
  for (const Builtin &b : kBuiltins)
    if (name == b.name) return &b;
  return nullptr;
}

std::string_view irqVectorName(int irq) {
  for (const IrqVector &v : irqVectors)
    if (v.irq == irq) return v.name;
  return {};
}

int irqVectorNumber(std::string_view name) {
  for (const IrqVector &v : irqVectors)
    if (name == v.name) return v.irq;
  return -1;
}

int Program::globalSlot(std::string_view name) const {
  for (const auto &[n, slot] : globalSlots)
    if (n == name) return slot;
  return -1;
}

int Program::handlerOf(int irq) const {
  auto it = irqHandlers.find(irq);
  return it == irqHandlers.end() ? -1 : it->second;
}

std::vector<std::string> disassemble(const Program &program) {
  std::vector<std::string> out;
  const auto &code = program.code;
  size_t pc = 0;
  while (pc < code.size()) {
    std::string line = std::to_string(pc) + ": ";
    const OpInfo *info = opInfo(code[pc]);
    if (!info) {
      // Not an opcode: show the raw word and move on by one.
      line += "? " + std::to_string(code[pc]);
      out.push_back(std::move(line));
      ++pc;
      continue;
    }
    line += info->name;
    for (int i = 1; i <= info->operands && pc + i < code.size(); ++i)
      line += " " + std::to_string(code[pc + i]);
    out.push_back(std::move(line));
    pc += 1 + info->operands;
  }
  return out;
}

}  // namespace sandbox
