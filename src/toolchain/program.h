#pragma once
// The compiled program and the virtual machine's code format: the contract between the
// C toolchain (compileC) and the machine that runs the code.
//
// The code is one flat list of integers: an opcode followed by its inline operands,
// instruction after instruction. Every opcode, its name and its operand count are
// defined once, in VOLTARIA_OPCODES below; the compiler, the disassembler and the
// machine's dispatch loop all follow from that table.
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// ---------------------------------------------------------------------------
// The one error of the toolchain: a source line (below 1 = none) and two texts.
class SandboxError : public std::exception {
public:
  SandboxError(int line, std::string ru, std::string en);

  int line;
  std::string ru;
  std::string en;

  // "строка N: " + ru when line >= 1, else ru alone.
  std::string toString() const;
  const char *what() const noexcept override { return what_.c_str(); }

private:
  std::string what_;
};

// ---------------------------------------------------------------------------
// Opcodes: X(name, number, operand count). Operands follow the opcode in the order
// the comment gives; "u" is the unsigned flag (0: result held as int32, 1: as uint32).
#define VOLTARIA_OPCODES(X)                                                    \
  X(none, 0, 0)    /* never emitted; the machine reports an internal error */  \
  X(PUSH, 1, 1)    /* k            : → k */                                    \
  X(POP, 2, 0)     /*              : x → */                                    \
  X(DUP, 3, 0)     /*              : x → x x */                                \
  X(LDG, 4, 1)     /* g            : → globals[g] */                           \
  X(STG, 5, 1)     /* g            : v → v, globals[g] := v */                 \
  X(LDL, 6, 1)     /* n            : → locals[n] */                            \
  X(STL, 7, 1)     /* n            : v → v */                                  \
  X(LDEG, 8, 2)    /* g, nm        : i → A[i], A = array in global g */        \
  X(STEG, 9, 2)    /* g, nm        : i v → v */                                \
  X(LDEL, 10, 2)   /* n, nm        : i → A[i], A = array in local n */         \
  X(STEL, 11, 2)   /* n, nm        : i v → v */                                \
  X(ALLOCG, 12, 2) /* g, len       : →  zeroed array of len into global g */   \
  X(ALLOCL, 13, 2) /* n, len       : →  the same for local n */                \
  X(LDFG, 14, 2)   /* g, f         : → field f of GPIO_InitTypeDef in g */     \
  X(STFG, 15, 2)   /* g, f         : v → v */                                  \
  X(LDFL, 16, 2)   /* n, f         : → field f, through local n */             \
  X(STFL, 17, 2)   /* n, f         : v → v */                                  \
  X(LDP, 18, 0)    /*              : p → *p */                                 \
  X(STP, 19, 0)    /*              : p v → v, *p := v */                       \
  X(RDREG, 20, 1)  /* off          : b → register at b + off */                \
  X(WRREG, 21, 1)  /* off          : b v → v, register at b + off := v */      \
  X(CONV, 22, 1)   /* c            : x → conv(c, x) */                         \
  X(CONV2, 23, 1)  /* c            : x y → conv(c, x) y */                     \
  X(ADD, 24, 1)    /* u            : a b → a+b */                              \
  X(SUB, 25, 1)    /* u            : a b → a−b */                              \
  X(MUL, 26, 1)    /* u            : a b → a×b (low 32 bits) */                \
  X(DIV, 27, 1)    /* u            : a b → a/b, truncating; b = 0 fails */     \
  X(MOD, 28, 1)    /* u            : a b → a%b, sign of a; b = 0 fails */      \
  X(SHL, 29, 1)    /* u            : a b → a<<b; b outside 0…31 fails */       \
  X(SHR, 30, 1)    /* u            : a b → a>>b; b outside 0…31 fails */       \
  X(AND, 31, 1)    /* u            : a b → a&b */                              \
  X(OR, 32, 1)     /* u            : a b → a|b */                              \
  X(XOR, 33, 1)    /* u            : a b → a^b */                              \
  X(NEG, 34, 1)    /* u            : a → −a */                                 \
  X(BNOT, 35, 1)   /* u            : a → ~a */                                 \
  X(LNOT, 36, 0)   /*              : a → a == 0 */                             \
  X(EQ, 37, 0)     /*              : a b → a == b */                           \
  X(NE, 38, 0)     /*              : a b → a != b */                           \
  X(LT, 39, 0)     /*              : a b → a < b */                            \
  X(LE, 40, 0)     /*              : a b → a <= b */                           \
  X(GT, 41, 0)     /*              : a b → a > b */                            \
  X(GE, 42, 0)     /*              : a b → a >= b */                           \
  X(JMP, 43, 1)    /* a            : → , continue at a */                      \
  X(JZ, 44, 1)     /* a            : x → , jump when x == 0 */                 \
  X(JNZ, 45, 1)    /* a            : x → , jump when x != 0 */                 \
  X(CALL, 46, 1)   /* f            : a1 … ap → r */                            \
  X(RET, 47, 0)    /*              : v → (returns v) */                        \
  X(BUILTIN, 48, 2) /* id, argc    : a1 … aargc → r */                         \
  X(LINE, 49, 1)   /* n            : → , source line marker, costs nothing */  \
  X(IDLE, 50, 0)   /*              : empty endless loop: serve interrupts */   \
  X(HALT, 51, 0)   /*              : main returned */                          \
  X(PADD, 52, 0)   /*              : p k → p+k (no 32-bit wrap) */             \
  X(PSUB, 53, 0)   /*              : p q → p−q as int32 */                     \
  X(MKPTR, 54, 0)  /*              : n → n×65536 */

enum class Op : int32_t {
#define VOLTARIA_OP_ENUM(name, num, nops) name = num,
  VOLTARIA_OPCODES(VOLTARIA_OP_ENUM)
#undef VOLTARIA_OP_ENUM
};

inline constexpr int kOpCount = 55;

struct OpInfo {
  const char *name;  // as the disassembler prints it
  int operands;      // inline operand words after the opcode
};

inline constexpr OpInfo kOpInfo[kOpCount] = {
#define VOLTARIA_OP_INFO(name, num, nops) {#name, nops},
    VOLTARIA_OPCODES(VOLTARIA_OP_INFO)
#undef VOLTARIA_OP_INFO
};

// Info of a code word read as an opcode; nullptr for a number outside 0…54.
constexpr const OpInfo *opInfo(int64_t op) {
  return op >= 0 && op < kOpCount ? &kOpInfo[op] : nullptr;
}

// Operand of CONV/CONV2: width code (0 = 32, 2 = 8, 4 = 16 bits) plus 1 for unsigned.
enum class Conv : int32_t { int32 = 0, uint32 = 1, int8 = 2, uint8 = 3, int16 = 4, uint16 = 5 };

// A pointer value is array number × 65536 + element index; 0 is NULL. Arrays are
// numbered from 1, the read-only arrays (string literals) first.
inline constexpr int64_t kPtrScale = 65536;

// Fields of a GPIO_InitTypeDef array (operand f of LDFG/STFG/LDFL/STFL).
enum class InitField : int32_t { Pin = 0, Mode = 1, Pull = 2, Speed = 3 };

// ---------------------------------------------------------------------------
// Built-in functions (operand id of BUILTIN). args: one letter per argument —
// 's' a number (passed as uint32), 'g' a GPIO port base address, 'i' the array number
// of a GPIO_InitTypeDef; result: 'v' void (the machine pushes 0), 's' uint32.
enum class BuiltinId : int32_t {
  HAL_Delay = 0,
  delay_ms = 1,
  delay_us = 2,
  HAL_GetTick = 3,
  HAL_Init = 4,
  SystemClock_Config = 5,
  HAL_GPIO_WritePin = 6,
  HAL_GPIO_TogglePin = 7,
  HAL_GPIO_ReadPin = 8,
  HAL_GPIO_Init = 9,
  GPIOA_CLK_ENABLE = 10,
  GPIOB_CLK_ENABLE = 11,
  GPIOC_CLK_ENABLE = 12,
  GPIOA_CLK_DISABLE = 13,
  GPIOB_CLK_DISABLE = 14,
  GPIOC_CLK_DISABLE = 15,
  NOP = 16,
  NVIC_EnableIRQ = 17,
  NVIC_DisableIRQ = 18,
  NVIC_SetPriority = 19,
  enable_irq = 20,
  disable_irq = 21,
  WFI = 22,
};

struct Builtin {
  const char *name;  // the C name, matched exactly
  int id;
  const char *args;
  char result;
};

inline constexpr int kBuiltinCount = 23;
inline constexpr Builtin kBuiltins[kBuiltinCount] = {
    {"HAL_Delay", 0, "s", 'v'},
    {"delay_ms", 1, "s", 'v'},
    {"delay_us", 2, "s", 'v'},
    {"HAL_GetTick", 3, "", 's'},
    {"HAL_Init", 4, "", 's'},
    {"SystemClock_Config", 5, "", 'v'},
    {"HAL_GPIO_WritePin", 6, "gss", 'v'},
    {"HAL_GPIO_TogglePin", 7, "gs", 'v'},
    {"HAL_GPIO_ReadPin", 8, "gs", 's'},
    {"HAL_GPIO_Init", 9, "gi", 'v'},
    {"__HAL_RCC_GPIOA_CLK_ENABLE", 10, "", 'v'},
    {"__HAL_RCC_GPIOB_CLK_ENABLE", 11, "", 'v'},
    {"__HAL_RCC_GPIOC_CLK_ENABLE", 12, "", 'v'},
    {"__HAL_RCC_GPIOA_CLK_DISABLE", 13, "", 'v'},
    {"__HAL_RCC_GPIOB_CLK_DISABLE", 14, "", 'v'},
    {"__HAL_RCC_GPIOC_CLK_DISABLE", 15, "", 'v'},
    {"__NOP", 16, "", 'v'},
    {"NVIC_EnableIRQ", 17, "s", 'v'},
    {"NVIC_DisableIRQ", 18, "s", 'v'},
    {"NVIC_SetPriority", 19, "ss", 'v'},
    {"__enable_irq", 20, "", 'v'},
    {"__disable_irq", 21, "", 'v'},
    {"__WFI", 22, "", 'v'},
};

// The built-in of that name, or nullptr.
const Builtin *findBuiltin(std::string_view name);

// ---------------------------------------------------------------------------
// The interrupt vector table: handler name → STM32F103 interrupt number, in table order.
struct IrqVector {
  const char *name;
  int irq;
};

inline constexpr int kIrqVectorCount = 19;
inline constexpr IrqVector irqVectors[kIrqVectorCount] = {
    {"DMA1_Channel1_IRQHandler", 11},  {"DMA1_Channel2_IRQHandler", 12},
    {"DMA1_Channel3_IRQHandler", 13},  {"DMA1_Channel4_IRQHandler", 14},
    {"DMA1_Channel5_IRQHandler", 15},  {"DMA1_Channel6_IRQHandler", 16},
    {"DMA1_Channel7_IRQHandler", 17},  {"ADC1_2_IRQHandler", 18},
    {"USB_HP_CAN1_TX_IRQHandler", 19}, {"USB_LP_CAN1_RX0_IRQHandler", 20},
    {"TIM1_UP_IRQHandler", 25},        {"TIM1_TRG_COM_IRQHandler", 26},
    {"TIM1_CC_IRQHandler", 27},        {"TIM2_IRQHandler", 28},
    {"TIM3_IRQHandler", 29},           {"TIM4_IRQHandler", 30},
    {"SPI1_IRQHandler", 35},           {"USART1_IRQHandler", 37},
    {"USART2_IRQHandler", 38},
};

// The handler name of an interrupt number, or "" when the table has none.
std::string_view irqVectorName(int irq);
// The interrupt number of a handler name, or −1.
int irqVectorNumber(std::string_view name);

// ---------------------------------------------------------------------------
// One function of the program.
struct FuncInfo {
  std::string name;  // the C name; "<init>" for the initialiser of globals
  int params = 0;    // the first `params` local slots receive the arguments
  int64_t addr = -1; // code address of the entry; −1 until the body is compiled
  int locals = 0;    // local slots of a call: parameters, locals, one per switch
};

inline constexpr const char *kInitName = "<init>";

// A compiled program: made once per build, immutable afterwards.
struct Program {
  // Opcodes with their inline operands; the start-up code (CALL <init>, CALL main,
  // HALT) stands at address 0. Values and operands are 32-bit C values held in 64 bits.
  std::vector<int64_t> code;
  // Variable names that run-time messages refer to by index (operand nm).
  std::vector<std::string> names;
  // Functions numbered from 0 in order of first appearance; the last one is <init>.
  std::vector<FuncInfo> funcs;
  // Global slots: globals in declaration order, then static locals.
  int globalCount = 0;
  // Each global variable (not static locals) with its slot, in declaration order.
  std::vector<std::pair<std::string, int>> globalSlots;
  // Read-only arrays (string literals with their terminating 0): array numbers 1…R.
  std::vector<std::vector<int64_t>> roArrays;
  // Interrupt number → function number of its handler.
  std::map<int, int> irqHandlers;

  // Slot of a global variable by its C name, or −1.
  int globalSlot(std::string_view name) const;
  // Function number of the handler of an interrupt, or −1.
  int handlerOf(int irq) const;
};

// Compiles one C program with the built-in device header. Throws SandboxError at the
// first fault; nothing else escapes.
Program compileC(std::string_view source);

// One line per instruction: "<address>: <OPCODE> <operands separated by blanks>".
std::vector<std::string> disassemble(const Program &program);

}  // namespace sandbox
