#include "ui/app/app_state.h"

#include <QWidget>

#include "ui/theme/style.h"

namespace ui {
namespace {
AppState *g_instance = nullptr;
// The root widget carries its state under this property, so App::of finds it from any child.
constexpr const char *kStateProperty = "voltariaAppState";
// A setting the store refused but keeps (another copy was saving) is shown as made: the
// next save that works writes it.
bool shown(content::Repository &repo, bool saved) { return saved || repo.prefs().lastChangeKept(); }
}

AppState::AppState(content::Repository &repo, QObject *parent)
    : QObject(parent),
      repo_(repo),
      lang_(langFromCode(repo.langCode())),
      themeMode_(static_cast<int>(repo.themeMode())),
      fontScale_(repo.fontScale()),
      parallel_(repo.parallel()),
      mascot_{repo.mascotEnabled(), repo.mascotLeft(), mascotSizeFromIndex(repo.mascotSize())} {
  content::englishUi = lang_ == Lang::en;
  g_instance = this;
  // Screens made before the root is shown already take the stored theme and text scale.
  theme::setCurrent(theme::buildTheme(brightness()), fontScale_);
}

void AppState::changed() {
  // The root takes the new theme before any screen rebuilds from it: a screen that read
  // the old one would keep dark text on a dark page.
  if (root_ && hooks_.rebuild)
    hooks_.rebuild();
  else
    theme::setCurrent(theme::buildTheme(brightness()), fontScale_);
  emit rootChanged();
}

AppState::~AppState() {
  if (g_instance == this) g_instance = nullptr;
}

theme::Brightness AppState::brightness() const {
  if (themeMode_ == 1) return theme::Brightness::light;
  if (themeMode_ == 2) return theme::Brightness::dark;
  return systemDark_ ? theme::Brightness::dark : theme::Brightness::light;
}

void AppState::setSystemDark(bool dark) {
  if (dark == systemDark_) return;
  systemDark_ = dark;
  if (themeMode_ != 1 && themeMode_ != 2) changed();
}

bool AppState::setLang(Lang lang) {
  if (!shown(repo_, repo_.setLangCode(lang == Lang::en ? "en" : "ru"))) return false;
  content::englishUi = lang == Lang::en;
  lang_ = lang;
  changed();
  HomeWidgets::refresh();
  return true;
}

bool AppState::setThemeMode(int mode) {
  if (!shown(repo_, repo_.setThemeMode(mode))) return false;
  themeMode_ = mode;
  changed();
  return true;
}

bool AppState::setFontScale(double scale) {
  if (!shown(repo_, repo_.setFontScale(scale))) return false;
  fontScale_ = scale;
  changed();
  return true;
}

bool AppState::setParallel(bool on) {
  if (!shown(repo_, repo_.setParallel(on))) return false;
  parallel_ = on;
  changed();
  return true;
}

bool AppState::setMascotEnabled(bool on) {
  if (!shown(repo_, repo_.setMascotEnabled(on))) return false;
  mascot_ = mascot_.copyWith(on);
  emit mascotChanged(mascot_);
  return true;
}

bool AppState::setMascotLeft(bool on) {
  if (!shown(repo_, repo_.setMascotLeft(on))) return false;
  mascot_ = mascot_.copyWith({}, on);
  emit mascotChanged(mascot_);
  return true;
}

bool AppState::setMascotSize(MascotSize size) {
  if (!shown(repo_, repo_.setMascotSize(static_cast<int64_t>(size)))) return false;
  mascot_ = mascot_.copyWith({}, {}, size);
  emit mascotChanged(mascot_);
  return true;
}

void AppState::openFromWidget(const WidgetTarget &target) {
  if (root_ && hooks_.open) hooks_.open(target);
}

void AppState::setRoot(QWidget *root, RootHooks hooks) {
  root_ = root;
  hooks_ = std::move(hooks);
  root->setProperty(kStateProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

AppState &App::of(const QWidget *w) {
  for (const QWidget *p = w; p; p = p->parentWidget())
    if (auto *st = qobject_cast<AppState *>(p->property(kStateProperty).value<QObject *>())) return *st;
  // Pop-ups and sheets made before they are parented still belong to the one root.
  if (g_instance) return *g_instance;
  qFatal("App::of called outside the application root");
}

AppState *App::instance() { return g_instance; }

}  // namespace ui
