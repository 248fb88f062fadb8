// The reading list of the section screen: one view per block, drawn by its kind, with
// side-by-side pairs, find marks and the link and figure handlers.
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/utf.h"

#include "content/manifest.h"
#include "content/repository.h"
#include "content/text.h"
#include "ui/app/app_state.h"
#include "ui/kit/icons.h"
#include "ui/kit/snack_bar.h"
#include "ui/reading/bits.h"
#include "ui/reading/figure.h"
#include "ui/reading/lab_links.h"
#include "ui/reading/md_view.h"
#include "ui/screens/screens.h"
#include "ui/screens/section_screen.h"
#include "ui/services/links.h"
#include "ui/theme/style.h"
#include "ui/widgets/code_block.h"

namespace ui::screens {

using reading::qs;

namespace {

// The body's style sheet for the theme in force.
reading::MdStyle bodyStyle(const theme::Theme &th, double scale) {
  // Text and link colours come from the scheme, while code and table colours are fixed pairs
  // picked by brightness. Text sizes and weights keep the defaults of MdStyle; buildList changes
  // them on its own copies.
  reading::MdStyle s;
  const bool dark = th.dark();
  s.text = th.scheme.onSurface;
  s.code = dark ? 0xFFE6C07Bu : 0xFF9A4B00u;
  s.codeBg = dark ? 0xFF1B1D22u : 0xFFF4F5F8u;
  s.codeBorder = dark ? 0xFF2A2D34u : 0xFFE0E2E8u;
  s.tableBorder = dark ? 0xFF2A2D34u : 0xFFDDE0E5u;
  s.link = th.scheme.primary;
  s.scale = scale;
  return s;
}

// A horizontal rule 2 px high that fades from 45% of its colour at the left edge to nothing at the
// right. The gradient is made at paint time from width(), so it still spans the bar after a
// resize.
class RuleBar : public QWidget {
 public:
  RuleBar(uint32_t color, QWidget *parent) : QWidget(parent), c_(color) { setFixedHeight(2); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, reading::withAlpha(c_, 0.45));
    g.setColorAt(1, reading::withAlpha(c_, 0));
    p.fillRect(rect(), g);
  }

 private:
  uint32_t c_;
};

}  // namespace

// Draws one block by its kind. materialize calls it for the main text with ctx_ and lab buttons,
// and again for the paired text with pairCtx_ and no buttons, so whatever must differ between the
// two columns has to come in through ctx or labButtons. The empty widget after the switch covers a
// kind with no case, so callers can add the result to a layout without a check.
QWidget *SectionScreen::one(const content::MdBlock &block, bool labButtons, const reading::MdContext &ctx,
                            QWidget *parent) {
  using content::BlockKind;
  const theme::Theme &th = theme::current();
  const uint32_t pc = theme::partColor(section_.part, th.scheme.brightness);
  const L10n t = App::of(this).t();
  switch (block.kind) {
    case BlockKind::warning:
      return reading::calloutBox(reading::markdownView(content::unquote(block.text), ctx),
                                 th.dark() ? reading::kWarnDark : reading::kWarnLight, parent);
    case BlockKind::footnote: {
      const std::string text = content::unsub(block.text);
      // A footnote that opens with this mark is not shown. It still gets a widget of zero height,
      // because the caller adds whatever comes back to its layout.
      if (text.starts_with("✅")) {
        auto *empty = new QWidget(parent);
        empty->setFixedHeight(0);
        return empty;
      }
      // smallCtx_ is shared by both columns, so the scale is copied from the caller before each
      // view is made. Without this a main footnote drawn after a paired one would keep the paired
      // scale of 0.94.
      reading::MdContext *small = smallCtx_.get();
      small->style.scale = ctx.style.scale;
      auto *w = reading::markdownView(text, *small, parent);
      w->setObjectName("footnote");
      return w;
    }
    case BlockKind::heading: {
      // The number decides the look: "8.4" gives a tinted badge before the title, an empty number
      // gives a thin bar of the same part colour.
      const auto [number, title] = content::headingParts(block.text);
      auto *w = new QWidget(parent);
      w->setObjectName("heading");
      auto *row = new QHBoxLayout(w);
      row->setContentsMargins(0, 14, 0, 2);
      row->setSpacing(10);
      if (!number.empty()) {
        auto *badge = new QLabel(qs(content::shownLabels(number)), w);
        badge->setObjectName("headingNumber");
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 3px 8px; "
                                            "font-weight: 700; font-size: %3px; }")
                                 .arg(theme::cssColor(pc), reading::rgba(pc, 0.13))
                                 .arg(theme::scaled(15, ctx.style.scale)));
        row->addWidget(badge, 0, Qt::AlignTop);
      } else {
        auto *bar = new QFrame(w);
        bar->setObjectName("headingBar");
        bar->setFixedSize(4, theme::scaled(24, ctx.style.scale));
        bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(theme::cssColor(pc)));
        row->addWidget(bar, 0, Qt::AlignTop);
      }
      // headCtx_ is shared too. Scale and text colour are taken from the caller each time, so a
      // paired heading gets the muted colour of its column and the next main heading gets the full
      // one back. Size and weight stay those set in buildList.
      reading::MdContext *head = headCtx_.get();
      head->style.scale = ctx.style.scale;
      head->style.text = ctx.style.text;
      row->addWidget(reading::markdownView(title, *head, w), 1);
      // Labs are looked up by subsection number, so a heading without one has nothing to search
      // for. The paired column passes labButtons as false, which keeps the same button from
      // showing twice.
      if (labButtons && !number.empty()) {
        auto examples = reading::labLinksForSub(practicum::labLinks(), number);
        if (!examples.empty()) row->addWidget(new reading::LabIconButton(examples, section_.label(), pc, true, w), 0, Qt::AlignTop);
      }
      return w;
    }
    case BlockKind::rule: return new RuleBar(pc, parent);
    case BlockKind::plain: {
      const std::string_view trimmed = content::trim(block.text);
      // Only a block that is exactly one of these two lines after trimming becomes the download
      // row. With any other text around it the block is drawn as ordinary markdown, so a change of
      // wording in the content must be matched here.
      if (trimmed == "**Полные исходники**" || trimmed == "**Full sources**") {
        auto *w = new QWidget(parent);
        w->setObjectName("sourcesHead");
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(0, 8, 0, 8);
        auto *title = new QLabel(qs(t.fullSources()), w);
        title->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 700;").arg(theme::scaled(16, ctx.style.scale)));
        row->addWidget(title);
        auto *b = new QPushButton(kit::iconGlyph("download"), w);
        b->setObjectName("sourcesDownload");
        b->setText(qs(t.srcDownload()));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 18px; padding: 6px 14px; "
                                        "background: transparent; color: %2; font-weight: 600; }")
                             .arg(theme::cssColor(th.scheme.outline), theme::cssColor(th.scheme.primary)));
        // The strings are fetched again at the click instead of capturing t, so the failure
        // message is in the language in force at that moment.
        connect(b, &QPushButton::clicked, this, [this] {
          const L10n tt = App::of(this).t();
          links::openSiteUrl(kit::SnackBarHost::of(this), links::srcZipUrl(section_.id), tt.navPdfFailed());
        });
        row->addWidget(b);
        row->addStretch(1);
        return w;
      }
      return reading::markdownView(block.text, ctx, parent);
    }
  }
  return new QWidget(parent);
}

// Rebuilds the whole reading column for the theme, scale and width of now. It makes the four
// drawing contexts, puts one placeholder per block into a new column, swaps that into the scroll
// area and leaves the drawing to ensureBuilt. Without blocks_ it does nothing and the old column
// stays.
void SectionScreen::buildList() {
  if (!blocks_) return;
  const theme::Theme &th = theme::current();
  const double scale = theme::currentScale();
  const uint32_t pc = theme::partColor(section_.part, th.scheme.brightness);
  const reading::MdStyle main = bodyStyle(th, scale);
  // One code builder and one selection group are shared by all four contexts, so body, footnotes,
  // headings and paired text belong to the same selection.
  auto code = std::make_shared<widgets::CodeElementBuilder>(
      th.dark() ? content::CodePalette::dark : content::CodePalette::light, theme::monoFont(13, scale),
      theme::qcolor(main.codeBg));
  auto selection = std::make_shared<reading::SelectionGroup>();
  // The lambda itself borrows locals and is called only inside buildList. The handlers it stores
  // run later, so they capture this and nothing from the stack.
  auto makeCtx = [&](const reading::MdStyle &style) {
    auto c = std::make_unique<reading::MdContext>();
    c->style = style;
    c->selection = selection;
    c->note = th.dark() ? reading::kNoteDark : reading::kNoteLight;
    c->code = code;
    c->onLink = [this](const QString &target) { onLink(target); };
    c->onImage = [this](const std::string &src, const std::string &alt) -> QWidget * {
      // An image that can't be resolved still gets a Figure, with an empty path. The name passed
      // along is the source under "assets/", so "img/a.png" becomes "assets/img/a.png".
      const auto path = repo_.assets().resolve(src);
      const std::string shown = "assets/" + src;
      return new reading::Figure(path ? QString::fromStdString(*path) : QString(), qs(shown), qs(alt),
                                 [this, src] { remark(src, selection_); });
    };
    c->onPress = [this](QPoint g) { lastPointer_ = g; };
    c->onMenu = [this](reading::MdLabel *l, QPoint g) { labelMenu(l, g); };
    c->onSelect = [this](reading::MdLabel *l) { selectionChanged(l); };
    return c;
  };
  ctx_ = makeCtx(main);
  reading::MdStyle small = main;
  small.textPx = 12.5;
  small.lineHeight = 1.45;
  small.codePx = 11.5;
  small.text = th.scheme.onSurfaceVariant;
  smallCtx_ = makeCtx(small);
  reading::MdStyle head = main;
  head.textPx = 19;
  head.weight = 700;
  head.lineHeight = 1.3;
  headCtx_ = makeCtx(head);
  reading::MdStyle pairStyle = main;
  // The second text is drawn a little smaller and in the muted colour: a scale of 1.5 gives 1.41
  // here.
  pairStyle.scale = scale * 0.94;
  pairStyle.text = th.scheme.onSurfaceVariant;
  pairCtx_ = makeCtx(pairStyle);
  headCtx_->style.textPx = 19;

  // The choice is stored because items are drawn later, in materialize. Both must agree on wide or
  // narrow even if the window has changed size in between.
  builtWide_ = wideLayout();
  auto *content = new QWidget;
  content->setObjectName("readingColumn");
  auto *col = new QVBoxLayout(content);
  // The wide limit of 1828 equals two columns of 900 plus the 28 px that materialize leaves
  // between a block and its pair.
  const int pad = static_cast<int>(theme::sidePad(this, builtWide_ ? 1828 : 900));
  col->setContentsMargins(pad, 16, pad, 96);
  col->setSpacing(10);
  items_.clear();
  const auto &blocks = *blocks_;
  // built_, items_ and blocks share one index, so they have to be refilled together. Resetting the
  // flags is what makes every block be drawn again.
  built_.assign(blocks.size(), false);
  // Items start as placeholders of an estimated height; their views are built as they
  // come near the view, so a long section opens at once.
  const int textWidth = std::max(200, (builtWide_ ? 900 : std::min(900, window()->width() - 32)));
  for (size_t i = 0; i < blocks.size(); ++i) {
    auto *item = new QFrame(content);
    item->setObjectName("blockItem");
    item->setProperty("index", static_cast<int>(i));
    auto *il = new QVBoxLayout(item);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(8);
    const std::string_view text = blocks[i].text;
    int estimate = 0;
    // The text of an image block says nothing about the height of the picture, so it gets a flat
    // guess.
    if (content::trimLeft(text).starts_with("![")) {
      estimate = 320;
    } else {
      const double units = static_cast<double>(base::utf16Length(text));
      int lines = 1;
      for (char ch : text) lines += ch == '\n';
      // Takes the larger of the line breaks and the wrapped lines, at about 8 px a character and
      // 24 px a line. At scale 1 and width 900, 900 characters on one line give 900 * 8 / 900 + 1
      // = 9 lines, so 9 * 24 + 4 = 220 px. Length is counted in UTF-16 units because Cyrillic
      // letters take two bytes each in UTF-8.
      estimate = static_cast<int>(std::max<double>(lines, units * 8.0 * scale / textWidth + 1) * 24 * scale) + 4;
    }
    item->setMinimumHeight(estimate);
    col->addWidget(item);
    items_.push_back(item);
  }
  // Added after the items but not to items_, so block indexes are not shifted by it.
  if (!labs_.empty()) col->addWidget(reading::labTryBlock(labs_, section_.label(), pc, content));
  col->addStretch(1);
  listContent_ = content;
  // The old views may be mid-signal (a tap rebuilt them): they go after it.
  if (QWidget *old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(content);
  // Marks are style sheets on the items, and these items are new, so a running search has to be
  // painted onto them again.
  applyMarks();
  QPointer<SectionScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->ensureBuilt();
  });
}

// Draws block i into its placeholder, once. An index out of range or a block already built is
// ignored, and the flag is set before any work is done. The caller has to refresh the column's
// layout afterwards, as ensureBuilt does, since the item's height changes here.
void SectionScreen::materialize(int i) {
  if (i < 0 || i >= static_cast<int>(items_.size()) || built_[static_cast<size_t>(i)]) return;
  built_[static_cast<size_t>(i)] = true;
  const auto &blocks = *blocks_;
  const size_t k = static_cast<size_t>(i);
  const theme::Theme &th = theme::current();
  const uint32_t pc = theme::partColor(section_.part, th.scheme.brightness);
  QFrame *item = static_cast<QFrame *>(items_[k]);
  auto *il = static_cast<QVBoxLayout *>(item->layout());
  // The note is placed inside item 0 above its block instead of being an item of its own, so item
  // i still stands for block i.
  if (i == 0 && App::of(this).lang() == Lang::en && section_.titleEn.empty()) {
    auto *note = new QFrame(item);
    note->setObjectName("noTranslation");
    note->setStyleSheet(QStringLiteral("QFrame#noTranslation { background: %1; border-radius: 10px; }")
                            .arg(theme::cssColor(th.scheme.surfaceContainerHighest)));
    auto *nl = new QHBoxLayout(note);
    nl->addWidget(reading::iconLabel("translate", 20, th.scheme.onSurfaceVariant, note));
    auto *text = new QLabel(QStringLiteral("This section has not been translated yet — the Russian original is shown."),
                            note);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::cssColor(th.scheme.onSurfaceVariant)));
    nl->addWidget(text, 1);
    il->addWidget(note);
  }
  QWidget *v = one(blocks[k], true, *ctx_, item);
  // The size check comes first, as the other list may be shorter: with 10 blocks against 8, the
  // last two stand alone. Blocks with equal text are not paired, so the same words are not shown
  // twice.
  const bool paired =
      pairBlocks_ && k < pairBlocks_->size() && (*pairBlocks_)[k].text != blocks[k].text && pairs(blocks[k]);
  if (paired) {
    auto *side = new QFrame(item);
    side->setObjectName("pairSide");
    side->setStyleSheet(QStringLiteral("QFrame#pairSide { border: none; border-left: 3px solid %1; }")
                            .arg(reading::rgba(pc, 0.45)));
    auto *sl = new QVBoxLayout(side);
    sl->setContentsMargins(12, 0, 0, 0);
    sl->addWidget(one((*pairBlocks_)[k], false, *pairCtx_, side));
    // Both sides get the same stretch and so share the width equally. In the narrow layout the
    // pair goes under its block instead.
    if (builtWide_) {
      auto *row = new QHBoxLayout;
      row->setSpacing(28);
      row->addWidget(v, 1, Qt::AlignTop);
      row->addWidget(side, 1, Qt::AlignTop);
      il->addLayout(row);
    } else {
      il->addWidget(v);
      il->addWidget(side);
    }
  } else {
    il->addWidget(v);
  }
  // The estimate has done its job. If it stayed, a view shorter than the guess would leave a gap
  // below it.
  item->setMinimumHeight(0);
  // A layout shows new children of a visible widget only later; the list measures now.
  for (QWidget *c : item->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (!c->isWindow()) c->show();
}

// Draws the items near the view, plus those from from to to wherever they are, which lets a caller
// have a distant block at its real height. Items already built are skipped, so it can be called on
// every scroll. It ends by correcting the scroll position for items that changed height above the
// view.
void SectionScreen::ensureBuilt(int from, int to) {
  if (!listContent_ || items_.empty()) return;
  QScrollBar *bar = scroll_->verticalScrollBar();
  // The choice below goes by y() and height(), so pending layout work has to be settled before
  // they are read.
  listContent_->layout()->activate();
  const int top = bar->value(), vh = std::max(1, scroll_->viewport()->height());
  // The band reaches half a view up and a quarter down. With top at 1000 and a view of 800 it runs
  // from 600 to 2000, so an item ending at 590 is left alone and one ending at 610 is built.
  const int lo = top - vh / 2, hi = top + vh + vh / 4;
  int shiftAbove = 0;
  bool any = false;
  for (size_t i = 0; i < items_.size(); ++i) {
    QWidget *w = items_[i];
    const bool forced = static_cast<int>(i) >= from && static_cast<int>(i) <= to;
    if (built_[i] || (!forced && (w->y() + w->height() < lo || w->y() > hi))) continue;
    const int before = w->height();
    // Forced items are left out of the shift, so building them does not by itself move the scroll
    // position.
    const bool above = w->y() < top && !forced;
    materialize(static_cast<int>(i));
    any = true;
    if (above) {
      // The layout is redone at once because height() reports the new size only after that, and
      // the y() of the items that follow depends on it. A placeholder of 220 that turns into 300
      // adds 80 to the shift.
      listContent_->layout()->invalidate();
      listContent_->layout()->activate();
      shiftAbove += w->height() - before;
    }
  }
  if (!any) return;
  // New views only post their size; the list takes it now, not at its next pass.
  listContent_->layout()->invalidate();
  listContent_->layout()->activate();
  // Even when already on, this call makes QScrollArea fit its widget and renew the scroll range.
  // The bar clamps its value to that range, so it has to come before setValue.
  scroll_->setWidgetResizable(true);
  // Views built above the top keep what is on screen in place.
  if (shiftAbove != 0) bar->setValue(bar->value() + shiftAbove);
}

// matches_ holds block indexes and matchIndex_ is a position in matches_, not a block. With
// matches {3, 7} and matchIndex_ 1, block 7 gets the strong tint and block 3 the faint one. A
// negative matchIndex_ means no match is current.
void SectionScreen::applyMarks() {
  const auto &sc = theme::current().scheme;
  for (size_t i = 0; i < items_.size(); ++i) {
    const auto it = std::find(matches_.begin(), matches_.end(), static_cast<int>(i));
    QString css;
    if (it != matches_.end()) {
      const bool current = matchIndex_ >= 0 && matches_[static_cast<size_t>(matchIndex_)] == static_cast<int>(i);
      css = QStringLiteral("QFrame#blockItem { background: %1; border-radius: 6px; }")
                .arg(reading::rgba(sc.primaryContainer, current ? 0.55 : 0.2));
    }
    // Items without a match get an empty sheet, which clears an old mark. The comparison matters
    // because setting a style sheet makes Qt restyle the item and everything in it, and this loop
    // covers the whole section.
    if (items_[i]->styleSheet() != css) items_[i]->setStyleSheet(css);
  }
}

// Returns null when there is no loaded repository or the id is unknown, and make then turns to the
// fallback page. The screen is created without a parent, so whoever called make has to take it
// over.
static Register reg(ScreenId::section, [](const ScreenArgs &a) -> QWidget * {
  if (!a.repo || !a.repo->loaded()) return nullptr;
  const content::Section *s = a.repo->manifest().byId(a.sectionId);
  if (!s) return nullptr;
  auto *screen = new SectionScreen(*a.repo, *s);
  if (!a.sub.empty()) screen->openAt(a.sub);
  return screen;
});

}  // namespace ui::screens
