// The section screen's controls: app bar, find bar, reading bar, selection pill and the
// contents sheet.
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "content/manifest.h"
#include "content/repository.h"
#include "content/text.h"
#include "ui/app/app_state.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/icons.h"
#include "ui/kit/navigator.h"
#include "ui/mascot/mascot_nav.h"
#include "ui/kit/snack_bar.h"
#include "ui/reading/bits.h"
#include "ui/reading/lab_links.h"
#include "ui/screens/screens.h"
#include "ui/screens/section_screen.h"
#include "ui/theme/style.h"
#include "ui/widgets/settings_sheet.h"
#include "ui/widgets/with_close_button.h"

namespace ui::screens {

using reading::qs;

namespace {
// refreshChrome finds several of these buttons by object name, such as "sectionToc" and
// "findClose", so a name changed in a call here has to change there as well.
kit::IconButton *iconBtn(std::string_view icon, const char *name, QWidget *parent) {
  auto *b = new kit::IconButton(icon, QString(), parent);
  b->setObjectName(name);
  return b;
}
}  // namespace

// Creates the controls once and wires their handlers; texts, colours and states are left to
// refreshChrome, called at the end. The screen's layout, header_, scroll_, body_ and line_ must
// exist before this runs, because the handlers or refreshChrome use them.
void SectionScreen::buildChrome() {
  // App bar.
  bar_ = new QFrame(header_);
  bar_->setObjectName("sectionBar");
  bar_->setProperty("kit", "appbar");
  auto *row = new QHBoxLayout(bar_);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(2);
  auto *back = iconBtn("arrow_back", "sectionBack", bar_);
  connect(back, &QToolButton::clicked, this, &SectionScreen::back);
  row->addWidget(back);
  auto *titles = new QVBoxLayout;
  titles->setSpacing(0);
  title_ = new QLabel(bar_);
  title_->setObjectName("sectionTitle");
  // With the Ignored policy a long title doesn't push the bar wider. It takes the width that is
  // left over, and refreshChrome cuts the text to fit it.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titles->addWidget(title_);
  auto *cap = new reading::ClickCard(bar_);
  cap->setObjectName("captionBox");
  cap->setStyleSheet(QStringLiteral("QFrame#captionBox { background: transparent; border: none; }"));
  auto *capLay = new QHBoxLayout(cap);
  capLay->setContentsMargins(0, 0, 0, 0);
  caption_ = new QLabel(cap);
  caption_->setObjectName("sectionCaption");
  caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  capLay->addWidget(caption_);
  // The caption is a second way into the contents sheet. Until the blocks are loaded a click on it
  // does nothing.
  connect(cap, &reading::ClickCard::clicked, this, [this] {
    if (blocks_) showToc();
  });
  titles->addWidget(cap);
  row->addSpacing(4);
  row->addLayout(titles, 1);
  // Decided once, when the bar is built: a section without labs gets no button at all rather than
  // a disabled one.
  if (!labs_.empty()) {
    labButton_ = new reading::LabIconButton(labs_, section_.label(), std::nullopt, false, bar_);
    row->addWidget(labButton_);
  }
  findButton_ = iconBtn("search", "sectionFind", bar_);
  // The member has a more general type than the button iconBtn made, and the clicked signal needs
  // the real one. The cast holds only while the member is filled by iconBtn; the same goes for the
  // other casts in this method.
  connect(static_cast<kit::IconButton *>(findButton_), &QToolButton::clicked, this, &SectionScreen::openFind);
  row->addWidget(findButton_);
  auto *toc = iconBtn("toc", "sectionToc", bar_);
  connect(toc, &QToolButton::clicked, this, &SectionScreen::showToc);
  row->addWidget(toc);
  bookmarkButton_ = iconBtn("bookmark_border", "sectionBookmark", bar_);
  connect(static_cast<kit::IconButton *>(bookmarkButton_), &QToolButton::clicked, this, &SectionScreen::toggleBookmark);
  row->addWidget(bookmarkButton_);
  // The menu button and the mascot get the same two callbacks, so a section picked in either goes
  // through openOther.
  auto openSection = [this](const content::Section &s) { openOther(s); };
  auto settings = [this] { widgets::showSettingsSheet(this, repo_); };
  row->addWidget(new mascot_nav::NavMenuButton(repo_, &section_, openSection, settings, bar_));
  header_->addWidget(bar_);

  // Find bar.
  findBar_ = new QFrame(header_);
  findBar_->setObjectName("findBar");
  findBar_->setProperty("kit", "appbar");
  auto *fr = new QHBoxLayout(findBar_);
  fr->setContentsMargins(8, 6, 8, 6);
  auto *close = iconBtn("arrow_back", "findClose", findBar_);
  connect(close, &QToolButton::clicked, this, &SectionScreen::closeFind);
  fr->addWidget(close);
  findField_ = new QLineEdit(findBar_);
  findField_->setObjectName("findField");
  findField_->setFrame(false);
  findField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; font-size: %1px; }")
                                .arg(theme::scaled(17, theme::currentScale())));
  // Each edit of the field starts the search again with the new text, while Enter only moves on to
  // the next match, as the down arrow does.
  connect(findField_, &QLineEdit::textChanged, this, &SectionScreen::find);
  connect(findField_, &QLineEdit::returnPressed, this, [this] { step(1); });
  fr->addWidget(findField_, 1);
  counter_ = new QLabel(findBar_);
  counter_->setObjectName("findCounter");
  fr->addWidget(counter_);
  findPrev_ = iconBtn("keyboard_arrow_up", "findPrev", findBar_);
  connect(static_cast<kit::IconButton *>(findPrev_), &QToolButton::clicked, this, [this] { step(-1); });
  fr->addWidget(findPrev_);
  findNext_ = iconBtn("keyboard_arrow_down", "findNext", findBar_);
  connect(static_cast<kit::IconButton *>(findNext_), &QToolButton::clicked, this, [this] { step(1); });
  fr->addWidget(findNext_);
  auto *everywhere = iconBtn("travel_explore", "findEverywhere", findBar_);
  // Carries the text typed here over to the search screen. The screen is made only once a
  // navigator has been found, so none is created without somebody to take it.
  connect(everywhere, &QToolButton::clicked, this, [this] {
    ScreenArgs a;
    a.repo = &repo_;
    a.query = findField_->text().toStdString();
    if (auto *nav = kit::Navigator::of(this)) nav->push(make(ScreenId::search, a));
  });
  fr->addWidget(everywhere);
  header_->addWidget(findBar_);
  header_->setCurrentWidget(bar_);
  // A stacked widget would ask for the height of its tallest page. Fixing it to the app bar's
  // height keeps the text below from jumping when the find bar is switched in.
  header_->setFixedHeight(bar_->sizeHint().height());

  // Reading bar.
  readingBar_ = new QWidget(this);
  readingBar_->setObjectName("readingBar");
  kit::keepClearOfSnackBars(readingBar_);
  auto *outer = new QHBoxLayout(readingBar_);
  outer->setContentsMargins(8, 6, 8, 8);
  auto *inner = new QWidget(readingBar_);
  // In a wide window the row stops growing at this width, so the buttons don't drift far apart.
  inner->setMaximumWidth(940);
  auto *rb = new QHBoxLayout(inner);
  rb->setContentsMargins(0, 0, 0, 0);
  rb->setSpacing(6);
  toTop_ = iconBtn("vertical_align_top", "toTop", inner);
  // toTop_ comes and goes with the reading progress. Keeping its space while hidden stops the
  // buttons beside it from shifting each time.
  QSizePolicy keep = toTop_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  toTop_->setSizePolicy(keep);
  connect(static_cast<kit::IconButton *>(toTop_), &QToolButton::clicked, this, [this] {
    kit::SnackBarHost::of(this)->hideCurrent();
    // No start value is set, so the animation runs from wherever the bar stands. DeleteWhenStopped
    // frees the object after each run; otherwise they would pile up under the screen until it is
    // destroyed.
    auto *anim = new QPropertyAnimation(scroll_->verticalScrollBar(), "value", this);
    anim->setDuration(300);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setEndValue(0);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
  });
  toTop_->hide();
  rb->addWidget(toTop_);
  auto *fb = iconBtn("rate_review", "sectionRemark", inner);
  fb->setFocusPolicy(Qt::TabFocus);  // a click keeps the selection; Tab still reaches it
  // nullopt means that the remark is not about a figure; the figure handler in buildList passes
  // its image source there instead. The selection is read at the click, not when the button is
  // made.
  connect(fb, &QToolButton::clicked, this, [this] { remark(std::nullopt, selection_); });
  rb->addWidget(fb);
  prev_ = iconBtn("chevron_left", "sectionPrev", inner);
  connect(static_cast<kit::IconButton *>(prev_), &QToolButton::clicked, this, [this] {
    const auto &secs = repo_.manifest().sections;
    // For the first section this gives -1, and the range check turns the click into nothing.
    const int i = repo_.manifest().indexOf(section_.id) - 1;
    if (i >= 0 && i < static_cast<int>(secs.size())) openOther(secs[static_cast<size_t>(i)]);
  });
  rb->addWidget(prev_);
  readMark_ = new QPushButton(inner);
  readMark_->setObjectName("readMark");
  readMark_->setCursor(Qt::PointingHandCursor);
  readMark_->setMinimumHeight(40);
  {
    // The button has no text of its own but holds two labels, because the icon needs the icon font
    // and the words the normal one. A plain QLabel ignores mouse presses, so a click on either
    // still reaches the button.
    auto *ml = new QHBoxLayout(readMark_);
    ml->setContentsMargins(14, 4, 14, 4);
    ml->addStretch(1);
    auto *icon = new QLabel(readMark_);
    icon->setObjectName("readMarkIcon");
    ml->addWidget(icon);
    auto *text = new QLabel(readMark_);
    text->setObjectName("readMarkText");
    ml->addWidget(text);
    ml->addStretch(1);
  }
  connect(readMark_, &QPushButton::clicked, this, &SectionScreen::toggleRead);
  rb->addWidget(readMark_, 1);
  next_ = iconBtn("chevron_right", "sectionNext", inner);
  connect(static_cast<kit::IconButton *>(next_), &QToolButton::clicked, this, [this] {
    const auto &secs = repo_.manifest().sections;
    const int i = repo_.manifest().indexOf(section_.id) + 1;
    // The test is i > 0, not i >= 0. If the section were not found and the index were -1, adding 1
    // would give 0 and the first section would open.
    if (i > 0 && i < static_cast<int>(secs.size())) openOther(secs[static_cast<size_t>(i)]);
  });
  rb->addWidget(next_);
  outer->addWidget(inner);
  // The cast relies on the screen's own layout being a QVBoxLayout. The bar goes in at its end,
  // below what was added earlier.
  static_cast<QVBoxLayout *>(layout())->addWidget(readingBar_);
  readingBar_->hide();
  // The mascot is handed readingBar_, so it can be installed only after the bar has been created.
  mascot_nav::installMascot(this, repo_, &section_, openSection, settings, readingBar_);

  // Selection pill, over the body.
  auto *pill = new reading::ClickCard(this);
  pill->setObjectName("selectionPill");
  // A click on the pill must not take the focus away from the text, since the remark is about what
  // is selected there.
  pill->setFocusPolicy(Qt::NoFocus);
  auto *pl = new QHBoxLayout(pill);
  pl->setContentsMargins(14, 8, 16, 8);
  pill->hide();
  connect(pill, &reading::ClickCard::clicked, this, [this] { remark(std::nullopt, selection_); });
  selectionPill_ = pill;
  refreshChrome();
}

// Brings the controls in line with the present state: language, theme, loaded blocks, progress,
// marks, matches and selection. It sets values afresh instead of changing them step by step, so it
// can be called after any change and in any number. buildChrome must have created the controls
// first.
void SectionScreen::refreshChrome() {
  const L10n t = App::of(this).t();
  const theme::Theme &th = theme::current();
  const auto &sc = th.scheme;
  const uint32_t pc = theme::partColor(section_.part, th.scheme.brightness);
  // The text is cut to the label's width at this moment, so it has to be set again after a resize.
  // The floor of 40 covers a label that has no real width yet. The tooltip keeps the full title.
  title_->setText(title_->fontMetrics().elidedText(qs(section_.shownLabel() + ". " + section_.title()), Qt::ElideRight,
                                                   std::max(40, title_->width())));
  title_->setToolTip(qs(section_.shownLabel() + ". " + section_.title()));
  // The window's title names the section ("8. Порты GPIO — Voltaria").
  setWindowTitle(qs(section_.shownLabel() + ". " + section_.title()));
  title_->setStyleSheet(QStringLiteral("font-weight: 600; font-size: %1px;").arg(theme::scaled(16, theme::currentScale())));
  std::string cap;
  // The caption names the subsection being read. When there is none it falls back to the name of
  // the part, in English if the interface is English and a translation exists, otherwise as the
  // section stores it.
  if (auto e = currentEntry()) {
    // Trimming removes the joining space that is left at one end when the number or the title is
    // empty.
    cap = std::string(content::trim(content::shownLabels(e->number) + " " + e->title));
  } else if (content::englishUi) {
    auto it = content::Part::enNames.find(section_.part);
    cap = it != content::Part::enNames.end() ? it->second : section_.part;
  } else {
    cap = section_.part;
  }
  caption_->setText(caption_->fontMetrics().elidedText(qs(cap), Qt::ElideRight, std::max(40, caption_->width())));
  caption_->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                              .arg(theme::cssColor(pc))
                              .arg(theme::scaled(12, theme::currentScale())));
  findButton_->setEnabled(blocks_.has_value());
  findButton_->setToolTip(qs(t.findInSection()));
  findChild<QWidget *>("sectionToc")->setToolTip(qs(t.sectionToc()));
  static_cast<kit::IconButton *>(bookmarkButton_)->setIconName(bookmarked_ ? "bookmark" : "bookmark_border");
  bookmarkButton_->setToolTip(qs(bookmarked_ ? t.removeBookmark() : t.addBookmark()));
  findChild<QWidget *>("sectionBack")->setToolTip(qs(t.s("Назад", "Back")));
  line_->setStyleSheet(QStringLiteral("QProgressBar { background: transparent; border: none; }"
                                      "QProgressBar::chunk { background: %1; }")
                           .arg(theme::cssColor(pc)));
  // Progress is a fraction and the line counts in thousandths, so 0.4567 becomes 457.
  line_->setValue(static_cast<int>(std::lround(progress_ * 1000)));

  // Find bar.
  findField_->setPlaceholderText(qs(t.findInSection()));
  findChild<QWidget *>("findClose")->setToolTip(qs(t.closeFind()));
  findPrev_->setToolTip(qs(t.prevMatch()));
  findNext_->setToolTip(qs(t.nextMatch()));
  // With no matches there is nowhere to step to, so both arrows are disabled until a search finds
  // something.
  findPrev_->setEnabled(!matches_.empty());
  findNext_->setEnabled(!matches_.empty());
  findChild<QWidget *>("findEverywhere")->setToolTip(qs(t.searchEverywhere()));
  counter_->setText(counterText());
  counter_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::cssColor(sc.onSurfaceVariant)));

  // Reading bar.
  readingBar_->setVisible(blocks_.has_value());
  toTop_->setToolTip(qs(t.toTop()));
  // The button appears only past 15% of the section: at 0.15 it is still hidden, at 0.16 it is
  // shown.
  toTop_->setVisible(progress_ > 0.15);
  findChild<QWidget *>("sectionRemark")->setToolTip(qs(t.remarkSectionAction()));
  const auto &secs = repo_.manifest().sections;
  const int at = repo_.manifest().indexOf(section_.id);
  // Sets up one arrow. With three sections and at = 2, the next index is 3, so the arrow is
  // disabled and loses its tooltip. The check on at is needed as well: a section not found, at =
  // -1, with step 1 would give 0, which passes the range test.
  auto neighbour = [&](QWidget *b, int step, const std::string &word) {
    const int i = at + step;
    const bool ok = at >= 0 && i >= 0 && i < static_cast<int>(secs.size());
    b->setEnabled(ok);
    b->setToolTip(ok ? qs(word + ": " + secs[static_cast<size_t>(i)].shownLabel() + ". " + secs[static_cast<size_t>(i)].title())
                     : QString());
  };
  neighbour(prev_, -1, t.navPrev());
  neighbour(next_, 1, t.navNext());
  auto *markIcon = readMark_->findChild<QLabel *>("readMarkIcon");
  markIcon->setText(kit::iconGlyph(read_ ? "check_circle" : "check_circle_outline"));
  markIcon->setStyleSheet(QStringLiteral("font-family: \"%1\"; font-size: 20px; color: %2; background: transparent;")
                              .arg(kit::iconFamily(), theme::cssColor(pc)));
  auto *markText = readMark_->findChild<QLabel *>("readMarkText");
  markText->setText(qs(read_ ? t.studiedDone() : t.markStudied()));
  markText->setStyleSheet(QStringLiteral("font-weight: 600; background: transparent;"));
  // A section marked as read is filled and outlined with faint shades of its part's colour, an
  // unread one with neutral colours of the scheme.
  const QString bg = read_ ? reading::rgba(pc, 0.10) : theme::cssColor(sc.surfaceContainerLow);
  const QString border = read_ ? reading::rgba(pc, 0.35) : theme::cssColor(sc.outlineVariant);
  readMark_->setStyleSheet(QStringLiteral("QPushButton#readMark { background: %1; border: 1px solid %2; "
                                          "border-radius: 20px; }")
                               .arg(bg, border));

  // Selection pill.
  if (selectionPill_) {
    auto *pl = static_cast<QHBoxLayout *>(selectionPill_->layout());
    // The pill's contents are made anew at each refresh, so that they follow the theme and the
    // language. takeAt only detaches an entry from the layout, so the widget and the layout item
    // both have to be deleted here, the widget first because it is reached through the item.
    while (QLayoutItem *it = pl->takeAt(0)) {
      delete it->widget();
      delete it;
    }
    selectionPill_->setStyleSheet(QStringLiteral("QFrame#selectionPill { background: %1; border-radius: 20px; }")
                                      .arg(theme::cssColor(sc.inverseSurface)));
    pl->addWidget(reading::iconLabel("rate_review", 18, sc.onInverseSurface, selectionPill_));
    auto *l = new QLabel(qs(t.remarkOnSelection()), selectionPill_);
    l->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; background: transparent;")
                         .arg(theme::cssColor(sc.onInverseSurface)));
    pl->addWidget(l);
    // The size has to be settled before the move, which uses it to place the pill. In a screen
    // 1000 wide a pill of 200 goes to x = 400. With the body's bottom at 799 and a height of 40, y
    // is 799 - 40 - 16 = 743.
    selectionPill_->adjustSize();
    selectionPill_->setVisible(selectionShown_ && blocks_.has_value());
    selectionPill_->move((width() - selectionPill_->width()) / 2,
                         body_->geometry().bottom() - selectionPill_->height() - 16);
    // Without a layout the stacking order decides what is seen, so the pill is lifted above its
    // siblings.
    selectionPill_->raise();
  }
}

// Builds the contents sheet from scratch at each call. The percentage and the highlighted row are
// those of the moment it opens and do not follow later scrolling.
void SectionScreen::showToc() {
  const L10n t = App::of(this).t();
  const auto current = currentEntry();
  const auto &sc = theme::current().scheme;
  auto *content = new QWidget;
  content->setObjectName("tocSheet");
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(8, 0, 8, 16);
  col->setSpacing(0);
  // Rounded to the nearest whole number, so a progress of 0.456 reads as 46 %.
  const long pct = std::lround(progress_ * 100);
  auto *head = new QLabel(qs(t.inThisSection() + " · " + std::to_string(pct) + " %"), content);
  head->setObjectName("tocTitle");
  head->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 600; padding: 4px 12px 8px 12px;")
                          .arg(theme::scaled(16, theme::currentScale())));
  col->addWidget(head);
  // The taps run later, from the sheet, and by then the screen may have been destroyed. The
  // pointer turns null in that case and the handlers do nothing.
  QPointer<SectionScreen> self(this);
  kit::BottomSheet *sheet = nullptr;
  // Adds one line to the sheet. An empty lead leaves out the number column, and an empty tap makes
  // a line that can't be clicked and shows the plain arrow. It borrows locals of showToc, so it
  // must not be kept after this method returns.
  auto row = [&](const QString &lead, const QString &text, bool selected, std::function<void()> tap) {
    auto *r = new reading::ClickCard(content);
    r->setObjectName("tocRow");
    r->setStyleSheet(QStringLiteral("QFrame#tocRow { background: %1; border-radius: 8px; }")
                         .arg(selected ? reading::rgba(sc.primaryContainer, 0.35) : QStringLiteral("transparent")));
    auto *rl = new QHBoxLayout(r);
    rl->setContentsMargins(12, 6, 12, 6);
    if (!lead.isEmpty()) {
      auto *n = new QLabel(lead, r);
      n->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; background: transparent;").arg(theme::cssColor(sc.primary)));
      n->setMinimumWidth(44);
      rl->addWidget(n);
    }
    auto *l = new QLabel(text, r);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("background: transparent;"));
    rl->addWidget(l, 1);
    if (tap) {
      // The row itself is the context of the connection, so the handler goes away together with
      // it.
      connect(r, &reading::ClickCard::clicked, r, std::move(tap));
    } else {
      r->setCursor(Qt::ArrowCursor);
    }
    col->addWidget(r);
  };
  // Wraps an action so that the sheet is dismissed first and the action runs after. The sheet does
  // not exist yet when the rows are made, so it is looked up at the tap by walking up the parents
  // of content. If none is found, the action still runs.
  auto closeAnd = [content](std::function<void()> then) {
    return [content, then] {
      for (QWidget *p = content; p; p = p->parentWidget())
        if (auto *s = qobject_cast<kit::BottomSheet *>(p)) {
          s->dismiss();
          break;
        }
      then();
    };
  };
  // Always the first row, set apart by the divider, and there even when the section has no
  // subsections. It passes the section's id to the trainer screen.
  row(kit::iconGlyph("school"), qs(t.trainerBySection()), false, closeAnd([self] {
        if (!self) return;
        ScreenArgs a;
        a.repo = &self->repo_;
        a.sectionId = self->section_.id;
        if (auto *nav = kit::Navigator::of(self)) nav->push(make(ScreenId::trainer, a));
      }));
  auto *div = new QFrame(content);
  div->setProperty("kit", "divider");
  col->addWidget(div);
  // A section without subsections gets a line saying so, with no tap, instead of an empty sheet.
  if (toc_.empty()) row(QString(), qs(t.noSubsections()), false, {});
  for (const content::TocEntry &e : toc_) {
    // The index is copied because the tap comes later, when the entry e refers to may no longer be
    // there.
    const int idx = e.blockIndex;
    // The row is highlighted when its block index equals that of the entry being read. The label
    // shown is only for the reader; the jump goes by block index, so equal numbers or titles could
    // not mix up two rows.
    row(qs(content::shownLabels(e.number)), qs(e.title), current && current->blockIndex == e.blockIndex, closeAnd([self, idx] {
          if (self) self->jumpTo(idx);
        }));
  }
  // A long list scrolls inside the sheet. The resizable setting gives the content the width of the
  // area, which the word-wrapped rows need to break their lines.
  auto *area = new QScrollArea;
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(content);
  // Shown last, once the content sits inside the scroll area and its wrapper. This chain of
  // parents is the one closeAnd climbs to reach the sheet.
  sheet = kit::BottomSheet::showModal(this, new widgets::WithCloseButton(area));
  (void)sheet;
}

}  // namespace ui::screens
