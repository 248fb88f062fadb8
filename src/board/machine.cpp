#include "board/machine.h"

#include <algorithm>

#include "base/numtext.h"

namespace sandbox {

namespace {

constexpr int64_t kStackInit = 16384;
constexpr int64_t kStackHeadroom = 4096;

inline int64_t norm(int64_t u, uint64_t x) {
  return u ? static_cast<int64_t>(static_cast<uint32_t>(x)) : static_cast<int64_t>(static_cast<int32_t>(x));
}

inline int64_t conv(int64_t code, int64_t x) {
  switch (code) {
    case 0: return static_cast<int32_t>(x);
    case 1: return static_cast<uint32_t>(x);
    case 2: return static_cast<int8_t>(x);
    case 3: return static_cast<uint8_t>(x);
    case 4: return static_cast<int16_t>(x);
    default: return static_cast<uint16_t>(x);
  }
}

std::string hex8(int64_t a) {
  static const char d[] = "0123456789ABCDEF";
  uint32_t v = static_cast<uint32_t>(a);
  std::string s = "0x";
  for (int i = 7; i >= 0; --i) s += d[(v >> (4 * i)) & 15];
  return s;
}

std::string num(int64_t v) { return base::itos(v); }

}  // namespace

std::string_view vmStateName(VmState s) {
  switch (s) {
    case VmState::ready: return "ready";
    case VmState::waiting: return "waiting";
    case VmState::idle: return "idle";
    case VmState::sleep: return "sleep";
    case VmState::halted: return "halted";
    case VmState::error: return "error";
  }
  return "";
}

std::string_view msgKindName(MsgKind k) {
  switch (k) {
    case MsgKind::error: return "error";
    case MsgKind::warning: return "warning";
    case MsgKind::info: return "info";
    case MsgKind::hint: return "hint";
  }
  return "";
}

std::string SbMessage::toString() const {
  return "[MsgKind." + std::string(msgKindName(kind)) + "] " + num(line) + ": " + ru;
}

SbMessage errorMessage(const SandboxError &e) { return SbMessage{MsgKind::error, e.line, e.ru, e.en, std::nullopt}; }

// ---------------------------------------------------------------------------

Machine::Machine(const Program &p, Board &b) : program(p), board(b) {
  globals.assign(static_cast<size_t>(std::max(program.globalCount, 0)), 0);
  for (const auto &ro : program.roArrays) arrays.push_back(ro);
  roCount = static_cast<int64_t>(arrays.size());
  stack_.assign(kStackInit, 0);
  locals_.reserve(1024);
  frames_.reserve(kMaxFrames + 1);
  for (const auto &f : program.funcs) fns_.push_back({f.addr, f.params, f.locals, f.name == kInitName});
  handlerOf_.fill(-1);
  for (auto [irq, fn] : program.irqHandlers)
    if (irq >= 0 && irq < 256 && fn >= 0 && fn < static_cast<int>(fns_.size())) {
      handlerOf_[static_cast<size_t>(irq)] = fn;
      hasHandlers_ = true;
    }
  board.memWrite = [this](int64_t ptr, int64_t v) { return memWrite(ptr, v); };
}

Machine::~Machine() { board.memWrite = nullptr; }

void Machine::msg(MsgKind kind, std::string ru, std::string en, std::optional<std::string> key) {
  messages.push_back({kind, line, std::move(ru), std::move(en), std::move(key)});
}

void Machine::fail(std::string ru, std::string en) {
  state = VmState::error;
  msg(MsgKind::error, std::move(ru), std::move(en));
}

void Machine::failBadAddress(int64_t address) {
  std::string A = hex8(address);
  fail("Адрес " + A + " вне модели: в лаборатории есть RCC, GPIOA…GPIOC, AFIO, SPI1, USART1, USART2, CAN1, NVIC, DWT и CoreDebug",
       "Address " + A + " is outside the model: the lab has RCC, GPIOA…GPIOC, AFIO, SPI1, USART1, USART2, CAN1, NVIC, DWT and CoreDebug");
}

void Machine::delay(int64_t ticks) {
  wakeAt = cycles + ticks;
  state = VmState::waiting;
  progress();
}

void Machine::drainHints() {
  if (!board.hasHints()) return;
  for (auto &h : board.takeHints()) msg(MsgKind::hint, std::move(h.ru), std::move(h.en), std::move(h.key));
}

std::vector<SbMessage> Machine::takeMessages() {
  std::vector<SbMessage> out;
  out.swap(messages);
  return out;
}

std::optional<int64_t> Machine::global(std::string_view name) const {
  int slot = program.globalSlot(name);
  if (slot < 0 || slot >= static_cast<int>(globals.size())) return std::nullopt;
  return globals[static_cast<size_t>(slot)];
}

std::optional<std::vector<int64_t>> Machine::globalArray() const {
  auto a = global("buf");
  if (!a || *a <= 0 || *a > static_cast<int64_t>(arrays.size())) return std::nullopt;
  return arrays[static_cast<size_t>(*a - 1)];
}

bool Machine::memWrite(int64_t p, int64_t v) {
  if (p <= 0) return false;
  int64_t n = p / 65536, i = p % 65536;
  if (n <= 0 || n > static_cast<int64_t>(arrays.size())) return false;
  auto &a = arrays[static_cast<size_t>(n - 1)];
  if (i >= static_cast<int64_t>(a.size()) || n - 1 < roCount) return false;
  a[static_cast<size_t>(i)] = v;
  return true;
}

// ---------------------------------------------------------------------------
// Run control

int64_t Machine::runUntil(int64_t target, int64_t budget) {
  int64_t executed = 0;
  for (int pass = 0; pass < 100000 && executed < budget; ++pass) {
    board.advanceTo(cycles);
    drainHints();
    if (state == VmState::halted || state == VmState::error) break;
    if (state == VmState::ready) {
      if (cycles >= target) break;
      int64_t limit = std::max(cycles + 1, std::min(target, board.nextEvent()));
      irqCheck = true;
      executed += exec(budget - executed, limit, false);
      continue;
    }
    if (tryIrq() || state == VmState::ready) continue;
    if (state == VmState::error) break;
    int64_t next = std::min(target, board.nextEvent());
    if (state == VmState::waiting) next = std::min(next, wakeAt);
    if (cycles >= next) {
      if (state == VmState::waiting && cycles >= wakeAt) {
        state = VmState::ready;
        continue;
      }
      if (cycles >= target) break;
      next = cycles + 1;
    }
    cycles = next;
    irqCheck = true;
    if (state == VmState::waiting && next >= wakeAt) state = VmState::ready;
  }
  board.advanceTo(cycles);
  drainHints();
  watchdog();
  return executed;
}

void Machine::step() {
  if (state == VmState::waiting) {
    cycles = std::max(cycles, wakeAt);
    board.advanceTo(cycles);
    state = VmState::ready;
  }
  if (state == VmState::sleep || state == VmState::idle) {
    int64_t e = board.nextEvent();
    if (e < kNever) {
      cycles = std::max(cycles, e);
      board.advanceTo(cycles);
    }
    irqCheck = true;
    if (!tryIrq()) return;
  }
  if (state != VmState::ready) return;
  irqCheck = true;
  exec(1'000'000, int64_t{1} << 52, true);
  board.advanceTo(cycles);
  drainHints();
  watchdog();
}

bool Machine::tryIrq() {
  if (!irqCheck) return false;
  irqCheck = false;
  if (isrDepth > 0 || state == VmState::halted || state == VmState::error) return false;
  int n = board.lowestPendingIrq();
  if (n < 0) return false;
  if (irqMasked) {
    if (state == VmState::sleep) state = VmState::ready;
    return false;
  }
  int h = handlerOf_[static_cast<size_t>(n)];
  if (h >= 0) {
    const Fn &f = fns_[static_cast<size_t>(h)];
    frames_.push_back({pc, static_cast<int64_t>(locals_.size()), static_cast<int64_t>(arrays.size()), true,
                       state == VmState::sleep ? VmState::ready : state, wakeAt, line});
    locals_.resize(locals_.size() + static_cast<size_t>(f.locals), 0);
    pc = f.addr;
    state = VmState::ready;
    ++isrDepth;
    ++irqCount;
    progress();
    return true;
  }
  std::string_view vec = irqVectorName(n);
  std::string name = vec.empty() ? "IRQ" + num(n) : std::string(vec);
  fail("Прерывание " + num(n) + " разрешено в NVIC и пришло, а обработчика " + name +
           " нет. На настоящем МК программа застрянет в Default_Handler (бесконечный цикл в startup-файле)",
       "Interrupt " + num(n) + " is enabled in NVIC and fired, but there is no " + name +
           ". On a real MCU the program gets stuck in Default_Handler (an endless loop in the startup file)");
  return false;
}

void Machine::watchdog() {
  if (state == VmState::ready && isrDepth == 0 && !loopWarned && cycles - progressAt > 36'000'000) {
    msg(MsgKind::warning,
        "Полсекунды без задержки и без обращения к выводам — похоже на бесконечный цикл. Проверьте условие цикла на "
        "строке " + num(line),
        "Half a second with no delay and no pin access — looks like an endless loop. Check the loop condition on line " +
            num(line));
    loopWarned = true;
  }
  if (!ledWarned && board.toggles > 20) {
    msg(MsgKind::warning,
        "Светодиод переключается чаще, чем раз в 2 мс — глаз увидит ровное полусвечение. В цикле нет задержки?",
        "The LED toggles faster than every 2 ms — the eye sees a steady half glow. Is there no delay in the loop?");
    ledWarned = true;
  }
}

// ---------------------------------------------------------------------------
// The instruction loop. Hot state lives in locals; it is written back before anything
// that may look at the machine (interrupts, the board, built-ins, faults).

int64_t Machine::exec(int64_t budget, int64_t limit, bool singleLine) {
  const int64_t *code = program.code.data();
  const int64_t codeSize = static_cast<int64_t>(program.code.size());
  const int64_t cost = 72 / std::max(board.clockMhz, 1);
  int64_t count = 0;
  bool linePassed = false;

  int64_t ip = pc;
  int64_t cyc = cycles;
  if (sp_ + kStackHeadroom > static_cast<int64_t>(stack_.size())) stack_.resize(stack_.size() * 2);
  int64_t *st = stack_.data();
  int64_t sp = sp_;
  int64_t *lp = locals_.data() + (frames_.empty() ? 0 : frames_.back().base);

#define SAVE() (pc = ip, cycles = cyc, sp_ = sp)
#define LOAD()                                                                 \
  (ip = pc, cyc = cycles, st = stack_.data(), sp = sp_,                        \
   lp = locals_.data() + (frames_.empty() ? 0 : frames_.back().base))
#define TOP st[sp - 1]
#define POP() st[--sp]
#define FAIL(ru, en)     \
  do {                   \
    SAVE();              \
    fail((ru), (en));    \
    return count;        \
  } while (0)

  auto arrayAt = [this](int64_t n) -> std::vector<int64_t> * {
    if (n <= 0 || n > static_cast<int64_t>(arrays.size())) return nullptr;
    return &arrays[static_cast<size_t>(n - 1)];
  };
  auto boundsRu = [this](int64_t nm, int64_t i, int64_t len) {
    std::string name = nm >= 0 && nm < static_cast<int64_t>(program.names.size()) ? program.names[nm] : "?";
    return std::make_pair("Выход за границы массива " + name + ": индекс " + num(i) + ", а элементы — от 0 до " +
                              num(len - 1),
                          "Array " + name + " index out of bounds: " + num(i) + ", valid indices are 0…" + num(len - 1));
  };
  static const char *kNullRu = "Разыменование NULL: указатель никуда не указывает";
  static const char *kNullEn = "NULL dereference: the pointer points nowhere";
  static const char *kInitRu = "Указатель на GPIO_InitTypeDef не задан";
  static const char *kInitEn = "The GPIO_InitTypeDef pointer is not set";

  for (;;) {
    if (count >= budget) break;
    if (irqCheck) {
      SAVE();
      bool entered = tryIrq();
      if (state != VmState::ready) return count;
      if (entered) {
        LOAD();
        continue;
      }
    }
    if (cyc >= limit) break;
    if (ip < 0 || ip >= codeSize) {
      SAVE();
      fail("Внутренняя ошибка лаборатории: команда -", "Internal lab error: opcode -");
      return count;
    }
    const int64_t op = code[ip];
    if (op == static_cast<int64_t>(Op::LINE)) {
      if (singleLine && linePassed) {
        line = code[ip + 1];
        break;
      }
      line = code[ip + 1];
      ip += 2;
      linePassed = true;
      continue;
    }
    cyc += cost;
    ++count;
    switch (op) {
      case static_cast<int64_t>(Op::PUSH): st[sp++] = code[ip + 1]; ip += 2; break;
      case static_cast<int64_t>(Op::POP): --sp; ip += 1; break;
      case static_cast<int64_t>(Op::DUP): st[sp] = st[sp - 1]; ++sp; ip += 1; break;
      case static_cast<int64_t>(Op::LDG): st[sp++] = globals[static_cast<size_t>(code[ip + 1])]; ip += 2; break;
      case static_cast<int64_t>(Op::STG): globals[static_cast<size_t>(code[ip + 1])] = TOP; ip += 2; break;
      case static_cast<int64_t>(Op::LDL): st[sp++] = lp[code[ip + 1]]; ip += 2; break;
      case static_cast<int64_t>(Op::STL): lp[code[ip + 1]] = TOP; ip += 2; break;
      case static_cast<int64_t>(Op::LDEG):
      case static_cast<int64_t>(Op::LDEL): {
        int64_t n = op == static_cast<int64_t>(Op::LDEG) ? globals[static_cast<size_t>(code[ip + 1])] : lp[code[ip + 1]];
        auto *A = arrayAt(n);
        int64_t i = POP();
        int64_t len = A ? static_cast<int64_t>(A->size()) : 0;
        if (i < 0 || i >= len) {
          auto [ru, en] = boundsRu(code[ip + 2], i, len);
          FAIL(ru, en);
        }
        st[sp++] = (*A)[static_cast<size_t>(i)];
        ip += 3;
        break;
      }
      case static_cast<int64_t>(Op::STEG):
      case static_cast<int64_t>(Op::STEL): {
        int64_t n = op == static_cast<int64_t>(Op::STEG) ? globals[static_cast<size_t>(code[ip + 1])] : lp[code[ip + 1]];
        auto *A = arrayAt(n);
        int64_t v = POP();
        int64_t i = POP();
        int64_t len = A ? static_cast<int64_t>(A->size()) : 0;
        if (i < 0 || i >= len) {
          auto [ru, en] = boundsRu(code[ip + 2], i, len);
          FAIL(ru, en);
        }
        (*A)[static_cast<size_t>(i)] = v;
        st[sp++] = v;
        ip += 3;
        break;
      }
      case static_cast<int64_t>(Op::ALLOCG):
      case static_cast<int64_t>(Op::ALLOCL): {
        bool g = op == static_cast<int64_t>(Op::ALLOCG);
        int64_t slot = code[ip + 1], len = std::max<int64_t>(code[ip + 2], 0);
        int64_t x = g ? globals[static_cast<size_t>(slot)] : lp[slot];
        int64_t prot = roCount;
        if (!g && !frames_.empty() && frames_.back().arrayMark >= 0) prot = frames_.back().arrayMark;
        if (x > prot && x <= static_cast<int64_t>(arrays.size()) &&
            static_cast<int64_t>(arrays[static_cast<size_t>(x - 1)].size()) == len) {
          std::fill(arrays[static_cast<size_t>(x - 1)].begin(), arrays[static_cast<size_t>(x - 1)].end(), 0);
        } else {
          arrays.emplace_back(static_cast<size_t>(len), 0);
          int64_t num = static_cast<int64_t>(arrays.size());
          if (g) globals[static_cast<size_t>(slot)] = num;
          else lp[slot] = num;
        }
        ip += 3;
        break;
      }
      case static_cast<int64_t>(Op::LDFG):
      case static_cast<int64_t>(Op::LDFL):
      case static_cast<int64_t>(Op::STFG):
      case static_cast<int64_t>(Op::STFL): {
        bool g = op == static_cast<int64_t>(Op::LDFG) || op == static_cast<int64_t>(Op::STFG);
        int64_t s = g ? globals[static_cast<size_t>(code[ip + 1])] : lp[code[ip + 1]];
        auto *A = s >= 1 ? arrayAt(s) : nullptr;
        int64_t f = code[ip + 2];
        if (!A || f < 0 || f >= static_cast<int64_t>(A->size())) FAIL(kInitRu, kInitEn);
        if (op == static_cast<int64_t>(Op::LDFG) || op == static_cast<int64_t>(Op::LDFL))
          st[sp++] = (*A)[static_cast<size_t>(f)];
        else
          (*A)[static_cast<size_t>(f)] = TOP;
        ip += 3;
        break;
      }
      case static_cast<int64_t>(Op::LDP):
      case static_cast<int64_t>(Op::STP): {
        bool store = op == static_cast<int64_t>(Op::STP);
        int64_t v = store ? POP() : 0;
        int64_t p = POP();
        if (p == 0) FAIL(kNullRu, kNullEn);
        int64_t n = p > 0 ? p / 65536 : 0, i = p > 0 ? p % 65536 : -1;
        auto *A = p > 0 ? arrayAt(n) : nullptr;
        if (!A || i >= static_cast<int64_t>(A->size()))
          FAIL("Указатель вышел за границы массива (индекс " + num(i) + ") — так в C читают чужую память",
               "The pointer went outside the array (index " + num(i) + ") — in C that reads someone else's memory");
        if (store) {
          if (n - 1 < roCount)
            FAIL("Запись в строковую константу: строка в кавычках — только для чтения (на МК она во флеше)",
                 "Writing into a string literal: a quoted string is read-only (it lives in flash on an MCU)");
          (*A)[static_cast<size_t>(i)] = v;
          st[sp++] = v;
        } else {
          st[sp++] = (*A)[static_cast<size_t>(i)];
        }
        ip += 1;
        break;
      }
      case static_cast<int64_t>(Op::RDREG): {
        int64_t addr = POP() + code[ip + 1];
        SAVE();
        syncBoardTime();
        auto v = board.read(addr);
        if (!v) {
          failBadAddress(addr);
          return count;
        }
        st[sp++] = *v;
        sp_ = sp;
        progress();
        irqCheck = true;
        drainHints();
        ip += 2;
        break;
      }
      case static_cast<int64_t>(Op::WRREG): {
        int64_t v = POP();
        int64_t addr = POP() + code[ip + 1];
        SAVE();
        syncBoardTime();
        if (!board.write(addr, v)) {
          failBadAddress(addr);
          return count;
        }
        st[sp++] = v;
        sp_ = sp;
        progress();
        irqCheck = true;
        drainHints();
        ip += 2;
        break;
      }
      case static_cast<int64_t>(Op::CONV): TOP = conv(code[ip + 1], TOP); ip += 2; break;
      case static_cast<int64_t>(Op::CONV2): st[sp - 2] = conv(code[ip + 1], st[sp - 2]); ip += 2; break;
      case static_cast<int64_t>(Op::ADD): {
        int64_t b = POP();
        TOP = norm(code[ip + 1], static_cast<uint64_t>(TOP) + static_cast<uint64_t>(b));
        ip += 2;
        break;
      }
      case static_cast<int64_t>(Op::SUB): {
        int64_t b = POP();
        TOP = norm(code[ip + 1], static_cast<uint64_t>(TOP) - static_cast<uint64_t>(b));
        ip += 2;
        break;
      }
      case static_cast<int64_t>(Op::MUL): {
        // Unsigned 64-bit product: its low 32 bits are the C result for every sign.
        int64_t b = POP();
        TOP = norm(code[ip + 1], static_cast<uint64_t>(TOP) * static_cast<uint64_t>(b));
        ip += 2;
        break;
      }
      case static_cast<int64_t>(Op::DIV):
      case static_cast<int64_t>(Op::MOD): {
        int64_t b = POP();
        if (b == 0) FAIL("Деление на ноль", "Division by zero");
        int64_t a = TOP;
        int64_t r;
        if (b == -1) r = op == static_cast<int64_t>(Op::DIV) ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : 0;
        else r = op == static_cast<int64_t>(Op::DIV) ? a / b : a % b;
        TOP = norm(code[ip + 1], static_cast<uint64_t>(r));
        ip += 2;
        break;
      }
      case static_cast<int64_t>(Op::SHL):
      case static_cast<int64_t>(Op::SHR): {
        int64_t s = POP();
        if (s < 0 || s > 31)
          FAIL("Сдвиг на " + num(s) + " бит: в C сдвиг на 32 и больше (или на отрицательное) — неопределённое поведение",
               "Shift by " + num(s) + " bits: shifting by 32 or more (or a negative amount) is undefined behaviour in C");
        if (op == static_cast<int64_t>(Op::SHL)) TOP = norm(code[ip + 1], static_cast<uint64_t>(TOP) << s);
        else TOP = norm(code[ip + 1], static_cast<uint64_t>(TOP >> s));
        ip += 2;
        break;
      }
      case static_cast<int64_t>(Op::AND): {
        int64_t b = POP();
        TOP = norm(code[ip + 1], static_cast<uint64_t>(TOP & b));
        ip += 2;
        break;
      }
      case static_cast<int64_t>(Op::OR): {
        int64_t b = POP();
        TOP = norm(code[ip + 1], static_cast<uint64_t>(TOP | b));
        ip += 2;
        break;
      }
      case static_cast<int64_t>(Op::XOR): {
        int64_t b = POP();
        TOP = norm(code[ip + 1], static_cast<uint64_t>(TOP ^ b));
        ip += 2;
        break;
      }
      case static_cast<int64_t>(Op::NEG): TOP = norm(code[ip + 1], 0 - static_cast<uint64_t>(TOP)); ip += 2; break;
      case static_cast<int64_t>(Op::BNOT):
        TOP = code[ip + 1] ? static_cast<int64_t>(~static_cast<uint64_t>(TOP) & 0xFFFFFFFFu)
                           : norm(0, ~static_cast<uint64_t>(TOP));
        ip += 2;
        break;
      case static_cast<int64_t>(Op::LNOT): TOP = TOP == 0; ip += 1; break;
      case static_cast<int64_t>(Op::EQ): { int64_t b = POP(); TOP = TOP == b; ip += 1; break; }
      case static_cast<int64_t>(Op::NE): { int64_t b = POP(); TOP = TOP != b; ip += 1; break; }
      case static_cast<int64_t>(Op::LT): { int64_t b = POP(); TOP = TOP < b; ip += 1; break; }
      case static_cast<int64_t>(Op::LE): { int64_t b = POP(); TOP = TOP <= b; ip += 1; break; }
      case static_cast<int64_t>(Op::GT): { int64_t b = POP(); TOP = TOP > b; ip += 1; break; }
      case static_cast<int64_t>(Op::GE): { int64_t b = POP(); TOP = TOP >= b; ip += 1; break; }
      case static_cast<int64_t>(Op::JMP): ip = code[ip + 1]; break;
      case static_cast<int64_t>(Op::JZ): ip = POP() == 0 ? code[ip + 1] : ip + 2; break;
      case static_cast<int64_t>(Op::JNZ): ip = POP() != 0 ? code[ip + 1] : ip + 2; break;
      case static_cast<int64_t>(Op::CALL): {
        int64_t fi = code[ip + 1];
        if (frames_.size() >= kMaxFrames)
          FAIL("Слишком глубокая вложенность вызовов (больше 64) — рекурсия без выхода?",
               "Calls nested too deep (over 64) — recursion without an exit?");
        if (fi < 0 || fi >= static_cast<int64_t>(fns_.size())) FAIL("Внутренняя ошибка лаборатории: команда 46", "Internal lab error: opcode 46");
        const Fn &f = fns_[static_cast<size_t>(fi)];
        int64_t base = static_cast<int64_t>(locals_.size());
        locals_.resize(static_cast<size_t>(base + std::max(f.locals, f.params)), 0);
        for (int64_t k = f.params - 1; k >= 0; --k) locals_[static_cast<size_t>(base + k)] = POP();
        frames_.push_back({ip + 2, base, f.init ? -1 : static_cast<int64_t>(arrays.size()), false, VmState::ready, 0, 0});
        lp = locals_.data() + base;
        ip = f.addr;
        if (sp + kStackHeadroom > static_cast<int64_t>(stack_.size())) {
          stack_.resize(stack_.size() * 2);
          st = stack_.data();
        }
        break;
      }
      case static_cast<int64_t>(Op::RET): {
        int64_t w = POP();
        if (frames_.empty()) {
          SAVE();
          fail("Внутренняя ошибка лаборатории: команда 47", "Internal lab error: opcode 47");
          return count;
        }
        Frame fr = frames_.back();
        frames_.pop_back();
        locals_.resize(static_cast<size_t>(fr.base));
        if (fr.arrayMark >= 0 && fr.arrayMark < static_cast<int64_t>(arrays.size()))
          arrays.resize(static_cast<size_t>(fr.arrayMark));
        ip = fr.ret;
        lp = locals_.data() + (frames_.empty() ? 0 : frames_.back().base);
        if (fr.isr) {
          --isrDepth;
          state = fr.savedState;
          wakeAt = fr.savedWake;
          line = fr.savedLine;
          irqCheck = true;
          if (state != VmState::ready) {
            SAVE();
            return count;
          }
        } else {
          st[sp++] = w;
        }
        break;
      }
      case static_cast<int64_t>(Op::BUILTIN): {
        int64_t id = code[ip + 1], argc = code[ip + 2];
        SAVE();
        bool ok = builtin(id, argc);
        if (!ok) return count;
        ip += 3;
        pc = ip;
        LOAD();
        if (state != VmState::ready) {
          SAVE();
          return count;
        }
        break;
      }
      case static_cast<int64_t>(Op::IDLE):
        SAVE();
        state = VmState::idle;
        if (!hasHandlers_)
          msg(MsgKind::info,
              "Программа дошла до пустого бесконечного цикла и стоит в нём — выводы больше не меняются",
              "The program reached an empty endless loop and stays there — the pins no longer change");
        return count;
      case static_cast<int64_t>(Op::HALT):
        SAVE();
        state = VmState::halted;
        msg(MsgKind::info,
            "main() завершилась. На настоящем МК после выхода из main ядро крутится в цикле стартового кода — выводы "
            "остаются как были",
            "main() returned. On a real MCU the core then spins in the startup code loop — the pins stay as they were");
        return count;
      case static_cast<int64_t>(Op::PADD): { int64_t k = POP(); TOP = TOP + k; ip += 1; break; }
      case static_cast<int64_t>(Op::PSUB): {
        int64_t b = POP();
        TOP = norm(0, static_cast<uint64_t>(TOP) - static_cast<uint64_t>(static_cast<uint32_t>(b)));
        ip += 1;
        break;
      }
      case static_cast<int64_t>(Op::MKPTR): TOP = TOP * 65536; ip += 1; break;
      default:
        FAIL("Внутренняя ошибка лаборатории: команда " + num(op), "Internal lab error: opcode " + num(op));
    }
  }
  SAVE();
  return count;
#undef SAVE
#undef LOAD
#undef TOP
#undef POP
#undef FAIL
}

// ---------------------------------------------------------------------------
// Built-in functions

bool Machine::builtin(int64_t id, int64_t argc) {
  std::array<int64_t, 8> a{};
  argc = std::max<int64_t>(argc, 0);
  for (int64_t k = argc - 1; k >= 0; --k) {
    int64_t v = stack_[static_cast<size_t>(--sp_)];
    if (k < 8) a[static_cast<size_t>(k)] = v;
  }
  syncBoardTime();
  board.advanceTo(cycles);
  int64_t result = 0;
  auto portIndex = [](int64_t base) {
    return base == kGpioaBase ? 0 : base == kGpiobBase ? 1 : base == kGpiocBase ? 2 : -1;
  };
  // A negative count (held as a huge unsigned value) ends the delay at once.
  auto delayArg = [](int64_t v) { return std::max<int64_t>(static_cast<int32_t>(v), 0); };
  switch (id) {
    case 0:
    case 1: delay(delayArg(a[0]) * 72'000); break;
    case 2: delay(delayArg(a[0]) * 72); break;
    case 3:
      progress();
      result = cycles / 72'000;
      break;
    case 4: progress(); break;
    case 5:
      board.clockMhz = 72;
      progress();
      break;
    case 6:
    case 7:
    case 8:
    case 9: {
      int port = portIndex(a[0]);
      if (port < 0) {
        failBadAddress(a[0]);
        return false;
      }
      uint32_t base = static_cast<uint32_t>(a[0]);
      uint32_t pin = static_cast<uint32_t>(a[1]) & 0xFFFF;
      if (id == 6) {
        board.write(base + 16, a[2] != 0 ? pin : pin << 16);
      } else if (id == 7) {
        uint32_t odr = board.read(base + 12).value_or(0);
        board.write(base + 16, ((pin & odr) & 0xFFFF) << 16 | (pin & ~odr));
      } else if (id == 8) {
        uint32_t idr = board.read(base + 8).value_or(0);
        result = (pin & idr) != 0;
      } else {
        std::array<int64_t, 4> init{};
        int64_t n = a[1];
        if (n > 0 && n <= static_cast<int64_t>(arrays.size())) {
          const auto &arr = arrays[static_cast<size_t>(n - 1)];
          for (size_t k = 0; k < 4 && k < arr.size(); ++k) init[k] = arr[k];
        }
        if (auto err = board.halInit(port, init)) {
          fail(err->first, err->second);
          return false;
        }
      }
      progress();
      break;
    }
    case 10: case 11: case 12:
      board.rcc[rccAPB2ENR] |= 1u << (2 + (id - 10));
      progress();
      break;
    case 13: case 14: case 15:
      board.rcc[rccAPB2ENR] &= ~(1u << (2 + (id - 13)));
      progress();
      break;
    case 16: break;
    case 17:
    case 18: {
      int64_t n = static_cast<int32_t>(a[0]);
      if (n < 0 || n > 67) {
        std::string w = id == 17 ? "Enable" : "Disable";
        fail("NVIC_" + w + "IRQ(" + num(n) + "): у F103 прерывания 0…67",
             "NVIC_" + w + "IRQ(" + num(n) + "): F103 interrupts are 0…67");
        return false;
      }
      if (id == 17) board.iser[static_cast<size_t>(n / 32)] |= 1u << (n % 32);
      else board.iser[static_cast<size_t>(n / 32)] &= ~(1u << (n % 32));
      irqCheck = true;
      progress();
      break;
    }
    case 19: break;
    case 20:
      irqMasked = false;
      irqCheck = true;
      break;
    case 21: irqMasked = true; break;
    case 22:
      irqCheck = true;
      state = VmState::sleep;
      progress();
      break;
    default:
      fail("Внутренняя ошибка лаборатории: команда 48", "Internal lab error: opcode 48");
      return false;
  }
  drainHints();
  stack_[static_cast<size_t>(sp_++)] = result;
  return true;
}

}  // namespace sandbox
