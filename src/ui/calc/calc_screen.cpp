#include "ui/calc/calc_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "ui/app/app_state.h"
#include "ui/calc/tabs.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/screens/coming_page.h"
#include "ui/screens/screens.h"
#include "ui/services/links.h"
#include "ui/theme/style.h"
#include "ui/sci/sci_screen.h"

namespace ui::calc {
using ::calc::TabId;

namespace {

L10n texts() { return App::instance() ? App::instance()->t() : L10n(); }
bool darkTheme() { return theme::current().dark(); }

// The scientific tab: the calculator's view with its dark key look off and the
// application's own colours.
QWidget *sciTab(QWidget *parent) {
  QWidget *inner = ui::sci::sciPage(false);
  auto *host = new QWidget(parent);
  host->setObjectName("sciTab");
  auto *col = new QVBoxLayout(host);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(inner);
  return host;
}

}  // namespace

QWidget *makeTab(TabId id, QWidget *parent) {
  switch (id) {
    case TabId::uart: return uartTab(parent);
    case TabId::timer: return timerTab(parent);
    case TabId::pwm: return pwmTab(parent);
    case TabId::adc: return adcTab(parent);
    case TabId::clock: return clockTab(parent);
    case TabId::bus: return busTab(parent);
    case TabId::gpio: return gpioTab(parent);
    case TabId::reg: return regTab(parent);
    case TabId::rtc: return rtcTab(parent);
    case TabId::mcu: return mcuTab(parent);
    case TabId::fault: return faultTab(parent);
    case TabId::sched: return schedTab(parent);
    case TabId::battery: return batteryTab(parent);
    case TabId::divider: return dividerTab(parent);
    case TabId::rc: return rcTab(parent);
    case TabId::resistor: return resistorTab(parent);
    case TabId::pullup: return pullupTab(parent);
    case TabId::iwdg: return iwdgTab(parent);
    case TabId::ldo: return ldoTab(parent);
    case TabId::xtal: return xtalTab(parent);
    case TabId::sci: return sciTab(parent);
    case TabId::bits: return bitsTab(parent);
    case TabId::sysTick: return sysTickTab(parent);
    case TabId::can: return canTab(parent);
    case TabId::lora: return loraTab(parent);
    case TabId::floatQ: return floatTab(parent);
    case TabId::crc: return crcTab(parent);
    case TabId::i2cAddr: return i2cAddrTab(parent);
  }
  return new QWidget(parent);
}

QColor tintedPage(QColor page, QColor accent, double y, double height) {
  const double reach = height * kTintReach;
  const double a = reach > 0 ? kTint * (1 - std::clamp(y / reach, 0.0, 1.0)) : 0;
  return QColor::fromRgbF(static_cast<float>(page.redF() * (1 - a) + accent.redF() * a),
                          static_cast<float>(page.greenF() * (1 - a) + accent.greenF() * a),
                          static_cast<float>(page.blueF() * (1 - a) + accent.blueF() * a));
}

// ---------------- TabButton and TabStrip ----------------

TabButton::TabButton(const char *icon, QWidget *parent) : QAbstractButton(parent), icon_(icon) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TabButton::sizeHint() const {
  QFont f = theme::sansFont(13.5, theme::currentScale(), QFont::Bold);
  int w = QFontMetrics(f).horizontalAdvance(text()) + 32;
  return {std::max(w, 72), 62};
}

void TabButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor a = accentOf(this);
  const QColor fg = isChecked() ? a : theme::qcolor(theme::current().scheme.onSurfaceVariant);
  if (underMouse()) p.fillRect(rect(), alpha(a, 0.06));
  p.setPen(fg);
  p.setFont(kit::iconFont(20));
  p.drawText(QRect(0, 8, width(), 22), Qt::AlignCenter, kit::iconGlyph(icon_));
  p.setFont(theme::sansFont(13.5, theme::currentScale(), isChecked() ? QFont::Bold : QFont::Medium));
  p.drawText(QRect(0, 34, width(), 20), Qt::AlignCenter, text());
  if (isChecked()) p.fillRect(QRect(8, height() - 3, width() - 16, 3), a);
}

TabStrip::TabStrip(QWidget *parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setFixedHeight(64);
  row_ = new QWidget;
  row_->setObjectName("tabRow");
  row_->setStyleSheet("QWidget#tabRow { background: transparent; }");
  lay_ = new QHBoxLayout(row_);
  lay_->setContentsMargins(0, 0, 0, 0);
  lay_->setSpacing(0);
  lay_->addStretch(1);
  setWidget(row_);
  viewport()->setAutoFillBackground(false);
  // Drag sideways with any pointer.
  QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
  // Fades over an edge past which more tabs lie.
  for (QWidget **fade : {&fadeLeft_, &fadeRight_}) {
    *fade = new QWidget(this);
    (*fade)->setObjectName(fade == &fadeLeft_ ? "tabFadeLeft" : "tabFadeRight");
    (*fade)->setAttribute(Qt::WA_TransparentForMouseEvents);
    (*fade)->hide();
  }
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TabStrip::placeFades);
  connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &TabStrip::placeFades);
}

bool TabStrip::moreLeft() const { return horizontalScrollBar()->value() > horizontalScrollBar()->minimum(); }
bool TabStrip::moreRight() const { return horizontalScrollBar()->value() < horizontalScrollBar()->maximum(); }

void TabStrip::resizeEvent(QResizeEvent *e) {
  QScrollArea::resizeEvent(e);
  placeFades();
}

void TabStrip::setBackdrop(std::function<QColor()> backdrop) {
  backdrop_ = std::move(backdrop);
  placeFades();
}

void TabStrip::changeEvent(QEvent *e) {
  QScrollArea::changeEvent(e);
  if (e->type() == QEvent::StyleChange || e->type() == QEvent::PaletteChange) placeFades();
}

void TabStrip::placeFades() {
  if (!fadeLeft_ || !fadeRight_) return;
  constexpr int kFade = 28;
  // What the strip lies on: its own palette holds the style sheet's transparent
  // background, which would fade to black.
  const QColor bg = backdrop_ ? backdrop_() : theme::qcolor(theme::current().scaffold);
  QColor clear = bg;
  clear.setAlpha(0);
  auto style = [&](QWidget *w, bool toRight) {
    // The page colour over the edge, clearing towards the tabs.
    const QString sheet =
        QStringLiteral("background: qlineargradient(x1:%1, y1:0, x2:%2, y2:0, stop:0 %3, stop:1 %4);")
            .arg(toRight ? 0 : 1)
            .arg(toRight ? 1 : 0)
            .arg(bg.name(QColor::HexArgb), clear.name(QColor::HexArgb));
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
  };
  style(fadeLeft_, true);
  style(fadeRight_, false);
  fadeLeft_->setGeometry(0, 0, kFade, height());
  fadeRight_->setGeometry(width() - kFade, 0, kFade, height());
  fadeLeft_->setVisible(moreLeft());
  fadeRight_->setVisible(moreRight());
  fadeLeft_->raise();
  fadeRight_->raise();
}

void TabStrip::setTabs(const std::vector<std::pair<const char *, QString>> &tabs) {
  for (TabButton *b : buttons_) delete b;
  buttons_.clear();
  for (size_t i = 0; i < tabs.size(); ++i) {
    auto *b = new TabButton(tabs[i].first, row_);
    b->setText(tabs[i].second);
    b->setObjectName(QStringLiteral("tab%1").arg(i));
    lay_->insertWidget(int(i), b);
    buttons_.push_back(b);
    connect(b, &QAbstractButton::clicked, this, [this, i] {
      setCurrent(int(i));
      emit currentChanged(int(i));
    });
  }
  current_ = 0;
  setCurrent(0);
  horizontalScrollBar()->setValue(0);
}

void TabStrip::wheelEvent(QWheelEvent *e) {
  QPoint d = e->pixelDelta().isNull() ? e->angleDelta() / 2 : e->pixelDelta();
  QScrollBar *bar = horizontalScrollBar();
  bar->setValue(bar->value() - (std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y()));
  e->accept();
}

void TabStrip::setTitles(const QStringList &titles) {
  for (int i = 0; i < titles.size() && i < count(); ++i) {
    if (buttons_[size_t(i)]->text() != titles[i]) {
      buttons_[size_t(i)]->setText(titles[i]);
      buttons_[size_t(i)]->updateGeometry();
    }
  }
}

void TabStrip::setCurrent(int i) {
  if (i < 0 || i >= count()) return;
  current_ = i;
  for (int k = 0; k < count(); ++k) buttons_[size_t(k)]->setChecked(k == i);
  ensureWidgetVisible(buttons_[size_t(i)], 24, 0);
}

// ---------------- CalcScreen ----------------

CalcScreen::CalcScreen(QWidget *parent) : QWidget(parent) {
  setObjectName("calcScreen");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  bar_ = new kit::AppBar(QString(), this);
  bar_->setBackButton(true);
  report_ = new kit::IconButton("rate_review");
  report_->setObjectName("calcReport");
  connect(report_, &QToolButton::clicked, this, &CalcScreen::report);
  bar_->addAction(report_);
  col->addWidget(bar_);
  body_ = new QWidget(this);
  body_->setObjectName("calcBody");
  auto *bc = new QVBoxLayout(body_);
  bc->setContentsMargins(0, 0, 0, 0);
  bc->setSpacing(0);
  // The head: group selector and tab bar, centred, at most 992 wide.
  auto *headRow = new QHBoxLayout;
  headRow->setContentsMargins(0, 0, 0, 0);
  auto *head = new QWidget(body_);
  head->setMaximumWidth(992);
  head->setFixedHeight(118);
  auto *hc = new QVBoxLayout(head);
  hc->setContentsMargins(16, 8, 16, 0);
  hc->setSpacing(6);
  groups_ = new kit::SegmentedButton({"", "", ""}, head);
  groups_->setObjectName("calcGroups");
  hc->addWidget(groups_);
  strip_ = new TabStrip(head);
  strip_->setObjectName("calcTabs");
  strip_->setBackdrop([this] { return stripBackdrop(); });
  hc->addWidget(strip_);
  headRow->addStretch(0);
  headRow->addWidget(head, 1);
  headRow->addStretch(0);
  bc->addLayout(headRow);
  pages_ = new QStackedWidget(body_);
  pages_->setObjectName("calcPages");
  bc->addWidget(pages_, 1);
  col->addWidget(body_, 1);
  connect(groups_, &kit::SegmentedButton::selected, this, &CalcScreen::setGroup);
  connect(strip_, &TabStrip::currentChanged, this, &CalcScreen::setCurrentTab);
  if (AppState *st = App::instance()) connect(st, &AppState::rootChanged, this, &CalcScreen::refresh);
  group_ = -1;
  setGroup(0);
}

QColor CalcScreen::accent() const { return theme::qcolor(::calc::accentOf(group_, darkTheme())); }

void CalcScreen::setGroup(int group) {
  group = std::clamp(group, 0, 2);
  if (group == group_) return;
  group_ = group;
  // A new group starts from its first tab with fresh pages.
  while (pages_->count()) {
    QWidget *w = pages_->widget(0);
    pages_->removeWidget(w);
    w->deleteLater();
  }
  const L10n t = texts();
  const auto &tabs = ::calc::calcGroups()[size_t(group)].tabs;
  std::vector<std::pair<const char *, QString>> items;
  for (const auto &tab : tabs) {
    items.emplace_back(tab.icon, qs(::calc::tabTitle(t, tab.id)));
    auto *holder = new QWidget;
    auto *l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(holder);
  }
  strip_->setTabs(items);
  refresh();
  setCurrentTab(0);
}

int CalcScreen::currentTab() const { return strip_->current(); }

QWidget *CalcScreen::page(int index) {
  QWidget *holder = pages_->widget(index);
  if (!holder) return nullptr;
  if (holder->layout()->count() == 0) {
    const auto &tabs = ::calc::calcGroups()[size_t(group_)].tabs;
    QWidget *p = makeTab(tabs[size_t(index)].id, holder);
    p->setObjectName(QStringLiteral("calcTab_%1").arg(index));
    holder->layout()->addWidget(p);
  }
  return holder->layout()->itemAt(0)->widget();
}

void CalcScreen::setCurrentTab(int index) {
  if (index < 0 || index >= pages_->count()) return;
  if (strip_->current() != index) strip_->setCurrent(index);
  page(index);
  pages_->setCurrentIndex(index);
}

std::string CalcScreen::remarkPlace() const { return ::calc::remarkPlace(texts(), group_, strip_->current()); }

void CalcScreen::report() {
  const L10n t = texts();
  links::openRemark(this, t, links::RemarkRequest{"calc", remarkPlace(), "", std::nullopt});
}

void CalcScreen::refresh() {
  const L10n t = texts();
  const QColor a = accent();
  setAccent(body_, a);
  bar_->setTitle(qs(::calc::calcScreenTitle(t)));
  bar_->backButton()->setToolTip(qs(t.s("Назад", "Back")));
  report_->setToolTip(qs(t.remarkCalcAction()));
  QStringList labels;
  // "&" would mark a shortcut letter on a button.
  for (int g = 0; g < 3; ++g) labels << qs(::calc::groupLabel(t, g)).replace("&", "&&");
  groups_->setLabels(labels);
  groups_->setSelected(group_);
  const QColor muted = theme::qcolor(theme::current().scheme.onSurfaceVariant);
  for (int g = 0; g < 3; ++g) {
    groups_->button(g)->setIcon(glyphIcon(::calc::calcGroups()[size_t(g)].icon, g == group_ ? a : muted, 18));
    groups_->button(g)->setIconSize(QSize(18, 18));
  }
  QStringList titles;
  for (const auto &tab : ::calc::calcGroups()[size_t(group_)].tabs) titles << qs(::calc::tabTitle(t, tab.id));
  strip_->setTitles(titles);
  strip_->updateFades();
  for (int i = 0; i < pages_->count(); ++i) {
    QWidget *holder = pages_->widget(i);
    if (holder->layout()->count() == 0) continue;
    if (auto *tp = qobject_cast<TabPage *>(holder->layout()->itemAt(0)->widget())) tp->refresh();
  }
  update();
}

void CalcScreen::paintEvent(QPaintEvent *) {
  // The group's tint fades out over the top third of the body.
  QPainter p(this);
  QRect r = body_->geometry();
  QLinearGradient g(r.topLeft(), QPointF(r.left(), r.top() + r.height() * kTintReach));
  g.setColorAt(0, alpha(accent(), kTint));
  g.setColorAt(1, alpha(accent(), 0.0));
  p.fillRect(r, g);
}

void CalcScreen::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  strip_->updateFades();  // the tint behind the strip follows the body's height
}

QColor CalcScreen::stripBackdrop() const {
  const QRect r = body_->geometry();
  const double y = strip_->mapTo(this, QPoint(0, strip_->height() / 2)).y() - r.top();
  return tintedPage(theme::qcolor(theme::current().scaffold), accent(), y, r.height());
}

// ---------------- SoloCalcScreen ----------------

SoloCalcScreen::SoloCalcScreen(std::string id, std::function<std::string(const L10n &)> title, QWidget *child,
                               bool dark, QWidget *parent)
    : QWidget(parent), id_(std::move(id)), title_(std::move(title)), child_(child), dark_(dark) {
  setObjectName("soloCalcScreen");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  bar_ = new kit::AppBar(QString(), this);
  bar_->setBackButton(true);
  report_ = new kit::IconButton("rate_review");
  report_->setObjectName("calcReport");
  connect(report_, &QToolButton::clicked, this, [this] {
    links::openRemark(this, texts(), links::RemarkRequest{"calc", place(), "", std::nullopt});
  });
  bar_->addAction(report_);
  col->addWidget(bar_);
  child_->setParent(this);
  col->addWidget(child_, 1);
  if (AppState *st = App::instance()) connect(st, &AppState::rootChanged, this, &SoloCalcScreen::refresh);
  refresh();
}

std::string SoloCalcScreen::place() const { return title_(texts()); }

void SoloCalcScreen::refresh() {
  const L10n t = texts();
  setAccent(child_, theme::qcolor(::calc::soloAccent(dark_ || darkTheme())));
  bar_->setTitle(qs(title_(t)));
  bar_->backButton()->setToolTip(qs(t.s("Назад", "Back")));
  report_->setToolTip(qs(t.remarkCalcAction()));
  if (auto *tp = qobject_cast<TabPage *>(child_)) tp->refresh();
}

QWidget *makeBitsScreen() {
  return new SoloCalcScreen("bits", [](const L10n &t) { return t.bitsCalc(); }, bitsTab(nullptr), false);
}

namespace {
ui::screens::Register regCalc(ui::screens::ScreenId::calc, [](const ui::screens::ScreenArgs &) -> QWidget * {
  return new CalcScreen;
});
ui::screens::Register regBits(ui::screens::ScreenId::bits, [](const ui::screens::ScreenArgs &) -> QWidget * {
  return makeBitsScreen();
});
}  // namespace

}  // namespace ui::calc
