/*
 * Shows the simulated board as a widget and turns left-button presses on the drawn button, or the
 * Space key on the leds stand, into press and release calls to `onButton_`. Board, duty and
 * language come either from the constructor's arguments or live from a session, and the accessors
 * hide which. `syncStand` adapts the label, focus, hover and child view to the current stand;
 * `paintEvent` notices when the board, stand or language has changed and queues that call. On the
 * trSwitch stand, a child view built by the registered factory takes the picture's place.
 */
#include "ui/sandbox/board_view.h"

#include <QKeyEvent>

#include <QMouseEvent>
#include <QPainter>

#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/session/session.h"
#include "ui/theme/style.h"

namespace ui::sb {

using sandbox::Stand;

namespace {

// A function-local static is built on first use, so a factory can be registered even during static
// initialisation.
TrSwitchViewFactory &trSwitchFactory() {
  static TrSwitchViewFactory f;
  return f;
}

}  // namespace

void setTrSwitchViewFactory(TrSwitchViewFactory factory) { trSwitchFactory() = std::move(factory); }

// On the scope stand entries above 47 become -1 instead of being erased, so each probe keeps its
// position: {3, 50} gives {3, -1}.
std::vector<int> boardViewProbes(Stand stand, const std::vector<int> &probes) {
  if (stand == Stand::trSwitch) return probes;
  if (stand != Stand::scope) return {};
  std::vector<int> out = probes;
  for (int &e : out)
    if (e > 47) e = -1;
  return out;
}

// Only the addresses of `board` and `duty` are kept, so both must outlive the widget.
SandboxBoardView::SandboxBoardView(sandbox::Board &board, const Duty &duty, Lang lang, OnButton onButton,
                                   std::vector<int> probes, QWidget *parent)
    : QWidget(parent), board_(&board), duty_(&duty), lang_(lang), onButton_(std::move(onButton)),
      probes_(std::move(probes)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setMinimumSize(240, 180);
  setMouseTracking(true);
  syncStand();
}

// `board_` and `duty_` are not set here; the accessors must test `session_` first. The session
// must outlive the widget.
SandboxBoardView::SandboxBoardView(sandbox::SandboxSession &session, QWidget *parent)
    : QWidget(parent), session_(&session) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setMinimumSize(240, 180);
  setMouseTracking(true);
  onButton_ = [this](bool pressed) {
    session_->setButton(pressed);
    emit buttonChanged();
  };
  syncStand();
}

// Looked up on every call, so a board replaced inside the session is seen at the next paint.
sandbox::Board &SandboxBoardView::board() const { return session_ ? *session_->board : *board_; }
const Duty &SandboxBoardView::duty() const { return session_ ? session_->duty : *duty_; }
Lang SandboxBoardView::lang() const {
  if (session_) return session_->ru ? Lang::ru : Lang::en;
  return lang_;
}

void SandboxBoardView::setProbes(std::vector<int> probes) {
  probes_ = std::move(probes);
  // The child view received its probes when it was made, so it is dropped here and `syncStand`
  // builds a new one.
  if (trSwitch_) {
    delete trSwitch_;
    trSwitch_ = nullptr;
    trSwitchBoard_ = nullptr;
  }
  syncStand();
  update();
}

void SandboxBoardView::setLang(Lang lang) {
  lang_ = lang;
  syncStand();
  update();
}

// Follows the board's stand: the accessible label, the hover that only the leds stand
// has, and the switch-stand view in the picture's place.
void SandboxBoardView::syncStand() {
  sandbox::Board &b = board();
  syncedBoard_ = &b;
  syncedStand_ = b.stand;
  syncedLang_ = lang();
  const SandboxL10n t(lang());
  const QString name = QString::fromStdString(b.stand == Stand::leds ? t.sbBoardSemantics() : t.standHint(b.stand));
  if (accessibleName() != name) setAccessibleName(name);
  // Hover otherwise changes only with mouse events, so a stand switched under a resting pointer
  // would keep the hand cursor.
  if (b.stand != Stand::leds && state_.hover) setHover(false);
  setFocusPolicy(b.stand == Stand::leds ? Qt::TabFocus : Qt::NoFocus);

  const bool wantSwitch = b.stand == Stand::trSwitch && trSwitchFactory();
  // The child is bound to one board, so a different board address calls for a new view.
  if (trSwitch_ && (!wantSwitch || trSwitchBoard_ != &b)) {
    delete trSwitch_;
    trSwitch_ = nullptr;
    trSwitchBoard_ = nullptr;
  }
  if (wantSwitch && !trSwitch_) {
    trSwitch_ = trSwitchFactory()(b, lang(), probes_, this);
    trSwitchBoard_ = &b;
    // The factory may return null; the painter then draws this stand as well.
    if (trSwitch_) {
      trSwitch_->setGeometry(rect());
      trSwitch_->show();
    }
  }
}

void SandboxBoardView::paintEvent(QPaintEvent *) {
  // Children are not made inside a paint: a changed board is taken up just after it.
  if ((&board() != syncedBoard_ || board().stand != syncedStand_ || lang() != syncedLang_) && !syncQueued_) {
    // Keeps repeated paints from queueing more than one sync before the event loop runs it.
    syncQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          syncQueued_ = false;
          syncStand();
          update();
        },
        Qt::QueuedConnection);
  }
  if (trSwitch_) return;
  QPainter p(this);
  const double k = scale();
  const double w = kFrameW * std::min(k, height() / kFrameH);
  p.translate((width() - w) / 2, 0);
  const theme::Theme &th = theme::current();
  BoardPainter(board(), duty(), lang(), th.scheme, th.dark(), state_.hover, probes_).paint(p, QSizeF(w, w * 0.75));
}

// The picture keeps its 4:3 shape: a layout that gives less height than 0.75 × width
// gets a narrower picture centred across.
bool SandboxBoardView::inButton(QPointF pos) const {
  if (board().stand != Stand::leds) return false;
  const double k = std::min(scale(), height() / kFrameH);
  // A widget without height would otherwise cause a division by zero below.
  if (k <= 0) return false;
  const double w = kFrameW * k;
  const QPointF at((pos.x() - (width() - w) / 2) / k, pos.y() / k);
  return boardButtonRect().contains(at);
}

void SandboxBoardView::setHover(bool hover) {
  if (state_.hover == hover) return;
  state_.hover = hover;
  if (hover) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
  update();
}

void SandboxBoardView::pressButton(bool pressed) {
  if (onButton_) onButton_(pressed);
  update();
}

void SandboxBoardView::mouseMoveEvent(QMouseEvent *e) {
  // Hover is left as it is while a mouse button is held.
  if (e->buttons() == Qt::NoButton) setHover(inButton(e->position()));
  QWidget::mouseMoveEvent(e);
}

void SandboxBoardView::mousePressEvent(QMouseEvent *e) {
  // `state_.pressed` is shared with the Space key, so a second input during a press sends no
  // second press.
  if (e->button() == Qt::LeftButton && !state_.pressed && inButton(e->position())) {
    state_.pressed = true;
    pressButton(true);
  }
  QWidget::mousePressEvent(e);
}

void SandboxBoardView::mouseReleaseEvent(QMouseEvent *e) {
  // The position is not tested: a press that began on the button ends even when the pointer has
  // moved off it.
  if (e->button() == Qt::LeftButton && state_.pressed) {
    state_.pressed = false;
    pressButton(false);
  }
  QWidget::mouseReleaseEvent(e);
}

void SandboxBoardView::leaveEvent(QEvent *e) {
  setHover(false);
  QWidget::leaveEvent(e);
}

void SandboxBoardView::resizeEvent(QResizeEvent *e) {
  if (trSwitch_) trSwitch_->setGeometry(rect());
  QWidget::resizeEvent(e);
}

void SandboxBoardView::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier && board().stand == Stand::leds) {
    // Auto-repeat events are swallowed, so holding Space counts as one press.
    if (!e->isAutoRepeat() && !state_.pressed) {
      state_.pressed = true;
      pressButton(true);
    }
    return;
  }
  QWidget::keyPressEvent(e);
}

void SandboxBoardView::keyReleaseEvent(QKeyEvent *e) {
  // Modifiers are ignored here, unlike on the press, so Space still releases if Shift went down
  // meanwhile.
  if (e->key() == Qt::Key_Space && board().stand == Stand::leds) {
    if (!e->isAutoRepeat() && state_.pressed) {
      state_.pressed = false;
      pressButton(false);
    }
    return;
  }
  QWidget::keyReleaseEvent(e);
}

bool SandboxBoardView::event(QEvent *e) {
  // A press that never sees its release (the window hidden or deactivated, the grab
  // lost) still lets the button go.
  switch (e->type()) {
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse:
    case QEvent::FocusOut:
      if (state_.pressed) {
        // Cleared before the call, so several of these events in a row send a single release.
        state_.pressed = false;
        pressButton(false);
      }
      break;
    default: break;
  }
  return QWidget::event(e);
}

}  // namespace ui::sb
