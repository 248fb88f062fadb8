/*
 * Builds the list of courses and the page of one course, working out their progress from the
 * repository's read marks each time a view is built. A plan's step labels are resolved to
 * sections, the sections decide whether a step is done, and those results feed the counts, the
 * colours and the button that continues the course. A tap on a card pushes the course page, and a
 * tap on a section pushes the reading page; when a pushed page closes, the one below rebuilds its
 * body. Both screens build a fresh body widget and hand it to the scroll area, which then owns it.
 */
#include "ui/courses/routes_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "content/manifest.h"
#include "content/repository.h"
#include "ui/app/app_state.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/navigator.h"
#include "ui/reading/bits.h"
#include "ui/screens/screens.h"
#include "ui/theme/style.h"

namespace ui::courses {

using content::RoutePlan;
using content::RouteStep;
using content::Section;
using reading::qs;

namespace {

constexpr theme::Argb kBlueGrey = 0xFF607D8Bu;
// Widest the content column is meant to be: the side padding is worked out from it, and it also
// caps the room for the title on the continue button.
constexpr int kColumn = 900;

QString css(theme::Argb c) { return theme::cssColor(c); }
// Sizes written into style sheets pass through here so that they follow the current text scale.
int px(double v) { return theme::scaled(v, theme::currentScale()); }
theme::Argb secondaryText() { return theme::current().scheme.onSurfaceVariant; }
theme::Argb raisedGrey() { return theme::current().scheme.surfaceContainerHigh; }
// For content text that goes into rich labels: without escaping, a "<" or "&" in it would be read
// as markup.
QString esc(const std::string &s) { return qs(s).toHtmlEscaped(); }

// Section numbers such as "13a.7" are one word: the line may not break after their dots.
QString wholeNumbers(QString s) {
  // Goes from the end to the start, so an insertion shifts only characters already looked at. In
  // "13a.7" the dot is at 3 with "a" and "7" around it, and the joiner goes in at 4. A dot at
  // either end of the text is not examined, and text shorter than three characters skips the loop
  // because the size is signed.
  for (qsizetype i = s.size() - 2; i >= 1; --i)
    if (s[i] == u'.' && s[i - 1].isLetterOrNumber() && s[i + 1].isLetterOrNumber()) s.insert(i + 1, QChar(0x2060));
  return s;
}

// The format is fixed to plain text because a QLabel otherwise guesses, and content that looks
// like markup would be rendered as such. Wrapping is on, so a caller that needs one line has to
// turn it off.
QLabel *plain(const QString &text, QWidget *parent, const char *name = nullptr) {
  auto *l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  if (name) l->setObjectName(name);
  return l;
}

// The text is taken as HTML, so callers escape the content parts before they build the string.
QLabel *rich(const QString &html, QWidget *parent, const char *name) {
  auto *l = new QLabel(html, parent);
  l->setTextFormat(Qt::RichText);
  l->setWordWrap(true);
  l->setObjectName(name);
  return l;
}

// 0.4 of the side, smaller when a long key would not fit inside the square.
int keyFontPx(const std::string &key, int side) {
  // For a side of 48 the size starts at 19 and the room is 42. A key 60 wide at that size gives 19
  // * 42 / 60 = 13. The result of this shrinking does not go below 8, even if the key is then
  // still too wide.
  int size = static_cast<int>(0.4 * side);
  QFont f = theme::sansFont(size, 1.0, QFont::Bold);
  f.setPixelSize(size);
  const int room = side - 6;
  const int w = QFontMetrics(f).horizontalAdvance(qs(key));
  if (w > room && w > 0) size = std::max(8, size * room / w);
  return size;
}

// A rounded square with the course key in the course colour.
QLabel *keyBadge(const std::string &key, theme::Argb color, int side, QWidget *parent) {
  auto *l = new QLabel(qs(key), parent);
  l->setObjectName("keyBadge");
  l->setAlignment(Qt::AlignCenter);
  l->setFixedSize(side, side);
  // The corner radius follows the side: 12 for a side of 48 and 10 for 40. The font size is in
  // pixels, the unit in which keyFontPx measured the key.
  l->setStyleSheet(QStringLiteral("QLabel#keyBadge { background: %1; color: %2; border-radius: %3px; font-weight: 700; "
                                  "font-size: %4px; }")
                       .arg(reading::rgba(color, 0.14), css(color))
                       .arg(side / 4)
                       .arg(keyFontPx(key, side)));
  return l;
}

// A small grey label.
QLabel *chip(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setObjectName("routeChip");
  l->setTextFormat(Qt::PlainText);
  // The selector names the object so that the rule stays with this label.
  l->setStyleSheet(QStringLiteral("QLabel#routeChip { color: %1; background: %2; border-radius: 6px; padding: 2px 8px; "
                                  "font-size: %3px; }")
                       .arg(css(secondaryText()), css(raisedGrey()))
                       .arg(px(12)));
  return l;
}

// A labelled paragraph: "label: " in bold secondary text, then the text in `color`.
QLabel *note(const std::string &label, const std::string &text, theme::Argb color, QWidget *parent) {
  // The four values go in with one arg() call, which replaces the markers in a single pass. With
  // chained calls, a "%4" inside the label or text could be taken for a marker.
  auto *l = rich(QStringLiteral("<span style=\"color:%1; font-weight:700\">%2: </span><span style=\"color:%3\">%4</span>")
                     .arg(css(secondaryText()), esc(label), css(color), esc(text)),
                 parent, "routeNote");
  return l;
}

// Each chip is a child of the returned widget, so deleting that widget removes the whole row.
QWidget *flowOf(const std::vector<QString> &texts, QWidget *parent) {
  auto *w = new QWidget(parent);
  w->setObjectName("routeChips");
  auto *flow = new kit::FlowLayout(w, 6, 6);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const QString &t : texts) flow->addWidget(chip(t, w));
  return w;
}

// Returns a body without a parent, and its layout through `col`. The caller fills the layout and
// then gives the body to place(), where the scroll area takes it over.
QWidget *column(QScrollArea *scroll, const char *name, QVBoxLayout **col) {
  auto *body = new QWidget;
  body->setObjectName(name);
  *col = new QVBoxLayout(body);
  // The side padding is computed here for the current width; repad() repeats the calculation with
  // the same top and bottom margins when the screen is resized.
  const int pad = static_cast<int>(theme::sidePad(scroll, kColumn));
  (*col)->setContentsMargins(pad, 16, pad, 48);
  (*col)->setSpacing(10);
  return body;
}

void place(QScrollArea *scroll, QWidget *body, bool keepScroll) {
  // The position has to be read before the old body is taken out, since the scroll range changes
  // with the content. Without an old body, or when the caller does not want it kept, the view
  // starts at the top.
  const int keep = keepScroll && scroll->widget() ? scroll->verticalScrollBar()->value() : 0;
  // The old view may be in the middle of the signal that led here: it goes afterwards.
  if (QWidget *old = scroll->takeWidget()) old->deleteLater();
  // From here the scroll area owns the body. The scroll bar limits the restored value to its
  // range, so a shorter body cannot be scrolled past its end.
  scroll->setWidget(body);
  scroll->verticalScrollBar()->setValue(keep);
}

void repad(QWidget *self, QScrollArea *scroll) {
  // The loading body is left out because its spinner is centred and does not use the column
  // margins. Changing the margins of the existing layout avoids rebuilding the content on every
  // resize.
  if (QWidget *body = scroll->widget(); body && body->layout() && body->objectName() != "routesLoading") {
    const int pad = static_cast<int>(theme::sidePad(self, kColumn));
    body->layout()->setContentsMargins(pad, 16, pad, 48);
  }
}

// One section of a step: label badge, title and read mark; a tap opens it.
reading::ClickCard *sectionLink(const content::Repository &repo, const Section &s, QWidget *parent) {
  const auto &sc = theme::current().scheme;
  const theme::Argb pc = theme::partColor(s.part, sc.brightness);
  // The mark is read once, while the row is built. A later change shows when the owning screen
  // refreshes and builds new rows.
  const bool read = repo.isRead(s.id);
  auto *r = new reading::ClickCard(parent);
  r->setObjectName("sectionLink");
  r->setProperty("sectionId", qs(s.id));
  r->setProperty("read", read);
  // QLabel is itself a QFrame, so without the object name the background rule would also reach the
  // labels inside the row.
  r->setStyleSheet(QStringLiteral("QFrame#sectionLink { background: transparent; border-radius: 8px; } "
                                  "QFrame#sectionLink[hover=\"true\"] { background: %1; }")
                       .arg(reading::rgba(pc, 0.08)));
  auto *row = new QHBoxLayout(r);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(10);
  auto *badge = new QLabel(qs(s.shownLabel()), r);
  badge->setObjectName("sectionBadge");
  badge->setAlignment(Qt::AlignCenter);
  // Short labels share a minimum width so that the titles beside them start at the same place; a
  // longer label may widen its badge.
  badge->setMinimumWidth(36);
  badge->setStyleSheet(QStringLiteral("QLabel#sectionBadge { color: %1; background: %2; border-radius: 6px; "
                                      "padding: 2px 6px; font-weight: 700; }")
                           .arg(css(pc), reading::rgba(pc, 0.14)));
  row->addWidget(badge, 0, Qt::AlignTop);
  auto *title = plain(qs(s.title()), r, "sectionTitle");
  title->setStyleSheet(QStringLiteral("font-weight: 600; color: %1; background: transparent;").arg(css(sc.onSurface)));
  row->addWidget(title, 1);
  row->addWidget(read ? reading::iconLabel("check_circle", 20, pc, r)
                      : reading::iconLabel("radio_button_unchecked", 20, sc.outline, r),
                 0, Qt::AlignTop);
  return r;
}


}  // namespace

namespace routes_screen {
// The pointers are borrowed from the repository and must not be deleted. A label listed twice
// gives its section twice.
std::vector<const Section *> sections(const content::Repository &repo, const RouteStep &step) {
  std::vector<const Section *> out;
  for (const std::string &label : step.labels)
    if (const Section *s = repo.sectionByLabel(label)) out.push_back(s);
  return out;
}
}  // namespace routes_screen

// Labels without a section do not block a step: with one known section that is read and one
// unknown label, the step is done. A step whose labels are all unknown counts as not done, which
// also keeps its course from being complete.
bool stepDone(const content::Repository &repo, const RouteStep &step) {
  const auto secs = routes_screen::sections(repo, step);
  if (secs.empty()) return false;
  for (const Section *s : secs)
    if (!repo.isRead(s->id)) return false;
  return true;
}

// Counts done steps wherever they stand in the plan, so the number can run ahead of the current
// step. With steps 1 and 3 done and step 2 open, the count is 2 while the current index is 1.
int64_t doneCount(const content::Repository &repo, const RoutePlan &plan) {
  int64_t n = 0;
  for (const RouteStep &s : plan.steps) n += stepDone(repo, s) ? 1 : 0;
  return n;
}

// Looks no further than the first step: if none of its labels is known, the course is blue-grey
// even when later steps have sections.
theme::Argb routeColor(const content::Repository &repo, const RoutePlan &plan, theme::Brightness b) {
  if (plan.steps.empty()) return kBlueGrey;
  const auto secs = routes_screen::sections(repo, plan.steps.front());
  if (secs.empty()) return kBlueGrey;
  return theme::partColor(secs.front()->part, b);
}

RouteProgress routeProgress(const content::Repository &repo, const RoutePlan &plan) {
  RouteProgress p;
  p.done = doneCount(repo, plan);
  // Stops at the first open step, so finished steps after it do not move the current position. A
  // plan without steps leaves `current` at -1, which complete() reports as complete.
  for (size_t i = 0; i < plan.steps.size(); ++i)
    if (!stepDone(repo, plan.steps[i])) {
      p.current = static_cast<int>(i);
      break;
    }
  if (p.current >= 0) {
    // Within the current step the first unread section is chosen: with sections A, B and C and
    // only A read, `next` is B. If the step has no known section, `next` stays null and the caller
    // has to allow for that.
    const auto secs = routes_screen::sections(repo, plan.steps[static_cast<size_t>(p.current)]);
    for (const Section *s : secs)
      if (!repo.isRead(s->id)) {
        p.next = s;
        break;
      }
    if (!p.next && !secs.empty()) p.next = secs.front();
  }
  return p;
}

// ---- StepRail ----

StepRail::StepRail(int64_t n, theme::Argb color, bool done, bool current, bool connector, QWidget *parent)
    : QWidget(parent), n_(n), color_(color), done_(done), current_(current), connector_(connector) {
  setObjectName("stepRail");
  // The width is fixed but the height may grow, so the rail stretches with the text beside it and
  // the connector can reach the bottom of the tile.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

// Wide enough for the circle of 32 with 4 on each side; the height of 36 holds the circle, which
// starts at 2 and ends at 34.
QSize StepRail::sizeHint() const { return {40, 36}; }

void StepRail::paintEvent(QPaintEvent *) {
  const auto &sc = theme::current().scheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double d = 32, cx = width() / 2.0;
  const QRectF circle(cx - d / 2, 2, d, d);
  if (connector_) {
    // Starts 2 below the circle, at y = 36, and runs to the lower edge of the widget. A done step
    // tints its line with the course colour.
    QColor line = done_ ? reading::withAlpha(color_, 0.5) : theme::qcolor(sc.outlineVariant);
    p.setPen(QPen(line, 2));
    p.drawLine(QPointF(cx, circle.bottom() + 2), QPointF(cx, height()));
  }
  QColor fill, text;
  // Done is tested before current, so a step flagged as both is drawn as done, with a filled
  // circle and a tick in place of the number.
  if (done_) {
    fill = theme::qcolor(color_);
    text = Qt::white;
  } else if (current_) {
    fill = reading::withAlpha(color_, 0.16);
    text = theme::qcolor(color_);
  } else {
    fill = theme::qcolor(sc.surfaceContainerHigh);
    text = theme::qcolor(sc.onSurfaceVariant);
  }
  p.setPen(current_ && !done_ ? QPen(theme::qcolor(color_), 2) : Qt::NoPen);
  p.setBrush(fill);
  // Drawn one pixel inside the rectangle because half of the 2 pixel outline falls outside the
  // ellipse; the current step's ring then stays within the same 32 as the other circles.
  p.drawEllipse(circle.adjusted(1, 1, -1, -1));
  p.setPen(text);
  if (done_) {
    p.setFont(kit::iconFont(20));
    p.drawText(circle, Qt::AlignCenter, kit::iconGlyph("check"));
  } else {
    QFont f = theme::sansFont(13, theme::currentScale(), QFont::Bold);
    p.setFont(f);
    p.drawText(circle, Qt::AlignCenter, QString::number(n_));
  }
}

// ---- Courses list ----

RoutesScreen::RoutesScreen(content::Repository &repo, QWidget *parent) : QWidget(parent), repo_(repo) {
  setObjectName("routesScreen");
  // The bar and the scroll area must exist before refresh() runs, because it writes to both.
  const kit::BarPage page = kit::barPage(this);
  bar_ = page.bar;
  scroll_ = page.scroll;
  // Read once per screen; a file that cannot be read leaves the list pending.
  if (auto r = repo_.routes()) routes_ = *r;
  // A root change rebuilds the texts and colours from the courses already held. Passing `this` as
  // the receiver ends the connection together with the screen.
  if (AppState *st = App::instance()) connect(st, &AppState::rootChanged, this, &RoutesScreen::refresh);
  refresh();
}

void RoutesScreen::openRoute(const RoutePlan &plan) {
  // Without a navigator above this widget there is nowhere to push to, and the call does nothing.
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  // The callback runs when the course page closes, and this screen might be gone by then; the
  // guarded pointer turns null in that case. The course page takes its plan by value, so it does
  // not depend on the list kept here.
  QPointer<RoutesScreen> self(this);
  nav->push(new RouteScreen(repo_, plan), [self](std::any) {
    if (self) self->refresh();
  });
}

void RoutesScreen::refresh() {
  const L10n t = App::of(this).t();
  const auto &sc = theme::current().scheme;
  bar_->setTitle(qs(t.routes()));
  bar_->backButton()->setToolTip(qs(t.s("Назад", "Back")));
  // The title and tooltip are set before this test, so they are up to date in the loading state
  // too. The spinner view has no position worth keeping and starts at the top.
  if (!routes_) {
    place(scroll_, kit::loadingBody("routesLoading", "routesSpinner"), false);
    return;
  }
  QVBoxLayout *col = nullptr;
  QWidget *body = column(scroll_, "routesList", &col);
  auto *intro = plain(qs(t.routesIntro()), body, "routesIntro");
  intro->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(css(secondaryText())).arg(px(12)));
  col->addWidget(intro);
  for (const RoutePlan &plan : *routes_) {
    const theme::Argb color = routeColor(repo_, plan, sc.brightness);
    const int64_t total = static_cast<int64_t>(plan.steps.size());
    const int64_t done = doneCount(repo_, plan);
    auto *card = new reading::ClickCard(body);
    card->setObjectName("routeCard");
    card->setProperty("kit", "card");
    card->setProperty("key", qs(plan.key));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
    row->addWidget(keyBadge(plan.key, color, 48, card), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = plain(qs(plan.name()), card, "routeName");
    name->setStyleSheet(QStringLiteral("font-weight: 700; background: transparent;"));
    texts->addWidget(name);
    auto *sub = plain(qs(plan.subtitle()), card, "routeSubtitle");
    sub->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(secondaryText())));
    texts->addWidget(sub);
    // The level chip is always present, while the board chip is left out when the plan names no
    // board.
    std::vector<QString> chips{qs(plan.level)};
    if (!plan.board.empty()) chips.push_back(qs(plan.board));
    chips.push_back(qs(t.routeSteps(total)));
    texts->addWidget(flowOf(chips, card));
    auto *prow = new QHBoxLayout;
    auto *bar = new QProgressBar(card);
    bar->setObjectName("routeBar");
    bar->setTextVisible(false);
    // A range of 0 to 0 would make the progress bar show its busy animation, so a course without
    // steps gets a maximum of 1 and a value of 0, which draws as empty.
    bar->setRange(0, total > 0 ? static_cast<int>(total) : 1);
    bar->setValue(total > 0 ? static_cast<int>(done) : 0);
    bar->setFixedHeight(6);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; } "
                                      "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                           .arg(css(sc.surfaceContainerHighest), css(color)));
    prow->addWidget(bar, 1);
    auto *count = plain(qs(t.outOf(done, total)), card, "routeCount");
    // plain() turns wrapping on; here the count must stay on one line beside the bar.
    count->setWordWrap(false);
    count->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                             .arg(css(secondaryText()))
                             .arg(px(12)));
    prow->addWidget(count);
    texts->addLayout(prow);
    row->addLayout(texts, 1);
    row->addWidget(reading::iconLabel("chevron_right", 24, secondaryText(), card), 0, Qt::AlignVCenter);
    // Points into the list held by `routes_`, which is set in the constructor and not replaced
    // afterwards, so the pointer stays valid for as long as the card can be tapped.
    const RoutePlan *p = &plan;
    connect(card, &reading::ClickCard::clicked, this, [this, p] { openRoute(*p); });
    col->addWidget(card);
  }
  // Takes up the spare height, so a short list stays at the top instead of spreading over the
  // view.
  col->addStretch(1);
  place(scroll_, body, true);
}

void RoutesScreen::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  repad(this, scroll_);
}

// ---- One course ----

RouteScreen::RouteScreen(content::Repository &repo, RoutePlan plan, QWidget *parent)
    : QWidget(parent), repo_(repo), plan_(std::move(plan)) {
  setObjectName("routeScreen");
  const kit::BarPage page = kit::barPage(this);
  bar_ = page.bar;
  scroll_ = page.scroll;
  // Connected before the first refresh; each later root change rebuilds the page from the same
  // `plan_`.
  if (AppState *st = App::instance()) connect(st, &AppState::rootChanged, this, &RouteScreen::refresh);
  refresh();
}

void RouteScreen::open(const Section &section) {
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  screens::ScreenArgs a;
  a.repo = &repo_;
  a.sectionId = section.id;
  // Guards the callback against this page having been destroyed meanwhile. On return the refresh
  // reads the marks again, so the ticks, the count and the continue button move on together.
  QPointer<RouteScreen> self(this);
  nav->push(screens::make(screens::ScreenId::section, a), [self](std::any) {
    if (self) self->refresh();
  });
}

void RouteScreen::refresh() {
  const L10n t = App::of(this).t();
  const auto &sc = theme::current().scheme;
  const bool ru = t.isRu();
  bar_->setTitle(qs(plan_.name()));
  bar_->backButton()->setToolTip(qs(t.s("Назад", "Back")));
  const theme::Argb color = routeColor(repo_, plan_, sc.brightness);
  // Worked out once per rebuild, so the count, the continue button and the highlighted step agree
  // with each other.
  const RouteProgress prog = routeProgress(repo_, plan_);
  const int64_t total = static_cast<int64_t>(plan_.steps.size());

  QVBoxLayout *col = nullptr;
  QWidget *body = column(scroll_, "routeBody", &col);
  auto *head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(keyBadge(plan_.key, color, 40, body));
  auto *sub = plain(qs(plan_.subtitle()), body, "routeSubtitle");
  sub->setStyleSheet(QStringLiteral("font-weight: 600;"));
  head->addWidget(sub, 1);
  col->addLayout(head);

  std::vector<QString> chips{qs(t.routeLevel() + ": " + plan_.level)};
  if (!plan_.board.empty()) chips.push_back(qs(plan_.board));
  chips.push_back(qs(t.outOf(prog.done, total) + " · " + t.routeSteps(total)));
  col->addWidget(flowOf(chips, body));

  // The course is complete only when every step is done; a current step without a
  // known section has nothing to continue with, so neither line shows then.
  if (prog.complete()) {
    auto *done = new QWidget(body);
    done->setObjectName("routeDone");
    auto *dl = new QHBoxLayout(done);
    dl->setContentsMargins(0, 4, 0, 4);
    dl->addWidget(reading::iconLabel("verified", 22, color, done));
    auto *l = plain(qs(t.routeDone()), done);
    l->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(color)));
    dl->addWidget(l, 1);
    col->addWidget(done);
  } else if (prog.next) {
    // The index can be used unchecked here: `next` is set only when `current` is 0 or more.
    const RouteStep &step = plan_.steps[static_cast<size_t>(prog.current)];
    const Section *next = prog.next;
    const QString full = qs(t.routeNext(step.n) + ": " + next->title());
    auto *b = reading::filledButton("play_arrow", full, body);
    b->setObjectName("routeNext");
    b->setProperty("sectionId", qs(next->id));
    b->setToolTip(full);
    // Room for the title: the page width, at most 900, less 120 for what surrounds the text, but
    // at least 120. A width of 600 gives 480, 1200 gives 780 and 200 gives 120; a width of 0 is
    // treated as 900. The tooltip keeps the full text for when the label is cut.
    const int room = std::max(120, std::min(width() > 0 ? width() : kColumn, kColumn) - 120);
    b->setText(kit::iconGlyph("play_arrow") + "  " + b->fontMetrics().elidedText(full, Qt::ElideRight, room));
    // Captures the section pointer, so the repository has to keep its sections in place while this
    // body exists.
    connect(b, &QPushButton::clicked, this, [this, next] { open(*next); });
    col->addWidget(b, 0, Qt::AlignLeft);
  }

  // Steps under their stage headings.
  std::string stage;
  // A step with an empty stage continues the group above it. For the stages "A", "" and "B",
  // headings appear before the first and third steps, and the second and third steps end their
  // groups.
  for (size_t i = 0; i < plan_.steps.size(); ++i) {
    const RouteStep &step = plan_.steps[i];
    if (!step.stage.empty() && step.stage != stage) {
      auto *h = plain(qs(step.stage), body, "stageHeading");
      h->setStyleSheet(
          QStringLiteral("color: %1; font-weight: 700; font-size: %2px; padding-top: 6px;").arg(css(color)).arg(px(13)));
      col->addWidget(h);
      stage = step.stage;
    }
    // Compares the next step with `stage`, so it has to come after the heading code above has
    // updated it for this step. An empty stage on the next step does not end the group.
    const bool lastOfGroup =
        i + 1 == plan_.steps.size() || (!plan_.steps[i + 1].stage.empty() && plan_.steps[i + 1].stage != stage);
    const bool done = stepDone(repo_, step);
    const bool current = static_cast<int>(i) == prog.current;

    auto *tile = new QWidget(body);
    tile->setObjectName("stepTile");
    tile->setProperty("n", static_cast<qlonglong>(step.n));
    tile->setProperty("done", done);
    tile->setProperty("current", current);
    tile->setProperty("lastOfGroup", lastOfGroup);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The last step of a group gets no connector, so the chain breaks where a new heading follows.
    row->addWidget(new StepRail(step.n, color, done, current, !lastOfGroup, tile));
    auto *right = new QVBoxLayout;
    // The gap between steps is a margin inside the tile rather than outside it, so the rail spans
    // it too and the connector runs through. The end of a group gets 20 in place of 8.
    right->setContentsMargins(0, 4, 0, lastOfGroup ? 20 : 8);
    right->setSpacing(6);
    // Uses the same lookup as stepDone(), so the rows shown are the ones that decide the step's
    // state. A step without known sections still gets its tile and notes.
    for (const Section *s : routes_screen::sections(repo_, step)) {
      auto *link = sectionLink(repo_, *s, tile);
      connect(link, &reading::ClickCard::clicked, this, [this, s] { open(*s); });
      right->addWidget(link);
    }
    if (!step.take.empty()) right->addWidget(note(t.routeTake(), step.take, sc.onSurface, tile));
    if (!step.skip.empty()) right->addWidget(note(t.routeSkip(), step.skip, secondaryText(), tile));
    const bool dark = theme::current().dark();
    for (const content::RouteHard &h : step.hard) {
      auto *box = new QFrame(tile);
      box->setObjectName("trickySpot");
      // These colours are literals and not taken from the scheme, so the light or dark variant has
      // to be picked here, as for the icon below.
      box->setStyleSheet(QStringLiteral("QFrame#trickySpot { background: %1; border-radius: 10px; }")
                             .arg(css(dark ? 0xFF3A2E12u : 0xFFFFF4DCu)));
      auto *bl = new QHBoxLayout(box);
      bl->setContentsMargins(10, 8, 10, 8);
      bl->setSpacing(8);
      bl->addWidget(reading::iconLabel("warning", 18, dark ? 0xFFFFCC66u : 0xFFB26A00u, box), 0, Qt::AlignTop);
      // All three parts are filled in by one arg() call, so a percent sign followed by a digit in
      // the content is not taken for a marker.
      QString html = QStringLiteral("<b>%1: </b><i>%2</i> — %3")
                         .arg(ru ? QStringLiteral("Трудное место") : QStringLiteral("Tricky spot"), esc(h.symptom),
                              esc(h.why));
      if (!h.where.empty())
        html += QStringLiteral(" <span style=\"color:%1\">(%2)</span>").arg(css(secondaryText()), wholeNumbers(esc(content::shownLabels(h.where))));
      auto *l = rich(html, box, "trickyText");
      l->setStyleSheet(QStringLiteral("background: transparent;"));
      bl->addWidget(l, 1);
      right->addWidget(box);
    }
    row->addLayout(right, 1);
    col->addWidget(tile);
  }
  col->addStretch(1);
  // Keeps the scroll position, so coming back from a section lands near the step it was opened
  // from.
  place(scroll_, body, true);
}

void RouteScreen::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  repad(this, scroll_);
}

// Constructed during static initialisation with a factory for the courses list. The factory
// returns null when the arguments carry no repository; otherwise the screen keeps a reference to
// it, so the repository must outlive the screen.
static screens::Register reg(screens::ScreenId::routes, [](const screens::ScreenArgs &a) -> QWidget * {
  if (!a.repo) return nullptr;
  return new RoutesScreen(*a.repo);
});

}  // namespace ui::courses
