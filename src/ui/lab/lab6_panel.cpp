/*
 * Shows the side-panel section of a lab-6 stand as one vertical stack of widgets driven by a list
 * of entries from the model. A refresh fetches the entries, gives each a key for its shape,
 * rebuilds only where the keys differ, then runs one updater per entry to bring its widget up to
 * date. Entries, held flags, widgets and updaters are parallel lists, so an index must mean the
 * same entry in all of them. Edits go the other way: a control calls the panel's set path, which
 * finds the entry by its index and calls its handler. Key tiles turn mouse and keyboard input into
 * taps and long presses.
 */
#include "ui/lab/lab6_panel.h"

#include <QKeyEvent>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "lab/keypad.h"
#include "sandbox/texts/lab6_texts.h"
#include "ui/kit/controls.h"
#include "ui/kit/row_match.h"
#include "ui/kit/wrap_label.h"
#include "ui/lab/lab4_draw.h"
#include "ui/kit/label_style.h"
#include "ui/sandbox/stand_look.h"
#include "ui/theme/style.h"

namespace sandbox_lab4 {

namespace {

using sandbox_lab6::Entry;

// Everything a trace's picture depends on, sampled as its painter samples at the box's width;
// none for a trace with an overlay.
struct TraceLook {
  // The sampled levels are compared together with the colours and the size, so two equal looks
  // give the same picture. The accent is left out because a section keeps one accent for its whole
  // life.
  int64_t from, to;
  std::string label;
  bool dark;
  theme::Argb outline, text;
  int width, height;
  std::vector<char> levels;
  bool operator==(const TraceLook &) const = default;
};

// An empty result means that the trace cannot be compared by its levels: it has an analog overlay,
// no level function or no box. The trace updater in make() treats an empty look as changed and
// repaints.
std::optional<TraceLook> traceLook(const sandbox_lab6::Trace &t, const QWidget *box) {
  if (t.analog || !t.level || !box) return std::nullopt;
  const theme::Theme &th = theme::current();
  TraceLook k{t.from, t.to, t.label, th.dark(), th.scheme.outlineVariant, th.scheme.onSurfaceVariant,
              box->width(), box->height(), {}};
  // Both ends of the span are sampled, hence N + 1 levels: with N = 4 the index runs from 0 to 4.
  // N has to come from the same traceN() and traceTick() as the painter's, or a visible change
  // could fall between the samples compared here.
  const int N = traceN(box->width());
  k.levels.resize(size_t(N) + 1);
  for (int i = 0; i <= N; ++i) k.levels[size_t(i)] = t.level(traceTick(t.from, t.to, i, N)) ? 1 : 0;
  return k;
}

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
const theme::ColorScheme &scheme() { return theme::current().scheme; }
QColor argb(theme::Argb a) { return QColor::fromRgba(a); }

// Orange is a fixed colour in both themes, while the other roles follow the scheme or the
// section's accent. A role not listed here is drawn as plain text.
QColor roleColor(Role role, const QColor &acc) {
  switch (role) {
    case Role::accent: return acc;
    case Role::error: return argb(scheme().error);
    case Role::orange: return argb(0xFFE65100);
    case Role::muted: return argb(scheme().onSurfaceVariant);
    default: return argb(scheme().onSurface);
  }
}

QWidget *hline() {
  auto *f = new QFrame;
  f->setFrameShape(QFrame::HLine);
  f->setStyleSheet(QStringLiteral("color: %1; margin-top: 8px;").arg(argb(scheme().outlineVariant).name()));
  return f;
}

// The section: rebuilt when the entries' shape changes, else refreshed in place.
class Lab6Section : public Lab4Section {
 public:
  // The layout has to exist before refresh(), which fills it. Called from the constructor,
  // refresh() resolves to this class's own version, so the section is complete as soon as it is
  // built.
  Lab6Section(Lab4Panel &panel, QColor accent) : panel_(panel), accent_(accent) {
    setObjectName("lab6Section");
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(0);
    refresh();
  }

  // The order matters: holdPlaces() may insert an entry, so it runs before the keys are taken, and
  // the updaters run last, over new and kept widgets alike. Because of that last pass make() may
  // leave content to the updater, as the key grid does with the look of its tiles.
  void refresh() override {
    entries_ = sandbox_lab6::lab6Body(panel_.ctx());
    holdPlaces();
    std::vector<std::string> keys;
    for (const Entry &e : entries_) keys.push_back(keyOf(e));
    if (keys != keys_) rebuild(std::move(keys));
    for (size_t i = 0; i < updaters_.size() && i < entries_.size(); ++i) updaters_[i](entries_[i]);
  }

 private:
  // A line that comes and goes while the program runs (the buzzer's note) keeps its
  // place as an empty row of its height, so the rows under it stay where they are.
  void holdPlaces() {
    // One flag per entry, reset on each refresh, so a place held last time is released once the
    // real line is back.
    held_.assign(entries_.size(), false);
    const auto c = panel_.ctx();
    if (c.board.stand != sandbox::Stand::buzzer) return;
    const SandboxLab6L10n t(c.ru ? Lang::ru : Lang::en);
    auto isLine = [](const Entry &e, const std::string &label) {
      return !e.keys && !e.trace && e.row.kind == PanelKind::line && e.row.label == label;
    };
    // The place goes right after the sound line: with that line at index 2, after becomes 3 and
    // the empty row is inserted at 3, as is its flag in held_. Without a sound line it goes to the
    // end. If the note line is already there, nothing is inserted.
    size_t after = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (isLine(entries_[i], t.bzNote())) return;
      if (isLine(entries_[i], t.bzSound())) after = i + 1;
    }
    if (after > entries_.size()) return;
    Entry place;
    place.row.kind = PanelKind::line;
    place.row.label = t.bzNote();
    entries_.insert(entries_.begin() + std::ptrdiff_t(after), std::move(place));
    held_.insert(held_.begin() + std::ptrdiff_t(after), true);
    held_.resize(entries_.size(), false);
  }

  // What an entry's widgets are made from: an entry keeps its widgets while this stays.
  static std::string keyOf(const Entry &e) {
    // Only what the updaters cannot change belongs in the key. Values, the chosen chip and a
    // slider's position are left out, so a change in them refreshes the widget in place. A
    // slider's range and divisions are in it, because they are fixed when the slider is built. A
    // note leaves out its texts but adds one bar per choice, so three played notes end in "|||"
    // and a fourth makes a new widget.
    if (e.keys) return "k";
    if (e.trace) return "t";
    const Row &r = e.row;
    std::string s = std::to_string(int(r.kind)) + (r.slider ? "s" : "") + ":" +
                    (r.kind == PanelKind::note ? std::string() : r.label);
    if (r.slider)
      s += ":" + std::to_string(r.divisions) + ":" + std::to_string(r.min) + ":" + std::to_string(r.max);
    for (const std::string &c : r.choices) s += "|" + (r.kind == PanelKind::note ? std::string() : c);
    return s;
  }

  // An entry whose widgets find it by its place: its controls and a line that may be held.
  static bool byPlace(const Entry &e) {
    // Control rows capture their index for the edit callback, and lines capture it to look up
    // held_. The long exclusion list leaves the kinds that make() builds as a plain line.
    return !e.keys && !e.trace &&
           (e.row.kind == PanelKind::row || (e.row.kind != PanelKind::title && e.row.kind != PanelKind::muted &&
                                             e.row.kind != PanelKind::divider && e.row.kind != PanelKind::plot &&
                                             e.row.kind != PanelKind::note));
  }

  // The entries that keep their key keep their widgets, in order (those found by their place
  // only where they stay in it); the others are made anew.
  void rebuild(std::vector<std::string> keys) {
    // was[i] is the old index whose widget entry i takes over, or -1 for a new one. A control that
    // moved from place 3 to 4 is made anew, since its callback would still edit entry 3.
    std::vector<int> was = kit::matchRows(keys_, keys);
    // The key grid is made anew as ever: a kept grid would fade its keys to their new look.
    for (size_t i = 0; i < was.size(); ++i)
      if (was[i] >= 0 && ((size_t(was[i]) != i && byPlace(entries_[i])) || entries_[i].keys)) was[i] = -1;
    std::vector<QWidget *> widgets = kit::carried(was, widgets_);
    std::vector<std::function<void(const Entry &)>> updaters = kit::carried(was, updaters_);
    while (QLayoutItem *it = box_->takeAt(0)) delete it;
    // Deleting the layout items above does not delete their widgets, so the ones no longer wanted
    // are removed separately here. The kept ones are added to the emptied layout again in their
    // new order.
    kit::dropUnkept(was, widgets_);
    // From here to the end of the loop updaters_ is only a hand-over slot: make() pushes one
    // updater, which is moved into the local list at once. It must be empty before the call so
    // that nothing stale stays in it.
    updaters_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (was[i] < 0) {
        widgets[i] = make(i);
        updaters[i] = std::move(updaters_.back());
        updaters_.clear();
      }
      box_->addWidget(widgets[i]);
    }
    widgets_ = std::move(widgets);
    updaters_ = std::move(updaters);
    keys_ = std::move(keys);
  }

  // Builds the widget for entry i and pushes exactly one updater for it. rebuild() takes that
  // updater with back(), so a new branch must push one too, even an empty one as the divider does.
  QWidget *make(size_t i) {
    const Entry &e = entries_[i];
    const QColor acc = accent_;
    if (e.keys) return keyGrid();
    if (e.trace) {
      auto *holder = new QWidget;
      auto *v = new QVBoxLayout(holder);
      v->setContentsMargins(0, 0, 0, 0);
      QWidget *t = Lab6Panels::trace(*e.trace, acc);
      v->addWidget(t);
      auto *box = t->findChild<PaintBox *>();
      // A trace without an overlay that would come out the same is not repainted: stroking a
      // busy line is the dearest part of a refresh.
      auto shown = std::make_shared<std::optional<TraceLook>>(traceLook(*e.trace, box));
      // The updater runs on every refresh for as long as the trace is kept, so it must take
      // everything from n and nothing from the entry it was built with, which has been replaced by
      // then.
      updaters_.push_back([box, acc, shown](const Entry &n) {
        if (!box || !n.trace) return;
        std::optional<TraceLook> look = traceLook(*n.trace, box);
        // An empty look is not the same as anything here, not even another empty one, so traces
        // with an overlay are repainted on each refresh.
        const bool same = look && look == *shown;
        *shown = std::move(look);
        auto tr = std::make_shared<LogicTrace>(n.trace->level, n.trace->from, n.trace->to, acc, scheme(),
                                               theme::current().dark(), q(n.trace->label), n.trace->analog);
        auto fn = [tr](QPainter &p, QSizeF s) { tr->paint(p, s); };
        // Swapped in all the same: the old painter's level reads the bench it was made with,
        // which a restart frees.
        if (same)
          box->swapPainter(fn);
        else
          box->setPainter(fn);
      });
      return holder;
    }
    const Row &r = e.row;
    switch (r.kind) {
      case PanelKind::title: {
        QWidget *w = Lab4Panel::title(q(r.label));
        auto *l = w->findChild<QLabel *>();
        updaters_.push_back([l](const Entry &n) { l->setText(q(n.row.label)); });
        return w;
      }
      case PanelKind::muted: {
        QLabel *l = Lab4Panel::muted(q(r.label));
        // The text is set only when it differs, which spares the label a new layout on refreshes
        // that change nothing.
        updaters_.push_back([l](const Entry &n) {
          if (l->text() != q(n.row.label)) l->setText(q(n.row.label));
        });
        return l;
      }
      case PanelKind::divider: updaters_.push_back([](const Entry &) {}); return hline();
      case PanelKind::plot: {
        QWidget *w = panel_.plot(r.series, r.lo, r.hi);
        // The cast is unchecked, so the child named lab4Plot has to be a PaintBox. If there is no
        // such child, box is null and the updater does nothing.
        auto *box = static_cast<PaintBox *>(w->findChild<QWidget *>("lab4Plot"));
        updaters_.push_back([box](const Entry &n) {
          if (!box) return;
          auto shared = std::make_shared<TrendPainter>(n.row.series, scheme(), theme::current().dark(),
                                                       q(n.row.emptyText), n.row.lo, n.row.hi);
          box->setPainter([shared](QPainter &p, QSizeF s) { shared->paint(p, s); });
        });
        return w;
      }
      case PanelKind::note: {
        // The played notes: mono texts that wrap as a row.
        auto *l = new kit::WrapLabel;
        l->setWordWrap(true);
        l->setContentsMargins(0, 6, 0, 0);
        QFont mono(kMono);
        mono.setPixelSize(theme::scaled(11.5, theme::currentScale()));
        kit::setLabelStyle(l, mono, scheme().onSurface);
        auto fill = [l](const Entry &n) {
          QStringList parts;
          // Spaces inside one note become non-breaking, so a line can wrap only between notes, at
          // the two plain spaces put in by the join. The texts "a b" and "c d" can break after b
          // but not after a.
          for (const std::string &s : n.row.choices) parts << q(s).replace(' ', QChar(0xA0));
          const QString t = parts.join(QStringLiteral("  "));
          if (l->text() != t) l->setText(t);
        };
        fill(e);
        updaters_.push_back(fill);
        return l;
      }
      case PanelKind::row: {
        if (r.slider) {
          QWidget *w = Lab6Panels::slider(panel_, q(r.label), r.divisions, q(r.value), acc, r.at, r.min, r.max,
                                          [this, i](double v) {
                                            // The handler is looked up in entries_ when the edit
                                            // runs, not captured here, because each refresh
                                            // replaces the entries. The bounds check covers a list
                                            // that has become shorter in the meantime.
                                            panel_.set([this, i, v] {
                                              if (i < entries_.size() && entries_[i].row.slide) entries_[i].row.slide(v);
                                            });
                                          });
          auto *slider = w->findChild<kit::ValueSlider *>();
          auto *value = w->findChild<QLabel *>("lab6SliderValue");
          updaters_.push_back([slider, value](const Entry &n) {
            // While the user holds the handle the model's value is not written back, or the handle
            // would jump under the pointer. The signal blocker keeps a refresh from being taken
            // for an edit.
            if (slider && !slider->slider()->isSliderDown()) {
              const QSignalBlocker block(slider);
              slider->setValue(std::clamp(n.row.at, n.row.min, n.row.max));
            }
            if (value && value->text() != q(n.row.value)) value->setText(q(n.row.value));
          });
          return w;
        }
        QStringList items;
        for (const auto &c : r.choices) items << q(c);
        QWidget *c = Lab4Panel::chips(
            items, r.chosen,
            [this, i](int k) {
              panel_.set([this, i, k] {
                if (i < entries_.size() && entries_[i].row.choose) entries_[i].row.choose(k);
              });
            },
            acc);
        // Chips are matched to choices by their order among the children: with chosen = 2 the
        // third is checked and the others are cleared. An index outside the list leaves them all
        // unchecked.
        updaters_.push_back([c](const Entry &n) {
          const auto list = c->findChildren<kit::Chip *>();
          for (int k = 0; k < list.size(); ++k) list[k]->setChecked(k == n.row.chosen);
        });
        return Lab4Panel::row(q(r.label), c);
      }
      default: break;
    }
    QLabel *l = Lab4Panel::line(q(r.label), q(r.value), roleColor(r.role, acc), q(r.note));
    // A hidden widget normally gives up its space in the layout. Retaining the size is what lets a
    // held line go blank without moving the rows below it.
    QSizePolicy keep = l->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    l->setSizePolicy(keep);
    updaters_.push_back([this, l, acc, i](const Entry &n) {
      // A held line keeps its last text and is only hidden, so it also keeps that text's height.
      // The flag is read at each refresh because the same widget serves both the held place and
      // the real line.
      const bool held = i < held_.size() && held_[i];
      if (!held) Lab4Panel::setLine(l, q(n.row.label), q(n.row.value), roleColor(n.row.role, acc), q(n.row.note));
      l->setVisible(!held);
    });
    return l;
  }

  // Keys run row by row, so k = 6 sits in row 1, column 2, and the same k picks the label, the
  // contact and the tile state. The tiles get their first look from the updater, not here.
  QWidget *keyGrid() {
    auto *w = new QWidget;
    w->setObjectName("lab6Keys");
    auto *g = new QGridLayout(w);
    g->setContentsMargins(0, 8, 0, 4);
    g->setSpacing(8);
    std::vector<KeyTile *> tiles;
    for (int k = 0; k < 16; ++k) {
      auto *t = new KeyTile(QString(QChar(sandbox::KeypadBench::kLabels[k])), accent_, [this, k](bool longPress) {
        panel_.set([this, k, longPress] {
          // The bench is looked up at the moment of the press, since the board may hold another
          // device by then; if it is not a keypad, the press is dropped.
          auto *d = dynamic_cast<sandbox::KeypadBench *>(panel_.ctx().board.ext.get());
          if (!d) return;
          if (longPress) d->toggle(k);
          else d->tap(k);
        });
      });
      t->setObjectName(QStringLiteral("lab6Key%1").arg(k));
      g->addWidget(t, k / 4, k % 4, Qt::AlignCenter);
      tiles.push_back(t);
    }
    updaters_.push_back([tiles](const Entry &n) {
      if (!n.keys) return;
      for (size_t k = 0; k < tiles.size(); ++k) tiles[k]->show((*n.keys)[k], theme::current().dark());
    });
    return w;
  }

  Lab4Panel &panel_;
  QColor accent_;
  QVBoxLayout *box_ = nullptr;
  std::vector<Entry> entries_;
  std::vector<bool> held_;
  std::vector<std::string> keys_;
  std::vector<QWidget *> widgets_;
  std::vector<std::function<void(const Entry &)>> updaters_;
};

// Runs during static initialisation, before the panel is used. The lambda returns a value only so
// that it can initialise a constant.
const bool kRegistered = [] {
  sandbox_lab6::registerLab6Panels();
  Lab4Panel::registerSection({sandbox::Stand::keypad, sandbox::Stand::dht22, sandbox::Stand::mpu6050,
                              sandbox::Stand::buzzer},
                             [](Lab4Panel &p, const QColor &acc) { return Lab6Panels::lab6Body(p, acc); });
  return true;
}();

}  // namespace

// ---------------- key tile ----------------

KeyTile::KeyTile(QString label, QColor accent, std::function<void(bool)> press, QWidget *parent)
    : QWidget(parent), label_(std::move(label)), accent_(accent), press_(std::move(press)) {
  setFixedSize(52, 40);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(label_);
  setFocusPolicy(Qt::TabFocus);
  hold_.setSingleShot(true);
  hold_.setInterval(kLongPressMs);
  // The long press is reported when the timer fires, with the button still down. The timer is then
  // inactive, which is how the release handler knows not to add a tap.
  connect(&hold_, &QTimer::timeout, this, [this] {
    held_ = true;
    if (press_) press_(true);
  });
  anim_.setStartValue(0.0);
  anim_.setEndValue(1.0);
  anim_.setDuration(kAnimMs);
  // Every drawn value is mixed by the same fraction, so fill and border arrive together: a border
  // going from 1 to 2.4 is 1.7 wide at u = 0.5.
  connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    const double u = v.toDouble();
    auto mix = [u](const QColor &a, const QColor &b) {
      return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * u), float(a.greenF() + (b.greenF() - a.greenF()) * u),
                              float(a.blueF() + (b.blueF() - a.blueF()) * u),
                              float(a.alphaF() + (b.alphaF() - a.alphaF()) * u));
    };
    fill_ = mix(fromFill_, toFill_);
    border_ = mix(fromBorder_, toBorder_);
    width_ = fromWidth_ + (toWidth_ - fromWidth_) * u;
    update();
  });
}

// This hides QWidget::show() for calls made through a KeyTile. A ghost outranks a latched key in
// the choice of border, and the first call sets the look at once, with no easing from default
// colours.
void KeyTile::show(const sandbox_lab6::Tile &t, bool dark) {
  const auto &cs = scheme();
  QColor f = t.pressed ? accent_ : argb(cs.surfaceContainerHigh);
  if (t.pressed) f.setAlphaF(0.85f);
  QColor b = argb(cs.outlineVariant);
  double w = 1;
  if (t.ghost) {
    b = argb(cs.error);
    w = 2.4;
  } else if (t.latched) {
    b = accent_;
    w = 2.4;
  }
  text_ = t.pressed ? (dark ? QColor(Qt::black) : QColor(Qt::white)) : argb(cs.onSurface);
  if (!shown_) {
    shown_ = true;
    fill_ = toFill_ = f;
    border_ = toBorder_ = b;
    width_ = toWidth_ = w;
    update();
    return;
  }
  // The new look is compared with the target, not with what is drawn now, so refreshes during an
  // ease do not restart it. The text colour is not eased, so a plain update() is still needed when
  // nothing else changed.
  if (f != toFill_ || b != toBorder_ || w != toWidth_) animateTo(f, b, w);
  else update();
}

// The ease starts from what is drawn at this moment, so a change halfway through does not jump.
// stop() comes first because start() does nothing on a running animation.
void KeyTile::animateTo(QColor fill, QColor border, double width) {
  anim_.stop();
  fromFill_ = fill_;
  fromBorder_ = border_;
  fromWidth_ = width_;
  toFill_ = fill;
  toBorder_ = border;
  toWidth_ = width;
  anim_.start();
}

void KeyTile::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The pen is centred on the outline, so the rectangle is inset by half its width; a 2.4 border
  // needs 1.2 on each side to avoid being clipped.
  const QRectF r = QRectF(rect()).adjusted(width_ / 2, width_ / 2, -width_ / 2, -width_ / 2);
  p.setPen(QPen(border_, width_));
  p.setBrush(fill_);
  p.drawRoundedRect(r, 8, 8);
  p.setPen(text_);
  p.setFont(Draw::font(17, std::nullopt, 700));
  p.drawText(rect(), Qt::AlignCenter, label_);
}

void KeyTile::mousePressEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) return;
  held_ = false;
  hold_.start();
}

void KeyTile::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) return;
  // A release after the long press has fired is not a tap.
  if (hold_.isActive()) {
    hold_.stop();
    // Letting go outside the tile cancels the tap. This applies to taps only, as a long press has
    // been reported before the release.
    if (press_ && rect().contains(e->position().toPoint())) press_(false);
  }
  held_ = false;
}

void KeyTile::keyPressEvent(QKeyEvent *e) {
  const bool act = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  // The keypad modifier is masked out so that Enter on the numeric pad counts as a plain Enter.
  // Other modifiers besides Shift, and auto-repeats of a held key, go to the base class.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if (!act || (mods != Qt::NoModifier && mods != Qt::ShiftModifier) || e->isAutoRepeat()) {
    QWidget::keyPressEvent(e);
    return;
  }
  if (press_) press_(mods == Qt::ShiftModifier);
}

// ---------------- builders ----------------

Lab4Section *Lab6Panels::lab6Body(Lab4Panel &panel, const QColor &accent) { return new Lab6Section(panel, accent); }

QWidget *Lab6Panels::slider(Lab4Panel &, const QString &label, int divisions, const QString &value, const QColor &accent,
                            double at, double min, double max, std::function<void(double)> onChange) {
  auto *ctl = new QWidget;
  auto *h = new QHBoxLayout(ctl);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  auto *s = new kit::ValueSlider(min, max, divisions);
  s->setObjectName("lab6Slider");
  // The starting value is clamped into the range and set before the signal is connected, so
  // building the row does not call onChange.
  s->setValue(std::clamp(at, min, max));
  s->slider()->setStyleSheet(
      QStringLiteral("QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }\n"
                     "QSlider::handle:horizontal { background: %1; width: 18px; height: 18px; margin: -7px 0; "
                     "border-radius: 9px; }\n"
                     "QSlider::groove:horizontal { height: 4px; background: %2; border-radius: 2px; }")
          .arg(accent.name(), argb(scheme().secondaryContainer).name()));
  s->label()->hide();
  h->addWidget(s, 1);
  QObject::connect(s, &kit::ValueSlider::valueChanged, s, [onChange](double v) {
    if (onChange) onChange(v);
  });
  auto *l = new QLabel(value);
  QFont mono(kMono);
  mono.setPixelSize(theme::scaled(12.5, theme::currentScale()));
  kit::setLabelStyle(l, mono, scheme().onSurface);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setFixedWidth(theme::scaled(70, theme::currentScale()));
  // The section's updater finds the value label by this name, so the two have to change together.
  l->setObjectName("lab6SliderValue");
  h->addWidget(l);
  return Lab4Panel::row(label, ctl);
}

// The painter is shared with the box's closure, which keeps it alive after this function returns.
// The section looks the PaintBox up among the holder's children to swap the painter later.
QWidget *Lab6Panels::trace(const sandbox_lab6::Trace &t, const QColor &color) {
  auto *holder = new QWidget;
  auto *v = new QVBoxLayout(holder);
  v->setContentsMargins(0, 6, 0, 0);
  auto tr = std::make_shared<LogicTrace>(t.level, t.from, t.to, color, scheme(), theme::current().dark(), q(t.label),
                                         t.analog);
  auto *box = new PaintBox([tr](QPainter &p, QSizeF s) { tr->paint(p, s); });
  box->setObjectName("lab6Trace");
  box->setFixedHeight(96);
  v->addWidget(box);
  return holder;
}

}  // namespace sandbox_lab4
