#pragma once
// The side panels' card and the PC terminal on USART1: what the MCU sent, and a line to
// send back at the terminal's own baud rate.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "board/stand.h"
#include "l10n/l10n.h"

class QAbstractScrollArea;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

namespace kit {
class Chip;
class IconButton;
}  // namespace kit

namespace sandbox {
class Board;
class Machine;
class SandboxSession;
}  // namespace sandbox

namespace ui::sb {

// The card every side panel sits in: a header bar with a muted icon, the title (one line,
// elided) and the actions at the right; the body fills the rest.
class PanelFrame : public QFrame {
  Q_OBJECT
 public:
  PanelFrame(const QString &title, std::string_view icon, QWidget *parent = nullptr);
  void setTitle(const QString &title);
  QString title() const { return title_; }
  void addAction(QWidget *action);
  // The column under the header; the panel puts its body here.
  QVBoxLayout *body() const { return body_; }

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  void elide();
  QString title_;
  QLabel *icon_;
  QLabel *titleLabel_;
  QHBoxLayout *actions_;
  QVBoxLayout *body_;
};

// Keeps a list at its end while the reader stays near the end. The panel asks nearEnd
// before it changes the content (what the reader was looking at), then stick.
class StickToBottom {
 public:
  static constexpr int kNear = 80;  // logical pixels from the end
  explicit StickToBottom(QAbstractScrollArea *scroll = nullptr) : scroll_(scroll) {}
  void attach(QAbstractScrollArea *scroll) { scroll_ = scroll; }
  bool nearEnd() const;
  // Jumps to the end now and once more after the new content is laid out.
  void stick();

 private:
  QPointer<QAbstractScrollArea> scroll_;
};

// Which side panel a stand shows beside its board.
enum class StandPanel { none, terminal, phone, can };
StandPanel standPanel(sandbox::Stand stand);

// What the screen does for the panels' callbacks. A machine is poked when there is one.
void terminalSend(sandbox::Board &board, sandbox::Machine *machine, const std::vector<uint8_t> &bytes);
void terminalBaud(sandbox::Board &board, int baud);
void phoneConnect(sandbox::Board &board, sandbox::Machine *machine, bool connected);
void phoneSend(sandbox::Board &board, sandbox::Machine *machine, const std::string &text);
void canClear(sandbox::Board &board);

class TerminalPanel : public PanelFrame {
  Q_OBJECT
 public:
  static constexpr std::array<int, 6> kBauds{4800, 9600, 19200, 38400, 57600, 115200};
  using SendFn = std::function<void(const std::vector<uint8_t> &bytes)>;
  using BaudFn = std::function<void(int baud)>;

  // running: a machine exists and has neither halted nor failed. The board must have a
  // terminal; the screen shows the panel only on such stands.
  TerminalPanel(sandbox::Board &board, const L10n &l10n, bool running, SendFn onSend, BaudFn onBaud,
                QWidget *parent = nullptr);
  // On a session: the callbacks act on its board and machine, and refresh() reads its
  // current board and live flag.
  TerminalPanel(sandbox::SandboxSession &session, Lang lang, QWidget *parent = nullptr);

  // The screen's rebuild: the current board (replaced by a stand change) and live flag.
  void refresh(sandbox::Board &board, bool running);
  void refresh();
  // Sends the typed line (with CR LF when the chip is on) and clears it; nothing while off.
  void send();
  bool crlf() const { return crlf_; }

  QTextEdit *console() const { return console_; }
  bool showsPlaceholder() const { return placeholder_; }
  QLineEdit *input() const { return input_; }
  kit::Chip *crlfChip() const { return crlfChip_; }
  QToolButton *sendButton() const { return sendBtn_; }
  QComboBox *baudBox() const { return baud_; }
  kit::IconButton *clearButton() const { return clear_; }

 private:
  void applyLive();
  void showText();
  sandbox::SandboxSession *session_ = nullptr;
  sandbox::Board *board_;
  Lang lang_;
  bool running_;
  SendFn onSend_;
  BaudFn onBaud_;
  bool crlf_ = true;
  int64_t seen_ = -1;
  const sandbox::Board *seenBoard_ = nullptr;
  bool placeholder_ = false;
  // The console's text as last set, unless the placeholder shows.
  std::optional<QString> shownText_;
  StickToBottom stick_;
  QComboBox *baud_;
  kit::IconButton *clear_;
  QTextEdit *console_;
  QLineEdit *input_;
  kit::Chip *crlfChip_;
  QToolButton *sendBtn_;
};

// The application's style sheet gives every widget its font; a widget with a font of its
// own declares it in its own sheet with this.
QString fontCss(const QFont &font);

// A filled round button with one icon (the panels' send buttons).
QToolButton *filledIconButton(std::string_view icon, const QString &tooltip, QWidget *parent = nullptr);

}  // namespace ui::sb
