/*
 * Builds the oscilloscope's settings as a vertical stack of groups and keeps their widgets in step
 * with the Scope they edit. Each group method makes its widgets once, then adds a refresher that
 * copies the Scope's values back into them. A user's pick goes through set(), which edits the
 * Scope, runs the refreshers and tells the owner; picking Single takes its own path. The widgets
 * hold no settings of their own, so the Scope may also be changed elsewhere and shown by
 * refresh(). The groups also record widgets in named_, which the lookups at the end search by
 * label and channel.
 */
#include "ui/sandbox/scope_controls.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/numtext.h"
#include "board/board.h"
#include "board/bench.h"
#include "board/scope.h"
#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/texts/scope_texts.h"
#include "sandbox/texts/lab3_texts.h"
#include "ui/kit/controls.h"
#include "ui/sandbox/scope_kit.h"
#include "ui/sandbox/scope_screen.h"
#include "ui/theme/style.h"

namespace ui::sb {

using sandbox::Scope;

namespace {

QString si(double v, const char *unit) { return qstr(sandbox::formatSi(unit, v)); }
// Rounds to 0.01 so that repeated 0.1 V steps leave no binary residue: 0.2 + 0.1 gives
// 0.30000000000000004, which comes back as 0.3.
double hundredths(double v) { return std::round(v * 100) / 100; }

// Gives a knob its step callback, or an empty function at the end of the range, so the limit is
// held by there being nothing to call. The refreshers decide this anew on every refresh.
template <class F>
std::function<void()> when(bool enabled, F f) {
  return enabled ? std::function<void()>(std::move(f)) : std::function<void()>();
}

QPushButton *textButton(const QString &text, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setProperty("kit", "text");
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QComboBox *monoCombo(theme::Argb color, QWidget *parent) {
  auto *c = new QComboBox(parent);
  QFont f = theme::monoFont(12.5, theme::currentScale());
  f.setBold(true);
  c->setFont(f);
  // The application's sheet sets every widget's font: the box and its list keep theirs here.
  c->setStyleSheet(QStringLiteral("QComboBox { %2color: %1; } QComboBox QAbstractItemView { %2}")
                       .arg(theme::cssColor(color), scopeFontCss(f)));
  c->setCursor(Qt::PointingHandCursor);
  return c;
}

// For use by the refreshers: setChecked() does not emit clicked, the signal the handlers here
// listen to, so showing a state never leads back into set().
void check(QAbstractButton *b, bool on) {
  if (b->isChecked() != on) b->setChecked(on);
}

}  // namespace

// build() must come before refresh(), since it fills refreshers_; the widgets get their first
// values only from that refresh.
ScopeControls::ScopeControls(Scope &scope, sandbox::Board &board, Lang lang, std::function<void()> onChanged,
                             QWidget *parent)
    : QWidget(parent), scope_(scope), board_(board), lang_(lang), onChanged_(std::move(onChanged)) {
  build();
  refresh();
}

// The one path for ordinary edits, and its order matters: the Scope is edited and notified first,
// so the refreshers read final values, and the owner is called last, when Scope and widgets
// already agree. An empty onChanged_ is allowed.
void ScopeControls::set(const std::function<void()> &change) {
  change();
  scope_.changed();
  refresh();
  if (onChanged_) onChanged_();
}

// Rereads everything from the Scope, in the order the groups were built. It does not call
// scope_.changed() or onChanged_, so it fits changes that were made outside this widget.
void ScopeControls::refresh() {
  refreshing_ = true;
  for (const auto &r : refreshers_) r();
  refreshing_ = false;
}

// The layout has to exist before the group calls, because each of them adds its group through
// layout(). The order of the calls is the order from top to bottom.
void ScopeControls::build() {
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  channelGroup(0);
  channelGroup(1);
  horizontalGroup();
  triggerGroup();
  acquireGroup();
  displayGroup();
  decodeGroups();
}

// The board's own probes come first, if it has nodes, then the general choices. The item data
// carries the probe id, which the handlers and the refresher use in place of the label. An id
// present in both lists would show twice, and findData() would select the first.
void ScopeControls::fillProbes(int ch) {
  QComboBox *box = probe_[ch];
  box->clear();
  std::vector<int> ids;
  if (board_.nodes)
    for (int id : board_.nodes->probes()) ids.push_back(id);
  for (int id : sandbox::probeChoices()) ids.push_back(id);
  for (int id : ids) box->addItem(qstr(scopeProbeLabel(&board_, id)), id);
}

// ch counts from 0, while the title counts from 1. Both channels have knobs with the same labels,
// so those are recorded with ch to tell them apart; the group itself is recorded with −1 because
// its title is already unique.
void ScopeControls::channelGroup(int ch) {
  const bool dark = theme::current().dark();
  const theme::Argb text = chTextColor(ch, dark);
  auto *g = new Group(QStringLiteral("CH%1").arg(ch + 1), kScopeCh[ch], true, this);
  layout()->addWidget(g);
  named_.push_back({g, g->title(), -1});
  // The handlers and the refresher keep this pointer, so the channel must stay at the same address
  // for as long as the widget lives.
  sandbox::ScopeChannel *c = &scope_.channels[static_cast<size_t>(ch)];
  connect(g->trailing(), &QAbstractButton::clicked, this, [this, c](bool on) { set([c, on] { c->on = on; }); });

  probe_[ch] = monoCombo(text, g);
  probe_[ch]->setToolTip(qstr(SandboxL10n(lang_).s("Щуп", "Probe")));
  fillProbes(ch);
  g->add(probe_[ch]);
  // activated fires only on the user's choice, not on setCurrentIndex(), so the refresher can
  // select an item without causing another change.
  connect(probe_[ch], &QComboBox::activated, this, [this, ch, c](int i) {
    const int id = probe_[ch]->itemData(i).toInt();
    set([c, id] { c->probe = id; });
  });

  auto *vdiv = new Knob(QStringLiteral("V/div"), g);
  g->add(vdiv);
  named_.push_back({vdiv, QStringLiteral("V/div"), ch});
  auto *offset = new Knob(QStringLiteral("Offset"), g);
  g->add(offset);
  named_.push_back({offset, QStringLiteral("Offset"), ch});
  auto *coupling = new Seg(g);
  coupling->setOptions({"DC", "AC"});
  coupling->onPicked = [this, c](int i) { set([c, i] { c->ac = i == 1; }); };
  g->add(coupling);
  // A Seg is found by the label recorded here, not by asking the widget, so this text must match
  // what callers pass to seg().
  named_.push_back({coupling, QStringLiteral("DC"), ch});
  auto *bw = new kit::Chip(QStringLiteral("BW Limit"), kit::Chip::Kind::filter, g);
  g->add(bw);
  named_.push_back({bw, QStringLiteral("BW Limit"), ch});
  // Flips the Scope's own flag and ignores the state the click reports; the refresher then sets
  // the chip to match the flag.
  connect(bw, &QAbstractButton::clicked, this, [this, c] { set([c] { c->bw = !c->bw; }); });

  // Captures by value, since the refresher outlives this call: the widget pointers, ch and the
  // text colour are copied, and a reference to a local would dangle.
  refreshers_.push_back([=, this] {
    check(g->trailing(), c->on);
    int at = probe_[ch]->findData(c->probe);
    if (at < 0) {
      // A probe set elsewhere that the list does not offer still shows.
      probe_[ch]->addItem(qstr(scopeProbeLabel(&board_, c->probe)), c->probe);
      at = probe_[ch]->count() - 1;
    }
    if (probe_[ch]->currentIndex() != at) probe_[ch]->setCurrentIndex(at);
    // vdiv is an index, not a voltage, and the steps keep it within 0 to 9: at 8 the upward step
    // still exists and leads to 9, where it becomes empty.
    vdiv->set(QStringLiteral("V/div"), si(c->voltsPerDiv(), "V"), when(c->vdiv >= 1, [this, c] { set([c] { c->vdiv -= 1; }); }),
              when(c->vdiv <= 8, [this, c] { set([c] { c->vdiv += 1; }); }), text);
    // Fifth-of-a-division steps can leave a residue like -1e-17, which must not read "-0.00V".
    std::string o = base::fixedReadout(c->offset, 2);
    // Adds the plus sign by hand, so zero reads "+0.00V". A step is a fifth of a division at the
    // scale in force when it is clicked: 0.2 V at 1 V/div.
    offset->set(QStringLiteral("Offset"), (o[0] != '-' ? QStringLiteral("+") : QString()) + qstr(o) + "V",
                [this, c] { set([c] { c->offset -= 0.2 * c->voltsPerDiv(); }); },
                [this, c] { set([c] { c->offset += 0.2 * c->voltsPerDiv(); }); });
    coupling->setSelected(c->ac ? 1 : 0);
    check(bw, c->bw);
  });
}

void ScopeControls::horizontalGroup() {
  SandboxScopeExtL10n ext(lang_);
  auto *g = new Group(QStringLiteral("Horizontal"), std::nullopt, false, this);
  layout()->addWidget(g);
  named_.push_back({g, g->title(), -1});
  auto *tdiv = new Knob(QStringLiteral("Time/div"), g);
  g->add(tdiv);
  named_.push_back({tdiv, QStringLiteral("Time/div"), -1});
  auto *pos = new Knob(QStringLiteral("Position"), g);
  g->add(pos);
  named_.push_back({pos, QStringLiteral("Position"), -1});
  auto *zero = textButton(QStringLiteral("Position → 0"), g);
  g->add(zero);
  named_.push_back({zero, zero->text(), -1});
  connect(zero, &QPushButton::clicked, this, [this] { set([this] { scope_.position = 0; }); });
  auto *roll = new kit::Chip(QStringLiteral("Auto Roll"), kit::Chip::Kind::filter, g);
  roll->setToolTip(qstr(ext.sbRollTip()));
  g->add(roll);
  named_.push_back({roll, QStringLiteral("Auto Roll"), -1});
  connect(roll, &QAbstractButton::clicked, this, [this] { set([this] { scope_.autoRoll = !scope_.autoRoll; }); });
  refreshers_.push_back([=, this] {
    // Indexes the table with no check, so tdiv must already be valid when a refresh runs. The
    // steps below keep it within 0 to 24.
    const double spd = sandbox::kScopeTimeBase[static_cast<size_t>(scope_.tdiv)];
    tdiv->set(QStringLiteral("Time/div"), si(spd, "s"), when(scope_.tdiv >= 1, [this] { set([this] { scope_.tdiv -= 1; }); }),
              when(scope_.tdiv <= 23, [this] { set([this] { scope_.tdiv += 1; }); }));
    // Moves by one whole division: at 1 ms/div, from 0 to 1 ms. spd is a copy taken at this
    // refresh, so a tdiv changed elsewhere needs a refresh() before these steps follow it.
    pos->set(QStringLiteral("Position"), si(scope_.position, "s"),
             [this, spd] { set([this, spd] { scope_.position -= spd; }); },
             [this, spd] { set([this, spd] { scope_.position += spd; }); });
    // The button assigns exactly 0, so this exact comparison hides it right after the click.
    zero->setVisible(scope_.position != 0);
    check(roll, scope_.autoRoll);
  });
}

void ScopeControls::triggerGroup() {
  SandboxScopeExtL10n ext(lang_);
  const theme::Argb orange = kScopeTrig;
  auto *g = new Group(QStringLiteral("Trigger"), orange, false, this);
  layout()->addWidget(g);
  named_.push_back({g, g->title(), -1});
  using sandbox::PulseCond;
  using sandbox::TrigMode;
  using sandbox::TrigType;
  // Each array must keep the order of its Seg's options, as the picked index is used directly to
  // read it. Being static, the arrays outlive this call and the handlers need not capture them.
  static constexpr TrigType types[] = {TrigType::edge, TrigType::pulse, TrigType::timeout, TrigType::runt};
  static constexpr PulseCond conds[] = {PulseCond::greater, PulseCond::less, PulseCond::equal};
  static constexpr TrigMode modes[] = {TrigMode::auto_, TrigMode::normal, TrigMode::single};

  auto *type = new Seg(g);
  type->setOptions({"Edge", "Pulse", "Timeout", "Runt"});
  type->setAccent(orange);
  type->setToolTip(qstr(ext.sbTrigTypeTip()));
  type->onPicked = [this](int i) { set([this, i] { scope_.trigType = types[i]; }); };
  g->add(type);
  named_.push_back({type, QStringLiteral("Edge"), -1});

  auto *source = new Seg(g);
  source->setOptions({"CH1", "CH2"});
  source->onPicked = [this](int i) { set([this, i] { scope_.trigSource = i; }); };
  g->add(source);
  named_.push_back({source, QStringLiteral("CH1"), -1});

  auto *slope = new Seg(g);
  slope->setOptions({"Rising ↑", "Falling ↓"});
  slope->onPicked = [this](int i) { set([this, i] { scope_.rising = i == 0; }); };
  g->add(slope);
  // Recorded under a fixed name because the refresher swaps this Seg's options, so its first label
  // is not constant.
  named_.push_back({slope, QStringLiteral("slope"), -1});

  auto *cond = new Seg(g);
  cond->setOptions({">", "<", "= ±5%"});
  cond->onPicked = [this](int i) { set([this, i] { scope_.pulseCond = conds[i]; }); };
  g->add(cond);
  named_.push_back({cond, QStringLiteral(">"), -1});

  auto *width = new Knob(QStringLiteral("Width"), g);
  g->add(width);
  named_.push_back({width, QStringLiteral("Width"), -1});
  auto *timeout = new Knob(QStringLiteral("Timeout"), g);
  g->add(timeout);
  named_.push_back({timeout, QStringLiteral("Timeout"), -1});
  auto *level = new Knob(QStringLiteral("Level"), g);
  g->add(level);
  named_.push_back({level, QStringLiteral("Level"), -1});
  auto *levelHigh = new Knob(QStringLiteral("Level High"), g);
  g->add(levelHigh);
  named_.push_back({levelHigh, QStringLiteral("Level High"), -1});

  auto *mode = new Seg(g);
  mode->setOptions({"Auto", "Normal", "Single"});
  mode->onPicked = [this](int i) {
    // Repeats the end of set(), refresh and then callback, but leaves out scope_.changed().
    if (modes[i] == TrigMode::single) {
      // Single arms the scope itself; it must not go through set().
      scope_.single(board_.time);
      refresh();
      if (onChanged_) onChanged_();
      return;
    }
    set([this, i] {
      // Picking Auto or Normal also restarts a stopped scope. The test matters: a scope that is
      // already running must not be passed to runStop().
      scope_.mode = modes[i];
      if (!scope_.running) scope_.runStop(board_.time);
    });
  };
  g->add(mode);
  named_.push_back({mode, QStringLiteral("Auto"), -1});

  refreshers_.push_back([=, this] {
    const TrigType tt = scope_.trigType;
    for (int i = 0; i < 4; ++i)
      if (types[i] == tt) type->setSelected(i);
    source->setSelected(scope_.trigSource == 0 ? 0 : 1);
    // Pulse and runt choose a polarity, while edge and timeout choose a slope. Both are kept in
    // the same rising flag, so switching the type keeps the choice and changes only the words.
    const bool pulseLike = tt == TrigType::pulse || tt == TrigType::runt;
    slope->setOptions(pulseLike ? QStringList{"Positive ⊓", "Negative ⊔"} : QStringList{"Rising ↑", "Falling ↓"});
    slope->setSelected(scope_.rising ? 0 : 1);
    cond->setVisible(tt == TrigType::pulse);
    for (int i = 0; i < 3; ++i)
      if (conds[i] == scope_.pulseCond) cond->setSelected(i);
    // Hidden settings are still updated, so they are current as soon as their trigger type is
    // picked.
    width->setVisible(tt == TrigType::pulse);
    const double w = scope_.pulseWidth;
    // The limits test the present width in seconds: no step down at 20 ns or below, none up at 1 s
    // or above. The callbacks read the width again when clicked. The timeout works alike, with 1
    // µs as its lower limit.
    width->set(QStringLiteral("Width"), si(w, "s"),
               when(w > 2e-8, [this] { set([this] { scope_.pulseWidth = step125(false, scope_.pulseWidth); }); }),
               when(w < 1, [this] { set([this] { scope_.pulseWidth = step125(true, scope_.pulseWidth); }); }), orange);
    timeout->setVisible(tt == TrigType::timeout);
    const double to = scope_.timeout;
    timeout->set(QStringLiteral("Timeout"), si(to, "s"),
                 when(to > 1e-6, [this] { set([this] { scope_.timeout = step125(false, scope_.timeout); }); }),
                 when(to < 1, [this] { set([this] { scope_.timeout = step125(true, scope_.timeout); }); }), orange);
    // For a runt trigger this knob is the lower of two thresholds and is relabelled, so knob()
    // then has to be asked for "Level Low".
    level->set(tt == TrigType::runt ? QStringLiteral("Level Low") : QStringLiteral("Level"), si(scope_.level, "V"),
               [this] { set([this] { scope_.level = hundredths(scope_.level - 0.1); }); },
               [this] { set([this] { scope_.level = hundredths(scope_.level + 0.1); }); }, orange);
    levelHigh->setVisible(tt == TrigType::runt);
    levelHigh->set(QStringLiteral("Level High"), si(scope_.runtLevel, "V"),
                   [this] { set([this] { scope_.runtLevel = hundredths(scope_.runtLevel - 0.1); }); },
                   [this] { set([this] { scope_.runtLevel = hundredths(scope_.runtLevel + 0.1); }); }, orange);
    for (int i = 0; i < 3; ++i)
      if (modes[i] == scope_.mode) mode->setSelected(i);
  });
}

void ScopeControls::acquireGroup() {
  SandboxL10n t(lang_);
  auto *g = new Group(QStringLiteral("Acquire"), std::nullopt, false, this);
  layout()->addWidget(g);
  named_.push_back({g, g->title(), -1});
  using sandbox::Acquire;
  // Same order as the options below, because the picked index selects from it.
  static constexpr Acquire acq[] = {Acquire::normal, Acquire::peak, Acquire::average};
  auto *mode = new Seg(g);
  mode->setOptions({"Normal", "Peak", "Average"});
  mode->onPicked = [this](int i) { set([this, i] { scope_.acqMode = acq[i]; }); };
  g->add(mode);
  named_.push_back({mode, QStringLiteral("Normal"), -1});
  auto *cursor = new kit::Chip(QStringLiteral("Cursor"), kit::Chip::Kind::filter, g);
  cursor->setToolTip(qstr(t.sbCursorTip()));
  g->add(cursor);
  named_.push_back({cursor, QStringLiteral("Cursor"), -1});
  connect(cursor, &QAbstractButton::clicked, this, [this] { set([this] { scope_.cursors = !scope_.cursors; }); });
  refreshers_.push_back([=, this] {
    for (int i = 0; i < 3; ++i)
      if (acq[i] == scope_.acqMode) mode->setSelected(i);
    check(cursor, scope_.cursors);
  });
}

void ScopeControls::displayGroup() {
  SandboxScopeExtL10n ext(lang_);
  auto *g = new Group(QStringLiteral("Display"), std::nullopt, false, this);
  layout()->addWidget(g);
  named_.push_back({g, g->title(), -1});
  using sandbox::Persist;
  static constexpr Persist ps[] = {Persist::off, Persist::oneSec, Persist::infinite};
  auto *persist = new Seg(g);
  persist->setOptions({"Persist Off", "1 s", "Infinite"});
  persist->setToolTip(qstr(ext.sbPersistTip()));
  persist->onPicked = [this](int i) { set([this, i] { scope_.persist = ps[i]; }); };
  g->add(persist);
  named_.push_back({persist, QStringLiteral("Persist Off"), -1});
  auto *clear = textButton(QStringLiteral("Clear"), g);
  g->add(clear);
  named_.push_back({clear, QStringLiteral("Clear"), -1});
  // A change that does nothing: set() alone forgets the persistence and the averages.
  connect(clear, &QPushButton::clicked, this, [this] { set([] {}); });
  refreshers_.push_back([=, this] {
    for (int i = 0; i < 3; ++i)
      if (ps[i] == scope_.persist) persist->setSelected(i);
    // With persistence off the button is hidden, and button() then does not find it either.
    clear->setVisible(scope_.persist != Persist::off);
  });
}

void ScopeControls::decodeGroups() {
  SandboxScopeExtL10n ext(lang_);
  SandboxL10n t(lang_);
  // Decided once, when the widget is built: a board that gains or loses I²C needs a new
  // ScopeControls for this group to appear or go.
  if (board_.periph(sandbox::Periph::i2c)) {
    auto *g = new Group(QStringLiteral("Decode I²C"), std::nullopt, true, this);
    layout()->addWidget(g);
    named_.push_back({g, g->title(), -1});
    g->addNote(qstr(SandboxLab3L10n(lang_).i2DecodeTip()));
    connect(g->trailing(), &QAbstractButton::clicked, this,
            [this](bool on) { set([this, on] { scope_.i2cDecode = on; }); });
    refreshers_.push_back([this, g] { check(g->trailing(), scope_.i2cDecode); });
  }

  auto *g = new Group(QStringLiteral("Decode UART"), std::nullopt, true, this);
  layout()->addWidget(g);
  named_.push_back({g, g->title(), -1});
  g->addNote(qstr(ext.sbDecodeTip()));
  connect(g->trailing(), &QAbstractButton::clicked, this,
          [this](bool on) { set([this, on] { scope_.uartDecode = on; }); });
  auto *source = new Seg(g);
  source->setOptions({"CH1", "CH2"});
  source->onPicked = [this](int i) { set([this, i] { scope_.uartSource = i; }); };
  g->add(source);
  // The prefix keeps this Seg apart from the trigger's source, which is recorded as "CH1" with the
  // same channel −1 and would be found first.
  named_.push_back({source, QStringLiteral("uart CH1"), -1});
  baud_ = monoCombo(theme::current().scheme.onSurface, g);
  for (int b : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) baud_->addItem(QString::number(b), b);
  g->add(baud_);
  connect(baud_, &QComboBox::activated, this, [this](int i) {
    const int b = baud_->itemData(i).toInt();
    set([this, b] { scope_.baud = b; });
  });
  auto *order = new Seg(g);
  order->setOptions({"LSB first", "MSB first"});
  order->onPicked = [this](int i) { set([this, i] { scope_.msbFirst = i == 1; }); };
  g->add(order);
  named_.push_back({order, QStringLiteral("LSB first"), -1});
  auto *ascii = new Seg(g);
  ascii->setOptions({"ASCII", "Hex"});
  ascii->onPicked = [this](int i) { set([this, i] { scope_.ascii = i == 0; }); };
  g->add(ascii);
  named_.push_back({ascii, QStringLiteral("ASCII"), -1});
  refreshers_.push_back([=, this] {
    check(g->trailing(), scope_.uartDecode);
    const bool on = scope_.uartDecode;
    // The decoder's settings show only while it is on; their values in the Scope are kept when it
    // is switched off.
    for (QWidget *w : {static_cast<QWidget *>(source), static_cast<QWidget *>(baud_), static_cast<QWidget *>(order),
                       static_cast<QWidget *>(ascii)})
      w->setVisible(on);
    source->setSelected(scope_.uartSource == 0 ? 0 : 1);
    int at = baud_->findData(scope_.baud);
    // A rate set elsewhere that is not in the list is appended: 14400 would become the ninth item,
    // at index 8, and stay selectable afterwards.
    if (at < 0) {
      baud_->addItem(QString::number(scope_.baud), scope_.baud);
      at = baud_->count() - 1;
    }
    if (baud_->currentIndex() != at) baud_->setCurrentIndex(at);
    order->setSelected(scope_.msbFirst ? 1 : 0);
    ascii->setSelected(scope_.ascii ? 0 : 1);
  });
}

// Compares the knob's own label, which can change with the trigger type, rather than the recorded
// one. isHidden() is true only for a widget that is itself hidden, so the lookup also works before
// the window is shown. Returns null if nothing matches; channel is −1 for knobs outside the
// channel groups.
Knob *ScopeControls::knob(const QString &label, int channel) const {
  for (const Named &n : named_)
    if (auto *k = dynamic_cast<Knob *>(n.w); k && n.channel == channel && !k->isHidden() && k->label() == label)
      return k;
  return nullptr;
}

// Uses the recorded label, so the slope is found as "slope" and the decoder's source as "uart
// CH1". Hidden ones are skipped, as in knob().
Seg *ScopeControls::seg(const QString &firstLabel, int channel) const {
  for (const Named &n : named_)
    if (auto *s = dynamic_cast<Seg *>(n.w); s && n.channel == channel && !s->isHidden() && n.label == firstLabel)
      return s;
  return nullptr;
}

// Matches the title alone and does not test for hidden groups. Null means no such group was built,
// as with "Decode I²C" on a board without that peripheral.
Group *ScopeControls::group(const QString &title) const {
  for (const Named &n : named_)
    if (auto *g = dynamic_cast<Group *>(n.w); g && g->title() == title) return g;
  return nullptr;
}

QPushButton *ScopeControls::button(const QString &text) const {
  for (const Named &n : named_)
    if (auto *b = dynamic_cast<QPushButton *>(n.w); b && !b->isHidden() && n.label == text) return b;
  return nullptr;
}

}  // namespace ui::sb
