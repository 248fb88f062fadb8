/*
 * Searches on each change of the query field and shows the hits, narrowed by a bar of filter
 * chips. The query sets hits_ and searched_ in run, the chips set filter_ through setFilter, and
 * both paths end in refreshBody, which builds the body anew from shown(). A chip does not change
 * the bar it sits in: its callback hands over a whole new filter, and rebuildFilterBar puts a new
 * bar in place of the old one. Without an active query the filter alone lists sections from the
 * manifest, and without either a tip is shown.
 */
#include "ui/search/search_screen.h"

#include <QFrame>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "base/utf.h"
#include "content/manifest.h"
#include "content/repository.h"
#include "content/text.h"
#include "ui/app/app_state.h"
#include "ui/reading/bits.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/kit/navigator.h"
#include "ui/reading/scroll_aids.h"
#include "ui/screens/screens.h"
#include "ui/theme/style.h"
#include "ui/kit/app_bar.h"

namespace ui::search_screen {

using reading::qs;

namespace {

// A query counts from 2 UTF-16 units after trimming.
bool activeQuery(const std::string &text) { return base::utf16Length(content::trim(text)) >= 2; }

// The order of the rows is also the order of the level chips, since levelRank returns the row
// number.
const std::pair<const char *, const char *> kLevelsEn[] = {
    {"базовый", "basic"}, {"средний", "intermediate"}, {"продвинутый", "advanced"}, {"справочник", "reference"}};

int levelRank(const std::string &level) {
  for (int i = 0; i < 4; ++i)
    if (level == kLevelsEn[i].first) return i;
  // An unlisted level ranks after the four known ones, which have 0 to 3.
  return 4;
}

}  // namespace

// ---- MenuChip ----

MenuChip::MenuChip(const QString &label, bool selected, std::vector<std::string> values, Shown shown,
                   const QString &firstLabel, Action action, QWidget *parent)
    : QPushButton(parent), selected_(selected), action_(std::move(action)) {
  setObjectName("menuChip");
  setCursor(Qt::PointingHandCursor);
  setText(label + QStringLiteral(" ") + QChar(0x25BE));
  const theme::Theme &th = theme::current();
  const auto &sc = th.scheme;
  // No selector: the chip is renamed by its bar.
  setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; color: %3; "
                               "font-size: %4px; padding: 0 8px; border-radius: 8px; min-height: %5px; }")
                    .arg(theme::cssColor(selected ? sc.secondaryContainer : th.chip),
                         theme::cssColor(selected ? sc.secondaryContainer : th.chipBorder),
                         theme::cssColor(selected ? sc.onSecondaryContainer : th.chipLabel))
                    .arg(theme::scaled(theme::Theme::chipLabelSize, theme::currentScale()))
                    .arg(theme::scaled(22, theme::currentScale())));
  menu_ = new QMenu(this);
  menu_->setObjectName("chipMenu");
  // The value is captured by copy, so an entry does not depend on the list the menu was filled
  // from.
  auto add = [this](const QString &text, const std::string &value) {
    QAction *a = menu_->addAction(text);
    connect(a, &QAction::triggered, this, [this, value] { pick(value); });
  };
  // The first entry carries the empty string, which pick turns into "no restriction".
  add(firstLabel, std::string());
  for (const std::string &v : values) {
    // The raw value is shown when there is no naming function or when it has no name to give.
    std::optional<std::string> s = shown ? shown(v) : std::nullopt;
    add(qs(s.value_or(v)), v);
  }
  // popup returns at once, unlike exec, and the menu opens at the chip's lower left corner.
  connect(this, &QPushButton::clicked, this, [this] { menu_->popup(mapToGlobal(QPoint(0, height()))); });
}

QStringList MenuChip::entries() const {
  QStringList out;
  for (QAction *a : menu_->actions()) out << a->text();
  return out;
}

void MenuChip::pick(const std::string &value) {
  // The action may rebuild the bar that holds this chip: keep a copy.
  Action act = action_;
  if (act) act(value.empty() ? std::nullopt : std::optional<std::string>(value));
}

// ---- FilterBar ----

std::optional<std::string> FilterBar::trackTitle(const std::vector<content::Track> &tracks,
                                                 const std::optional<std::string> &key) {
  if (!key) return std::nullopt;
  for (const content::Track &tr : tracks)
    if (tr.key == *key) return tr.shortName();
  // A key without a track is shown as it is, so only a missing key gives no title.
  return *key;
}

// A badge of "?" is replaced by the word for the appendices.
std::string FilterBar::partBadge(const std::string &partTitle, const L10n &t) {
  std::string b = theme::partBadge(partTitle);
  return b == "?" ? t.appendices() : b;
}

// The Russian word is the stored value and needs no lookup in Russian. In English "средний"
// becomes "intermediate", and a level outside the table stays as it is.
std::string FilterBar::levelText(const std::string &level, const L10n &t) {
  if (t.lang == Lang::ru) return level;
  for (const auto &[ru, en] : kLevelsEn)
    if (level == ru) return en;
  return level;
}

// Keeps the parts in the order in which they first appear: sections of parts B, A, B give B, A.
// With a track chosen, only the parts of that track are listed.
std::vector<std::string> FilterBar::partValues(const std::vector<content::Section> &sections,
                                               const std::optional<std::string> &track) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const content::Section &s : sections) {
    if (track && s.track != *track) continue;
    // insert reports true only for a part not seen before, so the set filters out repeats while
    // the vector keeps the order.
    if (seen.insert(s.part).second) out.push_back(s.part);
  }
  return out;
}

std::vector<std::string> FilterBar::levelValues(const std::vector<content::Section> &sections) {
  std::vector<std::string> all;
  all.reserve(sections.size());
  for (const content::Section &s : sections) all.push_back(s.level);
  std::vector<std::string> out = byFrequency(all);
  // The sort has to be stable: levels outside the table share one rank, and among them the order
  // by frequency from byFrequency remains.
  std::stable_sort(out.begin(), out.end(),
                   [](const std::string &a, const std::string &b) { return levelRank(a) < levelRank(b); });
  return out;
}

std::vector<std::string> FilterBar::mcuValues(const std::vector<content::Section> &sections) {
  std::vector<std::string> all;
  // A section counts once for each MCU it lists, so those named by the most sections come first.
  for (const content::Section &s : sections) all.insert(all.end(), s.mcu.begin(), s.mcu.end());
  return byFrequency(all);
}

// Each callback holds its own copy of the action and of the filter the bar was built for. A pick
// therefore hands over that filter with one restriction changed, and the bar has to be rebuilt
// before its chips reflect the choice.
FilterBar::FilterBar(const std::vector<content::Section> &sections, const std::vector<content::Track> &tracks,
                     const SearchFilter &filter, const L10n &t, std::function<void(const SearchFilter &)> action,
                     QWidget *parent)
    : QWidget(parent) {
  setObjectName("filterBar");
  auto *row = new QWidget;
  row->setObjectName("filterChips");
  auto *lay = new QHBoxLayout(row);
  lay->setContentsMargins(12, 6, 12, 6);
  lay->setSpacing(8);
  const QString all = qs(t.filterAll());

  std::vector<std::string> trackKeys;
  for (const content::Track &tr : tracks) trackKeys.push_back(tr.key);
  const auto trackLabel = trackTitle(tracks, filter.track());
  // The naming function may hold `tracks` by reference because MenuChip calls it only while
  // filling the menu and does not keep it.
  track_ = new MenuChip(
      qs(t.trackWord() + ": ") + (trackLabel ? qs(*trackLabel) : all), filter.track().has_value(), trackKeys,
      [&tracks](const std::string &k) { return trackTitle(tracks, k); }, all,
      [action, filter](std::optional<std::string> v) { action(filter.withTrack(std::move(v))); }, row);
  track_->setObjectName("trackChip");
  lay->addWidget(track_);

  // The chip shows the short badge of the chosen part, while its menu lists the values themselves,
  // limited to the chosen track.
  part_ = new MenuChip(
      qs(t.filterPart() + ": ") + (filter.part() ? qs(partBadge(*filter.part(), t)) : all),
      filter.part().has_value(), partValues(sections, filter.track()), {}, all,
      [action, filter](std::optional<std::string> v) { action(filter.withPart(std::move(v))); }, row);
  part_->setObjectName("partChip");
  lay->addWidget(part_);

  for (const std::string &level : levelValues(sections)) {
    auto *c = new kit::Chip(qs(levelText(level, t)), kit::Chip::Kind::choice, row);
    c->setObjectName("levelChip");
    c->setProperty("level", qs(level));
    // An absent level equals no string, so no chip is checked without a restriction.
    const bool on = filter.level() == level;
    c->setChecked(on);
    // Clicking the level that is already chosen lifts the restriction; clicking another one
    // replaces it, so at most one level is set.
    connect(c, &QPushButton::clicked, this, [action, filter, level, on] {
      action(filter.withLevel(on ? std::nullopt : std::optional<std::string>(level)));
    });
    levels_.push_back(c);
    lay->addWidget(c);
  }

  mcu_ = new MenuChip(
      qs(t.filterMcu() + ": ") + (filter.mcu() ? qs(*filter.mcu()) : all), filter.mcu().has_value(),
      mcuValues(sections), {}, all,
      [action, filter](std::optional<std::string> v) { action(filter.withMcu(std::move(v))); }, row);
  mcu_->setObjectName("mcuChip");
  lay->addWidget(mcu_);

  // The reset button exists only while something is restricted; a change of filter rebuilds the
  // bar and so adds or drops it.
  if (!filter.isEmpty()) {
    reset_ = new kit::IconButton("filter_alt_off", qs(t.filterReset()), row);
    reset_->setObjectName("filterReset");
    reset_->setToolTip(qs(t.filterReset()));
    // As tall as a chip: the strip keeps one height with or without it.
    const int h = mcu_->sizeHint().height();
    reset_->setFixedSize(h, h);
    connect(reset_, &QToolButton::clicked, this, [action] { action(SearchFilter::empty()); });
    lay->addWidget(reset_);
  }
  row->adjustSize();

  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  auto *es = new reading::EdgeScroll(row, this);
  es->setObjectName("filterStrip");
  // The strip is exactly as tall as the row of chips, so it takes no spare height from the layout.
  es->setFixedHeight(row->sizeHint().height());
  es->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The strip beyond the last chip shows the bar's own background.
  es->area()->viewport()->setAutoFillBackground(false);
  // The style rule below finds the viewport by this name, which keeps the rule from reaching the
  // chips inside it.
  es->area()->viewport()->setObjectName("filterViewport");
  es->area()->viewport()->setStyleSheet(QStringLiteral("QWidget#filterViewport { background: transparent; }"));
  col->addWidget(es);
}

// ---- HitTile ----

namespace {
// These distances are plain pixels and do not grow with the text scale, unlike the label box.
constexpr int kPadH = 12, kPadV = 8, kGap = 14, kLineGap = 3;
}

// Computed for a given width by geometry and used both for the tile's height and for painting, so
// what is drawn fits what was measured.
struct HitTile::Geometry {
  QRect box, title, part, badge;
  int height = 0;
};

// The hit must have a section: it is read here without a check, and shown() drops hits that have
// none. The tile copies the hit but not the section, which painting still reads, so the section
// has to outlive the tile.
HitTile::HitTile(const content::SearchHit &hit, const L10n &t, QWidget *parent) : reading::ClickCard(parent), hit_(hit) {
  setObjectName("hitTile");
  setProperty("identHit", hit.identHit);
  setAttribute(Qt::WA_StyledBackground, false);
  setFrameShape(QFrame::NoFrame);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  const content::Section &s = *hit.section;
  const double k = theme::currentScale();
  label_ = qs(s.shownLabel());
  title_ = qs(s.title());
  std::string partText = s.part;
  if (content::englishUi) {
    auto it = content::Part::enNames.find(s.part);
    // A missing or empty English name leaves the stored one in place. The colour in paintEvent is
    // looked up by the stored name, so it is the same in both languages.
    if (it != content::Part::enNames.end() && !it->second.empty()) partText = it->second;
  }
  part_ = qs(partText);
  if (hit.identHit) badge_ = qs(t.inCode());
  titleFont_ = theme::sansFont(15, k, QFont::DemiBold);
  partFont_ = theme::sansFont(12, k);
  badgeFont_ = theme::sansFont(11, k, QFont::DemiBold);
  // The label shrinks until it fits its box on one line.
  labelFont_ = theme::sansFont(14, k, QFont::Bold);
  const int boxW = static_cast<int>(44 * k);
  // At scale 1 the box is 44 px wide and the text may take 38, which leaves 3 px on each side. The
  // font shrinks pixel by pixel and stops at 7 even if the label is still too wide.
  while (labelFont_.pixelSize() > 7 && QFontMetrics(labelFont_).horizontalAdvance(label_) > boxW - 6)
    labelFont_.setPixelSize(labelFont_.pixelSize() - 1);
  setToolTip(part_);
}

void HitTile::setDivider(bool on) {
  divider_ = on;
  update();
}

HitTile::Geometry HitTile::geometry(int width) const {
  const double k = theme::currentScale();
  Geometry g;
  const int boxW = static_cast<int>(44 * k), boxH = static_cast<int>(32 * k);
  const int x = kPadH + boxW + kGap;
  // At scale 1 the text starts at 12 + 44 + 14 = 70, so a tile of 400 leaves 400 - 70 - 12 = 318
  // for it. The lower bound of 1 keeps the measuring rectangle valid in a very narrow tile.
  const int tw = std::max(1, width - x - kPadH);
  const QFontMetrics tf(titleFont_), pf(partFont_), bf(badgeFont_);
  // The rectangle is far taller than a title needs, so only the width limits it and the result is
  // the full wrapped height.
  const int titleH = tf.boundingRect(QRect(0, 0, tw, 100000), Qt::TextWordWrap, title_).height();
  const int lineH = std::max(pf.height(), codeMarked() ? bf.height() + 2 : 0);
  const int textH = titleH + kLineGap + lineH;
  // The taller of the label box and the text sets the height, and the other is centred beside it.
  // A text of 50 next to a box of 32 gives a tile of 8 + 50 + 8 = 66, with the box at 8 + 9 = 17.
  const int inner = std::max(boxH, textH);
  g.height = kPadV + inner + kPadV;
  g.box = QRect(kPadH, kPadV + (inner - boxH) / 2, boxW, boxH);
  const int top = kPadV + (inner - textH) / 2;
  g.title = QRect(x, top, tw, titleH);
  const int lineY = top + titleH + kLineGap;
  int partW = tw;
  if (codeMarked()) {
    // The extra 12 leaves 6 px on each side of the badge's text.
    const int bw = bf.horizontalAdvance(badge_) + 12;
    g.badge = QRect(0, lineY + (lineH - (bf.height() + 2)) / 2, bw, bf.height() + 2);
    // Room for the badge and a gap of 8 is taken from the part first: of 318 px with a badge of
    // 60, the part may use 250.
    partW = std::max(0, tw - bw - 8);
    // The badge follows the part's text, which takes the free width.
    const int used = std::min(pf.horizontalAdvance(part_), partW);
    // Continuing those numbers, a part 100 px wide puts the badge at 70 + 100 + 8 = 178. A part
    // that fills its 250 puts it at 328, so it ends at 388, just at the right padding.
    g.badge.moveLeft(x + used + 8);
  }
  g.part = QRect(x, lineY + (lineH - pf.height()) / 2, partW, pf.height());
  return g;
}

int HitTile::heightForWidth(int w) const { return geometry(w).height; }
// The height depends on the width because the title wraps. A tile narrower than 400 is measured as
// if it were 400 wide here, and one under 120 as 120 in the minimum.
QSize HitTile::sizeHint() const { return {400, heightForWidth(std::max(width(), 400))}; }
QSize HitTile::minimumSizeHint() const { return {120, heightForWidth(std::max(width(), 120))}; }

void HitTile::paintEvent(QPaintEvent *) {
  const theme::Theme &th = theme::current();
  const auto &sc = th.scheme;
  const uint32_t pc = theme::partColor(hit_.section->part, sc.brightness);
  const Geometry g = geometry(width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse()) p.fillRect(rect(), reading::withAlpha(sc.onSurface, 0.05));
  // The line starts at the title, not at the tile's edge, which leaves the column of label boxes
  // free.
  if (divider_) p.fillRect(QRect(g.title.left(), 0, width() - g.title.left() - kPadH, 1), theme::qcolor(th.divider));
  p.setPen(Qt::NoPen);
  p.setBrush(reading::withAlpha(pc, th.dark() ? 0.2 : 0.12));
  p.drawRoundedRect(g.box, 8, 8);
  p.setPen(theme::qcolor(pc));
  p.setFont(labelFont_);
  p.drawText(g.box, Qt::AlignCenter, label_);
  p.setPen(theme::qcolor(sc.onSurface));
  p.setFont(titleFont_);
  // The font and the wrapping must be the same as in geometry, or the title would run over the
  // line below it.
  p.drawText(g.title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, title_);
  p.setPen(theme::qcolor(pc));
  p.setFont(partFont_);
  // A part name too long for its place ends in an ellipsis, and the tool tip still gives it in
  // full.
  p.drawText(g.part, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(partFont_).elidedText(part_, Qt::ElideRight, g.part.width()));
  if (codeMarked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(reading::withAlpha(pc, th.dark() ? 0.22 : 0.12));
    p.drawRoundedRect(g.badge, 6, 6);
    p.setPen(theme::qcolor(pc));
    p.setFont(badgeFont_);
    p.drawText(g.badge, Qt::AlignCenter, badge_);
  }
}

// ---- placeholders ----

Hint::Hint(const L10n &t, QWidget *parent) : QWidget(parent) {
  setObjectName("searchHintView");
  const auto &sc = theme::current().scheme;
  auto *col = new QVBoxLayout(this);
  col->addStretch(1);
  auto *icon = new QLabel(kit::iconGlyph("search"), this);
  icon->setAlignment(Qt::AlignCenter);
  // The icon is a character of the icon font, so the label needs that font family to show it.
  icon->setStyleSheet(QStringLiteral("font-family: \"%1\"; font-size: 72px; color: %2; background: transparent;")
                          .arg(kit::iconFamily(), reading::rgba(sc.onSurfaceVariant, 0.3)));
  col->addWidget(icon);
  auto *text = reading::styledLabel(qs(t.searchTip()), 14, sc.onSurfaceVariant, 400, this);
  text->setObjectName("searchTip");
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  col->addWidget(text);
  col->addStretch(1);
}

Empty::Empty(const L10n &t, QWidget *parent) : QWidget(parent) {
  setObjectName("searchEmptyView");
  auto *col = new QVBoxLayout(this);
  auto *text = reading::styledLabel(qs(t.nothingFound()), 15, theme::current().scheme.onSurfaceVariant, 400, this);
  text->setObjectName("nothingFound");
  text->setAlignment(Qt::AlignCenter);
  col->addWidget(text, 1);
}

// ---- SearchScreen ----

SearchScreen::SearchScreen(content::Repository &repo, std::string query, QWidget *parent)
    : QWidget(parent), repo_(repo), query_(std::move(query)), filter_(SearchFilter::empty()) {
  setObjectName("searchScreen");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Has to come first: it creates the bar that goes into the layout next, and the field and
  // buttons that refreshTexts fills.
  buildBar();
  col->addWidget(bar_);
  strip_ = new QFrame(this);
  strip_->setObjectName("filterStripBox");
  // The strip is part of the bar: it takes the bar's colours and its elevation on scroll.
  strip_->setProperty("kit", "appbar");
  stripLayout_ = new QVBoxLayout(strip_);
  stripLayout_->setContentsMargins(0, 0, 0, 0);
  col->addWidget(strip_);
  body_ = new QScrollArea(this);
  body_->setObjectName("searchBody");
  body_->setWidgetResizable(true);
  body_->setFrameShape(QFrame::NoFrame);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  col->addWidget(body_, 1);
  kit::elevateOnScroll(bar_, body_);
  kit::elevateOnScroll(strip_, body_);
  if (AppState *st = App::instance())
    connect(st, &AppState::rootChanged, this, [this] {
      // Texts, chips and tiles take their language and colours when they are built, so a change in
      // the application state redoes all three.
      refreshTexts();
      rebuildFilterBar();
      refreshBody();
    });
  refreshTexts();
  rebuildFilterBar();
  if (!content::trim(query_).empty()) {
    {
      // Signals are held back while the starting query is put in. Otherwise the field's handler
      // would search as well, and the search would run twice.
      QSignalBlocker block(field_);
      field_->setText(qs(query_));
    }
    clear_->setVisible(true);
    run(field_->text());
  }
  // Needed when there is no starting query or its search failed, since the body is empty until
  // refreshBody has run once.
  refreshBody();
}

void SearchScreen::buildBar() {
  bar_ = new QFrame(this);
  bar_->setObjectName("searchBar");
  bar_->setProperty("kit", "appbar");
  auto *row = new QHBoxLayout(bar_);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(6);
  back_ = new kit::IconButton("arrow_back", QString(), bar_);
  back_->setObjectName("searchBack");
  connect(back_, &QToolButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this)) nav->pop();
  });
  row->addWidget(back_);

  const auto &sc = theme::current().scheme;
  fieldBox_ = new QFrame(bar_);
  fieldBox_->setObjectName("searchFieldBox");
  fieldBox_->setMaximumWidth(900);
  fieldBox_->setStyleSheet(QStringLiteral("QFrame#searchFieldBox { background: %1; border: none; border-radius: 20px; }")
                               .arg(theme::cssColor(sc.surfaceContainerHigh)));
  auto *fr = new QHBoxLayout(fieldBox_);
  fr->setContentsMargins(12, 2, 12, 2);
  fr->setSpacing(8);
  auto *icon = new QLabel(kit::iconGlyph("search"), fieldBox_);
  icon->setStyleSheet(QStringLiteral("font-family: \"%1\"; font-size: 20px; color: %2; background: transparent;")
                          .arg(kit::iconFamily(), theme::cssColor(sc.onSurfaceVariant)));
  fr->addWidget(icon);
  field_ = new QLineEdit(fieldBox_);
  field_->setObjectName("searchField");
  field_->setFrame(false);
  field_->setMinimumHeight(36);
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; font-size: %1px; }")
                            .arg(theme::scaled(15, theme::currentScale())));
  // clear_ is created further down, which is fine because nothing changes the text before this
  // function ends.
  connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) {
    clear_->setVisible(!text.isEmpty());
    run(text);
  });
  // The keyboard's search key: the search has already run on the last change.
  connect(field_, &QLineEdit::returnPressed, this, [this] { run(field_->text()); });
  // The filter lets the Down key lead from the field into the hits, see eventFilter.
  field_->installEventFilter(this);
  fr->addWidget(field_, 1);
  row->addWidget(fieldBox_, 1);
  clear_ = new kit::IconButton("close", QString(), bar_);
  clear_->setObjectName("searchClear");
  clear_->setVisible(false);
  connect(clear_, &QToolButton::clicked, this, &SearchScreen::clear);
  // The clear button's place is kept while it is hidden, and the row ends in a stretch, so
  // the back arrow stays at the bar's start whatever the width.
  QSizePolicy keep = clear_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  clear_->setSizePolicy(keep);
  row->addWidget(clear_);
  row->addStretch(0);
}

void SearchScreen::refreshTexts() {
  const L10n t = App::of(this).t();
  field_->setPlaceholderText(qs(t.searchHint()));
  back_->setToolTip(qs(t.s("Назад", "Back")));
  clear_->setToolTip(qs(t.s("Очистить", "Clear")));
}

void SearchScreen::run(const QString &text) {
  const std::string q = text.toStdString();
  auto r = repo_.search(q);
  // An unreadable index leaves what the screen shows.
  if (!r) return;
  hits_ = std::move(*r);
  // Decides which list shown() returns. The query " a " has one unit after trimming, so its hits
  // are stored but not shown, and the screen falls back on the filter or the tip.
  searched_ = activeQuery(q);
  refreshBody();
}

void SearchScreen::clear() {
  {
    // The field is emptied silently and the state is reset by hand below, so no search runs for
    // the empty text. The filter stays as it is.
    QSignalBlocker block(field_);
    field_->clear();
  }
  clear_->setVisible(false);
  hits_.clear();
  searched_ = false;
  refreshBody();
}

void SearchScreen::setFilter(const SearchFilter &filter) {
  // Stored first, because both the new bar and the new body are built from filter_.
  filter_ = filter;
  rebuildFilterBar();
  refreshBody();
}

// An active query shows its hits that pass the filter. Without one, the filter alone picks
// sections in manifest order, and an empty filter gives an empty list rather than every section.
std::vector<content::SearchHit> SearchScreen::shown() const {
  std::vector<content::SearchHit> out;
  if (searched_) {
    for (const content::SearchHit &h : hits_)
      if (h.section && filter_.passes(*h.section)) out.push_back(h);
    return out;
  }
  if (filter_.isEmpty()) return out;
  for (const content::Section &s : repo_.manifest().sections)
    if (filter_.passes(s)) out.push_back({&s, 0, false});
  return out;
}

void SearchScreen::rebuildFilterBar() {
  const L10n t = App::of(this).t();
  const content::Manifest &m = repo_.manifest();
  if (filterBar_) {
    stripLayout_->removeWidget(filterBar_);
    // Deletion waits for the event loop, so the old bar is hidden now to keep it from showing
    // beside the new one.
    filterBar_->hide();
    // The bar may be inside one of its own signals (a chip's pick).
    filterBar_->deleteLater();
  }
  // The bar's callbacks go through a guarded pointer and do nothing once the screen is gone.
  QPointer<SearchScreen> self(this);
  filterBar_ = new FilterBar(m.sections, m.tracks, filter_, t,
                             [self](const SearchFilter &f) {
                               if (self) self->setFilter(f);
                             },
                             strip_);
  stripLayout_->addWidget(filterBar_);
}

void SearchScreen::refreshBody() {
  const L10n t = App::of(this).t();
  QWidget *view = nullptr;
  const std::vector<content::SearchHit> list = shown();
  // The tip must be tested for before the empty list: shown() is empty in this state too, and the
  // screen would claim that nothing was found.
  if (!searched_ && filter_.isEmpty()) {
    view = new Hint(t);
  } else if (list.empty()) {
    view = new Empty(t);
  } else {
    const auto &sc = theme::current().scheme;
    // Made without a parent; the scroll area takes ownership when the view is set at the end.
    view = new QWidget;
    view->setObjectName("hitList");
    auto *col = new QVBoxLayout(view);
    const int pad = static_cast<int>(theme::sidePad(this, 900, 0));
    col->setContentsMargins(pad, 8, pad, 24);
    col->setSpacing(0);
    auto *count = reading::styledLabel(qs(t.found(static_cast<int64_t>(list.size()))), 12, sc.onSurfaceVariant, 400, view);
    count->setObjectName("foundCount");
    count->setContentsMargins(16, 4, 16, 8);
    col->addWidget(count);
    bool first = true;
    for (const content::SearchHit &h : list) {
      auto *tile = new HitTile(h, t, view);
      // The first tile has no line above it, so lines appear only between hits.
      tile->setDivider(!first);
      first = false;
      // The hit is copied for the click handler, because `list` is gone when this function
      // returns.
      const content::SearchHit hit = h;
      connect(tile, &reading::ClickCard::clicked, this, [this, hit] { openHit(hit); });
      tile->installEventFilter(this);
      col->addWidget(tile);
    }
    col->addStretch(1);
  }
  column_ = view;
  // The old view is taken out first because setWidget would delete it on the spot. With
  // deleteLater it stays alive until control is back in the event loop.
  if (QWidget *old = body_->takeWidget()) old->deleteLater();
  body_->setWidget(view);
}

QWidget *SearchScreen::bodyView() const { return body_->widget(); }

// The tiles come in the order they were created, which is the order on the screen; the arrow keys
// rely on that.
std::vector<HitTile *> SearchScreen::tiles() const {
  std::vector<HitTile *> out;
  if (QWidget *v = body_->widget())
    for (HitTile *h : v->findChildren<HitTile *>()) out.push_back(h);
  return out;
}

bool SearchScreen::eventFilter(QObject *o, QEvent *e) {
  // Down leads from the field into the hits and along them, Up back to the field.
  if (e->type() != QEvent::KeyPress) return QWidget::eventFilter(o, e);
  auto *k = static_cast<QKeyEvent *>(e);
  // The keypad flag is ignored, so the arrows of the numeric keypad work too. With Shift, Ctrl or
  // another modifier the key keeps its usual meaning.
  if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || (k->key() != Qt::Key_Down && k->key() != Qt::Key_Up))
    return QWidget::eventFilter(o, e);
  const std::vector<HitTile *> list = tiles();
  const auto at = std::find(list.begin(), list.end(), o);
  QWidget *to = nullptr;
  if (o == field_) {
    if (k->key() == Qt::Key_Down && !list.empty()) to = list.front();
  } else if (at != list.end()) {
    // With three hits, Down goes from the field to the first and on to the third, where it stops.
    // Up on the first hit returns to the field.
    if (k->key() == Qt::Key_Down) to = at + 1 != list.end() ? *(at + 1) : nullptr;
    else to = at == list.begin() ? static_cast<QWidget *>(field_) : *(at - 1);
    if (!to) return true;  // the last hit keeps the focus
  }
  // Reached by Up in the field, or by Down when there are no hits; the key then goes its normal
  // way.
  if (!to) return QWidget::eventFilter(o, e);
  // The reasons are those of Tab and Shift+Tab. A QLineEdit that gets the focus this way selects
  // its text, so after Up typing replaces the query.
  to->setFocus(k->key() == Qt::Key_Down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  if (to != field_) body_->ensureWidgetVisible(to, 0, 8);
  return true;
}

void SearchScreen::openHit(const content::SearchHit &hit) {
  auto *nav = kit::Navigator::of(this);
  // Without a navigator or a section there is nothing to open, and the click has no effect.
  if (!nav || !hit.section) return;
  screens::ScreenArgs a;
  a.repo = &repo_;
  a.sectionId = hit.section->id;
  nav->push(screens::make(screens::ScreenId::section, a));
}

void SearchScreen::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  // Only the first showing moves the focus to the field, so when the screen is shown again, after
  // a visit to a section for instance, the focus is not taken from a hit.
  if (focused_) return;
  focused_ = true;
  field_->setFocus();
}

void SearchScreen::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  // The tip and the empty view have no side padding to adjust. The margins must match those set in
  // refreshBody, or the list would shift at the first resize.
  if (column_ && column_->objectName() == QLatin1String("hitList")) {
    const int pad = static_cast<int>(theme::sidePad(this, 900, 0));
    column_->layout()->setContentsMargins(pad, 8, pad, 24);
  }
}

namespace {
// Registered while the program's static objects are set up, so no call is needed. The factory
// gives null without a loaded repository, because the constructor already reads the manifest for
// the filter bar.
const screens::Register reg(screens::ScreenId::search, [](const screens::ScreenArgs &a) -> QWidget * {
  if (!a.repo || !a.repo->loaded()) return nullptr;
  return new SearchScreen(*a.repo, a.query);
});
}  // namespace

}  // namespace ui::search_screen
