/*
 * Builds the signal generator's user interface: an editor card for each of two channels, a small
 * drawing of the waveform, and a compact summary that leads to the full settings. Each editor
 * creates its controls once and registers closures that copy the channel's state into them. A user
 * action changes the channel through GenChannelView::set, which reruns those closures and then
 * calls onChanged. Limits, labels and visibility thus follow from the channel, not from the
 * widgets. Changes made elsewhere show up here once refresh is called.
 */
#include "ui/sandbox/gen_panel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "base/numtext.h"
#include "board/board.h"
#include "board/scope.h"
#include "board/signal_gen.h"
#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/texts/scope_texts.h"
#include "ui/kit/controls.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/wrap_label.h"
#include "ui/sandbox/scope_kit.h"
#include "ui/theme/style.h"

namespace ui::sb {

using sandbox::GenChannel;
using sandbox::GenMode;
using sandbox::GenWave;

namespace {

// One second in the time unit that shapeAt takes. The preview uses it as the length of its window
// for modulation and sweep.
constexpr double kTicksPerSecond = 72'000'000.0;

QString fix(double v, int decimals) { return qstr(base::fixedReadout(v, decimals)); }
QString si(double v, const char *unit) { return qstr(sandbox::formatSi(unit, v)); }
// Steps of the amplitude and offset land on hundredths, so float error never shows.
double hundredths(double v) { return std::round(v * 100) / 100; }

QString css(theme::Argb c) { return theme::cssColor(c); }

// The panel's order of the modes differs from the model's.
constexpr GenMode kModes[] = {GenMode::cont, GenMode::mod, GenMode::sweep, GenMode::burst};
// Inverse of kModes, for showing the channel's mode in the picker. The labels of the mode picker
// must stay in the order of kModes, since both directions go by index. A mode that is not in the
// table shows as the first entry.
int modeIndex(GenMode m) {
  for (int i = 0; i < 4; ++i)
    if (kModes[i] == m) return i;
  return 0;
}

// The size is given unscaled; the theme's current scale is applied here, so callers must not scale
// it themselves.
QLabel *monoLabel(const QString &text, double px, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  setSheetFont(l, theme::monoFont(px, theme::currentScale()));
  return l;
}

// The button has no colours yet. They depend on the channel's state, so a refresher sets them
// through styleFilled.
QPushButton *filledButton(QWidget *parent) {
  auto *b = new QPushButton(parent);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

void styleFilled(QPushButton *b, theme::Argb bg, theme::Argb fg, bool bold = true) {
  // Style sheets are dear: restyle only when the colours change.
  const QString key = QStringLiteral("%1/%2").arg(bg).arg(fg);
  // The key lives on the button as a dynamic property, so it survives between calls. A fresh
  // button has no such property and reads as an empty string, which differs from any key, so the
  // first call styles it.
  if (b->property("filledStyle").toString() == key) return;
  b->setProperty("filledStyle", key);
  // The two-argument arg fills %1 and %2 together; each later arg fills the lowest number still
  // open. The calls must therefore stay in the order weight, size, disabled background, disabled
  // text.
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 15px; "
                                  "padding: 5px 12px; font-weight: %3; font-size: %4px; }"
                                  "QPushButton:disabled { background: %5; color: %6; }")
                       .arg(css(bg), css(fg))
                       .arg(bold ? 700 : 500)
                       .arg(theme::scaled(12.5, theme::currentScale()))
                       .arg(css(theme::current().scheme.surfaceContainerHigh))
                       .arg(css(theme::current().scheme.outline)));
}

}  // namespace

namespace {
// These names go into the summary text as they stand and are not translated. The final return
// covers a value outside the enum.
const char *waveName(GenWave w) {
  switch (w) {
    case GenWave::sine: return "Sine";
    case GenWave::square: return "Square";
    case GenWave::ramp: return "Ramp";
    case GenWave::pulse: return "Pulse";
    case GenWave::noise: return "Noise";
  }
  return "";
}
// Index i here is entry i of the wave picker, so this order and the picker's labels must change
// together.
constexpr GenWave kWaves[] = {GenWave::sine, GenWave::square, GenWave::ramp, GenWave::pulse, GenWave::noise};
}  // namespace

// Draws a normalised copy of the channel, so the picture shows the kind of signal and not its real
// size or speed. Amplitude, offset, load and phase are fixed, and the mode decides how much time
// is shown. The result runs from x = 0 to x = w inclusive, which makes n + 1 points.
std::vector<QPointF> wavePreviewPoints(const GenChannel &channel, double w, double h) {
  GenChannel c;
  // All changes below go to the copy; the live channel is const here and stays untouched.
  c.copyFrom(channel);
  // The copy is switched on even when the channel is off, so an idle channel still shows its wave.
  // WavePreview marks the off state by colour alone.
  c.on = true;
  c.highZ = true;
  c.amp = 2;
  c.offset = 0;
  c.phase = 0;
  c.phaseOffset = 0;
  double window = 0;
  switch (channel.mode) {
    case GenMode::sweep:
      // Real limits may lie far apart, so 4 and 24 Hz stand in for them and only the direction is
      // kept. A sweep from 1000 down to 10 Hz is drawn from 24 to 4; equal limits count as rising.
      if (channel.sweepStart <= channel.sweepStop) {
        c.sweepStart = 4;
        c.sweepStop = 24;
      } else {
        c.sweepStart = 24;
        c.sweepStop = 4;
      }
      c.sweepTime = 1;
      window = kTicksPerSecond;
      break;
    case GenMode::mod:
      // With a window of one second this gives eight carrier cycles under a single modulation
      // cycle, whatever the channel's real frequencies are.
      c.freq = 8;
      c.modFreq = 1;
      c.fmDev = 4;
      window = kTicksPerSecond;
      break;
    case GenMode::cont:
    case GenMode::burst:
      // Bursts are not drawn: the preview shows the continuous wave.
      c.mode = GenMode::cont;
      // Two periods of the channel's own frequency, so a 1 kHz and a 1 MHz sine give the same
      // picture.
      window = 2 * c.periodT();
      break;
  }
  // The continuous wave gets 60 points for each of its two periods. The other modes need more: a
  // sweep reaches 24 Hz within its one second, and 400 points leave about 16 for a cycle at that
  // speed.
  const int n = c.mode == GenMode::cont ? 120 : 400;
  // The highest frequency the drawn signal reaches, used below only to space the noise samples: 8
  // + 4 = 12 for FM, 24 for a sweep, otherwise c.freq. The lower bound of 0.001 keeps the spacing
  // above zero.
  double f = c.freq;
  if (c.mode == GenMode::mod && c.modType == sandbox::ModType::fm) f += std::abs(c.fmDev);
  if (c.mode == GenMode::sweep) f = std::max(c.sweepStart, c.sweepStop);
  f = std::max(f, 0.001);
  const bool am = c.mode == GenMode::mod && c.modType == sandbox::ModType::am;
  std::vector<QPointF> pts;
  pts.reserve(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const double t = double(i) / n * window;
    double v;
    // In a sweep f is 24, so the argument grows by 997 * 36 * 24 / 400, about 2153.5, from one
    // point to the next. Noise does not pass through the AM scaling in the other branch.
    if (c.wave == GenWave::noise) {
      // Spread the points over the noise steps so neighbours differ.
      v = c.shapeAt(t * 997 * 36 * f / kTicksPerSecond);
    } else {
      v = c.shapeAt(t);
      // Halving keeps full modulation within the picture. At 100 % depth a modulation value from
      // -1 to 1 gives a factor from 0 to 1; at 120 % it runs from -0.1 to 1.1, which still fits in
      // the margin left below.
      if (am) v *= (c.amDepth / 100 * c.modAt(t) + 1) / 2;
    }
    // A point that is not finite would spoil the polyline, so it is put on the centre line.
    if (!std::isfinite(v)) v = 0;
    // Screen y grows downwards, hence the minus. Two pixels stay free at the top and bottom for
    // the pen: at h = 22 a value of 1 lands at y = 2 and -1 at y = 20.
    pts.emplace_back(double(i) / n * w, h / 2 - v * (h / 2 - 2));
  }
  return pts;
}

// A channel that is on gives text such as "CH1 Sine ... → PB0"; one that is off gives "CH1 OFF".
// GenSummary::refresh cuts the first four characters off, so the prefix must keep that length.
std::string genSummaryText(const GenChannel &channel, int index) {
  std::string s = "CH" + std::to_string(index + 1) + " ";
  if (!channel.on) return s + "OFF";
  return s + waveName(channel.wave) + " " + sandbox::formatSi("Hz", channel.freq) + " → PB" + std::to_string(index);
}

WavePreview::WavePreview(const GenChannel &channel, QColor color, QColor offColor, QWidget *parent)
    : QWidget(parent), channel_(channel), color_(color), offColor_(offColor) {
  // The size has to be fixed before refresh, which scales the points to width() and height().
  setFixedSize(64, 22);
  refresh();
}

// Computes the points once per change, so that painting only draws the stored polyline. It must be
// called after the channel changes, or the old curve stays.
void WavePreview::refresh() {
  points_ = wavePreviewPoints(channel_, width(), height());
  update();
}

void WavePreview::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(channel_.on ? color_ : offColor_, 1.4);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.drawPolyline(points_.data(), int(points_.size()));
}

// ---------------------------------------------------------------------------------------

GenChannelView::GenChannelView(int index, GenChannel &channel, sandbox::Board &board, Lang lang,
                               std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), index_(index), ch_(channel), board_(board), lang_(lang), onChanged_(std::move(onChanged)) {
  // This reference serves the constructor only. The refreshers ask for theme::current() again, so
  // the colours they set follow the theme in force at each refresh.
  const auto &t = theme::current();
  const theme::Argb color = kGenCh[index];
  const double sc = theme::currentScale();
  SandboxL10n sb(lang);
  SandboxGenBusL10n gb(lang);

  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(10, 8, 10, 10);
  v->setSpacing(8);

  // Header: badge, pin, preview, output switch.
  auto *head = new QHBoxLayout;
  head->setSpacing(8);
  auto *badge = monoLabel(QStringLiteral("CH%1").arg(index + 1), 12, this);
  QFont bf = badge->font();
  bf.setBold(true);
  setSheetFont(badge, bf,
               QStringLiteral("background: %1; color: black; border-radius: 4px; padding: 1px 6px;").arg(css(color)));
  auto *pin = monoLabel(QStringLiteral("→ PB%1").arg(index), 12, this);
  setSheetFont(pin, theme::monoFont(12, sc), QStringLiteral("color: %1;").arg(css(t.scheme.onSurfaceVariant)));
  preview_ = new WavePreview(ch_, theme::qcolor(color), theme::qcolor(t.scheme.outlineVariant), this);
  output_ = filledButton(this);
  connect(output_, &QPushButton::clicked, this, [this] { set([](GenChannel &c) { c.on = !c.on; }); });
  head->addWidget(badge);
  head->addWidget(pin);
  head->addWidget(preview_);
  head->addStretch(1);
  head->addWidget(output_);
  v->addLayout(head);
  // Every control comes with a refresher like this one, which reads ch_ and sets the widget. Click
  // handlers never update widgets themselves; they change the channel through set, and the
  // refreshers do the rest.
  refreshers_.push_back([this, color] {
    const auto &th = theme::current();
    output_->setText(QStringLiteral("Output ") + (ch_.on ? "ON" : "OFF"));
    if (ch_.on)
      styleFilled(output_, color, 0xFF000000u);
    else
      styleFilled(output_, th.scheme.surfaceContainerHighest, th.scheme.onSurfaceVariant);
    preview_->refresh();
    update();
  });

  auto *body = new QWidget(this);
  auto *flow = new kit::FlowLayout(body, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  v->addWidget(body);
  auto place = [flow](QWidget *w) { flow->addWidget(w); };

  // Wave.
  Seg *wave = addSeg({"Sine", "Square", "Ramp", "Pulse", "Noise"}, true);
  place(wave);
  // The picker passes an index, which kWaves turns into a wave. The wave and a possible correction
  // of the modulation type happen in one change, so listeners never see PWM paired with another
  // wave.
  wave->onPicked = [this](int i) {
    set([i](GenChannel &c) {
      c.wave = kWaves[i];
      // PWM needs a pulse wave.
      if (c.modType == sandbox::ModType::pwm && c.wave != GenWave::pulse) c.modType = sandbox::ModType::am;
    });
  };
  refreshers_.push_back([this, wave] {
    for (int i = 0; i < 5; ++i)
      if (kWaves[i] == ch_.wave) wave->setSelected(i);
  });

  // Frequency (absent in Sweep, where Start and Stop rule).
  Knob *freq = addKnob("Freq");
  place(freq);
  // A knob gets its text and its two step actions anew at each refresh. An empty function stands
  // for a direction that is not available, here down from 1 Hz or up from 10 MHz. The handlers may
  // capture f by value, because every step runs the refreshers and replaces them.
  refreshers_.push_back([this, freq] {
    freq->setVisible(ch_.mode != GenMode::sweep);
    const double f = ch_.freq;
    freq->set("Freq", si(f, "Hz"),
              f > 1 ? std::function<void()>([this, f] { set([f](GenChannel &c) { c.retune(step125(false, f)); }); })
                    : nullptr,
              f < 10'000'000 ? std::function<void()>([this, f] {
                set([f](GenChannel &c) { c.retune(step125(true, f)); });
              })
                             : nullptr);
  });

  Knob *ampl = addKnob("Ampl");
  place(ampl);
  refreshers_.push_back([this, ampl] {
    // Rounding after each step keeps the lower limit exact. Without it 0.3 - 0.1 gives
    // 0.19999999999999998, and a later step could miss the comparison with 0.1. From tenths the
    // lowest value reachable is 0.10; no upper limit is set here.
    ampl->set("Ampl", fix(ch_.amp, 2) + "Vpp",
              ch_.amp > 0.1 ? std::function<void()>([this] { set([](GenChannel &c) { c.amp = hundredths(c.amp - 0.1); }); })
                            : nullptr,
              [this] { set([](GenChannel &c) { c.amp = hundredths(c.amp + 0.1); }); });
  });

  Knob *offset = addKnob("Offset");
  place(offset);
  refreshers_.push_back([this, offset] {
    // Both directions are always offered, as the offset may go below zero and has no limit here.
    offset->set("Offset", fix(ch_.offset, 2) + "V",
                [this] { set([](GenChannel &c) { c.offset = hundredths(c.offset - 0.05); }); },
                [this] { set([](GenChannel &c) { c.offset = hundredths(c.offset + 0.05); }); });
  });

  Knob *duty = addKnob("Duty");
  place(duty);
  refreshers_.push_back([this, duty] {
    // Only the square wave has a duty cycle here; a pulse is set by its width instead. In steps of
    // 5 from 50 the value stays within 5 and 95.
    duty->setVisible(ch_.wave == GenWave::square);
    duty->set("Duty", fix(ch_.duty, 0) + "%",
              ch_.duty > 5 ? std::function<void()>([this] { set([](GenChannel &c) { c.duty -= 5; }); }) : nullptr,
              ch_.duty < 95 ? std::function<void()>([this] { set([](GenChannel &c) { c.duty += 5; }); }) : nullptr);
  });

  Knob *width = addKnob("Width");
  place(width);
  refreshers_.push_back([this, width] {
    width->setVisible(ch_.wave == GenWave::pulse);
    // The step down is offered only above 100 ns. The panel sets no upper limit for the width.
    width->set("Width", si(ch_.width, "s"),
               ch_.width > 0.0000001
                   ? std::function<void()>([this] { set([](GenChannel &c) { c.width = step125(false, c.width); }); })
                   : nullptr,
               [this] { set([](GenChannel &c) { c.width = step125(true, c.width); }); });
  });

  Knob *sym = addKnob("Symmetry");
  place(sym);
  refreshers_.push_back([this, sym] {
    sym->setVisible(ch_.wave == GenWave::ramp);
    // The comparisons are made before the step, so the range of 0 to 100 holds for values that are
    // multiples of 10.
    sym->set("Symmetry", fix(ch_.symmetry, 0) + "%",
             ch_.symmetry > 0 ? std::function<void()>([this] { set([](GenChannel &c) { c.symmetry -= 10; }); })
                              : nullptr,
             ch_.symmetry < 100 ? std::function<void()>([this] { set([](GenChannel &c) { c.symmetry += 10; }); })
                                : nullptr);
  });

  Knob *phase = addKnob("Phase");
  phase->setToolTip(qstr(gb.sbGenPhaseTip()));
  place(phase);
  refreshers_.push_back([this, phase] {
    phase->setVisible(ch_.wave != GenWave::noise);
    // A gated burst shows this knob as "Start Phase". Since knob() searches by the label shown at
    // the moment, a lookup has to use that name in this state.
    const bool gated = ch_.mode == GenMode::burst && ch_.burstType == sandbox::BurstType::gated;
    phase->set(gated ? "Start Phase" : "Phase", fix(ch_.phase, 0) + "°",
               ch_.phase > -360 ? std::function<void()>([this] { set([](GenChannel &c) { c.phase -= 45; }); })
                                : nullptr,
               ch_.phase < 360 ? std::function<void()>([this] { set([](GenChannel &c) { c.phase += 45; }); })
                               : nullptr);
  });

  Seg *imped = addSeg({"HighZ", "Load 50Ω"}, false);
  imped->setToolTip(qstr(sb.sbImpedTip()));
  place(imped);
  imped->onPicked = [this](int i) { set([i](GenChannel &c) { c.highZ = i == 0; }); };
  refreshers_.push_back([this, imped] { imped->setSelected(ch_.highZ ? 0 : 1); });

  sync_ = new kit::Chip(QStringLiteral("Sync"), kit::Chip::Kind::filter, this);
  sync_->setToolTip(qstr(sb.sbSyncTip()));
  place(sync_);
  connect(sync_, &QPushButton::clicked, this, [this] { set([](GenChannel &c) { c.sync = !c.sync; }); });
  refreshers_.push_back([this] {
    // The click has already flipped a checkable button by itself, and this brings it in line with
    // the channel. setChecked does not emit clicked, so the update cannot toggle the channel
    // again.
    if (sync_->isChecked() != ch_.sync) sync_->setChecked(ch_.sync);
  });

  Seg *mode = addSeg({"Cont", "Mod", "Sweep", "Burst"}, true);
  place(mode);
  mode->onPicked = [this](int i) {
    set([i](GenChannel &c) {
      c.mode = kModes[i];
      // The same rule as in the wave picker: outside a pulse wave the type picker offers only AM
      // and FM, so PWM would have no entry to select.
      if (c.modType == sandbox::ModType::pwm && c.wave != GenWave::pulse) c.modType = sandbox::ModType::am;
    });
  };
  refreshers_.push_back([this, mode] { mode->setSelected(modeIndex(ch_.mode)); });

  // Mod group.
  Seg *modType = addSeg({"AM", "FM"}, false);
  modType->setToolTip(qstr(gb.sbGenModTip()));
  place(modType);
  modType->onPicked = [this](int i) {
    set([i](GenChannel &c) {
      c.modType = i == 0 ? sandbox::ModType::am : i == 1 ? sandbox::ModType::fm : sandbox::ModType::pwm;
    });
  };
  Seg *modShape = addSeg({"Sine", "Square", "Triangle", "UpRamp", "DnRamp"}, false);
  place(modShape);
  modShape->onPicked = [this](int i) {
    static constexpr sandbox::ModShape shapes[] = {sandbox::ModShape::sine, sandbox::ModShape::square,
                                                   sandbox::ModShape::triangle, sandbox::ModShape::upRamp,
                                                   sandbox::ModShape::dnRamp};
    set([i](GenChannel &c) { c.modShape = shapes[i]; });
  };
  Knob *modFreq = addKnob("AM Freq");
  place(modFreq);
  Knob *depth = addKnob("Depth");
  place(depth);
  Knob *fmDev = addKnob("Freq Dev");
  place(fmDev);
  Knob *pwmDev = addKnob("Duty Dev");
  place(pwmDev);
  // One refresher for the whole group, as its controls depend on each other: the mode shows or
  // hides the group, the wave decides whether PWM is offered, and the type picks which of the
  // three depth knobs appears.
  refreshers_.push_back([=, this] {
    const bool on = ch_.mode == GenMode::mod;
    const bool pulse = ch_.wave == GenWave::pulse;
    modType->setVisible(on);
    modShape->setVisible(on);
    modFreq->setVisible(on);
    QStringList types = {"AM", "FM"};
    if (pulse) types << "PWM";
    // The options come before the selection, because PWM is index 2 and that entry exists only
    // once the third option has been added.
    modType->setOptions(types);
    const sandbox::ModType mt = ch_.modType;
    modType->setSelected(mt == sandbox::ModType::am ? 0 : mt == sandbox::ModType::fm ? 1 : 2);
    // Uses the enum's value as the index, so the labels, the shapes array in onPicked and the enum
    // itself must keep one order.
    modShape->setSelected(static_cast<int>(ch_.modShape));
    const char *typeName = mt == sandbox::ModType::am ? "AM" : mt == sandbox::ModType::fm ? "FM" : "PWM";
    const double mf = ch_.modFreq;
    // The label follows the type, for example "FM Freq", and knob() finds the control only under
    // the current one.
    modFreq->set(QString(typeName) + " Freq", si(mf, "Hz"),
                 mf > 0.01 ? std::function<void()>([this, mf] { set([mf](GenChannel &c) { c.modFreq = step125(false, mf); }); })
                           : nullptr,
                 mf < 10'000'000 ? std::function<void()>([this, mf] {
                   set([mf](GenChannel &c) { c.modFreq = step125(true, mf); });
                 })
                                 : nullptr);
    depth->setVisible(on && mt == sandbox::ModType::am);
    // The clamp catches values off the grid of 10: from 115 a step up gives 120 and not 125, and
    // from 5 a step down gives 0.
    depth->set("Depth", fix(ch_.amDepth, 0) + "%",
               ch_.amDepth > 0 ? std::function<void()>([this] {
                 set([](GenChannel &c) { c.amDepth = std::clamp(c.amDepth - 10, 0.0, 120.0); });
               })
                               : nullptr,
               ch_.amDepth < 120 ? std::function<void()>([this] {
                 set([](GenChannel &c) { c.amDepth = std::clamp(c.amDepth + 10, 0.0, 120.0); });
               })
                                 : nullptr);
    fmDev->setVisible(on && mt == sandbox::ModType::fm);
    const double dev = ch_.fmDev;
    // The upper test looks at the value after the step, not the present one, so a step made here
    // cannot raise the deviation above the channel's frequency.
    fmDev->set("Freq Dev", si(dev, "Hz"),
               dev > 1 ? std::function<void()>([this] { set([](GenChannel &c) { c.fmDev = step125(false, c.fmDev); }); })
                       : nullptr,
               step125(true, dev) <= ch_.freq
                   ? std::function<void()>([this] { set([](GenChannel &c) { c.fmDev = step125(true, c.fmDev); }); })
                   : nullptr);
    pwmDev->setVisible(on && mt == sandbox::ModType::pwm);
    // The step up ends at 45, but a value between the steps may go further, as from 44 to 49. The
    // clamp at 49.99 keeps the deviation below 50 in every case.
    pwmDev->set("Duty Dev", fix(ch_.pwmDev, 0) + "%",
                ch_.pwmDev > 0 ? std::function<void()>([this] {
                  set([](GenChannel &c) { c.pwmDev = std::clamp(c.pwmDev - 5, 0.0, 49.99); });
                })
                               : nullptr,
                ch_.pwmDev < 45 ? std::function<void()>([this] {
                  set([](GenChannel &c) { c.pwmDev = std::clamp(c.pwmDev + 5, 0.0, 49.99); });
                })
                                : nullptr);
  });

  // Sweep group.
  Seg *sweepType = addSeg({"Linear", "Log"}, false);
  sweepType->setToolTip(qstr(gb.sbGenSweepTip()));
  place(sweepType);
  sweepType->onPicked = [this](int i) {
    set([i](GenChannel &c) { c.sweepType = i == 0 ? sandbox::SweepType::linear : sandbox::SweepType::log; });
  };
  Knob *start = addKnob("Start");
  place(start);
  Knob *stop = addKnob("Stop");
  place(stop);
  Knob *sweepTime = addKnob("Sweep");
  place(sweepTime);
  refreshers_.push_back([=, this] {
    const bool on = ch_.mode == GenMode::sweep;
    for (QWidget *w : {static_cast<QWidget *>(sweepType), static_cast<QWidget *>(start),
                       static_cast<QWidget *>(stop), static_cast<QWidget *>(sweepTime)})
      w->setVisible(on);
    sweepType->setSelected(ch_.sweepType == sandbox::SweepType::linear ? 0 : 1);
    // Start and Stop share this code and differ only in the field they point to. Neither is
    // checked against the other, so Start may lie above Stop; the preview draws that as a falling
    // sweep.
    auto freqSet = [this](Knob *k, const char *label, double GenChannel::*field) {
      const double f = ch_.*field;
      k->set(label, si(f, "Hz"),
             f > 1 ? std::function<void()>([this, field, f] { set([field, f](GenChannel &c) { c.*field = step125(false, f); }); })
                   : nullptr,
             f < 10'000'000 ? std::function<void()>([this, field, f] {
               set([field, f](GenChannel &c) { c.*field = step125(true, f); });
             })
                            : nullptr);
    };
    freqSet(start, "Start", &GenChannel::sweepStart);
    freqSet(stop, "Stop", &GenChannel::sweepStop);
    // Steps are offered down only above 1 ms and up only below 500 s.
    sweepTime->set("Sweep", si(ch_.sweepTime, "s"),
                   ch_.sweepTime > 0.001 ? std::function<void()>([this] {
                     set([](GenChannel &c) { c.sweepTime = step125(false, c.sweepTime); });
                   })
                                         : nullptr,
                   ch_.sweepTime < 500 ? std::function<void()>([this] {
                     set([](GenChannel &c) { c.sweepTime = step125(true, c.sweepTime); });
                   })
                                       : nullptr);
  });

  // Burst group.
  Seg *burstType = addSeg({"NCycle", "Gated"}, false);
  place(burstType);
  burstType->onPicked = [this](int i) {
    set([i](GenChannel &c) { c.burstType = i == 0 ? sandbox::BurstType::nCycle : sandbox::BurstType::gated; });
  };
  Knob *cycles = addKnob("Cycles");
  place(cycles);
  Seg *source = addSeg({"Internal", "Manual"}, false);
  place(source);
  source->onPicked = [this](int i) {
    set([i](GenChannel &c) { c.burstSource = i == 0 ? sandbox::BurstSource::internal : sandbox::BurstSource::manual; });
  };
  Knob *period = addKnob("Burst Period");
  place(period);
  trigger_ = new QPushButton(QStringLiteral("Trigger"), this);
  trigger_->setCursor(Qt::PointingHandCursor);
  trigger_->setToolTip(qstr(sb.sbManualTip()));
  // Styled once, because its colours do not depend on the channel; the gate and output buttons are
  // restyled by their refreshers.
  styleFilled(trigger_, t.scheme.secondaryContainer, t.scheme.onSecondaryContainer);
  place(trigger_);
  connect(trigger_, &QPushButton::clicked, this, [this] {
    // The trigger needs the board's time at the moment of the click, so it is read here and not
    // when the handler is set up.
    const int64_t now = board_.time;
    set([now](GenChannel &c) { c.trigger(now); });
  });
  gateBtn_ = filledButton(this);
  gateBtn_->setToolTip(qstr(gb.sbGenGateTip()));
  place(gateBtn_);
  connect(gateBtn_, &QPushButton::clicked, this, [this] {
    // Opening and closing both carry the board's time. The new state is worked out inside the
    // change, from the channel as it is then.
    const int64_t now = board_.time;
    set([now](GenChannel &c) { c.setGate(now, !c.gateOpen); });
  });
  Seg *idle = addSeg({"Top", "Center", "Bottom"}, false);
  place(idle);
  idle->onPicked = [this](int i) {
    static constexpr sandbox::IdleLevel levels[] = {sandbox::IdleLevel::top, sandbox::IdleLevel::center,
                                                    sandbox::IdleLevel::bottom};
    set([i](GenChannel &c) { c.idleLevel = levels[i]; });
  };
  // Which controls show depends on three choices: NCycle has cycles and a source, its internal
  // source adds the period and its manual one the trigger, while Gated has only the gate button.
  // The idle level belongs to both types.
  refreshers_.push_back([=, this] {
    const bool on = ch_.mode == GenMode::burst;
    const bool nCycle = ch_.burstType == sandbox::BurstType::nCycle;
    const bool manual = ch_.burstSource == sandbox::BurstSource::manual;
    burstType->setVisible(on);
    burstType->setSelected(nCycle ? 0 : 1);
    cycles->setVisible(on && nCycle);
    const int n = ch_.burstCycles;
    // The step down needs at least 2, so the count never falls below 1 here.
    cycles->set("Cycles", QString::number(n),
                n >= 2 ? std::function<void()>([this] { set([](GenChannel &c) { c.burstCycles -= 1; }); }) : nullptr,
                [this] { set([](GenChannel &c) { c.burstCycles += 1; }); });
    source->setVisible(on && nCycle);
    source->setSelected(manual ? 1 : 0);
    period->setVisible(on && nCycle && !manual);
    period->set("Burst Period", si(ch_.burstPeriod, "s"),
                ch_.burstPeriod > 0.0001 ? std::function<void()>([this] {
                  set([](GenChannel &c) { c.burstPeriod = step125(false, c.burstPeriod); });
                })
                                         : nullptr,
                [this] { set([](GenChannel &c) { c.burstPeriod = step125(true, c.burstPeriod); }); });
    trigger_->setVisible(on && nCycle && manual);
    // The manual trigger can be pressed only while the channel's output is on.
    trigger_->setEnabled(ch_.on);
    gateBtn_->setVisible(on && !nCycle);
    gateBtn_->setText(ch_.gateOpen ? QStringLiteral("Gate: open") : QStringLiteral("Gate: closed"));
    const auto &th = theme::current();
    if (ch_.gateOpen)
      styleFilled(gateBtn_, kGenCh[index_], 0xFF000000u);
    else
      styleFilled(gateBtn_, th.scheme.primary, th.scheme.onPrimary);
    idle->setVisible(on);
    idle->setSelected(ch_.idleLevel == sandbox::IdleLevel::top ? 0 : ch_.idleLevel == sandbox::IdleLevel::center ? 1 : 2);
  });

  (void)sc;
  // Must come last, since the refreshers use widgets created all through the constructor. It does
  // not go through set, so building the view reports no change.
  refresh();
}

// The stored name stays empty, because a knob's label can change and knob() asks the widget
// itself.
Knob *GenChannelView::addKnob(const QString &label) {
  auto *k = new Knob(label, this);
  named_.emplace_back(k, QString());
  return k;
}

// Stores the first label as the lookup name for seg(). Accented pickers take the channel's colour,
// which needs index_ to be set already.
Seg *GenChannelView::addSeg(const QStringList &labels, bool accent) {
  auto *s = new Seg(this);
  s->setOptions(labels);
  if (accent) s->setAccent(kGenCh[index_]);
  named_.emplace_back(s, labels.value(0));
  return s;
}

// Finds a control by the label it shows now and returns null when there is none. It tests isHidden
// and not isVisible, so the search also works while the window itself is not on screen.
Knob *GenChannelView::knob(const QString &label) const {
  for (const auto &[w, name] : named_)
    if (auto *k = dynamic_cast<Knob *>(w); k && !k->isHidden() && k->label() == label) return k;
  return nullptr;
}

// Searches in order of creation, and the wave and the modulation shape both start with "Sine". The
// wave picker was made first and is never hidden, so "Sine" returns that one.
Seg *GenChannelView::seg(const QString &firstLabel) const {
  for (const auto &[w, name] : named_)
    if (auto *s = dynamic_cast<Seg *>(w); s && !s->isHidden() && name == firstLabel) return s;
  return nullptr;
}

void GenChannelView::refresh() {
  for (const auto &r : refreshers_) r();
}

// The single way by which this view changes its channel. The order matters: the widgets match the
// new state before onChanged_ runs, so a listener that looks at the view finds it up to date. An
// empty onChanged_ is allowed.
void GenChannelView::set(const std::function<void(GenChannel &)> &change) {
  change(ch_);
  refresh();
  if (onChanged_) onChanged_();
}

void GenChannelView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto &t = theme::current();
  // The frame is thicker while the output is on. Half the pen width is taken off each side below,
  // because the stroke is centred on its path and would otherwise be cut at the widget's edge.
  const double w = ch_.on ? 2 : 1;
  p.setPen(QPen(theme::qcolor(ch_.on ? kGenCh[index_] : t.scheme.outlineVariant), w));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 10, 10);
}

// ---------------------------------------------------------------------------------------

GeneratorPanel::GeneratorPanel(sandbox::SignalGen &gen, sandbox::Board &board, Lang lang,
                               std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), gen_(gen), onChanged_(std::move(onChanged)) {
  const auto &t = theme::current();
  const double sc = theme::currentScale();
  SandboxL10n sb(lang);
  SandboxGenBusL10n gb(lang);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  auto *head = new QHBoxLayout;
  head->setSpacing(8);
  auto *icon = new QLabel(kit::iconGlyph("waves"), this);
  setSheetFont(icon, kit::iconFont(20), QStringLiteral("color: %1;").arg(css(t.scheme.onSurfaceVariant)));
  auto *title = new QLabel(qstr(sb.sbGenerator()), this);
  QFont tf = theme::sansFont(13.5, sc);
  tf.setBold(true);
  setSheetFont(title, tf);
  align_ = outlinedButton(QStringLiteral("Align Phase"), {}, this);
  align_->setToolTip(qstr(gb.sbGenAlignTip()));
  // Acts on the generator as a whole and not through a channel view's set, so it has to report the
  // change itself.
  connect(align_, &QPushButton::clicked, this, [this] {
    gen_.alignPhase();
    if (onChanged_) onChanged_();
  });
  head->addWidget(icon);
  head->addWidget(title);
  head->addStretch(1);
  head->addWidget(align_);
  v->addLayout(head);
  auto *pins = new kit::WrapLabel(qstr(sb.sbGenPins()), this);
  pins->setWordWrap(true);
  setSheetFont(pins, theme::sansFont(12, sc), QStringLiteral("color: %1;").arg(css(t.scheme.onSurfaceVariant)));
  v->addWidget(pins);
  for (int i = 0; i < 2; ++i) {
    // Passes the member onChanged_, since the parameter of nearly the same name was moved from in
    // the initialiser list. Qt's parent link makes the panel the owner of both views.
    views_[i] = new GenChannelView(i, gen_.channels[static_cast<size_t>(i)], board, lang, onChanged_, this);
    v->addWidget(views_[i]);
  }
}

// For changes that come from outside the views; a view's own set refreshes that view alone.
void GeneratorPanel::refresh() {
  for (GenChannelView *c : views_) c->refresh();
}

// ---------------------------------------------------------------------------------------

GenSummary::GenSummary(sandbox::SignalGen &gen, Lang lang, std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), gen_(gen), onOpen_(std::move(onOpen)) {
  const auto &t = theme::current();
  const double sc = theme::currentScale();
  SandboxL10n sb(lang);
  setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  auto *icon = new QLabel(kit::iconGlyph("waves"), this);
  setSheetFont(icon, kit::iconFont(20), QStringLiteral("color: %1;").arg(css(t.scheme.onSurfaceVariant)));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto *col = new QVBoxLayout;
  col->setSpacing(4);
  auto *title = new QLabel(qstr(sb.sbGenerator()), this);
  QFont tf = theme::sansFont(13.5, sc);
  tf.setBold(true);
  setSheetFont(title, tf);
  col->addWidget(title);
  linesBox_ = new QBoxLayout(QBoxLayout::LeftToRight);
  linesBox_->setSpacing(16);
  for (int i = 0; i < 2; ++i) {
    lines_[i] = monoLabel({}, 12, this);
    // The lines are built from HTML spans, so the format is fixed instead of being guessed from
    // the text.
    lines_[i]->setTextFormat(Qt::RichText);
    linesBox_->addWidget(lines_[i]);
  }
  linesBox_->addStretch(1);
  col->addLayout(linesBox_);
  row->addLayout(col, 1);
  setUp_ = outlinedButton(qstr(SandboxScopeExtL10n(lang).sbGenSettings()), "tune", this);
  connect(setUp_, &QPushButton::clicked, this, [this] {
    if (onOpen_) onOpen_();
  });
  row->addWidget(setUp_, 0, Qt::AlignVCenter);
  // Comes after setUp_ is created, because refresh ends in relayout, which reads that button's
  // size hint. The width is not final at this point; resizeEvent decides again once it is.
  refresh();
}

void GenSummary::refresh() {
  const auto &t = theme::current();
  const QString muted = css(t.scheme.onSurfaceVariant);
  for (int i = 0; i < 2; ++i) {
    const GenChannel &c = gen_.channels[static_cast<size_t>(i)];
    const QString head = QStringLiteral("<span style=\"font-weight:900; color:%1\">CH%2 </span>")
                             .arg(c.on ? css(kGenCh[i]) : muted)
                             .arg(i + 1);
    QString rest;
    if (c.on) {
      std::string s = genSummaryText(c, i);
      // Drops "CH1 " from the text, as head already shows it in bold and in colour. The remainder
      // is escaped because the label reads its text as HTML.
      rest = qstr(s.substr(4)).toHtmlEscaped();
    } else {
      rest = QStringLiteral("<span style=\"color:%1\">OFF</span>").arg(muted);
    }
    lines_[i]->setText(head + rest);
  }
  // New texts change the labels' size hints, so the arrangement has to be decided again.
  relayout();
}

void GenSummary::relayout() {
  // Side by side when both lines fit beside each other, else one under the other.
  const int need = lines_[0]->sizeHint().width() + lines_[1]->sizeHint().width() + linesBox_->spacing();
  // The 12s and 10s repeat the row's margins and spacing from the constructor and must change with
  // them. At a width of 500 with a button of 100 the room is 326: two lines of 150 need 316 and
  // stay side by side, two of 160 need 336 and are stacked.
  const int room = width() - 12 - 12 - 30 - 10 - setUp_->sizeHint().width() - 10;
  const auto dir = need <= room ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (linesBox_->direction() != dir) linesBox_->setDirection(dir);
}

void GenSummary::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  relayout();
}

void GenSummary::mouseReleaseEvent(QMouseEvent *e) {
  // Opens on release and only inside the widget, so a press can be called off by dragging away.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onOpen_) onOpen_();
}

void GenSummary::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto &t = theme::current();
  p.setPen(QPen(theme::qcolor(t.cardBorder), 1));
  p.setBrush(theme::qcolor(t.card));
  // The half-pixel inset puts the one-pixel border on whole pixels and inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::Theme::cardRadius, theme::Theme::cardRadius);
}

}  // namespace ui::sb
