/*
 * Builds the screen of one part of the course and the tiles it shares with the part grid.
 * PartScreen's constructor makes the fixed frame, meaning the bar, the coloured line and the
 * scroll area. refresh() fills in the texts and colours and replaces the scrolled column with new
 * SectionTile objects drawn from the manifest and the reading state. A click on a tile goes to
 * open(), which records the section, pushes its screen and refreshes again on return. Both kinds
 * of tile recompute their text size on every resize through fitWords, so a long word shrinks the
 * title instead of being cut.
 */
#include "ui/screens/part_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "content/manifest.h"
#include "content/repository.h"
#include "ui/app/app_state.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/icons.h"
#include "ui/kit/navigator.h"
#include "ui/mascot/mascot_nav.h"
#include "ui/screens/screens.h"
#include "ui/theme/style.h"
#include "ui/widgets/settings_sheet.h"

namespace ui::screens {

using reading::qs;

// Looks the English title up by the full Russian one, numeral included; a missing or empty entry
// falls back to the Russian text. The numeral is cut only after that choice, so the rule is the
// same for both languages.
std::string partName(const std::string &ruTitle, const L10n &t) {
  std::string text = ruTitle;
  if (content::englishUi) {
    auto it = content::Part::enNames.find(ruTitle);
    if (it != content::Part::enNames.end() && !it->second.empty()) text = it->second;
  }
  // For "III. Basics" dot is 3 and the name starts at 5, giving "Basics". For "Appendix. Notes"
  // dot is 8, over the limit of 5, so the title stays whole. A title starting with ". " is also
  // kept, since dot must be at least 1.
  const size_t dot = text.find(". ");
  // The index counts UTF-16 units; the numerals before it are ASCII, so bytes agree.
  if (dot != std::string::npos && dot >= 1 && dot <= 5) return text.substr(dot + 2);
  if (!text.empty()) return text;
  return t.appendices();
}

// With base 14, a widest word of 160 and a width of 150 the size is 14 × 150 ÷ 160 × 0.97, about
// 12.7. With a widest word of 200 it would be about 10.2, so a minimum of 11 wins and the word may
// still not fit.
double fitWordsSize(double basePx, double widestPx, double width, double minPx) {
  if (!(widestPx > width) || !(widestPx > 0)) return basePx;
  // The lower bound is min(minPx, basePx) because std::clamp is undefined when its low bound
  // exceeds its high one, as it would be for a base already below the minimum.
  return std::clamp(basePx * width / widestPx * 0.97, std::min(minPx, basePx), basePx);
}

QFont fitWords(const QString &text, const QFont &style, double width) {
  static const QRegularExpression ws(QStringLiteral("\\s+"));
  const QFontMetricsF fm(style);
  double widest = 0;
  for (const QString &w : text.split(ws, Qt::SkipEmptyParts)) widest = std::max(widest, fm.horizontalAdvance(w));
  // pixelSize() is -1 for a font sized in points, hence the fallback of 14 at the current scale.
  const double base = style.pixelSize() > 0 ? style.pixelSize() : 14 * theme::currentScale();
  const double size = fitWordsSize(base, widest, width, 11 * theme::currentScale());
  // The exact comparison of doubles is sound here: fitWordsSize hands basePx back untouched when
  // the words fit, so style is returned unchanged.
  if (size == base) return style;
  QFont f = style;
  // Pixel sizes are whole numbers, and rounding up could make the widest word too wide again, so
  // the size is floored: 12.7 becomes 12.
  f.setPixelSize(std::max(1, static_cast<int>(std::floor(size))));
  return f;
}

namespace {

uint32_t onSurfaceVariant() { return theme::current().scheme.onSurfaceVariant; }

QLabel *badgeLabel(const QString &text, uint32_t color, int px, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setObjectName("labelBadge");
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 8px; "
                                  "font-weight: 700; font-size: %3px; }")
                       .arg(theme::cssColor(color), reading::rgba(color, 0.12))
                       .arg(theme::scaled(px, theme::currentScale())));
  return l;
}

QLabel *smallLabel(const QString &text, uint32_t color, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                       .arg(theme::cssColor(color))
                       .arg(theme::scaled(12, theme::currentScale())));
  return l;
}

}  // namespace

// Holds the child labels that applyWidth adjusts later. The pointers are plain because the labels
// are Qt children of the tile, which deletes them.
class SectionTile::Parts {
 public:
  QLabel *badge, *title, *minutes, *subIcon, *subs;
};

// Keeps a reference to the section, so the section must outlive the tile. The read and bookmark
// marks are fixed here; a change in either shows only once a new tile is built.
SectionTile::SectionTile(const content::Section &section, const L10n &t, bool read, bool bookmarked, QWidget *parent)
    : reading::ClickCard(parent), section_(section), t_(t), p_(new Parts) {
  setObjectName("sectionTile");
  const theme::Theme &th = theme::current();
  const uint32_t pc = theme::partColor(section.part, th.scheme.brightness);
  // The rules are bound to the object name, so the border and background apply to the tile's frame
  // and aren't inherited by the labels inside it.
  setStyleSheet(QStringLiteral("QFrame#sectionTile { background: %1; border: 1px solid %2; border-top: 3px solid %3; "
                               "border-radius: 12px; } QFrame#sectionTile[hover=\"true\"] { background: %4; }")
                    .arg(theme::cssColor(th.card), theme::cssColor(th.cardBorder), theme::cssColor(pc),
                         reading::rgba(pc, 0.06)));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(6);
  auto *top = new QHBoxLayout;
  p_->badge = badgeLabel(qs(section.shownLabel()), pc, 13, this);
  top->addWidget(p_->badge);
  top->addStretch(1);
  if (bookmarked) top->addWidget(reading::iconLabel("bookmark", 18, onSurfaceVariant(), this));
  top->addWidget(read ? reading::iconLabel("check_circle", 20, pc, this)
                      : reading::iconLabel("radio_button_unchecked", 20, reading::withAlpha(onSurfaceVariant(), 0.4).rgba(),
                                           this));
  col->addLayout(top);
  p_->title = new reading::LinesLabel(qs(section.title()), 3, this);
  p_->title->setObjectName("tileTitle");
  col->addWidget(p_->title, 1);
  auto *foot = new QHBoxLayout;
  foot->setSpacing(4);
  foot->addWidget(reading::iconLabel("schedule", 14, onSurfaceVariant(), this));
  p_->minutes = smallLabel(qs(t.minutes(section.readingMinutes())), onSurfaceVariant(), this);
  foot->addWidget(p_->minutes);
  foot->addSpacing(8);
  p_->subIcon = reading::iconLabel("list", 14, onSurfaceVariant(), this);
  foot->addWidget(p_->subIcon);
  p_->subs = smallLabel(qs(t.subsections(static_cast<int64_t>(section.subsections.size()))), onSurfaceVariant(), this);
  // With an Ignored width policy the text of this label doesn't add to the tile's minimum width;
  // in a tight footer the count is what gets cut.
  p_->subs->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  foot->addWidget(p_->subs, 1);
  col->addLayout(foot);
  // Must come after all the labels exist, since applyWidth uses the title, the list icon and the
  // count without checking them.
  applyWidth();
}

// Defined here and not in the header because unique_ptr needs the complete Parts type to delete
// it.
SectionTile::~SectionTile() = default;

QLabel *SectionTile::title() const { return p_->title; }

void SectionTile::applyWidth() {
  // Narrow below 190: a smaller title on up to 4 lines, and no subsection count.
  wide_ = width() >= 190;
  // The cast holds because the constructor stores only a LinesLabel in title, though the field is
  // declared as a QLabel.
  auto *title = static_cast<reading::LinesLabel *>(p_->title);
  title->setMaxLines(wide_ ? 3 : 4);
  const QFont base = theme::sansFont(wide_ ? 14 : 13, theme::currentScale(), QFont::DemiBold);
  // 24 is the sum of the column's left and right margins of 12. A tile 180 wide is narrow and fits
  // its words into 156; max(1, …) keeps the width positive for a tile not laid out yet.
  const QFont f = fitWords(title->fullText(), base, std::max(1, width() - 24));
  title->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 600;").arg(f.pixelSize()));
  p_->subIcon->setVisible(wide_);
  p_->subs->setVisible(wide_);
}

void SectionTile::resizeEvent(QResizeEvent *e) {
  reading::ClickCard::resizeEvent(e);
  applyWidth();
}

PartTile::PartTile(const content::Part &part, int64_t total, int64_t read, const L10n &t, QWidget *parent)
    : reading::ClickCard(parent), title_(part.title), t_(t) {
  setObjectName("partTile");
  const theme::Theme &th = theme::current();
  const uint32_t pc = theme::partColor(part.title, th.scheme.brightness);
  const double strong = th.dark() ? 0.30 : 0.18, faint = th.dark() ? 0.10 : 0.04;
  setStyleSheet(QStringLiteral("QFrame#partTile { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, "
                               "stop:1 %2); border: 1px solid %3; border-radius: 14px; }")
                    .arg(reading::rgba(pc, strong), reading::rgba(pc, faint), reading::rgba(pc, 0.25)));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(6);
  auto *top = new QHBoxLayout;
  std::string badge = theme::partBadge(part.title);
  if (badge == "?") badge = "A–G";
  badge_ = new QLabel(qs(badge), this);
  badge_->setObjectName("partBadge");
  top->addWidget(badge_);
  top->addStretch(1);
  top->addWidget(smallLabel(qs(t.sectionsCount(total)), onSurfaceVariant(), this), 0, Qt::AlignTop);
  col->addLayout(top);
  name_ = new reading::LinesLabel(qs(partName(part.title, t)), 4, this);
  name_->setObjectName("partName");
  col->addWidget(name_, 1);
  auto *foot = new QHBoxLayout;
  auto *bar = new QFrame(this);
  bar->setFixedHeight(5);
  // A part without sections gets 0 instead of a division by zero.
  const double v = total > 0 ? static_cast<double>(read) / static_cast<double>(total) : 0.0;
  // The progress bar is a single gradient whose two middle stops lie 0.0002 apart, which makes a
  // sharp edge. With 3 of 12 read, v is 0.25 and the colour changes between 0.2499 and 0.2501. The
  // max and min keep the stops within 0 to 1 at both ends.
  bar->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:%2 %1, "
                                    "stop:%3 %4, stop:1 %4); border-radius: 2px;")
                         .arg(theme::cssColor(pc))
                         .arg(std::max(0.0, v - 0.0001))
                         .arg(std::min(1.0, v + 0.0001))
                         .arg(reading::rgba(pc, 0.18)));
  foot->addWidget(bar, 1);
  foot->addWidget(smallLabel(qs(t.outOf(read, total)), pc, this));
  col->addLayout(foot);
  badge_->setStyleSheet(QStringLiteral("color: %1; font-weight: 900; background: transparent;").arg(theme::cssColor(pc)));
  applyWidth();
}

void PartTile::applyWidth() {
  // Compares the width inside the two 14 px margins, so a tile turns compact below 218: one 210
  // wide leaves 182 and is compact.
  compact_ = width() - 28 < 190;
  const double k = theme::currentScale();
  badge_->setStyleSheet(badge_->styleSheet() + QStringLiteral("font-size: %1px;").arg(theme::scaled(compact_ ? 22 : 28, k)));
  const QFont base = theme::sansFont(compact_ ? 13.5 : 14.5, k, QFont::Bold);
  const QFont f = fitWords(name_->fullText(), base, std::max(1, width() - 28));
  name_->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 700; background: transparent;").arg(f.pixelSize()));
}

void PartTile::resizeEvent(QResizeEvent *e) {
  reading::ClickCard::resizeEvent(e);
  applyWidth();
}

PartScreen::PartScreen(content::Repository &repo, const content::Part &part, QWidget *parent)
    : QWidget(parent), repo_(repo), part_(part) {
  setObjectName("partScreen");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  bar_ = new kit::AppBar(QString(), this);
  bar_->setBackButton(true);
  auto *list = new kit::IconButton("view_list", QString(), bar_);
  list->setObjectName("partViewList");
  connect(list, &QToolButton::clicked, this, &PartScreen::askList);
  bar_->addAction(list);
  auto openSection = [this](const content::Section &s) { open(s); };
  auto settings = [this] { widgets::showSettingsSheet(this, repo_); };
  bar_->addAction(new mascot_nav::NavMenuButton(repo_, nullptr, openSection, settings, bar_));
  col->addWidget(bar_);
  auto *line = new QFrame(this);
  line->setObjectName("partLine");
  line->setFixedHeight(3);
  col->addWidget(line);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  col->addWidget(scroll_, 1);
  kit::elevateOnScroll(bar_, scroll_);
  title_ = nullptr;
  count_ = readOf_ = nullptr;
  // The header gives column_ no initial value, and resizeEvent tests it, so it has to be null
  // until refresh() makes the first column.
  column_ = nullptr;
  // The screen is the receiver, so Qt drops the connection when the screen is destroyed.
  if (AppState *st = App::instance()) connect(st, &AppState::rootChanged, this, &PartScreen::refresh);
  refresh();
  mascot_nav::installMascot(this, repo_, nullptr, openSection, settings);
}

void PartScreen::askList() {
  if (auto *nav = kit::Navigator::of(this)) nav->pop(std::any(true));
}

// The section is recorded before the navigator is looked up, so it counts as the last one even
// when there is no navigator to open it.
void PartScreen::open(const content::Section &section) {
  repo_.setLastSection(section.id);
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  ScreenArgs a;
  a.repo = &repo_;
  a.sectionId = section.id;
  // The callback runs when the pushed screen closes, and this screen may be gone by then; the
  // QPointer turns null in that case. The refresh brings the read and bookmark marks up to date.
  QPointer<PartScreen> self(this);
  nav->push(make(ScreenId::section, a), [self](std::any) {
    if (self) self->refresh();
  });
}

void PartScreen::refresh() {
  const L10n t = App::of(this).t();
  const theme::Theme &th = theme::current();
  const uint32_t pc = theme::partColor(part_.title, th.scheme.brightness);
  bar_->setTitle(qs(partName(part_.title, t)));
  bar_->backButton()->setToolTip(qs(t.s("Назад", "Back")));
  if (auto *list = bar_->findChild<kit::IconButton *>("partViewList")) list->setToolTip(qs(t.viewList()));
  // The result of findChild isn't checked, so the constructor must create and name this frame
  // before its first call to refresh().
  findChild<QFrame *>("partLine")->setStyleSheet(QStringLiteral("background: %1;").arg(theme::cssColor(pc)));

  // The scroll position is read while the old column is still in place; on the first build there
  // is none and it is 0.
  const int keep = scroll_->widget() ? scroll_->verticalScrollBar()->value() : 0;
  const content::Manifest &m = repo_.manifest();
  std::vector<const content::Section *> secs;
  // Ids the manifest doesn't know are skipped, and both counts use secs, so a part listing 5 ids
  // of which 4 are found shows 4 as its total.
  for (const std::string &id : part_.sections)
    if (const content::Section *s = m.byId(id)) secs.push_back(s);
  int64_t read = 0;
  for (const auto *s : secs) read += repo_.isRead(s->id) ? 1 : 0;

  column_ = new QWidget;
  column_->setObjectName("partColumn");
  auto *col = new QVBoxLayout(column_);
  const int pad = static_cast<int>(theme::sidePad(this, 1100));
  col->setContentsMargins(pad, 16, pad, 96);
  col->setSpacing(12);
  auto *head = new QHBoxLayout;
  count_ = smallLabel(qs(t.sectionsCount(static_cast<int64_t>(secs.size()))), th.scheme.onSurfaceVariant, column_);
  count_->setObjectName("partCount");
  readOf_ = smallLabel(qs(t.outOf(read, static_cast<int64_t>(secs.size()))), pc, column_);
  readOf_->setObjectName("partReadOf");
  head->addWidget(count_);
  head->addStretch(1);
  head->addWidget(readOf_);
  col->addLayout(head);
  const double k = theme::currentScale();
  grid_ = new reading::TileGrid(210, 10, 150 * k, column_);
  for (const content::Section *s : secs) {
    auto *tile = new SectionTile(*s, t, repo_.isRead(s->id), repo_.isBookmarked(s->id));
    // Captures the pointer s and not the loop's state, so the sections in the manifest must stay
    // in place for as long as the tiles exist.
    connect(tile, &reading::ClickCard::clicked, this, [this, s] { open(*s); });
    grid_->addTile(tile);
  }
  col->addWidget(grid_);
  col->addStretch(1);
  // The old views may be mid-signal (a tap rebuilt them): they go after it.
  if (QWidget *old = scroll_->takeWidget()) old->deleteLater();
  // setWidget deletes at once any widget still set, which is why the old column has to be taken
  // out first.
  scroll_->setWidget(column_);
  scroll_->verticalScrollBar()->setValue(keep);
}

// Only the side padding depends on the screen's width here, so the column is kept and the tiles
// adapt through their own resize events. The margins 16 and 96 repeat those in refresh() and must
// change together with them.
void PartScreen::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  if (column_) {
    const int pad = static_cast<int>(theme::sidePad(this, 1100));
    column_->layout()->setContentsMargins(pad, 16, pad, 96);
  }
}

}  // namespace ui::screens
