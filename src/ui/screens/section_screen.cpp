/*
 * Loads one section's text as a list of blocks, shows it in a scroll area and keeps the reader's
 * place as a block index. Control runs from reload, which compares a key, to load, which reads the
 * text in a later event-loop turn, and on to install, which stores the blocks, has the views built
 * and brings back a place. Scrolling leads through onScroll to updateTop, which moves topIndex_;
 * the delayed save, the current contents entry and the place kept across rebuilds all read that
 * index. The find functions work on the same block indices, so a new set of blocks makes the old
 * matches meaningless.
 */
#include "ui/screens/section_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "content/hints.h"
#include "content/manifest.h"
#include "content/repository.h"
#include "content/text.h"
#include "ui/app/app_state.h"
#include "ui/app/store_bar.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar.h"
#include "ui/reading/bits.h"
#include "ui/reading/figure.h"
#include "ui/reading/hint_popover.h"
#include "ui/reading/lab_links.h"
#include "ui/reading/md_view.h"
#include "ui/reading/scroll_aids.h"
#include "ui/screens/screens.h"
#include "ui/services/links.h"
#include "ui/theme/style.h"
#include "ui/widgets/code_block.h"
#include "ui/widgets/with_close_button.h"
#include "ui/kit/app_bar.h"

namespace ui::screens {

using reading::qs;

// A rule has no twin, a footnote has one unless its text starts with the check mark, and other
// blocks are judged by their first characters. An indented "```cpp" loses its indent first, is
// seen as a fence and gives false, while an ordinary paragraph gives true.
bool pairs(const content::MdBlock &block) {
  using content::BlockKind;
  if (block.kind == BlockKind::rule) return false;
  if (block.kind == BlockKind::footnote) return !content::unsub(block.text).starts_with("✅");
  const std::string_view t = content::trimLeft(block.text);
  return !(t.starts_with("```") || t.starts_with("~~~") || t.starts_with("!["));
}

namespace {

// The timer restarts whenever the top block changes, so the position is written once that block
// has stayed the same for 600 ms, not at every step of a scroll.
constexpr int kSaveMs = 600;
constexpr int kResumeGapMs = 500;

// Counts UTF-16 code units, not bytes: "Привет" is 12 bytes in UTF-8 but 6 units.
int64_t units(std::string_view s) { return static_cast<int64_t>(base::utf16Length(s)); }

// With instant motion `done` runs before this function returns; otherwise it runs when the
// animation finishes. `owner` is both the animation's parent and the context of `done`, so
// destroying it cancels the two together.
void animateScroll(QScrollBar *bar, int to, int ms, QObject *owner, std::function<void()> done = {}) {
  if (reading::instantMotion()) {
    bar->setValue(std::clamp(to, bar->minimum(), bar->maximum()));
    if (done) done();
    return;
  }
  auto *anim = new QPropertyAnimation(bar, "value", owner);
  anim->setDuration(ms);
  anim->setEasingCurve(QEasingCurve::OutCubic);
  anim->setStartValue(bar->value());
  // The target is held within the bar's range as it is now: asking for 5000 with a maximum of 4200
  // ends at 4200.
  anim->setEndValue(std::clamp(to, bar->minimum(), bar->maximum()));
  if (done) QObject::connect(anim, &QPropertyAnimation::finished, owner, std::move(done));
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

// The repository and the section are kept by reference and must outlive the screen: even the
// destructor writes the position through them.
SectionScreen::SectionScreen(content::Repository &repo, const content::Section &section, QWidget *parent)
    : QWidget(parent), repo_(repo), section_(section) {
  setObjectName("sectionScreen");
  setFocusPolicy(Qt::StrongFocus);
  read_ = repo_.isRead(section_.id);
  bookmarked_ = repo_.isBookmarked(section_.id);
  labs_ = reading::labLinksForSection(practicum::labLinks(), section_.label());
  saveTimer_ = new QTimer(this);
  saveTimer_->setSingleShot(true);
  saveTimer_->setInterval(kSaveMs);
  // The index is read when the timer fires, so the newest top block is saved, not the one that
  // started the timer.
  connect(saveTimer_, &QTimer::timeout, this, [this] { repo_.setReadPos(section_.id, topIndex_); });
  connect(qApp, &QApplication::focusChanged, this, [this] {
    if (selectionShown_) QTimer::singleShot(0, this, &SectionScreen::recheckSelection);
  });

  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  header_ = new QStackedWidget(this);
  header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  col->addWidget(header_);
  line_ = new QProgressBar(this);
  line_->setObjectName("sectionProgress");
  line_->setTextVisible(false);
  // updateTop multiplies its 0 to 1 fraction by 1000 to fit this range.
  line_->setRange(0, 1000);
  line_->setValue(0);
  line_->setFixedHeight(3);
  col->addWidget(line_);
  body_ = new QStackedWidget(this);
  auto *loading = new QWidget(body_);
  auto *lc = new QVBoxLayout(loading);
  auto *spin = new QProgressBar(loading);
  spin->setObjectName("sectionLoading");
  // A range of 0 to 0 makes QProgressBar a busy indicator without a value.
  spin->setRange(0, 0);
  spin->setFixedSize(160, 4);
  spin->setTextVisible(false);
  lc->addStretch(1);
  lc->addWidget(spin, 0, Qt::AlignCenter);
  lc->addStretch(1);
  // The first page added to a QStackedWidget becomes the current one, so this page shows until
  // install switches to the list.
  body_->addWidget(loading);
  scroll_ = new QScrollArea(body_);
  scroll_->setObjectName("readingList");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body_->addWidget(scroll_);
  col->addWidget(body_, 1);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &SectionScreen::onScroll);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &SectionScreen::recheckSelection);
  // The range changes when views are built or resized. The read fraction then changes even if the
  // bar's value does not, so this signal has to lead to updateTop as well.
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SectionScreen::onScroll);
  middle_ = new reading::MiddleClickScroll(scroll_);
  // bar_ is still null up to here, so the chrome has to be built before the bar is given its
  // elevation on scroll.
  buildChrome();
  kit::elevateOnScroll(bar_, scroll_);
  if (AppState *st = App::instance()) {
    connect(st, &AppState::rootChanged, this, &SectionScreen::reload);
    // A pending save may not get its turn while the application closes, so it is cancelled and the
    // position is written at once.
    connect(st, &AppState::aboutToClose, this, [this] {
      saveTimer_->stop();
      repo_.setReadPos(section_.id, topIndex_);
    });
  }
  // The first load runs after the screen is attached, like every later one.
  QTimer::singleShot(0, this, &SectionScreen::reload);
}

SectionScreen::~SectionScreen() {
  saveTimer_->stop();
  repo_.setReadPos(section_.id, topIndex_);
}

// load takes this key apart again, with the first two characters as the language and a trailing
// "true" as side by side, so the two must change together. Russian with parallel reading on gives
// "ru/true", but "ru/false" when the section has no English title.
std::string SectionScreen::reloadKey() const {
  const AppState &st = App::of(this);
  const bool side = st.parallel() && !section_.titleEn.empty();
  return std::string(st.lang() == Lang::ru ? "ru" : "en") + "/" + (side ? "true" : "false");
}

void SectionScreen::reload() {
  const std::string key = reloadKey();
  if (loadKey_ && *loadKey_ == key) {
    // Same body; the theme or text scale may have changed, so the views are redone.
    refreshChrome();
    if (blocks_) {
      const int keep = topIndex_;
      buildList();
      // The new views have no final places until the layout has run, so the scroll waits for the
      // next turn. The index is copied before the rebuild because topIndex_ may move in the
      // meantime.
      QTimer::singleShot(0, this, [this, keep] {
        if (QWidget *w = itemAt(keep)) scroll_->verticalScrollBar()->setValue(w->y());
      });
    }
    return;
  }
  // Stored before load is called, because load reads the language and the side-by-side choice from
  // it.
  loadKey_ = key;
  load();
}

void SectionScreen::load() {
  // Each load carries its number: a slow older load never replaces a newer one.
  const unsigned gen = ++loadGen_;
  const std::string lang = loadKey_->substr(0, 2);
  const bool side = loadKey_->ends_with("true");
  QPointer<SectionScreen> self(this);
  // The reading happens in a later event-loop turn, so reload returns with the former blocks, or
  // none, still in place.
  QTimer::singleShot(0, this, [self, gen, lang, side] {
    // If two loads are queued as 1 and 2, loadGen_ is already 2 when the first one runs, and it
    // returns without reading anything.
    if (!self || gen != self->loadGen_) return;
    content::Repository &repo = self->repo_;
    auto body = repo.body(self->section_, lang);
    // The hints have to be there before any block is made, since linkHints asks for known keys
    // through hasHint.
    auto hints = repo.ensureHints();
    // A failed read leaves the screen on its progress indicator; nothing is shown.
    if (!body || !hints) return;
    std::optional<content::Text> other;
    if (side) {
      auto pb = repo.pairBody(self->section_, lang);
      if (!pb) return;
      other = *pb;
    }
    auto known = [&repo](std::string_view k) { return repo.hasHint(k); };
    auto toBlocks = [&](const std::string &text) {
      std::vector<content::MdBlock> out;
      // The text is split first and hints are linked inside each block afterwards, so linking
      // cannot change the number of blocks.
      for (content::MdBlock &b : content::splitBlocks(text))
        out.push_back({content::linkHints(b.text, known), b.kind});
      return out;
    };
    std::vector<content::MdBlock> blocks = toBlocks(**body);
    std::optional<std::vector<content::MdBlock>> pair;
    // Two cases end without a pair here: side-by-side reading is off, or it is on but the read
    // gave no text.
    if (other && *other) {
      auto pb = toBlocks(**other);
      // Twins are matched by index alone, so texts of different block counts are not paired at
      // all: 40 against 41 blocks shows a single column.
      if (pb.size() == blocks.size()) pair = std::move(pb);
    }
    self->install(std::move(blocks), std::move(pair));
  });
}

void SectionScreen::install(std::vector<content::MdBlock> blocks, std::optional<std::vector<content::MdBlock>> pair) {
  blockStarts_.clear();
  int64_t sum = 0;
  // Each start is the sum of the lengths before it: blocks of 10, 5 and 7 units start at 0, 10 and
  // 15, with a total of 22. A section without text gets a total of 1, not 0.
  for (const auto &b : blocks) {
    blockStarts_.push_back(sum);
    sum += units(b.text);
  }
  totalChars_ = sum > 0 ? sum : 1;
  // The contents are taken from `blocks` before it is moved from below.
  toc_ = content::tocEntries(blocks);
  // The cached search texts belong to the old blocks; find makes them anew when it is next called.
  plainTexts_.reset();
  blocks_ = std::move(blocks);
  pairBlocks_ = std::move(pair);
  buildList();
  body_->setCurrentWidget(scroll_);
  refreshChrome();
  // The matches held indices into the old blocks, so a query still in the field is searched again.
  if (!findField_->text().isEmpty()) find(findField_->text());
  if (resumeDone_) {
    const int keep = topIndex_;
    QTimer::singleShot(0, this, [this, keep] {
      if (QWidget *w = itemAt(keep)) scroll_->verticalScrollBar()->setValue(w->y());
    });
    return;
  }
  // Set before the place is chosen, so only the first install looks at openAt_ and the stored
  // position. Later ones, after a change of language for instance, keep the current block index.
  resumeDone_ = true;
  for (const content::TocEntry &e : toc_) {
    if (openAt_.empty() || e.number != openAt_) continue;
    const int at = e.blockIndex;
    QTimer::singleShot(0, this, [this, at] { resume(at, false); });
    return;
  }
  const int64_t p = repo_.readPos(section_.id);
  // Index 0 is the top and needs no jump, and an index past the end is ignored: with 50 blocks, 1
  // to 49 are resumed.
  if (p > 0 && p < static_cast<int64_t>(blocks_->size())) {
    const int pos = static_cast<int>(p);
    QTimer::singleShot(0, this, [this, pos] { resume(pos); });
  }
}

// The steps are chained through callbacks: the first jump starts the gap timer, the timer starts
// the second jump, and the end of that one shows the message. Each jump looks its block up afresh,
// so a list rebuilt in between does no harm.
void SectionScreen::resume(int p, bool announce) {
  if (!blocks_) return;
  QPointer<SectionScreen> self(this);
  jumpTo(p, [self, p, announce] {
    if (!self) return;
    QTimer::singleShot(reading::instantMotion() ? 0 : kResumeGapMs, self, [self, p, announce] {
      if (!self) return;
      self->jumpTo(p, [self, announce] {
        if (!self || !announce) return;
        const L10n t = App::of(self).t();
        kit::SnackBarHost::of(self)->show(qs(t.resumedHere()), kit::SnackBarHost::kDefaultMs, qs(t.toTop()), [self] {
          if (self) animateScroll(self->scroll_->verticalScrollBar(), 0, 300, self);
        });
      });
    });
  });
}

// An index outside the list gives null, so a delayed callback may ask for a block that the list no
// longer has.
QWidget *SectionScreen::itemAt(int i) const {
  return i >= 0 && i < static_cast<int>(items_.size()) ? items_[static_cast<size_t>(i)] : nullptr;
}

// Measured on the window, not on this widget. resizeEvent compares the answer with the layout last
// built.
bool SectionScreen::wideLayout() const { return pairBlocks_.has_value() && window()->width() >= 1000; }

void SectionScreen::jumpTo(int index, std::function<void()> done) {
  QWidget *w = itemAt(index);
  if (!w || !listContent_) {
    // `done` also runs when there is no target, so that a chain such as the one in resume does not
    // stop halfway.
    if (done) done();
    return;
  }
  // The views around the target are built first, so that its place is final.
  const int vh = scroll_->viewport()->height();
  // Pending layout work is done now, because the loops below compare y positions.
  listContent_->layout()->activate();
  // The range reaches one view height above the target and two below it. With a height of 800 and
  // the target at 3000, it takes in the items that start after 2200 and before 4600.
  int first = index;
  while (first > 0 && w->y() - items_[static_cast<size_t>(first - 1)]->y() < vh) --first;
  int last = index;
  while (last + 1 < static_cast<int>(items_.size()) && items_[static_cast<size_t>(last + 1)]->y() - w->y() < 2 * vh) ++last;
  ensureBuilt(first, last);
  animateScroll(scroll_->verticalScrollBar(), w->y(), 250, this, std::move(done));
}

// However many scroll signals arrive in one turn, they lead to a single updateTop.
void SectionScreen::onScroll() {
  if (scrollPending_) return;
  scrollPending_ = true;
  QPointer<SectionScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // Cleared before updateTop, so that a range change caused by building views in there can queue
    // another pass.
    self->scrollPending_ = false;
    self->updateTop();
  });
}

void SectionScreen::updateTop() {
  if (!blocks_ || items_.empty()) return;
  const QScrollBar *bar = scroll_->verticalScrollBar();
  const double max = bar->maximum();
  // A list that fits the view has a maximum of 0 and counts as read to the end. Otherwise 500 of
  // 2000 gives 0.25, which puts the line at 250.
  const double frac = max <= 0 ? 1.0 : std::clamp(bar->value() / max, 0.0, 1.0);
  // The comparison is with the last value shown, so small steps add up until they pass the
  // threshold.
  if (std::abs(frac - progress_) > 0.004) {
    progress_ = frac;
    line_->setValue(static_cast<int>(std::lround(progress_ * 1000)));
    if (toTop_) toTop_->setVisible(progress_ > 0.15);
  }
  ensureBuilt();
  int top = topIndex_;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!built_[i]) continue;  // only built views are measured
    const QWidget *w = items_[i];
    // The top block is the first built one that ends more than one pixel below the upper edge.
    // With the bar at 1000, a view ending at 1001 is passed over and one ending at 1002 is taken.
    if (w->y() + w->height() > bar->value() + 1) {
      top = static_cast<int>(i);
      break;
    }
  }
  if (top == topIndex_) return;
  topIndex_ = top;
  saveTimer_->start();
  refreshChrome();
}

// Finds the last heading at or above the top block, relying on toc_ being in block order. Headings
// at blocks 0, 12 and 30 with the top at 15 give the one at 12; above the first heading there is
// no entry.
std::optional<content::TocEntry> SectionScreen::currentEntry() const {
  std::optional<content::TocEntry> found;
  for (const auto &e : toc_) {
    if (e.blockIndex > topIndex_) break;
    found = e;
  }
  return found;
}

void SectionScreen::openOther(const content::Section &section) {
  repo_.setLastSection(section.id);
  auto *nav = kit::Navigator::of(this);
  // Only the top screen may be replaced, so a call on a screen that is already covered or gone
  // from the stack opens nothing.
  if (!nav || nav->top() != this) return;
  ScreenArgs a;
  a.repo = &repo_;
  a.sectionId = section.id;
  nav->replace(make(ScreenId::section, a));
}

void SectionScreen::openFind() {
  if (!blocks_) return;
  findOpen_ = true;
  findField_->clear();
  matches_.clear();
  // matchIndex_ is -1 whenever matches_ is empty; otherwise it is an index into matches_, not a
  // block index.
  matchIndex_ = -1;
  header_->setCurrentWidget(findBar_);
  findField_->setFocus();
  refreshChrome();
}

void SectionScreen::find(const QString &text) {
  if (!blocks_) return;
  // The texts are prepared once per set of blocks and reused for each change of the query. They
  // are lower-cased plain text with ё written as е, so "ещё" is held as "еще".
  if (!plainTexts_) {
    std::vector<std::string> texts;
    texts.reserve(blocks_->size());
    for (const auto &b : *blocks_) {
      std::string s = content::toLower(content::plainMd(b.text));
      content::replaceAll(s, "ё", "е");
      texts.push_back(std::move(s));
    }
    plainTexts_ = std::move(texts);
  }
  matches_ = content::findBlocks(*plainTexts_, text.toStdString());
  matchIndex_ = -1;
  if (!matches_.empty()) {
    // The search goes on from the reading place: with matches in blocks 3, 9 and 20 and the top at
    // 10, block 20 is chosen. With the top at 25 none follows, and the first match stays chosen.
    matchIndex_ = 0;
    for (size_t i = 0; i < matches_.size(); ++i)
      if (matches_[i] >= topIndex_) {
        matchIndex_ = static_cast<int>(i);
        break;
      }
  }
  applyMarks();
  refreshChrome();
  if (matchIndex_ >= 0) jumpTo(matches_[static_cast<size_t>(matchIndex_)]);
}

void SectionScreen::step(int d) {
  if (matches_.empty()) return;
  const int n = static_cast<int>(matches_.size());
  // Adding n keeps the result from going negative, since % in C++ takes the sign of the left side.
  // With 5 matches, a step of -1 from 0 gives 4, and +1 from 4 gives 0.
  matchIndex_ = ((matchIndex_ + d) % n + n) % n;
  applyMarks();
  refreshChrome();
  jumpTo(matches_[static_cast<size_t>(matchIndex_)]);
}

void SectionScreen::closeFind() {
  findOpen_ = false;
  matches_.clear();
  matchIndex_ = -1;
  // Signals are held back so that clearing the field does not count as a new query.
  findField_->blockSignals(true);
  findField_->clear();
  findField_->blockSignals(false);
  header_->setCurrentWidget(bar_);
  applyMarks();
  refreshChrome();
}

QString SectionScreen::counterText() const {
  // A query under 2 UTF-16 units after trimming gets no counter at all, rather than the message
  // that nothing matched.
  if (base::utf16Length(content::trim(findField_->text().toStdString())) < 2) return {};
  const L10n t = App::of(this).t();
  if (matches_.empty()) return qs(t.noMatches());
  return QString::number(matchIndex_ + 1) + "/" + QString::number(matches_.size());
}

// An open find bar takes the first call, and the screen is left only by the next one.
void SectionScreen::back() {
  if (findOpen_) {
    closeFind();
    return;
  }
  if (auto *nav = kit::Navigator::of(this)) nav->pop();
}

void SectionScreen::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape && findOpen_) {
    closeFind();
    return;
  }
  if (e->matches(QKeySequence::Find)) {
    openFind();
    return;
  }
  QWidget::keyPressEvent(e);
}

// The place named in the remark is the subsection at the top of the view, or the whole section
// when the top lies above the first heading.
void SectionScreen::remark(std::optional<std::string> figure, std::string quote) {
  const L10n t = App::of(this).t();
  std::string where;
  if (auto e = currentEntry())
    where = content::shownLabels(e->number) + " " + e->title;
  else
    where = section_.shownLabel() + ". " + section_.title();
  links::openRemark(this, t, links::RemarkRequest{section_.id, where, std::string(content::trim(quote)), figure});
}

// A mark flips only when the store took it: a copy that only reads must not show a mark
// that is gone at the next start.
void SectionScreen::toggleRead() {
  if (!storeTook(this, repo_, repo_.setRead(section_.id, !read_))) return;
  read_ = !read_;
  refreshChrome();
}

void SectionScreen::toggleBookmark() {
  if (!storeTook(this, repo_, repo_.setBookmark(section_.id, !bookmarked_))) return;
  bookmarked_ = !bookmarked_;
  refreshChrome();
}

void SectionScreen::showHint(const std::string &key) {
  auto h = repo_.hint(key);
  // Both a failed lookup and an unknown key end here without a pop-over.
  if (!h || !*h) return;
  QWidget *win = window();
  // Without a known pointer position the pop-over is anchored at the middle of the window.
  const QPoint anchor = lastPointer_ ? win->mapFromGlobal(*lastPointer_) : QPoint(win->width() / 2, win->height() / 2);
  QPointer<SectionScreen> self(this);
  new reading::HintPopover(win, **h, repo_.manifest(), section_.id, anchor, [self](const content::Section &s) {
    if (!self) return;
    auto *nav = kit::Navigator::of(self);
    if (!nav) return;
    ScreenArgs a;
    a.repo = &self->repo_;
    a.sectionId = s.id;
    nav->push(make(ScreenId::section, a));
  });
}

void SectionScreen::onLink(const QString &target) {
  if (target.startsWith(QStringLiteral("hint:"))) {
    // The key follows the five characters of "hint:" in percent-encoded form: "hint:spi%20bus"
    // asks for "spi bus".
    showHint(content::decodeUriComponent(target.mid(5).toStdString()));
    return;
  }
  if (target.startsWith(QStringLiteral("https://")) || target.startsWith(QStringLiteral("http://"))) {
    if (auto why = links::openUrlWhy(target.toStdString()))
      kit::SnackBarHost::of(this)->show(target + "\n" + qs(links::humanReason(*why, App::of(this).t())));
  }
  // Any other scheme or a relative address does nothing.
}

void SectionScreen::selectionChanged(reading::MdLabel *label) {
  selection_ = label->groupSelectedText().toStdString();
  // The pill follows after the frame, when the screen is still there.
  QPointer<SectionScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // A selection of blanks alone does not bring up the pill, though selection_ keeps it.
    self->selectionShown_ = !content::trim(self->selection_).empty();
    self->refreshChrome();
  });
}

void SectionScreen::recheckSelection() {
  // This runs at every scroll step, so the walk over all labels below is skipped while no
  // selection is shown.
  if (!selectionShown_) return;
  // A selection can go without a release in its text (the focus or a find moving on):
  // the pill stays only while some text is still selected.
  for (reading::MdLabel *l : findChildren<reading::MdLabel *>())
    if (!l->groupSelectedText().trimmed().isEmpty()) return;
  selection_.clear();
  selectionShown_ = false;
  refreshChrome();
}

void SectionScreen::labelMenu(reading::MdLabel *label, QPoint global) {
  const L10n t = App::of(this).t();
  // The text is copied when the menu opens, because the selection may have changed by the time an
  // action is chosen.
  const QString selectedAtOpen = label->groupSelectedText();
  const std::string quoteAtOpen = selectedAtOpen.toStdString();
  QMenu menu(this);
  QAction *copy = menu.addAction(qs(t.s("Скопировать", "Copy")));
  copy->setEnabled(!selectedAtOpen.isEmpty());
  connect(copy, &QAction::triggered, this, [selectedAtOpen] { QGuiApplication::clipboard()->setText(selectedAtOpen); });
  QAction *all = menu.addAction(qs(t.s("Выделить всё", "Select all")));
  connect(all, &QAction::triggered, this, [this, label] {
    label->selectAllText();
    // Selecting through code is reported here by hand, so that selection_ and the pill follow.
    selectionChanged(label);
  });
  menu.addSeparator();
  QAction *rem = menu.addAction(qs(t.remarkAction()));
  // When this label had nothing selected, the quote falls back on the screen's last selection,
  // which may lie in another label.
  connect(rem, &QAction::triggered, this,
          [this, quoteAtOpen] { remark(std::nullopt, quoteAtOpen.empty() ? selection_ : quoteAtOpen); });
  menu.exec(global);
}

void SectionScreen::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  if (!blocks_) return;
  // Crossing the width limit needs other views, so the list is rebuilt and the place restored. Any
  // other resize only adjusts the margins and the lab button.
  if (wideLayout() != builtWide_) {
    const int keep = topIndex_;
    buildList();
    QTimer::singleShot(0, this, [this, keep] {
      if (QWidget *w = itemAt(keep)) scroll_->verticalScrollBar()->setValue(w->y());
    });
  } else if (listContent_) {
    if (labButton_) labButton_->setVisible(window()->width() >= 600);
    const int pad = static_cast<int>(theme::sidePad(this, builtWide_ ? 1828 : 900));
    listContent_->layout()->setContentsMargins(pad, 16, pad, 96);
  }
  if (selectionPill_)
    selectionPill_->move((width() - selectionPill_->width()) / 2, body_->geometry().bottom() - selectionPill_->height() - 16);
}

}  // namespace ui::screens
