// The scientific calculator alone on a screen, opened from the home screen and the
// calculators' scientific tab.
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/app/app_state.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/icons.h"
#include "ui/sci/sci_screen.h"
#include "ui/screens/screens.h"
#include "ui/services/links.h"
#include "ui/theme/style.h"

namespace ui::sci {

namespace {

constexpr QRgb kAccentDark = 0xFF4DD0C4;
constexpr QRgb kAccentLight = 0xFF00695C;

// The page's top and bottom padding, kept out of the height the calculator fills.
constexpr int kPadTop = 16;
constexpr int kPadBottom = 28;

class FitScroll : public QScrollArea {
 public:
  explicit FitScroll(SciCalcView *view) : view_(view) {}

 protected:
  void resizeEvent(QResizeEvent *e) override {
    QScrollArea::resizeEvent(e);
    view_->setMaxHeight(viewport()->height() - kPadTop - kPadBottom);
  }
  void keyPressEvent(QKeyEvent *e) override {
    // Alt+Left is the window's back key; the scroll area would scroll sideways with it.
    if (e->key() == Qt::Key_Left && (e->modifiers() & Qt::AltModifier)) {
      e->ignore();
      return;
    }
    QScrollArea::keyPressEvent(e);
  }

 private:
  SciCalcView *view_;
};

}  // namespace

QWidget *sciPage(bool dark, SciCalcView **view, QWidget *parent) {
  AppState *app = App::instance();
  const bool ru = app ? app->lang() == Lang::ru : true;
  base::PrefStore *store = app ? &app->repo().prefs() : nullptr;
  // The accent follows the key look or the application's brightness.
  const bool darkAccent = dark || theme::current().dark();
  auto *v = new SciCalcView(ru, QColor::fromRgba(darkAccent ? kAccentDark : kAccentLight), dark, std::nullopt, store);
  auto *scroll = new FitScroll(v);
  scroll->setParent(parent);
  scroll->setObjectName(QStringLiteral("sciPage"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *page = new QWidget;
  auto *pv = new QVBoxLayout(page);
  pv->setContentsMargins(8, kPadTop, 8, kPadBottom);
  pv->addWidget(v);
  scroll->setWidget(page);
  if (view) *view = v;
  return scroll;
}

SciScreen::SciScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("sciScreen"));
  AppState *app = App::instance();
  const L10n t = app ? app->t() : L10n(Lang::ru);
  const bool dark = theme::current().dark();

  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  const std::string title = t.calcSci();
  auto *bar = new kit::AppBar(QString::fromStdString(title));
  bar->setBackButton(true);
  auto *report = new kit::IconButton("feedback", QString::fromStdString(t.remarkCalcAction()));
  report->setObjectName(QStringLiteral("sciReport"));
  connect(report, &QAbstractButton::clicked, this, [this] {
    AppState *a = App::instance();
    const L10n lt = a ? a->t() : L10n(Lang::ru);
    links::openRemark(this, lt, {"calc", lt.calcSci(), "", std::nullopt});
  });
  bar->addAction(report);
  col->addWidget(bar);

  QWidget *page = sciPage(dark, &view_);
  col->addWidget(page, 1);
  // The solo screen shows the calculator's own dark theme in a dark application.
  view_->setSciTheme(dark);
  // A change of the application language reaches the open calculator at once.
  if (app)
    connect(app, &AppState::rootChanged, this, [this, bar, report] {
      AppState *a = App::instance();
      if (!a) return;
      const L10n lt = a->t();
      bar->setTitle(QString::fromStdString(lt.calcSci()));
      report->setToolTip(QString::fromStdString(lt.remarkCalcAction()));
      view_->act([ru = a->lang() == Lang::ru](SciCalcViewState &s) { s.setRu(ru); });
    });
  if (dark) {
    // The calculator's own dark look: its page and title bar colours.
    setStyleSheet(QStringLiteral("#sciScreen, #sciPage, #sciPage > QWidget > QWidget { background: %1; }"
                                 " kit--AppBar { background: %2; }")
                      .arg(theme::cssColor(kSciThemePage), theme::cssColor(kSciThemeAppBar)));
    bar->setStyleSheet(QStringLiteral("background: %1;").arg(theme::cssColor(kSciThemeAppBar)));
  }
}

static ui::screens::Register reg(ui::screens::ScreenId::sci,
                                 [](const ui::screens::ScreenArgs &) -> QWidget * { return new SciScreen; });

}  // namespace ui::sci
