#pragma once
// What the speed benchmarks share to set the machine against Lua 5.4 on one clock.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "board/board.h"
#include "board/machine.h"
#include "board/signal_gen.h"
#include "toolchain/program.h"

// Processor time, as Lua's os.clock gives it: the two compare fairly on a busy machine.
inline double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs a program to its end on a fresh LED board; the processor time it took, and the
// global named `result` (-1 when there is none).
inline double runMachine(const sandbox::Program &p, const char *result, int64_t &value) {
  using namespace sandbox;
  SignalGen gen;
  Board board(gen, Stand::leds);
  Machine m(p, board);
  const double t0 = cpuSeconds();
  while (m.state == VmState::ready || m.state == VmState::waiting) m.runUntil(kNever - 1, int64_t{1} << 50);
  const double cpu = cpuSeconds() - t0;
  value = m.global(result).value_or(-1);
  return cpu;
}

// Runs a Lua 5.4 script in the lua5.4 program; the script prints "<seconds> <result>",
// timed by its own clock so that the interpreter's start is left out.

inline bool runLua(const std::string &script, double &secs, long long &result) {
  const std::string cmd = "lua5.4 -e \"" + script + "\" 2>/dev/null";
  FILE *f = popen(cmd.c_str(), "r");
  if (!f) return false;
  secs = 0;
  result = 0;
  const int got = std::fscanf(f, "%lf %lld", &secs, &result);
  pclose(f);
  return got == 2 && secs > 0;
}
