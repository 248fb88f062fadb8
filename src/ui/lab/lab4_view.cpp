/*
 * Shows the picture of the board's present stand in a widget and turns presses on the infrared
 * remote into model actions. Painting goes through paintLab4Picture, which picks a built-in
 * painter or one that another module has registered in a shared table. The board is fetched
 * through a function at each use, so nothing here may keep a reference to it between events. A
 * press starts a timer; either the timer fires and calls the hold hook, or the release comes first
 * and calls the tap hook.
 */
#include "ui/lab/lab4_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <map>

#include "board/board.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/texts/lab4_texts.h"
#include "ui/lab/lab4_pictures.h"
#include "ui/theme/style.h"

namespace sandbox_lab4 {

namespace {

// Built on first use, because other source files register their pictures while their own static
// objects are being initialised, and the order of that between files is not defined.
std::map<sandbox::Stand, Lab4View::Picture> &pictures() {
  static std::map<sandbox::Stand, Lab4View::Picture> m;
  return m;
}

Lab4View::IrHooks &irHooks() {
  static Lab4View::IrHooks h;
  return h;
}

}  // namespace

// Registering a stand again replaces its earlier picture.
void Lab4View::registerPicture(sandbox::Stand stand, Picture picture) { pictures()[stand] = std::move(picture); }
void Lab4View::setIrHooks(IrHooks hooks) { irHooks() = std::move(hooks); }

void paintLab4Picture(QPainter &p, QSizeF size, sandbox::Board &board, const L10n &l10n,
                      const theme::ColorScheme &scheme, bool dark) {
  using sandbox::Stand;
  // The three built-in stands are settled first, so a registered picture for one of them would not
  // be used.
  switch (board.stand) {
    case Stand::encStep: EncStepPainter(board, l10n, scheme, dark).paint(p, size); return;
    case Stand::pid: PidPainter(board, l10n, scheme, dark).paint(p, size); return;
    case Stand::modbus: BusPainter(board, l10n, scheme, dark).paint(p, size); return;
    default: break;
  }
  // Uses find, since operator[] would add an empty entry for an unknown stand. An entry without a
  // paint function falls through to the fallback.
  if (auto it = pictures().find(board.stand); it != pictures().end() && it->second.paint) {
    it->second.paint(p, size, board, l10n, scheme, dark);
    return;
  }
  // Any other stand gets the bus picture.
  BusPainter(board, l10n, scheme, dark).paint(p, size);
}

// The lambda holds a reference, so this board must outlive the widget.
Lab4View::Lab4View(sandbox::Board &board, const L10n &l10n, QWidget *parent)
    : Lab4View([&board]() -> sandbox::Board & { return board; }, l10n, parent) {}

Lab4View::Lab4View(BoardFn board, const L10n &l10n, QWidget *parent)
    : QWidget(parent), board_(std::move(board)), l10n_(l10n) {
  setObjectName("lab4View");
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  // Setting held_ before the hook runs makes the following release skip its tap, so one long press
  // does not act twice.
  connect(&longPress_, &QTimer::timeout, this, [this] {
    if (!pressedKey_ || !irHooks().hold) return;
    held_ = true;
    irHooks().hold(this->board(), *pressedKey_);
  });
  refresh();
}

double Lab4View::factor() const { return heightFactor(board().stand); }

int Lab4View::heightForWidth(int w) const { return int(std::lround(w * factor())); }

std::string Lab4View::description() const {
  const SandboxLab4L10n t(l10n_);
  switch (board().stand) {
    case sandbox::Stand::encStep: return t.esHint();
    case sandbox::Stand::pid: return t.pdHint();
    case sandbox::Stand::modbus: return t.mbHint();
    default: break;
  }
  if (auto it = pictures().find(board().stand); it != pictures().end() && it->second.description)
    return it->second.description(l10n_);
  return t.mbHint();
}

bool Lab4View::onRemote() const { return board().stand == sandbox::Stand::irNec && irHooks().keyAt; }

void Lab4View::refresh() {
  const QString d = QString::fromStdString(description());
  // Skips the accessibility change event when the text is the same, as refresh() may run often.
  if (accessibleName() != d) setAccessibleName(d);
  setCursor(onRemote() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void Lab4View::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const auto &th = theme::current();
  // The height comes from the width rather than from height(), so a layout that stretches the
  // widget does not distort the picture.
  paintLab4Picture(p, QSizeF(width(), heightForWidth(width())), board(), l10n_, th.scheme, th.dark());
}

void Lab4View::mousePressEvent(QMouseEvent *e) {
  // Cleared before the stand is checked, so a gesture cut short earlier cannot affect this one.
  pressedKey_.reset();
  held_ = false;
  if (!onRemote()) return QWidget::mousePressEvent(e);
  pressedKey_ = irHooks().keyAt(e->position(), width());
  if (pressedKey_) longPress_.start();
}

void Lab4View::mouseReleaseEvent(QMouseEvent *e) {
  // Stopped first, so that a hold cannot fire after the button is up.
  longPress_.stop();
  if (!onRemote()) return QWidget::mouseReleaseEvent(e);
  const std::optional<int> key = irHooks().keyAt(e->position(), width());
  // The press reaches the model at once; the picture shows it at its next repaint.
  if (!held_ && key && irHooks().tap) irHooks().tap(board(), *key);
  pressedKey_.reset();
  held_ = false;
}

}  // namespace sandbox_lab4
