#include "ui/app/app_root.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/app/window_place.h"
#include "ui/kit/focus_keeper.h"
#include "ui/kit/keyboard.h"
#include "ui/kit/overlay.h"
#include "ui/kit/navigator.h"
#include "ui/theme/style.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/screens/screens.h"
#include "ui/screens/section_screen.h"
#include "ui/search/search_screen.h"

namespace ui {

AppRoot::AppRoot(AppState &state, QWidget *home, QWidget *parent) : QWidget(parent), state_(state) {
  setObjectName("appRoot");
  kit::installFocusKeeper();
  kit::installKeyboardUse();
  setAttribute(Qt::WA_StyledBackground);
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  nav_ = new kit::Navigator(this);
  lay->addWidget(nav_);
  state_.setRoot(this, {[this] { rebuild(); }, [this](const WidgetTarget &t) { openTarget(t); }});
  nav_->push(home);
  connect(nav_, &QStackedWidget::currentChanged, this, [this] { QTimer::singleShot(0, this, &AppRoot::updateTitle); });
  connect(&state_, &AppState::rootChanged, this, [this] { QTimer::singleShot(0, this, &AppRoot::updateTitle); });
  // Back in the foreground: bring the home-screen tiles up to date.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) HomeWidgets::sync(state_.repo());
  });
  watchWindow();
  rebuild();
  // Desktop keys that hold on every screen. Esc reaches keyPressEvent only when no widget
  // inside took it (a calculator's Esc, an open menu's); Alt+Left is a shortcut too, since
  // a focused scroll area takes Left whatever the modifiers.
  auto key = [this](const QKeySequence &seq, std::function<void()> f) {
    auto *sc = new QShortcut(seq, this);
    sc->setContext(Qt::WindowShortcut);
    connect(sc, &QShortcut::activated, this, std::move(f));
  };
  key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { stepTextScale(1); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { stepTextScale(1); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { stepTextScale(-1); });
  key(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { stepTextScale(0); });
  key(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { find(); });
  key(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { goBack(); });
  // The mouse's back button, wherever in the window it is pressed.
  qApp->installEventFilter(this);
}

bool AppRoot::goBack() {
  // A pop-over laid over the whole window closes first, as Esc closes it.
  for (auto *o : window()->findChildren<kit::Overlay *>(Qt::FindDirectChildrenOnly))
    if (!o->navigator() && o->isVisible() && !o->isClosing()) {
      o->dismiss();
      return true;
    }
  if (!nav_) return false;
  if (kit::Overlay *sheet = nav_->topOverlay()) {
    sheet->dismiss();
    return true;
  }
  return nav_->pop();
}

void AppRoot::find() {
  if (!nav_ || nav_->topOverlay()) return;
  QWidget *top = nav_->top();
  // A section looks inside itself; search already on top takes the key to its field.
  if (auto *section = qobject_cast<screens::SectionScreen *>(top)) {
    if (!section->findOpen()) {
      section->openFind();
    } else if (QLineEdit *f = section->findField()) {
      f->setFocus();
      f->selectAll();
    }
    return;
  }
  if (auto *search = qobject_cast<search_screen::SearchScreen *>(top)) {
    search->field()->setFocus();
    search->field()->selectAll();
    return;
  }
  screens::ScreenArgs a;
  a.repo = &state_.repo();
  nav_->push(screens::make(screens::ScreenId::search, a));
}

void AppRoot::updateTitle() {
  QWidget *top = nav_ ? nav_->top() : nullptr;
  QString name;
  if (top && nav_->depth() > 1) {
    connect(top, &QWidget::windowTitleChanged, this, &AppRoot::updateTitle, Qt::UniqueConnection);
    name = top->windowTitle();
    if (name.isEmpty())
      for (QLabel *l : top->findChildren<QLabel *>())
        if (l->property("role").toString() == QLatin1String("appBarTitle") && !l->text().isEmpty()) {
          name = l->toolTip().isEmpty() ? l->text() : l->toolTip();
          break;
        }
  }
  window()->setWindowTitle(name.isEmpty() ? QStringLiteral("Voltaria") : name + QStringLiteral(" — Voltaria"));
}

void AppRoot::stepTextScale(int direction) {
  // The settings sheet's slider: 0.70 to 1.50 in steps of 0.05.
  constexpr double kMin = 0.7, kMax = 1.5, kStep = 0.05;
  double next = 1.0;
  if (direction != 0) {
    const double steps = std::round((state_.fontScale() - kMin) / kStep) + direction;
    next = std::clamp(kMin + steps * kStep, kMin, kMax);
  }
  if (std::fabs(next - state_.fontScale()) > 1e-9) state_.setFontScale(next);
}

void AppRoot::keyPressEvent(QKeyEvent *e) {
  const bool esc = e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier;
  const bool altLeft = e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier;
  if ((esc || altLeft || e->key() == Qt::Key_Back) && goBack()) {
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

AppRoot::~AppRoot() {
  if (qtTexts_) QCoreApplication::removeTranslator(qtTexts_.get());
}

bool AppRoot::readSystemDark() const {
  if (watched_) {
    const QVariant v = watched_->property(kSystemDarkProperty);
    if (v.isValid()) return v.toBool();
  }
  // Without a runner to tell: a platform palette whose window is darker than its text.
  const QPalette pal = QGuiApplication::palette();
  return pal.color(QPalette::Window).lightness() < pal.color(QPalette::WindowText).lightness();
}

void AppRoot::watchWindow() {
  QWidget *w = window();
  if (w == watched_) return;
  if (watched_) watched_->removeEventFilter(this);
  watched_ = w;
  w->installEventFilter(this);
  state_.setSystemDark(readSystemDark());
}

bool AppRoot::eventFilter(QObject *o, QEvent *e) {
  if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::BackButton) {
    auto *w = qobject_cast<QWidget *>(o);
    if (w && w->window() == window() && goBack()) return true;
  }
  // The window's place for the next run.
  if (o == watched_ && e->type() == QEvent::Close) window_place::save(watched_, state_.repo().prefs());
  if (o == watched_ && e->type() == QEvent::DynamicPropertyChange) {
    auto *pe = static_cast<QDynamicPropertyChangeEvent *>(e);
    if (pe->propertyName() == kSystemDarkProperty) state_.setSystemDark(readSystemDark());
  }
  return QWidget::eventFilter(o, e);
}

void AppRoot::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  watchWindow();
  rebuild();
}

void AppRoot::loadToolkitTexts(bool ru) {
  QLocale::setDefault(QLocale(ru ? QLocale::Russian : QLocale::English, ru ? QLocale::Russia : QLocale::UnitedStates));
  if (qtTexts_) {
    QCoreApplication::removeTranslator(qtTexts_.get());
    qtTexts_.reset();
  }
  if (!ru) return;
  auto tr = std::make_unique<QTranslator>();
  if (tr->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(tr.get());
    qtTexts_ = std::move(tr);
  }
}

// A change of theme fades over 200 ms: a picture of the old look on top, fading out.
void AppRoot::fadeFrom(const QPixmap &before) {
  QWidget *w = window();
  auto *shot = new QLabel(w);
  shot->setAttribute(Qt::WA_TransparentForMouseEvents);
  shot->setPixmap(before);
  shot->setGeometry(0, 0, w->width(), w->height());
  auto *effect = new QGraphicsOpacityEffect(shot);
  shot->setGraphicsEffect(effect);
  shot->show();
  shot->raise();
  auto *anim = new QPropertyAnimation(effect, "opacity", shot);
  anim->setDuration(200);
  anim->setStartValue(1.0);
  anim->setEndValue(0.0);
  connect(anim, &QPropertyAnimation::finished, shot, &QObject::deleteLater);
  anim->start();
}

void AppRoot::openTarget(const WidgetTarget &target) {
  content::Repository &repo = state_.repo();
  screens::ScreenArgs args;
  args.repo = &repo;
  if (target.kind == "section") {
    const content::Section *sec = target.id ? repo.manifest().byId(*target.id) : nullptr;
    if (!sec) return;
    repo.setLastSection(sec->id);
    args.sectionId = sec->id;
    nav_->push(screens::make(screens::ScreenId::section, args));
  } else if (target.kind == "search") {
    nav_->push(screens::make(screens::ScreenId::search, args));
  } else if (target.kind == "trainer") {
    nav_->push(screens::make(screens::ScreenId::trainer, args),
               [&repo](std::any) { HomeWidgets::sync(repo); });
  } else if (target.kind == "sci") {
    nav_->push(screens::make(screens::ScreenId::sci, args));
  } else if (target.kind == "bits") {
    nav_->push(screens::make(screens::ScreenId::bits, args));
  } else if (target.kind == "calc") {
    nav_->push(screens::make(screens::ScreenId::calc, args));
  }
}

void AppRoot::rebuild() {
  // Locale, and the toolkit's own texts (dialogs, menus, text editing) in the language.
  const bool ru = state_.lang() == Lang::ru;
  if (textsLang_ != static_cast<int>(state_.lang())) {
    textsLang_ = static_cast<int>(state_.lang());
    loadToolkitTexts(ru);
  }
  // The theme and text scale apply to everything in the window, sheets and notices too.
  const theme::Theme t = theme::buildTheme(state_.brightness());
  QWidget *w = window();
  const bool brightnessChanged = appliedBrightness_ >= 0 && appliedBrightness_ != static_cast<int>(state_.brightness());
  appliedBrightness_ = static_cast<int>(state_.brightness());
  if (brightnessChanged && w->isVisible()) fadeFrom(w->grab());
  theme::setCurrent(t, state_.fontScale());
  const QString sheet = theme::styleSheetFor(t, state_.fontScale());
  const QPalette pal = theme::paletteFor(t);
  // The application's palette too: a page polished before it joins the window takes its
  // colours from there, and would keep the toolkit's grey.
  if (QApplication::palette() != pal) QApplication::setPalette(pal);
  w->setPalette(pal);
  if (sheet != appliedSheet_) {
    appliedSheet_ = sheet;
    w->setStyleSheet(sheet);
  }
  w->setFont(theme::sansFont(theme::kBodyPx, state_.fontScale()));
  w->update();
}

}  // namespace ui
