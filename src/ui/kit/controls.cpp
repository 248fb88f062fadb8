/*
 * Builds the small input widgets on top of Qt's buttons, slider and layouts. The chip and segment
 * groups use the list index as the button id in a QButtonGroup and pass on its clicks, so
 * selecting from code sends no signal. The switch and the pill paint themselves from the current
 * theme at each repaint. The value slider works in whole steps and converts them to values in one
 * place.
 */
#include "ui/kit/controls.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/theme/style.h"

namespace kit {

Chip::Chip(const QString &label, Kind kind, QWidget *parent) : QPushButton(parent), label_(label), kind_(kind) {
  setProperty("kit", "chip");
  setCheckable(kind != Kind::action);
  setCursor(Qt::PointingHandCursor);
  // Listens to toggled rather than clicked, so the check mark also follows a change made by
  // setChecked.
  if (kind == Kind::filter) connect(this, &QPushButton::toggled, this, [this] { refreshLabel(); });
  refreshLabel();
}

// The bare label stays in label_, since the button's own text may carry the check mark.
void Chip::refreshLabel() {
  // Filter chips show a check mark while selected.
  setText(kind_ == Kind::filter && isChecked() ? QStringLiteral("✓ ") + label_ : label_);
}

ChipGroup::ChipGroup(const QStringList &labels, Chip::Kind kind, QWidget *parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
  // Exclusive only for choice chips: checking one unchecks the other. The selected one can't be
  // unchecked, so setSelected with false leaves it on.
  group_->setExclusive(kind == Chip::Kind::choice);
  auto *flow = new FlowLayout(this, 8, 8);
  for (int i = 0; i < labels.size(); ++i) {
    auto *c = new Chip(labels[i], kind, this);
    group_->addButton(c, i);
    chips_.push_back(c);
    flow->addWidget(c);
  }
  connect(group_, &QButtonGroup::idClicked, this, [this](int) { emit changed(); });
}

// An index out of range is ignored. The group's changed signal stays silent, as idClicked reports
// clicks and not setChecked.
void ChipGroup::setSelected(int index, bool on) {
  if (index >= 0 && index < count()) chips_[static_cast<size_t>(index)]->setChecked(on);
}

std::vector<int> ChipGroup::selected() const {
  std::vector<int> out;
  for (int i = 0; i < count(); ++i)
    if (chips_[static_cast<size_t>(i)]->isChecked()) out.push_back(i);
  return out;
}

int ChipGroup::heightForWidth(int w) const { return layout()->heightForWidth(w); }

SegmentedButton::SegmentedButton(const QStringList &labels, QWidget *parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
  group_->setExclusive(true);
  auto *lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  for (int i = 0; i < labels.size(); ++i) {
    auto *b = new QPushButton(labels[i], this);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("kit", "segment");
    // The single-segment case is tested first, since index 0 would otherwise make it "first".
    // Three labels give first, mid and last.
    b->setProperty("seg", labels.size() == 1 ? "only" : i == 0 ? "first" : i == labels.size() - 1 ? "last" : "mid");
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group_->addButton(b, i);
    buttons_.push_back(b);
    lay->addWidget(b);
  }
  connect(group_, &QButtonGroup::idClicked, this, &SegmentedButton::selected);
}

void SegmentedButton::setSelected(int index) {
  if (auto *b = group_->button(index)) b->setChecked(true);
}

// Gives -1 while no segment is checked, which is the state after construction.
int SegmentedButton::selectedIndex() const { return group_->checkedId(); }

// Renames segments in place and keeps the selection. The shorter list decides: surplus labels are
// dropped, and segments without a new label keep their text.
void SegmentedButton::setLabels(const QStringList &labels) {
  for (int i = 0; i < labels.size() && i < count(); ++i) buttons_[static_cast<size_t>(i)]->setText(labels[i]);
}

Switch::Switch(QWidget *parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

QSize Switch::sizeHint() const { return {52, 32}; }

// The horizontal positions are fixed for the hinted width of 52: the track runs from 1 to 51, so
// the knob's centre is at x = 17 when off and 35 when on. The track is only centred vertically.
// Its radius of 14 is half of the inset height of 28, which makes the ends round.
void Switch::paintEvent(QPaintEvent *) {
  const theme::Theme &t = theme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF track(1, (height() - 30) / 2.0, 50, 30);
  const bool on = isChecked();
  p.setPen(on ? Qt::NoPen : QPen(theme::qcolor(t.scheme.outline), 2));
  p.setBrush(theme::qcolor(on ? t.scheme.primary : t.scheme.surfaceContainerHighest));
  p.drawRoundedRect(track.adjusted(1, 1, -1, -1), 14, 14);
  const double d = on ? 22 : 14;
  const double cx = on ? track.right() - 16 : track.left() + 16;
  p.setPen(Qt::NoPen);
  p.setBrush(theme::qcolor(on ? t.scheme.onPrimary : t.scheme.outline));
  p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
}

SwitchRow::SwitchRow(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), switch_(new Switch(this)) {
  setProperty("kit", "tile");
  setCursor(Qt::PointingHandCursor);
  auto *lay = new QHBoxLayout(this);
  lay->setContentsMargins(16, 4, 16, 4);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new QLabel(this);
  title_->setProperty("role", "tileTitle");
  title_->setWordWrap(true);
  texts->addWidget(title_);
  subtitle_ = new QLabel(this);
  subtitle_->setProperty("role", "secondary");
  subtitle_->setWordWrap(true);
  texts->addWidget(subtitle_);
  setTexts(title, subtitle);
  lay->addLayout(texts, 1);
  lay->addWidget(switch_, 0, Qt::AlignVCenter);
  // Uses clicked, which setChecked doesn't send, so changes made from code stay silent.
  connect(switch_, &QAbstractButton::clicked, this, &SwitchRow::toggled);
}

void SwitchRow::setChecked(bool on) { switch_->setChecked(on); }

void SwitchRow::setTexts(const QString &title, const QString &subtitle) {
  title_->setText(title);
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}
bool SwitchRow::isChecked() const { return switch_->isChecked(); }

// Handles clicks on the row outside the switch. Calling toggle changes the state without sending
// clicked, so the signal has to be sent here. A release outside the row changes nothing.
void SwitchRow::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    switch_->toggle();
    emit toggled(switch_->isChecked());
  }
}

// The slider holds a step from 0 to divisions_, and at least one division is kept because the step
// is divided by that number. The formatter must be set before the first refreshLabel, which calls
// it.
ValueSlider::ValueSlider(double min, double max, int divisions, QWidget *parent)
    : QWidget(parent), min_(min), max_(max), divisions_(divisions < 1 ? 1 : divisions) {
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  label_ = new QLabel(this);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, divisions_);
  slider_->setPageStep(1);
  slider_->setCursor(Qt::PointingHandCursor);
  lay->addWidget(label_);
  lay->addWidget(slider_);
  format_ = [](double v) { return QString::number(v); };
  connect(slider_, &QSlider::valueChanged, this, [this](int step) {
    refreshLabel();
    emit valueChanged(at(step));
  });
  refreshLabel();
}

// With a range of 0 to 10 in 4 divisions, step 3 is 7.5.
double ValueSlider::at(int step) const { return min_ + (max_ - min_) * step / divisions_; }

// Snaps to the nearest step: in a range of 0 to 10 with 4 divisions, 6 becomes step 2, so value()
// then returns 5. Values outside the range go to its ends; NaN and infinities are ignored.
void ValueSlider::setValue(double v) {
  if (!std::isfinite(v)) return;
  const double clamped = std::min(std::max(v, min_), max_);
  const int step = static_cast<int>(std::lround((clamped - min_) / (max_ - min_) * divisions_));
  // Blocking keeps valueChanged for changes made on the slider, but it also stops the lambda that
  // updates the label, hence the explicit refresh.
  QSignalBlocker block(slider_);
  slider_->setValue(step);
  refreshLabel();
}

double ValueSlider::value() const { return at(slider_->value()); }

// The function must not be empty, as it is called at once to redraw the label.
void ValueSlider::setFormatter(std::function<QString(double)> f) {
  format_ = std::move(f);
  refreshLabel();
}

void ValueSlider::refreshLabel() { label_->setText(format_(value())); }

Pill::Pill(std::string_view icon, const QString &label, bool filled, QWidget *parent)
    : QPushButton(label, parent), glyph_(iconGlyph(icon)), filled_(filled) {
  setProperty("kit", "pill");
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(44);
}

// Adds 60 to the label's width, more than the 48 of wholeWidth, so at its hinted width the pill
// shows the whole label.
QSize Pill::sizeHint() const {
  QFontMetrics fm(font());
  return {fm.horizontalAdvance(text()) + 20 + 24 + 16, 44};
}

int Pill::wholeWidth() const {
  // The icon's inset, the icon and its gap, the label and the inset after it (paintEvent).
  return 12 + 28 + QFontMetrics(font()).horizontalAdvance(text()) + 8;
}

void Pill::paintEvent(QPaintEvent *) {
  const theme::Theme &t = theme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The filled pill is the sheet's one green accent action.
  const QColor bg = filled_ ? QColor(t.dark() ? 0xFF66BB6Au : 0xFF2E7D32u)
                            : theme::qcolor(t.scheme.secondaryContainer);
  const QColor fg = filled_ ? QColor(t.dark() ? 0xFF0B2E0Fu : 0xFFFFFFFFu)
                            : theme::qcolor(t.scheme.onSecondaryContainer);
  QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(underMouse() ? bg.lighter(108) : bg);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  QFontMetrics fm(font());
  const int textW = fm.horizontalAdvance(text());
  const int total = 20 + 8 + textW;
  // Centres icon and label together, but never closer than 12 to the left edge. For a label 100
  // wide in a pill of 148, x is 12 and the text gets 148 - 12 - 36 = 100, exactly enough; anything
  // narrower elides it. This is the sum in wholeWidth, so both must change together.
  int x = std::max(12, (width() - total) / 2);
  p.setPen(fg);
  p.setFont(iconFont(20));
  p.drawText(QRect(x, 0, 20, height()), Qt::AlignCenter, glyph_);
  // Back from the icon font to the font that fm measured with.
  p.setFont(font());
  p.drawText(QRect(x + 28, 0, width() - x - 28 - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
             fm.elidedText(text(), Qt::ElideRight, width() - x - 36));
}

}  // namespace kit
