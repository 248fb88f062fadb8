#include "ui/lab/lab3_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/numtext.h"
#include "base/utf.h"
#include "sandbox/texts/lab3_texts.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "ui/kit/controls.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/row_match.h"
#include "ui/kit/settle.h"
#include "ui/kit/wrap_label.h"
#include "ui/lab/lab3_pictures.h"
#include "ui/sandbox/stand_look.h"
#include "ui/theme/style.h"

namespace sandbox_lab3 {

using sandbox::PanelKind;
using sandbox::Role;

namespace {

QString q(const std::string &s) { return QString::fromStdString(s); }

QString html(const std::string &s) { return q(s).toHtmlEscaped(); }

// A painted plot or histogram of the panel's ADC data, repainted on a refresh when what it
// would draw has changed.
class AdcPlot : public QWidget {
 public:
  AdcPlot(Picture kind, std::shared_ptr<sandbox::AdcSectionData> data, Lang lang, QColor accent)
      : kind_(kind), data_(std::move(data)), lang_(lang), accent_(accent) {
    setFixedHeight(kind == Picture::plot ? 130 : 120);
  }

  // Asks for a repaint when the data, size or theme differ from those of the last one asked
  // for: the data change only here, so what is on screen was painted from those.
  void refresh() {
    Look now = look();
    if (shown_ && *shown_ == now) return;
    shown_ = std::move(now);
    update();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const auto &t = theme::current();
    if (kind_ == Picture::plot) PlotPainter(data_->rows, t.dark(), t.scheme, lang_).paint(p, width(), height());
    else
      HistPainter(data_->raw, data_->col2Values, accent_, QColor::fromRgba(colColor(1, t.dark())), t.scheme, lang_)
          .paint(p, width(), height());
  }

 private:
  // Everything a paint reads: the plot its last 300 rows, the histogram the codes.
  struct Look {
    std::vector<std::vector<double>> rows;
    std::vector<double> raw, col2;
    QSize size;
    bool dark = false;
    theme::Argb outline = 0, variant = 0;
    bool operator==(const Look &) const = default;
  };
  Look look() const {
    const auto &t = theme::current();
    Look k;
    if (kind_ == Picture::plot) {
      const size_t n = std::min<size_t>(data_->rows.size(), 300);
      k.rows.assign(data_->rows.end() - long(n), data_->rows.end());
    } else {
      k.raw = data_->raw;
      k.col2 = data_->col2Values;
    }
    k.size = size();
    k.dark = t.dark();
    k.outline = t.scheme.outline;
    k.variant = t.scheme.onSurfaceVariant;
    return k;
  }

  Picture kind_;
  std::shared_ptr<sandbox::AdcSectionData> data_;
  Lang lang_;
  QColor accent_;
  std::optional<Look> shown_;
};

// Everything a row's widgets are made from: a row keeps its widgets while this stays.
std::string keyOf(const Row &r) {
  std::string s = std::to_string(int(r.item.kind)) + ":" + std::to_string(int(r.control)) + ":" +
                  std::to_string(int(r.picture)) + ":" + r.item.path + ":" + r.item.label + ":" +
                  std::to_string(r.steps) + ":" + std::to_string(r.min) + ":" + std::to_string(r.max) + ":" +
                  std::to_string(r.space) + "|";
  for (const auto &c : r.item.choices) s += c + "|";
  s += "|";
  for (const auto &v : r.setValues) s += v + "|";
  s += "|";
  for (const auto &l : r.links) s += l + "|";
  return s;
}

// The body's bottom margin: the frame's rounded edge lies within it.
constexpr int kBottom = 12;

// A readout's value with its digits as zeros: in the monospaced run it lays out as the value.
QString digitsAsZeros(QString s) {
  for (QChar &c : s)
    if (c.isDigit()) c = QLatin1Char('0');
  return s;
}

}  // namespace

Lab3Panel::Lab3Panel(sandbox::SandboxSession &session, Lang lang, std::function<void()> benchChanged,
                     ui::sb::SectionLinkFn sectionLink, QWidget *parent)
    : QFrame(parent), s_(session), lang_(lang), benchChanged_(std::move(benchChanged)), link_(std::move(sectionLink)) {
  setObjectName("lab3Panel");
  const auto &t = theme::current();
  setStyleSheet(QStringLiteral("QFrame#lab3Panel { background: %1; border: 1px solid %2; border-radius: 12px; }")
                    .arg(theme::cssColor(t.card), theme::cssColor(t.cardBorder)));
  // Readouts that come or go (a column's statistics at its first value) grow the panel from
  // the middle: what lies above them stays put and is not drawn again; the rows that move
  // draw themselves, and resizeEvent the frame's edge.
  setAttribute(Qt::WA_StaticContents);
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(12, 10, 12, kBottom);
  body_->setSpacing(0);
  refresh();
}

void Lab3Panel::resizeEvent(QResizeEvent *e) {
  QFrame::resizeEvent(e);
  // Another width lays every row out again. Another height alone moves the bottom edge: the
  // band from above the lower of the two edges down is drawn again.
  if (e->oldSize().width() != width()) {
    QWidget::update();
    return;
  }
  const int from = std::min(e->oldSize().height(), height()) - kBottom - 4;
  QWidget::update(QRect(0, from, width(), height() - from));
}

void Lab3Panel::set(const std::string &path, const std::string &value) {
  sandbox::frame::set(s_, path, value);
  if (benchChanged_) benchChanged_();
}

QColor Lab3Panel::roleColour(const Row &r) const {
  const auto &t = theme::current();
  if (r.series >= 0) return QColor::fromRgba(colColor(r.series, t.dark()));
  switch (r.item.role) {
    case Role::error: return theme::qcolor(t.scheme.error);
    case Role::orange: return QColor::fromRgba(t.dark() ? 0xFFFF8A65 : 0xFFD84315);
    case Role::muted: return theme::qcolor(t.scheme.onSurfaceVariant);
    default: return accent(s_.stand(), t.dark());
  }
}

void Lab3Panel::refresh() {
  *data_ = sandbox::adcSectionData(*s_.board);
  rows_ = panelRows(s_, lang_ == Lang::ru);
  std::vector<std::string> keys;
  keys.reserve(rows_.size());
  for (const Row &r : rows_) keys.push_back(keyOf(r));
  if (keys != keys_) build(std::move(keys));
  for (size_t i = 0; i < rows_.size(); ++i)
    if (updaters_[i]) updaters_[i](rows_[i]);
  for (QWidget *w : widgets_)
    if (auto *plot = dynamic_cast<AdcPlot *>(w)) plot->refresh();
}

void Lab3Panel::build(std::vector<std::string> keys) {
  // The rows that keep their key keep their widgets, in order; the others are made anew.
  const std::vector<int> from = kit::matchRows(keys_, keys);
  std::vector<QWidget *> widgets = kit::carried(from, widgets_);
  std::vector<std::function<void(const Row &)>> updaters = kit::carried(from, updaters_);
  while (QLayoutItem *it = body_->takeAt(0)) delete it;
  kit::dropUnkept(from, widgets_);
  widgets_ = std::move(widgets);
  updaters_ = std::move(updaters);
  keys_ = std::move(keys);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row &r = rows_[i];
    double above = r.space;
    if (above == 0) {
      switch (r.item.kind) {
        case PanelKind::row: above = 8; break;
        case PanelKind::line: above = 3; break;
        case PanelKind::muted: above = 6; break;
        case PanelKind::plot: above = 4; break;
        case PanelKind::links: above = 8; break;
        default: break;
      }
    }
    if (i > 0 && above > 0 && r.item.kind != PanelKind::divider) body_->addSpacing(int(std::lround(above)));
    if (from[i] < 0) widgets_[i] = make(i);
    if (widgets_[i]) body_->addWidget(widgets_[i]);
  }
  kit::showAdded(body_);
}

QWidget *Lab3Panel::make(size_t i) {
  const Row &r = rows_[i];
  const auto &t = theme::current();
  const double scale = theme::currentScale();
  const QColor muted = theme::qcolor(t.scheme.onSurfaceVariant);
  const QColor acc = accent(s_.stand(), t.dark());
  // Every panel's labels of a kind are made alike: a text of a shape measured before, in this
  // panel or another (the next example, the next Run), is not laid out again to answer.
  // Never freed: the fonts they hold must not outlive the application.
  static const auto &labelSizes = *new std::shared_ptr<kit::WrapLabel::Table>(kit::WrapLabel::newTable());
  static const auto &lineSizes = *new std::shared_ptr<kit::WrapLabel::Table>(kit::WrapLabel::newTable());
  auto label = [&](const std::string &text, double px, int weight, QColor c) {
    auto *l = new kit::WrapLabel(q(text));
    l->shareSizes(labelSizes);
    l->setFont(theme::sansFont(px, scale, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(theme::cssColor(c.rgba())));
    l->setWordWrap(true);
    return l;
  };
  switch (r.item.kind) {
    case PanelKind::title: {
      auto *w = new QWidget;
      auto *h = new QHBoxLayout(w);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(8);
      auto *icon = new QLabel;
      icon->setPixmap(ui::sb::standIconPixmap(s_.stand(), t.scheme.brightness, 18, devicePixelRatioF()));
      h->addWidget(icon);
      h->addWidget(label(r.item.label, 13.5, QFont::Bold, theme::qcolor(t.scheme.onSurface)), 1);
      return w;
    }
    case PanelKind::divider: {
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
    case PanelKind::header: return label(r.item.label, 12, QFont::Bold, theme::qcolor(t.scheme.onSurface));
    case PanelKind::muted: {
      QLabel *l = label(r.item.label, 11.5, QFont::Normal, muted);
      updaters_[i] = [l](const Row &row) {
        if (l->text() != q(row.item.label)) l->setText(q(row.item.label));
      };
      return l;
    }
    case PanelKind::plot: return new AdcPlot(r.picture, data_, lang_, acc);
    case PanelKind::line: {
      auto *l = new kit::WrapLabel;
      l->shareSizes(lineSizes);
      l->setWordWrap(true);
      l->setFont(theme::sansFont(12.5, scale));
      l->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
      updaters_[i] = [this, l, muted](const Row &row) {
        const QColor c = roleColour(row);
        auto compose = [&](const QString &value) {
          QString text = QStringLiteral("<span style=\"color:%1\">%2: </span>"
                                        "<span style=\"color:%3; font-family:'%4'; font-weight:700\">%5</span>")
                             .arg(muted.name(), html(row.item.label), c.name(), theme::kMonoFamily, value);
          if (!row.item.note.empty())
            text += QStringLiteral("<span style=\"color:%1\">&nbsp;&nbsp;%2</span>").arg(muted.name(), html(row.item.note));
          return text;
        };
        const QString value = html(row.item.value), text = compose(value);
        // A readout measured by its shape: a new value of the same digits is not laid out again.
        if (l->text() != text) l->setText(text, compose(digitsAsZeros(value)));
      };
      return l;
    }
    case PanelKind::links: {
      auto *w = new QWidget;
      auto *flow = new kit::FlowLayout(w, 6, 6);
      flow->setContentsMargins(0, 0, 0, 0);
      flow->addWidget(label(r.item.label + ":", 12, QFont::Normal, muted));
      for (const std::string &ref : r.links) {
        // The English panel writes a section's letter in Latin, as the Theory button does.
        const std::string shown = lang_ == Lang::ru ? ref : base::latinLabels(ref);
        auto *chip = new kit::Chip(q(shown), kit::Chip::Kind::action);
        chip->setObjectName("lab3Link");
        QColor border = acc;
        border.setAlphaF(0.6f);
        chip->setStyleSheet(QStringLiteral("QPushButton { border-color: %1; }").arg(theme::cssColor(border.rgba())));
        ui::sb::SectionAction action = link_ ? link_(ref) : ui::sb::SectionAction{};
        chip->setEnabled(bool(action));
        if (action) connect(chip, &QPushButton::clicked, chip, [action] { action(); });
        flow->addWidget(chip);
      }
      return w;
    }
    case PanelKind::row: break;
    default: return nullptr;
  }
  // A settings row: the label in a 104-unit column and the control.
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  QLabel *name = label(r.item.label, 12.5, QFont::Normal, muted);
  name->setFixedWidth(theme::scaled(104, theme::currentScale()));
  h->addWidget(name, 0, Qt::AlignTop);
  const std::string path = r.item.path;
  if (r.control == Control::chips) {
    auto *box = new QWidget;
    auto *flow = new kit::FlowLayout(box, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    std::vector<kit::Chip *> chips;
    // The chosen chip is tinted with the accent at 25 %.
    QColor tint = acc;
    tint.setAlphaF(0.25f);
    const QString chosenCss = QStringLiteral("QPushButton:checked { background: %1; border-color: %2; color: %3; }")
                                  .arg(theme::cssColor(tint.rgba()), acc.name(), theme::cssColor(t.scheme.onSurface));
    for (size_t k = 0; k < r.item.choices.size(); ++k) {
      auto *chip = new kit::Chip(q(r.item.choices[k]), kit::Chip::Kind::action);
      chip->setCheckable(true);
      chip->setStyleSheet(chosenCss);
      const std::string value = k < r.setValues.size() ? r.setValues[k] : std::to_string(k);
      // A tap on the chosen chip still goes through the set path.
      connect(chip, &QPushButton::clicked, this, [this, path, value] { set(path, value); });
      flow->addWidget(chip);
      chips.push_back(chip);
    }
    h->addWidget(box, 1);
    updaters_[i] = [chips](const Row &row) {
      for (size_t k = 0; k < chips.size(); ++k) {
        const QSignalBlocker block(chips[k]);
        chips[k]->setChecked(int(k) == row.item.chosen);
      }
    };
  } else {
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, r.steps);
    slider->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: %1; }").arg(acc.name()));
    auto *value = new QLabel;
    value->setFixedWidth(theme::scaled(64, theme::currentScale()));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFont(theme::monoFont(12.5, scale));
    value->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    const double lo = r.min, hi = r.max;
    const int steps = r.steps;
    connect(slider, &QSlider::valueChanged, this, [this, path, lo, hi, steps](int k) {
      // Whole steps of the slider, without the binary fraction's tail.
      set(path, base::shortest(std::round((lo + (hi - lo) * k / steps) * 1e6) / 1e6));
    });
    h->addWidget(slider, 1);
    h->addWidget(value);
    updaters_[i] = [slider, value](const Row &row) {
      if (value->text() != q(row.item.value)) value->setText(q(row.item.value));
      if (slider->isSliderDown()) return;
      const double span = row.max - row.min;
      const int k = span > 0 ? int(std::lround((row.at - row.min) / span * row.steps)) : 0;
      const QSignalBlocker block(slider);
      slider->setValue(k);
    };
  }
  return w;
}

}  // namespace sandbox_lab3
