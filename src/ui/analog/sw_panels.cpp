#include "ui/analog/sw_panels.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QGridLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "analog/mos_modes.h"
#include "analog/tr_switch_sim.h"
#include "board/board.h"
#include "sandbox/panels/mos_modes_panel.h"
#include "sandbox/texts/mos_modes_texts.h"
#include "sandbox/panels/tr_switch_panel.h"
#include "ui/analog/analog_common.h"
#include "ui/kit/controls.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/wrap_label.h"
#include "ui/theme/style.h"

namespace sandbox_analog_ui {

using sandbox::Role;
using sandbox::tr_switch::TrBench;
using sandbox::tr_switch::TrMode;
using sandbox::tr_switch::TrSwitchSim;

namespace {

QString q(const std::string &s) { return QString::fromStdString(s); }

void clear(QLayout *box) {
  // Later, not now: the control whose press led here may still be on the stack.
  while (QLayoutItem *it = box->takeAt(0)) {
    if (QWidget *w = it->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (QLayout *l = it->layout()) clear(l);
    delete it;
  }
}

QColor muted() { return sandbox_analog::secondaryText(); }
QColor onSurface() { return theme::qcolor(theme::current().scheme.onSurface); }
double scale() { return theme::currentScale(); }

QLabel *text(const std::string &s, double size, const QColor &c, int weight = QFont::Normal, bool mono = false) {
  QFont f = mono ? theme::monoFont(size, scale()) : theme::sansFont(size, scale(), weight);
  f.setWeight(QFont::Weight(weight));
  return sandbox_analog::plainLabel(q(s), f, c);
}

QLabel *icon(const char *name, const QColor &c) {
  auto *l = new QLabel(kit::iconGlyph(name));
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::cssColor(c.rgba())));
  kit::setIconFont(l, 18);
  return l;
}

QWidget *tileWidget(const sandbox_tr_switch::Tile &t) {
  const auto &sc = theme::current().scheme;
  auto *w = new QFrame;
  w->setObjectName("trTile");
  QColor fill = theme::qcolor(sc.surfaceContainerHighest ? sc.surfaceContainerHighest : sc.surface);
  fill.setAlphaF(0.6);
  w->setStyleSheet(QStringLiteral("QFrame#trTile { background: rgba(%1,%2,%3,%4); border-radius: 6px; }")
                       .arg(fill.red())
                       .arg(fill.green())
                       .arg(fill.blue())
                       .arg(fill.alphaF()));
  w->setMinimumWidth(140);
  auto *v = new QVBoxLayout(w);
  v->setContentsMargins(8, 6, 8, 6);
  v->setSpacing(2);
  v->addWidget(text(t.label, 11, muted()));
  const QColor c = t.alarm ? theme::qcolor(sc.error) : onSurface();
  v->addWidget(text(t.value, 12.5, c, QFont::Bold, true));
  return w;
}

}  // namespace

// --- The transistor switch ---

TrSwitchPanel::TrSwitchPanel(sandbox::Board &board, L10n t, std::function<void()> onChanged, QWidget *parent)
    : QFrame(parent), board_(board), t_(std::move(t)), onChanged_(std::move(onChanged)) {
  setObjectName("trSwitchPanel");
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 10);
  v->setSpacing(6);
  controls_ = new QVBoxLayout;
  controls_->setSpacing(6);
  v->addLayout(controls_);
  tiles_ = new QWidget;
  new kit::FlowLayout(tiles_, 8, 8);
  v->addWidget(tiles_);
  refresh();
}

void TrSwitchPanel::set(const std::function<void()> &change) {
  TrSwitchSim &sim = TrSwitchSim::of(board_);
  sandbox_tr_switch::set(sim.bench, [&](TrBench &) { if (change) change(); }, onChanged_);
}

void TrSwitchPanel::chooseMode(int index) {
  TrSwitchSim &sim = TrSwitchSim::of(board_);
  std::optional<TrMode> m;
  if (index >= 0 && index < sandbox::tr_switch::kTrModeCount) m = TrMode(index);
  sandbox_tr_switch::chooseMode(sim.bench, m, onChanged_);
}

void TrSwitchPanel::refresh() {
  const bool ru = t_.lang == Lang::ru;
  TrSwitchSim &sim = TrSwitchSim::of(board_);
  const sandbox_tr_switch::Panel p = sandbox_tr_switch::panel(sim, board_, ru);
  // The controls are built again only when the circuit's set of controls changes; a chip
  // press updates them in place, so the column under the pointer keeps its place.
  std::string shape = std::to_string(p.mode) + ":" + p.title + ":" + p.circuitLabel;
  for (const auto &g : p.groups) {
    shape += "|" + g.key + ":" + g.label;
    for (const auto &c : g.chips) shape += ":" + c.label;
  }
  if (shape != shape_) {
    shape_ = shape;
    clear(controls_);
    chipRows_.clear();
    auto *head = new QHBoxLayout;
    head->addWidget(icon("memory", muted()));
    head->addWidget(text(p.title, 13.5, onSurface(), QFont::Bold), 1);
    controls_->addLayout(head);
    auto *combo = new QComboBox;
    combo->setObjectName("trCircuit");
    for (const auto &m : p.modes) combo->addItem(q(m));
    combo->setCurrentIndex(p.mode);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { chooseMode(i); });
    combo_ = combo;
    auto *lbl = text(p.circuitLabel, 12.5, muted());
    controls_->addWidget(sandbox_analog::labelledRow(lbl, 64, combo));
    const QColor accent = theme::qcolor(theme::current().scheme.primary);
    for (size_t gi = 0; gi < p.groups.size(); ++gi) {
      const auto &g = p.groups[gi];
      std::vector<std::string> labels;
      int chosen = -1;
      for (size_t i = 0; i < g.chips.size(); ++i) {
        labels.push_back(g.chips[i].label);
        if (g.chips[i].selected) chosen = int(i);
      }
      auto *chips = sandbox_analog::choiceChips(labels, chosen, accent, [this, gi, ru](int i) {
        TrSwitchSim &s = TrSwitchSim::of(board_);
        const auto now = sandbox_tr_switch::groups(s.bench, ru);
        if (gi < now.size() && size_t(i) < now[gi].chips.size())
          sandbox_tr_switch::set(s.bench, now[gi].chips[size_t(i)].apply, onChanged_);
      });
      chipRows_.push_back(chips);
      auto *gl = text(g.label, 12.5, muted());
      controls_->addWidget(sandbox_analog::labelledRow(gl, 64, chips));
    }
    note_ = text(p.note, 12.5, onSurface());
    controls_->addWidget(note_);
  } else {
    if (combo_ && combo_->currentIndex() != p.mode) {
      const QSignalBlocker block(combo_);
      combo_->setCurrentIndex(p.mode);
    }
    for (size_t gi = 0; gi < p.groups.size() && gi < chipRows_.size(); ++gi) {
      int chosen = -1;
      for (size_t i = 0; i < p.groups[gi].chips.size(); ++i)
        if (p.groups[gi].chips[i].selected) chosen = int(i);
      if (chipRows_[gi]) sandbox_analog::setChipChoice(chipRows_[gi], chosen);
    }
    if (note_ && note_->text() != q(p.note)) note_->setText(q(p.note));
  }
  QLayout *flow = tiles_->layout();
  if (flow->count() != int(p.tiles.size())) {
    clear(flow);
    for (const auto &t : p.tiles) flow->addWidget(tileWidget(t));
  } else {
    for (size_t i = 0; i < p.tiles.size(); ++i) {
      QWidget *w = flow->itemAt(int(i))->widget();
      auto labels = w->findChildren<QLabel *>();
      if (labels.size() < 2) continue;
      labels[0]->setText(q(p.tiles[i].label));
      labels[1]->setText(q(p.tiles[i].value));
      QPalette pal = labels[1]->palette();
      pal.setColor(QPalette::WindowText,
                   p.tiles[i].alarm ? theme::qcolor(theme::current().scheme.error) : onSurface());
      labels[1]->setPalette(pal);
    }
  }
}

// --- The MOSFET modes ---

MosModesPanel::MosModesPanel(sandbox::mos_modes::MosBench &bench, L10n t, std::function<void()> onChanged,
                             std::optional<std::string> note, std::function<void(const std::string &)> openExample,
                             QWidget *parent)
    : QFrame(parent),
      bench_(bench),
      t_(std::move(t)),
      onChanged_(std::move(onChanged)),
      note_(std::move(note)),
      openExample_(std::move(openExample)) {
  setObjectName("mosModesPanel");
  box_ = new QVBoxLayout(this);
  box_->setContentsMargins(12, 10, 12, 10);
  box_->setSpacing(6);
  rebuild();
}

void MosModesPanel::rebuildLater() {
  if (dragging_) {
    if (dragText_ && dragValue_) dragText_->setText(q(dragValue_()));
    return;
  }
  if (queued_) return;
  queued_ = true;
  QTimer::singleShot(0, this, [this] {
    queued_ = false;
    rebuild();
  });
}

void MosModesPanel::rebuild() {
  dragText_ = nullptr;
  namespace mm = sandbox_mos_modes;
  clear(box_);
  const bool ru = t_.lang == Lang::ru;
  const bool dark = theme::current().dark();
  const mm::Panel p = mm::panel(bench_, ru, dark, note_);
  const QColor accent = QColor::fromRgba(mm::accent(dark));
  const auto &sc = theme::current().scheme;
  // Every control: the change, then the screen rebuilds (which makes a new panel).
  auto run = [this](std::function<void(sandbox::mos_modes::MosBench &)> change) {
    mm::set(bench_, change, onChanged_ ? onChanged_ : std::function<void()>([this] { rebuildLater(); }));
  };
  auto chipRow = [&](const std::vector<mm::Chip> &cs) {
    std::vector<std::string> labels;
    int chosen = -1;
    for (size_t i = 0; i < cs.size(); ++i) {
      labels.push_back(cs[i].label);
      if (cs[i].selected) chosen = int(i);
    }
    return sandbox_analog::choiceChips(labels, chosen, accent, [run, cs](int i) { run(cs[size_t(i)].apply); });
  };
  auto row = [&](const std::string &label, QWidget *control) {
    box_->addWidget(sandbox_analog::labelledRow(text(label, 12.5, muted()), 90, control));
  };
  // A switch in the theme's colours (readable on either ground), with its text after it.
  auto toggle = [&](bool on, std::function<void(sandbox::mos_modes::MosBench &, bool)> write,
                    const std::string &after = {}) -> QWidget * {
    auto *c = new kit::Switch;
    c->setObjectName("mmSwitch");
    c->setChecked(on);
    connect(c, &QAbstractButton::toggled, this, [run, write](bool v) { run([write, v](auto &b) { write(b, v); }); });
    if (after.empty()) return c;
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(c);
    h->addWidget(text(after, 12.5, onSurface()), 1);
    return w;
  };
  auto slider = [&](const mm::Slider &s) {
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto *sl = new QSlider(Qt::Horizontal);
    sl->setRange(0, s.divisions);
    sl->setValue(int(std::lround((s.value - s.min) / (s.max - s.min) * s.divisions)));
    auto *val = text(s.text, 12.5, accent, QFont::Bold, true);
    val->setFixedWidth(theme::scaled(72, theme::currentScale()));
    auto move = s.move;
    const double lo = s.min, hi = s.max;
    const int n = s.divisions;
    const bool isVgs = s.min == 0;
    connect(sl, &QSlider::sliderPressed, this, [this, val, isVgs] {
      dragging_ = true;
      dragText_ = val;
      dragValue_ = [this, isVgs] {
        const bool r = t_.lang == Lang::ru;
        const auto p2 = mm::panel(bench_, r, theme::current().dark(), note_);
        return isVgs ? p2.vgs.text : p2.vds ? p2.vds->text : std::string();
      };
    });
    connect(sl, &QSlider::sliderReleased, this, [this] {
      dragging_ = false;
      rebuildLater();
    });
    connect(sl, &QSlider::valueChanged, this,
            [run, move, lo, hi, n](int v) { run([=](auto &b) { move(b, lo + (hi - lo) * v / n); }); });
    h->addWidget(sl, 1);
    h->addWidget(val);
    return w;
  };
  const SandboxMosModesL10n t(t_);

  auto *head = new QHBoxLayout;
  head->addWidget(icon("science", accent));
  head->addWidget(text(p.title, 13.5, onSurface(), QFont::Bold), 1);
  box_->addLayout(head);
  if (p.note) {
    auto *n = text(*p.note, 12.5, theme::qcolor(sc.onSecondaryContainer));
    QColor bg = theme::qcolor(sc.secondaryContainer);
    n->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,0.6); border-radius: 8px; padding: 8px;")
                         .arg(bg.red())
                         .arg(bg.green())
                         .arg(bg.blue()));
    box_->addWidget(n);
  }
  box_->addWidget(chipRow(p.views));
  auto divider = [&] {
    auto *d = new QFrame;
    d->setFrameShape(QFrame::HLine);
    box_->addWidget(d);
  };
  if (p.guardView) {
    row(t.mmLoad(), chipRow(p.guards));
    row(t.mmBattery(), toggle(p.reversed, [](auto &b, bool v) { b.reversed = v; }, t.mmReversed()));
    divider();
    for (const auto &l : p.guardLines) {
      const QColor vc = l.chosen ? accent : onSurface();
      QString html = QStringLiteral("<span style='color:%1;%2'>%3</span><span style='color:%4;font-family:DejaVuSansMono;%5'>%6</span>")
                         .arg(muted().name(), l.chosen ? "font-weight:700;" : "", q(l.label).toHtmlEscaped(),
                              vc.name(), l.chosen ? "font-weight:700;" : "", q(l.value).toHtmlEscaped());
      if (!l.warning.empty())
        html += QStringLiteral(" — <span style='color:%1'>%2</span>")
                    .arg(theme::qcolor(sc.error).name(), q(l.warning).toHtmlEscaped());
      if (!l.region.empty())
        html += QStringLiteral(" — <span style='color:%1'>%2</span>")
                    .arg(QColor::fromRgba(l.colour).name(), q(l.region).toHtmlEscaped());
      auto *lbl = new kit::WrapLabel(html);
      lbl->setTextFormat(Qt::RichText);
      lbl->setWordWrap(true);
      box_->addWidget(lbl);
    }
  } else {
    row(ru ? "Прибор" : "Device", chipRow(p.devices));
    box_->addWidget(text(p.devTitle, 11.5, muted()));
    row("Vgs", slider(p.vgs));
    if (p.vds) row("Vds", slider(*p.vds));
    else if (p.vdsText) row("Vds", text(*p.vdsText, 12.5, accent, QFont::Bold, true));
    {
      auto *w = new QWidget;
      auto *h = new QHBoxLayout(w);
      h->setContentsMargins(0, 0, 0, 0);
      h->addWidget(toggle(p.load, [](auto &b, bool v) { b.load = v; }));
      if (p.load) h->addWidget(chipRow(p.loads), 1);
      else h->addStretch(1);
      row(t.mmLoadSwitch(), w);
    }
    if (p.output) {
      row(t.mmAxis(), chipRow(p.axes));
      row(t.mmShowRev(), toggle(p.showRev, [](auto &b, bool v) { b.showRev = v; }));
    } else {
      row(ru ? "Шкала" : "Scale", chipRow(p.scales));
    }
    divider();
    const QColor rc = QColor::fromRgba(mm::mmRegionColor(p.region, dark));
    const std::string pre = t.mmPoint() + ": ";
    auto *pt = new kit::WrapLabel(QStringLiteral("<span style='color:%1'>%2</span><span style='color:%3;font-family:DejaVuSansMono;font-weight:700'>%4</span>")
                              .arg(muted().name(), q(pre).toHtmlEscaped(), rc.name(),
                                   q(p.point.substr(pre.size())).toHtmlEscaped()));
    pt->setWordWrap(true);
    box_->addWidget(pt);
    auto *rg = new kit::WrapLabel(QStringLiteral("<span style='color:%1;font-weight:800'>%2</span> — %3")
                              .arg(rc.name(), q(p.regionName).toHtmlEscaped(), q(p.regionWhat).toHtmlEscaped()));
    rg->setWordWrap(true);
    box_->addWidget(rg);
    for (const auto &f : p.formulas) box_->addWidget(text(f, 12.5, onSurface(), QFont::DemiBold, true));
    box_->addWidget(text(p.tableTitle, 12.5, onSurface(), QFont::Bold));
    auto *tw = new QWidget;
    auto *grid = new QGridLayout(tw);
    grid->setContentsMargins(0, 0, 0, 0);
    for (size_t r = 0; r < p.table.size(); ++r)
      for (size_t c = 0; c < p.table[r].size(); ++c)
        grid->addWidget(r == 0 ? text(p.table[r][c], 11.5, muted(), QFont::Bold)
                               : text(p.table[r][c], 12, onSurface(), QFont::Normal, true),
                        int(r), int(c));
    box_->addWidget(tw);
  }
  divider();
  auto *mrow = new QHBoxLayout;
  mrow->addWidget(text(p.miller, 12, muted()), 1);
  auto *btn = new QPushButton(q(p.millerOpen));
  btn->setObjectName("mmMillerOpen");
  btn->setFlat(true);
  connect(btn, &QPushButton::clicked, this, [this] {
    if (openExample_) openExample_(sandbox_mos_modes::kMillerExample);
  });
  mrow->addWidget(btn);
  box_->addLayout(mrow);
  box_->addWidget(text(p.modelNote, 11, muted()));
}

}  // namespace sandbox_analog_ui
