// What the window's frame benchmarks share: the screen shown and painted as the window does
// it, and a run of frames timed in thread CPU, each split into the board's share and the
// screen's refresh.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "analog/tr_switch_sim.h"
#include "sandbox/session/session.h"
#include "ui/sandbox/sandbox_screen.h"
#include "ui/theme/style.h"

namespace frame_timing {

// This thread's CPU time in ms.
inline double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The screen's own timers stay out of it: only the posted events run (layout requests,
// update requests and the paint they bring).
inline void paintPending() { QCoreApplication::sendPostedEvents(); }

// FRAMES_THEME=light|dark: the screen is built in that theme and takes the application's
// palette and style sheet, as the window gives them (the sheet makes every widget's polish
// and paint dearer). Without it the screen is shown bare, in the light theme.
inline const char *benchTheme() {
  const char *name = std::getenv("FRAMES_THEME");
  if (name)
    theme::setCurrent(theme::buildTheme(std::string(name) == "dark" ? theme::Brightness::dark : theme::Brightness::light),
                      1.0);
  return name;
}
inline void applyTheme(QWidget &s) {
  if (!benchTheme()) return;
  const theme::Theme &t = theme::current();
  const QPalette pal = theme::paletteFor(t);
  QApplication::setPalette(pal);
  s.setPalette(pal);
  s.setStyleSheet(theme::styleSheetFor(t, 1.0));
  s.setFont(theme::sansFont(theme::kBodyPx, 1.0));
}

// Shows the screen at the window's size and waits (at most 5 s) until it is on screen.
inline bool showExposed(QWidget &s) {
  applyTheme(s);
  s.resize(1280, 720);
  s.show();
  QElapsedTimer wait;
  wait.start();
  while (!(s.windowHandle() && s.windowHandle()->isExposed()) && wait.elapsed() < 5000)
    QCoreApplication::processEvents();
  return s.windowHandle() && s.windowHandle()->isExposed();
}

// The screen's half of a frame, apart so that a profiler can count it alone.
[[gnu::noinline]] inline void showAndPaint(ui::sb::SandboxScreen &s) {
  s.showFrame();
  paintPending();
}

// The same, for the frame FRAMES_MARK names alone: `perf report --parent=markedFrame` counts it.
[[gnu::noinline]] inline void markedFrame(ui::sb::SandboxScreen &s) {
  s.showFrame();
  paintPending();
}

// How many frames a run times: FRAMES_N, or 90 (1.5 s).
inline int framesWanted() {
  const char *n = std::getenv("FRAMES_N");
  return n ? std::max(1, std::atoi(n)) : 90;
}

// The switch works out the figures of the frame's steps when they are first read, which is
// the panel's refresh: timed apart here (the same calls the panel makes, in its order, so that
// the panel then finds them done), as the part of the refresh that is simulation. 0 elsewhere.
inline double switchFigures(ui::sb::SandboxScreen &s) {
  sandbox::Board *board = s.session().board.get();
  if (!board || board->stand != sandbox::Stand::trSwitch) return 0;
  auto *sim = dynamic_cast<sandbox::tr_switch::TrSwitchSim *>(board->benchNodes.get());
  if (!sim) return 0;
  const double a = cpuMs();
  sim->sync(*board);
  (void)sim->stats();
  return cpuMs() - a;
}

// One frame of the window at 60 Hz on `clock`: the board's share and the refresh, in ms, and
// the switch's figures within the refresh.
struct Frame {
  double board = 0, refresh = 0, figures = 0;
};
inline Frame timeFrame(ui::sb::SandboxScreen &s, int64_t &clock, bool marked = false) {
  const double a = cpuMs();
  s.session().onTick(clock += 16'667);
  const double b = cpuMs();
  const double figures = switchFigures(s);
  if (marked)
    markedFrame(s);
  else
    showAndPaint(s);
  const double c = cpuMs();
  return {b - a, c - b, figures};
}

// Times `count` frames into the state's counters: the mean board share and refresh, the
// dearest frame (worst_ms, at worst_frame) and the dearest board share and refresh apart,
// the switch's figures within the refresh (mean, and in the dearest frame), and the frames
// that fell behind real time. FRAMES_LOG prints each frame to stderr;
// FRAMES_MARK=<n> refreshes frame n through markedFrame, for a profiler; FRAMES_MARK_RUN=<k>
// marks it in the k-th timed run of the process alone (from 0: a run after others, whose
// fonts and glyphs are already loaded).
inline void timeFrames(benchmark::State &state, ui::sb::SandboxScreen &s, int64_t &clock, int count) {
  double board = 0, refresh = 0, figures = 0, worst = 0, worstBoard = 0, worstRefresh = 0, worstFigures = 0;
  int worstAt = 0, lagged = 0;
  const bool log = std::getenv("FRAMES_LOG") != nullptr;
  const char *mark = std::getenv("FRAMES_MARK");
  const char *markRun = std::getenv("FRAMES_MARK_RUN");
  static int runs = 0;
  const int marked = mark && (!markRun || std::atoi(markRun) == runs) ? std::atoi(mark) : -1;
  ++runs;
  if (log) std::fprintf(stderr, "frames from here\n");
  for (int f = 0; f < count; ++f) {
    const Frame t = timeFrame(s, clock, f == marked);
    lagged += s.session().lagging;
    board += t.board;
    refresh += t.refresh;
    figures += t.figures;
    if (log)
      std::fprintf(stderr, "%d board %.2f refresh %.2f figures %.2f lag %d\n", f, t.board, t.refresh, t.figures,
                   int(s.session().lagging));
    if (t.board + t.refresh > worst) {
      worst = t.board + t.refresh;
      worstAt = f;
      worstFigures = t.figures;
    }
    worstBoard = std::max(worstBoard, t.board);
    worstRefresh = std::max(worstRefresh, t.refresh);
  }
  state.counters["board_ms"] = board / count;
  state.counters["refresh_ms"] = refresh / count;
  state.counters["figures_ms"] = figures / count;
  state.counters["worst_figures_ms"] = worstFigures;
  state.counters["worst_ms"] = worst;
  state.counters["worst_frame"] = worstAt;
  state.counters["worst_board_ms"] = worstBoard;
  state.counters["worst_refresh_ms"] = worstRefresh;
  state.counters["lagged_frames"] = lagged;
}

}  // namespace frame_timing
