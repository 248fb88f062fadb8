#include "toolchain/program.h"

#include <string>
#include <string_view>

#include "base/utf.h"

namespace sandbox {

namespace {

// A message echoes the student's text (a number, a name, a token); a run of it without a
// break longer than this is cut, so that a 100,000-digit number gives a message one can read.
constexpr size_t kLongRunBytes = 64;
constexpr size_t kEchoChars = 32;

bool breaksRun(std::string_view s, size_t i) {
  const char c = s[i];
  if (c == ' ' || c == '\n' || c == '\t') return true;
  // The quotes around an echo stay: « » “ ”.
  for (std::string_view q : {"«", "»", "“", "”"})
    if (s.compare(i, q.size(), q) == 0) return true;
  return false;
}

std::string withShortEchoes(std::string text) {
  if (text.size() <= kLongRunBytes) return text;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && !breaksRun(text, end)) ++end;
    if (end == i) {
      // A break: one byte, or a whole quote mark.
      size_t len = 1;
      while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
      out.append(text, i, len);
      i += len;
      continue;
    }
    if (end - i <= kLongRunBytes) {
      out.append(text, i, end - i);
    } else {
      size_t cut = i;
      for (size_t chars = 0; cut < end && chars < kEchoChars; ++chars) {
        ++cut;
        while (cut < end && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
      }
      out.append(text, i, cut - i);
      out += "…";
    }
    i = end;
  }
  return out;
}

}  // namespace

SandboxError::SandboxError(int line_, std::string ru_, std::string en_)
    : line(line_),
      ru(base::tidyMessage(withShortEchoes(std::move(ru_)))),
      en(base::tidyMessage(withShortEchoes(std::move(en_)))),
      what_(toString()) {}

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
