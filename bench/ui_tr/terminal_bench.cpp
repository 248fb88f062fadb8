// The terminal's console over a stream of lines: each frame brings `range(0)` bytes, and the
// terminal keeps its last bytes as the device does (dropping its oldest a block at a time),
// so a fast stream drops the console's head every frame.
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <string>

#include "board/board.h"
#include "board/periph_terminal.h"
#include "board/signal_gen.h"
#include "ui/sandbox/terminal_panel.h"
#include "frame_timing.h"

namespace {

using namespace frame_timing;

void receive(sandbox::TerminalDevice &term, const std::string &text) {
  for (char c : text) {
    term.received.push_back({static_cast<unsigned char>(c), false});
    if (term.received.size() > sandbox::TerminalDevice::kKeep)
      term.received.erase(term.received.begin(), term.received.begin() + sandbox::TerminalDevice::kTrim);
  }
  ++term.rev;
}

void BM_TerminalStream(benchmark::State &state) {
  sandbox::SignalGen gen;
  sandbox::Board board{gen, sandbox::Stand::uart};
  sandbox::TerminalDevice &term = *sandbox::terminalOf(board);
  ui::sb::TerminalPanel panel{board, L10n(Lang::en), true, {}, {}};
  panel.resize(420, 360);
  showExposed(panel);
  const size_t perFrame = size_t(state.range(0));
  int line = 0;
  auto frame = [&] {
    std::string text;
    while (text.size() < perFrame) text += "ch " + std::to_string(line++ % 8) + ": raw 2048 = 1.650 V smp 239.5\r\n";
    receive(term, text);
  };
  for (int i = 0; i < 30; ++i) {
    frame();
    panel.refresh();
    paintPending();
  }
  double ms = 0;
  for (auto _ : state) {
    frame();
    const double a = cpuMs();
    panel.refresh();
    paintPending();
    ms += cpuMs() - a;
  }
  state.counters["refresh_ms"] = ms / double(state.iterations());
}
BENCHMARK(BM_TerminalStream)->Arg(40)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The first text after the grey placeholder: the console's look turns and its first lines
// are laid out, with the repaint that asks for.
void BM_TerminalFirstText(benchmark::State &state) {
  double ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sandbox::SignalGen gen;
    sandbox::Board board{gen, sandbox::Stand::uart};
    sandbox::TerminalDevice &term = *sandbox::terminalOf(board);
    ui::sb::TerminalPanel panel{board, L10n(Lang::en), true, {}, {}};
    panel.resize(420, 360);
    showExposed(panel);
    panel.refresh();
    paintPending();
    std::string text;
    for (int line = 0; text.size() < size_t(state.range(0)); ++line)
      text += "ch " + std::to_string(line % 8) + ": raw 2048 = 1.650 V smp 239.5\r\n";
    receive(term, text);
    state.ResumeTiming();
    const double a = cpuMs();
    panel.refresh();
    paintPending();
    ms += cpuMs() - a;
  }
  state.counters["refresh_ms"] = ms / double(state.iterations());
}
BENCHMARK(BM_TerminalFirstText)->Arg(800)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
