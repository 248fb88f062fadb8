/*
 * Turns a list of view-model items into live widgets for the side panel and keeps them in step
 * with the simulated board. Each refresh fetches the items anew and condenses their structure into
 * a string: a changed structure throws the widgets away and builds new ones, an unchanged one runs
 * a small updater stored per row. User actions travel the other way through the panel's set, where
 * they look up the row's action by index or call the remote's bench. Widgets made by the helper
 * functions are found again by object name, so names and lookups must agree. A constant
 * initialised at load time registers the section for four stands.
 */
#include "ui/lab/lab7_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <memory>

#include "board/board.h"
#include "lab/ir_nec.h"
#include "lab/lab4_bench.h"
#include "sandbox/texts/sandbox_texts.h"
#include "ui/kit/controls.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/label_style.h"
#include "ui/theme/style.h"

namespace Lab7Panels {

using sandbox::PanelKind;
using sandbox::Role;
using sandbox_lab7::Item;

namespace {

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
const theme::ColorScheme &scheme() { return theme::current().scheme; }
// Writes the colour for a style sheet with its alpha as a fraction of three decimals, so an alpha
// of 0.25 comes out as 0.250.
QString css(const QColor &c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}
QColor blue(bool dark) { return QColor::fromRgba(dark ? 0xFF4FC3F7 : 0xFF0277BD); }

class Divider : public QWidget {
 public:
  Divider() { setFixedHeight(18); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setPen(QPen(QColor::fromRgba(scheme().outlineVariant), 1));
    // A 1-wide pen centred on 9.5 covers 9 to 10, one whole pixel row instead of halves of two.
    p.drawLine(QPointF(0, 9.5), QPointF(width(), 9.5));
  }
};

// The trace keeps its level function and time window; only the colour is decided here, the fixed
// blue for the theme or the section's accent.
sandbox_lab4::LogicTrace logicTrace(const sandbox_lab7::Trace &t, const QColor &accent) {
  const bool dark = theme::current().dark();
  return sandbox_lab4::LogicTrace(t.level, t.from, t.to, t.blue ? blue(dark) : accent, scheme(), dark, q(t.label));
}

// A key of the remote: a tap on release, a hold after 500 ms down.
class KeyButton : public QPushButton {
 public:
  // Tells a tap from a hold by a one-shot timer started on press. If it fires while the key is
  // down, the hold runs and held_ makes the click that follows do nothing, so one press never
  // gives both.
  KeyButton(const QString &label, std::function<void()> tap, std::function<void()> hold)
      : QPushButton(label), tap_(std::move(tap)), hold_(std::move(hold)) {
    setObjectName("lab7Key");
    setFixedSize(64, 34);
    setCursor(Qt::PointingHandCursor);
    timer_.setSingleShot(true);
    timer_.setInterval(kLongPressMs);
    connect(&anim_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { paintFill(v.value<QColor>()); });
    connect(&timer_, &QTimer::timeout, this, [this] {
      held_ = true;
      if (hold_) hold_();
    });
    connect(this, &QPushButton::pressed, this, [this] {
      held_ = false;
      timer_.start();
    });
    // Qt emits released before clicked, and also when the pointer slides off the key, so a hold
    // still pending is dropped in both cases.
    connect(this, &QPushButton::released, this, [this] { timer_.stop(); });
    // Released over the key and not yet held: one frame.
    connect(this, &QPushButton::clicked, this, [this] {
      if (!held_ && tap_) tap_();
    });
  }
  // Sets the key's lit state. It is called on every refresh, so an unchanged state returns early
  // and leaves a running fade alone. The first call paints at once, since there is no earlier
  // colour to fade from.
  void look(bool lit, const QColor &accent) {
    if (lit_ == lit && style_) return;
    const bool first = !style_;
    lit_ = lit;
    style_ = true;
    QColor fill = accent;
    fill.setAlphaF(0.25);
    const auto &cs = scheme();
    // A scheme colour of 0 counts as not set and falls back to the plain surface.
    const QColor normal = QColor::fromRgba(cs.surfaceContainerHigh ? cs.surfaceContainerHigh : cs.surface);
    const QColor target = lit ? fill : normal;
    if (first) {
      paintFill(target);
      return;
    }
    // The fill moves to the new colour over 200 ms.
    anim_.stop();
    anim_.setDuration(200);
    // Starts from the colour shown now, which paintFill keeps in fill_ at each step, so a change
    // in mid-fade continues without a jump.
    anim_.setStartValue(fill_);
    anim_.setEndValue(target);
    anim_.start();
  }
  bool lit() const { return lit_; }
  // A tap from a test or the keyboard without the pointer over the button.
  void tapNow() {
    if (tap_) tap_();
  }
  void holdNow() {
    if (hold_) hold_();
  }

 private:
  // Rebuilds the whole style sheet for one fill colour; it runs for every step of the fade.
  void paintFill(const QColor &fill) {
    fill_ = fill;
    const auto &cs = scheme();
    const QColor border = QColor::fromRgba(cs.outlineVariant ? cs.outlineVariant : cs.onSurface);
    setStyleSheet(QStringLiteral("QPushButton#lab7Key { background: %1; border: 1px solid %2; border-radius: 8px; "
                                 "color: %3; font-family: 'DejaVu Sans Mono'; font-size: %4px; font-weight: 700; }")
                      .arg(css(fill), css(border), css(QColor::fromRgba(cs.onSurface)))
                      .arg(theme::scaled(12.5, theme::currentScale())));
  }

  std::function<void()> tap_, hold_;
  QTimer timer_;
  QVariantAnimation anim_;
  QColor fill_;
  bool held_ = false;
  bool lit_ = false;
  bool style_ = false;
};

// Owns the rows of one stand. items_ and updaters_ share one index per row, and the handlers
// capture that index rather than the item, so they run the action of the latest refresh.
class Section : public Lab4Section {
 public:
  Section(Lab4Panel &panel, const QColor &accent) : panel_(panel), accent_(accent) {
    setObjectName("lab7Section");
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(0);
    // shape_ is still empty here, so any non-empty item list differs from it and the first refresh
    // builds the widgets.
    refresh();
  }

  void refresh() override {
    items_ = sandbox_lab7::lab7Body(panel_.ctx());
    // One line per row: its kind, flags, number of choices and label. A row of three chips gives
    // its kind number, then "3:" and the label. Values, notes and the chosen index stay out
    // because the updaters bring them in; labels of plots and traces stay out so that a change in
    // them costs no rebuild.
    std::string s;
    for (const Item &i : items_)
      s += std::to_string(int(i.row.kind)) + (i.row.slider ? "s" : "") + (i.trace ? "t" : "") +
           (i.keyRow >= 0 ? "k" : "") + std::to_string(i.row.choices.size()) + ":" +
           (i.row.kind == PanelKind::plot || i.trace ? "" : i.row.label) + "\n";
    if (s != shape_) {
      shape_ = std::move(s);
      build();
      return;
    }
    // Rows that never change, such as dividers, leave their updater empty and are passed over.
    for (size_t i = 0; i < items_.size() && i < updaters_.size(); ++i)
      if (updaters_[i]) updaters_[i](items_[i]);
  }

  // Pointers in the order of necKeys, not owned here. build() empties the list along with the
  // widgets it names.
  std::vector<KeyButton *> keys;

 private:
  QColor roleColor(Role r) const {
    switch (r) {
      case Role::accent: return accent_;
      case Role::error: return QColor::fromRgba(scheme().error);
      case Role::orange: return QColor::fromRgba(0xFFE65100);
      case Role::muted: return QColor::fromRgba(scheme().onSurfaceVariant);
      default: return QColor::fromRgba(scheme().onSurface);
    }
  }

  // Replaces all rows. The old updaters hold raw pointers to the old widgets, so they are dropped
  // in the same pass.
  void build() {
    while (QLayoutItem *it = box_->takeAt(0)) {
      if (it->widget()) {
        // deleteLater keeps the widget alive until the event loop runs again, so a handler of its
        // own that is still running keeps its object. Until then it remains a child of the
        // section, hence the hide.
        it->widget()->hide();
        it->widget()->deleteLater();
      }
      // takeAt hands the layout item over to the caller, and deleting it does not delete the
      // widget.
      delete it;
    }
    updaters_.assign(items_.size(), {});
    keys.clear();
    for (size_t i = 0; i < items_.size(); ++i)
      if (QWidget *w = widget(i)) box_->addWidget(w);
  }

  // Runs row i's action through the panel's set path.
  void choose(size_t i, int k) {
    // The index is checked when the action runs, because items_ may have been replaced since the
    // chip was made.
    panel_.set([this, i, k] {
      if (i < items_.size() && items_[i].row.choose) items_[i].row.choose(k);
    });
  }

  QWidget *remote() {
    auto *w = new QWidget;
    auto *flow = new kit::FlowLayout(w, 6, 6);
    flow->setContentsMargins(0, 6, 0, 0);
    for (int k = 0; k < int(sandbox::necKeys.size()); ++k) {
      // The bench is looked up at each press instead of being stored, so a key acts on the device
      // the board holds at that moment and does nothing if that is another kind.
      auto bench = [this]() { return dynamic_cast<sandbox::IrNecBench *>(panel_.ctx().board.ext.get()); };
      auto *b = new KeyButton(
          QString::fromUtf8(sandbox::necKeys[size_t(k)].label),
          [this, bench, k] {
            panel_.set([bench, k] {
              if (auto *d = bench()) d->tap(k);
            });
          },
          [this, bench, k] {
            panel_.set([bench, k] {
              if (auto *d = bench()) d->hold(k);
            });
          });
      keys.push_back(b);
      flow->addWidget(b);
    }
    // Centred: the flow sits in a row with stretch on both sides.
    auto *holder = new QWidget;
    auto *h = new QHBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    // Stretch 100 against 1 on each side gives the keys nearly all the width to flow in.
    h->addWidget(w, 100);
    h->addStretch(1);
    return holder;
  }

  // Lights the key the bench names as its last; with no remote bench the index stays -1 and all
  // keys go dark.
  void lightKeys() {
    int last = -1;
    if (auto *d = dynamic_cast<sandbox::IrNecBench *>(panel_.ctx().board.ext.get())) last = d->lastKey;
    for (size_t k = 0; k < keys.size(); ++k) keys[k]->look(int(k) == last, accent_);
  }

  // Makes the widget for row i and stores its updater. The order of the tests matters: key rows
  // and traces are recognised by their own fields before the row's kind is looked at. A null
  // result adds nothing to the layout.
  QWidget *widget(size_t i) {
    const Item &it = items_[i];
    const sandbox_lab4::Row &r = it.row;
    if (it.keyRow >= 0) {
      // The item with key row 0 brings the whole remote, so the other key rows add no widget.
      if (it.keyRow != 0) return nullptr;
      QWidget *w = remote();
      lightKeys();
      updaters_[i] = [this](const Item &) { lightKeys(); };
      return w;
    }
    if (it.trace) {
      auto *w = trace7(logicTrace(*it.trace, accent_));
      // The cast is unchecked: it relies on trace7 giving this name to a PaintBox. The same holds
      // for the plot below.
      auto *box = static_cast<sandbox_lab4::PaintBox *>(w->findChild<QWidget *>("lab7Trace"));
      // A trace that would come out the same is not repainted: stroking a busy line is the
      // dearest part of a refresh.
      auto shown = std::make_shared<std::optional<sandbox_lab4::TraceLook>>();
      updaters_[i] = [this, box, shown](const Item &n) {
        if (!n.trace) return;
        auto shared = std::make_shared<sandbox_lab4::LogicTrace>(logicTrace(*n.trace, accent_));
        // The look is taken at the box's present size. It must be compared before it is moved into
        // *shown; an empty look never counts as the same, so that trace is repainted.
        std::optional<sandbox_lab4::TraceLook> look = sandbox_lab4::traceLook(*shared, box->size());
        const bool same = look && look == *shown;
        *shown = std::move(look);
        auto fn = [shared](QPainter &p, QSizeF s) { shared->paint(p, s); };
        // Swapped in all the same: the old painter's level reads the device it was made with.
        if (same)
          box->swapPainter(fn);
        else
          box->setPainter(fn);
      };
      return w;
    }
    switch (r.kind) {
      case PanelKind::title: {
        QWidget *w = Lab4Panel::title(q(r.label));
        auto *l = w->findChild<QLabel *>();
        updaters_[i] = [l](const Item &n) {
          if (l->text() != q(n.row.label)) l->setText(q(n.row.label));
        };
        return w;
      }
      case PanelKind::muted: {
        QLabel *l = Lab4Panel::muted(q(r.label));
        updaters_[i] = [l](const Item &n) {
          if (l->text() != q(n.row.label)) l->setText(q(n.row.label));
        };
        return l;
      }
      case PanelKind::divider: return new Divider;
      case PanelKind::plot: {
        QWidget *w = panel_.plot(r.series, r.lo, r.hi);
        auto *box = static_cast<sandbox_lab4::PaintBox *>(w->findChild<QWidget *>("lab4Plot"));
        const QString empty = q(r.emptyText);
        updaters_[i] = [box, empty](const Item &n) {
          auto shared = std::make_shared<sandbox_lab4::TrendPainter>(n.row.series, scheme(), theme::current().dark(),
                                                                     empty, n.row.lo, n.row.hi);
          box->setPainter([shared](QPainter &p, QSizeF s) { shared->paint(p, s); });
        };
        return w;
      }
      case PanelKind::row: {
        if (r.slider) {
          QWidget *w = slider7(panel_, panel_.ctx(), q(r.label), q(r.value), accent_,
                               [this, i](double v) {
                                 // The value travels with the call, while the action is looked up
                                 // by index when it runs.
                                 panel_.set([this, i, v] {
                                   if (i < items_.size() && items_[i].row.slide) items_[i].row.slide(v);
                                 });
                               },
                               r.at);
          auto *slider = w->findChild<kit::ValueSlider *>("lab7Slider");
          auto *value = w->findChild<QLabel *>("lab7SliderValue");
          updaters_[i] = [slider, value](const Item &n) {
            // While the user drags, the handle is left alone so that a refresh does not pull it
            // away; the value text still follows.
            if (!slider->slider()->isSliderDown()) {
              // Without the block, setValue could emit valueChanged and send the refreshed value
              // back as if the user had chosen it.
              const QSignalBlocker block(slider);
              slider->setValue(n.row.at);
            }
            if (value->text() != q(n.row.value)) value->setText(q(n.row.value));
          };
          return w;
        }
        QStringList items;
        for (const auto &c : r.choices) items << q(c);
        QWidget *c = Lab4Panel::chips(items, r.chosen, [this, i](int k) { choose(i, k); }, accent_);
        updaters_[i] = [c](const Item &n) {
          // The position in this list is compared with the chosen index, so the chips must be
          // found in the order of the choices.
          const auto list = c->findChildren<kit::Chip *>();
          for (int k = 0; k < list.size(); ++k) list[k]->setChecked(k == n.row.chosen);
        };
        return Lab4Panel::row(q(r.label), c);
      }
      default: break;
    }
    // The remaining kinds become a text line, whose colour is worked out again on each update
    // because the role may change with the value.
    QLabel *l = Lab4Panel::line(q(r.label), q(r.value), roleColor(r.role), q(r.note));
    updaters_[i] = [this, l](const Item &n) {
      Lab4Panel::setLine(l, q(n.row.label), q(n.row.value), roleColor(n.row.role), q(n.row.note));
    };
    return l;
  }

  Lab4Panel &panel_;
  QColor accent_;
  QVBoxLayout *box_ = nullptr;
  std::vector<Item> items_;
  std::string shape_;
  std::vector<std::function<void(const Item &)>> updaters_;
};

}  // namespace

QWidget *trace7(const sandbox_lab4::LogicTrace &trace) {
  // The painter function must be copyable, so it shares one copy of the trace, which lives as long
  // as the function does.
  auto shared = std::make_shared<sandbox_lab4::LogicTrace>(trace);
  auto *box = new sandbox_lab4::PaintBox([shared](QPainter &p, QSizeF s) { shared->paint(p, s); });
  box->setObjectName("lab7Trace");
  box->setFixedHeight(72);
  auto *w = new QWidget;
  auto *v = new QVBoxLayout(w);
  v->setContentsMargins(0, 6, 0, 0);
  v->setSpacing(0);
  v->addWidget(box);
  return w;
}

QWidget *slider7(Lab4Panel &, const Ctx &, const QString &label, const QString &valueText, const QColor &accent,
                 std::function<void(double)> onChange, double value) {
  auto *ctl = new QWidget;
  auto *h = new QHBoxLayout(ctl);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  auto *slider = new kit::ValueSlider(0, 5000, 500);
  slider->setObjectName("lab7Slider");
  // A value that is not finite becomes 0, as clamp would let NaN through. The value is set before
  // the signal is connected, so this first setting does not call onChange.
  slider->setValue(std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 5000.0));
  slider->slider()->setStyleSheet(
      QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }\n"
                     "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }\n"
                     "QSlider::handle:horizontal { background: %2; width: 18px; height: 18px; margin: -7px 0; "
                     "border-radius: 9px; }")
          .arg(css(QColor::fromRgba(scheme().secondaryContainer)), css(accent)));
  slider->label()->hide();
  h->addWidget(slider, 1);
  QObject::connect(slider, &kit::ValueSlider::valueChanged, ctl, [onChange](double v) {
    if (onChange) onChange(v);
  });
  QFont mono(sandbox_lab4::kMono);
  mono.setPixelSize(theme::scaled(12.5, theme::currentScale()));
  auto *text = new QLabel(valueText);
  kit::setLabelStyle(text, mono, scheme().onSurface);
  text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // A fixed width keeps the slider from changing length as the number gains or loses digits.
  text->setFixedWidth(theme::scaled(70, theme::currentScale()));
  text->setObjectName("lab7SliderValue");
  h->addWidget(text);
  return Lab4Panel::row(label, ctl);
}

Lab4Section *lab7Body(Lab4Panel &panel, const Ctx &, const QColor &accent) { return new Section(panel, accent); }

// A null section or one of another class gives an empty list, as does a stand without a remote.
std::vector<KeyLook> remoteKeys(const Lab4Section *section) {
  std::vector<KeyLook> out;
  if (auto *s = dynamic_cast<const Section *>(section))
    for (KeyButton *b : s->keys) out.push_back({b->text(), b->lit()});
  return out;
}

namespace {
// The four stands' sections join the panel when the interface library is linked.
const bool registered = [] {
  Lab4Panel::registerSection({sandbox::Stand::tm1637, sandbox::Stand::max7219, sandbox::Stand::hx711,
                              sandbox::Stand::irNec},
                             [](Lab4Panel &panel, const QColor &accent) {
                               // Must come before the section is made, because its constructor
                               // asks for the rows at once.
                               sandbox_lab7::registerLab7Bodies();
                               return lab7Body(panel, panel.ctx(), accent);
                             });
  return true;
}();
}  // namespace

}  // namespace Lab7Panels
