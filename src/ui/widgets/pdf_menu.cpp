#include "ui/widgets/pdf_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "l10n/config.h"
#include "ui/app/app_state.h"
#include "ui/kit/snack_bar.h"
#include "ui/services/links.h"
#include "ui/theme/style.h"

namespace ui::widgets {
namespace {

// A menu row made of widgets does not trigger its action by itself.
class MenuRow : public QWidget {
 public:
  explicit MenuRow(QAction *action) : action_(action) {
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_StyledBackground);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) action_->trigger();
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
  if (menu_->isVisible())
    menu_->close();
  else
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

void PdfMenuButton::choose(int item) {
  menu_->close();
  const L10n t = App::instance() ? App::instance()->t() : L10n();
  const std::string url(item == 0 ? app_config::pdfMainUrl : app_config::pdfRegsUrl);
  links::openSiteUrl(kit::SnackBarHost::of(this), url, t.navPdfFailed());
}

void PdfMenuButton::enterEvent(QEnterEvent *e) {
  kit::IconButton::enterEvent(e);
  if (!menu_->isVisible()) menu_->popup(mapToGlobal(QPoint(0, height())));
}

}  // namespace ui::widgets
