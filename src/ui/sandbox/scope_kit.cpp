/*
 * Builds the panels' small widgets from plain Qt widgets, each drawn by its own style sheet with
 * colours and scale read from the current theme. The widgets hold no model values: a tap on a Knob
 * or Seg only runs the owner's callback, and the owner then pushes the new state back through
 * set(), setOptions(), setSelected() or setAccent(). Those setters compare with what is already
 * shown before touching texts, cells or sheets, so they can be called after every change. Group
 * only lays out the controls and notes it is handed.
 */
#include "ui/sandbox/scope_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/kit/controls.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/wrap_label.h"
#include "ui/theme/style.h"

namespace ui::sb {

// The result ends in a semicolon and a space, so further properties can be appended directly, as
// setSheetFont does.
QString scopeFontCss(const QFont &f) {
  // A font sized in points has no pixel size (-1): its size goes over in points.
  const QString size = f.pixelSize() > 0 ? QStringLiteral("%1px").arg(f.pixelSize())
                                         : QStringLiteral("%1pt").arg(std::max(1.0, f.pointSizeF()));
  return QStringLiteral("font-family: \"%1\"; font-size: %2; font-weight: %3; ")
      .arg(f.family(), size)
      .arg(int(f.weight()));
}

// setStyleSheet replaces the widget's whole sheet, so every call must pass all the extra
// properties again, not just the changed one.
void setSheetFont(QWidget *w, const QFont &f, const QString &extra) {
  w->setFont(f);
  w->setStyleSheet(scopeFontCss(f) + extra);
}

// Scales x by its decade m and takes the first step beyond it. For x = 300, m is 100 and the ratio
// 3: up gives 500, down gives 200.
double step125(bool up, double x) {
  // The slack factors keep the ladder right when the logarithm lands just below a
  // decade or x sits between two steps.
  const double e = std::floor(std::log(x) / 2.302585092994046);
  const double m = std::pow(10.0, e);
  if (up) {
    for (double v : {1.0, 2.0, 5.0, 10.0})
      if (x / m * 1.0001 < v) return v * m;
    // Reached when the ratio is practically 10, as when the logarithm of 1000 lands just under 3:
    // m is then 100 and the next step is 2000.
    return 20 * m;
  }
  for (double v : {10.0, 5.0, 2.0, 1.0})
    if (x / m * 0.9999 > v) return v * m;
  // Reached when x is itself the decade's first step: from 1 the ladder goes down to 0.5.
  return 0.5 * m;
}

theme::Argb chTextColor(int index, bool dark) {
  if (dark) return kScopeCh[index == 0 ? 0 : 1];
  return index == 0 ? 0xFF8A6D00u : 0xFF00788Au;
}

namespace {

QString css(theme::Argb c) { return theme::cssColor(c); }
// The given alpha replaces the colour's own instead of multiplying it.
QString cssAlpha(theme::Argb c, double alpha) {
  QColor q = theme::qcolor(c);
  q.setAlphaF(float(alpha));
  return theme::cssColor(q.rgba());
}

QToolButton *knobButton(std::string_view icon, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(30, 30);
  b->setFont(kit::iconFont(16));
  b->setText(kit::iconGlyph(icon));
  const auto &s = theme::current().scheme;
  // The glyph is text in the icon font, so that font has to be in the sheet as well. The radius of
  // 15 is half the fixed size, which makes the hover background a circle.
  b->setStyleSheet(QStringLiteral("QToolButton { %4border: none; border-radius: 15px; color: %1; background: transparent; }"
                                  "QToolButton:hover { background: %2; }"
                                  "QToolButton:disabled { color: %3; }")
                       .arg(css(s.onSurface), cssAlpha(s.onSurface, 0.08), cssAlpha(s.onSurface, 0.30),
                            scopeFontCss(kit::iconFont(16))));
  return b;
}

}  // namespace

Knob::Knob(const QString &label, QWidget *parent) : QFrame(parent) {
  const auto &t = theme::current();
  const double sc = theme::currentScale();
  setObjectName(QStringLiteral("knob"));
  // The selector names the object because QLabel is a QFrame too: a bare QFrame rule would also
  // draw the border around both labels.
  setStyleSheet(QStringLiteral("QFrame#knob { border: 1px solid %1; border-radius: 8px; background: transparent; }")
                    .arg(css(t.scheme.outline)));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(0);
  minus_ = knobButton("remove", this);
  plus_ = knobButton("add", this);
  auto *col = new QVBoxLayout;
  col->setContentsMargins(2, 0, 2, 0);
  col->setSpacing(0);
  label_ = new QLabel(label, this);
  setSheetFont(label_, theme::sansFont(9.5, sc), QStringLiteral("color: %1;").arg(css(t.scheme.onSurfaceVariant)));
  label_->setAlignment(Qt::AlignCenter);
  value_ = new QLabel(this);
  valueFont_ = theme::monoFont(12, sc);
  valueFont_.setBold(true);
  setSheetFont(value_, valueFont_);
  value_->setAlignment(Qt::AlignCenter);
  col->addWidget(label_);
  col->addWidget(value_);
  row->addWidget(minus_);
  row->addLayout(col);
  row->addWidget(plus_);
  connect(minus_, &QToolButton::clicked, this, [this] {
    // Runs a copy, since the action may lead back to set(), which replaces onMinus_ while it would
    // still be executing.
    if (auto f = onMinus_) f();
  });
  connect(plus_, &QToolButton::clicked, this, [this] {
    if (auto f = onPlus_) f();
  });
}

void Knob::set(const QString &label, const QString &value, std::function<void()> onMinus, std::function<void()> onPlus,
               std::optional<theme::Argb> color) {
  if (label_->text() != label) label_->setText(label);
  if (value_->text() != value) value_->setText(value);
  onMinus_ = std::move(onMinus);
  onPlus_ = std::move(onPlus);
  // Tests the members, not the parameters, which have been moved from by now.
  minus_->setEnabled(bool(onMinus_));
  plus_->setEnabled(bool(onPlus_));
  const theme::Argb c = color ? *color : theme::current().scheme.onSurface;
  // valueColor_ starts at 0, fully transparent, so the first call with a visible colour always
  // writes the sheet. The font goes in again because the new sheet replaces the old one.
  if (c != valueColor_) {
    valueColor_ = c;
    setSheetFont(value_, valueFont_, QStringLiteral("color: %1;").arg(css(c)));
  }
}

QString Knob::label() const { return label_->text(); }
QString Knob::value() const { return value_->text(); }

Seg::Seg(QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("seg"));
  setStyleSheet(QStringLiteral("QFrame#seg { border: 1px solid %1; border-radius: 8px; background: transparent; }")
                    .arg(css(theme::current().scheme.outline)));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(0);
}

// The selected index survives a rebuild: restyle() at the end highlights the new cell at that
// position, if there is one.
void Seg::setOptions(const QStringList &labels) {
  if (labels == labels_) return;
  labels_ = labels;
  // Deleting a button also takes it out of the layout and drops its connection.
  for (QPushButton *c : cells_) delete c;
  cells_.clear();
  for (int i = 0; i < labels.size(); ++i) {
    auto *b = new QPushButton(labels[i], this);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    // The captured index stays right because any change of the labels rebuilds all the cells. A
    // click does not move the highlight; that waits for setSelected().
    connect(b, &QPushButton::clicked, this, [this, i] {
      if (auto f = onPicked) f(i);
    });
    layout()->addWidget(b);
    cells_.push_back(b);
  }
  restyle();
}

// The index is not checked against the cells: -1, or one past the end, leaves no cell highlighted.
void Seg::setSelected(int index) {
  if (index == selected_) return;
  selected_ = index;
  restyle();
}

void Seg::setAccent(std::optional<theme::Argb> accent) {
  if (accent == accent_) return;
  accent_ = accent;
  restyle();
}

// Rewrites the sheet of every cell, so the setters return early when nothing has changed.
void Seg::restyle() {
  const auto &t = theme::current();
  const double sc = theme::currentScale();
  const theme::Argb accent = accent_ ? *accent_ : t.scheme.primary;
  const int n = count();
  for (int i = 0; i < n; ++i) {
    QPushButton *b = cells_[static_cast<size_t>(i)];
    const bool sel = i == selected_;
    // Only the outer cells follow the frame's rounded corners.
    QString radius = QStringLiteral("border-radius: 0px;");
    // 7px is the frame's radius of 8 less its 1px border. A single cell is both first and last and
    // gets all four corners.
    if (i == 0) radius += QStringLiteral("border-top-left-radius: 7px; border-bottom-left-radius: 7px;");
    if (i == n - 1) radius += QStringLiteral("border-top-right-radius: 7px; border-bottom-right-radius: 7px;");
    // Each arg() fills the lowest marker left, so the calls must stay in the order %1 to %5.
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 7px 9px; font-size: %1px; font-weight: %2; "
                                    "color: %3; background: %4; %5 }")
                         .arg(theme::scaled(12, sc))
                         .arg(sel ? 800 : 500)
                         .arg(css(sel ? t.scheme.onSurface : t.scheme.onSurfaceVariant))
                         .arg(sel ? cssAlpha(accent, 0.22) : QStringLiteral("transparent"))
                         .arg(radius));
  }
}

Group::Group(const QString &title, std::optional<theme::Argb> color, bool withSwitch, QWidget *parent)
    : QWidget(parent) {
  const auto &t = theme::current();
  auto *v = box_ = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 10);
  v->setSpacing(6);
  auto *head = new QHBoxLayout;
  head->setSpacing(0);
  if (color) {
    auto *sq = new QLabel(this);
    sq->setFixedSize(10, 10);
    sq->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(css(*color)));
    head->addWidget(sq);
    head->addSpacing(6);
  }
  title_ = new QLabel(title, this);
  QFont f = theme::sansFont(12.5, theme::currentScale());
  f.setWeight(QFont::ExtraBold);
  setSheetFont(title_, f, QStringLiteral("color: %1;").arg(css(t.scheme.onSurface)));
  head->addWidget(title_);
  head->addStretch(1);
  if (withSwitch) {
    // Without withSwitch this stays null, and trailing() returns null.
    switch_ = new kit::Switch(this);
    head->addWidget(switch_);
  }
  v->addLayout(head);
  auto *body = new QWidget(this);
  flow_ = new kit::FlowLayout(body, 8, 8);
  flow_->setContentsMargins(0, 0, 0, 0);
  flow_->setCentered(true);
  // The body must remain the last item of box_, because addNote() finds its place by counting back
  // from it.
  v->addWidget(body);
}

void Group::add(QWidget *w) { flow_->addWidget(w); }

QLabel *Group::addNote(const QString &text) {
  auto *l = new kit::WrapLabel(text, this);
  l->setWordWrap(true);
  setSheetFont(l, theme::sansFont(11.5, theme::currentScale()),
               QStringLiteral("color: %1;").arg(css(theme::current().scheme.onSurfaceVariant)));
  // Inserts just before the body. With the header and body alone the count is 2 and the note goes
  // in at 1; the next goes in at 2, so notes keep the order they were added.
  box_->insertWidget(box_->count() - 1, l);
  return l;
}

QString Group::title() const { return title_->text(); }

// Drawn at twice the size for sharp edges on dense displays: 18 px gives a 36 by 36 pixmap, while
// the device pixel ratio of 2 lets the painter work in 18 px coordinates.
QIcon glyphIcon(std::string_view name, int px, QColor color) {
  QPixmap pm(px * 2, px * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setFont(kit::iconFont(px));
  p.setPen(color);
  p.drawText(QRectF(0, 0, px, px), Qt::AlignCenter, kit::iconGlyph(name));
  // Painting has to be finished before the pixmap is handed to the icon.
  p.end();
  return QIcon(pm);
}

QPushButton *outlinedButton(const QString &text, std::string_view icon, QWidget *parent) {
  const auto &t = theme::current();
  auto *b = new QPushButton(text, parent);
  b->setCursor(Qt::PointingHandCursor);
  if (!icon.empty()) {
    // The colour is baked into the pixmap, so the icon keeps the primary colour of the theme that
    // was current at creation.
    b->setIcon(glyphIcon(icon, 18, theme::qcolor(t.scheme.primary)));
    b->setIconSize(QSize(18, 18));
  }
  b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 16px; padding: 4px 12px; "
                                  "color: %2; background: transparent; font-size: %3px; }"
                                  "QPushButton:hover { background: %4; }")
                       .arg(css(t.scheme.outline), css(t.scheme.primary))
                       .arg(theme::scaled(13, theme::currentScale()))
                       .arg(cssAlpha(t.scheme.primary, 0.08)));
  return b;
}

}  // namespace ui::sb
