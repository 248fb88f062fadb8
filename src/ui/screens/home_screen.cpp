#include "ui/screens/home_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <functional>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "content/manifest.h"
#include "content/repository.h"
#include "ui/app/app_state.h"
#include "ui/app/store_bar.h"
#include "ui/app/startup.h"
#include "ui/kit/controls.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/keyboard.h"
#include "ui/kit/navigator.h"
#include "ui/mascot/mascot_nav.h"
#include "ui/reading/bits.h"
#include "ui/reading/scroll_aids.h"
#include "ui/screens/part_screen.h"
#include "ui/screens/screens.h"
#include "ui/services/links.h"
#include "ui/theme/style.h"
#include "ui/widgets/lang_toggle.h"
#include "ui/widgets/pdf_menu.h"
#include "ui/widgets/settings_sheet.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/first_frame.h"

namespace ui::screens {

using reading::qs;

namespace {

const char *kSandboxRu = "Лаборатория";
const char *kSandboxEn = "Lab";

QProgressBar *thinBar(double value, uint32_t color, uint32_t track, int height, QWidget *parent) {
  auto *b = new QProgressBar(parent);
  b->setTextVisible(false);
  b->setRange(0, 1000);
  b->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 1000)));
  b->setFixedHeight(height);
  b->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: %3px; }"
                                  "QProgressBar::chunk { background: %2; border-radius: %3px; }")
                       .arg(reading::rgba(track, theme::qcolor(track).alphaF()), theme::cssColor(color))
                       .arg(height / 2));
  return b;
}

kit::IconButton *action(std::string_view icon, const QString &tip, const char *name, QWidget *parent) {
  auto *b = new kit::IconButton(icon, tip, parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  return b;
}

double ratio(int64_t a, int64_t b) { return b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0.0; }

// A progress ring for the studied pill.
class Ring : public QWidget {
 public:
  Ring(double v, uint32_t color, uint32_t track, QWidget *parent) : QWidget(parent), v_(v), c_(color), t_(track) {
    setFixedSize(28, 28);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(3, 3, 22, 22);
    p.setPen(QPen(theme::qcolor(t_), 3));
    p.drawEllipse(r);
    p.setPen(QPen(theme::qcolor(c_), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(r, 90 * 16, -static_cast<int>(std::lround(v_ * 360 * 16)));
  }

 private:
  double v_;
  uint32_t c_, t_;
};

}  // namespace

// ---- HeadLayout ----

HeadLayout::~HeadLayout() {
  for (QLayoutItem *i : items_) delete i;
}

void HeadLayout::setSide(double side) {
  if (side == side_) return;
  side_ = side;
  invalidate();
}

double HeadLayout::pillsX(double side, double titleW, double W) { return std::min(std::max(side, titleW + 20), W); }

void HeadLayout::addItem(QLayoutItem *item) { items_.push_back(item); }
QLayoutItem *HeadLayout::itemAt(int i) const { return i >= 0 && i < count() ? items_[static_cast<size_t>(i)] : nullptr; }
QLayoutItem *HeadLayout::takeAt(int i) {
  if (i < 0 || i >= count()) return nullptr;
  QLayoutItem *it = items_[static_cast<size_t>(i)];
  items_.erase(items_.begin() + i);
  return it;
}

QSize HeadLayout::sizeHint() const {
  int w = 0, h = 0;
  for (QLayoutItem *i : items_) {
    w += i->sizeHint().width();
    h = std::max(h, i->sizeHint().height());
  }
  return {w + 20, h};
}

QSize HeadLayout::minimumSize() const {
  int h = 0;
  for (QLayoutItem *i : items_) h = std::max(h, i->minimumSize().height());
  return {0, h};
}

void HeadLayout::setGeometry(const QRect &r) {
  QLayout::setGeometry(r);
  if (items_.empty()) return;
  const int W = r.width(), H = r.height();
  QLayoutItem *title = items_[0];
  QSize ts = title->sizeHint().boundedTo(QSize(W, H));
  QLayoutItem *pills = items_.size() < 2 ? nullptr : items_[1];
  int x = static_cast<int>(std::lround(pillsX(side_, ts.width(), W)));
  // The pills stand whole: where they would be cut, the title gives way first (its date
  // ends in "…"), down to its own minimum.
  if (pills && W - x < pills->minimumSize().width()) {
    x = std::max(title->minimumSize().width() + 20, W - pills->minimumSize().width());
    ts.setWidth(std::min(ts.width(), x - 20));
  }
  title->setGeometry(QRect(r.x(), r.y() + (H - ts.height()) / 2, ts.width(), ts.height()));
  if (!pills) return;
  const QSize ps = pills->sizeHint().boundedTo(QSize(std::max(0, W - x), H));
  pills->setGeometry(QRect(r.x() + x, r.y() + (H - ps.height()) / 2, ps.width(), ps.height()));
}

// ---- HomeScreen ----

namespace {

// A one-line label whose text is its full text elided to its width, while its size hint
// asks for the whole text: a layout with room gives the rest back.
class ElideLabel : public QLabel {
 public:
  ElideLabel(QString full, QWidget *parent) : QLabel(full, parent), full_(std::move(full)) {}
  QSize sizeHint() const override {
    // Measured in the style sheet's font even when asked before the first show.
    const_cast<ElideLabel *>(this)->ensurePolished();
    const QSize s = QLabel::sizeHint();
    // The whole text's width rounded up: rounded to the nearest pixel it can fall a fraction
    // short, and the text is then cut although the bar has room for it.
    const int whole = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(full_)));
    return {s.width() - fontMetrics().horizontalAdvance(text()) + whole, s.height()};
  }
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent *e) override {
    QLabel::resizeEvent(e);
    elide();
  }
  void changeEvent(QEvent *e) override {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
      elide();
      updateGeometry();
    }
  }

 private:
  void elide() {
    const QString shown = QFontMetricsF(font()).elidedText(full_, Qt::ElideRight, std::max(0, contentsRect().width()));
    if (shown != text()) setText(shown);
  }
  QString full_;
};

// A one-line label that keeps its whole text (and the size it asks for) and paints it cut
// with an ellipsis when the layout gives it less room.
class ElidingLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QRect r = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    style()->drawItemText(&p, r, static_cast<int>(alignment()), palette(), isEnabled(), shown, foregroundRole());
  }
};

// Calls back after each resize of the object it watches.
class OnResize : public QObject {
 public:
  OnResize(QObject *watched, std::function<void()> fn) : QObject(watched), fn_(std::move(fn)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Resize) fn_();
    return false;
  }

 private:
  std::function<void()> fn_;
};

}  // namespace

HomeScreen::HomeScreen(content::Repository &repo, std::optional<std::string> s, bool openCalc, QWidget *parent)
    : QWidget(parent), repo_(repo), s_(std::move(s)), openCalc_(openCalc) {
  setObjectName("homeScreen");
  track_ = repo_.track();
  for (const std::string &title : repo_.collapsedParts()) collapsed_.insert(title);
  tiles_ = repo_.homeTiles();
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("homeProgress");
  progress_->setTextVisible(false);
  progress_->setRange(0, 1000);
  progress_->setFixedHeight(3);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("homeBody");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  col->addWidget(progress_);
  col->addWidget(scroll_, 1);
  middle_ = new reading::MiddleClickScroll(scroll_);
  if (AppState *st = App::instance()) connect(st, &AppState::rootChanged, this, &HomeScreen::rebuild);
  rebuild();
  startupMark("home-body");
  mascot_nav::installMascot(
      this, repo_, nullptr, [this](const content::Section &s) { open(s); },
      [this] { widgets::showSettingsSheet(this, repo_); });
}

bool HomeScreen::wide() const { return window()->width() >= 900; }
bool HomeScreen::narrow() const { return window()->width() < 600; }

std::vector<const content::Part *> HomeScreen::parts() const { return repo_.manifest().partsOf(track_); }

QWidget *HomeScreen::cardOf(const std::string &id) const {
  fillAll();
  auto it = cards_.find(id);
  return it == cards_.end() ? nullptr : it->second.data();
}

QWidget *HomeScreen::headerOf(const std::string &ruTitle) const {
  fillAll();
  auto it = heads_.find(ruTitle);
  return it == heads_.end() ? nullptr : it->second.data();
}

void HomeScreen::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  if (started_) return;
  started_ = true;
  // Built already when the width was known (its resize comes before the show).
  const int w = window()->width();
  if (!scroll_->widget() || (w >= 900 ? 2 : w >= 600 ? 1 : 0) != widthClass_) rebuild();
  startupMark("home-shown");
  kit::afterFirstFrame(this, [this] {
    framed_ = true;
    fillSome();
  });
  // Start targets open after the first frame, so the home screen lies beneath them.
  kit::afterFirstFrame(this, [this] { startTarget(); });
}

void HomeScreen::fillSome() {
  // A few cards a turn, so that input is served in between.
  const L10n t = App::of(this).t();
  for (int n = 0; n < 6 && !pending_.empty(); ++n) {
    const Pending p = pending_.front();
    pending_.erase(pending_.begin());
    QWidget *after = p.after ? p.after.data() : lastFilled_.data();
    if (!pendingCol_ || !after || pendingCol_->indexOf(after) < 0) {
      pending_.clear();
      break;
    }
    QWidget *card = buildCard(*p.section, t);
    pendingCol_->insertWidget(pendingCol_->indexOf(after) + 1, card);
    lastFilled_ = card;
  }
  if (!pending_.empty()) QTimer::singleShot(0, this, &HomeScreen::fillSome);
}

void HomeScreen::fillAll() const {
  auto *self = const_cast<HomeScreen *>(this);
  while (!pending_.empty()) self->fillSome();
}

void HomeScreen::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  const int w = window()->width();
  const int cls = w >= 900 ? 2 : w >= 600 ? 1 : 0;
  if (cls != widthClass_) {
    rebuild();
    return;
  }
  if (QWidget *c = scroll_->widget()) {
    const int pad = static_cast<int>(theme::sidePad(this, 1100));
    c->layout()->setContentsMargins(pad, 12, pad, 96);
  }
  if (auto *head = bar_ ? bar_->findChild<QWidget *>("homeTitleArea") : nullptr)
    if (auto *hl = dynamic_cast<HeadLayout *>(head->layout())) hl->setSide(theme::sidePad(this, 1100) - 16);
}

void HomeScreen::startTarget() {
  const content::Manifest &m = repo_.manifest();
  if (s_) {
    if (const content::Section *sec = m.byId(*s_)) open(*sec);
    return;  // an id that names no section opens nothing else either
  }
  // The desktop's launch address has no query; only the calculators flag remains.
  if (openCalc_) push(static_cast<int>(ScreenId::calc));
}

void HomeScreen::push(int id) {
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  ScreenArgs a;
  a.repo = &repo_;
  nav->push(make(static_cast<ScreenId>(id), a));
}

void HomeScreen::open(const content::Section &section) {
  repo_.setLastSection(section.id);
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  ScreenArgs a;
  a.repo = &repo_;
  a.sectionId = section.id;
  QPointer<HomeScreen> self(this);
  nav->push(make(ScreenId::section, a), [self](std::any) {
    if (!self) return;
    self->rebuild();
    QTimer::singleShot(0, self, [self] {
      if (self) self->revealLast();
    });
  });
}

void HomeScreen::openPart(const content::Part &part) {
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  QPointer<HomeScreen> self(this);
  const std::string title = part.title;
  nav->pushFor<bool>(new PartScreen(repo_, part), [self, title](std::optional<bool> asked) {
    if (!self) return;
    if (asked && *asked) {
      self->collapsed_.erase(title);
      self->repo_.setPartCollapsed(title, false);
      self->setView(false);
      QTimer::singleShot(0, self, [self, title] {
        if (!self) return;
        if (QWidget *h = self->headerOf(title)) self->scrollTo(h, 0.05, 300);
      });
    } else {
      self->rebuild();
    }
  });
}

void HomeScreen::openCourses() {
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  ScreenArgs a;
  a.repo = &repo_;
  QPointer<HomeScreen> self(this);
  nav->push(make(ScreenId::routes, a), [self](std::any) {
    if (self) self->rebuild();
  });
}

// Each choice shows only once the store took it: a copy that only reads keeps its old view
// and says why, rather than showing what the next start will not have.
void HomeScreen::setTrack(const std::string &key) {
  if (!storeTook(this, repo_, repo_.setTrack(key))) return;
  track_ = key;
  rebuild();
}

void HomeScreen::followStore() {
  const std::vector<std::string> stored = repo_.collapsedParts();
  std::set<std::string> folded(stored.begin(), stored.end());
  if (folded == collapsed_) return;
  collapsed_ = std::move(folded);
  rebuild();
}

void HomeScreen::togglePart(const std::string &ruTitle) {
  const bool collapse = !collapsed_.count(ruTitle);
  if (!storeTook(this, repo_, repo_.setPartCollapsed(ruTitle, collapse))) return;
  if (collapse) collapsed_.insert(ruTitle);
  else collapsed_.erase(ruTitle);
  rebuild();
}

void HomeScreen::setAllCollapsed(bool collapse) {
  std::set<std::string> next;
  if (collapse)
    for (const content::Part *p : parts()) next.insert(p->title);
  if (!storeTook(this, repo_, repo_.setCollapsedParts({next.begin(), next.end()}))) return;
  collapsed_ = std::move(next);
  rebuild();
}

void HomeScreen::setView(bool tiles) {
  if (!storeTook(this, repo_, repo_.setHomeTiles(tiles))) return;
  tiles_ = tiles;
  rebuild();
}

void HomeScreen::scrollTo(QWidget *target, double alignment, int ms) {
  QWidget *content = scroll_->widget();
  if (!target || !content || !content->isAncestorOf(target)) return;
  content->layout()->activate();
  const int y = target->mapTo(content, QPoint(0, 0)).y();
  QScrollBar *bar = scroll_->verticalScrollBar();
  const int to = std::clamp(static_cast<int>(std::lround(y - alignment * scroll_->viewport()->height())),
                            bar->minimum(), bar->maximum());
  if (reading::instantMotion()) {
    bar->setValue(to);
    return;
  }
  auto *anim = new QPropertyAnimation(bar, "value", this);
  anim->setDuration(ms);
  anim->setEasingCurve(QEasingCurve::OutCubic);
  anim->setStartValue(bar->value());
  anim->setEndValue(to);
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void HomeScreen::revealLast() {
  const auto id = repo_.lastSectionId();
  if (!id) return;
  const content::Section *sec = repo_.manifest().byId(*id);
  if (!sec) return;
  QWidget *target = cardOf(sec->id);
  if (!target) target = headerOf(sec->part);
  if (target) scrollTo(target, 0.22, 300);
}

QWidget *HomeScreen::titleBlock(const L10n &t) {
  const content::Manifest &m = repo_.manifest();
  const theme::Theme &th = theme::current();
  auto *w = new QWidget;
  w->setObjectName("homeTitleBlock");
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Both lines end in an ellipsis when the bar leaves too little room (a 320 px window).
  auto *title = new ElidingLabel(QStringLiteral("Voltaria"), w);
  reading::styleLabel(title, 20, th.scheme.onSurface, 600);
  title->setObjectName("homeTitle");
  col->addWidget(title);
  auto *row = new QHBoxLayout;
  row->setSpacing(12);
  auto *ver = new ElidingLabel(qs(t.versionWord() + " " + m.version), w);
  reading::styleLabel(ver, 11.5, th.scheme.onSurfaceVariant);
  const QString updated = qs(t.updatedWord() + " " + m.updatedStamp());
  auto *upd = new ElidingLabel(updated, w);
  reading::styleLabel(upd, 11.5, th.scheme.onSurfaceVariant);
  upd->setObjectName("homeUpdated");
  upd->setToolTip(updated);
  row->addWidget(ver);
  // The date takes the rest of the row, so that once elided it grows back with the window.
  row->addWidget(upd, 1);
  col->addLayout(row);
  return w;
}

void HomeScreen::buildBar(const L10n &t) {
  const content::Manifest &m = repo_.manifest();
  const theme::Theme &th = theme::current();
  const auto &sc = th.scheme;
  const int64_t total = static_cast<int64_t>(m.sections.size());
  const int64_t read = repo_.readCount();
  const auto lastId = repo_.lastSectionId();
  const content::Section *last = lastId ? m.byId(*lastId) : nullptr;
  const bool isWide = wide(), isNarrow = narrow();
  const bool allCollapsed = [&] {
    const auto ps = parts();
    if (ps.empty()) return false;
    return std::all_of(ps.begin(), ps.end(), [&](const content::Part *p) { return collapsed_.count(p->title) != 0; });
  }();

  if (bar_) {
    layout()->removeWidget(bar_);
    // Hidden now: a rebuild while the window first shows posts a delete that the program's
    // loop never comes to, and the old bar would stay under the new one, reachable by Tab.
    bar_->hide();
    bar_->deleteLater();
  }
  bar_ = new QFrame(this);
  bar_->setObjectName("homeBar");
  bar_->setProperty("kit", "appbar");
  kit::elevateOnScroll(bar_, scroll_);
  auto *row = new QHBoxLayout(bar_);
  row->setContentsMargins(16, 8, 8, 8);
  row->setSpacing(2);
  const QString lastTip =
      last ? qs(t.continueReading() + ": " + last->shownLabel() + ". " + last->title()) : QString();

  QToolButton *wideContinue = nullptr;
  if (isWide) {
    auto *area = new QWidget(bar_);
    area->setObjectName("homeTitleArea");
    auto *hl = new HeadLayout(theme::sidePad(this, 1100) - 16, area);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(titleBlock(t));
    auto *pills = new QWidget;
    pills->setObjectName("homePills");
    auto *pr = new QHBoxLayout(pills);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->setSpacing(8);
    if (last) {
      auto *cont = new reading::ClickCard(pills);
      cont->setObjectName("continuePill");
      cont->setToolTip(lastTip);
      cont->setStyleSheet(QStringLiteral("QFrame#continuePill { background: %1; border-radius: 20px; }")
                              .arg(theme::cssColor(sc.primaryContainer)));
      auto *cr = new QHBoxLayout(cont);
      cr->setContentsMargins(10, 4, 14, 4);
      cr->addWidget(reading::iconLabel("play_circle", 24, sc.primary, cont));
      auto *texts = new QVBoxLayout;
      texts->setSpacing(0);
      // The pill asks for its whole title and takes what the bar has; what does not fit
      // ends in an ellipsis, and the tooltip has it whole.
      auto *caption = new ElideLabel(qs(t.continueReading()), cont);
      caption->setObjectName("continueCaption");
      reading::styleLabel(caption, 11, reading::withAlpha(sc.onPrimaryContainer, 0.75).rgba(), 400);
      texts->addWidget(caption);
      auto *name = new ElideLabel(qs(last->shownLabel() + ". " + last->title()), cont);
      name->setObjectName("continueName");
      reading::styleLabel(name, 13, sc.onPrimaryContainer, 600);
      texts->addWidget(name);
      cr->addLayout(texts, 1);
      const content::Section *target = last;
      connect(cont, &reading::ClickCard::clicked, this, [this, target] { open(*target); });
      // The pill shrinks down to a few letters rather than overlap the studied pill.
      cont->setMinimumWidth(120);
      pr->addWidget(cont, 1);
    }
    auto *studied = new QFrame(pills);
    studied->setObjectName("studiedPill");
    studied->setStyleSheet(QStringLiteral("QFrame#studiedPill { background: %1; border-radius: 20px; }")
                               .arg(theme::cssColor(sc.surfaceContainerHigh)));
    auto *sr = new QHBoxLayout(studied);
    sr->setContentsMargins(8, 4, 14, 4);
    sr->addWidget(new Ring(ratio(read, total), sc.primary, sc.outlineVariant, studied));
    auto *st = new QVBoxLayout;
    st->setSpacing(0);
    st->addWidget(reading::styledLabel(qs(t.studied()), 11, sc.onSurfaceVariant, 400, studied));
    st->addWidget(reading::styledLabel(qs(t.outOf(read, total)), 13, sc.onSurface, 600, studied));
    sr->addLayout(st);
    pr->addWidget(studied);
    hl->addWidget(pills);
    row->addWidget(area, 1);
    if (last) {
      // Where both pills do not fit beside the title, the continue pill gives way to the
      // app bar's continue button.
      auto *cont = pills->findChild<QWidget *>("continuePill");
      auto *b = action("play_circle_outline", lastTip, "homeContinue", bar_);
      const content::Section *target = last;
      connect(b, &QToolButton::clicked, this, [this, target] { open(*target); });
      b->hide();
      QWidget *title = hl->itemAt(0)->widget();
      new OnResize(area, [area, hl, title, pills, cont, studied, b] {
        const int x = int(std::lround(HeadLayout::pillsX(hl->side(), title->sizeHint().width(), area->width())));
        const bool fits = area->width() - x >= cont->minimumWidth() + 8 + studied->minimumSizeHint().width();
        if (cont->isVisibleTo(pills) != fits) cont->setVisible(fits);
        if (b->isVisibleTo(b->parentWidget()) == fits) b->setVisible(!fits);
      });
      wideContinue = b;
    }
  } else {
    auto *tb = titleBlock(t);
    tb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(tb, 1);
  }

  auto *actions = new QHBoxLayout;
  actions->setSpacing(isNarrow ? 0 : 2);
  if (!isWide && last) {
    auto *b = action("play_circle_outline", lastTip, "homeContinue", bar_);
    const content::Section *target = last;
    connect(b, &QToolButton::clicked, this, [this, target] { open(*target); });
    actions->addWidget(b);
  }
  if (wideContinue) actions->addWidget(wideContinue);
  if (isWide) actions->addWidget(viewControls(t, allCollapsed, false));
  if (!isNarrow) {
    auto *b = action("school", qs(t.routes() + ": " + t.navRoutesHint()), "homeRoutes", bar_);
    connect(b, &QToolButton::clicked, this, &HomeScreen::openCourses);
    actions->addWidget(b);
  }
  auto *search = action("search", qs(t.search()), "homeSearch", bar_);
  connect(search, &QToolButton::clicked, this, [this] {
    ScreenArgs a;
    a.repo = &repo_;
    if (auto *nav = kit::Navigator::of(this)) nav->push(make(ScreenId::search, a));
  });
  actions->addWidget(search);
  actions->addWidget(new widgets::PdfMenuButton(bar_));
  auto *calc = action("calculate", qs(t.calc()), "homeCalc", bar_);
  connect(calc, &QToolButton::clicked, this, [this] { push(static_cast<int>(ScreenId::calc)); });
  actions->addWidget(calc);
  auto *sci = action("dialpad", qs(t.calcSciTip()), "homeSci", bar_);
  connect(sci, &QToolButton::clicked, this, [this] { push(static_cast<int>(ScreenId::sci)); });
  actions->addWidget(sci);
  auto *lab = action("developer_board", qs(t.s(kSandboxRu, kSandboxEn)), "homeSandbox", bar_);
  connect(lab, &QToolButton::clicked, this, [this] { push(static_cast<int>(ScreenId::sandbox)); });
  actions->addWidget(lab);
  auto remark = [this] {
    const L10n tt = App::of(this).t();
    links::openRemark(this, tt, links::RemarkRequest{"home", tt.homeWhere(), "", std::nullopt});
  };
  auto settings = [this] { widgets::showSettingsSheet(this, repo_); };
  if (!isNarrow) {
    auto *r = action("edit_note", qs(t.remarkHomeAction()), "homeRemark", bar_);
    connect(r, &QToolButton::clicked, this, remark);
    actions->addWidget(r);
    auto *s = action("tune", qs(t.settings()), "homeSettings", bar_);
    connect(s, &QToolButton::clicked, this, settings);
    actions->addWidget(s);
  } else {
    auto *more = action("more_vert", qs(t.settings()), "homeMore", bar_);
    auto *menu = new QMenu(more);
    menu->setObjectName("homeOverflow");
    menu->addAction(kit::iconGlyph("school") + "  " + qs(t.routes()), this, &HomeScreen::openCourses);
    menu->addAction(kit::iconGlyph("edit_note") + "  " + qs(t.remarkHomeAction()), this, remark);
    menu->addAction(kit::iconGlyph("tune") + "  " + qs(t.settings()), this, settings);
    connect(more, &QToolButton::clicked, this, [more, menu] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    actions->addWidget(more);
  }
  actions->addWidget(new mascot_nav::NavMenuButton(
      repo_, nullptr, [this](const content::Section &s) { open(s); }, settings, bar_));
  actions->addWidget(new widgets::LangToggleButton(bar_));
  if (isNarrow) {
    // Compact density: narrower icon buttons leave the title some room at 320 px.
    for (int i = 0; i < actions->count(); ++i)
      if (auto *b = qobject_cast<QToolButton *>(actions->itemAt(i)->widget()); b && b->width() == 40)
        b->setFixedWidth(34);
  }
  row->addLayout(actions);
  static_cast<QVBoxLayout *>(layout())->insertWidget(0, bar_);

  progress_->setValue(static_cast<int>(std::lround(ratio(read, total) * 1000)));
  progress_->setToolTip(qs(t.studied() + ": " + t.outOf(read, total)));
  progress_->setStyleSheet(QStringLiteral("QProgressBar { background: transparent; border: none; }"
                                          "QProgressBar::chunk { background: %1; }")
                               .arg(theme::cssColor(sc.primary)));
}

QWidget *HomeScreen::viewControls(const L10n &t, bool allCollapsed, bool spread) {
  auto *w = new QWidget;
  w->setObjectName(spread ? "viewControlsSpread" : "viewControls");
  auto *row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto *seg = new kit::SegmentedButton({kit::iconGlyph("view_list"), kit::iconGlyph("grid_view")}, w);
  seg->setObjectName("viewChoice");
  for (int i = 0; i < 2; ++i) {
    seg->button(i)->setStyleSheet(
        QStringLiteral("font-family: \"%1\"; font-size: 18px; padding: 2px 10px;").arg(kit::iconFamily()));
    seg->button(i)->setToolTip(qs(i == 0 ? t.viewList() : t.viewTiles()));
    seg->button(i)->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  seg->setSelected(tiles_ ? 1 : 0);
  connect(seg, &kit::SegmentedButton::selected, this, [this](int i) { setView(i == 1); });
  row->addWidget(seg);
  if (spread) row->addStretch(1);
  if (!tiles_) {
    auto *b = new kit::IconButton(allCollapsed ? "unfold_more" : "unfold_less",
                                  qs(allCollapsed ? t.expandAll() : t.collapseAll()), w);
    b->setObjectName("collapseAll");
    b->setToolTip(qs(allCollapsed ? t.expandAll() : t.collapseAll()));
    b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; }")
                         .arg(theme::cssColor(theme::current().scheme.outlineVariant)));
    connect(b, &QToolButton::clicked, this, [this, allCollapsed] { setAllCollapsed(!allCollapsed); });
    row->addWidget(b);
  }
  return w;
}

QWidget *HomeScreen::buildTrackBar(const L10n &t) {
  const content::Manifest &m = repo_.manifest();
  auto *bar = new QWidget;
  bar->setObjectName("trackBar");
  if (m.tracks.empty()) {
    bar->setFixedSize(0, 0);
    return bar;
  }
  const auto &sc = theme::current().scheme;
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto *courses = new reading::PillButton(bar);
  courses->setObjectName("coursesPill");
  courses->setText(qs(t.routes()));
  courses->setToolTip(qs(t.navRoutesHint()));
  courses->setLook(sc.tertiaryContainer, sc.tertiaryContainer, sc.onTertiaryContainer, 700, "school");
  connect(courses, &QAbstractButton::clicked, this, &HomeScreen::openCourses);
  row->addWidget(courses);

  struct Entry {
    std::string key, label;
    int64_t n;
  };
  std::vector<Entry> entries{{"", t.trackAll(), static_cast<int64_t>(m.sections.size())}};
  for (const content::Track &tr : m.tracks) entries.push_back({tr.key, tr.shortName(), m.sectionsIn(tr.key)});
  auto *strip = new QWidget;
  strip->setObjectName("trackPills");
  auto *sr = new QHBoxLayout(strip);
  sr->setContentsMargins(0, 0, 0, 0);
  sr->setSpacing(8);
  std::vector<reading::PillButton *> pills;
  for (const Entry &e : entries) {
    auto *p = new reading::PillButton(strip);
    p->setObjectName(QStringLiteral("track:") + qs(e.key));
    p->setText(qs(e.label + " · " + t.trackSections(e.n)));
    const bool sel = e.key == track_;
    p->setCheckable(true);
    p->setChecked(sel);
    p->setAccessibleName(p->text());
    if (sel)
      p->setLook(sc.secondaryContainer, sc.secondaryContainer, sc.onSecondaryContainer, 700);
    else
      p->setLook(0x00000000u, sc.outlineVariant, sc.onSurfaceVariant, 400);
    const std::string key = e.key;
    connect(p, &QAbstractButton::clicked, this, [this, key] {
      setTrack(key);
      // The new strip centres the chosen pill.
      QTimer::singleShot(0, this, [this, key] {
        auto *es = findChild<reading::EdgeScroll *>("trackStrip");
        auto *pill = es ? es->findChild<QWidget *>(QStringLiteral("track:") + qs(key)) : nullptr;
        if (pill) es->centreOn(pill->geometry().center().x());
      });
    });
    sr->addWidget(p);
    pills.push_back(p);
  }
  strip->adjustSize();
  auto *es = new reading::EdgeScroll(strip, bar);
  es->setObjectName("trackStrip");
  es->setFixedHeight(strip->sizeHint().height());
  row->addWidget(es, 1);
  return bar;
}

void HomeScreen::buildList(QVBoxLayout *col, const L10n &t) {
  const content::Manifest &m = repo_.manifest();
  const theme::Theme &th = theme::current();
  const auto &sc = th.scheme;
  // Before the first frame only what fits the window and a little more is built.
  int budget = framed_ ? std::numeric_limits<int>::max() : std::max(window()->height(), 720) + 400;
  for (const content::Part *part : parts()) {
    const bool isCollapsed = collapsed_.count(part->title) != 0;
    const int64_t total = static_cast<int64_t>(part->sections.size());
    int64_t read = 0;
    for (const std::string &id : part->sections) read += repo_.isRead(id) ? 1 : 0;
    const std::string name = part->name();
    const uint32_t pc = theme::partColor(name, th.scheme.brightness);

    auto *head = new reading::ClickCard;
    head->setObjectName("partHeader");
    head->setProperty("collapsed", isCollapsed);
    head->setStyleSheet(QStringLiteral("QFrame#partHeader { background: %1; border: 1px solid %2; border-left: 5px solid "
                                       "%3; border-radius: 10px; }")
                            .arg(reading::rgba(pc, th.dark() ? 0.16 : 0.07), reading::rgba(pc, 0.35),
                                 theme::cssColor(pc)));
    auto *hr = new QHBoxLayout(head);
    hr->setContentsMargins(14, 10, 10, 10);
    if (isCollapsed) {
      auto *nm = reading::styledLabel(qs(name), 15, pc, 700, head);
      nm->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      hr->addWidget(nm, 1);
      hr->addWidget(reading::styledLabel(qs(t.outOf(read, total)), 12, sc.onSurfaceVariant, 400, head));
      hr->addWidget(reading::iconLabel("chevron_right", 22, sc.onSurfaceVariant, head));
    } else {
      auto *c = new QVBoxLayout;
      auto *nm = new reading::LinesLabel(qs(name), 2, head);
      nm->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 700; background: transparent;")
                            .arg(theme::cssColor(pc))
                            .arg(theme::scaled(15, theme::currentScale())));
      c->addWidget(nm);
      auto *pr = new QHBoxLayout;
      pr->addWidget(thinBar(ratio(read, total), pc, reading::withAlpha(pc, 0.18).rgba(), 5, head), 1);
      pr->addWidget(reading::styledLabel(qs(t.outOf(read, total)), 12, sc.onSurfaceVariant, 400, head));
      c->addLayout(pr);
      hr->addLayout(c, 1);
      hr->addWidget(reading::iconLabel("expand_more", 22, sc.onSurfaceVariant, head));
    }
    const std::string title = part->title;
    connect(head, &reading::ClickCard::clicked, this, [this, title] { togglePart(title); });
    heads_[part->title] = head;
    col->addWidget(head);
    if (isCollapsed) continue;

    budget -= 60;
    QWidget *last = head;
    for (const std::string &id : part->sections) {
      const content::Section *s = m.byId(id);
      if (!s) continue;
      if (budget <= 0) {
        pending_.push_back({s, last});
        last = nullptr;
        continue;
      }
      budget -= 90;
      last = buildCard(*s, t);
      col->addWidget(last);
    }
  }
  pendingCol_ = col;
}

QWidget *HomeScreen::buildCard(const content::Section &sec, const L10n &t) {
  const theme::Theme &th = theme::current();
  const auto &sc = th.scheme;
  const content::Section *s = &sec;
  {
    {
      const uint32_t spc = theme::partColor(s->part, th.scheme.brightness);
      auto *card = new reading::ClickCard;
      card->setObjectName("sectionCard");
      card->setProperty("kit", "card");
      auto *cr = new QHBoxLayout(card);
      cr->setContentsMargins(12, 10, 12, 10);
      cr->setSpacing(12);
      auto *badge = reading::styledLabel(qs(s->shownLabel()), 13, spc, 700, card);
      badge->setAlignment(Qt::AlignCenter);
      badge->setFixedSize(44, 30);
      badge->setStyleSheet(badge->styleSheet() + QStringLiteral("background: %1; border-radius: 8px;")
                                                    .arg(reading::rgba(spc, 0.12)));
      cr->addWidget(badge, 0, Qt::AlignTop);
      auto *mid = new QVBoxLayout;
      mid->setSpacing(4);
      auto *title = reading::styledLabel(qs(s->title()), 14.5, sc.onSurface, 600, card);
      title->setWordWrap(true);
      mid->addWidget(title);
      auto *chips = new QWidget(card);
      auto *flow = new kit::FlowLayout(chips, 12, 2);
      flow->setContentsMargins(0, 0, 0, 0);
      auto chip = [&](std::string_view icon, const std::string &text) {
        auto *w = new QWidget(chips);
        auto *r = new QHBoxLayout(w);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(3);
        if (!icon.empty()) r->addWidget(reading::iconLabel(icon, 14, sc.onSurfaceVariant, w));
        r->addWidget(reading::styledLabel(qs(text), 12, sc.onSurfaceVariant, 400, w));
        flow->addWidget(w);
      };
      chip("schedule", t.minutes(s->readingMinutes()));
      chip("list", t.subsections(static_cast<int64_t>(s->subsections.size())));
      for (size_t i = 0; i < s->mcu.size() && i < 2; ++i) chip({}, s->mcu[i]);
      mid->addWidget(chips);
      cr->addLayout(mid, 1);
      auto *marks = new QVBoxLayout;
      marks->setSpacing(2);
      const bool read1 = repo_.isRead(s->id);
      marks->addWidget(read1 ? reading::iconLabel("check_circle", 22, spc, card)
                             : reading::iconLabel("radio_button_unchecked", 22,
                                                  reading::withAlpha(sc.onSurfaceVariant, 0.35).rgba(), card));
      if (repo_.isBookmarked(s->id)) marks->addWidget(reading::iconLabel("bookmark", 18, sc.onSurfaceVariant, card));
      marks->addStretch(1);
      cr->addLayout(marks);
      connect(card, &reading::ClickCard::clicked, this, [this, s] { open(*s); });
      cards_[s->id] = card;
      return card;
    }
  }
}

QWidget *HomeScreen::buildGrid(const L10n &t) {
  auto *grid = new reading::TileGrid(230, 10, 156 * theme::currentScale());
  grid->setObjectName("partsGrid");
  for (const content::Part *part : parts()) {
    const int64_t total = static_cast<int64_t>(part->sections.size());
    int64_t read = 0;
    for (const std::string &id : part->sections) read += repo_.isRead(id) ? 1 : 0;
    auto *tile = new PartTile(*part, total, read, t);
    connect(tile, &reading::ClickCard::clicked, this, [this, part] { openPart(*part); });
    grid->addTile(tile);
  }
  return grid;
}

void HomeScreen::rebuild() {
  const L10n t = App::of(this).t();
  const int w = window()->width();
  widthClass_ = w >= 900 ? 2 : w >= 600 ? 1 : 0;
  buildBar(t);
  const int keep = scroll_->verticalScrollBar()->value();
  // Folds, titles and widths change above the place too: the list keeps what is read, not the pixels.
  const std::optional<Place> place = keep > 0 ? topPlace() : std::nullopt;
  // The header or card that has the focus (a part folded from the keyboard) hands it on
  // to its new self.
  const QWidget *had = QApplication::focusWidget();
  std::optional<std::pair<bool, std::string>> focused;
  for (const auto &[key, w] : heads_)
    if (had && w == had) focused = {{true, key}};
  for (const auto &[key, w] : cards_)
    if (had && w == had) focused = {{false, key}};
  const bool ring = focused && kit::showsFocusRing(had);
  cards_.clear();
  heads_.clear();
  pending_.clear();
  auto *content = new QWidget;
  content->setObjectName("homeColumn");
  auto *col = new QVBoxLayout(content);
  const int pad = static_cast<int>(theme::sidePad(this, 1100));
  col->setContentsMargins(pad, 12, pad, 96);
  col->setSpacing(8);
  col->addWidget(buildTrackBar(t));
  const bool allCollapsed = [&] {
    const auto ps = parts();
    if (ps.empty()) return false;
    return std::all_of(ps.begin(), ps.end(), [&](const content::Part *p) { return collapsed_.count(p->title) != 0; });
  }();
  if (!wide()) col->addWidget(viewControls(t, allCollapsed, true));
  if (tiles_)
    col->addWidget(buildGrid(t));
  else
    buildList(col, t);
  col->addStretch(1);
  // The old views may be mid-signal (a tap rebuilt them): they go after it.
  if (QWidget *old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(content);
  scroll_->verticalScrollBar()->setValue(keep);
  if (place) keepPlace(*place);
  if (focused)
    if (QWidget *w = focused->first ? headerOf(focused->second) : cardOf(focused->second))
      w->setFocus(ring ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

std::optional<HomeScreen::Place> HomeScreen::topPlace() const {
  QWidget *content = scroll_->widget();
  if (!content || tiles_) return std::nullopt;
  const int top = scroll_->verticalScrollBar()->value();
  std::optional<Place> best;
  int bestY = 0;
  auto look = [&](const std::map<std::string, QPointer<QWidget>> &views, bool card) {
    for (const auto &[key, w] : views) {
      if (!w || !content->isAncestorOf(w)) continue;
      const int y = w->mapTo(content, QPoint(0, 0)).y();
      if (y + w->height() <= top || (best && y >= bestY)) continue;
      best = card ? Place{key, {}, y - top} : Place{{}, key, y - top};
      bestY = y;
    }
  };
  look(cards_, true);
  look(heads_, false);
  return best;
}

void HomeScreen::keepPlace(const Place &place) {
  QWidget *target = place.sectionId.empty() ? nullptr : cardOf(place.sectionId);
  int offset = place.offset;
  if (!target) {
    std::string part = place.partTitle;
    if (part.empty())
      if (const content::Section *s = repo_.manifest().byId(place.sectionId)) part = s->part;
    target = headerOf(part);
    offset = std::max(offset, 0);
  }
  QWidget *content = scroll_->widget();
  if (!target || !content || !content->isAncestorOf(target)) return;
  content->layout()->activate();
  QScrollBar *bar = scroll_->verticalScrollBar();
  const int y = target->mapTo(content, QPoint(0, 0)).y();
  bar->setValue(std::clamp(y - offset, bar->minimum(), bar->maximum()));
}

static Register reg(ScreenId::home, [](const ScreenArgs &a) -> QWidget * {
  if (!a.repo || !a.repo->loaded()) return nullptr;
  return new HomeScreen(*a.repo, a.s, a.openCalc, a.parent);
});

}  // namespace ui::screens
