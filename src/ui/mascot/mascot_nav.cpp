/*
 * Draws a round mascot button in a lower corner of a screen and, when tapped, opens a bottom sheet
 * for moving around the course. The floating button and the menu button that stands in for it both
 * call showNavigatorSheet, which wraps the caller's callbacks so that the sheet closes before they
 * run. Inside the sheet a scrolling body shows the current place, neighbours, quick actions,
 * bookmarks and foldable parts, built from the repository's manifest. Preferences, texts and theme
 * are read from the application state when needed; its change signals refresh the buttons and
 * their place. Section pointers lead into the manifest, which must outlive the widgets.
 */
#include "ui/mascot/mascot_nav.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/random.h"
#include "content/manifest.h"
#include "content/repository.h"
#include "l10n/config.h"
#include "sandbox/texts/sandbox_texts.h"
#include "ui/app/app_state.h"
#include "ui/reading/bits.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar.h"
#include "ui/screens/screens.h"
#include "ui/services/links.h"
#include "ui/theme/style.h"
#include "ui/widgets/with_close_button.h"

namespace ui::mascot_nav {

using reading::qs;

namespace {

constexpr uint32_t kFabFill = 0xFF004A7Au;
// Fractions of the sheet's height: SheetFrame asks for the first, while the other two go to the
// bottom sheet as its upper and lower limits.
constexpr double kSheetStart = 0.62;
constexpr double kSheetMax = 0.92;
constexpr double kSheetMin = 0.35;

// Falls back to a default L10n when there is no application instance, so widgets can be built
// without one. The value is fetched anew on each call and not cached, which lets a refresh pick up
// changed texts.
L10n texts() {
  AppState *st = App::instance();
  return st ? st->t() : L10n();
}

MascotPrefs currentPrefs() {
  AppState *st = App::instance();
  return st ? st->mascot() : MascotPrefs{};
}

bool darkTheme() { return theme::current().dark(); }

// An asset that can't be resolved gives an empty path, not an error, so code that draws from it
// has to check that the picture loaded.
QString assetPath(content::Repository &repo, const char *name) {
  auto p = repo.assets().resolve(name);
  return p ? qs(*p) : QString();
}

reading::LinesLabel *oneLine(const QString &text, double px, uint32_t color, int weight, QWidget *parent) {
  auto *l = new reading::LinesLabel(text, 1, parent);
  l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                       .arg(theme::cssColor(color))
                       .arg(theme::scaled(px, theme::currentScale()))
                       .arg(weight));
  // The Ignored width policy keeps a long text from widening its tile: the layout gives the label
  // what room is left, whatever its size hint. QuickAction::titleWidth measures titles itself for
  // this reason.
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return l;
}

// For a label "5" and a title "Timers" this gives "5. Timers".
std::string labelTitle(const content::Section &s) { return s.shownLabel() + ". " + s.title(); }

// The accent of each quick action, light and dark.
struct Accent {
  uint32_t light, dark;
};
Accent accentOf(QuickKind k) {
  switch (k) {
    case QuickKind::search: return {0xFF1565C0u, 0xFF90CAF9u};
    case QuickKind::routes: return {0xFF6A1B9Au, 0xFFCE93D8u};
    case QuickKind::random: return {0xFFC62828u, 0xFFEF9A9Au};
    case QuickKind::trainer: return {0xFF2E7D32u, 0xFFA5D6A7u};
    case QuickKind::calc: return {0xFFEF6C00u, 0xFFFFCC80u};
    case QuickKind::sandbox: return {0xFF00838Fu, 0xFF80DEEAu};
    case QuickKind::pdfMain: return {0xFFAD1457u, 0xFFF48FB1u};
    case QuickKind::pdfRegs: return {0xFF4E342Eu, 0xFFBCAAA4u};
    case QuickKind::settings: return {0xFF455A64u, 0xFFB0BEC5u};
    case QuickKind::move: return {0xFF5D4037u, 0xFFD7CCC8u};
  }
  // Reached just for a value outside the enumeration; it repeats the settings colours.
  return {0xFF455A64u, 0xFFB0BEC5u};
}
// Picks by the theme in force at the call. A tile keeps the colour it was built with until it is
// built again.
uint32_t accent(QuickKind k) { return darkTheme() ? accentOf(k).dark : accentOf(k).light; }

// The name has to equal the widget's object name, because the rules select by it; a widget renamed
// later needs a new sheet. Fill, border and hover are the same accent at different opacities,
// stronger on a dark theme.
QString tileSheet(const char *name, uint32_t accent) {
  const bool dark = darkTheme();
  return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"
                        "QFrame#%1:hover { background: %4; }")
      .arg(QLatin1String(name), reading::rgba(accent, dark ? 0.14 : 0.06), reading::rgba(accent, dark ? 0.55 : 0.35),
           reading::rgba(accent, dark ? 0.22 : 0.12));
}

// The navigator sheet's frame: the close strip over the content, starting at 0.62 of
// the room and never asking for more.
class SheetFrame : public widgets::WithCloseButton {
 public:
  using widgets::WithCloseButton::WithCloseButton;
  // Ignores the width and answers with a share of the enclosing sheet's height, found by walking
  // up the parents: a sheet 800 high gives 496. Before the frame sits in a sheet, its window's
  // height is used instead. The content scrolls inside, so its own length plays no part.
  int heightForWidth(int) const override {
    for (QWidget *p = parentWidget(); p; p = p->parentWidget())
      if (auto *s = qobject_cast<kit::BottomSheet *>(p)) return static_cast<int>(kSheetStart * s->height());
    return static_cast<int>(kSheetStart * (window() ? window()->height() : 720));
  }
};

}  // namespace

// ---- placement ----

QPoint MascotLocation::place(int W, int H, Insets insets, int w, int h, int B) const {
  // Six units separate the button from the side it is kept at, after the insets.
  const int x = left ? insets.left + 6 : W - insets.right - w - 6;
  int y0 = H - insets.bottom;
  // B, the top edge of the bottom bar, counts just when the side room is small. With w = 56 the
  // limit is 68: W = 1200 leaves 130, so the button may stand beside the bar at the very bottom,
  // while W = 1000 leaves 30 and lifts it above B.
  if ((W - 940) / 2.0 < w + 12) y0 = std::min(y0, B);
  return {x, y0 - h - 6};
}

MascotCorner::MascotCorner(QWidget *host, QWidget *button, QWidget *bottomBar)
    : QObject(host), host_(host), button_(button), bottomBar_(bottomBar) {
  // The host is this object's parent and so deletes it, and must not be null; the bar may be. Both
  // are watched because the button's place depends on the size of each and on whether the bar is
  // shown.
  host->installEventFilter(this);
  if (bottomBar) bottomBar->installEventFilter(this);
  if (AppState *st = App::instance()) connect(st, &AppState::mascotChanged, this, &MascotCorner::place);
  place();
}

MascotLocation MascotCorner::location() const {
  return currentPrefs().left ? MascotLocation::leftCorner() : MascotLocation::rightCorner();
}

void MascotCorner::place() {
  if (!host_ || !button_) return;
  // The size hint is empty while the mascot is switched off, so the size has to be taken again on
  // each placement and not remembered.
  const QSize s = button_->sizeHint();
  button_->resize(s);
  const int H = host_->height();
  // isVisibleTo asks whether the bar would show once the host does, so the first placement, made
  // before the host is on screen, already allows for it. A hidden or absent bar counts as 0, which
  // makes B equal to H.
  const int bar = bottomBar_ && bottomBar_->isVisibleTo(host_) ? bottomBar_->height() : 0;
  button_->move(location().place(host_->width(), H, Insets{}, s.width(), s.height(), H - bar));
  // The button floats over its siblings, and content added to the host later would otherwise cover
  // it.
  button_->raise();
}

// Observes without consuming: the base call returns false, so the host and the bar still handle
// the event themselves. The zero timer has this object as its context and is dropped if the object
// is deleted first. Several events in a row queue several placements, which does no harm, as each
// works from the geometry of its moment.
bool MascotCorner::eventFilter(QObject *o, QEvent *e) {
  switch (e->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
      // After the host's own layout has settled.
      QTimer::singleShot(0, this, &MascotCorner::place);
      break;
    default:
      break;
  }
  return QObject::eventFilter(o, e);
}

// ---- MascotFab ----

MascotFab::MascotFab(content::Repository &repo, const content::Section *current, OpenFn open, SettingsFn settings,
                     QWidget *parent)
    : QAbstractButton(parent), repo_(repo), current_(current), open_(std::move(open)), settings_(std::move(settings)) {
  setObjectName("mascotFab");
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] { openSheet(); });
  // Without an application instance the button still works, but with default preferences and no
  // updates.
  if (AppState *st = App::instance()) {
    connect(st, &AppState::mascotChanged, this, &MascotFab::refresh);
    connect(st, &AppState::rootChanged, this, &MascotFab::refresh);
  }
  refresh();
}

int MascotFab::diameter() const { return mascotDiameter(prefs_.size); }

// The widget may be larger than the circle, to give a finger enough to hit: a diameter of 36 still
// yields a height of 44, with the circle drawn in the middle. A disabled mascot takes no room.
QSize MascotFab::sizeHint() const {
  if (!prefs_.enabled) return {0, 0};
  return {prefs_.hitSize(), std::max(diameter(), 44)};
}

void MascotFab::refresh() {
  // This copy must be renewed first, since sizeHint, diameter and the painting read prefs_ and not
  // the application state.
  prefs_ = currentPrefs();
  setToolTip(qs(texts().mascotHint()));
  setFixedSize(sizeHint());
  setVisible(prefs_.enabled);
  update();
}

kit::BottomSheet *MascotFab::openSheet() { return showNavigatorSheet(this, current_, open_, settings_, repo_); }

void MascotFab::paintEvent(QPaintEvent *) {
  if (!prefs_.enabled) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double d = diameter();
  const QPointF c(width() / 2.0, height() / 2.0);
  // A soft shadow: a few widening rings, more of them for the larger sizes.
  const int rings = d >= 60 ? 6 : 3;
  p.setPen(Qt::NoPen);
  // Rings are painted from the widest inwards and overlap, so the shadow darkens towards the
  // circle. With d = 60 there are six, with radii from 34.8 down to 30.8 and opacity from 10 up to
  // 30 out of 255. The radii stop at half the widget's size, because anything drawn beyond it
  // would be cut off.
  for (int i = rings; i >= 1; --i) {
    p.setBrush(QColor(0, 0, 0, 10 + 4 * (rings - i)));
    const double r = d / 2 + i * 0.8;
    p.drawEllipse(c + QPointF(0, 1.5), std::min(r, width() / 2.0), std::min(r, height() / 2.0));
  }
  QColor fill = theme::qcolor(kFabFill);
  if (isDown())
    fill = fill.darker(115);
  else if (underMouse())
    fill = fill.lighter(115);
  p.setBrush(fill);
  const QRectF circle(c.x() - d / 2, c.y() - d / 2, d, d);
  p.drawEllipse(circle);
  // The parsed picture is shared by the mascot buttons and kept between paints, since parsing an
  // SVG on each repaint would be wasteful. It is loaded again when the resolved path changes.
  static QString lastPath;
  static std::unique_ptr<QSvgRenderer> svg;
  const QString path = assetPath(repo_, "img/mascot.svg");
  if (!svg || path != lastPath) {
    svg = std::make_unique<QSvgRenderer>(path);
    lastPath = path;
  }
  // The picture is inset by a tenth of the diameter on each side, so 60 leaves 48. If the file is
  // missing or broken, the plain circle remains and can still be tapped.
  if (svg->isValid()) svg->render(&p, circle.adjusted(d / 10, d / 10, -d / 10, -d / 10));
}

// ---- NavMenuButton ----

NavMenuButton::NavMenuButton(content::Repository &repo, const content::Section *current, OpenFn open,
                             SettingsFn settings, QWidget *parent)
    : kit::IconButton("apps", QString(), parent),
      repo_(repo),
      current_(current),
      open_(std::move(open)),
      settings_(std::move(settings)) {
  setObjectName("navMenuButton");
  connect(this, &QToolButton::clicked, this, [this] { openSheet(); });
  if (AppState *st = App::instance()) {
    connect(st, &AppState::mascotChanged, this, &NavMenuButton::refresh);
    connect(st, &AppState::rootChanged, this, &NavMenuButton::refresh);
  }
  refresh();
}

void NavMenuButton::refresh() {
  setToolTip(qs(texts().mascotHint()));
  // Exactly the reverse of MascotFab's condition, so the navigator can be reached by one of the
  // two buttons whichever way the preference is set.
  setVisible(!currentPrefs().enabled);
}

kit::BottomSheet *NavMenuButton::openSheet() { return showNavigatorSheet(this, current_, open_, settings_, repo_); }

MascotFab *installMascot(QWidget *host, content::Repository &repo, const content::Section *current, OpenFn open,
                         SettingsFn settings, QWidget *bottomBar) {
  // Create the button before the corner. Both listen to mascotChanged, and Qt calls slots in the
  // order of connection: the button's refresh renews its preferences first, then the corner asks
  // for the new size. The other way round the corner would place it by the old size. The host owns
  // both objects, so the returned pointer is not for the caller to delete.
  auto *fab = new MascotFab(repo, current, std::move(open), std::move(settings), host);
  new MascotCorner(host, fab, bottomBar);
  return fab;
}

// ---- the sheet ----

kit::BottomSheet *showNavigatorSheet(QWidget *host, const content::Section *current, OpenFn open, SettingsFn settings,
                                     content::Repository &repo, std::function<void()> onClosed) {
  // The closing callback is needed to build the body, before the sheet exists. It therefore shares
  // a holder that is filled at the end, and the QPointer inside turns null once the sheet is
  // deleted.
  auto holder = std::make_shared<QPointer<kit::BottomSheet>>();
  auto close = [holder] {
    // Several paths can ask for closing, so a sheet that has gone or is already on its way out is
    // left alone.
    if (*holder && !(*holder)->isClosing()) (*holder)->dismiss();
  };
  // The host may have gone while the sheet was open.
  QPointer<QWidget> guard(host);
  // The sheet is dismissed before the callback runs, so that what the callback opens does not
  // compete with it. The callback is held by copy and does not depend on the button that opened
  // the sheet.
  OpenFn wrappedOpen = [close, open, guard](const content::Section &s) {
    close();
    if (guard && open) open(s);
  };
  SettingsFn wrappedSettings = [close, settings, guard] {
    close();
    if (guard && settings) settings();
  };
  // The body gets the wrapped callbacks and also the bare close, which it needs for actions that
  // go through neither of them, such as pushing a screen or opening a PDF.
  auto *body = new NavigatorBody(repo, current, wrappedOpen, wrappedSettings, close);
  auto *scroll = new QScrollArea;
  scroll->setObjectName("navigatorScroll");
  // Lets the body take the width of the view, so that its lines shorten and the tiles reflow; with
  // the horizontal bar off, a wider body would be cut.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(body);
  auto *frame = new SheetFrame(scroll);
  frame->setObjectName("navigatorSheet");
  kit::SheetOptions o;
  o.maxHeightFactor = kSheetMax;
  o.minHeightFactor = kSheetMin;
  *holder = kit::BottomSheet::showModal(
      host, frame,
      [onClosed] {
        sheetHidden();
        if (onClosed) onClosed();
      },
      o);
  return *holder;
}

// ---- logic ----

std::vector<QuickKind> quickActions(bool mascotEnabled) {
  // The order here is the order of the tiles on the sheet. The move action comes last and just
  // with the mascot on, as there is no button to move otherwise: ten entries with it, nine
  // without.
  std::vector<QuickKind> out{QuickKind::search,  QuickKind::routes,  QuickKind::random,
                             QuickKind::trainer, QuickKind::calc,    QuickKind::sandbox,
                             QuickKind::pdfMain, QuickKind::pdfRegs, QuickKind::settings};
  if (mascotEnabled) out.push_back(QuickKind::move);
  return out;
}

int quickColumns(double width, double textScale, int n, double minTile) {
  // A tile is at least 150 wide, scaled with the text, or as wide as minTile asks; 8 is the gap.
  // Since c tiles have c - 1 gaps, one gap is added to the width before dividing: at 700 and scale
  // 1, 708 / 158 gives 4 columns, and with a minTile of 220, 708 / 228 gives 3.
  const double per = std::max(150 * textScale, minTile) + 8;
  const double c = per > 0 && std::isfinite(width) ? std::floor((width + 8) / per) : 2;
  // Two columns are kept even where they don't fit: a width of 100 computes to 0 and becomes 2.
  // The upper limit is the number of tiles, itself raised to 2 so that the clamp's bounds stay in
  // order for n of 0 or 1.
  return static_cast<int>(std::clamp(c, 2.0, static_cast<double>(std::max(n, 2))));
}

const content::Section *previousOf(const content::Manifest &m, const content::Section *current) {
  if (!current) return nullptr;
  const int i = m.indexOf(current->id);
  // The test covers both the first section, at index 0, and a negative index for one that is not
  // in the manifest.
  return i >= 1 ? &m.sections[static_cast<size_t>(i - 1)] : nullptr;
}

const content::Section *nextOf(const content::Manifest &m, const content::Section *current) {
  if (!current) return nullptr;
  const int i = m.indexOf(current->id);
  // A negative index has to be excluded here, as -1 + 1 would otherwise pass for the first
  // section. In a course of ten, index 9 has no successor. The result points into the manifest's
  // vector and lasts as long as that is unchanged.
  return i >= 0 && i + 1 < static_cast<int>(m.sections.size()) ? &m.sections[static_cast<size_t>(i + 1)] : nullptr;
}

// Sections are compared by id and not by address, so a copy of the current section is left out
// too. With no current section the whole course is offered.
std::vector<const content::Section *> randomCandidates(const content::Manifest &m, const content::Section *current) {
  std::vector<const content::Section *> out;
  for (const content::Section &s : m.sections)
    if (!current || s.id != current->id) out.push_back(&s);
  return out;
}

const content::Section *pickRandom(const content::Manifest &m, const content::Section *current, base::Random &rng) {
  const auto c = randomCandidates(m, current);
  // A course of one section opened from that section has nowhere else to go.
  if (c.empty()) return nullptr;
  return c[rng.nextInt(static_cast<uint32_t>(c.size()))];
}

// ---- views ----

Header::Header(const QString &text, QWidget *parent) : QLabel(text, parent) {
  setObjectName("navHeader");
  setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 500; background: transparent;")
                    .arg(theme::cssColor(theme::current().scheme.onSurfaceVariant))
                    .arg(theme::scaled(14, theme::currentScale())));
  setContentsMargins(4, 12, 4, 4);
}

IconBadge::IconBadge(std::string_view icon, uint32_t color, int size, QWidget *parent) : QLabel(parent) {
  setObjectName("iconBadge");
  setFixedSize(size, size);
  setAlignment(Qt::AlignCenter);
  // Sizes use whole-number division: a badge of 40 gets a 24 px glyph and a radius of 10, one of
  // 36 gets 21 px and 9. They do not follow the text scale, since the badge itself has a fixed
  // size.
  setStyleSheet(QStringLiteral("font-family: \"%1\"; font-size: %2px; color: %3; background: %4; border-radius: %5px;")
                    .arg(kit::iconFamily())
                    .arg(size * 6 / 10)
                    .arg(theme::cssColor(color), reading::rgba(color, darkTheme() ? 0.22 : 0.14))
                    .arg(size / 4));
  setIcon(icon);
}

void IconBadge::setIcon(std::string_view icon) {
  setText(kit::iconGlyph(icon));
  // The label's text is just a glyph of the icon font, so the icon's name is kept as a property,
  // from which QuickAction::icon reads it back.
  setProperty("icon", qs(std::string(icon)));
}

ActionTile::ActionTile(std::string_view icon, uint32_t accent, const QString &title, const QString &subtitle,
                       QWidget *parent)
    : reading::ClickCard(parent) {
  setObjectName("actionTile");
  setStyleSheet(tileSheet("actionTile", accent));
  const auto &sc = theme::current().scheme;
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);
  row->addWidget(new IconBadge(icon, accent, 40, this));
  auto *col = new QVBoxLayout;
  col->setSpacing(2);
  auto *t = reading::styledLabel(title, 15, sc.onSurface, 700, this);
  t->setObjectName("actionTitle");
  col->addWidget(t);
  auto *s = oneLine(subtitle, 12, sc.onSurfaceVariant, 400, this);
  s->setObjectName("actionSubtitle");
  col->addWidget(s);
  row->addLayout(col, 1);
  row->addWidget(reading::iconLabel("chevron_right", 24, accent, this));
}

QuickAction::QuickAction(QuickKind kind, std::string_view icon, uint32_t accent, const QString &title,
                         const QString &hint, QWidget *parent)
    : reading::ClickCard(parent), kind_(kind) {
  setObjectName("quickAction");
  setStyleSheet(tileSheet("quickAction", accent));
  const auto &sc = theme::current().scheme;
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(10);
  badge_ = new IconBadge(icon, accent, 36, this);
  row->addWidget(badge_);
  auto *col = new QVBoxLayout;
  col->setSpacing(1);
  title_ = oneLine(title, 14, sc.onSurface, 700, this);
  title_->setObjectName("quickTitle");
  col->addWidget(title_);
  hint_ = oneLine(hint, 11.5, sc.onSurfaceVariant, 400, this);
  hint_->setObjectName("quickHint");
  col->addWidget(hint_);
  row->addLayout(col, 1);
  tipTimer_ = new QTimer(this);
  tipTimer_->setSingleShot(true);
  tipTimer_->setInterval(600);
  connect(tipTimer_, &QTimer::timeout, this, [this] {
    // The pointer may have gone by the time the timer fires. The text is read at that moment
    // through this->hint(), because the bare name would mean the constructor's parameter; so a
    // hint replaced by setTexts shows its new wording.
    if (underMouse()) QToolTip::showText(QCursor::pos(), this->hint(), this);
  });
}

// The cast relies on oneLine having made the label. The full text is asked for because the label
// may be showing a shortened one.
QString QuickAction::title() const { return static_cast<reading::LinesLabel *>(title_)->fullText(); }
QString QuickAction::hint() const { return static_cast<reading::LinesLabel *>(hint_)->fullText(); }
QString QuickAction::icon() const { return badge_->property("icon").toString(); }

int QuickAction::titleWidth() const {
  // The font its style sheet gives.
  title_->ensurePolished();
  const QMargins m = layout()->contentsMargins();
  // The width at which the title fits whole: 10 + 36 + 10 before the text, then 4 spare and 10 at
  // the right. A title 90 wide thus needs 160.
  return m.left() + badge_->width() + layout()->spacing() + title_->fontMetrics().horizontalAdvance(title()) + 4 +
         m.right();
}

void QuickAction::setTexts(std::string_view icon, const QString &hint) {
  badge_->setIcon(icon);
  static_cast<reading::LinesLabel *>(hint_)->setFullText(hint);
}

bool QuickAction::event(QEvent *e) {
  // The hint as a tooltip after 600 ms of hovering.
  switch (e->type()) {
    case QEvent::Enter:
      tipTimer_->start();
      break;
    case QEvent::Leave:
      tipTimer_->stop();
      QToolTip::hideText();
      break;
    case QEvent::ToolTip:
      // Consumes Qt's own tooltip request, so that the timer alone decides when the hint appears.
      return true;
    default:
      break;
  }
  return reading::ClickCard::event(e);
}

QuickGrid::QuickGrid(QWidget *parent) : QWidget(parent) {
  setObjectName("quickGrid");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void QuickGrid::add(QuickAction *a) {
  a->setParent(this);
  actions_.push_back(a);
  // setParent hides a widget, so a tile has to be shown again after it joins the grid.
  a->show();
  updateGeometry();
}

// One width serves the whole grid, so the longest title decides it and thereby how many columns
// there are.
int QuickGrid::minTile() const {
  int w = 0;
  for (const QuickAction *a : actions_) w = std::max(w, a->titleWidth());
  return w;
}

int QuickGrid::columns() const {
  return quickColumns(width(), theme::currentScale(), static_cast<int>(actions_.size()), minTile());
}

// Measures and places with the same arithmetic, so that the height promised by heightForWidth
// agrees with the layout made on a resize. With apply false no tile is touched. Returns the total
// height without a gap after the last row, or 0 for an empty grid.
int QuickGrid::arrange(int width, bool apply) const {
  const double s = theme::currentScale();
  const int n = static_cast<int>(actions_.size());
  if (n == 0) return 0;
  const int c = quickColumns(width, s, n, minTile());
  const int minH = static_cast<int>(std::ceil(44 * s));
  int y = 0;
  // Ten tiles at a width of 700 in four columns make rows of 4, 4 and 2: the full rows have tiles
  // 169 wide, the last one 346. Within a row the tallest tile sets the height, and k is at least
  // 1, so the division holds.
  for (int first = 0; first < n; first += c) {
    const int k = std::min(c, n - first);
    // The last row's fewer tiles share the whole width between them.
    const double w = (width - 8.0 * (k - 1)) / k;
    int h = minH;
    for (int i = first; i < first + k; ++i) h = std::max(h, actions_[static_cast<size_t>(i)]->sizeHint().height());
    if (apply)
      for (int i = 0; i < k; ++i) {
        // Both edges are rounded, not the width, so errors don't add up and the row ends exactly
        // at the right side. Three tiles in 500 are 161.33 wide and take 0 to 161, 169 to 331 and
        // 339 to 500.
        const int x0 = static_cast<int>(std::lround(i * (w + 8)));
        const int x1 = static_cast<int>(std::lround(i * (w + 8) + w));
        actions_[static_cast<size_t>(first + i)]->setGeometry(x0, y, x1 - x0, h);
      }
    y += h + 8;
  }
  return y - 8;
}

int QuickGrid::heightForWidth(int w) const { return arrange(w, false); }
// The height depends on the width, so it is worked out for the present width, or for 300 while the
// grid is narrower or not yet laid out.
QSize QuickGrid::sizeHint() const { return {300, arrange(std::max(width(), 300), false)}; }

void QuickGrid::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  arrange(width(), true);
}

NeighborButton::NeighborButton(const content::Section *section, const QString &caption, std::string_view icon,
                               bool trailing, OpenFn open, QWidget *parent)
    : QAbstractButton(parent), section_(section) {
  setObjectName(trailing ? "navNext" : "navPrev");
  setCursor(Qt::PointingHandCursor);
  // A null section means there is no neighbour on that side: the button keeps its place in the
  // row, disabled and with a dash, so that the other one does not stretch across.
  setEnabled(section != nullptr);
  const auto &sc = theme::current().scheme;
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);
  auto *ic = reading::iconLabel(icon, 20, section ? sc.primary : sc.outline, this);
  auto *col = new QVBoxLayout;
  col->setSpacing(0);
  const Qt::Alignment side = trailing ? Qt::AlignRight : Qt::AlignLeft;
  auto *cap = reading::styledLabel(caption, 11.5, sc.onSurfaceVariant, 400, this);
  cap->setAlignment(side | Qt::AlignVCenter);
  col->addWidget(cap);
  text_ = oneLine(section ? qs(labelTitle(*section)) : QStringLiteral("—"), 13.5,
                  section ? sc.onSurface : sc.onSurfaceVariant, 600, this);
  text_->setObjectName("neighborText");
  text_->setAlignment(side | Qt::AlignVCenter);
  col->addWidget(text_);
  if (trailing) {
    row->addLayout(col, 1);
    row->addWidget(ic);
  } else {
    row->addWidget(ic);
    row->addLayout(col, 1);
  }
  if (section) {
    const content::Section *s = section;
    connect(this, &QAbstractButton::clicked, this, [open, s] {
      if (open) open(*s);
    });
  }
}

QString NeighborButton::sectionText() const { return static_cast<reading::LinesLabel *>(text_)->fullText(); }

QSize NeighborButton::sizeHint() const {
  const QSize s = layout()->sizeHint();
  return {std::max(80, s.width()), std::max(52, s.height())};
}

void NeighborButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto &sc = theme::current().scheme;
  p.setPen(QPen(theme::qcolor(isEnabled() ? sc.outline : sc.outlineVariant), 1));
  QColor bg(0, 0, 0, 0);
  if (isEnabled() && (underMouse() || isDown())) bg = reading::withAlpha(sc.primary, isDown() ? 0.12 : 0.06);
  p.setBrush(bg);
  // The half-unit inset puts the middle of the 1-unit pen on pixel centres, which keeps the
  // outline sharp and inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(r, 20, 20);
}

PartTile::PartTile(const QString &title, int64_t count, bool unfolded, uint32_t color, QWidget *parent)
    : reading::ClickCard(parent), unfolded_(unfolded) {
  setObjectName("navPart");
  setStyleSheet(QStringLiteral("QFrame#navPart { background: transparent; border: none; border-radius: 8px; }"
                               "QFrame#navPart:hover { background: %1; }")
                    .arg(reading::rgba(color, 0.08)));
  const auto &sc = theme::current().scheme;
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(10);
  auto *bar = new QFrame(this);
  bar->setFixedSize(4, 22);
  bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(theme::cssColor(color)));
  row->addWidget(bar);
  auto *t = oneLine(title, 14, sc.onSurface, 600, this);
  t->setObjectName("navPartTitle");
  row->addWidget(t, 1);
  // The count and the arrow are fixed at construction; folding replaces the tile instead of
  // updating it. Twelve sections in a folded part read "12 ▾".
  trail_ = reading::styledLabel(QString::number(count) + QStringLiteral(" ") + (unfolded ? QStringLiteral("▴") : QStringLiteral("▾")),
                  13, sc.onSurfaceVariant, 400, this);
  trail_->setObjectName("navPartCount");
  row->addWidget(trail_);
}

QString PartTile::trailing() const { return trail_->text(); }

SectionRow::SectionRow(const content::Section &section, OpenFn open, bool dark, bool current, bool indented,
                       QWidget *parent)
    : reading::ClickCard(parent), section_(section), current_(current) {
  setObjectName("sectionRow");
  const auto &sc = theme::current().scheme;
  const uint32_t pc = theme::partColor(section.part, dark ? theme::Brightness::dark : theme::Brightness::light);
  setStyleSheet(QStringLiteral("QFrame#sectionRow { background: transparent; border: none; border-radius: 8px; }%1")
                    .arg(current ? QString()
                                 : QStringLiteral("QFrame#sectionRow:hover { background: %1; }")
                                       .arg(reading::rgba(sc.onSurface, 0.06))));
  if (current) setCursor(Qt::ArrowCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(indented ? 30 : 8, 4, 8, 4);
  row->setSpacing(10);
  // The label shrinks to fit its narrow column.
  const double k = theme::currentScale();
  const int labelW = static_cast<int>(40 * k);
  auto *label = new QLabel(qs(section.shownLabel()), this);
  label->setObjectName("sectionRowLabel");
  label->setFixedWidth(labelW);
  // Starts from the scaled size of 13 and goes down a pixel at a time until the label fits 40
  // scaled units, stopping at 7 even if it is still too wide. The size found is then written into
  // the style sheet, which would override a font set on the label.
  QFont f = theme::sansFont(13, k, QFont::Bold);
  while (f.pixelSize() > 7 && QFontMetrics(f).horizontalAdvance(label->text()) > labelW) f.setPixelSize(f.pixelSize() - 1);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 700; background: transparent;")
                           .arg(theme::cssColor(pc))
                           .arg(f.pixelSize()));
  row->addWidget(label);
  auto *title = oneLine(qs(section.title()), 13.5, sc.onSurface, current ? 700 : 400, this);
  title->setObjectName("sectionRowTitle");
  row->addWidget(title, 1);
  if (current) {
    auto *eye = reading::iconLabel("visibility", 18, pc, this);
    eye->setObjectName("currentEye");
    row->addWidget(eye);
    // The current section's row ends with the eye and gets no click handler, since its section is
    // already open; the arrow cursor and the missing hover colour go with that.
    return;
  }
  // A pointer is captured because capturing the reference by value would copy the whole section.
  // It has to stay valid as long as the row.
  const content::Section *s = &section;
  connect(this, &reading::ClickCard::clicked, this, [open, s] {
    if (open) open(*s);
  });
}

// ---- NavigatorBody ----

NavigatorBody::NavigatorBody(content::Repository &repo, const content::Section *current, OpenFn open,
                             SettingsFn settings, std::function<void()> close, QWidget *parent)
    : QWidget(parent),
      repo_(repo),
      current_(current),
      open_(std::move(open)),
      settings_(std::move(settings)),
      close_(std::move(close)) {
  setObjectName("navigatorBody");
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

int NavigatorBody::heightForWidth(int w) const { return layout()->heightForWidth(w); }

// Builds a complete new column and then swaps it for the old one, if there is one. Texts, colours
// and bookmarks are read while building, so later changes to them appear after another rebuild.
// The parts box is created empty here and filled by rebuildParts at the end.
void NavigatorBody::rebuild() {
  const L10n t = texts();
  const theme::Theme &th = theme::current();
  const auto &sc = th.scheme;
  const content::Manifest &m = repo_.manifest();
  auto *col = new QWidget(this);
  col->setObjectName("navigatorColumn");
  auto *v = new QVBoxLayout(col);
  v->setContentsMargins(16, 0, 16, 24);
  v->setSpacing(6);

  // Where the reader is.
  auto *head = new QHBoxLayout;
  head->setSpacing(12);
  auto *wink = new QSvgWidget(assetPath(repo_, "img/mascot-wink.svg"), col);
  wink->setObjectName("navMascot");
  wink->setFixedSize(56, 56);
  head->addWidget(wink);
  auto *hc = new QVBoxLayout;
  hc->setSpacing(2);
  auto *title = reading::styledLabel(qs(t.navTitle()), 22, sc.onSurface, 500, col);
  title->setObjectName("navTitle");
  hc->addWidget(title);
  auto *where = oneLine(current_ ? qs(labelTitle(*current_)) : qs(t.appTitle()), 12, sc.onSurfaceVariant, 400, col);
  where->setObjectName("navWhere");
  hc->addWidget(where);
  head->addLayout(hc, 1);
  v->addLayout(head);

  if (current_) {
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *prev = new NeighborButton(previousOf(m, current_), qs(t.navPrev()), "arrow_back", false, open_, col);
    auto *next = new NeighborButton(nextOf(m, current_), qs(t.navNext()), "arrow_forward", true, open_, col);
    row->addWidget(prev, 1);
    row->addWidget(next, 1);
    v->addLayout(row);
  } else if (auto last = repo_.lastSectionId()) {
    // The remembered id may no longer be in the manifest; then no tile is shown.
    if (const content::Section *s = m.byId(*last)) {
      auto *tile = new ActionTile("play_circle_filled", theme::partColor(s->part, sc.brightness),
                                  qs(t.continueReading()), qs(labelTitle(*s)), col);
      tile->setObjectName("continueTile");
      // The new object name no longer matches the rules the tile was built with, so it needs a
      // sheet made for this name.
      tile->setStyleSheet(tileSheet("continueTile", theme::partColor(s->part, sc.brightness)));
      OpenFn open = open_;
      connect(tile, &reading::ClickCard::clicked, tile, [open, s] { open(*s); });
      v->addWidget(tile);
    }
  }

  // Quick actions.
  grid_ = new QuickGrid(col);
  const SandboxL10n sb(t);
  const bool left = currentPrefs().left;
  for (QuickKind k : quickActions(currentPrefs().enabled)) {
    std::string icon, title1, hint;
    switch (k) {
      case QuickKind::search: icon = "search", title1 = t.search(), hint = t.navSearchHint(); break;
      case QuickKind::routes: icon = "route", title1 = t.routes(), hint = t.navRoutesHint(); break;
      case QuickKind::random: icon = "casino", title1 = t.navRandomShort(), hint = t.navRandomHint(); break;
      case QuickKind::trainer: icon = "school", title1 = t.trainer(), hint = t.navTrainerHint(); break;
      case QuickKind::calc: icon = "calculate", title1 = t.calc(), hint = t.navCalcHint(); break;
      case QuickKind::sandbox: icon = "developer_board", title1 = sb.sandbox(), hint = sb.sandboxNavHint(); break;
      case QuickKind::pdfMain: icon = "picture_as_pdf", title1 = t.navPdfMain(), hint = t.navPdfMainHint(); break;
      case QuickKind::pdfRegs: icon = "memory", title1 = t.navPdfRegs(), hint = t.navPdfRegsHint(); break;
      case QuickKind::settings: icon = "tune", title1 = t.settings(), hint = t.navSettingsHint(); break;
      case QuickKind::move:
        // The icon and hint tell where a tap will take the button, not where it is: from the left
        // corner the arrow points east.
        icon = left ? "east" : "west", title1 = t.navMove(), hint = left ? t.navMoveRight() : t.navMoveLeft();
        break;
    }
    auto *a = new QuickAction(k, icon, accent(k), qs(title1), qs(hint));
    if (k == QuickKind::move) {
      // The switch follows the corner at once, while the sheet stays open.
      if (AppState *st = App::instance())
        connect(st, &AppState::mascotChanged, a, [a](const MascotPrefs &p) {
          const L10n tt = texts();
          a->setTexts(p.left ? "east" : "west", qs(p.left ? tt.navMoveRight() : tt.navMoveLeft()));
        });
    }
    connect(a, &reading::ClickCard::clicked, this, [this, k] { trigger(k); });
    grid_->add(a);
  }
  v->addSpacing(6);
  v->addWidget(grid_);

  // Bookmarks.
  v->addWidget(new Header(qs(t.bookmarks()), col));
  bool any = false;
  for (const content::Section &s : m.sections) {
    if (!repo_.isBookmarked(s.id)) continue;
    any = true;
    auto *r = new SectionRow(s, open_, th.dark(), false, false, col);
    r->setProperty("bookmark", true);
    v->addWidget(r);
  }
  if (!any) {
    auto *none = reading::styledLabel(qs(t.noBookmarks()), 13, sc.onSurfaceVariant, 400, col);
    none->setObjectName("noBookmarks");
    none->setWordWrap(true);
    none->setContentsMargins(8, 2, 8, 2);
    v->addWidget(none);
  }

  // The parts and, under the unfolded one, its sections.
  v->addWidget(new Header(qs(t.navParts()), col));
  partsBox_ = new QWidget(col);
  partsBox_->setObjectName("navParts");
  auto *pl = new QVBoxLayout(partsBox_);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->setSpacing(6);
  v->addWidget(partsBox_);
  v->addStretch(1);

  auto *lay = static_cast<QVBoxLayout *>(layout());
  if (column_) {
    lay->removeWidget(column_);
    column_->hide();
    // A tap inside the old column may still be on the stack.
    column_->deleteLater();
  }
  column_ = col;
  lay->addWidget(col);
  // Has to follow the creation of partsBox_, which it fills; from here on, folding changes that
  // box alone and leaves the rest of the column standing.
  rebuildParts();
}

void NavigatorBody::rebuildParts() {
  const theme::Theme &th = theme::current();
  const content::Manifest &m = repo_.manifest();
  auto *pl = static_cast<QVBoxLayout *>(partsBox_->layout());
  // The old rows go after the tap that folded them.
  for (QWidget *w : partsBox_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
    pl->removeWidget(w);
    // Deletion waits for the event loop, so the old rows are hidden at once; otherwise they would
    // show among the new ones until then.
    w->hide();
    w->deleteLater();
  }
  for (const content::Part &part : m.parts) {
    // unfolded_ holds at most one title, so no more than one part is open; while it is empty, the
    // comparison is false for each part.
    const bool open = unfolded_ == part.title;
    auto *tile = new PartTile(qs(part.name()), static_cast<int64_t>(part.sections.size()), open,
                              theme::partColor(part.title, th.scheme.brightness), partsBox_);
    tile->setProperty("partTitle", qs(part.title));
    // The handler keeps its own copy of the title and so does not depend on the manifest's part.
    const std::string key = part.title;
    connect(tile, &reading::ClickCard::clicked, this, [this, key] { toggle(key); });
    pl->addWidget(tile);
    if (!open) continue;
    for (const std::string &id : part.sections) {
      const content::Section *s = m.byId(id);
      // An id listed in a part but not found in the manifest gets no row.
      if (!s) continue;
      pl->addWidget(new SectionRow(*s, open_, th.dark(), current_ && current_->id == s->id, true, partsBox_));
    }
  }
  updateGeometry();
}

// Tapping the open part folds it; tapping another one moves the unfolding there, which closes the
// first. The rows are then built afresh.
void NavigatorBody::toggle(const std::string &partTitle) {
  if (unfolded_ == partTitle)
    unfolded_.reset();
  else
    unfolded_ = partTitle;
  rebuildParts();
}

std::vector<QuickAction *> NavigatorBody::actions() const {
  std::vector<QuickAction *> out;
  if (grid_)
    for (QuickAction *a : grid_->findChildren<QuickAction *>()) out.push_back(a);
  return out;
}

QuickAction *NavigatorBody::action(QuickKind kind) const {
  for (QuickAction *a : actions())
    if (a->kind() == kind) return a;
  return nullptr;
}

// Closing may lead to the deletion of this body, so what is needed afterwards is put into locals
// first and no member is used after close_. The QPointer also covers the navigator going away
// meanwhile. The id is a ScreenId passed as an int and cast back here.
void NavigatorBody::pushScreen(int id) {
  // The navigator of the sheet's host, taken before the sheet goes.
  QPointer<kit::Navigator> nav = kit::Navigator::of(this);
  content::Repository *repo = &repo_;
  if (close_) close_();
  if (!nav) return;
  screens::ScreenArgs a;
  a.repo = repo;
  nav->push(screens::make(static_cast<screens::ScreenId>(id), a));
}

void NavigatorBody::trigger(QuickKind kind) {
  switch (kind) {
    case QuickKind::search: pushScreen(static_cast<int>(screens::ScreenId::search)); return;
    case QuickKind::routes: pushScreen(static_cast<int>(screens::ScreenId::routes)); return;
    case QuickKind::trainer: pushScreen(static_cast<int>(screens::ScreenId::trainer)); return;
    case QuickKind::calc: pushScreen(static_cast<int>(screens::ScreenId::calc)); return;
    case QuickKind::sandbox: pushScreen(static_cast<int>(screens::ScreenId::sandbox)); return;
    // The open callback closes the sheet itself. When the course offers no other section,
    // pickRandom gives null, and the tap does nothing and leaves the sheet open.
    case QuickKind::random: {
      base::Random rng;
      if (const content::Section *s = pickRandom(repo_.manifest(), current_, rng))
        if (open_) open_(*s);
      return;
    }
    case QuickKind::pdfMain:
    case QuickKind::pdfRegs: {
      // The snack bar host is looked up from this widget, so that has to happen before the sheet
      // closes; the address and the failure text are also ready by then.
      kit::SnackBarHost *host = kit::SnackBarHost::of(this);
      const std::string prefix = texts().navPdfFailed();
      const std::string url(kind == QuickKind::pdfMain ? app_config::pdfMainUrl : app_config::pdfRegsUrl);
      if (close_) close_();
      links::openSiteUrl(host, url, prefix);
      return;
    }
    case QuickKind::settings:
      if (settings_) settings_();
      return;
    case QuickKind::move:
      // Flips the side and leaves the sheet open, so the reader can tap again to move the button
      // back.
      if (AppState *st = App::instance()) st->setMascotLeft(!st->mascot().left);
      return;
  }
}

}  // namespace ui::mascot_nav
