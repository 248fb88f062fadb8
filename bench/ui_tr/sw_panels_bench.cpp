// The switch and MOSFET stands redraw their panel and picture at every frame of a run:
// one frame at ×1 with a PWM motor running (the simulation's sync included), and the
// MOSFET panel with its output family or its guard loop.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>

#include "analog/mos_modes.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "ui/analog/sw_panels.h"
#include "ui/analog/sw_views.h"
#include "ui/theme/style.h"

namespace {

using namespace sandbox;

std::unique_ptr<SandboxSession> session(Stand stand, const char *id) {
  frame::Options o;
  o.stand = stand;
  o.example = id;
  std::string err;
  return frame::prepare(o, err);
}

void BM_TrSwitchFrame(benchmark::State &state) {
  auto s = session(Stand::trSwitch, "tr_motor_10k");
  s->edit(findExample("tr_motor_10k")->code(false));
  s->setSpeed(3);
  s->run();
  int64_t us = 0;
  s->onTick(us);
  sandbox_analog_ui::TrSwitchPanel panel(*s->board, L10n(Lang::en), [] {});
  panel.resize(420, 600);
  panel.show();
  sandbox_tr_switch::TrSwitchBoardView view(*s->board, L10n(Lang::en), {201, 202});
  view.resize(560, 420);
  QImage img(560, 420, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    us += 16000;
    s->onTick(us);
    state.ResumeTiming();
    panel.refresh();
    panel.repaint();
    view.refresh({201, 202});
    QPainter p(&img);
    view.render(&p);
  }
}
BENCHMARK(BM_TrSwitchFrame)->Unit(benchmark::kMillisecond);

void BM_MosModesFrame(benchmark::State &state) {
  auto s = session(Stand::mosModes, state.range(0) ? "mm_reverse" : "mm_output");
  sandbox_analog_ui::MosModesPanel panel(s->mosBench, L10n(Lang::en), {}, std::nullopt, {});
  panel.resize(420, 900);
  panel.show();
  sandbox_mos_modes::MosModesView view(s->mosBench, L10n(Lang::en));
  view.resize(560, 370);
  QImage img(560, 370, QImage::Format_ARGB32_Premultiplied);
  int k = 0;
  for (auto _ : state) {
    // A value moves as under a dragged slider (Vgs in steps, or the battery turned round),
    // so every frame has new texts to show.
    if (state.range(0)) s->mosBench.reversed = !s->mosBench.reversed;
    else s->mosBench.vgs = 2.5 + 0.05 * (k++ % 20);
    panel.rebuild();
    // The old rows go as in the window, at the event loop's next turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    panel.repaint();
    view.refresh();
    QPainter p(&img);
    view.render(&p);
  }
}
BENCHMARK(BM_MosModesFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The picture alone: what a frame of a run costs, as the panel is rebuilt only on a change.
void BM_MosModesPicture(benchmark::State &state) {
  auto s = session(Stand::mosModes, state.range(0) ? "mm_reverse" : "mm_output");
  const auto &th = theme::current();
  QImage img(560, 370, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&img);
    if (state.range(0)) sandbox_mos_modes::GuardPainter(s->mosBench, L10n(Lang::en), th.scheme, th.dark()).paint(p, img.size());
    else sandbox_mos_modes::PlotPainter(s->mosBench, L10n(Lang::en), th.scheme, th.dark()).paint(p, img.size());
  }
}
BENCHMARK(BM_MosModesPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
