#include "ui/reading/lab_links.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>

#include "content/manifest.h"
#include "ui/app/app_state.h"
#include "ui/kit/icons.h"
#include "ui/kit/navigator.h"
#include "ui/reading/bits.h"
#include "sandbox/texts/sandbox_texts.h"
#include "ui/sandbox/stand_look.h"
#include "ui/screens/screens.h"
#include "ui/theme/style.h"

namespace reading {
namespace {

QIcon glyphIcon(std::string_view name, int px, uint32_t color) {
  QPixmap pm(px, px);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setFont(kit::iconFont(px));
  p.setPen(QColor::fromRgba(color));
  p.drawText(pm.rect(), Qt::AlignCenter, kit::iconGlyph(name));
  return QIcon(pm);
}
L10n texts() { return ui::App::instance() ? ui::App::instance()->t() : L10n(); }

std::string titleOf(const sandbox::SandboxExample &e) { return content::englishUi ? e.titleEn : e.titleRu; }

}  // namespace

std::vector<std::string> labTheorySections(const practicum::LinkMap &m, const std::optional<std::string> &exampleId,
                                           sandbox::Stand stand) {
  if (exampleId) {
    auto own = labSectionsForExample(m, *exampleId);
    if (!own.empty()) return own;
  }
  std::vector<std::string> out;
  for (const sandbox::SandboxExample &e : sandbox::examplesFor(stand))
    for (const std::string &label : labSectionsForExample(m, e.id))
      if (std::find(out.begin(), out.end(), label) == out.end()) out.push_back(label);
  return out;
}

void openLabExample(QWidget *context, const sandbox::SandboxExample &example, const std::string &from) {
  auto *nav = kit::Navigator::of(context);
  if (!nav) return;
  ui::screens::ScreenArgs a;
  a.repo = ui::App::instance() ? &ui::App::instance()->repo() : nullptr;
  a.ex = example.id;
  a.from = from;
  nav->push(ui::screens::make(ui::screens::ScreenId::sandbox, a));
}

LabIconButton::LabIconButton(std::vector<sandbox::SandboxExample> examples, std::string from,
                             std::optional<uint32_t> color, bool compact, QWidget *parent)
    : QToolButton(parent), examples_(std::move(examples)), from_(std::move(from)) {
  setObjectName("labIconButton");
  setProperty("kit", "icon");
  setCursor(Qt::PointingHandCursor);
  setText(kit::iconGlyph("science"));
  const int px = compact ? 18 : 22;
  setFixedSize(compact ? 32 : 40, compact ? 32 : 40);
  setStyleSheet(QStringLiteral("QToolButton { font-family: \"%1\"; font-size: %2px; %3 border: none; "
                               "background: transparent; }")
                    .arg(kit::iconFamily())
                    .arg(px)
                    .arg(color ? QStringLiteral("color: %1;").arg(theme::cssColor(*color)) : QString()));
  const LabLinksL10n t(texts());
  if (examples_.size() == 1) {
    setToolTip(qs(t.labTryOne(titleOf(examples_[0]))));
    connect(this, &QToolButton::clicked, this, [this] { openLabExample(this, examples_[0], from_); });
    return;
  }
  setToolTip(qs(t.labTry()));
  auto *menu = new QMenu(this);
  QAction *head = menu->addAction(qs(t.labTry()));
  QFont bold = head->font();
  bold.setBold(true);
  head->setFont(bold);
  head->setEnabled(false);
  const auto brightness = theme::current().scheme.brightness;
  for (const sandbox::SandboxExample &e : examples_) {
    const sandbox::SandboxExample ex = e;
    QAction *row = menu->addAction(qs(titleOf(e)), this, [this, ex] { openLabExample(this, ex, from_); });
    row->setIcon(QIcon(ui::sb::standIconPixmap(e.stand, brightness, 18, devicePixelRatioF())));
  }
  setMenu(menu);
  setPopupMode(QToolButton::InstantPopup);
}

QWidget *labTryBlock(const std::vector<sandbox::SandboxExample> &examples, const std::string &from, uint32_t color,
                     QWidget *parent) {
  const LabLinksL10n t(texts());
  const auto &sc = theme::current().scheme;
  auto *box = new QFrame(parent);
  box->setObjectName("labTryBlock");
  box->setStyleSheet(QStringLiteral("QFrame#labTryBlock { background: %1; border: 1px solid %2; border-radius: 12px; }")
                         .arg(rgba(color, 0.07), rgba(color, 0.4)));
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(14, 12, 14, 12);
  auto *head = new QHBoxLayout;
  head->addWidget(iconLabel("science", 20, color, box));
  auto *title = new QLabel(qs(t.labTry()), box);
  title->setStyleSheet(QStringLiteral("font-weight: 700; background: transparent;"));
  head->addWidget(title, 1);
  col->addLayout(head);
  auto *about = new QLabel(qs(t.labTryAbout()), box);
  about->setWordWrap(true);
  about->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                           .arg(theme::cssColor(sc.onSurfaceVariant))
                           .arg(theme::scaled(12, theme::currentScale())));
  col->addWidget(about);
  for (const sandbox::SandboxExample &e : examples) {
    auto *row = new ClickCard(box);
    row->setObjectName("exampleButton");
    row->setStyleSheet(QStringLiteral("QFrame#exampleButton { background: %1; border: 1px solid %2; border-radius: 10px; }")
                           .arg(theme::cssColor(sc.surface), theme::cssColor(sc.outlineVariant)));
    auto *rl = new QHBoxLayout(row);
    const ui::sb::StandLook look = ui::sb::standLook(e.stand, sc.brightness);
    auto *badge = new QLabel(row);
    badge->setObjectName("exampleStandIcon");
    badge->setFixedSize(34, 34);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(ui::sb::standIconPixmap(e.stand, sc.brightness, 20, row->devicePixelRatioF()));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; border: none;").arg(rgba(look.color, 0.14)));
    rl->addWidget(badge);
    auto *texts2 = new QVBoxLayout;
    texts2->setSpacing(1);
    auto *name = new QLabel(qs(titleOf(e)), row);
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("font-weight: 600; background: transparent; border: none;"));
    texts2->addWidget(name);
    auto *stand = new QLabel(qs(SandboxL10n(texts()).standName(e.stand)), row);
    stand->setObjectName("exampleStandName");
    stand->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent; border: none;")
                             .arg(theme::cssColor(sc.onSurfaceVariant))
                             .arg(theme::scaled(11.5, theme::currentScale())));
    texts2->addWidget(stand);
    rl->addLayout(texts2, 1);
    rl->addWidget(iconLabel("play_circle", 22, look.color, row));
    const sandbox::SandboxExample ex = e;
    QObject::connect(row, &ClickCard::clicked, row, [row, ex, from] { openLabExample(row, ex, from); });
    col->addWidget(row);
  }
  return box;
}

LabTheoryButton::LabTheoryButton(std::optional<std::string> exampleId, sandbox::Stand stand,
                                 std::optional<std::string> from, bool wide, QWidget *parent,
                                 const practicum::LinkMap *links)
    : QToolButton(parent), from_(std::move(from)) {
  setObjectName("labTheoryButton");
  ui::AppState *app = ui::App::instance();
  if (app) {
    for (const std::string &label : labTheorySections(links ? *links : practicum::labLinks(), exampleId, stand)) {
      if (labels_.size() == 4) break;
      if (app->repo().sectionByLabel(label)) labels_.push_back(label);
    }
  }
  if (labels_.empty()) {
    hide();
    return;
  }
  const LabLinksL10n t(texts());
  const content::Repository &repo = app->repo();
  auto titleOfLabel = [&repo](const std::string &label) {
    const content::Section *s = repo.sectionByLabel(label);
    return s ? s->title() : std::string();
  };
  auto shown = [](const std::string &label) { return content::shownLabels(label); };
  setCursor(Qt::PointingHandCursor);
  setIcon(glyphIcon("menu_book", 20, theme::current().scheme.onSurface));
  if (labels_.size() == 1) {
    const std::string label = labels_[0];
    if (wide) {
      setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      setText(qs(t.labTheory() + ": ") + qs(t.labSection(shown(label))).toLower());
    } else {
      setToolTip(qs(t.labTheory() + ": " + shown(label) + ". " + titleOfLabel(label)));
    }
    connect(this, &QToolButton::clicked, this, [this, label] { open(label); });
    return;
  }
  setToolTip(qs(t.labTheory()));
  if (wide) {
    std::string joined;
    for (const std::string &l : labels_) joined += (joined.empty() ? "" : ", ") + shown(l);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setText(qs(t.labTheory() + ": " + joined) + QStringLiteral(" ▾"));
  }
  auto *menu = new QMenu(this);
  for (const std::string &label : labels_) {
    QString row = qs(shown(label) + ". " + titleOfLabel(label));
    // At most two lines: long titles are cut with an ellipsis.
    row = fontMetrics().elidedText(row, Qt::ElideRight, 2 * 320);
    menu->addAction(row, this, [this, label] { open(label); });
  }
  setMenu(menu);
  setPopupMode(QToolButton::InstantPopup);
}

void LabTheoryButton::open(const std::string &label) {
  auto *nav = kit::Navigator::of(this);
  if (from_ && label == *from_) {
    if (nav && nav->canPop()) nav->pop();
    return;
  }
  ui::AppState *app = ui::App::instance();
  if (!app || !nav) return;
  const content::Section *s = app->repo().sectionByLabel(label);
  if (!s) return;
  ui::screens::ScreenArgs a;
  a.repo = &app->repo();
  a.sectionId = s->id;
  nav->push(ui::screens::make(ui::screens::ScreenId::section, a));
}

}  // namespace reading
