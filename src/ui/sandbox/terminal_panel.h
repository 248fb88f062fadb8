#pragma once
// The PC terminal on USART1: what the MCU sent, and a line to send back.
#include <QWidget>

#include "l10n/l10n.h"
#include "sandbox/session.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui::sb {

class TerminalPanel : public QWidget {
  Q_OBJECT
 public:
  TerminalPanel(::sandbox::SandboxSession &session, Lang lang, QWidget *parent = nullptr);
  // Reads the terminal again when it changed since the last look.
  void refresh();
  void sendLine(const QString &text);
  QPlainTextEdit *output() const { return out_; }

 private:
  ::sandbox::SandboxSession &s_;
  Lang lang_;
  QPlainTextEdit *out_;
  QLineEdit *in_;
  QCheckBox *crlf_;
  QPushButton *send_;
  QPushButton *clear_;
  int64_t seenRev_ = -1;
  const void *seenBoard_ = nullptr;
};

}  // namespace ui::sb
