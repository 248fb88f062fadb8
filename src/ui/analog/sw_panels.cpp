/*
 * Builds and updates two Qt control panels, one for the transistor switch and one for the MOSFET
 * modes. A plain description of the panel is computed from the bench, and a string made from it,
 * the shape, names what decides the set of controls. If the shape differs from the last one the
 * controls are built again; otherwise texts, chips and sliders are updated in place. A control
 * does not change the panel itself: it changes the bench, and a callback then leads to the next
 * update. Handlers can therefore still be running when controls are replaced, which is why widgets
 * are deleted later.
 */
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
#include <algorithm>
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
      // The widget lives on until the event loop deletes it. Without hiding it would be painted
      // among its replacements until then.
      w->hide();
      w->deleteLater();
    }
    // A nested layout is its own layout item, so it is emptied first and then freed by the delete
    // below.
    if (QLayout *l = it->layout()) clear(l);
    delete it;
  }
}

QColor muted() { return sandbox_analog::secondaryText(); }
QColor onSurface() { return theme::qcolor(theme::current().scheme.onSurface); }
double scale() { return theme::currentScale(); }

QLabel *text(const std::string &s, double size, const QColor &c, int weight = QFont::Normal, bool mono = false) {
  QFont f = mono ? theme::monoFont(size, scale()) : theme::sansFont(size, scale(), weight);
  // monoFont takes no weight, so it is set here for both families.
  f.setWeight(QFont::Weight(weight));
  return sandbox_analog::plainLabel(q(s), f, c);
}

QLabel *icon(const char *name, const QColor &c) {
  auto *l = new QLabel(kit::iconGlyph(name));
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::cssColor(c.rgba())));
  kit::setIconFont(l, 18);
  return l;
}

constexpr int kTileMinWidth = 140;

// A tile keeps the size its texts ask for as its fixed size: a value that changes while
// its size stays then lays out the tile alone, not every layout up to the window.
void fitTile(QWidget *tile) {
  // Digits are all as wide: texts that differ only in them ask for the same size, and
  // asking means laying the texts out.
  QString shape;
  for (const QLabel *l : tile->findChildren<QLabel *>()) shape += l->text() + QLatin1Char('\n');
  for (QChar &c : shape)
    if (c.isDigit()) c = QLatin1Char('0');
  // The shape a tile was last sized for is kept on the tile as a property. A change from "1.25 V"
  // to "3.70 V" gives "0.00 V" both times and ends here; "12.50 V" is one digit longer and is
  // measured again.
  if (tile->property("fitFor").toString() == shape) return;
  tile->setProperty("fitFor", shape);
  // The sizes of the fonts its style sheets give.
  tile->ensurePolished();
  QSize want = tile->layout()->totalSizeHint().expandedTo(tile->layout()->totalMinimumSize());
  want.setWidth(std::max(want.width(), kTileMinWidth));
  // setFixedSize sets both limits, so both are compared, and a tile that already has the size
  // causes no layout.
  if (want != tile->minimumSize() || want != tile->maximumSize()) tile->setFixedSize(want);
}

// The label is added first and the value second. stateTileWidget and setTile find them by that
// position, so keep the order and add no other QLabel before them.
QWidget *tileWidget(const sandbox_tr_switch::Tile &t) {
  const auto &sc = theme::current().scheme;
  auto *w = new QFrame;
  w->setObjectName("trTile");
  // A scheme colour of zero counts as not given, and the plain surface colour takes its place.
  QColor fill = theme::qcolor(sc.surfaceContainerHighest ? sc.surfaceContainerHighest : sc.surface);
  fill.setAlphaF(0.6);
  w->setStyleSheet(QStringLiteral("QFrame#trTile { background: rgba(%1,%2,%3,%4); border-radius: 6px; }")
                       .arg(fill.red())
                       .arg(fill.green())
                       .arg(fill.blue())
                       .arg(fill.alphaF()));
  auto *v = new QVBoxLayout(w);
  v->setContentsMargins(8, 6, 8, 6);
  v->setSpacing(2);
  v->addWidget(text(t.label, 11, muted()));
  const QColor c = t.alarm ? theme::qcolor(sc.error) : onSurface();
  v->addWidget(text(t.value, 12.5, c, QFont::Bold, true));
  return w;
}

// The state tile spans the panel above the others: its text changes length with the
// regions and wraps inside it, two lines kept, so the tiles under the pointer stay put.
QWidget *stateTileWidget(const sandbox_tr_switch::Tile &t) {
  QWidget *w = tileWidget(t);
  w->setObjectName("trStateTile");
  w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // The style rule selects by object name, so it has to be renamed together with the widget or the
  // tile would lose its background.
  w->setStyleSheet(w->styleSheet().replace(QStringLiteral("#trTile"), QStringLiteral("#trStateTile")));
  auto labels = w->findChildren<QLabel *>();
  if (labels.size() >= 2) {
    // Polishing first makes fontMetrics() report the font the label is finally shown in, so the
    // two reserved lines have the right height.
    labels[1]->ensurePolished();
    labels[1]->setMinimumHeight(2 * labels[1]->fontMetrics().lineSpacing());
  }
  return w;
}

void setTile(QWidget *w, const sandbox_tr_switch::Tile &t) {
  auto labels = w->findChildren<QLabel *>();
  if (labels.size() < 2) return;
  labels[0]->setText(q(t.label));
  labels[1]->setText(q(t.value));
  const QColor c = t.alarm ? theme::qcolor(theme::current().scheme.error) : onSurface();
  // The palette is written only when the colour really differs, such as when the alarm goes on or
  // off, so ordinary value updates leave it alone.
  if (labels[1]->palette().color(QPalette::WindowText) != c) {
    QPalette pal = labels[1]->palette();
    pal.setColor(QPalette::WindowText, c);
    labels[1]->setPalette(pal);
  }
}

}  // namespace

// --- The transistor switch ---

TrSwitchPanel::TrSwitchPanel(sandbox::Board &board, L10n t, std::function<void()> onChanged, QWidget *parent)
    : QFrame(parent), board_(board), t_(std::move(t)), onChanged_(std::move(onChanged)) {
  // Top to bottom there are three slots: the controls, the state tile and the flow of other tiles.
  // refresh() fills them separately, so all three must exist before the call at the end.
  setObjectName("trSwitchPanel");
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 10);
  v->setSpacing(6);
  controls_ = new QVBoxLayout;
  controls_->setSpacing(6);
  v->addLayout(controls_);
  stateBox_ = new QVBoxLayout;
  stateBox_->setContentsMargins(0, 0, 0, 0);
  v->addLayout(stateBox_);
  tiles_ = new QWidget;
  new kit::FlowLayout(tiles_, 8, 8);
  v->addWidget(tiles_);
  refresh();
}

void TrSwitchPanel::set(const std::function<void()> &change) {
  TrSwitchSim &sim = TrSwitchSim::of(board_);
  // An empty change is allowed: the bench is then passed through set() with nothing altered.
  sandbox_tr_switch::set(sim.bench, [&](TrBench &) { if (change) change(); }, onChanged_);
}

void TrSwitchPanel::chooseMode(int index) {
  TrSwitchSim &sim = TrSwitchSim::of(board_);
  // An index outside 0 to kTrModeCount - 1 is passed on as an empty optional, so no TrMode is made
  // from a number that has none.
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
    // These pointers refer to rows that clear() has just scheduled for deletion. The new rows have
    // to start again at index 0 to match p.groups.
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
    // activated fires for the user's choice only, so setting the index from code does not choose a
    // mode again.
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
      // The handler keeps positions, not the chip itself. On a press it asks for the groups of the
      // bench as it is now and runs the apply found there, so a row that was kept through several
      // updates does not apply an outdated change. A position that no longer exists is ignored.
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
    // The mode is part of the shape, so on this path the bench still has the mode the box was
    // built for. The two differ when the user picked an entry the bench did not take up, and the
    // box goes back to the real mode.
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
  // The first tile is the state: it has its own row; the rest flow under it.
  if (p.tiles.empty()) return;
  if (!stateTile_) {
    stateTile_ = stateTileWidget(p.tiles.front());
    stateBox_->addWidget(stateTile_);
  } else {
    setTile(stateTile_, p.tiles.front());
  }
  // The list is not empty here, so the subtraction cannot wrap. With five tiles, four are in the
  // flow, and tile i sits at flow position i - 1.
  const size_t rest = p.tiles.size() - 1;
  QLayout *flow = tiles_->layout();
  // Tiles are matched by position alone. The same count means they can be reused, since setTile
  // replaces both the label and the value.
  if (flow->count() != int(rest)) {
    clear(flow);
    for (size_t i = 1; i < p.tiles.size(); ++i) {
      QWidget *w = tileWidget(p.tiles[i]);
      flow->addWidget(w);
      fitTile(w);
    }
  } else {
    for (size_t i = 1; i < p.tiles.size(); ++i) {
      QWidget *w = flow->itemAt(int(i - 1))->widget();
      setTile(w, p.tiles[i]);
      fitTile(w);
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
  // The first build runs directly and not through the queue, so the panel has its content as soon
  // as it is constructed.
  setObjectName("mosModesPanel");
  box_ = new QVBoxLayout(this);
  box_->setContentsMargins(12, 10, 12, 10);
  box_->setSpacing(6);
  rebuild();
}

void MosModesPanel::rebuildLater() {
  // A rebuild could replace the slider being dragged, so during a drag only the value text beside
  // it follows the bench. The release handler asks for the full update.
  if (dragging_) {
    if (dragText_ && dragValue_) dragText_->setText(q(dragValue_()));
    return;
  }
  // Several changes before the event loop runs again share one rebuild. The delay also lets the
  // control that reported the change finish its handler, and with this as the context the timer
  // does not fire after the panel is gone.
  if (queued_) return;
  queued_ = true;
  QTimer::singleShot(0, this, [this] {
    queued_ = false;
    rebuild();
  });
}

namespace {

namespace mm = sandbox_mos_modes;

// p.point must begin with pre, which is cut off so that the two parts can have different colours.
// Both lengths are in bytes, so a Cyrillic prefix in UTF-8 is cut correctly. A pre longer than the
// point would make substr throw.
QString pointHtml(const mm::Panel &p, const std::string &pre, const QColor &rc) {
  // The values go into one arg() call, which replaces the places in a single pass, so a %1 inside
  // a text is not taken for a place. Escaping keeps a character such as < from being read as
  // markup.
  return QStringLiteral("<span style='color:%1'>%2</span><span style='color:%3;font-family:DejaVuSansMono;font-weight:700'>%4</span>")
      .arg(muted().name(), q(pre).toHtmlEscaped(), rc.name(), q(p.point.substr(pre.size())).toHtmlEscaped());
}

QString regionHtml(const mm::Panel &p, const QColor &rc) {
  return QStringLiteral("<span style='color:%1;font-weight:800'>%2</span> — %3")
      .arg(rc.name(), q(p.regionName).toHtmlEscaped(), q(p.regionWhat).toHtmlEscaped());
}

// A chosen line is bold with its value in the accent colour. The warning and the region follow
// after a dash, each only when it is not empty.
QString lineHtml(const mm::Line &l, const QColor &accent) {
  const auto &sc = theme::current().scheme;
  const QColor vc = l.chosen ? accent : onSurface();
  QString html = QStringLiteral("<span style='color:%1;%2'>%3</span><span style='color:%4;font-family:DejaVuSansMono;%5'>%6</span>")
                     .arg(muted().name(), l.chosen ? "font-weight:700;" : "", q(l.label).toHtmlEscaped(), vc.name(),
                          l.chosen ? "font-weight:700;" : "", q(l.value).toHtmlEscaped());
  if (!l.warning.empty())
    html += QStringLiteral(" — <span style='color:%1'>%2</span>")
                .arg(theme::qcolor(sc.error).name(), q(l.warning).toHtmlEscaped());
  if (!l.region.empty())
    html += QStringLiteral(" — <span style='color:%1'>%2</span>")
                .arg(QColor::fromRgba(l.colour).name(), q(l.region).toHtmlEscaped());
  return html;
}

// The chip rows in the order the panel shows them.
std::vector<const std::vector<mm::Chip> *> chipGroups(const mm::Panel &p) {
  // build() must create its chip rows in this same order, because fill() pairs them by index. With
  // a load and the output view the rows are views, devices, loads, axes; without the load, axes
  // move from 3 to 2. The pointers lead into p, so the list must not outlive it.
  std::vector<const std::vector<mm::Chip> *> g{&p.views};
  if (p.guardView) {
    g.push_back(&p.guards);
  } else {
    g.push_back(&p.devices);
    if (p.load) g.push_back(&p.loads);
    g.push_back(p.output ? &p.axes : &p.scales);
  }
  return g;
}

int chosenChip(const std::vector<mm::Chip> &cs) {
  // -1 means that no chip is selected. If several are, the last one counts.
  int chosen = -1;
  for (size_t i = 0; i < cs.size(); ++i)
    if (cs[i].selected) chosen = int(i);
  return chosen;
}

// Maps a value to the nearest whole step. For a range of 0 to 10 with 100 divisions, 2.57 becomes
// 25.7 and so step 26. max must differ from min.
int sliderPos(const mm::Slider &s) { return int(std::lround((s.value - s.min) / (s.max - s.min) * s.divisions)); }

// Everything that decides which widgets the panel has; the rest are texts and states.
std::string shapeOf(const mm::Panel &p, bool dark) {
  // The theme and the scale are included because colours and fonts are fixed when a label is made.
  // Whatever build() starts to depend on has to be added here as well, or fill() will run on
  // widgets that do not fit.
  std::string k = std::to_string(dark) + ":" + std::to_string(scale()) + (p.note ? ":n" : ":-") +
                  (p.guardView ? ":g" : ":d") + (p.vds ? ":s" : p.vdsText ? ":t" : ":-") + (p.load ? ":l" : ":-") +
                  (p.output ? ":o" : ":-");
  k += ":" + std::to_string(p.formulas.size()) + ":" + std::to_string(p.guardLines.size());
  for (const auto &r : p.table) k += ":" + std::to_string(r.size());
  // The slider handlers keep copies of the range and the number of steps, so a change in any of
  // them needs new sliders.
  for (const mm::Slider *s : {&p.vgs, p.vds ? &*p.vds : nullptr})
    if (s) k += ":" + std::to_string(s->min) + "/" + std::to_string(s->max) + "/" + std::to_string(s->divisions);
  for (const auto *g : chipGroups(p)) {
    k += "|";
    // The separator after each label keeps the chips "a", "bc" apart from "ab", "c", which would
    // otherwise give the same key.
    for (const auto &c : *g) k += c.label + "\x1f";
  }
  return k;
}

// Accepts a null label, since widgets of the view not shown are absent from the set. An equal text
// is skipped to save a new layout.
void setTextIfNew(QLabel *l, const QString &s) {
  if (l && l->text() != s) l->setText(s);
}

void setCheckedQuietly(QAbstractButton *b, bool on) {
  if (!b || b->isChecked() == on) return;
  // Without the block, toggled would write the state just read from the bench back into it and
  // start another update.
  const QSignalBlocker block(b);
  b->setChecked(on);
}

void setSliderQuietly(QSlider *sl, QLabel *val, const mm::Slider &s) {
  // A handle the user is holding is left where it is. Otherwise signals are blocked, because
  // valueChanged would write the rounded step back: a bench value of 2.57 shown at step 26 would
  // become 2.6.
  if (sl && !sl->isSliderDown() && sl->value() != sliderPos(s)) {
    const QSignalBlocker block(sl);
    sl->setValue(sliderPos(s));
  }
  setTextIfNew(val, q(s.text));
}

}  // namespace

void MosModesPanel::rebuild() {
  const bool dark = theme::current().dark();
  const mm::Panel p = mm::panel(bench_, t_.lang == Lang::ru, dark, note_);
  // Building the rows costs a style sheet per label; a value change keeps them.
  std::string shape = shapeOf(p, dark);
  if (shape == shape_) {
    fill(p);
    return;
  }
  shape_ = std::move(shape);
  build(p);
}

// Valid only for a description with the same shape as the one build() last ran on. The widgets in
// shown_ are then the right ones, and the conditions here follow the same branches as in build().
void MosModesPanel::fill(const mm::Panel &p) {
  const bool dark = theme::current().dark();
  const QColor accent = QColor::fromRgba(mm::accent(dark));
  const Shown &w = shown_;
  setTextIfNew(w.title, q(p.title));
  if (p.note) setTextIfNew(w.note, q(*p.note));
  const auto groups = chipGroups(p);
  for (size_t i = 0; i < groups.size() && i < w.chips.size(); ++i)
    sandbox_analog::setChipChoice(w.chips[i], chosenChip(*groups[i]));
  if (p.guardView) {
    setCheckedQuietly(w.reversed, p.reversed);
    for (size_t i = 0; i < p.guardLines.size() && i < w.lines.size(); ++i)
      setTextIfNew(w.lines[i], lineHtml(p.guardLines[i], accent));
  } else {
    setTextIfNew(w.devTitle, q(p.devTitle));
    setSliderQuietly(w.vgs, w.vgsText, p.vgs);
    if (p.vds) setSliderQuietly(w.vds, w.vdsText, *p.vds);
    else if (p.vdsText) setTextIfNew(w.vdsText, q(*p.vdsText));
    setCheckedQuietly(w.load, p.load);
    if (p.output) setCheckedQuietly(w.showRev, p.showRev);
    const QColor rc = QColor::fromRgba(mm::mmRegionColor(p.region, dark));
    // The prefix has to be the very one that mm::panel put in front of the point, as pointHtml
    // removes it by length.
    setTextIfNew(w.point, pointHtml(p, SandboxMosModesL10n(t_).mmPoint() + ": ", rc));
    setTextIfNew(w.region, regionHtml(p, rc));
    for (size_t i = 0; i < p.formulas.size() && i < w.formulas.size(); ++i)
      setTextIfNew(w.formulas[i], q(p.formulas[i]));
    setTextIfNew(w.tableTitle, q(p.tableTitle));
    // The cells are a flat list in the order build() added them, row by row. In a table of three
    // columns, row 1, column 2 is cell 5.
    size_t n = 0;
    for (const auto &r : p.table)
      for (const auto &c : r)
        if (n < w.cells.size()) setTextIfNew(w.cells[n++], q(c));
  }
  setTextIfNew(w.miller, q(p.miller));
  if (w.millerOpen && w.millerOpen->text() != q(p.millerOpen)) w.millerOpen->setText(q(p.millerOpen));
  setTextIfNew(w.modelNote, q(p.modelNote));
}

void MosModesPanel::build(const mm::Panel &p) {
  // The label may belong to a slider that is about to go. A null pointer makes rebuildLater() skip
  // the text instead of writing to a deleted label.
  dragText_ = nullptr;
  clear(box_);
  // The lists in it are filled with push_back, so they must be empty or the new widgets would land
  // behind the old pointers.
  shown_ = Shown{};
  Shown &shown = shown_;
  const bool ru = t_.lang == Lang::ru;
  const bool dark = theme::current().dark();
  const QColor accent = QColor::fromRgba(mm::accent(dark));
  const auto &sc = theme::current().scheme;
  // Every control: the change, then the screen shows the bench again.
  auto run = [this](std::function<void(sandbox::mos_modes::MosBench &)> change) {
    // Without an onChanged_ the panel queues its own update. With one, only that callback is
    // handed over, and it has to see to it that the panel is refreshed.
    mm::set(bench_, change, onChanged_ ? onChanged_ : std::function<void()>([this] { rebuildLater(); }));
  };
  // A chip's change is fixed by its label, and the labels are part of the shape.
  auto chipRow = [&](const std::vector<mm::Chip> &cs) {
    std::vector<std::string> labels;
    for (const auto &c : cs) labels.push_back(c.label);
    // The chips are captured by value, because the description they come from is a local of
    // rebuild() and is gone by the time of a press.
    QWidget *w = sandbox_analog::choiceChips(labels, chosenChip(cs), accent,
                                             [run, cs](int i) { run(cs[size_t(i)].apply); });
    shown.chips.push_back(w);
    return w;
  };
  auto row = [&](const std::string &label, QWidget *control) {
    box_->addWidget(sandbox_analog::labelledRow(text(label, 12.5, muted()), 90, control));
  };
  // A switch in the theme's colours (readable on either ground), with its text after it.
  auto toggle = [&](bool on, std::function<void(sandbox::mos_modes::MosBench &, bool)> write,
                    QAbstractButton **out, const std::string &after = {}) -> QWidget * {
    auto *c = new kit::Switch;
    c->setObjectName("mmSwitch");
    // Set before the signal is connected, so that showing the initial state does not write to the
    // bench.
    c->setChecked(on);
    *out = c;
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
  auto slider = [&](const mm::Slider &s, QSlider **outSlider, QLabel **outText) {
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto *sl = new QSlider(Qt::Horizontal);
    // The range comes before the value, since setValue clamps to the current range, and both come
    // before the connections so that neither counts as a change by the user.
    sl->setRange(0, s.divisions);
    sl->setValue(sliderPos(s));
    auto *val = text(s.text, 12.5, accent, QFont::Bold, true);
    // A fixed width keeps the slider from changing length under the pointer as the number beside
    // it gains or loses characters.
    val->setFixedWidth(theme::scaled(72, theme::currentScale()));
    *outSlider = sl;
    *outText = val;
    auto move = s.move;
    const double lo = s.min, hi = s.max;
    const int n = s.divisions;
    // The two sliders are told apart by their range: the one that starts at 0 is treated as Vgs.
    // The text shown during a drag depends on this.
    const bool isVgs = s.min == 0;
    connect(sl, &QSlider::sliderPressed, this, [this, val, isVgs] {
      dragging_ = true;
      dragText_ = val;
      // Asks the bench again for a fresh text at each step of the drag. If the Vds slider has no
      // counterpart in the new description, the text is empty.
      dragValue_ = [this, isVgs] {
        const bool r = t_.lang == Lang::ru;
        const auto p2 = mm::panel(bench_, r, theme::current().dark(), note_);
        return isVgs ? p2.vgs.text : p2.vds ? p2.vds->text : std::string();
      };
    });
    connect(sl, &QSlider::sliderReleased, this, [this] {
      // Cleared first, because rebuildLater() would otherwise take the dragging branch and leave
      // the rest of the panel as it was.
      dragging_ = false;
      rebuildLater();
    });
    // The reverse of sliderPos: with a range of 0 to 10 and 100 steps, step 26 gives 0 + 10 * 26 /
    // 100 = 2.6. Keyboard steps arrive here too, without a press or a release, and so lead to an
    // ordinary update.
    connect(sl, &QSlider::valueChanged, this,
            [run, move, lo, hi, n](int v) { run([=](auto &b) { move(b, lo + (hi - lo) * v / n); }); });
    h->addWidget(sl, 1);
    h->addWidget(val);
    return w;
  };
  const SandboxMosModesL10n t(t_);

  auto *head = new QHBoxLayout;
  head->addWidget(icon("science", accent));
  shown.title = text(p.title, 13.5, onSurface(), QFont::Bold);
  head->addWidget(shown.title, 1);
  box_->addLayout(head);
  if (p.note) {
    auto *n = text(*p.note, 12.5, theme::qcolor(sc.onSecondaryContainer));
    QColor bg = theme::qcolor(sc.secondaryContainer);
    n->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,0.6); border-radius: 8px; padding: 8px;")
                         .arg(bg.red())
                         .arg(bg.green())
                         .arg(bg.blue()));
    shown.note = n;
    box_->addWidget(n);
  }
  box_->addWidget(chipRow(p.views));
  auto divider = [&] {
    auto *d = new QFrame;
    d->setFrameShape(QFrame::HLine);
    box_->addWidget(d);
  };
  // Only one of the two views is built. The widgets of the other stay null or their lists empty in
  // shown_.
  if (p.guardView) {
    row(t.mmLoad(), chipRow(p.guards));
    row(t.mmBattery(), toggle(p.reversed, [](auto &b, bool v) { b.reversed = v; }, &shown.reversed, t.mmReversed()));
    divider();
    for (const auto &l : p.guardLines) {
      auto *lbl = new kit::WrapLabel(lineHtml(l, accent));
      lbl->setTextFormat(Qt::RichText);
      lbl->setWordWrap(true);
      shown.lines.push_back(lbl);
      box_->addWidget(lbl);
    }
  } else {
    row(ru ? "Прибор" : "Device", chipRow(p.devices));
    shown.devTitle = text(p.devTitle, 11.5, muted());
    box_->addWidget(shown.devTitle);
    row("Vgs", slider(p.vgs, &shown.vgs, &shown.vgsText));
    // Vds has three forms: a slider, a fixed text, or no row at all. The shape tells them apart,
    // so moving between them builds the panel again.
    if (p.vds) {
      row("Vds", slider(*p.vds, &shown.vds, &shown.vdsText));
    } else if (p.vdsText) {
      shown.vdsText = text(*p.vdsText, 12.5, accent, QFont::Bold, true);
      row("Vds", shown.vdsText);
    }
    {
      auto *w = new QWidget;
      auto *h = new QHBoxLayout(w);
      h->setContentsMargins(0, 0, 0, 0);
      h->addWidget(toggle(p.load, [](auto &b, bool v) { b.load = v; }, &shown.load));
      // The load chips exist only while the load is on, so this switch changes the shape and with
      // it the whole panel, the switch included.
      if (p.load) h->addWidget(chipRow(p.loads), 1);
      else h->addStretch(1);
      row(t.mmLoadSwitch(), w);
    }
    if (p.output) {
      row(t.mmAxis(), chipRow(p.axes));
      row(t.mmShowRev(), toggle(p.showRev, [](auto &b, bool v) { b.showRev = v; }, &shown.showRev));
    } else {
      row(ru ? "Шкала" : "Scale", chipRow(p.scales));
    }
    divider();
    const QColor rc = QColor::fromRgba(mm::mmRegionColor(p.region, dark));
    shown.point = new kit::WrapLabel(pointHtml(p, t.mmPoint() + ": ", rc));
    shown.point->setWordWrap(true);
    box_->addWidget(shown.point);
    shown.region = new kit::WrapLabel(regionHtml(p, rc));
    shown.region->setWordWrap(true);
    box_->addWidget(shown.region);
    for (const auto &f : p.formulas) {
      shown.formulas.push_back(text(f, 12.5, onSurface(), QFont::DemiBold, true));
      box_->addWidget(shown.formulas.back());
    }
    shown.tableTitle = text(p.tableTitle, 12.5, onSurface(), QFont::Bold);
    box_->addWidget(shown.tableTitle);
    auto *tw = new QWidget;
    auto *grid = new QGridLayout(tw);
    grid->setContentsMargins(0, 0, 0, 0);
    // Row 0 is the heading and gets its own font. Rows may differ in length, and shape and fill()
    // both go by each row's own size.
    for (size_t r = 0; r < p.table.size(); ++r)
      for (size_t c = 0; c < p.table[r].size(); ++c) {
        QLabel *cell = r == 0 ? text(p.table[r][c], 11.5, muted(), QFont::Bold)
                              : text(p.table[r][c], 12, onSurface(), QFont::Normal, true);
        shown.cells.push_back(cell);
        grid->addWidget(cell, int(r), int(c));
      }
    box_->addWidget(tw);
  }
  divider();
  auto *mrow = new QHBoxLayout;
  shown.miller = text(p.miller, 12, muted());
  mrow->addWidget(shown.miller, 1);
  auto *btn = new QPushButton(q(p.millerOpen));
  btn->setObjectName("mmMillerOpen");
  btn->setFlat(true);
  connect(btn, &QPushButton::clicked, this, [this] {
    // The callback is optional; without it a press does nothing.
    if (openExample_) openExample_(sandbox_mos_modes::kMillerExample);
  });
  shown.millerOpen = btn;
  mrow->addWidget(btn);
  box_->addLayout(mrow);
  shown.modelNote = text(p.modelNote, 11, muted());
  box_->addWidget(shown.modelNote);
}

}  // namespace sandbox_analog_ui
