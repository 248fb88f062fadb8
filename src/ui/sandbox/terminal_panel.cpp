/*
 * Builds the side panels' card and the serial console that sits in one, with small functions that
 * pass the screen's commands to a board's devices. Text reaches the console from the board's
 * terminal device: refresh settles which board and live flag apply, applyLive sets the controls,
 * and showText edits the document as little as it can once the device's revision or the board has
 * changed. Typed text and rate changes leave through callbacks that may destroy the panel, so a
 * guard is checked after each. The scroll position has to be read before the text changes and the
 * jump to the end made after it.
 */
#include "ui/sandbox/terminal_panel.h"

#include <algorithm>
#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "board/board.h"
#include "board/machine.h"
#include "board/periph_can.h"
#include "board/periph_hc05.h"
#include "board/periph_terminal.h"
#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/session/session.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/theme/style.h"

namespace ui::sb {

namespace {

// The length is passed along, so a zero byte inside the text does not cut it short.
QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Values are alpha, red, green, blue, all opaque. Both backgrounds are dark, which is why one
// light text colour serves both themes.
constexpr theme::Argb kConsoleDark = 0xFF0F1114u;
constexpr theme::Argb kConsoleLight = 0xFF1E2227u;
constexpr theme::Argb kConsoleText = 0xFFB9F6CAu;
constexpr theme::Argb kConsoleMuted = 0xFF8A919Eu;

// No machine counts as not live, and the pointer is tested before its state is read. A state other
// than halted or error counts as live.
bool liveOf(const sandbox::SandboxSession &s) {
  return s.machine && s.machine->state != sandbox::VmState::halted && s.machine->state != sandbox::VmState::error;
}

}  // namespace

// ---- Panel card ----

PanelFrame::PanelFrame(const QString &title, std::string_view icon, QWidget *parent)
    : QFrame(parent), title_(title) {
  setProperty("kit", "card");
  const theme::Theme &th = theme::current();
  auto *v = new QVBoxLayout(this);
  // This one pixel inset goes with the header's corner radius of cardRadius - 1, which keeps the
  // bar's corners inside the card's own.
  v->setContentsMargins(1, 1, 1, 1);
  v->setSpacing(0);
  auto *bar = new QFrame;
  bar->setObjectName("panelHeader");
  QColor barColor = theme::qcolor(th.scheme.surfaceContainerHighest);
  barColor.setAlphaF(0.6f);
  // The selector names the object, so the tint and the rounded corners do not spread to the labels
  // and actions inside the bar.
  bar->setStyleSheet(QStringLiteral("QFrame#panelHeader { background: rgba(%1, %2, %3, %4); border: none; "
                                    "border-top-left-radius: %5px; border-top-right-radius: %5px; }")
                         .arg(barColor.red())
                         .arg(barColor.green())
                         .arg(barColor.blue())
                         .arg(barColor.alphaF())
                         .arg(theme::Theme::cardRadius - 1));
  auto *h = new QHBoxLayout(bar);
  h->setContentsMargins(10, 2, 4, 2);
  h->setSpacing(8);
  icon_ = new QLabel(kit::iconGlyph(icon));
  icon_->setStyleSheet(fontCss(kit::iconFont(18)) +
                       QStringLiteral("color: %1; background: transparent;").arg(theme::cssColor(th.scheme.onSurfaceVariant)));
  titleLabel_ = new QLabel;
  titleLabel_->setFont(theme::sansFont(13.5, theme::currentScale(), QFont::DemiBold));
  titleLabel_->setStyleSheet(fontCss(titleLabel_->font()) + QStringLiteral("background: transparent;"));
  titleLabel_->setMinimumWidth(40);
  // A long title must not widen the panel: its size hint is ignored, the layout hands it what is
  // left over, and the minimum of 40 keeps a few letters in sight.
  titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  h->addWidget(icon_);
  h->addWidget(titleLabel_, 1);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(2);
  h->addLayout(actions_);
  v->addWidget(bar);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(8, 8, 8, 8);
  body_->setSpacing(6);
  v->addLayout(body_, 1);
  elide();
}

void PanelFrame::setTitle(const QString &title) {
  if (title == title_) return;
  title_ = title;
  elide();
}

void PanelFrame::addAction(QWidget *action) { actions_->addWidget(action); }

void PanelFrame::resizeEvent(QResizeEvent *e) {
  QFrame::resizeEvent(e);
  elide();
}

// Cuts from the stored full title, not from the label's present text, so a panel that grows wider
// gets its hidden words back. The tooltip carries the whole title, and a label without width takes
// it uncut.
void PanelFrame::elide() {
  const int w = titleLabel_->width();
  titleLabel_->setToolTip(title_);
  titleLabel_->setText(w > 0 ? titleLabel_->fontMetrics().elidedText(title_, Qt::ElideRight, w) : title_);
}

// ---- Sticking to the end ----

bool StickToBottom::nearEnd() const {
  // With no area attached, or one already destroyed, the reader counts as away from the end.
  if (!scroll_) return false;
  const QScrollBar *bar = scroll_->verticalScrollBar();
  // With a maximum of 500, a value of 421 is near (79 left) and 420 is not (80 left). Content that
  // fits without scrolling has 0 for both and counts as near.
  return bar->maximum() - bar->value() < kNear;
}

void StickToBottom::stick() {
  if (!scroll_) return;
  // The guarded pointer is copied into the function, so the delayed call can tell that the area
  // has gone.
  auto toEnd = [area = scroll_] {
    if (!area) return;
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
  };
  toEnd();
  // The range may still grow once pending layout is done, so the jump is repeated from the event
  // loop. Naming the area as context drops the call if the area dies first.
  QTimer::singleShot(0, scroll_, toEnd);
}

// ---- The screen's side ----

StandPanel standPanel(sandbox::Stand stand) {
  using sandbox::Stand;
  // A stand not named here gets no side panel, so a new stand that needs one has to be added to a
  // case.
  switch (stand) {
    case Stand::uart: case Stand::scope: case Stand::trAmp: case Stand::i2c: case Stand::adc:
    case Stand::sonar: case Stand::keypad: case Stand::dht22: case Stand::mpu6050: case Stand::hx711:
    case Stand::irNec:
      return StandPanel::terminal;
    case Stand::bt: return StandPanel::phone;
    case Stand::can: return StandPanel::can;
    default: return StandPanel::none;
  }
}

// The length goes with the bytes, so zero bytes are sent like others. The machine is poked after
// the bytes are handed over, and also when the board has no terminal.
void terminalSend(sandbox::Board &board, sandbox::Machine *machine, const std::vector<uint8_t> &bytes) {
  if (sandbox::TerminalDevice *term = sandbox::terminalOf(board))
    term->send(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
  if (machine) machine->poke();
}

// Changes the terminal's side of the line alone; unlike sending, it does not poke the machine.
void terminalBaud(sandbox::Board &board, int baud) {
  if (sandbox::TerminalDevice *term = sandbox::terminalOf(board)) term->baud = baud;
}

void phoneConnect(sandbox::Board &board, sandbox::Machine *machine, bool connected) {
  if (sandbox::Hc05Device *bt = sandbox::hc05Of(board)) bt->setConnected(connected);
  if (machine) machine->poke();
}

void phoneSend(sandbox::Board &board, sandbox::Machine *machine, const std::string &text) {
  if (sandbox::Hc05Device *bt = sandbox::hc05Of(board)) bt->phoneSend(text);
  if (machine) machine->poke();
}

void canClear(sandbox::Board &board) {
  // The cast relies on the board keeping a CanPeriph under this id. A null result stays null
  // through the cast and is skipped.
  if (auto *can = static_cast<sandbox::CanPeriph *>(board.periph(sandbox::Periph::can))) can->log.clear();
}

QString fontCss(const QFont &font) {
  // A font sized in points reports no pixel size, so points are converted at 96 per inch: 9 pt
  // gives 9 * 96 / 72 = 12 px. The closing space lets callers append further declarations.
  return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3; ")
      .arg(font.family())
      .arg(font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 96 / 72))
      .arg(font.weight());
}

QToolButton *filledIconButton(std::string_view icon, const QString &tooltip, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName("filledIcon");
  b->setFont(kit::iconFont(20));
  b->setText(kit::iconGlyph(icon));
  b->setToolTip(tooltip);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(40, 40);
  const theme::ColorScheme &c = theme::current().scheme;
  // The markers are filled by number, not by their place in the text: %5 stands before %3 but
  // takes the last argument, the icon family.
  b->setStyleSheet(QStringLiteral("QToolButton#filledIcon { background: %1; color: %2; border: none; border-radius: 20px; "
                                  "font-family: \"%5\"; }"
                                  "QToolButton#filledIcon:disabled { background: %3; color: %4; }")
                       .arg(theme::cssColor(c.primary), theme::cssColor(c.onPrimary),
                            theme::cssColor(c.surfaceContainerHighest), theme::cssColor(c.outline), kit::iconFamily()));
  return b;
}

// ---- Terminal ----

TerminalPanel::TerminalPanel(sandbox::SandboxSession &session, Lang lang, QWidget *parent)
    : TerminalPanel(
          *session.board, L10n(lang), liveOf(session),
          [&session](const std::vector<uint8_t> &bytes) {
            // Board and machine are looked up at the time of the call, so a session that has
            // replaced them is still served. The session is held by reference and must outlive the
            // panel.
            terminalSend(*session.board, session.machine.get(), bytes);
          },
          [&session](int baud) { terminalBaud(*session.board, baud); }, parent) {
  // Set after the delegated constructor has run, so the first refresh in there works from the
  // board and flag passed as arguments.
  session_ = &session;
}

TerminalPanel::TerminalPanel(sandbox::Board &board, const L10n &l10n, bool running, SendFn onSend, BaudFn onBaud,
                             QWidget *parent)
    : PanelFrame(QString(), "terminal", parent),
      board_(&board),
      lang_(l10n.lang),
      running_(running),
      onSend_(std::move(onSend)),
      onBaud_(std::move(onBaud)) {
  SandboxL10n t(lang_);
  setTitle(q(t.sbTerminal() + " · USART1"));
  const double scale = theme::currentScale();

  baud_ = new QComboBox;
  baud_->setFont(theme::monoFont(12, scale));
  baud_->setStyleSheet(fontCss(baud_->font()));
  baud_->setToolTip(q(t.sbBaudHint()));
  // The rate is stored as item data too: the handler reads it back as a number, and applyLive
  // finds the row by it.
  for (int b : kBauds) baud_->addItem(QString::number(b), b);
  addAction(baud_);
  clear_ = new kit::IconButton("delete_sweep", q(t.sbClearShort()));
  addAction(clear_);

  console_ = new QTextEdit;
  console_->setReadOnly(true);
  console_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  console_->setFont(theme::monoFont(12.5, scale));
  console_->setLineWrapMode(QTextEdit::WidgetWidth);
  console_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  console_->setMinimumHeight(90);
  console_->setObjectName("termConsole");
  // Read only: what arrives is added without an undo history growing with it.
  console_->setUndoRedoEnabled(false);
  body()->addWidget(console_, 1);
  stick_.attach(console_);

  auto *row = new QHBoxLayout;
  row->setSpacing(6);
  input_ = new QLineEdit;
  input_->setFont(theme::monoFont(12.5, scale));
  input_->setStyleSheet(fontCss(input_->font()));
  crlfChip_ = new kit::Chip(q(t.sbCrLf()), kit::Chip::Kind::choice);
  crlfChip_->setChecked(crlf_);
  sendBtn_ = filledIconButton("send", q(t.sbSend()));
  row->addWidget(input_, 1);
  row->addWidget(crlfChip_);
  row->addWidget(sendBtn_);
  body()->addLayout(row);

  connect(input_, &QLineEdit::returnPressed, this, [this] { send(); });
  connect(sendBtn_, &QToolButton::clicked, this, [this] { send(); });
  connect(crlfChip_, &QPushButton::clicked, this, [this] {
    crlf_ = !crlf_;
    // crlf_ decides, and the chip is set from it, so the two agree whatever the click did to the
    // chip's own checked state.
    crlfChip_->setChecked(crlf_);
  });
  // This signal comes from the user's choice alone; applyLive's setCurrentIndex does not raise it,
  // so showing a rate never sends it back to the device.
  connect(baud_, &QComboBox::activated, this, [this](int index) {
    QPointer<TerminalPanel> self(this);
    // A copy of the callback is called, because destroying the panel during the call would destroy
    // the member while it runs.
    if (auto fn = onBaud_) fn(baud_->itemData(index).toInt());
    if (self) refresh();
  });
  connect(clear_, &QToolButton::clicked, this, [this] {
    if (sandbox::TerminalDevice *term = sandbox::terminalOf(*board_)) {
      term->received.clear();
      // Without a new revision showText would take the console as up to date and leave the old
      // text standing.
      ++term->rev;
    }
    refresh();
  });
  refresh();
}

void TerminalPanel::refresh(sandbox::Board &board, bool running) {
  board_ = &board;
  running_ = running;
  // If the session stayed set, the refresh below would overwrite the board and flag just stored.
  session_ = nullptr;  // the caller drives the panel from now on
  refresh();
}

void TerminalPanel::refresh() {
  if (session_) {
    // Read again on each refresh, because a stand change replaces the session's board and the old
    // pointer must not be used.
    board_ = session_->board.get();
    running_ = liveOf(*session_);
  }
  applyLive();
  showText();
}

void TerminalPanel::applyLive() {
  SandboxL10n t(lang_);
  input_->setEnabled(running_);
  sendBtn_->setEnabled(running_);
  input_->setPlaceholderText(q(running_ ? t.sbTypeHere() : t.sbNotRunning()));
  if (const sandbox::TerminalDevice *term = sandbox::terminalOf(*board_)) {
    const int i = baud_->findData(static_cast<int>(term->baud));
    // A rate outside the list (set by someone else) shows as no choice rather than a wrong one.
    if (baud_->currentIndex() != i) baud_->setCurrentIndex(i);
  }
}

void TerminalPanel::showText() {
  const sandbox::TerminalDevice *term = sandbox::terminalOf(*board_);
  if (!term) return;
  // The board is compared as well as the revision, since another board's terminal can stand at the
  // same revision number.
  if (term->rev == seen_ && seenBoard_ == board_) return;
  const bool first = seen_ < 0 || seenBoard_ != board_;
  seen_ = term->rev;
  seenBoard_ = board_;
  // Whether the reader was at the end of what was there before this text arrived.
  const bool follow = first || stick_.nearEnd();
  // Rewriting the document can move the scroll bar, so its value is kept here and put back below;
  // a reader who had scrolled up stays at that position.
  const int keep = console_->verticalScrollBar()->value();
  const std::string text = term->text();
  placeholder_ = text.empty();
  const theme::Argb bg = theme::current().dark() ? kConsoleDark : kConsoleLight;
  // The console keeps the text's colour; the grey placeholder carries its own. A new sheet
  // would polish the console and its scroll bars again when the first byte arrives.
  const QString css = QStringLiteral("QTextEdit#termConsole { %3background: %1; color: %2; border: none; "
                                     "border-radius: 8px; padding: 4px; }")
                          .arg(theme::cssColor(bg), theme::cssColor(kConsoleText), fontCss(console_->font()));
  if (console_->styleSheet() != css) console_->setStyleSheet(css);
  const QString shown = placeholder_ ? q(SandboxL10n(lang_).sbTermEmpty()) : q(text);
  // Text that only grew is added at the end: laying out the whole console again for each
  // frame's few characters would cost more than the rest of the frame.
  const bool mirrored = !placeholder_ && shownText_ && !shownText_->isEmpty() &&
                        console_->document()->characterCount() == shownText_->size() + 1;
  // The terminal drops its oldest bytes a block at a time: what was shown less its head is
  // where the new text starts, and only the head goes.
  qsizetype head = -1;
  // The append path needs the document to match shownText_. The document counts one character more
  // for its closing paragraph mark, so 5 shown characters must give 6; a mismatch leads to the
  // full rewrite.
  if (mirrored) {
    const QString &old = *shownText_;
    if (shown.startsWith(old)) {
      head = 0;
    } else {
      // Looks for the new text's first 64 characters inside the old text, from 1 on because 0 was
      // ruled out above. A hit counts when the whole rest of the old text opens the new one. With
      // 5000 old characters, 1000 dropped and 20 added, the hit is at 1000.
      const QStringView start = QStringView(shown).left(std::min<qsizetype>(shown.size(), 64));
      for (qsizetype k = old.indexOf(start, 1); k > 0 && head < 0; k = old.indexOf(start, k + 1))
        if (shown.startsWith(QStringView(old).mid(k))) head = k;
    }
  }
  if (placeholder_) {
    console_->clear();
    QTextCharFormat grey;
    grey.setForeground(QColor::fromRgba(kConsoleMuted));
    QTextCursor(console_->document()).insertText(shown, grey);
    // What comes next is set in the console's own colour.
    console_->setCurrentCharFormat(QTextCharFormat());
  } else if (head >= 0) {
    if (head > 0) {
      QTextCursor front(console_->document());
      front.setPosition(int(head), QTextCursor::KeepAnchor);
      front.removeSelectedText();
    }
    // A cursor of its own does the edit, so the reader's selection is not typed over.
    QTextCursor end(console_->document());
    end.movePosition(QTextCursor::End);
    // In the example above, 5000 - 1000 = 4000 characters are still shown, so the 20 from position
    // 4000 on are added.
    end.insertText(shown.mid(shownText_->size() - head));
  } else {
    console_->setPlainText(shown);
  }
  // With the placeholder up there is nothing to append to, so the first real text goes through
  // setPlainText and replaces the grey line.
  shownText_ = placeholder_ ? std::nullopt : std::optional<QString>(shown);
  console_->verticalScrollBar()->setValue(keep);
  if (follow) stick_.stick();
}

void TerminalPanel::send() {
  if (!running_) return;
  QByteArray utf8 = input_->text().toUtf8();
  // An empty line with the chip on still sends these two bytes, like pressing Enter in a terminal.
  if (crlf_) utf8.append("\r\n");
  std::vector<uint8_t> bytes(utf8.begin(), utf8.end());
  QPointer<TerminalPanel> self(this);
  if (auto fn = onSend_) fn(bytes);
  if (!self) return;  // the screen rebuilt without this panel
  input_->clear();
  refresh();
}

}  // namespace ui::sb
