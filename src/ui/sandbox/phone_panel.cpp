/*
 * Shows the chat with the HC-05 module and hands the user's connects and messages to the owner
 * through two callbacks. The device on the board stays the source of truth: after a callback,
 * refresh() reads it again and showChat() brings the bubbles in line with it. showChat() works by
 * difference, comparing the device's rev and then the records in shown_ with the chat, so
 * unchanged bubbles keep their widgets. A callback may destroy the panel, so a QPointer is checked
 * before any member is used again.
 */
#include "ui/sandbox/phone_panel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

#include "board/board.h"
#include "board/periph_hc05.h"
#include "sandbox/texts/sandbox_texts.h"
#include "ui/kit/controls.h"
#include "ui/theme/style.h"

namespace ui::sb {

namespace {

// Passes the length along, so a zero byte inside the text does not cut it short.
QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A null device falls back to the plain module name, so the title also works on a board without
// one.
QString titleOf(const SandboxL10n &t, const sandbox::Hc05Device *bt) {
  std::string name = bt ? bt->name : std::string("HC-05");
  const bool connected = bt && bt->connected;
  return q(t.sbPhone() + " · " + (connected ? t.sbConnectedTo(name) : name));
}

}  // namespace

// The row is created without a parent; the layout that showChat() inserts it into gives it one,
// and with it an owner.
QWidget *PhonePanel::bubble(const QString &text, bool fromPhone, bool pending) {
  const theme::ColorScheme &c = theme::current().scheme;
  auto *row = new QWidget;
  row->setProperty("fromPhone", fromPhone);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  auto *label = new QLabel(pending ? text + QStringLiteral(" …") : text);
  label->setObjectName("bubble");
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setMaximumWidth(kBubbleMaxWidth);
  // Message text is arbitrary, so anything in it that looks like markup is shown as typed instead
  // of being rendered.
  label->setTextFormat(Qt::PlainText);
  // The corner on the sender's side is the sharp one, as in a messenger.
  label->setStyleSheet(QStringLiteral("QLabel#bubble { background: %1; color: %2; padding: 6px 10px; "
                                      "border-top-left-radius: 12px; border-top-right-radius: 12px; "
                                      "border-bottom-left-radius: %3px; border-bottom-right-radius: %4px; }")
                           .arg(theme::cssColor(fromPhone ? c.primary : c.surfaceContainerHighest),
                                theme::cssColor(fromPhone ? c.onPrimary : c.onSurface))
                           .arg(fromPhone ? 12 : 3)
                           .arg(fromPhone ? 3 : 12));
  // The stretch takes the free width: ahead of the label it pushes the bubble to the right, after
  // it to the left.
  if (fromPhone) h->addStretch(1);
  h->addWidget(label);
  if (!fromPhone) h->addStretch(1);
  return row;
}

PhonePanel::PhonePanel(sandbox::Board &board, const L10n &l10n, bool running, ConnectFn onConnect, SendFn onSend,
                       QWidget *parent)
    : PanelFrame(QString(), "smartphone", parent),
      board_(&board),
      lang_(l10n.lang),
      running_(running),
      onConnect_(std::move(onConnect)),
      onSend_(std::move(onSend)) {
  SandboxL10n t(lang_);
  const double scale = theme::currentScale();
  const theme::ColorScheme &c = theme::current().scheme;
  const QString muted = QStringLiteral("color: %1;").arg(theme::cssColor(c.onSurfaceVariant));

  switch_ = new kit::Switch;
  switch_->setCheckable(true);
  addAction(switch_);

  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setMinimumHeight(120);
  listBody_ = new QWidget;
  auto *list = new QVBoxLayout(listBody_);
  list->setContentsMargins(0, 0, 4, 0);
  list->setSpacing(6);
  atHead_ = new QLabel(q(t.sbAtLog()));
  atHead_->setStyleSheet(fontCss(theme::sansFont(12, scale, QFont::DemiBold)) + muted);
  atLog_ = new QLabel;
  atLog_->setStyleSheet(fontCss(theme::monoFont(11.5, scale)) + muted);
  atLog_->setWordWrap(true);
  atLog_->setTextFormat(Qt::PlainText);
  atLog_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The order matters: heading at index 0, log at 1, bubbles from 2 on, and the stretch last to
  // hold a short chat at the top. showChat() counts its insert positions from that 2.
  list->addWidget(atHead_);
  list->addWidget(atLog_);
  list->addStretch(1);
  scroll_->setWidget(listBody_);
  stick_.attach(scroll_);
  body()->addWidget(scroll_, 1);

  placeholder_ = new QLabel;
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setWordWrap(true);
  placeholder_->setStyleSheet(muted);
  placeholder_->setMinimumHeight(120);
  body()->addWidget(placeholder_, 1);

  auto *row = new QHBoxLayout;
  row->setSpacing(6);
  onChip_ = new kit::Chip(QStringLiteral("ON"), kit::Chip::Kind::action);
  offChip_ = new kit::Chip(QStringLiteral("OFF"), kit::Chip::Kind::action);
  input_ = new QLineEdit;
  input_->setPlaceholderText(q(t.sbMessage()));
  sendBtn_ = filledIconButton("send", q(t.sbSend()));
  row->addWidget(onChip_);
  row->addWidget(offChip_);
  row->addWidget(input_, 1);
  row->addWidget(sendBtn_);
  body()->addLayout(row);

  auto *foot = new QLabel(q(t.sbBtModel()));
  foot->setWordWrap(true);
  foot->setStyleSheet(fontCss(theme::sansFont(11, scale)) + muted);
  body()->addWidget(foot);

  // clicked fires on a user's click but not on setChecked(), so refresh() can sync the switch
  // without calling onConnect_ again. That refresh also puts the switch back if the device did not
  // follow the click.
  connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
    QPointer<PhonePanel> self(this);
    // Runs a copy, because destroying the panel inside the call would otherwise destroy the
    // function while it executes.
    if (auto fn = onConnect_) fn(on);
    if (self) refresh();
  });
  connect(onChip_, &QPushButton::clicked, this, [this] { send("ON"); });
  connect(offChip_, &QPushButton::clicked, this, [this] { send("OFF"); });
  connect(input_, &QLineEdit::returnPressed, this, [this] { send(input_->text().toStdString()); });
  connect(sendBtn_, &QToolButton::clicked, this, [this] { send(input_->text().toStdString()); });
  refresh();
}

void PhonePanel::refresh(sandbox::Board &board, bool running) {
  // The pointer is replaced before anything reads the device. The previous board survives only in
  // seenBoard_, which is compared but not dereferenced.
  board_ = &board;
  running_ = running;
  refresh();
}

bool PhonePanel::canSend() const {
  const sandbox::Hc05Device *bt = sandbox::hc05Of(*board_);
  return running_ && bt && bt->connected;
}

void PhonePanel::refresh() {
  SandboxL10n t(lang_);
  const sandbox::Hc05Device *bt = sandbox::hc05Of(*board_);
  setTitle(titleOf(t, bt));
  const bool connected = bt && bt->connected;
  if (switch_->isChecked() != connected) switch_->setChecked(connected);
  // Connecting needs just a running machine and a module, while the chips, input and send button
  // also need a connected phone.
  switch_->setEnabled(running_ && bt);
  const bool can = canSend();
  for (QWidget *w : std::initializer_list<QWidget *>{onChip_, offChip_, input_, sendBtn_}) w->setEnabled(can);
  showChat();
}

void PhonePanel::showChat() {
  const sandbox::Hc05Device *bt = sandbox::hc05Of(*board_);
  if (!bt) return;
  // Everything below is skipped while rev stands still, so a change to the chat, pending text, AT
  // log or connection appears only once rev has moved or the board was swapped.
  if (bt->rev == seen_ && seenBoard_ == board_) return;
  const bool first = seen_ < 0 || seenBoard_ != board_;
  seen_ = bt->rev;
  seenBoard_ = board_;
  // Must be read before bubbles are added or removed, since that moves the end of the list.
  const bool follow = first || stick_.nearEnd();
  auto *list = static_cast<QVBoxLayout *>(listBody_->layout());

  // The chat only grows at its end and loses lines at its start: find how many shown
  // bubbles fell off the front, drop them and add the new ones.
  const std::vector<sandbox::PhoneMsg> &chat = bt->chat;
  // Looks for the smallest drop at which the remaining bubbles are a prefix of the chat. With A B
  // C shown and a chat of B C D, drop 0 fails on A against B and drop 1 matches B C, so A goes and
  // D is inserted at index 4. Without a match drop reaches shown_.size() and the whole list is
  // rebuilt.
  size_t drop = 0;
  for (; drop < shown_.size(); ++drop) {
    const size_t rest = shown_.size() - drop;
    // More bubbles than messages cannot be a prefix; skipping them also keeps chat[i] in range.
    if (rest > chat.size()) continue;
    bool same = true;
    for (size_t i = 0; i < rest && same; ++i)
      same = shown_[drop + i].fromPhone == chat[i].fromPhone && shown_[drop + i].text == chat[i].text;
    if (same) break;
  }
  // Deleting a widget takes it out of the layout too, so bubble i sits at index 2 + i again before
  // the inserts.
  for (size_t i = 0; i < drop; ++i) delete shown_[i].widget;
  shown_.erase(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(drop));
  for (size_t i = shown_.size(); i < chat.size(); ++i) {
    QWidget *w = bubble(q(chat[i].text), chat[i].fromPhone);
    list->insertWidget(2 + static_cast<int>(i), w);
    shown_.push_back({chat[i].fromPhone, chat[i].text, w});
  }

  const std::string pending = bt->pending();
  // The second test keeps the rule that a pending bubble exists exactly when the pending text is
  // not empty.
  if (pending != pendingText_ || (pendingBubble_ == nullptr) != pending.empty()) {
    delete pendingBubble_;
    pendingBubble_ = nullptr;
    pendingText_ = pending;
    if (!pending.empty()) {
      pendingBubble_ = bubble(q(pending), false, true);
      list->insertWidget(2 + static_cast<int>(shown_.size()), pendingBubble_);
    }
  }

  std::string log;
  for (const std::string &line : bt->atLog) {
    if (!log.empty()) log += '\n';
    log += line;
  }
  atHead_->setVisible(!bt->atLog.empty());
  atLog_->setVisible(!bt->atLog.empty());
  if (atLog_->text() != q(log)) atLog_->setText(q(log));

  // The AT log counts as content, so it keeps the list visible even with no messages.
  const bool any = !shown_.empty() || pendingBubble_ || !bt->atLog.empty();
  SandboxL10n t(lang_);
  placeholder_->setText(q(bt->connected ? t.sbPhoneEmpty() : t.sbNotConnected()));
  placeholder_->setVisible(!any);
  scroll_->setVisible(any);
  if (follow && any) stick_.stick();
}

void PhonePanel::send(const std::string &text) {
  if (text.empty() || !canSend()) return;
  QPointer<PhonePanel> self(this);
  // As with the switch, a copy runs so that the function outlives a panel destroyed during the
  // call.
  if (auto fn = onSend_) fn(text);
  if (!self) return;  // the screen rebuilt without this panel
  input_->clear();
  refresh();
}

// isHidden() reports the explicit hide from showChat(), so the answer holds even before the window
// itself is on screen.
QLabel *PhonePanel::placeholder() const { return placeholder_->isHidden() ? nullptr : placeholder_; }

// Reads the records rather than the labels, so the " …" suffix has to match the one bubble() adds.
std::vector<std::pair<QString, bool>> PhonePanel::bubbleTexts() const {
  std::vector<std::pair<QString, bool>> out;
  for (const Shown &s : shown_) out.emplace_back(q(s.text), s.fromPhone);
  if (pendingBubble_) out.emplace_back(q(pendingText_) + QStringLiteral(" …"), false);
  return out;
}

}  // namespace ui::sb
