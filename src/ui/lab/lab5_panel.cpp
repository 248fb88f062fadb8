/*
 * Turns the rows that lab5Body computes from the models into Qt widgets and keeps them up to date.
 * Each refresh fetches new rows and compares their shape keys with those on screen: if they match,
 * the stored updaters write the new values into the existing widgets, otherwise the changed rows
 * are rebuilt. User input travels the other way, from a chip or slider through panel_.set to the
 * callback of the row at that index. The lists of rows, keys, widgets and updaters run in
 * parallel, so index i means the same row in each once refresh() is done. Static initialisation
 * registers the section and the four pictures with the lab 4 panel and view.
 */
#include "ui/lab/lab5_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "board/board.h"
#include "sandbox/panels/lab5_panel.h"
#include "sandbox/texts/lab5_texts.h"
#include "ui/kit/controls.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/row_match.h"
#include "ui/lab/lab4_draw.h"
#include "ui/lab/lab4_view.h"
#include "ui/lab/lab5_pictures.h"
#include "ui/kit/label_style.h"
#include "ui/theme/style.h"

namespace sandbox_lab5 {

using sandbox::PanelKind;
using sandbox::Role;
using sandbox_lab4::Lab4Panel;
using sandbox_lab4::Row;

namespace {

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
const theme::ColorScheme &scheme() { return theme::current().scheme; }
// Makes a colour for a style sheet: opaque red becomes rgba(255, 0, 0, 1.000). The number is
// formatted without regard to the locale, so the alpha keeps its decimal point.
QString css(const QColor &c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QFont mono(double px) {
  QFont f(sandbox_lab4::kMono);
  // The scale is read when the font is made, so a label built earlier keeps its size until it is
  // built again.
  f.setPixelSize(theme::scaled(px, theme::currentScale()));
  return f;
}

QLabel *monoLabel(const QString &text, double px) {
  auto *l = new QLabel(text);
  kit::setLabelStyle(l, mono(px), scheme().onSurface);
  return l;
}

class Divider : public QWidget {
 public:
  Divider() { setFixedHeight(18); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setPen(QPen(QColor::fromRgba(scheme().outlineVariant), 1));
    // At 9.5 a pen one unit wide covers exactly 9 to 10, a single pixel row at normal scale.
    p.drawLine(QPointF(0, 9.5), QPointF(width(), 9.5));
  }
};

// What a row's widgets are made from: a row keeps its widgets while this stays (its
// values, the chosen chip and the slider's place come through its updater).
std::string keyOf(const Row &r) {
  // The number of choices is part of the key because a note makes one label per text. Plots and
  // notes leave their label out, as their widgets do not show it.
  std::string s = std::to_string(int(r.kind)) + (r.slider ? "s" : "") + std::to_string(r.choices.size()) + ":" +
                  (r.kind == PanelKind::plot || r.kind == PanelKind::note ? "" : r.label);
  if (r.kind == PanelKind::row) {
    // A slider's range, divisions and value colour are fixed when it is built, and its updater
    // does not touch them, so a change in one of them has to change the key.
    if (r.choices.empty())
      s += ":" + std::to_string(r.min) + ":" + std::to_string(r.max) + ":" + std::to_string(r.divisions) + ":" +
           std::to_string(int(r.role));
    for (const std::string &c : r.choices) s += "|" + c;
  }
  // The legend goes to the plot only when it is built, so new legend texts need a new widget.
  if (r.kind == PanelKind::plot)
    for (const std::string &l : r.legend) s += "|" + l;
  return s;
}

}  // namespace

Lab5Section::Lab5Section(Lab4Panel &panel, const QColor &accent) : panel_(panel), accent_(accent) {
  setObjectName("lab5Section");
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  // Must come after the layout is set up, since refresh() adds its widgets to layout(). Called
  // from a constructor, it runs this class's version even if a subclass overrides it.
  refresh();
}

QColor Lab5Section::roleColor(Role role) const {
  switch (role) {
    case Role::accent: return accent_;
    case Role::error: return QColor::fromRgba(scheme().error);
    case Role::orange: return QColor::fromRgba(0xFFE65100);
    case Role::muted: return QColor::fromRgba(scheme().onSurfaceVariant);
    default: return QColor::fromRgba(scheme().onSurface);
  }
}

// Builds the widget for rows_[i], which must already hold the new row. Each path appends exactly
// one updater to updaters_, and refresh() takes it from the back; a new kind of row has to do the
// same, even if its updater does nothing, as for the divider.
QWidget *Lab5Section::rowWidget(size_t i) {
  const Row &r = rows_[i];
  switch (r.kind) {
    case PanelKind::muted: {
      QLabel *l = Lab4Panel::muted(q(r.label));
      updaters_.push_back([l](const Row &n) {
        // Setting a label's text makes the layout recompute, so an unchanged text is left alone.
        if (l->text() != q(n.label)) l->setText(q(n.label));
      });
      return l;
    }
    case PanelKind::divider: updaters_.push_back([](const Row &) {}); return new Divider;
    case PanelKind::plot: {
      QStringList legend;
      for (const auto &s : r.legend) legend << q(s);
      QWidget *w = panel_.plot(r.series, r.lo, r.hi, legend);
      auto *box = static_cast<sandbox_lab4::PaintBox *>(w->findChild<QWidget *>("lab4Plot"));
      const bool dark = theme::current().dark();
      updaters_.push_back([box, dark](const Row &n) {
        auto shared =
            std::make_shared<sandbox_lab4::TrendPainter>(n.series, scheme(), dark, q(n.emptyText), n.lo, n.hi);
        // The box's painter has to be copyable to fit in a std::function, hence the shared
        // pointer; it also keeps the trend painter alive until the next update replaces the
        // lambda.
        box->setPainter([shared](QPainter &p, QSizeF s) { shared->paint(p, s); });
      });
      return w;
    }
    case PanelKind::note: {
      // Several texts wrap in a row (the LED values); one is a block (the LCD's lines).
      auto *w = new QWidget;
      w->setObjectName("lab5Mono");
      std::vector<QLabel *> labels;
      if (r.choices.size() > 1) {
        auto *flow = new kit::FlowLayout(w, 6, 4);
        flow->setContentsMargins(0, 8, 0, 0);
        for (const std::string &t : r.choices) {
          labels.push_back(monoLabel(q(t), 11.5));
          flow->addWidget(labels.back());
        }
      } else {
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(0, 6, 0, 0);
        // A note without texts still gets one empty label, so the widget is never without content
        // to lay out.
        labels.push_back(monoLabel(r.choices.empty() ? QString() : q(r.choices[0]), 12.5));
        v->addWidget(labels.back());
      }
      updaters_.push_back([labels](const Row &n) {
        // Bounded by both lists, so a difference in length cannot read past either.
        for (size_t k = 0; k < labels.size() && k < n.choices.size(); ++k)
          if (labels[k]->text() != q(n.choices[k])) labels[k]->setText(q(n.choices[k]));
      });
      return w;
    }
    case PanelKind::row: {
      if (!r.choices.empty()) {
        QStringList items;
        for (const auto &c : r.choices) items << q(c);
        QWidget *c = Lab4Panel::chips(
            items, r.chosen,
            [this, i](int k) {
              // The row is looked up by its place when the click arrives, not captured, because
              // refresh() replaces rows_ and a captured row would go stale. The index and the
              // callback are checked, as the list may have become shorter or the row may have no
              // action.
              panel_.set([this, i, k] {
                if (i < rows_.size() && rows_[i].choose) rows_[i].choose(k);
              });
            },
            accent_);
        // Relies on the chips being found in the order of the choices: with chosen = 1 out of
        // three, only the middle one is checked.
        updaters_.push_back([c](const Row &n) {
          const auto list = c->findChildren<kit::Chip *>();
          for (int k = 0; k < list.size(); ++k) list[k]->setChecked(k == n.chosen);
        });
        return Lab4Panel::row(q(r.label), c);
      }
      auto *ctl = new QWidget;
      auto *h = new QHBoxLayout(ctl);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(4);
      auto *slider = new kit::ValueSlider(r.min, r.max, r.divisions);
      slider->setObjectName("lab5Slider");
      // Set before the signal is connected, so the starting value is not sent back to the model as
      // if the user had moved the slider.
      slider->setValue(r.at);
      slider->slider()->setStyleSheet(
          QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }\n"
                         "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }\n"
                         "QSlider::handle:horizontal { background: %2; width: 18px; height: 18px; margin: -7px 0; "
                         "border-radius: 9px; }")
              .arg(css(QColor::fromRgba(scheme().secondaryContainer)), css(accent_)));
      // The value is shown in a separate label that can take the role's colour, so the slider's
      // own one is hidden.
      slider->label()->hide();
      h->addWidget(slider, 1);
      connect(slider, &kit::ValueSlider::valueChanged, this, [this, i](double v) {
        panel_.set([this, i, v] {
          if (i < rows_.size() && rows_[i].slide) rows_[i].slide(v);
        });
      });
      QLabel *value = monoLabel(q(r.value), 12.5);
      kit::setLabelStyle(value, mono(12.5), roleColor(r.role).rgba());
      value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      value->setMinimumWidth(64);
      value->setObjectName("lab5SliderValue");
      h->addWidget(value);
      // The formatter ignores the number it is given and returns the text the model prepared, so
      // both places show the same wording.
      slider->setFormatter([text = q(r.value)](double) { return text; });
      updaters_.push_back([slider, value](const Row &n) {
        // While the user holds the handle, the model must not pull it away. When it does move, the
        // signals are blocked, otherwise valueChanged would call slide and feed the model its own
        // value.
        if (!slider->slider()->isSliderDown()) {
          const QSignalBlocker block(slider);
          slider->setValue(n.at);
        }
        slider->setFormatter([text = q(n.value)](double) { return text; });
        if (value->text() != q(n.value)) value->setText(q(n.value));
      });
      return Lab4Panel::row(q(r.label), ctl);
    }
    default: break;
  }
  QLabel *l = Lab4Panel::line(q(r.label), q(r.value), roleColor(r.role), q(r.note));
  // The colour is worked out again at each update, because a text line's role is not part of its
  // key.
  updaters_.push_back(
      [this, l](const Row &n) { Lab4Panel::setLine(l, q(n.label), q(n.value), roleColor(n.role), q(n.note)); });
  return l;
}

void Lab5Section::refresh() {
  std::vector<Row> rows = Lab5Panels::lab5Body(panel_.ctx());
  std::vector<std::string> keys;
  for (const Row &r : rows) keys.push_back(keyOf(r));
  // Comparing the sizes as well keeps updaters_[i] within range in the short path at the end.
  if (keys != keys_ || updaters_.size() != rows.size()) {
    // The rows whose shape stays keep their widgets (a control only in its own place: it
    // reaches its row by that place); the others are made anew.
    std::vector<int> was = kit::matchRows(keys_, keys);
    // For example, a line inserted above a slider moves it from place 3 to place 4, while its
    // callback still holds 3 and would drive the wrong row. Such a control is marked −1 and
    // rebuilt; text lines hold no index and may move.
    for (size_t i = 0; i < was.size(); ++i)
      if (was[i] >= 0 && size_t(was[i]) != i && rows[i].kind == PanelKind::row) was[i] = -1;
    // Widgets and updaters are carried by the same map, so that each updater stays paired with the
    // widget it points to. Places marked −1 are filled in the loop below.
    std::vector<QWidget *> widgets = kit::carried(was, widgets_);
    std::vector<std::function<void(const Row &)>> updaters = kit::carried(was, updaters_);
    while (QLayoutItem *it = layout()->takeAt(0)) delete it;
    // Deleting a layout item does not delete its widget, so the widgets that found no new place
    // are dealt with here.
    kit::dropUnkept(was, widgets_);
    updaters_.clear();
    // Has to happen before rowWidget() is called, which reads the new row from rows_.
    rows_ = std::move(rows);
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (was[i] < 0) {
        widgets[i] = rowWidget(i);
        // During the rebuild updaters_ serves only to hand over the one function rowWidget() has
        // just added; clearing it afterwards leaves it ready for the next row.
        updaters[i] = std::move(updaters_.back());
        updaters_.clear();
      } else {
        // A kept widget has the right shape but still shows old values.
        updaters[i](rows_[i]);
      }
      // Kept widgets are added again too, since the layout was emptied and the order may have
      // changed.
      layout()->addWidget(widgets[i]);
    }
    widgets_ = std::move(widgets);
    updaters_ = std::move(updaters);
    keys_ = std::move(keys);
    return;
  }
  rows_ = std::move(rows);
  for (size_t i = 0; i < rows_.size(); ++i) updaters_[i](rows_[i]);
}

// ---------------- registration ----------------

namespace {

// Registers a painter class and the member function that gives its description. The painter is
// made afresh for each paint, so it must not hold anything that has to last from one frame to the
// next.
template <class Painter>
void pictureOf(sandbox::Stand stand, std::string (SandboxLab5L10n::*hint)() const) {
  sandbox_lab4::Lab4View::registerPicture(
      stand, {[](QPainter &p, QSizeF size, sandbox::Board &board, const L10n &l10n, const theme::ColorScheme &cs,
                 bool dark) { Painter(board, l10n, cs, dark).paint(p, size); },
              [hint](const L10n &l10n) { return (SandboxLab5L10n(l10n).*hint)(); }});
}

}  // namespace

void registerLab5Ui() {
  registerLab5Panels();
  using sandbox::Stand;
  Lab4Panel::registerSection({Stand::ledStrip, Stand::lcd1602, Stand::servo, Stand::sonar},
                             [](Lab4Panel &panel, const QColor &accent) -> sandbox_lab4::Lab4Section * {
                               // Created with new and handed to the caller as a plain pointer;
                               // nothing here keeps or deletes it.
                               return new Lab5Section(panel, accent);
                             });
  pictureOf<StripPainter>(Stand::ledStrip, &SandboxLab5L10n::lsHint);
  pictureOf<LcdPainter>(Stand::lcd1602, &SandboxLab5L10n::lcHint);
  pictureOf<ServoPainter>(Stand::servo, &SandboxLab5L10n::svHint);
  pictureOf<SonarPainter>(Stand::sonar, &SandboxLab5L10n::snHint);
}

namespace {
// src/ui links as objects, so this runs in the app and in every test that links it.
const bool registered = (registerLab5Ui(), true);
}  // namespace

}  // namespace sandbox_lab5
