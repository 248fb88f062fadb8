#pragma once
// A small reference interpreter of the code format for the toolchain's tests: it runs
// pure computation (no board) so that compiled programs can be checked by their results.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolchain/program.h"

namespace toolchain_test {

struct MiniVm {
  const sandbox::Program &p;
  std::vector<int64_t> globals, stack, locals;
  std::vector<std::vector<int64_t>> arrays;
  struct Frame {
    size_t ret, base, arrayMark;
    bool keep;
  };
  std::vector<Frame> frames;
  std::optional<int64_t> lastPop;  // value dropped by the last POP
  std::string error;
  std::vector<std::pair<int64_t, int64_t>> regWrites;  // address, value
  bool halted = false;

  explicit MiniVm(const sandbox::Program &prog) : p(prog), globals(prog.globalCount, 0) {
    for (const auto &a : prog.roArrays) arrays.push_back(a);
  }

  static int64_t norm(int64_t v, int64_t u) {
    uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(v));
    return u ? static_cast<int64_t>(low) : static_cast<int64_t>(static_cast<int32_t>(low));
  }
  static int64_t conv(int64_t v, int64_t c) {
    uint64_t x = static_cast<uint64_t>(v);
    switch (c) {
      case 0: return static_cast<int32_t>(static_cast<uint32_t>(x));
      case 1: return static_cast<uint32_t>(x);
      case 2: return static_cast<int8_t>(static_cast<uint8_t>(x));
      case 3: return static_cast<uint8_t>(x);
      case 4: return static_cast<int16_t>(static_cast<uint16_t>(x));
      default: return static_cast<uint16_t>(x);
    }
  }
  int64_t pop() {
    int64_t v = stack.back();
    stack.pop_back();
    return v;
  }
  size_t base() const { return frames.empty() ? 0 : frames.back().base; }
  std::vector<int64_t> *arrayOf(int64_t n) {
    if (n < 1 || n > static_cast<int64_t>(arrays.size())) return nullptr;
    return &arrays[n - 1];
  }
  std::vector<int64_t> *resolve(int64_t ptr, int64_t &idx) {
    if (ptr <= 0) return nullptr;
    idx = ptr % 65536;
    auto *a = arrayOf(ptr / 65536);
    if (!a || idx >= static_cast<int64_t>(a->size())) return nullptr;
    return a;
  }
  void alloc(int64_t &slot, int64_t len, bool local) {
    int64_t protect = static_cast<int64_t>(p.roArrays.size());
    if (local && !frames.empty() && frames.back().keep == false) protect = frames.back().arrayMark;
    if (slot > protect && slot <= static_cast<int64_t>(arrays.size()) &&
        static_cast<int64_t>(arrays[slot - 1].size()) == len) {
      std::fill(arrays[slot - 1].begin(), arrays[slot - 1].end(), 0);
      return;
    }
    arrays.emplace_back(len, 0);
    slot = static_cast<int64_t>(arrays.size());
  }

  // Runs until HALT, an error or the step limit.
  bool run(long limit = 10'000'000) {
    const auto &code = p.code;
    size_t pc = 0;
    using sandbox::Op;
    for (long n = 0; n < limit; ++n) {
      if (pc >= code.size()) {
        error = "pc out of code";
        return false;
      }
      const Op op = static_cast<Op>(code[pc]);
      const int64_t a = pc + 1 < code.size() ? code[pc + 1] : 0;
      const int64_t b = pc + 2 < code.size() ? code[pc + 2] : 0;
      const sandbox::OpInfo *info = sandbox::opInfo(code[pc]);
      if (!info || op == Op::none) {
        error = "bad opcode";
        return false;
      }
      size_t next = pc + 1 + info->operands;
      switch (op) {
        case Op::PUSH: stack.push_back(a); break;
        case Op::POP: lastPop = pop(); break;
        case Op::DUP: stack.push_back(stack.back()); break;
        case Op::LDG: stack.push_back(globals[a]); break;
        case Op::STG: globals[a] = stack.back(); break;
        case Op::LDL: stack.push_back(locals[base() + a]); break;
        case Op::STL: locals[base() + a] = stack.back(); break;
        case Op::LDEG:
        case Op::LDEL:
        case Op::STEG:
        case Op::STEL: {
          const bool store = op == Op::STEG || op == Op::STEL;
          const int64_t arr = (op == Op::LDEG || op == Op::STEG) ? globals[a] : locals[base() + a];
          int64_t v = store ? pop() : 0;
          int64_t i = pop();
          auto *A = arrayOf(arr);
          if (!A || i < 0 || i >= static_cast<int64_t>(A->size())) {
            error = "index " + std::to_string(i) + " of " + p.names[b];
            return false;
          }
          if (store) (*A)[i] = v;
          stack.push_back(store ? v : (*A)[i]);
          break;
        }
        case Op::ALLOCG: alloc(globals[a], b, false); break;
        case Op::ALLOCL: alloc(locals[base() + a], b, true); break;
        case Op::LDFG:
        case Op::LDFL:
        case Op::STFG:
        case Op::STFL: {
          const int64_t s = (op == Op::LDFG || op == Op::STFG) ? globals[a] : locals[base() + a];
          auto *A = arrayOf(s);
          if (!A) {
            error = "GPIO_InitTypeDef pointer is not set";
            return false;
          }
          if (op == Op::STFG || op == Op::STFL) (*A)[b] = stack.back();
          else stack.push_back((*A)[b]);
          break;
        }
        case Op::LDP:
        case Op::STP: {
          int64_t v = op == Op::STP ? pop() : 0;
          int64_t ptr = pop(), idx = 0;
          auto *A = resolve(ptr, idx);
          if (!A) {
            error = "pointer";
            return false;
          }
          if (op == Op::STP) {
            if (ptr / 65536 - 1 < static_cast<int64_t>(p.roArrays.size())) {
              error = "string literal";
              return false;
            }
            (*A)[idx] = v;
            stack.push_back(v);
          } else {
            stack.push_back((*A)[idx]);
          }
          break;
        }
        case Op::RDREG: pop(); stack.push_back(0); break;
        case Op::WRREG: {
          int64_t v = pop(), bs = pop();
          regWrites.emplace_back(bs + a, v);
          stack.push_back(v);
          break;
        }
        case Op::CONV: stack.back() = conv(stack.back(), a); break;
        case Op::CONV2: stack[stack.size() - 2] = conv(stack[stack.size() - 2], a); break;
        case Op::ADD:
        case Op::SUB:
        case Op::MUL:
        case Op::AND:
        case Op::OR:
        case Op::XOR: {
          const uint64_t y = static_cast<uint64_t>(pop()), x = static_cast<uint64_t>(stack.back());
          uint64_t r = op == Op::ADD ? x + y : op == Op::SUB ? x - y : op == Op::MUL ? x * y
                     : op == Op::AND ? x & y : op == Op::OR ? x | y : x ^ y;
          stack.back() = norm(static_cast<int64_t>(r), a);
          break;
        }
        case Op::DIV:
        case Op::MOD: {
          const int64_t y = pop(), x = stack.back();
          if (y == 0) {
            error = "Division by zero";
            return false;
          }
          stack.back() = norm(op == Op::DIV ? x / y : x % y, a);
          break;
        }
        case Op::SHL:
        case Op::SHR: {
          const int64_t s = pop(), x = stack.back();
          if (s < 0 || s > 31) {
            error = "shift";
            return false;
          }
          stack.back() = norm(op == Op::SHL ? static_cast<int64_t>(static_cast<uint64_t>(x) << s) : x >> s, a);
          break;
        }
        case Op::NEG: stack.back() = norm(static_cast<int64_t>(0 - static_cast<uint64_t>(stack.back())), a); break;
        case Op::BNOT: stack.back() = norm(~stack.back(), a); break;
        case Op::LNOT: stack.back() = stack.back() == 0; break;
        case Op::EQ: case Op::NE: case Op::LT: case Op::LE: case Op::GT: case Op::GE: {
          const int64_t y = pop(), x = stack.back();
          stack.back() = op == Op::EQ ? x == y : op == Op::NE ? x != y : op == Op::LT ? x < y
                       : op == Op::LE ? x <= y : op == Op::GT ? x > y : x >= y;
          break;
        }
        case Op::JMP: next = a; break;
        case Op::JZ: if (pop() == 0) next = a; break;
        case Op::JNZ: if (pop() != 0) next = a; break;
        case Op::CALL: {
          const auto &f = p.funcs[a];
          if (frames.size() >= 64) {
            error = "call depth";
            return false;
          }
          const size_t bs = locals.size();
          locals.resize(bs + f.locals, 0);
          for (int k = f.params - 1; k >= 0; --k) locals[bs + k] = pop();
          frames.push_back({next, bs, arrays.size(), f.name == "<init>"});
          next = f.addr;
          break;
        }
        case Op::RET: {
          int64_t w = pop();
          Frame fr = frames.back();
          frames.pop_back();
          locals.resize(fr.base);
          if (!fr.keep) arrays.resize(fr.arrayMark);
          next = fr.ret;
          stack.push_back(w);
          break;
        }
        case Op::BUILTIN:
          for (int k = 0; k < b; ++k) pop();
          stack.push_back(0);
          break;
        case Op::LINE: break;
        case Op::IDLE: return true;
        case Op::HALT: halted = true; return true;
        case Op::PADD: { int64_t k = pop(); stack.back() += k; break; }
        case Op::PSUB: { int64_t q = pop(); stack.back() = norm(stack.back() - q, 0); break; }
        case Op::MKPTR: stack.back() *= 65536; break;
        default: error = "unhandled"; return false;
      }
      pc = next;
    }
    error = "step limit";
    return false;
  }

  std::optional<int64_t> global(const std::string &name) const {
    int s = p.globalSlot(name);
    if (s < 0) return std::nullopt;
    return globals[s];
  }
  std::vector<int64_t> globalArray(const std::string &name) {
    auto g = global(name);
    if (!g) return {};
    auto *a = arrayOf(*g);
    return a ? *a : std::vector<int64_t>{};
  }
};

}  // namespace toolchain_test
