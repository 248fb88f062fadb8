#include "ui/widgets/pdf_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QCoreApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "l10n/config.h"
#include "ui/app/app_state.h"
#include "ui/kit/keyboard.h"
#include "ui/kit/snack_bar.h"
#include "ui/services/links.h"
#include "ui/theme/style.h"

namespace ui::widgets {
namespace {

// A menu row made of widgets does not trigger its action by itself, nor follow the arrow
// keys: the row with the focus is the chosen one and shows as hovered.
class MenuRow : public QWidget {
 public:
  explicit MenuRow(QAction *action) : action_(action) {
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    setProperty(kit::kOwnFocusLook, true);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) action_->trigger();
  }
  void keyPressEvent(QKeyEvent *e) override {
    switch (e->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space: action_->trigger(); return;
      case Qt::Key_Down:
      case Qt::Key_Up:
      case Qt::Key_Tab:
      case Qt::Key_Backtab: {
        // Round the rows of the menu.
        const bool down = e->key() == Qt::Key_Down || e->key() == Qt::Key_Tab;
        const auto rows = parentWidget()->findChildren<MenuRow *>(QString(), Qt::FindDirectChildrenOnly);
        const auto i = rows.indexOf(this);
        if (i >= 0 && !rows.isEmpty()) rows[(i + (down ? 1 : rows.size() - 1)) % rows.size()]->setFocus(Qt::TabFocusReason);
        return;
      }
      default: QWidget::keyPressEvent(e);
    }
  }

 private:
  QAction *action_;
};

QWidget *menuRow(QAction *action, const char *icon, const std::string &title, const std::string &hint) {
  auto *w = new MenuRow(action);
  w->setObjectName("pdfMenuRow");
  w->setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(w);
  row->setContentsMargins(16, 8, 20, 8);
  row->setSpacing(14);
  // The outlined book and chip: outlines of the font's filled glyphs, 24 px as the
  // icon role's font, in its colour.
  auto *ic = new QLabel(w);
  ic->setObjectName("pdfMenuIcon");
  ic->setPixmap(kit::outlinedIconPixmap(icon, 24, theme::qcolor(theme::current().scheme.onSurfaceVariant),
                                        w->devicePixelRatioF()));
  row->addWidget(ic, 0, Qt::AlignTop);
  auto *col = new QVBoxLayout;
  col->setSpacing(2);
  auto *t = new QLabel(QString::fromStdString(title), w);
  auto *h = new QLabel(QString::fromStdString(hint), w);
  h->setProperty("role", "small");
  col->addWidget(t);
  col->addWidget(h);
  row->addLayout(col, 1);
  return w;
}

}  // namespace

PdfMenuButton::PdfMenuButton(QWidget *parent) : kit::IconButton("picture_as_pdf", QString(), parent) {
  setObjectName("pdfMenu");
  setOutlined(true);
  menu_ = new QMenu(this);
  menu_->setObjectName("pdfMenuList");
  menu_->setAttribute(Qt::WA_WindowPropagation);
  // A press outside the open menu closes it and still reaches what it was aimed at (the
  // menu opens on hover, so the next click often means a neighbouring button); the
  // toolkit's own replay, where it has one, would deliver it twice.
  menu_->setAttribute(Qt::WA_NoMouseReplay);
  menu_->installEventFilter(this);
  connect(this, &QToolButton::clicked, this, &PdfMenuButton::toggleMenu);
  if (AppState *st = App::instance()) connect(st, &AppState::rootChanged, this, &PdfMenuButton::rebuild);
  rebuild();
}

void PdfMenuButton::rebuild() {
  const L10n t = App::instance() ? App::instance()->t() : L10n();
  setToolTip(QString::fromStdString(t.navPdf()));
  menu_->clear();
  const struct {
    const char *icon;
    std::string title, hint;
  } items[] = {{"menu_book", t.navPdfMain(), t.navPdfMainHint()}, {"memory", t.navPdfRegs(), t.navPdfRegsHint()}};
  for (int i = 0; i < 2; ++i) {
    auto *act = new QWidgetAction(menu_);
    act->setDefaultWidget(menuRow(act, items[i].icon, items[i].title, items[i].hint));
    connect(act, &QAction::triggered, this, [this, i] { choose(i); });
    menu_->addAction(act);
  }
}

bool PdfMenuButton::isMenuOpen() const { return menu_->isVisible(); }

void PdfMenuButton::toggleMenu() {
  if (menu_->isVisible()) {
    menu_->close();
    return;
  }
  menu_->popup(mapToGlobal(QPoint(0, height())));
  // Opened from the keyboard, the first row is chosen, and the arrows move from there.
  if (hasFocus())
    if (auto *row = menu_->findChild<QWidget *>("pdfMenuRow")) row->setFocus(Qt::TabFocusReason);
}

void PdfMenuButton::choose(int item) {
  menu_->close();
  const L10n t = App::instance() ? App::instance()->t() : L10n();
  const std::string url(item == 0 ? app_config::pdfMainUrl : app_config::pdfRegsUrl);
  links::openSiteUrl(kit::SnackBarHost::of(this), url, t.navPdfFailed());
}

bool PdfMenuButton::eventFilter(QObject *o, QEvent *e) {
  if (o != menu_ || e->type() != QEvent::MouseButtonPress) return kit::IconButton::eventFilter(o, e);
  auto *me = static_cast<QMouseEvent *>(e);
  if (menu_->rect().contains(me->position().toPoint())) return false;
  const QPoint global = me->globalPosition().toPoint();
  menu_->close();
  QWidget *win = window();
  QWidget *target = win->childAt(win->mapFromGlobal(global));
  if (!target && win->rect().contains(win->mapFromGlobal(global))) target = win;
  // A press on this button only closes the menu, as the button's own toggle does.
  if (target && target != this && !isAncestorOf(target)) {
    // The toolkit drops the release that follows a press which closed a pop-up, so the
    // whole click goes now.
    const QPointF local = target->mapFromGlobal(me->globalPosition());
    QMouseEvent press(QEvent::MouseButtonPress, local, me->scenePosition(), me->globalPosition(), me->button(),
                      me->buttons(), me->modifiers());
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, me->scenePosition(), me->globalPosition(), me->button(),
                        me->buttons() & ~me->button(), me->modifiers());
    QCoreApplication::sendEvent(target, &release);
  }
  return true;
}

void PdfMenuButton::enterEvent(QEnterEvent *e) {
  kit::IconButton::enterEvent(e);
  if (!menu_->isVisible()) menu_->popup(mapToGlobal(QPoint(0, height())));
}

}  // namespace ui::widgets
