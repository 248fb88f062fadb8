// The side panels refresh once per frame while a program runs: the cost of one frame's
// refresh when the device has just changed, with the lists at their caps.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "board/board.h"
#include "board/periph_can.h"
#include "board/periph_hc05.h"
#include "board/periph_terminal.h"
#include "ui/sandbox/can_monitor.h"
#include "ui/sandbox/examples_column.h"
#include "ui/sandbox/phone_panel.h"
#include "ui/sandbox/terminal_panel.h"

namespace {

using sandbox::Board;
using sandbox::SignalGen;
using sandbox::Stand;

// A frame of a program printing at 115200 baud: about 180 new bytes, the console full.
void BM_TerminalFrameFullConsole(benchmark::State &state) {
  SignalGen gen;
  Board board(gen, Stand::uart);
  sandbox::TerminalDevice &term = *sandbox::terminalOf(board);
  ui::sb::TerminalPanel panel(board, L10n(Lang::en), true, {}, {});
  panel.resize(360, 320);
  panel.show();
  const std::string line = "adc=2048 v=1.650 t=00123\r\n";
  int64_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 180; ++i) term.received.push_back({line[static_cast<size_t>(n++) % line.size()], false});
    if (term.received.size() > sandbox::TerminalDevice::kKeep)
      term.received.erase(term.received.begin(),
                          term.received.begin() + static_cast<std::ptrdiff_t>(sandbox::TerminalDevice::kTrim));
    ++term.rev;
    panel.refresh();
    panel.repaint();
  }
}
BENCHMARK(BM_TerminalFrameFullConsole)->Unit(benchmark::kMicrosecond);

// A frame of a chatty program over the HC-05: 16 bytes, one line closed, the chat full.
void BM_PhoneFrameFullChat(benchmark::State &state) {
  SignalGen gen;
  Board board(gen, Stand::bt);
  sandbox::Hc05Device &bt = *sandbox::hc05Of(board);
  bt.setConnected(true);
  for (size_t i = 0; i < sandbox::Hc05Device::kChatKeep; ++i)
    for (char c : "line " + std::to_string(i) + "\n") bt.onByte(static_cast<unsigned char>(c));
  ui::sb::PhonePanel panel(board, L10n(Lang::en), true, {}, {});
  panel.resize(360, 420);
  panel.show();
  int64_t n = 0;
  for (auto _ : state) {
    for (char c : std::to_string(n++) + " t=21.5 h=40\npre") bt.onByte(static_cast<unsigned char>(c));
    panel.refresh();
    panel.repaint();
  }
}
BENCHMARK(BM_PhoneFrameFullChat)->Unit(benchmark::kMicrosecond);

// A new frame on a bus whose log is at its cap: 80 rows written again.
void BM_CanMonitorFrameFullLog(benchmark::State &state) {
  SignalGen gen;
  Board board(gen, Stand::can);
  auto &can = *static_cast<sandbox::CanPeriph *>(board.periph(sandbox::Periph::can));
  ui::sb::CanMonitorPanel panel(board, L10n(Lang::en), {});
  panel.resize(420, 420);
  panel.show();
  int64_t t = 0;
  for (auto _ : state) {
    sandbox::CanLogEntry e;
    e.time = t += 7'200'000;
    e.frame = sandbox::CanPeriph::sensorFrame(t);
    e.source = sandbox::CanSource::sensor;
    e.ok = true;
    can.log.push_back(e);
    if (can.log.size() > sandbox::CanPeriph::kLogCap)
      can.log.erase(can.log.begin(), can.log.begin() + static_cast<std::ptrdiff_t>(sandbox::CanPeriph::kLogDrop));
    panel.refresh();
    panel.repaint();
  }
}
BENCHMARK(BM_CanMonitorFrameFullLog)->Unit(benchmark::kMicrosecond);

// Building the column, as a stand change in the narrow sheet or a layout change does.
void BM_ExamplesColumnBuild(benchmark::State &state) {
  for (auto _ : state) {
    ui::sb::ExamplesColumn column(L10n(Lang::ru), Stand::leds, std::nullopt, {}, {});
    column.resize(270, 700);
    column.show();
    column.repaint();
  }
}
BENCHMARK(BM_ExamplesColumnBuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qargc = 1;
  static char name[] = "bench_ui_panels";
  static char *qargv[] = {name, nullptr};
  new QApplication(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
