/*
 * Builds the panels of the transistor stands from a list of rows and updates their widgets in
 * place. A panel's refresh gets fresh rows from its bench and hands them to showRows, which splits
 * them at the first divider into two blocks. Each block keeps the widgets whose key is unchanged,
 * makes the rest and then runs the rows' updaters. A control finds its callback by the row's index
 * at the moment of the click. The bias and the harmonics travel beside the rows in members, so
 * they must be stored before the rows are shown.
 */
#include "ui/analog/tr_panels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "analog/tr_amp.h"
#include "analog/two_tr.h"
#include "board/board.h"
#include "board/scope.h"
#include "sandbox/panels/tr_amp_panel.h"
#include "sandbox/panels/two_tr_panel.h"
#include "ui/analog/analog_common.h"
#include "ui/kit/controls.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/row_match.h"
#include "ui/kit/wrap_label.h"
#include "ui/sandbox/stand_look.h"
#include "ui/theme/style.h"

namespace sandbox_analog_ui {

using sandbox::Role;
using sandbox_analog::Row;
using sandbox_analog::Style;

namespace {

// A note that keeps the height of the tallest of its texts at any width.
class RoomLabel : public kit::WrapLabel {
 public:
  RoomLabel(const QString &text, std::vector<QString> room) : kit::WrapLabel(text), room_(std::move(room)) {}
  // Takes the larger of the label's own height and that of each reserved text, wrapped at the
  // width left between the margins. The measuring rectangle is about a million units tall, so its
  // height does not limit the wrapping, and the width is kept at 1 or more for very narrow labels.
  int heightForWidth(int w) const override {
    int h = kit::WrapLabel::heightForWidth(w);
    const QMargins m = contentsMargins();
    const int inner = std::max(1, w - m.left() - m.right());
    const QFontMetrics fm(font());
    for (const QString &t : room_)
      h = std::max(h, fm.boundingRect(QRect(0, 0, inner, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, t).height() +
                          m.top() + m.bottom());
    return h;
  }
  // Raises the hint to the reserved height at the hinted width, so that both size answers agree.
  QSize sizeHint() const override {
    QSize s = kit::WrapLabel::sizeHint();
    s.setHeight(std::max(s.height(), heightForWidth(s.width())));
    return s;
  }

 private:
  std::vector<QString> room_;
};

QString q(const std::string &s) { return QString::fromStdString(s); }
// The value lines are rich text, so characters such as < in a row's text must be escaped or they
// would be read as markup.
QString html(const std::string &s) { return q(s).toHtmlEscaped(); }

bool isNote(Style st) {
  return st == Style::about || st == Style::noteLine || st == Style::inputNote || st == Style::modelNote;
}

// A row whose control calls back by the row's place in the panel.
bool isControl(Style st) {
  // Works by exclusion: a style added later counts as a control unless it is named here or in
  // isNote.
  return !isNote(st) && st != Style::header && st != Style::divider && st != Style::line;
}

// What a row's widgets are made from: a row keeps its widgets while this stays. A note's
// text is set on its label by its updater, so a note that turns to another text (at Run)
// keeps its label; its room is made in.
std::string keyOf(const Row &r) {
  // For a control, the role, channel, note and choices are built into its widgets, so a change in
  // them must make new ones. For a value line they stay out, as its updater can apply a new role,
  // value or note to the same label. The callback is not part of the key, since it is looked up at
  // the click.
  std::string s = std::to_string(int(r.style)) + ":" + r.path + ":" + (isNote(r.style) ? std::string() : r.label);
  for (const std::string &x : r.room) s += "|" + x;
  if (isControl(r.style)) {
    s += ":" + std::to_string(int(r.role)) + ":" + std::to_string(r.channel) + ":" + r.note;
    for (const std::string &c : r.choices) s += "|" + c;
  }
  return s;
}

}  // namespace

HarmBars::HarmBars(std::vector<double> values, QColor color, std::string title, QWidget *parent)
    : QWidget(parent), color_(color) {
  setFixedHeight(30);
  setValues(std::move(values), title);
}

namespace {
// Bars are drawn at a 64th of a pixel, far below what antialiasing shows, so a frame whose
// harmonics moved less than that draws exactly the same picture and can keep it.
double drawnHeight(double value) { return std::round(sandbox_tr_amp::harmBarHeight(value) * 64) / 64; }
}  // namespace

// When nothing visible changed, the old values are kept rather than the new ones. Each comparison
// is therefore made against what was last drawn, and a slow drift still shows once it crosses a
// step. Heights of 5.003 and 5.006 both round to 320/64 and count as equal. The size is compared
// first, which keeps the index within both lists.
void HarmBars::setValues(std::vector<double> values, const std::string &title) {
  const QString tip = q(sandbox_tr_amp::harmTooltip(title, values));
  bool same = values.size() == values_.size() && tip == toolTip();
  for (size_t i = 0; same && i < values.size(); ++i) same = drawnHeight(values[i]) == drawnHeight(values_[i]);
  if (same) return;
  values_ = std::move(values);
  setToolTip(tip);
  update();
}

void HarmBars::paintEvent(QPaintEvent *) {
  // An empty list must leave here, as the cell width below divides by the number of values.
  if (values_.empty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto &t = theme::current();
  const double cell = double(width()) / double(values_.size());
  QFont f = theme::sansFont(9, theme::currentScale());
  p.setFont(f);
  const double textH = 11;
  QColor fill = color_;
  fill.setAlphaF(0.75f);
  for (size_t i = 0; i < values_.size(); ++i) {
    const double h = drawnHeight(values_[i]);
    const double x = cell * double(i);
    // The widget is fixed at 30 high and the captions take 11 with a gap of 2, so the bars stand
    // on y 17 and have 17 units to grow in.
    const double bottom = height() - textH - 2;
    // A bar takes 60% of its cell and is centred in it: a cell of 20 gives a bar of 12 with 4 free
    // on each side. It is never thinner than 2.
    const double w = std::max(2.0, cell * 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(x + (cell - w) / 2, bottom - h, w, h), 2, 2);
    p.setPen(theme::qcolor(t.scheme.onSurfaceVariant));
    // The caption is the harmonic's number, and the first value belongs to the second harmonic.
    p.drawText(QRectF(x, height() - textH, cell, textH), Qt::AlignCenter, QString::number(int(i) + 2));
  }
}

RowsPanel::RowsPanel(QWidget *parent) : QFrame(parent) {
  setObjectName("trPanel");
  const auto &t = theme::current();
  // The rule is tied to the object name because QLabel is itself a QFrame: a rule for plain QFrame
  // would put a background and border on the labels inside as well.
  setStyleSheet(QStringLiteral("QFrame#trPanel { background: %1; border: 1px solid %2; border-radius: 12px; }")
                    .arg(theme::cssColor(t.card), theme::cssColor(t.cardBorder)));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 12);
  v->setSpacing(0);
  auto *a = new QWidget;
  auto *b = new QWidget;
  controls_.box = new QVBoxLayout(a);
  readouts_.box = new QVBoxLayout(b);
  for (QVBoxLayout *l : {controls_.box, readouts_.box}) {
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
  }
  v->addWidget(a);
  v->addWidget(b);
}

QColor RowsPanel::roleColour(Role r) const {
  const auto &t = theme::current();
  switch (r) {
    case Role::error: return theme::qcolor(t.scheme.error);
    case Role::muted: return theme::qcolor(t.scheme.onSurfaceVariant);
    default: return accent();
  }
}

// The old rows are kept aside so that fill can skip texts that did not change. The divider ends
// the first block: with seven rows and the divider at index 3, the blocks are 0 to 3 and 4 to 6.
// Without a divider the first block takes every row and the second becomes empty.
void RowsPanel::showRows(std::vector<Row> rows) {
  shown_ = std::move(rows_);
  rows_ = std::move(rows);
  size_t split = rows_.size();
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].style == Style::divider) {
      split = i + 1;
      break;
    }
  fill(controls_, 0, split);
  fill(readouts_, split, rows_.size());
}

void RowsPanel::fill(Block &b, size_t from, size_t to) {
  std::vector<std::string> keys;
  for (size_t i = from; i < to; ++i) keys.push_back(keyOf(rows_[i]));
  if (keys != b.keys) {
    // The rows that keep their key keep their widgets, in order; a control row only where it
    // stays in its place, as its callbacks find their row by it. The others are made anew.
    std::vector<int> was = kit::matchRows(b.keys, keys);
    // A control's handlers captured its index in the panel. One made at index 2 that now belongs
    // at 3 would call the wrong row, so it is remade. The test needs the block's old start, which
    // is overwritten further down.
    for (size_t j = 0; j < was.size(); ++j)
      if (was[j] >= 0 && isControl(rows_[from + j].style) && b.first + size_t(was[j]) != from + j) was[j] = -1;
    std::vector<QWidget *> widgets = kit::carried(was, b.widgets);
    std::vector<std::function<void(const Row &)>> updaters = kit::carried(was, b.updaters);
    std::vector<char> textOnly = kit::carried(was, b.textOnly);
    while (QLayoutItem *it = b.box->takeAt(0)) delete it;
    // Deleting the layout items leaves their widgets alive, so the kept ones can be added again
    // below. This call needs the old widget list and must come before that list is replaced.
    kit::dropUnkept(was, b.widgets);
    b.keys = std::move(keys);
    b.first = from;
    b.widgets = std::move(widgets);
    b.updaters = std::move(updaters);
    b.textOnly = std::move(textOnly);
    // A rebuilt block may have a different number of rows, so old and new rows no longer match by
    // index. Clearing the old ones makes the updaters run without comparison, also in the second
    // block when the first was rebuilt.
    shown_.clear();
    for (size_t i = from; i < to; ++i) {
      const Style st = rows_[i].style;
      const int above = st == Style::chips || st == Style::slider || st == Style::probes ? 8
                        : st == Style::line                                          ? 3
                        : st == Style::divider || st == Style::header                ? 0
                                                                                      : 6;
      // Only the panel's very first row goes without a gap. The divider adds none because its own
      // 18-high widget contains the space.
      if (i > 0 && above > 0) b.box->addSpacing(above);
      if (was[i - from] < 0) b.widgets[i - from] = make(b, i);
      if (QWidget *w = b.widgets[i - from]) b.box->addWidget(w);
    }
  }
  // Needed even when the keys are unchanged: the second block moves when the first grows or
  // shrinks.
  b.first = from;
  for (size_t i = from; i < to; ++i) {
    if (!b.updaters[i - from]) continue;
    // The comparison covers text fields only. Controls are updated each time, because their chosen
    // state is not among these fields and a click may have changed the widget by itself.
    if (b.textOnly[i - from] && i < shown_.size()) {
      const Row &was = shown_[i], &r = rows_[i];
      if (was.label == r.label && was.value == r.value && was.note == r.note && was.role == r.role) continue;
    }
    b.updaters[i - from](rows_[i]);
  }
}

// Makes the widget for one row and, where the row can change, stores its updater in the block's
// slot. The row reference is valid only during this call, as the next showRows replaces the list,
// so the lambdas capture an index or receive the current row as an argument.
QWidget *RowsPanel::make(Block &b, size_t i) {
  const Row &r = rows_[i];
  const size_t slot = i - b.first;
  const auto &t = theme::current();
  const double scale = theme::currentScale();
  const QColor muted = theme::qcolor(t.scheme.onSurfaceVariant);
  auto label = [&](const std::string &text, double px, int weight, QColor c) {
    std::vector<QString> room;
    for (const std::string &x : r.room) room.push_back(q(x));
    // A row that lists other texts it may show gets the label that reserves their height, so the
    // rows below do not move when the text changes.
    kit::WrapLabel *l = room.empty() ? new kit::WrapLabel(q(text)) : new RoomLabel(q(text), std::move(room));
    l->setFont(theme::sansFont(px, scale, weight));
    // The size in the label's own sheet: the window's sheet would set its text size over the font.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; font-size: %2px;")
                         .arg(theme::cssColor(c.rgba()))
                         .arg(theme::scaled(px, scale)));
    l->setWordWrap(true);
    return l;
  };
  switch (r.style) {
    case Style::header: {
      auto *w = new QWidget;
      auto *h = new QHBoxLayout(w);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(8);
      auto *icon = new QLabel;
      icon->setPixmap(ui::sb::standIconPixmap(stand(), t.scheme.brightness, 18, devicePixelRatioF()));
      icon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
      h->addWidget(icon);
      h->addWidget(label(r.label, 13.5, QFont::Bold, theme::qcolor(t.scheme.onSurface)), 1);
      return w;
    }
    case Style::divider: {
      auto *w = new QWidget;
      w->setFixedHeight(18);
      auto *v = new QVBoxLayout(w);
      v->setContentsMargins(0, 0, 0, 0);
      auto *line = new QFrame;
      line->setFixedHeight(1);
      line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(theme::cssColor(t.divider)));
      v->addWidget(line, 0, Qt::AlignVCenter);
      return w;
    }
    case Style::about:
    case Style::noteLine:
    case Style::inputNote:
    case Style::modelNote: {
      const double px = r.style == Style::modelNote ? 11 : r.style == Style::inputNote ? 12 : 12.5;
      QLabel *l = label(r.label, px, QFont::Normal, r.style == Style::about ? theme::qcolor(t.scheme.onSurface) : muted);
      b.updaters[slot] = [l](const Row &row) { l->setText(q(row.label)); };
      b.textOnly[slot] = 1;
      return l;
    }
    case Style::line: {
      auto *l = new kit::WrapLabel;
      l->setWordWrap(true);
      l->setFont(theme::sansFont(12.5, scale));
      l->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
      // The exact label selects the row with the harmonic bars. The label is part of the row's
      // key, so this choice holds for as long as the widget is kept.
      const bool thd = r.label == "THD ≈";
      b.updaters[slot] = [this, l, muted, thd](const Row &row) {
        const QColor c = roleColour(row.role);
        auto compose = [&](const std::string &value) {
          QString text = QStringLiteral("<span style=\"color:%1\">%2%3</span>"
                                        "<span style=\"color:%4; font-family:'%5'; font-weight:700\">%6</span>")
                             .arg(muted.name(), html(row.label), thd ? QStringLiteral(" ") : QStringLiteral(": "),
                                  c.name(), theme::kMonoFamily, html(value));
          if (!row.note.empty() && !thd) text += QStringLiteral("<span>&nbsp;&nbsp;%1</span>").arg(html(row.note));
          return text;
        };
        // The value is monospaced: a new value of the same shape is not measured again.
        l->setText(compose(row.value), compose(sandbox_analog::digitsAsZeros(row.value)));
      };
      if (!thd) {
        // Not set for the THD row, whose bars can change while its text stays the same.
        b.textOnly[slot] = 1;
        return l;
      }
      // THD, 14 units, then the bars filling the rest.
      auto *w = new QWidget;
      auto *h = new QHBoxLayout(w);
      h->setContentsMargins(0, 6, 0, 0);
      h->setSpacing(14);
      l->setWordWrap(false);
      h->addWidget(l, 0, Qt::AlignBottom);
      if (QWidget *bars = makeBars()) h->addWidget(bars, 1, Qt::AlignBottom);
      // The line's updater is copied before its slot is overwritten, so the new one can set the
      // text first and then pass the harmonics to the bars.
      auto base = b.updaters[slot];
      b.updaters[slot] = [this, base](const Row &row) {
        base(row);
        updateBars();
      };
      return w;
    }
    default: break;
  }
  // A control row: the label column, then the control.
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  // Probe rows get a narrow column in the channel's colour, mode rows none, and the other controls
  // a wider column of one fixed width, which lines their controls up.
  if (r.style == Style::probes) {
    auto *name = new QLabel(q(r.label));
    QFont mono = theme::monoFont(12.5, scale);
    mono.setWeight(QFont::ExtraBold);
    name->setFont(mono);
    name->setFixedWidth(theme::scaled(44, scale));
    name->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; font-size: %2px;")
                            .arg(theme::cssColor(sandbox_analog::channelLabelColour(r.channel, t.dark())))
                            .arg(theme::scaled(12.5, scale)));
    h->addWidget(name, 0, Qt::AlignTop);
  } else if (r.style != Style::modes) {
    QLabel *name = label(r.label, 12.5, QFont::Normal, muted);
    name->setFixedWidth(theme::scaled(92, scale));
    h->addWidget(name, 0, Qt::AlignTop);
  }
  if (r.style == Style::slider) {
    if (QWidget *s = makeSlider(r)) h->addWidget(s, 1);
    b.updaters[slot] = [this](const Row &row) { updateSlider(row); };
    return w;
  }
  if (r.choices.empty()) {
    // The bypass switch.
    auto *sw = new kit::Switch;
    sw->setCheckable(true);
    sw->setToolTip(q(r.note));
    connect(sw, &QAbstractButton::clicked, this, [this, i](bool on) {
      // The rows may have been replaced since the switch was made, so the index is checked and the
      // current callback is used.
      if (i >= rows_.size() || !rows_[i].choose) return;
      // The callback is copied because running it may refresh the panel and replace the rows,
      // which would destroy the function while it is still executing.
      auto fn = rows_[i].choose;
      fn(on ? 1 : 0);
    });
    h->addWidget(sw, 0, Qt::AlignLeft);
    h->addStretch(1);
    b.updaters[slot] = [sw](const Row &row) {
      const QSignalBlocker block(sw);
      sw->setChecked(row.chosen == 1);
    };
    return w;
  }
  auto *box = new QWidget;
  auto *flow = new kit::FlowLayout(box, 6, 6);
  flow->setContentsMargins(0, 0, 0, 0);
  std::vector<kit::Chip *> chips;
  QString chosenCss;
  const bool tinted = r.style == Style::probes || r.role == Role::accent;
  if (tinted) {
    QColor tint = r.style == Style::probes ? QColor::fromRgba(sandbox_analog::channelColour(r.channel)) : accent();
    tint.setAlphaF(0.25f);
    chosenCss = QStringLiteral("QPushButton:checked { background: %1; }").arg(theme::cssColor(tint.rgba()));
  }
  for (size_t k = 0; k < r.choices.size(); ++k) {
    auto *chip = new kit::Chip(q(r.choices[k]), kit::Chip::Kind::action);
    chip->setCheckable(true);
    if (tinted) chip->setStyleSheet(chosenCss);
    // A tap on the chosen chip still goes through the set path.
    connect(chip, &QPushButton::clicked, this, [this, i, k] {
      if (i >= rows_.size() || !rows_[i].choose) return;
      // Copied for the same reason as in the switch above.
      auto fn = rows_[i].choose;
      fn(int(k));
    });
    flow->addWidget(chip);
    chips.push_back(chip);
  }
  h->addWidget(box, 1);
  // A click toggles the chip by itself, so the checks are set again from the row at each update.
  // This also restores the chosen chip after a tap has unchecked it. A chosen index outside the
  // list leaves the chips unchecked.
  b.updaters[slot] = [chips](const Row &row) {
    for (size_t k = 0; k < chips.size(); ++k) {
      const QSignalBlocker block(chips[k]);
      chips[k]->setChecked(int(k) == row.chosen);
    }
  };
  return w;
}

// --- The amplifier ---

TrAmpPanel::TrAmpPanel(sandbox::TrAmp &amp, sandbox::Scope &scope, sandbox::Board &board, L10n t,
                       std::function<void()> onChanged, QWidget *parent)
    : RowsPanel(parent), amp_(amp), scope_(scope), board_(board), t_(t), onChanged_(std::move(onChanged)) {
  setObjectName("trPanel");
  // The rows are built here and not in the base constructor, because only now do virtual calls
  // such as accent and makeSlider reach this class.
  refresh();
}

QColor TrAmpPanel::accent() const { return QColor::fromRgba(sandbox_tr_amp::accentOf(theme::current().dark())); }

void TrAmpPanel::set(const std::function<void()> &change) {
  sandbox_tr_amp::set(amp_, scope_, change, onChanged_);
}

void TrAmpPanel::refresh() {
  auto p = sandbox_tr_amp::panel(amp_, scope_, board_.time, t_.lang == Lang::ru,
                                 [this](const std::function<void()> &change) { set(change); });
  // The slider and the bars read these members while the rows are being shown, so they are set
  // first.
  bias_ = p.bias;
  harm_ = std::move(p.harmonics);
  harmTitle_ = std::move(p.harmTitle);
  showRows(std::move(p.rows));
}

QWidget *TrAmpPanel::makeSlider(const Row &) {
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  slider_ = new QSlider(Qt::Horizontal);
  // The slider's whole steps stand for a bias from 0 to 1 in thousandths: position 425 sets 0.425.
  slider_->setRange(0, 1000);
  slider_->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: %1; }").arg(accent().name()));
  auto *value = new QLabel;
  biasValue_ = value;
  value->setObjectName("trBiasValue");
  value->setFixedWidth(theme::scaled(74, theme::currentScale()));
  QFont mono = theme::monoFont(12.5, theme::currentScale());
  mono.setBold(true);
  value->setFont(mono);
  value->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  connect(slider_, &QSlider::valueChanged, this, [this](int k) {
    const double x = k / 1000.0;
    set([this, x] { amp_.setBias(x); });
  });
  h->addWidget(slider_, 1);
  h->addWidget(value);
  return w;
}

void TrAmpPanel::updateSlider(const Row &row) {
  if (!slider_) return;
  // The number follows the bench even during a drag, while the handle is left alone.
  if (biasValue_) biasValue_->setText(q(row.value));
  // The drag owns the slider while it lasts.
  if (slider_->isSliderDown()) return;
  // Setting the position would otherwise emit valueChanged and write the rounded bias back to the
  // bench: 0.4256 becomes position 426 and would return as 0.426.
  const QSignalBlocker block(slider_);
  slider_->setValue(int(std::lround(bias_ * 1000)));
}

QWidget *TrAmpPanel::makeBars() {
  // The pointer is kept so that updateBars can reach the bars. They are made with the current
  // harmonics, so the update that follows at once finds nothing to change.
  bars_ = new HarmBars(harm_, accent(), harmTitle_);
  return bars_;
}

void TrAmpPanel::updateBars() {
  if (bars_) bars_->setValues(harm_, harmTitle_);
}

// --- Two transistors ---

TwoTrPanel::TwoTrPanel(sandbox::TwoTr &two, sandbox::Scope &scope, sandbox::Board &board, L10n t,
                       std::function<void()> onChanged, QWidget *parent)
    : RowsPanel(parent), two_(two), scope_(scope), board_(board), t_(t), onChanged_(std::move(onChanged)) {
  refresh();
}

QColor TwoTrPanel::accent() const { return QColor::fromRgba(sandbox_two_tr::accentOf(theme::current().dark())); }

void TwoTrPanel::set(const std::function<void()> &change) { sandbox_two_tr::set(two_, scope_, change, onChanged_); }

// Unlike the amplifier's panel, this one stores nothing beside the rows: what it shows comes in
// the row list itself.
void TwoTrPanel::refresh() {
  showRows(sandbox_two_tr::panelRows(two_, scope_, board_.time, t_.lang == Lang::ru,
                                 [this](const std::function<void()> &change) { set(change); }));
}

}  // namespace sandbox_analog_ui
