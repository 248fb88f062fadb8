/*
 * Builds the side panel's widgets from the rows that panelRows computes and keeps them current.
 * refresh() fetches new rows and reduces them to a shape string; a changed shape makes build()
 * replace the widgets, an unchanged one runs the stored updaters on the widgets already there.
 * rows_, widgets_ and updaters_ are paired by index, so make() has to append one updater for each
 * widget it returns. User input travels the other way: a control calls choose() with its row index
 * and option, the row's own function runs, and set() hands the change to the shared set function
 * together with bench, scope and onChanged_.
 */
#include "ui/analog/analog_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "analog/analog_bench.h"
#include "board/board.h"
#include "board/scope.h"
#include "ui/analog/analog_common.h"
#include "ui/kit/controls.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/wrap_label.h"
#include "ui/sandbox/code_editor.h"
#include "ui/sandbox/stand_look.h"
#include "ui/theme/style.h"

namespace sandbox_analog {

namespace {

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
// Alpha is written as a fraction with three decimals: 0xFFE65100 becomes rgba(230, 81, 0, 1.000).
QString css(const QColor &c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}
const theme::ColorScheme &scheme() { return theme::current().scheme; }
QColor variant() { return secondaryText(); }
QFont sans(double px, int weight = QFont::Normal) { return theme::sansFont(px, theme::currentScale(), weight); }

class Divider : public QWidget {
 public:
  Divider() { setFixedHeight(17); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    // At y 8.5 a line one pixel wide covers pixel row 8 exactly, with eight rows free on either
    // side of it.
    p.setPen(QPen(QColor::fromRgba(scheme().outlineVariant), 1));
    p.drawLine(QPointF(0, 8.5), QPointF(width(), 8.5));
  }
};

}  // namespace

// Wraps the fixed board in a function so both constructors share one path. The lambda holds a
// reference, so this board must outlive the panel.
AnalogPanel::AnalogPanel(sandbox::AnalogBench &bench, sandbox::Scope &scope, sandbox::Board &board, const L10n &t,
                         std::function<void()> onChanged, QWidget *parent)
    : AnalogPanel(
          bench, scope, [&board]() -> sandbox::Board & { return board; }, t, std::move(onChanged), parent) {}

// bench and scope are kept as references and must outlive the panel; the board is fetched through
// the function each time it is needed.
AnalogPanel::AnalogPanel(sandbox::AnalogBench &bench, sandbox::Scope &scope, BoardFn board, const L10n &t,
                         std::function<void()> onChanged, QWidget *parent)
    : QFrame(parent), bench_(bench), scope_(scope), board_(std::move(board)), t_(t), onChanged_(std::move(onChanged)) {
  // The style sheet below selects by this name, so the card border stays off child labels, which
  // are QFrames too.
  setObjectName("anPanel");
  const auto &th = theme::current();
  setStyleSheet(QStringLiteral("QFrame#anPanel { background: %1; border: 1px solid %2; border-radius: 12px; }")
                    .arg(theme::cssColor(th.card), theme::cssColor(th.cardBorder)));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 12);
  v->setSpacing(0);
  body_ = v;
  // Comes last because build() adds the row widgets to body_.
  refresh();
}

QColor AnalogPanel::accent() const { return QColor::fromRgba(accentOf(theme::current().dark())); }

QColor AnalogPanel::roleColour(Role r) const {
  switch (r) {
    case Role::error:
      return QColor::fromRgba(scheme().error);
    case Role::muted:
      return variant();
    case Role::orange:
      return QColor::fromRgba(0xFFE65100);
    default:
      return accent();
  }
}

// The qualified name is needed: inside the class, plain set would find this method again.
void AnalogPanel::set(const std::function<void()> &change) { sandbox_analog::set(bench_, scope_, change, onChanged_); }

void AnalogPanel::choose(size_t i, int k) {
  // A stale index or a row without a choice function is ignored; calling an empty std::function
  // would throw.
  if (i >= rows_.size() || !rows_[i].choose) return;
  const auto f = rows_[i].choose;
  f(k);
}

void AnalogPanel::refresh() {
  const bool ru = t_.lang == Lang::ru;
  rows_ = panelRows(bench_, scope_, board_().time, ru, [this](const std::function<void()> &change) { set(change); });
  // One line per row: style number, number of choices, and the label for chips and sliders. Their
  // updaters leave the label alone, so a new label has to force a rebuild. A readout line leaves
  // its label out because its updater rewrites the whole text, and a changed value or chosen index
  // leaves the shape as it was.
  std::string shape;
  for (const Row &r : rows_)
    shape += std::to_string(int(r.style)) + ":" + std::to_string(r.choices.size()) + ":" +
             (r.style == Style::line                                ? ""
              : r.style == Style::chips || r.style == Style::slider ? r.label
                                                                    : "") +
             "\n";
  // make() reads the current values from rows_, so fresh widgets need no updater run and the
  // method can return.
  if (shape != shape_) {
    shape_ = shape;
    build();
    return;
  }
  for (size_t i = 0; i < rows_.size() && i < updaters_.size(); ++i) updaters_[i](rows_[i]);
}

void AnalogPanel::build() {
  for (QWidget *w : widgets_) {
    body_->removeWidget(w);
    // deleteLater keeps the widget alive until control is back in the event loop, so a signal
    // handler of that widget still on the stack stays valid. Until then it must be hidden, as it
    // no longer has a place in the layout.
    w->hide();
    w->deleteLater();
  }
  widgets_.clear();
  // The updaters hold raw pointers to the old widgets, so they have to go before anything can call
  // them again.
  updaters_.clear();
  for (size_t i = 0; i < rows_.size(); ++i) {
    QWidget *w = make(i);
    widgets_.push_back(w);
    body_->addWidget(w);
  }
}

// Returns a widget without a parent; adding it to body_ gives it one. The lambdas keep the index i
// and not r, because the next refresh replaces rows_ and would leave r dangling.
QWidget *AnalogPanel::make(size_t i) {
  const Row &r = rows_[i];
  const QColor acc = accent();
  const bool dark = theme::current().dark();
  switch (r.style) {
    case Style::header: {
      auto *w = new QWidget;
      auto *h = new QHBoxLayout(w);
      h->setContentsMargins(0, 0, 0, 4);
      h->setSpacing(8);
      auto *icon = new QLabel(ui::sb::standIconGlyph("waves"));
      icon->setTextFormat(Qt::PlainText);
      ui::sb::setLabelStyle(icon, kit::iconFont(18), acc.rgba());
      h->addWidget(icon);
      QLabel *name = plainLabel(q(r.label), sans(13.5, QFont::Bold), QColor::fromRgba(scheme().onSurface));
      name->setObjectName("anPanelName");
      h->addWidget(name, 1);
      updaters_.push_back([name](const Row &n) { name->setText(q(n.label)); });
      return w;
    }
    case Style::groups: {
      QStringList labels;
      for (const auto &c : r.choices) labels << q(c);
      auto *seg = new kit::SegmentedButton(labels);
      seg->setObjectName("anGroups");
      seg->setSelected(r.chosen);
      QObject::connect(seg, &kit::SegmentedButton::selected, seg, [this, i](int k) { choose(i, k); });
      updaters_.push_back([seg](const Row &n) {
        // Blocks whatever setSelected emits, so a programmatic update does not come back through
        // choose() as a user's choice.
        QSignalBlocker b(seg);
        seg->setSelected(n.chosen);
      });
      auto *box = new QWidget;
      auto *v = new QVBoxLayout(box);
      v->setContentsMargins(0, 8, 0, 0);
      v->addWidget(seg);
      return box;
    }
    case Style::modes: {
      auto *w = new QWidget;
      auto *v = new QVBoxLayout(w);
      v->setContentsMargins(0, 8, 0, 2);
      QWidget *c = choiceChips(r.choices, r.chosen, acc, [this, i](int k) { choose(i, k); });
      c->setObjectName("anModes");
      v->addWidget(c);
      updaters_.push_back([c](const Row &n) { setChipChoice(c, n.chosen); });
      return w;
    }
    case Style::chips: {
      QWidget *c = choiceChips(r.choices, r.chosen, acc, [this, i](int k) { choose(i, k); });
      updaters_.push_back([c](const Row &n) { setChipChoice(c, n.chosen); });
      return labelledRow(plainLabel(q(r.label), sans(12.5), variant()), 92, c);
    }
    case Style::slider: {
      auto *ctl = new QWidget;
      auto *h = new QHBoxLayout(ctl);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(6);
      const int n = static_cast<int>(r.choices.size());
      // The slider runs over indices into choices, not over the part values: five choices give
      // positions 0 to 4.
      auto *s = new kit::ValueSlider(0, n - 1, n - 1);
      s->setObjectName("anSlider");
      // The formatter can be called after a refresh has replaced rows_, so it owns a shared copy
      // of the texts.
      auto texts = std::make_shared<std::vector<std::string>>(r.choices);
      s->setFormatter([texts](double v) {
        // Rounds to the nearest index and holds it within the list: with five texts, 4.6 rounds to
        // 5 and is brought back to 4.
        const auto k = static_cast<size_t>(std::clamp<long>(std::lround(v), 0, long(texts->size()) - 1));
        return q((*texts)[k]);
      });
      // Set before valueChanged is connected, so the starting position is not applied as a choice.
      s->setValue(r.chosen);
      // The box beside the slider shows the value, live while dragging (each index applies).
      s->label()->hide();
      s->slider()->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: %1; }"
                                                "QSlider::handle:horizontal { background: %1; }")
                                     .arg(css(acc)));
      auto *box = new QLabel(q(r.value));
      box->setTextFormat(Qt::PlainText);
      box->setObjectName("anSliderValue");
      box->setFixedWidth(theme::scaled(64, theme::currentScale()));
      box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      ui::sb::setLabelStyle(box, theme::monoFont(12.5, theme::currentScale()), scheme().onSurface);
      QObject::connect(s, &kit::ValueSlider::valueChanged, s, [this, i](double v) {
        const int k = static_cast<int>(std::lround(v));
        // Compares with the current row, so positions that round to the index already chosen
        // change nothing: with 2 chosen, 2.4 is ignored and 2.6 applies 3.
        if (i < rows_.size() && rows_[i].chosen != k) choose(i, k);
      });
      h->addWidget(s, 1);
      h->addWidget(box);
      updaters_.push_back([s, box](const Row &nr) {
        // The slider is moved just when its rounded position disagrees with the row, which leaves
        // a drag between two indices undisturbed. The value box is compared with nothing and
        // follows each update.
        if (std::lround(s->value()) != nr.chosen) {
          QSignalBlocker b(s);
          s->setValue(nr.chosen);
        }
        box->setText(q(nr.value));
      });
      return labelledRow(plainLabel(q(r.label), sans(12.5), variant()), 92, ctl);
    }
    case Style::probes: {
      const QColor chipColour = channelQColor(r.channel);
      QWidget *c = choiceChips(r.choices, r.chosen, chipColour, [this, i](int k) { choose(i, k); });
      updaters_.push_back([c](const Row &n) { setChipChoice(c, n.chosen); });
      auto *label = new QLabel(q(r.label));
      label->setTextFormat(Qt::PlainText);
      QFont f = theme::monoFont(12.5, theme::currentScale());
      f.setWeight(QFont::ExtraBold);
      ui::sb::setLabelStyle(label, f, channelLabelColour(r.channel, dark));
      return labelledRow(label, 44, c);
    }
    case Style::divider:
      // Nothing to update, but the empty entry keeps later rows matched with their updaters.
      updaters_.push_back([](const Row &) {});
      return new Divider;
    case Style::line: {
      auto *l = new kit::WrapLabel;
      l->setTextFormat(Qt::RichText);
      l->setWordWrap(true);
      ui::sb::setLabelStyle(l, sans(12.5), scheme().onSurface);
      l->setContentsMargins(0, 3, 0, 0);
      // The value is monospaced: a new value of the same shape is not measured again.
      auto show = [this, l](const Row &n) {
        const QColor c = roleColour(n.role);
        const QString h = readoutHtml(n.label, n.value, n.note, c);
        if (l->text() != h) l->setText(h, readoutHtml(n.label, digitsAsZeros(n.value), n.note, c));
      };
      show(r);
      updaters_.push_back(show);
      return l;
    }
    case Style::noteLine:
    case Style::about:
    case Style::inputNote:
    case Style::modelNote: {
      // Four text styles share this branch and differ in size, colour and margins. The updater can
      // limit itself to the text, since a change of style alters the shape and rebuilds the row.
      const double size = r.style == Style::about       ? 12
                          : r.style == Style::inputNote ? 11.5
                          : r.style == Style::modelNote ? 11
                                                        : 12.5;
      const QColor colour = r.style == Style::about ? QColor::fromRgba(scheme().onSurface) : variant();
      QLabel *l = plainLabel(q(r.label), sans(size), colour);
      l->setContentsMargins(0, r.style == Style::about ? 8 : 4, 0, r.style == Style::about ? 4 : 0);
      updaters_.push_back([l](const Row &n) {
        if (l->text() != q(n.label)) l->setText(q(n.label));
      });
      return l;
    }
  }
  // Reached by a style without a case: an empty widget and an empty updater keep the indices
  // aligned.
  updaters_.push_back([](const Row &) {});
  return new QWidget;
}

}  // namespace sandbox_analog
