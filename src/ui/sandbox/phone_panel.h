#pragma once
// The phone side of the HC-05 module on USART2: the connect switch, the chat as bubbles
// and the AT commands the module answered before a phone connected.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/sandbox/terminal_panel.h"

class QScrollArea;
class QPushButton;

namespace kit {
class Switch;
}

namespace ui::sb {

class PhonePanel : public PanelFrame {
  Q_OBJECT
 public:
  static constexpr int kBubbleMaxWidth = 260;
  using ConnectFn = std::function<void(bool connected)>;
  using SendFn = std::function<void(const std::string &text)>;

  // running: a machine exists and has neither halted nor failed. The board must have the
  // module; the screen shows the panel only on the bt stand.
  PhonePanel(sandbox::Board &board, const L10n &l10n, bool running, ConnectFn onConnect, SendFn onSend,
             QWidget *parent = nullptr);

  // The screen's rebuild: the current board and live flag.
  void refresh(sandbox::Board &board, bool running);
  void refresh();
  // Sends one message and clears the input; nothing for an empty text or while sending
  // is impossible (board off or no phone connected).
  void send(const std::string &text);
  bool canSend() const;

  // One chat bubble: the phone's at the right in the primary colour, the MCU's at the left.
  static QWidget *bubble(const QString &text, bool fromPhone, bool pending = false);

  kit::Switch *connectSwitch() const { return switch_; }
  QLineEdit *input() const { return input_; }
  QToolButton *sendButton() const { return sendBtn_; }
  QPushButton *onChip() const { return onChip_; }
  QPushButton *offChip() const { return offChip_; }
  QScrollArea *list() const { return scroll_; }
  // The centred text shown instead of the list, or null while the list is shown.
  QLabel *placeholder() const;
  QLabel *atLogLabel() const { return atLog_; }
  // Texts and senders of the bubbles shown, the pending one last (its text ends in " …").
  std::vector<std::pair<QString, bool>> bubbleTexts() const;

 private:
  void showChat();
  sandbox::Board *board_;
  Lang lang_;
  bool running_;
  ConnectFn onConnect_;
  SendFn onSend_;
  int64_t seen_ = -1;
  const sandbox::Board *seenBoard_ = nullptr;
  StickToBottom stick_;
  kit::Switch *switch_;
  QScrollArea *scroll_;
  QWidget *listBody_;
  QLabel *atHead_;
  QLabel *atLog_;
  QLabel *placeholder_;
  QLineEdit *input_;
  QPushButton *onChip_;
  QPushButton *offChip_;
  QToolButton *sendBtn_;
  // What the bubble widgets show, to add and drop only what changed.
  struct Shown {
    bool fromPhone;
    std::string text;
    QWidget *widget;
  };
  std::vector<Shown> shown_;
  QWidget *pendingBubble_ = nullptr;
  std::string pendingText_;
};

}  // namespace ui::sb
