/*
 * Supplies the pages for screen ids without a factory of their own: an entry page with buttons for
 * home, a plain notice page for the rest. A static object registers the function that picks
 * between them. Both pages build their widgets once and take their texts from refresh(), which
 * runs again on AppState::rootChanged, so an open page follows a language change. The entry page
 * opens other screens by passing the result of make() to the enclosing Navigator, and on its first
 * show it can go straight to a section or the calculator.
 */
#include "ui/screens/coming_page.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/app/app_state.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/icons.h"
#include "ui/kit/navigator.h"
#include "ui/widgets/lang_toggle.h"
#include "ui/widgets/pdf_menu.h"
#include "ui/widgets/settings_sheet.h"

namespace ui::screens {
namespace {

// Looked up on each call rather than kept, so refresh() sees the current language; without an App
// instance the default L10n serves.
L10n texts() { return App::instance() ? App::instance()->t() : L10n(); }

QString q(const std::string &s) { return QString::fromStdString(s); }

// With no default case, a compiler's switch warning can point out an id that lacks an icon; such
// an id falls through to the construction glyph.
const char *iconOf(ScreenId id) {
  switch (id) {
    case ScreenId::home: return "home";
    case ScreenId::section: return "menu_book";
    case ScreenId::search: return "search";
    case ScreenId::trainer: return "school";
    case ScreenId::routes: return "route";
    case ScreenId::sandbox: return "developer_board";
    case ScreenId::calc: return "calculate";
    case ScreenId::sci: return "functions";
    case ScreenId::bits: return "memory";
  }
  return "construction";
}

// A screen that has no factory yet gets a stand-in page; home gets the entry page.
const RegisterFallback kStandIns([](ScreenId id, const ScreenArgs &args) -> QWidget * {
  // Only the entry page needs the arguments, for the repository and the start target; the notice
  // page works from the id alone.
  if (id == ScreenId::home) return new HomeEntry(args);
  return new ComingPage(id);
});

}  // namespace

// Also labels the entry page's buttons, so a button and the notice page it leads to read the same.
// An id without a case gives an empty string.
QString screenTitle(ScreenId id) {
  const L10n t = texts();
  switch (id) {
    case ScreenId::home: return q(t.appTitle());
    case ScreenId::section: return q(t.s("Раздел курса", "Course section"));
    case ScreenId::search: return q(t.search());
    case ScreenId::trainer: return q(t.trainer());
    case ScreenId::routes: return q(t.routes());
    case ScreenId::sandbox: return q(t.s("Лаборатория", "Lab"));
    case ScreenId::calc: return q(t.calc());
    case ScreenId::sci: return q(t.s("Научный калькулятор", "Scientific calculator"));
    case ScreenId::bits: return q(t.bitsCalc());
  }
  return {};
}

ComingPage::ComingPage(ScreenId id, QWidget *parent) : QWidget(parent), id_(id) {
  setObjectName("comingPage");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  bar_ = new kit::AppBar(QString(), this);
  bar_->setBackButton(true);
  col->addWidget(bar_);
  // Stretch 1 here against 2 at the end sets the content above the middle: 300 spare pixels split
  // into 100 above and 200 below.
  col->addStretch(1);
  auto *icon = new QLabel(kit::iconGlyph(iconOf(id)), this);
  icon->setProperty("role", "bigIcon");
  icon->setAlignment(Qt::AlignCenter);
  col->addWidget(icon);
  text_ = new QLabel(this);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  text_->setProperty("role", "secondary");
  col->addWidget(text_);
  col->addStretch(2);
  if (AppState *st = App::instance()) connect(st, &AppState::rootChanged, this, &ComingPage::refresh);
  // Comes last because refresh() uses bar_ and text_, which have no text until then.
  refresh();
}

void ComingPage::refresh() {
  const L10n t = texts();
  bar_->setTitle(screenTitle(id_));
  bar_->backButton()->setToolTip(q(t.s("Назад", "Back")));
  text_->setText(q(t.s("Этот экран появится в одной из следующих версий.",
                       "This screen comes in one of the next versions.")));
}

HomeEntry::HomeEntry(const ScreenArgs &args, QWidget *parent) : QWidget(parent), args_(args) {
  setObjectName("homeEntry");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  bar_ = new kit::AppBar(QString(), this);
  bar_->addAction(new widgets::LangToggleButton);
  bar_->addAction(new widgets::PdfMenuButton);
  auto *settings = new kit::IconButton("settings");
  settings->setObjectName("homeSettings");
  connect(settings, &QToolButton::clicked, this, [this] {
    if (args_.repo) widgets::showSettingsSheet(this, *args_.repo);
  });
  bar_->addAction(settings);
  col->addWidget(bar_);
  col->addStretch(1);
  title_ = new QLabel(this);
  title_->setProperty("role", "headline");
  title_->setAlignment(Qt::AlignCenter);
  col->addWidget(title_);
  stamp_ = new QLabel(this);
  stamp_->setProperty("role", "secondary");
  stamp_->setAlignment(Qt::AlignCenter);
  col->addWidget(stamp_);
  note_ = new QLabel(this);
  note_->setProperty("role", "secondary");
  note_->setAlignment(Qt::AlignCenter);
  note_->setWordWrap(true);
  col->addSpacing(16);
  col->addWidget(note_);
  col->addSpacing(16);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  // The order of this list is the order of the buttons on screen.
  for (ScreenId id : {ScreenId::routes, ScreenId::trainer, ScreenId::sandbox, ScreenId::calc, ScreenId::sci}) {
    auto *b = new QPushButton(this);
    b->setProperty("kit", "text");
    b->setCursor(Qt::PointingHandCursor);
    // The id is captured by value, since the loop variable is gone by the time of a click.
    connect(b, &QPushButton::clicked, this, [this, id] { open(id); });
    buttons_.emplace_back(id, b);
    row->addWidget(b);
  }
  row->addStretch(1);
  col->addLayout(row);
  col->addStretch(2);
  if (AppState *st = App::instance()) connect(st, &AppState::rootChanged, this, &HomeEntry::refresh);
  refresh();
}

void HomeEntry::refresh() {
  const L10n t = texts();
  bar_->setTitle(q(t.appTitle()));
  title_->setText(q(t.s("Курс STM32F103", "The STM32F103 course")));
  // Without a loaded repository the stamp is left as it was, which is empty on a new page.
  if (args_.repo && args_.repo->loaded()) {
    const auto &m = args_.repo->manifest();
    stamp_->setText(q("v" + m.version + " · " + m.updatedStamp() + " · " + t.sectionsCount(m.sectionCount())));
  }
  note_->setText(q(t.s("Главный экран с частями курса появится в следующей версии.",
                       "The home screen with the parts of the course comes in the next version.")));
  for (auto &[id, b] : buttons_) b->setText(screenTitle(id));
}

// Passes on only the repository, so the start target in args_ does not reach the opened screen.
// Outside a Navigator the click does nothing.
void HomeEntry::open(ScreenId id) {
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  ScreenArgs a;
  a.repo = args_.repo;
  nav->push(make(id, a));
}

void HomeEntry::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  // A widget gets a show event each time it reappears, for example on return from a pushed page;
  // the flag keeps the start target from opening again.
  if (started_) return;
  started_ = true;
  // The start target opens after the first frame.
  QTimer::singleShot(0, this, [this] {
    // A requested section wins over openCalc. If its id is not in the manifest, neither branch
    // runs and the entry page stays.
    if (args_.s && args_.repo && args_.repo->manifest().byId(*args_.s)) {
      args_.repo->setLastSection(*args_.s);
      ScreenArgs a;
      a.repo = args_.repo;
      a.sectionId = *args_.s;
      if (auto *nav = kit::Navigator::of(this)) nav->push(make(ScreenId::section, a));
    } else if (!args_.s && args_.openCalc) {
      open(ScreenId::calc);
    }
  });
}

}  // namespace ui::screens
