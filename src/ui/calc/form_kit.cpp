#include "ui/calc/form_kit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QVBoxLayout>

#include "calc/screen_model.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/theme/style.h"

namespace ui::calc {
namespace cv = ::calc::view;

namespace {
constexpr const char *kAccentProp = "calcAccent";

int px(double v) { return theme::scaled(v, theme::currentScale()); }

QString rgba(QColor c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

void repolish(QWidget *w) {
  w->style()->unpolish(w);
  w->style()->polish(w);
}

QColor warnColor() { return theme::qcolor(::calc::warnColor(theme::current().dark())); }
QColor mutedColor() { return theme::qcolor(theme::current().scheme.onSurfaceVariant); }
}  // namespace

void setAccent(QWidget *root, QColor accent) {
  root->setProperty(kAccentProp, accent);
  root->setStyleSheet(calcStyle(accent));
  for (QWidget *w : root->findChildren<QWidget *>()) w->update();
}

QColor accentOf(const QWidget *w) {
  for (const QWidget *p = w; p; p = p->parentWidget()) {
    QVariant v = p->property(kAccentProp);
    if (v.isValid()) return v.value<QColor>();
  }
  return theme::qcolor(theme::current().scheme.primary);
}

QColor alpha(QColor c, double opacity) {
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

QString calcStyle(QColor a) {
  const theme::Theme &t = theme::current();
  const auto &s = t.scheme;
  QString css;
  css += QStringLiteral("QFrame[calc=\"field\"] { background: %1; border: 1px solid %2; border-radius: 12px; }\n"
                        "QFrame[calc=\"field\"][focused=\"true\"] { border: 2px solid %3; }\n")
             .arg(rgba(alpha(a, 0.06)), rgba(alpha(a, 0.35)), rgba(a));
  css += QStringLiteral("QLabel[calc=\"fieldLabel\"] { color: %1; font-weight: 600; font-size: %2px; background: transparent; border: none; }\n")
             .arg(rgba(a))
             .arg(px(12));
  css += QStringLiteral("QLineEdit[calc=\"input\"] { background: transparent; border: none; font-family: \"%1\"; font-size: %2px; padding: 0; }\n")
             .arg(theme::kMonoFamily)
             .arg(px(16));
  css += QStringLiteral("QComboBox[calc=\"drop\"] { background: transparent; border: none; font-size: %1px; padding: 0; }\n")
             .arg(px(14));
  css += QStringLiteral("QFrame[calc=\"note\"] { background: %1; border: 1px solid %2; border-radius: 12px; }\n"
                        "QLabel[calc=\"noteIcon\"] { color: %3; background: transparent; border: none; font-family: \"%8\"; font-size: 18px; }\n"
                        "QLabel[calc=\"noteHead\"] { color: %3; font-family: \"%4\"; font-size: %5px; font-weight: bold; background: transparent; border: none; }\n"
                        "QLabel[calc=\"noteBody\"] { color: %6; font-size: %7px; background: transparent; border: none; }\n")
             .arg(rgba(alpha(a, 0.07)), rgba(alpha(a, 0.18)), rgba(a), theme::kMonoFamily)
             .arg(px(13.5))
             .arg(theme::cssColor(s.onSurfaceVariant))
             .arg(px(12.5))
             .arg(kit::iconFamily());
  css += QStringLiteral("QLabel[calc=\"icon\"] { font-family: \"%1\"; font-size: 22px; color: %2; }\n").arg(kit::iconFamily(), rgba(a));
  css += QStringLiteral("QLabel[calc=\"linePin\"] { font-weight: bold; }\n"
                        "QLabel[calc=\"lineName\"] { font-family: \"%1\"; font-weight: 600; }\n"
                        "QLabel[calc=\"lineBits\"], QLabel[calc=\"lineMono\"] { font-family: \"%1\"; }\n"
                        "QLabel[calc=\"lineRange\"] { font-size: %2px; color: %4; }\n"
                        "QLabel[calc=\"lineSub\"] { font-size: %3px; color: %4; }\n")
             .arg(theme::kMonoFamily)
             .arg(px(12.5))
             .arg(px(12))
             .arg(theme::cssColor(s.onSurfaceVariant));
  css += QStringLiteral("QLabel[calc=\"cardTitle\"] { color: %1; font-size: %2px; font-weight: bold; letter-spacing: 0.2px; }\n")
             .arg(rgba(a))
             .arg(px(13.5));
  css += QStringLiteral("QLabel[calc=\"cardSmall\"] { font-size: %1px; }\n").arg(px(12));
  css += QStringLiteral("QLabel[calc=\"monoText\"] { font-family: \"%1\"; font-size: %2px; }\n"
                        "QLabel[calc=\"monoBold\"] { font-family: \"%1\"; font-weight: bold; }\n")
             .arg(theme::kMonoFamily)
             .arg(px(13.5));
  css += QStringLiteral("QLabel[calc=\"heading\"] { font-size: %1px; font-weight: 600; }\n").arg(px(16));
  css += QStringLiteral("QLabel[calc=\"caption\"] { color: %1; font-size: %2px; }\n")
             .arg(theme::cssColor(s.onSurfaceVariant))
             .arg(px(13));
  css += QStringLiteral("QLabel[calc=\"rowLabel\"] { color: %1; font-size: %2px; }\n")
             .arg(theme::cssColor(s.onSurfaceVariant))
             .arg(px(14));
  css += QStringLiteral("QLabel[calc=\"rowValue\"] { font-family: \"%1\"; font-size: %2px; font-weight: bold; }\n")
             .arg(theme::kMonoFamily)
             .arg(px(17));
  css += QStringLiteral("QFrame[calc=\"rule\"] { background: %1; border: none; min-height: 1px; max-height: 1px; }\n")
             .arg(rgba(alpha(theme::qcolor(s.outlineVariant), 0.5)));
  css += QStringLiteral("QPushButton[kit=\"chip\"]:checked { background: %1; color: %2; border-color: %2; }\n")
             .arg(rgba(alpha(a, 0.18)), rgba(a));
  css += QStringLiteral("QPushButton[kit=\"segment\"] { border-color: %1; }\n"
                        "QPushButton[kit=\"segment\"]:checked { background: %2; color: %3; }\n")
             .arg(rgba(alpha(a, 0.45)), rgba(alpha(a, 0.16)), rgba(a));
  css += QStringLiteral("QPushButton[calc=\"tonal\"] { background: %1; color: %2; border: none; border-radius: 18px; "
                        "padding: 8px 16px; font-family: \"%3\"; font-size: %4px; font-weight: 600; }\n"
                        "QPushButton[calc=\"tonal\"]:hover { background: %5; }\n"
                        "QPushButton[calc=\"tonal\"]:disabled { color: %6; background: %7; }\n")
             .arg(rgba(alpha(a, 0.16)), rgba(a), theme::kMonoFamily)
             .arg(px(14))
             .arg(rgba(alpha(a, 0.26)), rgba(alpha(theme::qcolor(s.onSurface), 0.38)), rgba(alpha(theme::qcolor(s.onSurface), 0.08)));
  css += QStringLiteral("QFrame[calc=\"mcuRow\"] { background: %1; border: 1px solid %2; border-radius: 14px; }\n"
                        "QFrame[calc=\"mcuRow\"][compared=\"true\"] { background: %3; }\n")
             .arg(theme::cssColor(s.surfaceContainerLowest), rgba(alpha(a, 0.25)), rgba(alpha(a, 0.10)));
  return css;
}

QIcon glyphIcon(const char *name, QColor color, int size) {
  QPixmap pm(size * 2, size * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setFont(kit::iconFont(size));
  p.setPen(color);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, kit::iconGlyph(name));
  p.end();
  return QIcon(pm);
}

// ---------------- Page ----------------

Page::Page(QWidget *parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body_ = new QWidget;
  body_->setObjectName("calcPageBody");
  body_->setAttribute(Qt::WA_TranslucentBackground);
  body_->setStyleSheet("QWidget#calcPageBody { background: transparent; }");
  col_ = new QVBoxLayout(body_);
  col_->setSpacing(0);
  col_->setContentsMargins(16, 16, 16, 28);
  setWidget(body_);
  viewport()->setAutoFillBackground(false);
  setStyleSheet("QScrollArea { background: transparent; }");
}

void Page::keyPressEvent(QKeyEvent *e) {
  // Alt+Left is the window's back key; the scroll area would scroll sideways with it.
  if (e->key() == Qt::Key_Left && (e->modifiers() & Qt::AltModifier)) {
    e->ignore();
    return;
  }
  QScrollArea::keyPressEvent(e);
}

void Page::resizeEvent(QResizeEvent *e) {
  QScrollArea::resizeEvent(e);
  int side = static_cast<int>(::calc::pageSidePadding(viewport()->width()));
  col_->setContentsMargins(side, 16, side, 28);
}

// ---------------- Field ----------------

Field::Field(const QString &text, QWidget *parent) : QFrame(parent) {
  setProperty("calc", "field");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(12, 6, 12, 6);
  col->setSpacing(0);
  label_ = new QLabel(this);
  label_->setProperty("calc", "fieldLabel");
  edit_ = new QLineEdit(text, this);
  edit_->setProperty("calc", "input");
  col->addWidget(label_);
  col->addWidget(edit_);
  edit_->installEventFilter(this);
  connect(edit_, &QLineEdit::textEdited, this, [this] { emit edited(); });
}

void Field::setLabel(const QString &label) {
  if (label_->text() != label) label_->setText(label);
}

std::string Field::text() const { return edit_->text().toStdString(); }

void Field::setText(const std::string &text) {
  QString q = qs(text);
  if (edit_->text() != q) edit_->setText(q);
}

bool Field::eventFilter(QObject *o, QEvent *e) {
  if (o == edit_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
    setProperty("focused", e->type() == QEvent::FocusIn);
    repolish(this);
  }
  return QFrame::eventFilter(o, e);
}

// ---------------- DropField ----------------

DropField::DropField(QWidget *parent) : QFrame(parent) {
  setProperty("calc", "field");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(12, 6, 8, 6);
  col->setSpacing(0);
  label_ = new QLabel(this);
  label_->setProperty("calc", "fieldLabel");
  box_ = new QComboBox(this);
  box_->setProperty("calc", "drop");
  box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box_->setMinimumContentsLength(8);
  box_->view()->setTextElideMode(Qt::ElideRight);
  col->addWidget(label_);
  col->addWidget(box_);
  connect(box_, &QComboBox::activated, this, &DropField::chosen);
}

void DropField::setLabel(const QString &label) {
  if (label_->text() != label) label_->setText(label);
}

void DropField::setItems(const std::vector<std::string> &items, int index) {
  bool same = box_->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < box_->count(); ++i) same = box_->itemText(i) == qs(items[size_t(i)]);
  QSignalBlocker block(box_);
  if (!same) {
    box_->clear();
    for (const auto &s : items) box_->addItem(qs(s));
  }
  if (box_->currentIndex() != index) box_->setCurrentIndex(index);
}

// ---------------- ChoiceChips ----------------

ChoiceChips::ChoiceChips(QWidget *parent) : QWidget(parent) {
  col_ = new QVBoxLayout(this);
  col_->setContentsMargins(0, 12, 0, 0);
  col_->setSpacing(6);
  caption_ = new QLabel(this);
  caption_->setProperty("calc", "caption");
  col_->addWidget(caption_);
}

void ChoiceChips::setCaption(const QString &caption) {
  if (caption_->text() != caption) caption_->setText(caption);
}

void ChoiceChips::setOptions(const QStringList &labels, int selected) {
  if (!group_ || group_->count() != labels.size()) {
    delete group_;
    group_ = new kit::ChipGroup(labels, kit::Chip::Kind::choice, this);
    col_->addWidget(group_);
    // Tapping the selected chip chooses it again.
    for (int i = 0; i < group_->count(); ++i)
      connect(group_->chip(i), &QPushButton::clicked, this, [this, i] { emit chosen(i); });
  }
  for (int i = 0; i < labels.size(); ++i) {
    if (group_->chip(i)->text() != labels[i]) group_->chip(i)->setText(labels[i]);
  }
  group_->setSelected(selected, true);
}

// ---------------- NoteBox ----------------

NoteBox::NoteBox(QWidget *parent) : QFrame(parent) {
  setProperty("calc", "note");
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  auto *icon = new QLabel(kit::iconGlyph("functions"), this);
  icon->setProperty("calc", "noteIcon");
  icon->setFont(kit::iconFont(18));
  icon->setAlignment(Qt::AlignTop);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto *col = new QVBoxLayout;
  col->setSpacing(4);
  heading_ = new QLabel(this);
  heading_->setProperty("calc", "noteHead");
  heading_->setWordWrap(true);
  body_ = new QLabel(this);
  body_->setProperty("calc", "noteBody");
  body_->setWordWrap(true);
  body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  col->addWidget(heading_);
  col->addWidget(body_);
  row->addLayout(col, 1);
}

void NoteBox::setText(const std::string &text) {
  ::calc::NoteParts p = ::calc::splitNote(text);
  heading_->setVisible(p.heading.has_value());
  QString h = p.heading ? qs(*p.heading) : QString();
  if (heading_->text() != h) heading_->setText(h);
  if (body_->text() != qs(p.body)) body_->setText(qs(p.body));
  setVisible(!text.empty());
}

QString NoteBox::heading() const { return heading_->isVisibleTo(this) ? heading_->text() : QString(); }
QString NoteBox::body() const { return body_->text(); }

// ---------------- CardView ----------------

CardView::CardView(QWidget *parent) : QFrame(parent) {
  setProperty("calc", "card");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(16 + 5, 12, 16, 6);
  col->setSpacing(0);
  title_ = new QLabel(this);
  title_->setProperty("calc", "cardTitle");
  title_->setWordWrap(true);
  col->addWidget(title_);
  col->addSpacing(2);
  items_ = new QVBoxLayout;
  items_->setSpacing(0);
  col->addLayout(items_);
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(10);
  shadow->setOffset(0, 3);
  shadow->setColor(alpha(accentOf(parent), 0.10));
  setGraphicsEffect(shadow);
}

void CardView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor a = accentOf(this);
  if (auto *s = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect())) s->setColor(alpha(a, 0.10));
  QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(r, 14, 14);
  p.fillPath(path, theme::qcolor(theme::current().scheme.surfaceContainerLowest));
  p.save();
  p.setClipPath(path);
  p.fillRect(QRectF(0, 0, 5, height()), a);
  p.restore();
  p.setPen(QPen(alpha(a, 0.25), 1));
  p.drawPath(path);
}

namespace {

std::string shapeOf(const cv::Card &c, LineStyle lines) {
  std::string s = lines == LineStyle::pins ? "p" : "f";
  for (const cv::Item &i : c.items) s += char('0' + int(i.kind));
  return s;
}

void setLabelText(QLabel *l, const std::string &text) {
  QString q = qs(text);
  if (l->text() != q) l->setText(q);
}

void setColor(QLabel *l, std::optional<QColor> c) {
  QPalette pal = l->palette();
  QString css = c ? QStringLiteral("color: %1;").arg(c->name(QColor::HexArgb)) : QString();
  if (l->property("calcColor").toString() != css) {
    l->setProperty("calcColor", css);
    l->setStyleSheet(css.isEmpty() ? QString() : QStringLiteral("QLabel { %1 }").arg(css));
  }
  (void)pal;
}

QWidget *makeItem(const cv::Item &it, LineStyle lines, QWidget *parent) {
  switch (it.kind) {
    case cv::Item::Kind::row: {
      auto *w = new QWidget(parent);
      auto *col = new QVBoxLayout(w);
      col->setContentsMargins(0, 8, 0, 0);
      col->setSpacing(8);
      auto *row = new QHBoxLayout;
      row->setSpacing(12);
      auto *l = new QLabel(w);
      l->setObjectName("rowLabel");
      l->setProperty("calc", "rowLabel");
      l->setWordWrap(true);
      auto *v = new QLabel(w);
      v->setObjectName("rowValue");
      v->setProperty("calc", "rowValue");
      v->setWordWrap(true);
      v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      v->setTextInteractionFlags(Qt::TextSelectableByMouse);
      row->addWidget(l, 2, Qt::AlignBaseline);
      row->addWidget(v, 3, Qt::AlignBaseline);
      col->addLayout(row);
      auto *rule = new QFrame(w);
      rule->setProperty("calc", "rule");
      col->addWidget(rule);
      return w;
    }
    case cv::Item::Kind::text: {
      auto *l = new QLabel(parent);
      l->setObjectName("cardText");
      l->setWordWrap(true);
      l->setTextInteractionFlags(Qt::TextSelectableByMouse);
      l->setContentsMargins(0, 6, 0, 6);
      return l;
    }
    case cv::Item::Kind::note: {
      auto *w = new QWidget(parent);
      auto *col = new QVBoxLayout(w);
      col->setContentsMargins(0, 14, 0, 6);
      col->addWidget(new NoteBox(w));
      return w;
    }
    case cv::Item::Kind::gap: {
      auto *w = new QWidget(parent);
      w->setFixedHeight(8);
      return w;
    }
    case cv::Item::Kind::line: {
      auto *w = new QWidget(parent);
      auto *row = new QHBoxLayout(w);
      row->setContentsMargins(0, 5, 0, 5);
      row->setSpacing(10);
      auto *l = new QLabel(w);
      l->setObjectName("lineLabel");
      l->setFixedWidth(lines == LineStyle::pins ? 36 : 96);
      auto *v = new QLabel(w);
      v->setObjectName("lineValue");
      v->setFixedWidth(lines == LineStyle::pins ? 56 : 48);
      auto *tc = new QVBoxLayout;
      tc->setSpacing(2);
      auto *t = new QLabel(w);
      t->setObjectName("lineText");
      t->setWordWrap(true);
      t->setTextInteractionFlags(Qt::TextSelectableByMouse);
      auto *s = new QLabel(w);
      s->setObjectName("lineSub");
      s->setWordWrap(true);
      tc->addWidget(t);
      tc->addWidget(s);
      row->addWidget(l, 0, Qt::AlignTop);
      row->addWidget(v, 0, Qt::AlignTop);
      row->addLayout(tc, 1);
      l->setProperty("calc", lines == LineStyle::pins ? "linePin" : "lineName");
      v->setProperty("calc", lines == LineStyle::pins ? "lineBits" : "lineRange");
      if (lines == LineStyle::fields) t->setProperty("calc", "lineMono");
      s->setProperty("calc", "lineSub");
      return w;
    }
  }
  return new QWidget(parent);
}

void fillItem(QWidget *w, const cv::Item &it, LineStyle) {
  const QColor warn = warnColor(), muted = mutedColor();
  switch (it.kind) {
    case cv::Item::Kind::row: {
      auto *l = w->findChild<QLabel *>("rowLabel");
      auto *v = w->findChild<QLabel *>("rowValue");
      setLabelText(l, it.label);
      setLabelText(v, it.value);
      setColor(v, it.warn ? std::optional<QColor>(warn) : it.muted ? std::optional<QColor>(muted) : std::nullopt);
      break;
    }
    case cv::Item::Kind::text: {
      auto *l = static_cast<QLabel *>(w);
      setLabelText(l, it.text);
      setColor(l, it.warn ? std::optional<QColor>(warn) : it.muted ? std::optional<QColor>(muted) : std::nullopt);
      // A tab may give a text a look of its own (the bit calculator's binary line).
      const QString keep = l->property("calcKeep").toString();
      const QString role = !keep.isEmpty() ? keep : it.small ? "cardSmall" : "cardText";
      if (l->property("calc").toString() != role) {
        l->setProperty("calc", role);
        repolish(l);
      }
      break;
    }
    case cv::Item::Kind::note: w->findChild<NoteBox *>()->setText(it.text); break;
    case cv::Item::Kind::gap: break;
    case cv::Item::Kind::line: {
      auto *l = w->findChild<QLabel *>("lineLabel");
      auto *v = w->findChild<QLabel *>("lineValue");
      auto *t = w->findChild<QLabel *>("lineText");
      auto *s = w->findChild<QLabel *>("lineSub");
      setLabelText(l, it.label);
      setLabelText(v, it.value);
      setLabelText(t, it.text);
      setLabelText(s, it.sub);
      s->setVisible(!it.sub.empty());
      const QColor primary = theme::qcolor(theme::current().scheme.primary);
      setColor(l, it.accent ? std::optional<QColor>(primary) : std::nullopt);
      break;
    }
  }
}

}  // namespace

void CardView::setCard(const cv::Card &card, LineStyle lines) {
  card_ = card;
  std::string shape = shapeOf(card, lines);
  if (shape != shape_) {
    for (QWidget *w : itemWidgets_) delete w;
    itemWidgets_.clear();
    for (const cv::Item &it : card.items) {
      QWidget *w = makeItem(it, lines, this);
      items_->addWidget(w);
      itemWidgets_.push_back(w);
    }
    shape_ = shape;
  }
  title_->setVisible(card.title.has_value());
  setLabelText(title_, card.title.value_or(""));
  for (size_t i = 0; i < card.items.size(); ++i) fillItem(itemWidgets_[i], card.items[i], lines);
  update();
}

void CardView::setFooter(QWidget *w) {
  footer_ = w;
  w->setParent(this);
  static_cast<QVBoxLayout *>(layout())->addWidget(w, 0, Qt::AlignLeft);
}

QStringList CardView::texts() const {
  QStringList out;
  if (card_.title) out << qs(*card_.title);
  for (const cv::Item &i : card_.items) {
    for (const std::string *s : {&i.label, &i.value, &i.text, &i.sub})
      if (!s->empty()) out << qs(*s);
  }
  return out;
}

// ---------------- CardStack ----------------

CardStack::CardStack(QWidget *parent) : QWidget(parent) {
  col_ = new QVBoxLayout(this);
  col_->setContentsMargins(0, 0, 0, 0);
  col_->setSpacing(0);
}

void CardStack::setCards(const std::vector<cv::Card> &cards, LineStyle lines) {
  while (cards_.size() < cards.size()) {
    auto *head = new QLabel(this);
    head->setProperty("calc", "heading");
    head->setContentsMargins(0, 14, 0, 0);
    auto *c = new CardView(this);
    auto *holder = new QWidget(this);
    auto *hc = new QVBoxLayout(holder);
    hc->setContentsMargins(0, 14, 0, 0);
    hc->addWidget(c);
    col_->addWidget(head);
    col_->addWidget(holder);
    heads_.push_back(head);
    cards_.push_back(c);
  }
  for (size_t i = 0; i < cards_.size(); ++i) {
    bool on = i < cards.size();
    cards_[i]->parentWidget()->setVisible(on);
    bool head = on && headings_ && cards[i].heading.has_value();
    heads_[i]->setVisible(head);
    if (on) {
      if (head) setLabelText(heads_[i], *cards[i].heading);
      cards_[i]->setCard(cards[i], lines);
    }
  }
  count_ = static_cast<int>(cards.size());
}

int CardStack::count() const { return count_; }
CardView *CardStack::card(int i) const { return i >= 0 && i < count_ ? cards_[size_t(i)] : nullptr; }

QStringList cardTexts(const QWidget *w) {
  QStringList out;
  for (CardView *c : w->findChildren<CardView *>()) {
    if (!c->isVisibleTo(w)) continue;
    out << c->texts();
  }
  return out;
}

}  // namespace ui::calc
