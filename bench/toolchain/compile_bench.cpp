// Compile speed: a typical sandbox program, a large generated program side by side with
// tcc -c on the same source, and every example of the sandbox catalogue.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "toolchain/program.h"
#ifdef VOLTARIA_HAVE_SANDBOX
#include "sandbox/examples/examples.h"
#endif

namespace {

// About 200 lines in the style of the sandbox: registers, HAL calls, an interrupt
// handler, a ring buffer, a state machine.
std::string typicalProgram() {
  std::string s =
      "#include \"stm32f1xx_hal.h\"\n"
      "#define BUF_SIZE 64\n"
      "volatile uint32_t ticks = 0;\n"
      "uint8_t rx[BUF_SIZE];\n"
      "uint16_t head = 0, tail = 0;\n"
      "const char hello[] = \"Voltaria bench\\r\\n\";\n"
      "void TIM2_IRQHandler(void) {\n"
      "  if (TIM2->SR & TIM_SR_UIF) {\n"
      "    TIM2->SR &= ~TIM_SR_UIF;\n"
      "    ticks++;\n"
      "  }\n"
      "}\n"
      "void USART1_IRQHandler(void) {\n"
      "  if (USART1->SR & USART_SR_RXNE) {\n"
      "    rx[head] = USART1->DR;\n"
      "    head = (head + 1) % BUF_SIZE;\n"
      "  }\n"
      "}\n"
      "static void uartPut(uint8_t c) {\n"
      "  while (!(USART1->SR & USART_SR_TXE)) {}\n"
      "  USART1->DR = c;\n"
      "}\n"
      "static void uartWrite(const char *s) {\n"
      "  while (*s) uartPut(*s++);\n"
      "}\n"
      "static void uartNumber(uint32_t v) {\n"
      "  char digits[10];\n"
      "  int n = 0;\n"
      "  do { digits[n++] = '0' + v % 10; v /= 10; } while (v && n < 10);\n"
      "  while (n > 0) uartPut(digits[--n]);\n"
      "}\n";
  // main below calls step0 to step7 by name, so this count and those calls must change together.
  // Each copy differs in its first case: k = 2 yields input == 'a' + 2, which is 'c'.
  for (int i = 0; i < 8; ++i) {
    const std::string k = std::to_string(i);
    s += "int step" + k + "(int state, uint8_t input) {\n"
         "  switch (state) {\n"
         "    case 0: if (input == 'a' + " + k + ") return 1; break;\n"
         "    case 1: if (input >= '0' && input <= '9') return 2; return 0;\n"
         "    case 2: GPIOC->BSRR = GPIO_BSRR_BR13; return 3;\n"
         "    case 3: GPIOC->BSRR = GPIO_BSRR_BS13; return 0;\n"
         "    default: break;\n"
         "  }\n"
         "  return state;\n"
         "}\n";
  }
  // main comes last because the generated functions have no prototypes. It adds up the eight step
  // results and masks the sum with 3, so state returns to the 0 to 3 that the switches handle.
  // With a 72 MHz timer clock, PSC 7199 and ARR 9 give 72 MHz / 7200 / 10 = 1 kHz, so a difference
  // of 1000 ticks is one second.
  s += "int main(void) {\n"
       "  HAL_Init();\n"
       "  SystemClock_Config();\n"
       "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPCEN | RCC_APB2ENR_USART1EN;\n"
       "  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n"
       "  GPIOC->CRH = (GPIOC->CRH & ~(GPIO_CRH_MODE13 | GPIO_CRH_CNF13)) | GPIO_CRH_MODE13_1;\n"
       "  GPIOA->CRH = (GPIOA->CRH & ~(GPIO_CRH_MODE9 | GPIO_CRH_CNF9)) | GPIO_CRH_MODE9_1 | GPIO_CRH_CNF9_1;\n"
       "  USART1->BRR = 72000000 / 115200;\n"
       "  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE | USART_CR1_RXNEIE;\n"
       "  TIM2->PSC = 7199;\n"
       "  TIM2->ARR = 9;\n"
       "  TIM2->DIER |= TIM_DIER_UIE;\n"
       "  TIM2->CR1 |= TIM_CR1_CEN;\n"
       "  NVIC_EnableIRQ(TIM2_IRQn);\n"
       "  NVIC_EnableIRQ(USART1_IRQn);\n"
       "  uartWrite(hello);\n"
       "  int state = 0;\n"
       "  uint32_t last = 0;\n"
       "  while (1) {\n"
       "    while (tail != head) {\n"
       "      uint8_t c = rx[tail];\n"
       "      tail = (tail + 1) % BUF_SIZE;\n"
       "      state = step0(state, c) + step1(state, c) + step2(state, c) + step3(state, c);\n"
       "      state += step4(state, c) + step5(state, c) + step6(state, c) + step7(state, c);\n"
       "      state &= 3;\n"
       "    }\n"
       "    if (ticks - last >= 1000) {\n"
       "      last = ticks;\n"
       "      uartNumber(ticks);\n"
       "      uartWrite(\"\\r\\n\");\n"
       "      HAL_GPIO_TogglePin(GPIOC, GPIO_PIN_13);\n"
       "    }\n"
       "  }\n"
       "}\n";
  return s;
}

// A large program in the portable part of the subset, so that tcc accepts it as well.
std::string largeProgram(int functions) {
  std::string s = "#include <stdint.h>\nuint32_t table[256];\nint32_t acc;\n";
  for (int i = 0; i < functions; ++i) {
    const std::string k = std::to_string(i);
    // Each function adds 17 lines; with 3 lines before and 5 after, 200 functions make 3408 lines.
    // The loop stops at 16, the size of local, and the uint8_t index keeps table accesses within
    // its 256 entries. For k = 199 the largest stored value is 255 * 199 + 15 = 50760, which still
    // fits uint16_t.
    s += "int32_t f" + k + "(int32_t a, const uint8_t *p, int n) {\n"
         "  int32_t sum = a;\n"
         "  uint16_t local[16];\n"
         "  for (int i = 0; i < n && i < 16; i++) {\n"
         "    local[i] = (uint16_t)(p[i] * " + k + " + i);\n"
         "    sum += local[i] << (i & 7);\n"
         "    if (sum > 100000) sum -= 99991; else if (sum < -100000) sum += 99991;\n"
         "  }\n"
         "  switch (sum & 3) {\n"
         "    case 0: sum ^= 0x5A5A; break;\n"
         "    case 1: sum = sum * 3 + 1; break;\n"
         "    case 2: sum = (int32_t)((uint32_t)sum >> 1); break;\n"
         "    default: sum = -sum;\n"
         "  }\n"
         "  table[(uint8_t)sum] += (uint32_t)sum;\n";
    // Each function calls the one generated just before it, so no prototypes are needed and f0
    // ends the chain. The calls pass n - 1, so once n reaches 0 the loops further down the chain
    // do not run.
    if (i > 0) s += "  return sum + f" + std::to_string(i - 1) + "(sum & 255, p, n - 1);\n";
    else s += "  return sum;\n";
    s += "}\n";
  }
  // main starts the chain at the last function, so functions must be at least 1; with 0 the call
  // would name f-1.
  s += "int main(void) {\n  uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};\n"
       "  acc = f" + std::to_string(functions - 1) + "(0, data, 16);\n  return 0;\n}\n";
  return s;
}

// Counts newlines, which equals the number of lines because both generators end their text with
// one.
int lineCount(const std::string &s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

void BM_CompileTypical(benchmark::State &state) {
  // Built once before the loop, so generating the text is not part of the measured time.
  const std::string src = typicalProgram();
  for (auto _ : state) benchmark::DoNotOptimize(sandbox::compileC(src));
  state.counters["lines"] = lineCount(src);
  // Must follow the loop, since only then does iterations() hold the number of passes made.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_CompileTypical)->Unit(benchmark::kMicrosecond);

void BM_CompileLarge(benchmark::State &state) {
  const std::string src = largeProgram(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(sandbox::compileC(src));
  state.counters["lines"] = lineCount(src);
  // kIsRate divides the total by the elapsed time: 10 passes over 3408 lines in 0.5 s give 68160
  // lines/s.
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lineCount(src)) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompileLarge)->Arg(200)->Unit(benchmark::kMillisecond);

// tcc -c on the same source, in wall time: each run includes starting the tcc process.
void BM_TccLarge(benchmark::State &state) {
  // Asks the shell whether tcc can be found; without it the benchmark is reported as skipped,
  // before any files are created.
  if (std::system("command -v tcc >/dev/null 2>&1") != 0) {
    state.SkipWithError("tcc is not installed");
    return;
  }
  const std::string src = largeProgram(static_cast<int>(state.range(0)));
  // The process id keeps concurrent runs from writing to each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("voltaria_tcc_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "large.c";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before tcc opens it.
  std::ofstream(file) << src;
  const std::string cmd = "tcc -c '" + file.string() + "' -o '" + (dir / "large.o").string() + "'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("tcc failed");
      // Leaves the loop rather than the function, so the temporary directory is still removed
      // below.
      break;
    }
  state.counters["lines"] = lineCount(src);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lineCount(src)) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
  std::filesystem::remove_all(dir);
}
// The work happens in a child process, whose CPU time is not charged to the benchmark thread; wall
// time is therefore needed, for the lines/s rate as well. The argument matches BM_CompileLarge so
// that both compile the same text.
BENCHMARK(BM_TccLarge)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef VOLTARIA_HAVE_SANDBOX
void BM_CompileEveryExample(benchmark::State &state) {
  // One pass compiles the whole catalogue, each example in both variants of code(), so the
  // reported time is for all of them together and covers twice as many compilations as the
  // "examples" counter shows.
  const auto &all = sandbox::catalogue();
  for (auto _ : state)
    for (const auto &e : all) {
      benchmark::DoNotOptimize(sandbox::compileC(e.code(true)));
      benchmark::DoNotOptimize(sandbox::compileC(e.code(false)));
    }
  state.counters["examples"] = static_cast<double>(all.size());
}
BENCHMARK(BM_CompileEveryExample)->Unit(benchmark::kMicrosecond);
#endif

// Sources past the length bound: refused without tokenising what lies beyond it.
void BM_OverlongSource(benchmark::State &state) {
  // Argument 0 gives one identifier of 10 million characters, argument 1 a long run of short
  // tokens, so the bound is tried both with a single huge token and with very many small ones.
  const std::string src = state.range(0) == 0 ? std::string(10'000'000, 'x') : [] {
    std::string s;
    for (int i = 0; i < 900'000; ++i) s += "a+";  // 1.8 MB, 1.8 million tokens on one line
    return s;
  }();
  for (auto _ : state) {
    try {
      // The refusal arrives as a SandboxError, caught inside the loop so that every pass includes
      // the throw and the next one can start.
      sandbox::compileC(src);
    } catch (const sandbox::SandboxError &e) {
      benchmark::DoNotOptimize(e.line);
    }
  }
}
BENCHMARK(BM_OverlongSource)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
