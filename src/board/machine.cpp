#include "board/machine.h"

#include <algorithm>

#include "base/numtext.h"
#include "base/utf.h"
#include "board/machine_ops.h"

namespace sandbox {

using namespace vmops;

namespace {

constexpr int64_t kStackSlack = 8;  // one instruction may push past the bound before the check

std::string hex8(int64_t a) {
  static const char d[] = "0123456789ABCDEF";
  uint32_t v = static_cast<uint32_t>(a);
  std::string s = "0x";
  for (int i = 7; i >= 0; --i) s += d[(v >> (4 * i)) & 15];
  return s;
}

std::string num(int64_t v) { return base::itos(v); }

}  // namespace

std::string vmStateText(VmState s) { return "VmState." + std::string(vmStateName(s)); }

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
  stack_.assign(static_cast<size_t>(kStackMax + kStackSlack), 0);
  locals_.assign(1024, 0);
  for (const auto &f : program.funcs) fns_.push_back({f.addr, f.params, f.locals, f.name == kInitName});
  handlerOf_.fill(-1);
  for (auto [irq, fn] : program.irqHandlers)
    if (irq >= 0 && irq < 256 && fn >= 0 && fn < static_cast<int>(fns_.size())) {
      handlerOf_[static_cast<size_t>(irq)] = fn;
      hasHandlers_ = true;
    }
  board.memWrite = [this](int64_t ptr, int64_t v) { return memWrite(ptr, v); };
  decode();
}

Machine::~Machine() { board.memWrite = nullptr; }

void Machine::msg(MsgKind kind, std::string ru, std::string en, std::optional<std::string> key) {
  breakTurns();
  messages.push_back({kind, line, base::tidyMessage(ru), base::tidyMessage(en), std::move(key)});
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
  breakTurns();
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
  // Between two calls a panel may have changed the bench: no turn spans them.
  breakTurns();
  board.beginCall();
  int64_t executed = 0;
  for (int pass = 0; pass < 100000 && executed < budget; ++pass) {
    board.advanceTo(cycles);
    drainHints();
    if (state == VmState::halted || state == VmState::error) break;
    if (state == VmState::ready) {
      if (cycles >= target) break;
      int64_t limit = std::max(cycles + 1, std::min(target, board.nextWake()));
      irqCheck = true;
      executed += exec(budget - executed, limit, false);
      continue;
    }
    if (tryIrq() || state == VmState::ready) continue;
    if (state == VmState::error) break;
    int64_t next = std::min(target, board.nextWake());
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
  instructions += executed;
  return executed;
}

void Machine::step() {
  // A panel may have changed the bench since the last run.
  board.dropHorizon();
  board.beginCall();
  breakTurns();
  if (state == VmState::waiting) {
    cycles = std::max(cycles, wakeAt);
    board.advanceTo(cycles);
    state = VmState::ready;
  }
  if (state == VmState::sleep || state == VmState::idle) {
    int64_t e = board.nextWake();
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
    pushFrame({pc, localsTop_, static_cast<int64_t>(arrays.size()), true,
               state == VmState::sleep ? VmState::ready : state, wakeAt, line, stepAt(pc)});
    growLocals(localsTop_ + f.locals);
    std::fill_n(locals_.begin() + localsTop_, f.locals, 0);
    localsTop_ += f.locals;
    pc = f.addr;
    state = VmState::ready;
    ++isrDepth;
    ++irqCount;
    progress();
    logKill_ = logSeq_;  // the handler's reads are no turn's
    breakTurns();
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

int64_t Machine::execPlain(int64_t budget, bool singleLine) {
  const int64_t *code = program.code.data();
  const int64_t codeSize = static_cast<int64_t>(program.code.size());
  int64_t cost = 72 / std::max(board.clockMhz, 1);
  int64_t count = 0;
  bool linePassed = false;

  int64_t ip = pc;
  int64_t cyc = cycles;
  int64_t *st = stack_.data();
  int64_t sp = sp_;
  int64_t *lp = locals_.data() + base();

#define SAVE() (pc = ip, cycles = cyc, sp_ = sp)
#define LOAD()                                                                 \
  (ip = pc, cyc = cycles, st = stack_.data(), sp = sp_,                        \
   lp = locals_.data() + base())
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
    const std::string name =
        nm >= 0 && nm < static_cast<int64_t>(program.names.size()) ? base::quoteText(program.names[nm]) : "?";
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
    if (cyc >= limit_) break;
    // Each instruction pushes at most one value, so the bound is checked between them.
    if (sp > kStackMax)
      FAIL("Стек вычислений переполнен: в нём больше " + num(kStackMax) +
               " значений — слишком много аргументов у вложенных друг в друга вызовов?",
           "The operand stack overflowed: it holds over " + num(kStackMax) +
               " values — too many arguments in calls nested inside each other?");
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
          if (arrayElems_ + len > kArrayBudget)
            FAIL("Массивам программы не хватает памяти: вместе больше " + num(kArrayBudget) +
                     " элементов, а у STM32F103 всего 20 КБ ОЗУ. Уменьшите массивы (или глубину рекурсии с "
                     "локальными массивами)",
                 "The program's arrays need too much memory: over " + num(kArrayBudget) +
                     " elements together, and the STM32F103 has only 20 KB of RAM. Make the arrays smaller (or "
                     "the recursion with local arrays shallower)");
          arrays.emplace_back(static_cast<size_t>(len), 0);
          arrayElems_ += len;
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
        auto v = board.pollRead(addr);
        if (!v) {
          failBadAddress(addr);
          return count;
        }
        st[sp++] = *v;
        sp_ = sp;
        if (static_cast<uint32_t>(addr) != 0xE0001004u) logRead(static_cast<uint32_t>(addr), *v, cycles);  // not the counter
        progress();
        irqCheck = true;
        drainHints();
        if (Board::readSchedules(addr)) clampLimit();
        ip += 2;
        break;
      }
      case static_cast<int64_t>(Op::WRREG): {
        int64_t v = POP();
        int64_t addr = POP() + code[ip + 1];
        SAVE();
        syncBoardTime();
        traceTurn(kTraceWrite, static_cast<uint32_t>(addr), static_cast<uint32_t>(v), cycles);
        if (!board.write(addr, v)) {
          failBadAddress(addr);
          return count;
        }
        st[sp++] = v;
        sp_ = sp;
        progress();
        irqCheck = true;
        drainHints();
        clampLimit();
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
        int64_t base = localsTop_;
        int64_t slots = std::max(f.locals, f.params);
        growLocals(base + slots);
        std::fill_n(locals_.begin() + base, slots, 0);
        localsTop_ = base + slots;
        for (int64_t k = f.params - 1; k >= 0; --k) locals_[static_cast<size_t>(base + k)] = POP();
        pushFrame({ip + 2, base, f.init ? -1 : static_cast<int64_t>(arrays.size()), false, VmState::ready, 0, 0,
                   stepAt(ip + 2)});
        lp = locals_.data() + base;
        ip = f.addr;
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
        localsTop_ = fr.base;
        if (fr.arrayMark >= 0 && fr.arrayMark < static_cast<int64_t>(arrays.size())) dropArrays(fr.arrayMark);
        ip = fr.ret;
        lp = locals_.data() + base();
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
        clampLimit();
        cost = 72 / std::max(board.clockMhz, 1);  // SystemClock_Config changes the core clock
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
  // These set the board's state directly, past the register bus: what the board found
  // quiet may not hold any more.
  if (id == 5 || (id >= 10 && id <= 18 && id != 16)) board.dropHorizon();
  // A turn that repeats may wait, write and read pins; any other built-in is no such turn's.
  if (id > 3 && id != 6 && id != 7 && id != 8 && id != 16 && id != 19) breakTurns();
  switch (id) {
    case 0:
    case 1:
      delay(delayArg(a[0]) * 72'000);
      traceTurn(kTraceDelay, 0, 0, cycles, wakeAt - cycles);
      break;
    case 2:
      delay(delayArg(a[0]) * 72);
      traceTurn(kTraceDelay, 0, 0, cycles, wakeAt - cycles);
      break;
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
        traceTurn(kTraceWrite, base + 16, a[2] != 0 ? pin : pin << 16, cycles);
        board.write(base + 16, a[2] != 0 ? pin : pin << 16);
      } else if (id == 7) {
        uint32_t odr = board.read(base + 12).value_or(0);
        traceTurn(kTraceWrite, base + 16, ((pin & odr) & 0xFFFF) << 16 | (pin & ~odr), cycles);
        board.write(base + 16, ((pin & odr) & 0xFFFF) << 16 | (pin & ~odr));
      } else if (id == 8) {
        uint32_t idr = board.read(base + 8).value_or(0);
        logRead(base + 8, idr, cycles);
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
    case 13: case 14: case 15: {
      const uint32_t enr = board.rcc[rccAPB2ENR], bit = 1u << (2 + (id - 10) % 3);
      board.setApb2(id < 13 ? enr | bit : enr & ~bit);
      progress();
      break;
    }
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

// ---------------------------------------------------------------------------
// The fast loop. Each code address gets a decoded step; a step may stand for a short
// run of simple instructions: a constant, local or global operand folded into an
// arithmetic instruction, a store and the POP after it, a conversion that cannot change
// the value, a jump. Array elements, calls and returns are steps too. A step runs only
// when all the instructions it stands for fit in the budget and before the limit, so
// counts, time, interrupts and messages are exactly those of the one-by-one loop, which
// takes every other instruction and every case a step gives up on (a fault, a return
// from an interrupt or one that drops arrays, the locals or frames at their bound).
// The steps are laid out in the order they run, so going on is moving to the next
// entry; each keeps its code address, where the other loop takes over.

namespace sandbox {

using namespace vmops;

namespace {

// Operand forms of a binary step: plain (both on the stack), K (constant right operand),
// L (local right operand), LK (local left, constant right; pushes), GK (global left,
// constant right; pushes). Each can store its result into a local or a global at once.
enum Form { fPlain, fK, fL, fLK, fGK, kForms };
enum Store { sNone, sLocal, sGlobal, kStores };

enum DOp : int32_t {
  D_SLOW,
  D_PUSH, D_POP, D_DUP, D_LDG, D_STG, D_LDL, D_STL, D_STL_POP, D_STG_POP, D_CONV, D_CONV2,
  D_NEG, D_BNOT, D_LNOT, D_JMP, D_JZ, D_JNZ, D_PADD, D_PSUB, D_MKPTR,
  // Array elements: the index on the stack, or in a local (pushes); stores, with the
  // POP after them or not.
  D_LDEG, D_LDEL, D_LDEG_L, D_LDEL_L, D_STEG, D_STEL, D_STEG_POP, D_STEL_POP,
  D_CALL, D_RET,
  D_GOTO,  // no instruction: the laid-out form's jump to a step placed elsewhere
  D_LDL_C, D_LDG_C,        // a variable pushed and converted
  D_CSTL_POP, D_CSTG_POP,  // the top converted and stored, then dropped
  // A constant, local or global stored into a local or global (the POP after it folded in).
  D_MOV_KL, D_MOV_KG, D_MOV_LL, D_MOV_LG, D_MOV_GL, D_MOV_GG,
  D_RDREG,  // a register read the board answers without a catch-up; else handed over
  D_BIN0,  // then kForms × kStores steps per binary operation, in VOLTARIA_BINOPS order
};

constexpr int kBinSteps = static_cast<int>(kForms) * static_cast<int>(kStores);
constexpr int binStep(int bin, int form, int store) { return D_BIN0 + bin * kBinSteps + form * kStores + store; }

constexpr int D_CJ0 = D_BIN0 + kBins * kBinSteps;  // then a comparison with its JZ/JNZ
#define VOLTARIA_CMPS(X) X(EQ) X(NE) X(LT) X(LE) X(GT) X(GE)
constexpr int kCmps = 6;
// A comparison step of a form fused with the conditional jump after it (jnz: 1 for JNZ).
constexpr int cjStep(int cmp, int form, int jnz) { return D_CJ0 + (cmp * kForms + form) * 2 + jnz; }
constexpr int kDOpCount = D_CJ0 + kCmps * kForms * 2;

// Net values an instruction of a decoded step leaves on the stack.
int64_t stackDelta(int64_t op) {
  switch (op) {
    case static_cast<int64_t>(Op::PUSH):
    case static_cast<int64_t>(Op::LDL):
    case static_cast<int64_t>(Op::LDG):
    case static_cast<int64_t>(Op::DUP): return 1;
    case static_cast<int64_t>(Op::POP):
    case static_cast<int64_t>(Op::JZ):
    case static_cast<int64_t>(Op::JNZ):
    case static_cast<int64_t>(Op::PADD):
    case static_cast<int64_t>(Op::PSUB): return -1;
    default: return binOf(op) >= 0 ? -1 : 0;
  }
}

bool isCompare(int64_t op) { return op >= static_cast<int64_t>(Op::EQ) && op <= static_cast<int64_t>(Op::GE); }
// Operations that fail for some right operands: only a constant one that cannot makes a step.
bool canFail(int bin) { return bin == B_SHL || bin == B_SHR || bin == B_DIV || bin == B_MOD; }
bool safeOperand(int bin, int64_t b) { return bin == B_DIV || bin == B_MOD ? b != 0 : b >= 0 && b <= 31; }
bool isBinStep(int32_t dop) { return dop >= D_BIN0 && dop < D_CJ0; }
int formOf(int32_t dop) { return (dop - D_BIN0) % kBinSteps / kStores; }
int storeOf(int32_t dop) { return (dop - D_BIN0) % kStores; }
int binOfStep(int32_t dop) { return (dop - D_BIN0) / kBinSteps; }

}  // namespace

void Machine::decode() {
  const auto &code = program.code;
  const int64_t size = static_cast<int64_t>(code.size());
  dec_.assign(static_cast<size_t>(size) + 1, Dec{});  // the extra entry stays slow
  for (auto &d : dec_) d.next = size;
  auto width = [&](int64_t i) -> int64_t {
    const OpInfo *info = i >= 0 && i < size ? opInfo(code[static_cast<size_t>(i)]) : nullptr;
    if (!info || i + 1 + info->operands > size) return 0;
    return 1 + info->operands;
  };
  auto at = [&](int64_t i) { return i >= 0 && i < size ? code[static_cast<size_t>(i)] : -1; };
  auto opd = [&](int64_t i, int k) { return code[static_cast<size_t>(i + k)]; };
  auto is = [&](int64_t i, Op o) { return width(i) > 0 && at(i) == static_cast<int64_t>(o); };
  auto globalOk = [&](int64_t g) { return g >= 0 && g < static_cast<int64_t>(globals.size()); };

  // PUSH k with any CONV after it folded in: instructions used, k and the address after.
  auto constant = [&](int64_t i, int64_t &k, int64_t &next) -> int {
    if (!is(i, Op::PUSH)) return 0;
    k = opd(i, 1);
    int n = 1;
    next = i + 2;
    while (is(next, Op::CONV)) {
      k = conv(opd(next, 1), k);
      ++n;
      next += 2;
    }
    return n;
  };
  // Takes in CONVs that cannot change the value just made by a normalising instruction.
  auto absorbConv = [&](Dec &d, bool compare) {
    while (is(d.next, Op::CONV) && (compare || opd(d.next, 1) == d.u)) {
      ++d.n;
      d.next += 2;
    }
  };

  // Pass 1: one step per instruction start, with operands folded in.
  for (int64_t i = 0; i < size;) {
    int64_t w = width(i);
    if (w == 0) break;  // a malformed tail stays slow
    Dec &d = dec_[static_cast<size_t>(i)];
    d = Dec{};
    d.op = D_SLOW;
    d.n = 1;
    d.next = i + w;
    const int64_t op = at(i);
    int64_t k = 0, next = 0;
    // A binary step of the given form whose operation is the instruction at j.
    auto binAt = [&](int64_t j, int form, int64_t a, int64_t b, int n) -> bool {
      int bin = binOf(at(j));
      if (bin < 0 || width(j) == 0) return false;
      if (canFail(bin) && (form != fK && form != fLK && form != fGK)) return false;
      if (canFail(bin) && !safeOperand(bin, b)) return false;
      d.op = binStep(bin, form, sNone);
      d.a = a;
      d.b = b;
      d.u = isCompare(at(j)) ? 0 : opd(j, 1);
      d.n = n + 1;
      d.next = j + width(j);
      absorbConv(d, isCompare(at(j)));
      return true;
    };
    switch (op) {
      case static_cast<int64_t>(Op::PUSH): {
        int n = constant(i, k, next);
        if (binAt(next, fK, 0, k, n)) break;
        d.op = D_PUSH;
        d.n = n;
        d.a = k;
        d.next = next;
        break;
      }
      case static_cast<int64_t>(Op::LDL): {
        int64_t slot = opd(i, 1);
        int n = constant(i + 2, k, next);
        if (n && binAt(next, fLK, slot, k, 1 + n)) break;
        if (binAt(i + 2, fL, slot, 0, 1)) break;
        if (is(i + 2, Op::LDEL) || (is(i + 2, Op::LDEG) && globalOk(opd(i + 2, 1)))) {
          d.op = is(i + 2, Op::LDEL) ? D_LDEL_L : D_LDEG_L;
          d.a = opd(i + 2, 1);
          d.t = slot;
          d.n = 2;
          d.next = i + 5;
          break;
        }
        d.op = D_LDL;
        d.a = slot;
        if (is(i + 2, Op::CONV)) {
          d.op = D_LDL_C;
          d.b = opd(i + 2, 1);
          d.n = 2;
          d.next = i + 4;
        }
        break;
      }
      case static_cast<int64_t>(Op::LDEG):
      case static_cast<int64_t>(Op::STEG):
        if (!globalOk(opd(i, 1))) break;
        d.op = op == static_cast<int64_t>(Op::LDEG) ? D_LDEG : D_STEG;
        d.a = opd(i, 1);
        break;
      case static_cast<int64_t>(Op::LDEL): d.op = D_LDEL; d.a = opd(i, 1); break;
      case static_cast<int64_t>(Op::STEL): d.op = D_STEL; d.a = opd(i, 1); break;
      case static_cast<int64_t>(Op::CALL): {
        int64_t f = opd(i, 1);
        if (f < 0 || f >= static_cast<int64_t>(fns_.size())) break;
        const Fn &fn = fns_[static_cast<size_t>(f)];
        if (fn.addr < 0 || fn.addr > size || fn.params < 0 || fn.locals < 0) break;
        d.op = D_CALL;
        d.a = fn.params;
        d.b = std::max(fn.locals, fn.params);
        d.t = fn.init;
        d.u = fn.addr;
        break;
      }
      case static_cast<int64_t>(Op::RET): d.op = D_RET; break;
      case static_cast<int64_t>(Op::LDG): {
        int64_t g = opd(i, 1);
        if (!globalOk(g)) break;
        int n = constant(i + 2, k, next);
        if (n && binAt(next, fGK, g, k, 1 + n)) break;
        d.op = D_LDG;
        d.a = g;
        if (is(i + 2, Op::CONV)) {
          d.op = D_LDG_C;
          d.b = opd(i + 2, 1);
          d.n = 2;
          d.next = i + 4;
        }
        break;
      }
      case static_cast<int64_t>(Op::STG):
        if (!globalOk(opd(i, 1))) break;
        d.op = D_STG;
        d.a = opd(i, 1);
        break;
      case static_cast<int64_t>(Op::STL): d.op = D_STL; d.a = opd(i, 1); break;
      case static_cast<int64_t>(Op::POP): d.op = D_POP; break;
      case static_cast<int64_t>(Op::DUP): d.op = D_DUP; break;
      case static_cast<int64_t>(Op::CONV): d.op = D_CONV; d.a = opd(i, 1); break;
      case static_cast<int64_t>(Op::CONV2): d.op = D_CONV2; d.a = opd(i, 1); break;
      case static_cast<int64_t>(Op::NEG):
        d.op = D_NEG;
        d.u = opd(i, 1);
        absorbConv(d, false);
        break;
      case static_cast<int64_t>(Op::BNOT): d.op = D_BNOT; d.u = opd(i, 1); break;
      case static_cast<int64_t>(Op::LNOT): d.op = D_LNOT; break;
      case static_cast<int64_t>(Op::JMP):
      case static_cast<int64_t>(Op::JZ):
      case static_cast<int64_t>(Op::JNZ):
        if (opd(i, 1) < 0 || opd(i, 1) >= size) break;
        d.op = op == static_cast<int64_t>(Op::JMP) ? D_JMP : op == static_cast<int64_t>(Op::JZ) ? D_JZ : D_JNZ;
        d.a = opd(i, 1);
        break;
      case static_cast<int64_t>(Op::PADD): d.op = D_PADD; break;
      case static_cast<int64_t>(Op::PSUB): d.op = D_PSUB; break;
      case static_cast<int64_t>(Op::MKPTR): d.op = D_MKPTR; break;
      case static_cast<int64_t>(Op::RDREG): d.op = D_RDREG; d.a = opd(i, 1); break;
      default: binAt(i, fPlain, 0, 0, 0); break;
    }
    i += w;
  }
  auto step = [&](int64_t i) -> Dec & { return dec_[static_cast<size_t>(i)]; };
  auto plainNext = [&](const Dec &d) -> const Dec * {
    const Dec &n = step(d.next);
    return d.next < size && n.op != D_SLOW ? &n : nullptr;
  };
  // Pass 2: a value made on top of the stack and dropped at once (the old value of
  // "x++" as a statement) is only a POP.
  for (int64_t i = 0; i < size; ++i) {
    Dec &d = step(i);
    if (!isBinStep(d.op) || storeOf(d.op) != sNone) continue;
    int f = formOf(d.op);
    if ((f != fK && f != fL) || canFail(binOfStep(d.op))) continue;
    const Dec *n = plainNext(d);
    if (!n || n->op != D_POP) continue;
    Dec drop{};
    drop.op = D_POP;
    drop.n = d.n + n->n;
    drop.next = n->next;
    d = drop;
  }
  // Pass 3: a store followed by POP.
  for (int64_t i = size - 1; i >= 0; --i) {
    Dec &d = step(i);
    if (d.op != D_STG && d.op != D_STL && d.op != D_STEG && d.op != D_STEL) continue;
    const Dec *n = plainNext(d);
    if (!n || n->op != D_POP) continue;
    d.op = d.op == D_STG ? D_STG_POP : d.op == D_STL ? D_STL_POP : d.op == D_STEG ? D_STEG_POP : D_STEL_POP;
    d.n += n->n;
    d.next = n->next;
  }
  // Pass 3b: a conversion or a value pushed just to be stored and dropped.
  for (int64_t i = 0; i < size; ++i) {
    Dec &d = step(i);
    if (d.op != D_CONV && d.op != D_PUSH && d.op != D_LDL && d.op != D_LDG) continue;
    const Dec *n = plainNext(d);
    if (!n || (n->op != D_STL_POP && n->op != D_STG_POP)) continue;
    const bool toLocal = n->op == D_STL_POP;
    switch (d.op) {
      case D_CONV: d.op = toLocal ? D_CSTL_POP : D_CSTG_POP; break;
      case D_PUSH: d.op = toLocal ? D_MOV_KL : D_MOV_KG; break;
      case D_LDL: d.op = toLocal ? D_MOV_LL : D_MOV_LG; break;
      default: d.op = toLocal ? D_MOV_GL : D_MOV_GG; break;
    }
    d.t = n->a;
    d.n += n->n;
    d.next = n->next;
  }
  // Pass 4: a binary step whose result goes straight into a variable.
  for (int64_t i = 0; i < size; ++i) {
    Dec &d = step(i);
    if (!isBinStep(d.op) || storeOf(d.op) != sNone) continue;
    const Dec *n = plainNext(d);
    if (!n || (n->op != D_STL_POP && n->op != D_STG_POP)) continue;
    d.op = binStep(binOfStep(d.op), formOf(d.op), n->op == D_STL_POP ? sLocal : sGlobal);
    d.t = n->a;
    d.n += n->n;
    d.next = n->next;
  }
  // Pass 4b: a comparison whose result only decides the conditional jump after it.
  for (int64_t i = 0; i < size; ++i) {
    Dec &d = step(i);
    if (!isBinStep(d.op) || storeOf(d.op) != sNone) continue;
    int cmp = binOfStep(d.op) - B_EQ;
    if (cmp < 0 || cmp >= kCmps) continue;
    const Dec *n = plainNext(d);
    if (!n || (n->op != D_JZ && n->op != D_JNZ) || n->line) continue;
    d.op = cjStep(cmp, formOf(d.op), n->op == D_JNZ ? 1 : 0);
    d.t = n->a;
    d.n += n->n;
    d.next = n->next;
  }
  // Pass 5: a jump after a step that does not jump itself.
  for (int64_t i = 0; i < size; ++i) {
    Dec &d = step(i);
    // A register read stays one instruction: a hand-over takes exactly it.
    if (d.op == D_SLOW || d.op == D_JMP || d.op == D_JZ || d.op == D_JNZ || d.op == D_CALL || d.op == D_RET ||
        d.op == D_RDREG || d.op >= D_CJ0)
      continue;
    const Dec *n = plainNext(d);
    if (!n || n->op != D_JMP) continue;
    d.n += n->n;
    d.next = n->a;
  }
  // Pass 6: line markers cost nothing; each is folded into the step after it.
  for (int64_t i = size - 1; i >= 0; --i) {
    if (at(i) != static_cast<int64_t>(Op::LINE) || width(i) != 2) continue;
    const Dec &after = step(i + 2);
    Dec &d = step(i);
    if (i + 2 >= size || after.op == D_SLOW) {
      d = Dec{};
      d.op = D_SLOW;
      d.n = 1;
      d.next = i + 2;
      continue;
    }
    int64_t ln = after.line ? after.line : opd(i, 1);
    d = after;
    d.line = ln;
  }
  // The stack a step needs above where it starts, instruction by instruction as the
  // one-by-one loop would hold it: the fast loop leaves a step that would pass the
  // stack's bound to that loop, which then fails at the same instruction.
  for (int64_t i = 0; i < size; ++i) {
    Dec &d = step(i);
    if (d.op == D_SLOW) continue;
    int64_t depth = 0, peak = 0, at = i;
    for (int k = 0; k < d.n && at < size;) {
      const int64_t op = code[static_cast<size_t>(at)];
      if (op != static_cast<int64_t>(Op::LINE)) {
        depth += stackDelta(op);
        peak = std::max(peak, depth);
        ++k;
      }
      at += std::max<int64_t>(width(at), 1);
    }
    d.peak = static_cast<int16_t>(peak);
  }
  // Loop heads for the idle-loop pass: every loop of the code jumps back to an address at
  // or before the jump (its head, or its condition).
  headOf_.assign(static_cast<size_t>(size) + 1, -1);
  heads_.clear();
  for (int64_t i = 0; i < size;) {
    const int64_t w = width(i);
    if (w == 0) break;
    const int64_t op = at(i);
    if (op == static_cast<int64_t>(Op::JMP) || op == static_cast<int64_t>(Op::JZ) ||
        op == static_cast<int64_t>(Op::JNZ)) {
      const int64_t to = opd(i, 1);
      if (to >= 0 && to <= i && headOf_[static_cast<size_t>(to)] < 0) {
        headOf_[static_cast<size_t>(to)] = static_cast<int32_t>(heads_.size());
        heads_.emplace_back();
      }
    }
    i += w;
  }
  layOut();
}

// Chains of steps in the order they run: each step that goes on is followed by the
// step it goes on to, while that one is not yet placed. When it is, a loop's closing
// step gets the condition at its head turned round (jump back while it holds, else go
// on to what follows the loop), a few steps are copied, or a GOTO step jumps there.
void Machine::layOut() {
  const int64_t size = static_cast<int64_t>(dec_.size()) - 1;
  constexpr int kCopies = 8;
  std::vector<int64_t> at(dec_.size(), -1);
  std::vector<int64_t> toAddr;
  steps_.clear();
  steps_.reserve(dec_.size());
  toAddr.reserve(dec_.size());
  auto isCond = [](int op) { return op == D_JZ || op == D_JNZ || op >= D_CJ0; };
  auto condTarget = [&](const Dec &d) -> int64_t { return d.op >= D_CJ0 ? d.t : d.a; };
  auto put = [&](int64_t addr, const Dec &d, int64_t to) -> Step & {
    Step s;
    s.op = d.op;
    s.n = d.op == D_SLOW ? 1 << 30 : d.n;  // a slow step never fits: always handed over
    s.peak = d.peak;
    s.a = d.a;
    s.b = d.b;
    s.u = d.u;
    s.t = d.t;
    s.line = d.line;
    s.addr = addr;
    s.next = d.next;
    steps_.push_back(s);
    toAddr.push_back(to);
    return steps_.back();
  };
  auto targetOf = [&](const Dec &d) -> int64_t {
    if (d.op == D_JMP) return d.a;
    if (d.op == D_CALL) return d.u;
    return isCond(d.op) ? condTarget(d) : -1;
  };
  auto chain = [&](int64_t cur) {
    bool fresh = true;
    int copies = 0;
    for (;;) {
      const Dec &d = dec_[static_cast<size_t>(cur)];
      if (fresh) at[static_cast<size_t>(cur)] = static_cast<int64_t>(steps_.size());
      put(cur, d, targetOf(d));
      if (d.op == D_SLOW || d.op == D_RET) return;
      const bool jmp = d.op == D_JMP;
      const int64_t nx = jmp ? d.a : d.next;
      if (nx < 0 || nx > size) return;
      if (at[static_cast<size_t>(nx)] < 0 && (dec_[static_cast<size_t>(nx)].n > 0 || nx == size)) {
        cur = nx;
        fresh = true;
        continue;
      }
      if (jmp) return;
      const Dec &s = dec_[static_cast<size_t>(nx)];
      if (isCond(s.op) && at[static_cast<size_t>(condTarget(s))] < 0) {
        Dec turned = s;
        turned.op = static_cast<int16_t>(s.op >= D_CJ0 ? D_CJ0 + ((s.op - D_CJ0) ^ 1) : s.op == D_JZ ? D_JNZ : D_JZ);
        const int64_t body = condTarget(s);
        put(nx, turned, s.next);
        cur = body;
        fresh = true;
        if (dec_[static_cast<size_t>(cur)].n > 0 || cur == size) continue;
        Dec slow{};
        put(cur, slow, -1);
        at[static_cast<size_t>(cur)] = static_cast<int64_t>(steps_.size()) - 1;
        return;
      }
      if (copies < kCopies && s.op != D_SLOW && s.n > 0) {
        ++copies;
        cur = nx;
        fresh = false;
        continue;
      }
      Dec go{};
      go.op = D_GOTO;
      put(nx, go, nx);
      return;
    }
  };
  for (int64_t i = 0; i <= size; ++i)
    if (at[static_cast<size_t>(i)] < 0 && (dec_[static_cast<size_t>(i)].n > 0 || i == size)) chain(i);
  // Targets inside an instruction (only a damaged program has them) get a slow step.
  for (size_t k = 0; k < toAddr.size(); ++k) {
    const int64_t to = toAddr[k];
    if (to >= 0 && to <= size && at[static_cast<size_t>(to)] < 0) {
      at[static_cast<size_t>(to)] = static_cast<int64_t>(steps_.size());
      put(to, Dec{}, -1);
    }
  }
  for (size_t k = 0; k < steps_.size(); ++k)
    if (toAddr[k] >= 0) steps_[k].to = &steps_[static_cast<size_t>(at[static_cast<size_t>(toAddr[k])])];
  entry_.assign(dec_.size(), nullptr);
  for (size_t k = 0; k < at.size(); ++k)
    if (at[k] >= 0) entry_[k] = &steps_[static_cast<size_t>(at[k])];
  dec_.clear();
  dec_.shrink_to_fit();
}

int64_t Machine::exec(int64_t budget, int64_t limit, bool singleLine) {
  // The board may have moved on since the last burst (its events, a panel's change).
  logKill_ = logSeq_;
  limit_ = limit;
  clamp_ = !singleLine;
  if (singleLine) return execPlain(budget, true);
  return execFast(budget);
}

int64_t Machine::execFast(int64_t budget) {
  // Handlers of the decoded steps, in DOp order.
#define VOLTARIA_L3(x, f) &&L_##x##_##f##_0, &&L_##x##_##f##_1, &&L_##x##_##f##_2,
#define VOLTARIA_LBIN(x) VOLTARIA_L3(x, 0) VOLTARIA_L3(x, 1) VOLTARIA_L3(x, 2) VOLTARIA_L3(x, 3) VOLTARIA_L3(x, 4)
#define VOLTARIA_U3(x, f) &&U_##x##_##f##_0, &&U_##x##_##f##_1, &&U_##x##_##f##_2,
#define VOLTARIA_UBIN(x) VOLTARIA_U3(x, 0) VOLTARIA_U3(x, 1) VOLTARIA_U3(x, 2) VOLTARIA_U3(x, 3) VOLTARIA_U3(x, 4)
#define VOLTARIA_LCJ2(x, f) &&CJ_##x##_##f##_0, &&CJ_##x##_##f##_1,
#define VOLTARIA_LCJ(x) VOLTARIA_LCJ2(x, 0) VOLTARIA_LCJ2(x, 1) VOLTARIA_LCJ2(x, 2) VOLTARIA_LCJ2(x, 3) VOLTARIA_LCJ2(x, 4)
  static const void *const kLabels[] = {
      &&L_SLOW, &&L_PUSH, &&L_POP, &&L_DUP, &&L_LDG, &&L_STG, &&L_LDL, &&L_STL, &&L_STL_POP, &&L_STG_POP,
      &&L_CONV, &&L_CONV2, &&L_NEG, &&L_BNOT, &&L_LNOT, &&L_JMP, &&L_JZ, &&L_JNZ, &&L_PADD, &&L_PSUB, &&L_MKPTR,
      &&L_LDEG, &&L_LDEL, &&L_LDEG_L, &&L_LDEL_L, &&L_STEG, &&L_STEL, &&L_STEG_POP, &&L_STEL_POP,
      &&L_CALL, &&L_RET, &&L_GOTO, &&L_LDL_C, &&L_LDG_C, &&L_CSTL_POP, &&L_CSTG_POP,
      &&L_MOV_KL, &&L_MOV_KG, &&L_MOV_LL, &&L_MOV_LG, &&L_MOV_GL, &&L_MOV_GG, &&L_RDREG,
      VOLTARIA_BINOPS(VOLTARIA_LBIN) VOLTARIA_CMPS(VOLTARIA_LCJ)};
#undef VOLTARIA_LCJ
#undef VOLTARIA_LCJ2
  // The unsigned versions of the binary steps, in the same order.
  static const void *const kUnsigned[] = {VOLTARIA_BINOPS(VOLTARIA_UBIN)};
#undef VOLTARIA_UBIN
#undef VOLTARIA_U3
#undef VOLTARIA_LBIN
#undef VOLTARIA_L3
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kDOpCount);
  static_assert(sizeof(kUnsigned) / sizeof(kUnsigned[0]) == D_CJ0 - D_BIN0);
  if (!bound_) {
    // A step at a loop head probes for an idle loop first (a slow one at its hand-over).
    realH_.resize(steps_.size());
    for (size_t k = 0; k < steps_.size(); ++k) {
      Step &s = steps_[k];
      realH_[k] = isBinStep(s.op) && s.u ? kUnsigned[s.op - D_BIN0] : kLabels[s.op];
      s.h = s.op != D_SLOW && s.op != D_GOTO && headOf_[static_cast<size_t>(s.addr)] >= 0 ? &&L_PROBE : realH_[k];
    }
    bound_ = true;
  }

  int64_t *const gl = globals.data();
  int64_t count = 0;
  for (;;) {
    // Again after every hand-over: a built-in there may have changed the core clock.
    if (board.clockMhz != cost72_) {
      cost72_ = board.clockMhz;
      cost_ = 72 / std::max(cost72_, 1);
    }
    const int64_t cost = cost_;
    if (parked_ > 0 && cycles >= rearmAt_) {
      // The parked heads probe again at their next arrival.
      for (Step &s : steps_)
        if (const int32_t k = headOf_[static_cast<size_t>(s.addr)];
            k >= 0 && heads_[static_cast<size_t>(k)].parked && s.op != D_SLOW && s.op != D_GOTO)
          s.h = &&L_PROBE;
      for (Head &h : heads_)
        if (h.parked) {
          h.parked = false;
          h.wait = 0;
          if (h.rep >= 0) repeats_[static_cast<size_t>(h.rep)].wait = 0;
        }
      parked_ = 0;
    }
    if (count >= budget) return count;
    if (irqCheck) {
      tryIrq();
      if (state != VmState::ready) return count;
    }
    if (cycles >= limit_) return count;
    // Instructions that may still start before the limit and within the budget.
    const int64_t ahead = limit_ - cycles;
    const int64_t room = std::min(budget - count, cost == 1 ? ahead : (ahead + cost - 1) / cost);
    int64_t *st = stack_.data();
    int64_t sp = sp_;
    int64_t *lp = locals_.data() + base();
    // Arrays change only outside the fast loop (allocation, a return that drops some).
    const std::vector<int64_t> *const ar = arrays.data();
    const uint64_t arCount = arrays.size();
    int64_t ln = line;
    int64_t rem = room;
    bool bailed = false;  // a step gave up (not for want of room): the other loop takes one
    const Step *e = stepAt(pc);
    // Past the operand stack's bound the one-by-one loop reports it.
    if (!e || sp > kStackMax) goto handOver;

#define DISPATCH()                  \
  do {                              \
    rem -= e->n;                    \
    if (rem < 0) goto leave;        \
    if (e->line) ln = e->line;      \
    goto *e->h;                     \
  } while (0)
#define NEXT() \
  ++e;         \
  DISPATCH()

    DISPATCH();

  L_SLOW:
    goto leave;
  // A loop head, charged but not run: whole idle turns from here may be passed over first.
  L_PROBE: {
    Head &head = heads_[static_cast<size_t>(headOf_[static_cast<size_t>(e->addr)])];
    // A head whose turns did not repeat lets arrivals go by before it is tried again.
    if (Repeat *r = head.rep >= 0 ? &repeats_[static_cast<size_t>(head.rep)] : nullptr; r && r->wait > 0) {
      --r->wait;
      r->n = 0;
    } else {
      const int64_t free = rem + e->n;
      const int64_t at = cycles + (room - free) * cost, done = count + (room - free);
      int64_t ticks = 0, turnLine = 0;
      if (const int64_t passed = repeatTurns(e->addr, sp, at, cost, budget - done, ticks, turnLine); passed > 0) {
        count = done + passed;
        cycles = at + ticks;
        pc = e->addr;
        sp_ = sp;
        // The turns end where this step begins: on the last line they pass (a turn that
        // passes none leaves the line, and then this step has no marker either).
        line = turnLine ? turnLine : ln;
        continue;
      }
    }
    // Probed again later: this arrival is let go by (the one before the probe notes itself).
    if (head.wait > 1) {
      --head.wait;
      goto *realH_[static_cast<size_t>(e - steps_.data())];
    }
    const int64_t before = rem + e->n;
    IdlePass pass;
    if (arrive(e->addr, sp, lp - locals_.data(), before, cycles + (room - before) * cost, cost, pass)) {
      rem -= pass.skip;
      // The turns end where this step begins, and its own line marker is passed again
      // only when it still fits.
      if (pass.line) ln = pass.line;
      if (rem < 0) goto leave;
      if (e->line) ln = e->line;
    } else if (head.fails >= 16 && head.rep >= 0 && repeats_[static_cast<size_t>(head.rep)].backoff >= kLongWait &&
               repeats_[static_cast<size_t>(head.rep)].wait > 0) {
      // Work at every turn and no repeat: the head's steps run bare until the re-arm.
      for (size_t k = 0; k < steps_.size(); ++k)
        if (steps_[k].addr == e->addr) steps_[k].h = realH_[k];
      head.parked = true;
      if (parked_++ == 0) rearmAt_ = cycles + kRearmTicks;
    }
    goto *realH_[static_cast<size_t>(e - steps_.data())];
  }
  // Steps that push leave a full stack to the one-by-one loop, which checks the bound.
#define ROOM() \
  if (sp + e->peak > kStackMax) goto leave
  L_PUSH: ROOM(); st[sp++] = e->a; NEXT();
  L_POP: ROOM(); --sp; NEXT();
  L_DUP: ROOM(); st[sp] = st[sp - 1]; ++sp; NEXT();
  L_LDG: ROOM(); st[sp++] = gl[e->a]; NEXT();
  L_STG: gl[e->a] = st[sp - 1]; NEXT();
  L_STG_POP: ROOM(); gl[e->a] = st[--sp]; NEXT();
  L_LDL: ROOM(); st[sp++] = lp[e->a]; NEXT();
  L_STL: lp[e->a] = st[sp - 1]; NEXT();
  L_STL_POP: ROOM(); lp[e->a] = st[--sp]; NEXT();
  L_CONV: st[sp - 1] = conv(e->a, st[sp - 1]); NEXT();
  L_CONV2: st[sp - 2] = conv(e->a, st[sp - 2]); NEXT();
  L_NEG: st[sp - 1] = norm(e->u, 0 - static_cast<uint64_t>(st[sp - 1])); NEXT();
  L_BNOT:
    st[sp - 1] = e->u ? static_cast<int64_t>(~static_cast<uint64_t>(st[sp - 1]) & 0xFFFFFFFFu)
                      : norm(0, ~static_cast<uint64_t>(st[sp - 1]));
    NEXT();
  L_LNOT: st[sp - 1] = st[sp - 1] == 0; NEXT();
  L_JMP:
  L_GOTO:
    e = e->to;
    DISPATCH();
  L_JZ: e = st[--sp] == 0 ? e->to : e + 1; DISPATCH();
  L_JNZ: e = st[--sp] != 0 ? e->to : e + 1; DISPATCH();
  L_PADD: --sp; st[sp - 1] += st[sp]; NEXT();
  L_PSUB:
    --sp;
    st[sp - 1] = norm(0, static_cast<uint64_t>(st[sp - 1]) - static_cast<uint64_t>(static_cast<uint32_t>(st[sp])));
    NEXT();
  L_MKPTR: st[sp - 1] *= 65536; NEXT();
  L_LDL_C: ROOM(); st[sp++] = conv(e->b, lp[e->a]); NEXT();
  L_LDG_C: ROOM(); st[sp++] = conv(e->b, gl[e->a]); NEXT();
  L_CSTL_POP: ROOM(); lp[e->t] = conv(e->a, st[--sp]); NEXT();
  L_CSTG_POP: ROOM(); gl[e->t] = conv(e->a, st[--sp]); NEXT();
  L_MOV_KL: ROOM(); lp[e->t] = e->a; NEXT();
  L_MOV_KG: ROOM(); gl[e->t] = e->a; NEXT();
  L_MOV_LL: ROOM(); lp[e->t] = lp[e->a]; NEXT();
  L_MOV_LG: ROOM(); gl[e->t] = lp[e->a]; NEXT();
  L_MOV_GL: ROOM(); lp[e->t] = gl[e->a]; NEXT();
  L_MOV_GG: ROOM(); gl[e->t] = gl[e->a]; NEXT();
  // A register read at the tick the one-by-one loop would make it, when the board needs
  // no catch-up for it; anything else is handed over.
  L_RDREG: {
    ROOM();
    const int64_t now = cycles + (room - rem) * cost;
    const int64_t address = st[sp - 1] + e->a;
    uint32_t v;
    if (now >= board.pollHorizon() || !board.pollFast(address, now, v)) goto leave;
    st[sp - 1] = v;
    if (static_cast<uint32_t>(address) != kCyccntAddr) logRead(static_cast<uint32_t>(address), v, now);
    progressAt = now;
    loopWarned = false;
    if (board.hasHints()) {
      line = ln;
      drainHints();
    }
    // The one-by-one loop looks at interrupts after a read: only an enabled one can be
    // taken, and only outside a handler.
    if (isrDepth == 0 && board.irqsEnabled()) {
      irqCheck = true;
      goto after;
    }
    NEXT();
  }

// The element of the array a variable holds; no array or an index out of bounds is left
// to the one-by-one loop, which reports it.
#define ELEM(var, index, out)                                      \
  const uint64_t n_ = static_cast<uint64_t>(var) - 1;              \
  const uint64_t i_ = static_cast<uint64_t>(index);                \
  if (n_ >= arCount || i_ >= ar[n_].size()) goto leave;            \
  int64_t &out = const_cast<int64_t &>(ar[n_].data()[i_])
  L_LDEG: { ELEM(gl[e->a], st[sp - 1], x); st[sp - 1] = x; NEXT(); }
  L_LDEL: { ELEM(lp[e->a], st[sp - 1], x); st[sp - 1] = x; NEXT(); }
  L_LDEG_L: { ROOM(); ELEM(gl[e->a], lp[e->t], x); st[sp++] = x; NEXT(); }
  L_LDEL_L: { ROOM(); ELEM(lp[e->a], lp[e->t], x); st[sp++] = x; NEXT(); }
  L_STEG: { ELEM(gl[e->a], st[sp - 2], x); x = st[sp - 1]; st[sp - 2] = x; --sp; NEXT(); }
  L_STEL: { ELEM(lp[e->a], st[sp - 2], x); x = st[sp - 1]; st[sp - 2] = x; --sp; NEXT(); }
  L_STEG_POP: { ELEM(gl[e->a], st[sp - 2], x); x = st[sp - 1]; sp -= 2; NEXT(); }
  L_STEL_POP: { ELEM(lp[e->a], st[sp - 2], x); x = st[sp - 1]; sp -= 2; NEXT(); }
#undef ELEM

  // A call: a = parameters, b = local slots, t = whether the callee is <init>.
  L_CALL: {
    if (frames_.size() >= kMaxFrames || localsTop_ + e->b > static_cast<int64_t>(locals_.size())) goto leave;
    const int64_t at = localsTop_;
    lp = locals_.data() + at;
    for (int64_t k = e->a - 1; k >= 0; --k) lp[k] = st[--sp];
    for (int64_t k = e->a; k < e->b; ++k) lp[k] = 0;
    localsTop_ = at + e->b;
    frames_.push_back({e->next, at, e->t ? -1 : static_cast<int64_t>(arCount), false, VmState::ready, 0, 0, e + 1});
    e = e->to;
    DISPATCH();
  }
  // A return from a call that leaves no arrays behind; the value stays on the stack.
  L_RET: {
    if (frames_.empty()) goto leave;
    const Frame &fr = frames_.back();
    if (fr.isr || !fr.resume || (fr.arrayMark >= 0 && static_cast<uint64_t>(fr.arrayMark) < arCount)) goto leave;
    localsTop_ = fr.base;
    e = fr.resume;
    frames_.pop_back();
    lp = locals_.data() + base();
    DISPATCH();
  }

#define VOLTARIA_CALC_ADD(a, b, u) norm(u, static_cast<uint64_t>(a) + static_cast<uint64_t>(b))
#define VOLTARIA_CALC_SUB(a, b, u) norm(u, static_cast<uint64_t>(a) - static_cast<uint64_t>(b))
#define VOLTARIA_CALC_MUL(a, b, u) norm(u, static_cast<uint64_t>(a) * static_cast<uint64_t>(b))
#define VOLTARIA_CALC_AND(a, b, u) norm(u, static_cast<uint64_t>((a) & (b)))
#define VOLTARIA_CALC_OR(a, b, u) norm(u, static_cast<uint64_t>((a) | (b)))
#define VOLTARIA_CALC_XOR(a, b, u) norm(u, static_cast<uint64_t>((a) ^ (b)))
#define VOLTARIA_CALC_SHL(a, b, u) norm(u, static_cast<uint64_t>(a) << ((b) & 31))
#define VOLTARIA_CALC_SHR(a, b, u) norm(u, static_cast<uint64_t>((a) >> ((b) & 31)))
// Truncating, as the one-by-one loop divides; a step has a non-zero constant divisor.
#define VOLTARIA_CALC_DIV(a, b, u) \
  norm(u, (b) == -1 ? 0 - static_cast<uint64_t>(a) : (b) == 0 ? 0 : static_cast<uint64_t>((a) / (b)))
#define VOLTARIA_CALC_MOD(a, b, u) norm(u, (b) == -1 || (b) == 0 ? 0 : static_cast<uint64_t>((a) % (b)))
#define VOLTARIA_CALC_EQ(a, b, u) static_cast<int64_t>((a) == (b))
#define VOLTARIA_CALC_NE(a, b, u) static_cast<int64_t>((a) != (b))
#define VOLTARIA_CALC_LT(a, b, u) static_cast<int64_t>((a) < (b))
#define VOLTARIA_CALC_LE(a, b, u) static_cast<int64_t>((a) <= (b))
#define VOLTARIA_CALC_GT(a, b, u) static_cast<int64_t>((a) > (b))
#define VOLTARIA_CALC_GE(a, b, u) static_cast<int64_t>((a) >= (b))
// Results that replace the top of the stack (plain, K, L) or are pushed (LK, GK), and
// where they go: 0 the stack, 1 a local, 2 a global.
#define VOLTARIA_PUT_TOP_0(r) st[sp - 1] = (r)
#define VOLTARIA_PUT_TOP_1(r) lp[e->t] = (r), --sp
#define VOLTARIA_PUT_TOP_2(r) gl[e->t] = (r), --sp
#define VOLTARIA_PUT_PUSH_0(r) st[sp++] = (r)
#define VOLTARIA_PUT_PUSH_1(r) lp[e->t] = (r)
#define VOLTARIA_PUT_PUSH_2(r) gl[e->t] = (r)
// Each in a signed (L_) and an unsigned (U_) version, so that the result's width is fixed.
#define VOLTARIA_STEPS(P, x, s, u)                                                            \
  P##_##x##_0_##s : {                                                                         \
    int64_t b = st[--sp];                                                                     \
    VOLTARIA_PUT_TOP_##s(VOLTARIA_CALC_##x(st[sp - 1], b, u));                                \
    NEXT();                                                                                   \
  }                                                                                           \
  P##_##x##_1_##s : ROOM(); VOLTARIA_PUT_TOP_##s(VOLTARIA_CALC_##x(st[sp - 1], e->b, u)); NEXT();    \
  P##_##x##_2_##s : ROOM(); VOLTARIA_PUT_TOP_##s(VOLTARIA_CALC_##x(st[sp - 1], lp[e->a], u)); NEXT(); \
  P##_##x##_3_##s : ROOM(); VOLTARIA_PUT_PUSH_##s(VOLTARIA_CALC_##x(lp[e->a], e->b, u)); NEXT();     \
  P##_##x##_4_##s : ROOM(); VOLTARIA_PUT_PUSH_##s(VOLTARIA_CALC_##x(gl[e->a], e->b, u)); NEXT();
#define VOLTARIA_BIN_STEPS(x)                                                                 \
  VOLTARIA_STEPS(L, x, 0, 0) VOLTARIA_STEPS(L, x, 1, 0) VOLTARIA_STEPS(L, x, 2, 0)            \
  VOLTARIA_STEPS(U, x, 0, 1) VOLTARIA_STEPS(U, x, 1, 1) VOLTARIA_STEPS(U, x, 2, 1)
    VOLTARIA_BINOPS(VOLTARIA_BIN_STEPS)
#undef VOLTARIA_BIN_STEPS
#undef VOLTARIA_STEPS
// Comparison and jump: JZ (0) jumps when the comparison is false, JNZ (1) when true.
#define VOLTARIA_GO_0(r) e = (r) ? e + 1 : e->to
#define VOLTARIA_GO_1(r) e = (r) ? e->to : e + 1
#define VOLTARIA_CJ_STEPS(x, j)                                                   \
  CJ_##x##_0_##j : {                                                              \
    sp -= 2;                                                                      \
    VOLTARIA_GO_##j(VOLTARIA_CALC_##x(st[sp], st[sp + 1], 0));                    \
    DISPATCH();                                                                   \
  }                                                                               \
  CJ_##x##_1_##j : ROOM(); --sp; VOLTARIA_GO_##j(VOLTARIA_CALC_##x(st[sp], e->b, 0)); DISPATCH();     \
  CJ_##x##_2_##j : ROOM(); --sp; VOLTARIA_GO_##j(VOLTARIA_CALC_##x(st[sp], lp[e->a], 0)); DISPATCH(); \
  CJ_##x##_3_##j : ROOM(); VOLTARIA_GO_##j(VOLTARIA_CALC_##x(lp[e->a], e->b, 0)); DISPATCH();         \
  CJ_##x##_4_##j : ROOM(); VOLTARIA_GO_##j(VOLTARIA_CALC_##x(gl[e->a], e->b, 0)); DISPATCH();
#define VOLTARIA_CJ(x) VOLTARIA_CJ_STEPS(x, 0) VOLTARIA_CJ_STEPS(x, 1)
    VOLTARIA_CMPS(VOLTARIA_CJ)
#undef VOLTARIA_CJ
#undef VOLTARIA_CJ_STEPS
#undef VOLTARIA_GO_0
#undef VOLTARIA_GO_1
#undef DISPATCH
#undef NEXT
#undef ROOM

  after:  // the step at e ran and went on to the code after it; the outer loop goes on
    count += room - rem;
    cycles += (room - rem) * cost;
    pc = e->next;
    sp_ = sp;
    line = ln;
    continue;

  leave:
    if (rem >= 0) bailed = true;  // it had room: its handler gave up
    rem += e->n;                  // the step at e did not run
    count += room - rem;
    cycles += (room - rem) * cost;
    pc = e->addr;
    sp_ = sp;
    line = ln;
    if (count >= budget || cycles >= limit_) return count;
  handOver: {
    // A step that is not simple, one too long for what is left or one that gave up: the
    // one-by-one loop takes it (all that still fits, when the step is simple but too long).
    int64_t left = budget - count;
    const Step *d = stepAt(pc);
    // A slow step at a loop head: the idle-loop pass probes here, where it is taken.
    if (d && d->op == D_SLOW && headOf_[static_cast<size_t>(pc)] >= 0 && cycles < limit_) {
      const int64_t ahead = limit_ - cycles;
      const int64_t fit = std::min(left, cost == 1 ? ahead : (ahead + cost - 1) / cost);
      int64_t ticks = 0, turnLine = 0;
      if (const int64_t passed = repeatTurns(pc, sp_, cycles, cost, left, ticks, turnLine); passed > 0) {
        count += passed;
        cycles += ticks;
        if (turnLine) line = turnLine;
        continue;
      }
      IdlePass pass;
      if (arrive(pc, sp_, base(), fit, cycles, cost, pass)) {
        count += pass.skip;
        cycles += pass.skip * cost;
        if (pass.line) line = pass.line;
        if (count >= budget || cycles >= limit_) return count;
        left = budget - count;
      }
    }
    int64_t take = d && d->op != D_SLOW && !bailed ? left : 1;
    int64_t ran = execPlain(std::min(take, left), false);
    count += ran;
    if (state != VmState::ready || ran == 0) return count;
  }
  }
}

}  // namespace sandbox
